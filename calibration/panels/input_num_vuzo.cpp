/*
 * Asks for one whole number in a small modal window. inputNumVuzoWithTitle makes the shared window
 * when first needed, and open_InputNumVuzo then fills it and spins a local QEventLoop until endRun
 * gives that loop an exit code. Typing goes through myAction into num_, while num2_ holds the
 * starting number for Cancel. The caller's variable is written after OK and on no other path.
 */
#include "calibration/panels/input_num_vuzo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

#include "calibration/panels/closing_dialog.h"
#include "platform/toolbox/events.h"
#include "ui/panels/tm_utility.h"

namespace q7n::calibration {

namespace {

constexpr const char* kInputNumTable = "InputNumVuzo";

InputNumVuzo* gInputNumVuzo = nullptr;

QString inputNumText(const char* key) {
    return ui::TMUtility::localizedStringForKey(QString::fromUtf8(key), QString::fromLatin1(kInputNumTable));
}

} // namespace

InputNumVuzo::InputNumVuzo() {
    auto dialog = std::make_unique<ClosingDialog>();
    dialog->setObjectName(kInputNumTable);
    dialog->setWindowTitle(inputNumText("Input Number"));
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog->resize(260, 110);
    // Closing the window ends the run with the Cancel code, so open_InputNumVuzo answers false.
    dialog->closed = [this] { endRun(kInputNumCancel); };

    auto* message = new QLabel(dialog.get());
    message->setProperty("tag", kInputNumMessage);
    message->setGeometry(10, 8, 240, 20);
    auto* field = new QLineEdit(dialog.get());
    field->setProperty("tag", kInputNumField);
    field->setGeometry(10, 34, 240, 24);
    // textEdited fires for typing but not for text set by code, so filling the field in
    // open_InputNumVuzo does not come back here. num_ follows each keystroke, which is why OK need
    // not read the field.
    QObject::connect(field, &QLineEdit::textEdited, dialog.get(), [this] { myAction(kInputNumField); });
    auto* ok = new QPushButton(inputNumText("OK"), dialog.get());
    ok->setProperty("tag", kInputNumOK);
    ok->setGeometry(170, 70, 80, 28);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog.get(), [this] { myAction(kInputNumOK); });
    auto* cancel = new QPushButton(inputNumText("Cancel"), dialog.get());
    cancel->setProperty("tag", kInputNumCancel);
    cancel->setGeometry(80, 70, 80, 28);
    QObject::connect(cancel, &QPushButton::clicked, dialog.get(), [this] { myAction(kInputNumCancel); });
    window_ = std::move(dialog);
}

InputNumVuzo::~InputNumVuzo() {
    if (gInputNumVuzo == this) gInputNumVuzo = nullptr;
}

void InputNumVuzo::myAction(int tag) {
    switch (tag) {
    case kInputNumField:
        num_ = getItemNum(window_.get(), kInputNumField);
        break;
    case kInputNumOK:
        endRun(kInputNumOK);
        break;
    case kInputNumCancel:
        // Started at 5 with 12 typed, num_ is 12 and num2_ still 5; Cancel puts num() back to 5.
        num_ = num2_;
        endRun(kInputNumCancel);
        break;
    default:
        break;
    }
}

void InputNumVuzo::endRun(int code) {
    // loop_ is null between runs, so a late click or close does nothing.
    if (loop_ != nullptr) loop_->exit(code);
}

bool InputNumVuzo::open_InputNumVuzo(long number, const char* message) {
    QWidget* w = window_.get();
    num_ = num2_ = number;
    setItemNum(w, kInputNumField, SInt32(number));
    setItemNSStr(w, kInputNumMessage, message != nullptr ? QString::fromUtf8(message) : QString());
    w->move(QCursor::pos());
    // A count rather than a flag, so that a hold begun elsewhere survives this window's end.
    ++full_block_timer_idle;
    w->show();
    w->raise();
    w->activateWindow();
    QEventLoop loop;
    loop_ = &loop;
    const int code = loop.exec();
    // The loop is a local of this call; a pointer kept past it would dangle in endRun.
    loop_ = nullptr;
    w->hide();
    if (full_block_timer_idle > 0) --full_block_timer_idle;
    return code == kInputNumOK;
}

InputNumVuzo* sharedInputNumVuzo() {
    return gInputNumVuzo;
}

int inputNumVuzoWithTitle(long* value, const char* message) {
    if (gInputNumVuzo == nullptr) {
        // Qt widgets cannot be built before the application object exists, so the answer is then
        // the same as Cancel.
        if (QApplication::instance() == nullptr) return 0;
        gInputNumVuzo = new InputNumVuzo();
    }
    const long start = value != nullptr ? *value : 0;
    if (!gInputNumVuzo->open_InputNumVuzo(start, message)) return 0;
    if (value != nullptr) *value = gInputNumVuzo->num();
    return 1;
}

int inputNumVuzo(long* value) {
    return inputNumVuzoWithTitle(value, nullptr);
}

int inputNumVuzo(long value, const char* message) {
    // The entered number lands in this function's own copy of value; a caller that wants it reads
    // num() of the shared window.
    return inputNumVuzoWithTitle(&value, message);
}

} // namespace q7n::calibration
