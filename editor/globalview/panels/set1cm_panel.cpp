/*
 * Measures the live view's scale: the operator clicks two points, types the real distance between
 * them, and the result becomes screen dots per centimetre. Set1cmVuzo drives it all, first polling
 * events itself until the clicks are done, then calling inputSet1cm, which runs the shared panel
 * in a nested event loop. The panel's controls end that loop through loop_ with their tag as exit
 * code, and the typed length travels back in _num. Lengths are in 0.01 mm throughout.
 */
#include "editor/globalview/panels/set1cm_panel.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "camera/digital_zoom.h"
#include "camera/live_view_step.h"
#include "editor/globalview/scale_dialogs.h"
#include "machine/linear_encoder.h"
#include "model/settings/sys_config.h"
#include "platform/geometry/units.h"
#include "platform/log/debug_log.h"
#include "platform/system/clock.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/sound.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::globalview {

namespace {

constexpr const char* kTable = "set1cm";
constexpr short kCursorArrow = 0;
constexpr int kKeyCommand = 55, kKeyQ = 12;
// Between looks at the queue the stage follows its encoder and the live picture runs on.
constexpr std::int64_t kIdleMicros = 50'000;

} // namespace

Set1cmPanel::Set1cmPanel() {
    // Without an application _window stays null, and setUp, myAction and open_set1cm each test for
    // that before touching a control.
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load set1cm nib");
        return;
    }
    build();
}

Set1cmPanel::~Set1cmPanel() {
    delete _window.data();
}

void Set1cmPanel::build() {
    auto* w = new ui::CloseBoxDialog;
    w->setObjectName(QString::fromLatin1(kTable));
    w->closeBox = [this] { windowShouldClose(); };
    auto* length = new QLineEdit(w);
    length->setProperty("tag", int(kSet1cmTagLength));
    length->setFixedWidth(90);
    // textEdited fires for typing only, so the rewrite of the field in setUp does not come back
    // here and change _num.
    QObject::connect(length, &QLineEdit::textEdited, w, [this] { myAction(kSet1cmTagLength); });
    auto* unit = new QLabel(w);
    unit->setProperty("tag", int(kSet1cmTagUnit));
    auto* row = new QHBoxLayout;
    row->addWidget(length);
    row->addWidget(unit);
    row->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = ui::taggedButton(w, kSet1cmTagCancel, "Cancel");
    auto* ok = ui::taggedButton(w, kSet1cmTagOK, "OK");
    ok->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, w, [this] { myAction(kSet1cmTagCancel); });
    QObject::connect(ok, &QPushButton::clicked, w, [this] { myAction(kSet1cmTagOK); });
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto* column = new QVBoxLayout(w);
    column->addLayout(row);
    column->addLayout(buttons);
    w->adjustSize();
    name2name(ui::subviewsOf(w), QString::fromLatin1(kTable));
    _window = w;
}

short Set1cmPanel::setUp() {
    if (!_window) return 1;
    // The field keeps what was typed last; its whole number is taken as millimetres.
    setItemRobLong(_window, kSet1cmTagLength, getItemNum(_window, kSet1cmTagLength) * 100);
    setItemStr(_window, kSet1cmTagUnit, gScaleType == 0 ? "mm" : "inch");
    return 1;
}

void Set1cmPanel::myAction(SInt32 tag) {
    if (!_window) return;
    switch (tag) {
    case kSet1cmTagLength:
        _num = getItemRobLong(_window, kSet1cmTagLength);
        break;
    // The field is read again because _num still holds the value given to open_set1cm when nothing
    // was typed.
    case kSet1cmTagOK:
        _num = getItemRobLong(_window, kSet1cmTagLength);
        if (loop_) loop_->exit(kSet1cmTagOK);
        break;
    case kSet1cmTagCancel:
        if (loop_) loop_->exit(kSet1cmTagCancel);
        break;
    default:
        break;
    }
}

bool Set1cmPanel::windowShouldClose() {
    if (loop_) loop_->exit(kSet1cmTagCancel);
    return true;
}

bool Set1cmPanel::open_set1cm(long value) {
    _num = value;
    if (!_window) return false;
    setUp();
    _window->move(QCursor::pos());
    // Changing a window flag hides a visible widget and modality takes effect on showing, so both
    // come before show().
    _window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    _window->setWindowModality(Qt::ApplicationModal);
    _window->show();
    _window->raise();
    QEventLoop loop;
    loop_ = &loop;
    // 0 means no answer yet: the tags are nonzero, so a loop that ends with 0 is run again as long
    // as the window exists.
    int code = 0;
    while (code == 0 && _window) code = loop.exec();
    // loop is a local, so the pointer is cleared before it goes out of scope; later clicks then
    // find null and exit nothing.
    loop_ = nullptr;
    if (_window) _window->hide();
    return code == kSet1cmTagOK;
}

short inputSet1cm(long* value) {
    Set1cmPanel* panel = Set1cmPanel::defaultObject();
    if (!panel->open_set1cm(*value)) return 0;
    *value = panel->num();
    // OK with a length of 0 answers 0 like Cancel, but *value has been overwritten by then.
    return *value != 0 ? 1 : 0;
}

Rect set1cmLiveViewOnScreen(std::optional<CGRect> mainWindowFrame, Rect tvRect) {
    if (!mainWindowFrame) return Rect{0, 0, 0, 0};
    // The live view sits 20 points in from the window's left and 41 below its top (the title bar
    // and the message line).
    const short left = short(mainWindowFrame->origin.x + 20);
    const short top = short(mainWindowFrame->origin.y + 20 + 21);
    // Only the size of tvRect counts, not its origin. A frame at (100, 50) with a 640 by 480
    // tvRect gives left 120, top 91, right 760, bottom 571.
    return Rect{top, left, short(top + (tvRect.bottom - tvRect.top)),
                short(left + (tvRect.right - tvRect.left))};
}

short Set1cmVuzo(long* dotsPerCm, Rect liveOnScreen) {
    if (liveOnScreen.right <= liveOnScreen.left || liveOnScreen.bottom <= liveOnScreen.top) return 0;
    constexpr UInt64 kMask = (1u << kAppEventLeftMouseDown) | (1u << kAppEventLeftMouseUp) |
                             (1u << kAppEventMouseMoved) | (1u << kAppEventKeyDown);
    Set1cmClicks clicks(liveOnScreen);
    ::q7n::input::InputState& input = input::inputState();
    while (!clicks.done()) {
        const std::optional<AppEvent> event = eventSource().takeAppEvent(kMask);
        if (!event) {
            // Command-Q is read from the key state, and only when no event is waiting.
            if (input.keyDown(kKeyCommand) && input.keyDown(kKeyQ)) clicks.keyDown(0, true);
            // Leaves at once after that cancel, without another stage step and sleep.
            if (clicks.done()) break;
            AdjustPositionWithEncoder();
            doSGIdleIdle2();
            time::sleepMicros(kIdleMicros);
            continue;
        }
        // The point is where the mouse is now, not a position carried by the event.
        const Point where = input.mouse();
        setCursor(clicks.cursorAt(where));
        if (event->type == kAppEventLeftMouseUp) clicks.mouseUp(where);
        if (event->type == kAppEventKeyDown) clicks.keyDown(short(event->keyCode));
    }
    setCursor(kCursorArrow);
    if (clicks.cancelled()) return 0;
    const long dots = clicks.distance();
    // 99 dots is refused and 100 is the shortest distance accepted; the length is not asked before
    // this passes.
    if (dots <= 99) {
        SysBeep(1);
        SysBeep(1);
        return 0;
    }
    long length = 0;
    if (inputSet1cm(&length) != 0) {
        const std::optional<long> result = set1cmDotsPerCm(dots, length, camera::getNowDZoom2() == 1);
        if (result) {
            *dotsPerCm = *result;
            OutputOperationLog("%s", set1cmLogLine(length, *result).c_str());
            // Comes after *dotsPerCm is written, so a target inside the configuration already
            // holds the new scale when it is stored.
            updateSysConfig();
            return 1;
        }
    }
    // A result the word cannot hold changes nothing, as a cancel does.
    OutputOperationLog("%s", set1cmCancelLine(*dotsPerCm).c_str());
    return 0;
}

} // namespace q7n::globalview
