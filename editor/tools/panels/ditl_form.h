// The controls of a panel window as its model's TagForm: each call goes to the window's control
// of that tag through the panels' base (ui::MyDITL). A mixed box, which the base reports as -1,
// is state 2 here, as the models store it.
#pragma once

#include <QPointer>
#include <QWidget>

#include "editor/tools/edit/tag_form.h"
#include "ui/panels/my_ditl.h"

namespace q7n::edit {

class DitlForm : public TagForm, public ui::MyDITL {
public:
    explicit DitlForm(QWidget* window = nullptr) : window_(window) {}
    void setWindow(QWidget* window) { window_ = window; }
    QWidget* window() const { return window_; }

    SInt32 number(SInt32 tag) override;
    void setNumber(SInt32 tag, SInt32 value) override;
    std::string text(SInt32 tag) override;
    void setText(SInt32 tag, const std::string& text) override;
    SInt32 state(SInt32 tag) override;
    void setState(SInt32 tag, SInt32 state) override;
    double value(SInt32 tag) override;
    void setValue(SInt32 tag, double value) override;
    SInt32 column(SInt32 matrixTag) override;
    void setColumn(SInt32 matrixTag, SInt32 column) override;
    bool enabled(SInt32 tag) override;
    void setEnabled(SInt32 tag, bool enabled) override;
    bool hidden(SInt32 tag) override;
    void setHidden(SInt32 tag, bool hidden) override;

private:
    QPointer<QWidget> window_;
};

} // namespace q7n::edit
