// Small pieces the setting panels share: the one controller of a panel kind, a window whose close
// box ends the panel's modal run instead of closing it, the tracking of a settings box (the mouse entering
// and leaving it), and the alert that refuses one entry more than a list may hold.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QObject>
#include <QPushButton>

#include <functional>
#include <string>

namespace q7n::ui {

// The panels keep their values in a model under keys, and name each field and switch by its key.
// These show the model's numbers in the window's number fields, and in its switches (on for a
// number other than 0); Model answers number(key).
template <class Model> void showNumbersInFields(QWidget* window, const Model& model) {
    for (auto* box : window->findChildren<QDoubleSpinBox*>())
        box->setValue(model.number(box->objectName().toLatin1().constData()));
}
template <class Model> void showNumbersInSwitches(QWidget* window, const Model& model) {
    for (auto* box : window->findChildren<QCheckBox*>())
        box->setChecked(model.number(box->objectName().toLatin1().constData()) != 0);
}

// The one controller of a panel kind: made on first use (defaultObject), there while it lives
// (shared, else null), gone on release.
template <class Panel> class SharedPanel {
public:
    static Panel* defaultObject() {
        if (!held()) held() = new Panel();
        return held();
    }
    static Panel* shared() { return held(); }
    static void release() {
        delete held();
        held() = nullptr;
    }

private:
    static Panel*& held() {
        static Panel* panel = nullptr;
        return panel;
    }
};

// Whether a panel's window can be made (an application object exists); when not, the load
// failure of the panel's interface is logged as "failed to load <name>.xib".
bool panelCanBeBuilt(const char* name);

// A panel's window: its close box calls closeBox (which ends the modal run, usually as Cancel) and
// leaves the window to the panel, which hides it.
class CloseBoxDialog : public QDialog {
public:
    std::function<void()> closeBox;

protected:
    void closeEvent(QCloseEvent* event) override;
};

// Installed as an event filter on the boxes a panel tracks: onCross(box, true) when the mouse
// enters one, onCross(box, false) when it leaves it. The events go on to the box.
class BoxTracking : public QObject {
public:
    std::function<void(QWidget* box, bool entered)> onCross;
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// A push button with the title and the tag, which Return does not press.
QPushButton* taggedButton(QWidget* parent, int tag, const char* title);

// The informational alert "Not permitted to add more than %d %@" with the limit and the word, and
// the button "OK".
void alertListLimit(int limit, const std::string& word);

} // namespace q7n::ui
