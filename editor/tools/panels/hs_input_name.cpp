// The stamp-name sheet over the name rules of the editing tools.
#include "editor/tools/panels/hs_input_name.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <cstdio>

#include "checks/chip/panels/chip_parts_ports.h"
#include "checks/measure/panels/length_measurement.h"
#include "editor/tools/edit/stamp_name_rules.h"
#include "model/stamps/stamp_life_hooks.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/text_encoding.h"
#include "ui/panels/modal_window.h"

namespace q7n::edit {

namespace {

// Button tags, not results: buttonAction turns tag 0 into kNameInput (1) and tag 1 into
// kNameRefused (2).
enum NameSheetTag { kNameSheetOK = 0, kNameSheetCancel = 1 };
constexpr int kNameSheetIdleMillis = 100;
constexpr int kComboExtraHeight = 5;
constexpr int kComboVisibleItems = 40;
constexpr const char* kNameSheetTable = "HS_InputName";

// The sheet's own texts by key: its strings table, else the key itself.
QString sheetText(const char* key) {
    return QString::fromStdString(res::localizedString(key, kNameSheetTable).value_or(key));
}

} // namespace

HS_InputName::HS_InputName() {
    init();
}

HS_InputName* HS_InputName::getSharedController() {
    // Kept until the process ends, as the window toolkit's windows must outlive their users.
    static HS_InputName* shared = new HS_InputName();
    return shared;
}

void HS_InputName::init() {
    // Qt widgets cannot be built without an application. mWindow then stays null, so an opening
    // answers kNameNoWindow, or runs init again once an application exists.
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load HS_InputName nib");
        return;
    }
    // When init runs again, the old box has gone with the old window, so its pointer is dropped
    // and not deleted.
    nameComboBox_ = nullptr;
    auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    window->setObjectName(QStringLiteral("HS_InputName"));
    window->setFixedSize(360, 124);
    window->installEventFilter(this);
    messageString_ = new QLabel(window);
    messageString_->setGeometry(20, 12, 320, 20);
    nameTextField_ = new QLineEdit(window);
    nameTextField_->setGeometry(20, 40, 320, 22);
    cancelButton_ = new QPushButton(sheetText("cancel"), window);
    cancelButton_->setGeometry(160, 82, 86, 28);
    cancelButton_->setProperty("tag", int(kNameSheetCancel));
    okButton_ = new QPushButton(sheetText("ok"), window);
    okButton_->setGeometry(254, 82, 86, 28);
    okButton_->setProperty("tag", int(kNameSheetOK));
    okButton_->setDefault(true);
    QObject::connect(okButton_, &QPushButton::clicked, window, [this] { buttonAction(kNameSheetOK); });
    QObject::connect(cancelButton_, &QPushButton::clicked, window,
                     [this] { buttonAction(kNameSheetCancel); });
    QObject::connect(nameTextField_, &QLineEdit::textChanged, window,
                     [this](const QString& t) { setNameString(t); });
    QObject::connect(nameTextField_, &QLineEdit::editingFinished, window,
                     [] { DebugPrintfWithTime("textDidEndEditing"); });
    // Set last, so a non-null mWindow means the controls exist too; textChangeProcess relies on
    // this when it uses okButton_.
    mWindow = window;
}

bool HS_InputName::eventFilter(QObject* watched, QEvent* event) {
    // The close box is Cancel; the window stays for the next opening.
    if (watched == mWindow && event->type() == QEvent::Close && mWindow->isVisible()) {
        event->ignore();
        buttonAction(kNameSheetCancel);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// The entry field and the candidate box meet here. Picking "_Polarity:R12" in the box stores it
// and copies it into the hidden field; the field's textChanged then calls back with the same text,
// and the comparison ends the round. The value must therefore be stored before the views are
// updated.
void HS_InputName::setNameString(const QString& text) {
    const std::string value = text.toStdString();
    if (value == nameString_) return;
    nameString_ = value;
    // Both views show the one value.
    if (nameTextField_ && nameTextField_->text() != text) nameTextField_->setText(text);
    if (nameComboBox_ && nameComboBox_->currentText() != text) nameComboBox_->setEditText(text);
    textChangeProcess();
}

void HS_InputName::textChangeProcess() {
    if (mWindow) okButton_->setEnabled(HS_stampNameAcceptable(nameString_));
}

void HS_InputName::makeCandidacyNameComboBoxWith(const std::string& name) {
    if (nameComboBox_ || !mWindow) return;
    QRect frame(0, 0, 0, kComboExtraHeight);
    // The box takes the field's place, 5 pixels taller: 320 by 22 becomes 320 by 27.
    if (nameTextField_) frame = nameTextField_->geometry().adjusted(0, 0, 0, kComboExtraHeight);
    auto* box = new QComboBox(mWindow);
    box->setEditable(true);
    box->setAttribute(Qt::WA_MacShowFocusRect, false);
    box->setGeometry(frame);
    for (const std::string& item : candidacyNameItems(name)) box->addItem(QString::fromStdString(item));
    box->setMaxVisibleItems(kComboVisibleItems);
    // The box shows the sheet's value, not its first item, until the operator picks one.
    box->setCurrentIndex(-1);
    box->setEditText(QString::fromStdString(nameString_));
    // Connected only after the filling: adding the first item selects it and index -1 clears the
    // text, and those signals would overwrite nameString_ before the box has shown it.
    QObject::connect(box, &QComboBox::editTextChanged, box, [this](const QString& t) { setNameString(t); });
    nameComboBox_ = box;
    box->show();
    if (nameTextField_) nameTextField_->hide();
}

void HS_InputName::removeComboBox() {
    // Without a window the box was already destroyed as its child, so only the pointer is cleared.
    if (nameComboBox_ && mWindow) delete nameComboBox_;
    nameComboBox_ = nullptr;
}

short HS_InputName::open_HS_NameInput_Win(const char* name, bool keep, bool combo, QWidget* parent,
                                          DidEnd didEnd) {
    // A window that went with the window it was attached to is made again.
    if (!mWindow && QApplication::instance()) init();
    if (!mWindow) return kNameNoWindow;
    removeComboBox();
    const QString text = QString::fromUtf8(name ? name : "");
    nameTextField_->clear();
    nameTextField_->show();
    // Needed besides the field's clear(): a rebuilt window has an empty field that sends no
    // textChanged, while nameString_ still holds the last run's name.
    nameString_.clear();
    // The candidate box comes only with a proposal; a rename keeps the plain field even when combo
    // is set.
    if (name && keep) {
        if (combo) {
            makeCandidacyNameComboBoxWith(name);
        } else {
            setNameString(text);
        }
    }
    short accepted = kNameInput;
    // A non-empty name without keep is a rename, so a modal OK answers 3 instead of 1. An attached
    // sheet's callback gets 1 in both cases.
    if (!text.isEmpty() && !keep) {
        messageString_->setText(sheetText("Change:") + text);
        okButton_->setText(sheetText("Rename"));
        cancelButton_->setText(sheetText("cancel"));
        accepted = kNameRename;
    } else {
        messageString_->setText(sheetText("InputName:"));
        okButton_->setText(sheetText("ok"));
        cancelButton_->setText(sheetText("cancel"));
    }
    if (!text.isEmpty()) {
        // With a candidate box this also fills the box: textChanged on the hidden field runs
        // setNameString, which copies the text across. Without one, a proposal is already in the
        // field and no signal is sent.
        nameTextField_->setText(text);
        nameTextField_->selectAll();
    }
    // Called explicitly because setNameString skips it for an unchanged value, and OK may still
    // have its state from the previous run.
    textChangeProcess();

    doRunModal_ = 1;
    if (parent && didEnd) {
        doRunModal_ = 0;
        didEnd_ = std::move(didEnd);
        // setParent hides the window, so show() must follow. The parent now owns the window and
        // destroys it along with itself, unless end() has detached it first.
        mWindow->setParent(parent, Qt::Sheet);
        mWindow->setWindowModality(Qt::WindowModal);
        mWindow->show();
        mWindow->raise();
        mWindow->activateWindow();
        return kNameNoWindow;
    }
    if (mWindow->parentWidget()) mWindow->setParent(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    // A button reaches end(), which leaves this run through loop_ with the code that comes back
    // here. Focus goes to the box when there is one, since the field is then hidden.
    const int code = ui::runModalWindow(*mWindow, loop_, kNameSheetIdleMillis, [this] {
        mWindow->activateWindow();
        if (nameComboBox_) {
            nameComboBox_->setFocus();
        } else {
            nameTextField_->setFocus();
        }
    });
    mWindow->hide();
    return code == kNameInput ? accepted : short(kNameRefused);
}

short HS_InputName::open_HS_NameInput_Win(const char* name, bool keep, QWidget* parent, DidEnd didEnd) {
    return open_HS_NameInput_Win(name, keep, false, parent, std::move(didEnd));
}

short HS_InputName::open_HS_NameInput_Win(const char* name, bool keep, bool combo) {
    return open_HS_NameInput_Win(name, keep, combo, nullptr, nullptr);
}

short HS_InputName::open_HS_NameInput_Win(const char* name, bool keep) {
    return open_HS_NameInput_Win(name, keep, false, nullptr, nullptr);
}

void HS_InputName::buttonAction(int tag) {
    if (!mWindow) return;
    if (tag == kNameSheetOK) {
        // A refused name never closes the sheet.
        if (HS_checkInputStampName(NSString2CString(nameString_))) {
            okButton_->setEnabled(false);
            return;
        }
        end(kNameInput);
    } else if (tag == kNameSheetCancel) {
        end(kNameRefused);
    }
}

// Ends either kind of run. A modal run only leaves its loop here, and open_HS_NameInput_Win hides
// the window; an attached run hides and detaches the window here, then reports the code.
void HS_InputName::end(int code) {
    // The box goes when the sheet ends: while it stays open the box is its only entry.
    removeComboBox();
    if (doRunModal_) {
        if (loop_) loop_->exit(code);
        return;
    }
    // The callback is moved out and the window detached before the call, so a callback may open
    // the sheet again without its new didEnd_ being wiped.
    DidEnd didEnd = std::move(didEnd_);
    didEnd_ = nullptr;
    mWindow->hide();
    mWindow->setParent(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    if (didEnd) didEnd(code);
}

void registerStampNameSheet() {
    // A missing sheet asks nothing: the stamp is not made.
    hooks::Hooks<model::StampLifeHooks>::get().inputName2 = [](char* name, bool proposed, bool fromPack) {
        const short result = HS_vuzo_InputName2(name, proposed ? 1 : 0, fromPack ? 1 : 0);
        return result == kNameNoWindow ? short(kNameRefused) : result;
    };
    // The chip editor names its golden stamp with the sheet, run over the editor's window; the
    // length-measurement editor names a shared setting with the same sheet.
    auto& chip = chip::chipPartsPorts();
    chip.HS_InputName = [](QWidget*, const char* preset, char* name) {
        const short result = HS_InputName::getSharedController()->open_HS_NameInput_Win(preset, true);
        if (result != kNameInput && result != kNameRename) return 0;
        const std::string typed = HS_InputName::getSharedController()->getNameFieldString();
        // The final rules have not run on this name yet; the HS_vuzo_checkInputName port applies
        // them separately. The caller's buffer must have room for 1024 bytes.
        std::snprintf(name, 1024, "%s", typed.c_str());
        return 1;
    };
    // The first argument is not used: the name checked is the one the shared sheet holds.
    chip.HS_vuzo_checkInputName = [](const char*, char* buffer) {
        return HS_vuzo_checkInputName(buffer) == kNameInput;
    };
}

} // namespace q7n::edit

short HS_vuzo_InputName2(char* name, short keep, short combo) {
    auto* sheet = q7n::edit::HS_InputName::getSharedController();
    const std::string text = GetNSStringFromUTF8CString(name);
    short result = sheet->open_HS_NameInput_Win(text.c_str(), keep == 1, combo != 0);
    // The final rules run only after OK, and a cancelled run leaves name as it was. Acceptance
    // keeps the difference between 1 and 3; a refusal turns either into 2.
    if ((result == q7n::edit::kNameInput || result == q7n::edit::kNameRename) &&
        HS_vuzo_checkInputName(name) != q7n::edit::kNameInput)
        result = q7n::edit::kNameRefused;
    return result;
}

short HS_vuzo_InputName(char* name, short keep) {
    return HS_vuzo_InputName2(name, keep, 0);
}

short HS_vuzo_checkInputName(char* name) {
    // The sheet's value outlives its closing but is cleared by the next opening, so this check
    // must come between the two.
    return HS_checkFinalInputName(q7n::edit::HS_InputName::getSharedController()->getNameFieldString(), name);
}
