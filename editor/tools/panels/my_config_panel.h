// The configuration options panel: a modal window over the configuration options
// (editor/tools/edit/config_options.h), one shared instance refilled at every opening. OK stores
// everything, Cancel and the close box nothing. Main thread only.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "editor/tools/edit/config_options.h"
#include "editor/tools/panels/ditl_form.h"

namespace q7n::edit {

class MyConfig : public QObject {
public:
    MyConfig();
    ~MyConfig() override;
    // The shared panel, made on first use; null without an application ("failed to load MyConfig
    // nib" in the log).
    static MyConfig* shared();
    static MyConfig* sharedIfMade();

    // Fills the panel and runs it modally: 1 OK, 2 Cancel or the close box.
    int open_MyConfig();
    void myAction(SInt32 tag);
    bool windowShouldClose();

    QWidget* window() const { return window_; }
    DitlForm& form() { return form_; }
    MyConfigModel& model() { return model_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();

    QPointer<QWidget> window_;
    DitlForm form_;
    MyConfigModel model_;
    QEventLoop* modal_ = nullptr;
};

// Opens the panel (the program model's configuration command).
void setConfig_Vuzo();

// Fills the program model's configuration-panel slot.
void registerMyConfigPanel();

} // namespace q7n::edit
