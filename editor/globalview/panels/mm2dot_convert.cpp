/*
 * Builds a small modal dialog in code, runs it in a nested event loop and turns the way it was
 * closed into a number. The constructor makes the window once; each run then resets the controls,
 * sets the message and waits. Button clicks and the close box reach the waiting call through
 * loop_, which is non-null only during a run, so those handlers do nothing to it at other times.
 * The window is hidden, not destroyed, after a run and serves the next one.
 */
#include "editor/globalview/panels/mm2dot_convert.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/globalview/scale_dialogs.h"
#include "platform/log/debug_log.h"

namespace q7n::globalview {

namespace {

constexpr const char* kTable = "MM2DotConvert";

} // namespace

MM2DotConvert::MM2DotConvert() {
    // Qt widgets need a QApplication. Without one _window stays null, and opening the panel then
    // returns 0 at once.
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load MM2DotConvert nib");
        return;
    }
    build();
}

MM2DotConvert::~MM2DotConvert() {
    delete _window.data();
}

void MM2DotConvert::build() {
    auto* w = new ui::CloseBoxDialog;
    w->setObjectName(QString::fromLatin1(kTable));
    w->closeBox = [this] { windowShouldClose(); };
    auto* message = new QLabel(w);
    message->setProperty("tag", int(kMM2DotTagMessage));
    message->setWordWrap(true);
    auto* box = new QCheckBox(QStringLiteral("Convert"), w);
    box->setProperty("tag", int(kMM2DotTagBox));
    QObject::connect(box, &QCheckBox::clicked, w, [this] { myAction(kMM2DotTagBox); });
    auto* number = new QLineEdit(w);
    number->setProperty("tag", int(kMM2DotTagNumber));
    number->setFixedWidth(80);
    auto* row = new QHBoxLayout;
    row->addWidget(box);
    row->addWidget(number);
    row->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = ui::taggedButton(w, kMM2DotTagCancel, "Cancel");
    auto* ok = ui::taggedButton(w, kMM2DotTagOK, "OK");
    ok->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, w, [this] { myAction(kMM2DotTagCancel); });
    QObject::connect(ok, &QPushButton::clicked, w, [this] { myAction(kMM2DotTagOK); });
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto* column = new QVBoxLayout(w);
    column->addWidget(message);
    column->addLayout(row);
    column->addLayout(buttons);
    w->adjustSize();
    // This comes after all the controls are made, because it works on the list of the window's
    // subviews.
    name2name(ui::subviewsOf(w), QString::fromLatin1(kTable));
    _window = w;
}

void MM2DotConvert::setUp() {
    if (!_window) return;
    setItemNum(_window, kMM2DotTagNumber, SInt32(kMM2DotDefaultNumber));
    setState(_window, kMM2DotTagBox, 0);
    // The field is disabled here as well as in myAction, because Qt's clicked signal is not sent
    // when code changes a box.
    setEnableItem(_window, kMM2DotTagNumber, 0);
}

void MM2DotConvert::myAction(SInt32 tag) {
    if (!_window) return;
    switch (tag) {
    case kMM2DotTagBox:
        setEnableItem(_window, kMM2DotTagNumber, getState(_window, kMM2DotTagBox) != 0);
        break;
    case kMM2DotTagOK:
    case kMM2DotTagCancel:
        // The tag becomes the loop's exit code: 1 for OK, 2 for Cancel. Neither is 0, which the
        // waiting loop takes as no answer.
        if (loop_) loop_->exit(tag);
        break;
    default:
        break;
    }
}

bool MM2DotConvert::windowShouldClose() {
    if (loop_) loop_->exit(kMM2DotTagCancel);
    return true;
}

long MM2DotConvert::open_MM2DotConvert(const char* message) {
    if (!_window) return 0;
    setUp();
    setItemStr(_window, kMM2DotTagMessage, message ? message : "");
    _window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    _window->setWindowModality(Qt::ApplicationModal);
    _window->show();
    _window->raise();
    if (QWidget* focused = _window->focusWidget()) focused->clearFocus();
    QEventLoop loop;
    loop_ = &loop;
    // A plain quit ends exec with 0, so the loop starts again until a button or the close box
    // gives a code. If the window has gone by then, the answer stays 0.
    int code = 0;
    while (code == 0 && _window) code = loop.exec();
    loop_ = nullptr;
    long answer = 0;
    if (_window) {
        answer = mm2DotAnswer(short(code), getState(_window, kMM2DotTagBox) != 0,
                              getItemNum(_window, kMM2DotTagNumber));
        _window->hide();
    }
    return answer;
}

long Open_MM2DotConvert(char* message) {
    return MM2DotConvert::defaultObject()->open_MM2DotConvert(message);
}

} // namespace q7n::globalview
