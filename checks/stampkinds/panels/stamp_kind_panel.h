// What the stamp-kind setting panels share: their values and labels under keys, a modal window
// over one object whose whole record is kept from the opening for Cancel, and the wiring of the
// window's push buttons to the panel's actions by tag. Main thread only.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>

#include "model/objects/obj_copy.h"
#include "model/objects/obj_record.h"
#include "platform/system/property_list.h"
#include "ui/panels/my_ditl.h"

class QEventLoop;
class QFormLayout;

namespace q7n::ui {
class CloseBoxDialog;
}

namespace q7n::stampkinds {

// A panel's values and labels, keyed by the parameter names; a number missing is 0.
class PanelValues {
public:
    plist::Dict values;
    plist::Dict labels;

    double number(const char* key) const;
    void set(const char* key, double value);
};

// The label under key, the key itself when there is none.
QString panelLabel(const plist::Dict& labels, const char* key);

class StampKindPanel : public ui::MyDITL {
public:
    bool isWindowVisible() const;
    QDialog* window() const { return window_; }
    OBJ** current_obj() const { return myoh_; }
    // The close box: ends the run as Cancel.
    bool windowShouldClose();

protected:
    // Whether the window can be made (canMakeWindow); when not, failure is logged.
    static bool windowCanBeMade(bool canMakeWindow, const char* failure);
    // w becomes the panel's window, named and titled, over the others when onTop; its close box
    // ends the run with closeCode.
    void takeWindow(ui::CloseBoxDialog* w, const QString& name, const QString& title, bool onTop,
                    int closeCode);
    // Every push button of the window but the one tagged skip calls act with its tag; the buttons
    // named in titles take the label under their key first.
    struct ButtonTitle {
        SInt32 tag;
        const char* key;
    };
    void connectButtons(const plist::Dict& labels, std::initializer_list<ButtonTitle> titles,
                        std::optional<SInt32> skip, const std::function<void(SInt32)>& act);
    // A choice of lighting 0 .. count-1, tagged and named key, in form under the label "lighting"; a
    // choice made in the window (not while the panel shows its values) goes to chosen.
    void addLightingChoice(QFormLayout* form, const plist::Dict& labels, SInt32 tag, const char* key,
                           int count, const std::function<void(int)>& chosen);
    // The angle's text named key and beside it a stepper tagged tag, in form under the label
    // "angle"; each step up or down goes to stepped, the stepper shows nothing itself.
    void addAngleRow(QFormLayout* form, const plist::Dict& labels, SInt32 tag, const char* key,
                     const std::function<void(bool up)>& stepped);
    // Shows the window in front of the others, when there is one.
    void raiseWindow();
    void endModal(int code);
    // Keeps a whole copy of the object for Cancel; false (nothing kept) when none could be made.
    bool keepObject(OBJ** o);
    // The end of a run: OK stores what the panel shows, anything else puts the kept copy back.
    template <class Store> void endRun(bool ok, Store store) {
        if (ok)
            store();
        else
            kept_->restore();
        kept_.reset();
    }

    // The panel's window, deleted by the panel itself before its own members go.
    QDialog* window_ = nullptr;
    QEventLoop* loop_ = nullptr;
    OBJ** myoh_ = nullptr;
    std::optional<ObjectBackup> kept_;
    // Set while the panel itself puts values into the controls.
    bool isIgnoreChange_ = false;
};

} // namespace q7n::stampkinds
