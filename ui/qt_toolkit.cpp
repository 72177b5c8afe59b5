/*
 * Puts Qt behind the platform layer's input, event, screen and menu seams. registerQtToolkit
 * creates one Toolkit and hands its objects and callbacks to those seams. InputFilter watches the
 * application's events, updates the held keys and mouse, and queues event records; QtEventSource
 * lets Qt run and takes records from that queue. ScreenOverlay owns the memory the drawing layer
 * uses as screen pixels, and PicMenuColumn draws the picture pop-up. Registration needs an
 * existing application object, and unregistration withdraws the shared pointers before it deletes
 * their owner.
 */
#include "ui/qt_toolkit.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/cursors.h"
#include "ui/qt/window_host_impl.h"
#include "ui/qt_alerts.h"
#include "ui/window.h"
#include "ui/window_glue.h"

namespace q7n::ui {

namespace {

// The kind given to repeats of a held key; takeAppEvent reports them as ordinary key downs.
constexpr EventKind kAutoKey = 5;
// The character of the function keys in a key event's message.
constexpr UInt32 kFunctionKeyCharacter = 16;
// How long one round of a wait sleeps between looks at the queue.
constexpr std::int64_t kWaitStepMicros = 1000;

struct QtKeyCode {
    int qtKey;
    int code;
};
// Searched by qtKeyToKeyCode. A key that is not listed gets -1, and InputFilter::key then neither
// marks it as held nor queues it.
constexpr QtKeyCode kQtKeyCodes[] = {
    {Qt::Key_A, 0x00},        {Qt::Key_S, 0x01},         {Qt::Key_D, 0x02},
    {Qt::Key_F, 0x03},        {Qt::Key_H, 0x04},         {Qt::Key_G, 0x05},
    {Qt::Key_Z, 0x06},        {Qt::Key_X, 0x07},         {Qt::Key_C, 0x08},
    {Qt::Key_V, 0x09},        {Qt::Key_B, 0x0B},         {Qt::Key_Q, 0x0C},
    {Qt::Key_W, 0x0D},        {Qt::Key_E, 0x0E},         {Qt::Key_R, 0x0F},
    {Qt::Key_Y, 0x10},        {Qt::Key_T, 0x11},         {Qt::Key_1, 0x12},
    {Qt::Key_2, 0x13},        {Qt::Key_3, 0x14},         {Qt::Key_4, 0x15},
    {Qt::Key_6, 0x16},        {Qt::Key_5, 0x17},         {Qt::Key_Equal, 0x18},
    {Qt::Key_9, 0x19},        {Qt::Key_7, 0x1A},         {Qt::Key_Minus, 0x1B},
    {Qt::Key_8, 0x1C},        {Qt::Key_0, 0x1D},         {Qt::Key_BracketRight, 0x1E},
    {Qt::Key_O, 0x1F},        {Qt::Key_U, 0x20},         {Qt::Key_BracketLeft, 0x21},
    {Qt::Key_I, 0x22},        {Qt::Key_P, 0x23},         {Qt::Key_Return, 0x24},
    {Qt::Key_L, 0x25},        {Qt::Key_J, 0x26},         {Qt::Key_Apostrophe, 0x27},
    {Qt::Key_K, 0x28},        {Qt::Key_Semicolon, 0x29}, {Qt::Key_Backslash, 0x2A},
    {Qt::Key_Comma, 0x2B},    {Qt::Key_Slash, 0x2C},     {Qt::Key_N, 0x2D},
    {Qt::Key_M, 0x2E},        {Qt::Key_Period, 0x2F},    {Qt::Key_Tab, 0x30},
    {Qt::Key_Space, 0x31},    {Qt::Key_QuoteLeft, 0x32}, {Qt::Key_Backspace, 0x33},
    {Qt::Key_Escape, 0x35},   {Qt::Key_Control, 0x37},   {Qt::Key_Shift, 0x38},
    {Qt::Key_CapsLock, 0x39}, {Qt::Key_Alt, 0x3A},       {Qt::Key_Meta, 0x3B},
    {Qt::Key_Enter, 0x4C},    {Qt::Key_F5, 0x60},        {Qt::Key_F6, 0x61},
    {Qt::Key_F7, 0x62},       {Qt::Key_F3, 0x63},        {Qt::Key_F8, 0x64},
    {Qt::Key_F9, 0x65},       {Qt::Key_F11, 0x67},       {Qt::Key_F13, 0x69},
    {Qt::Key_F14, 0x6B},      {Qt::Key_F10, 0x6D},       {Qt::Key_F12, 0x6F},
    {Qt::Key_F15, 0x71},      {Qt::Key_Help, 0x72},      {Qt::Key_Home, 0x73},
    {Qt::Key_PageUp, 0x74},   {Qt::Key_Delete, 0x75},    {Qt::Key_F4, 0x76},
    {Qt::Key_End, 0x77},      {Qt::Key_F2, 0x78},        {Qt::Key_PageDown, 0x79},
    {Qt::Key_F1, 0x7A},       {Qt::Key_Left, 0x7B},      {Qt::Key_Right, 0x7C},
    {Qt::Key_Down, 0x7D},     {Qt::Key_Up, 0x7E},
};

// The keypad's digits (Qt gives them as the digit keys with the keypad modifier).
constexpr QtKeyCode kQtKeypadCodes[] = {
    {Qt::Key_0, 0x52}, {Qt::Key_1, 0x53}, {Qt::Key_2, 0x54}, {Qt::Key_3, 0x55}, {Qt::Key_4, 0x56},
    {Qt::Key_5, 0x57}, {Qt::Key_6, 0x58}, {Qt::Key_7, 0x59}, {Qt::Key_8, 0x5B}, {Qt::Key_9, 0x5C},
};

// Works as a range test because Qt numbers its function keys consecutively.
bool isFunctionKey(int qtKey) {
    return qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F15;
}

bool isModifierKey(int qtKey) {
    return qtKey == Qt::Key_Shift || qtKey == Qt::Key_Control || qtKey == Qt::Key_Alt ||
           qtKey == Qt::Key_Meta || qtKey == Qt::Key_CapsLock;
}

// A Point takes the vertical part first, and fractions are cut off: x 120.7, y 45.2 becomes v 45,
// h 120.
Point globalPoint(QPointF p) {
    return Point{short(p.y()), short(p.x())};
}

// The same mapping as in the window host, so a record carries the same modifiers whichever way the
// key came: Ctrl+Alt gives cmdKey | optionKey.
EventModifiers modifiersOf(Qt::KeyboardModifiers m) {
    EventModifiers out = 0;
    if (m & Qt::ControlModifier) out |= cmdKey;
    if (m & Qt::ShiftModifier) out |= shiftKey;
    if (m & Qt::AltModifier) out |= optionKey;
    if (m & Qt::MetaModifier) out |= controlKey;
    return out;
}

// The mask has one bit for each kind: kind 5 is tested with 0x20. Kinds from 16 up have no bit and
// never match.
bool inMask(EventMask mask, EventKind what) {
    return what < 16 && (mask & (1u << what)) != 0;
}

// Events the filter saw, in the classic form, until an event call takes them.
std::deque<EventRecord>& pending() {
    static std::deque<EventRecord> q;
    return q;
}

// While nothing takes events (the Qt loop runs on its own) the oldest go, as they did from the
// system's queue: a modal loop that starts later must not get a backlog of old keys and clicks.
constexpr std::size_t kQueueLength = 32;

// Adding a 33rd record drops the first, so the newest 32 remain.
void queueEvent(const EventRecord& record) {
    auto& q = pending();
    q.push_back(record);
    while (q.size() > kQueueLength) q.pop_front();
}

// Takes the oldest record the mask admits. Records it passes over keep their place for a later
// call with another mask.
bool takePending(EventMask mask, EventRecord& event) {
    auto& q = pending();
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (!inMask(mask, it->what)) continue;
        event = *it;
        // Erasing invalidates the iterator, which is why the record is copied first and the loop
        // is left at once.
        q.erase(it);
        return true;
    }
    return false;
}

// Handles what is waiting without blocking for more. Widget handlers and timers run inside this
// call, so a caller must expect windows and the queue to have changed when it returns.
void pumpQt() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Keys and mouse buttons are taken where they reach a widget: events sent or posted to a widget
// arrive there directly, and what the window system delivers to a window comes to a widget too.
// An event a widget leaves goes on to its parents as the same event, and that walk must not
// count it again. Moves only set the position, so they are taken wherever they come by.
class InputFilter final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ApplicationStateChange:
            // Keys let go while another program is active are not reported here, so everything
            // held is released when the application loses its active state.
            if (QGuiApplication::applicationState() != Qt::ApplicationActive)
                input::inputState().allReleased();
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // What the window system delivers passes through a QWindow first; that is not a
            // widget, so the type test keeps it from counting there and again at the widget.
            if (watched->isWidgetType() && !passedOn(static_cast<QWidget*>(watched), event))
                key(static_cast<QKeyEvent*>(event), queued(static_cast<QWidget*>(watched)));
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (watched->isWidgetType() && !passedOn(static_cast<QWidget*>(watched), event))
                button(static_cast<QMouseEvent*>(event), queued(static_cast<QWidget*>(watched)));
            break;
        case QEvent::MouseMove:
            input::inputState().mouseMoved(globalPoint(static_cast<QMouseEvent*>(event)->globalPosition()));
            break;
        default:
            break;
        }
        // False in every case: the filter only watches, and Qt goes on to deliver the event.
        return false;
    }

private:
    // The widgets of the framework's windows hand their keys and clicks to the window objects
    // themselves; queuing them as well would give the objects each one twice.
    static bool queued(QWidget* widget) {
        // Compares top-level widgets, so input on a child counts for its window. Qt's own dialogs
        // and menus match no framework window and are queued.
        const QWidget* top = widget->window();
        for (WindowRef w : windowOrder())
            if (host::widgetOf(w) == top) return false;
        return true;
    }

    static void key(QKeyEvent* event, bool queue) {
        const int code = qtKeyToKeyCode(event->key(), (event->modifiers() & Qt::KeypadModifier) != 0);
        const bool press = event->type() == QEvent::KeyPress;
        // Repeats leave the held state alone; the key has been down since its first press.
        if (code >= 0 && !event->isAutoRepeat()) {
            if (press)
                input::inputState().keyPressed(code);
            else
                input::inputState().keyReleased(code);
        }
        // Modifier keys alone make no key event; they are only held.
        if (!queue || !press || code < 0 || isModifierKey(event->key())) return;
        EventRecord record{};
        // From here on there is a press of a known, non-modifier key, so the record is either a
        // first key down or a repeat.
        record.what = event->isAutoRepeat() ? kAutoKey : EventKind(keyDown);
        const QString text = event->text();
        UInt32 character = text.isEmpty() ? 0 : UInt32(text.at(0).unicode() & 0xFF);
        // Function keys share one character, so only the key code in the next byte tells them
        // apart: F1 gives 0x7A10, F2 gives 0x7810.
        if (isFunctionKey(event->key())) character = kFunctionKeyCharacter;
        record.message = character | (UInt32(code) << 8);
        record.when = time::ticks();
        // The mouse position comes from the input state, because a key event does not carry one.
        record.where = input::inputState().mouse();
        record.modifiers = modifiersOf(event->modifiers());
        queueEvent(record);
    }

    // The key event is one a child of the widget already had.
    bool passedOn(QWidget* widget, QEvent* event) {
        // The address alone is not enough, since a later event may reuse it; the type must match
        // and the widget must be an ancestor of the last one. If the last widget has been
        // destroyed, the event counts as new.
        const bool same = event == last_ && event->type() == lastType_ && lastWidget_ &&
                          widget != lastWidget_ && widget->isAncestorOf(lastWidget_);
        // Stored even for a passed-on event, so a walk from child to parent to grandparent is
        // recognised at each step.
        last_ = event;
        lastType_ = event->type();
        lastWidget_ = widget;
        return same;
    }

    // Only the left button counts. The input state is set before the queue test, so a click on a
    // framework window also shows as held, although that window gets its event record elsewhere.
    static void button(QMouseEvent* event, bool queue) {
        if (event->button() != Qt::LeftButton) return;
        const Point where = globalPoint(event->globalPosition());
        // Qt sends the second press of a double click as MouseButtonDblClick. Counting it as a
        // press gives the usual down, up, down, up.
        const bool press = event->type() != QEvent::MouseButtonRelease;
        if (press)
            input::inputState().buttonPressed(where);
        else
            input::inputState().buttonReleased(where);
        if (!queue) return;
        EventRecord record{};
        record.what = press ? EventKind(mouseDown) : EventKind(mouseUp);
        record.when = time::ticks();
        record.where = where;
        record.modifiers = modifiersOf(event->modifiers());
        queueEvent(record);
    }

    // Only compared, never dereferenced, because the event may be gone by the time the next one
    // arrives.
    const QEvent* last_ = nullptr;
    QEvent::Type lastType_ = QEvent::None;
    QPointer<QWidget> lastWidget_;
};

// The event calls over Qt's queue: a wait lets Qt deliver its events, and what the filter turned
// into event records comes out in order.
class QtEventSource final : public EventSource {
public:
    bool waitNextEvent(EventMask mask, EventRecord& event, UInt32 sleepTicks, RgnHandle) override {
        // Ticks are sixtieths of a second: 30 ticks give 500000 microseconds. Widening to 64 bits
        // first keeps the product from overflowing.
        const std::int64_t limit = std::int64_t(sleepTicks) * 1'000'000 / 60;
        if (waitFor(mask, event, limit)) return true;
        // On a timeout the caller still gets a filled record: a null event with the present time
        // and mouse position.
        nullRecord(event);
        return false;
    }
    // One round of Qt's events and one look at the queue, without any waiting.
    bool getNextEvent(EventMask mask, EventRecord& event) override {
        pumpQt();
        if (takePending(mask, event)) return true;
        nullRecord(event);
        return false;
    }
    // Runs for the full time whatever arrives. Records stay queued for a later event call, and the
    // answer is the timeout code in every case.
    OSStatus runCurrentEventLoop(double seconds) override {
        runFor(seconds, false);
        return eventLoopTimedOutErr;
    }
    // The mode's name has no influence. With returnAfterSourceHandled set, a queued record ends
    // the run early but is not taken from the queue.
    SInt32 runInMode(std::string_view, double seconds, bool returnAfterSourceHandled) override {
        return runFor(seconds, returnAfterSourceHandled) ? kCFRunLoopRunHandledSource : kCFRunLoopRunTimedOut;
    }
    // On a timeout the caller's record is left as it was, unlike in waitNextEvent, and the empty
    // optional tells the two outcomes apart.
    std::optional<bool> receiveDispatchAndConvert(double timeoutSeconds, EventRecord& event) override {
        if (!waitFor(everyEvent, event, std::int64_t(timeoutSeconds * 1e6))) return std::nullopt;
        return true;
    }
    // Here the mask has one bit for each application event type, not for each classic kind.
    // Records without such a type, or outside the mask, are skipped and stay queued.
    std::optional<AppEvent> takeAppEvent(UInt64 typeMask) override {
        pumpQt();
        auto& q = pending();
        for (auto it = q.begin(); it != q.end(); ++it) {
            const UInt32 type = appType(it->what);
            if (type == 0 || (typeMask & (UInt64(1) << type)) == 0) continue;
            AppEvent out;
            out.type = type;
            if (it->modifiers & cmdKey) out.modifierFlags |= kAppEventCommandFlag;
            if (it->modifiers & shiftKey) out.modifierFlags |= kAppEventShiftFlag;
            if (it->modifiers & optionKey) out.modifierFlags |= kAppEventOptionFlag;
            if (it->modifiers & controlKey) out.modifierFlags |= kAppEventControlFlag;
            if (type == kAppEventKeyDown) {
                // Undoes the packing done in InputFilter::key: 0x7A10 gives key code 0x7A and
                // character 0x10. A zero character leaves the string empty.
                out.keyCode = UInt16((it->message & keyCodeMask) >> 8);
                const char16_t c = char16_t(it->message & charCodeMask);
                if (c != 0) out.characters.push_back(c);
            }
            // Comes last because the iterator is read until here.
            q.erase(it);
            return out;
        }
        return std::nullopt;
    }

private:
    // Zero means the kind has no application event type, and takeAppEvent passes such records
    // over.
    static UInt32 appType(EventKind what) {
        switch (what) {
        case mouseDown:
            return kAppEventLeftMouseDown;
        case mouseUp:
            return kAppEventLeftMouseUp;
        case keyDown:
        case kAutoKey:
            return kAppEventKeyDown;
        default:
            return 0;
        }
    }
    static void nullRecord(EventRecord& event) {
        event = EventRecord{};
        event.what = nullEvent;
        event.when = time::ticks();
        event.where = input::inputState().mouse();
    }
    // Lets Qt deliver its events until one of the mask came or the time ran out, sleeping on
    // the clock in use between looks.
    static bool waitFor(EventMask mask, EventRecord& event, std::int64_t micros) {
        // The queue is looked at before the time is tested, so a limit of 0 still lets Qt deliver
        // once and can return a record.
        const std::uint64_t start = time::microseconds();
        for (;;) {
            pumpQt();
            if (takePending(mask, event)) return true;
            if (std::int64_t(time::microseconds() - start) >= micros) return false;
            time::sleepMicros(kWaitStepMicros);
        }
    }
    // True only when returnAfterEvent is set and a record is queued. One left from before the call
    // counts too, and then the run ends after the first round.
    static bool runFor(double seconds, bool returnAfterEvent) {
        const std::uint64_t start = time::microseconds();
        const std::int64_t micros = std::int64_t(seconds * 1e6);
        for (;;) {
            pumpQt();
            if (returnAfterEvent && !pending().empty()) return true;
            if (std::int64_t(time::microseconds() - start) >= micros) return false;
            time::sleepMicros(kWaitStepMicros);
        }
    }
};

// The screen's pixels, shown above every window; pixels never drawn (0) stay see-through.
class ScreenOverlay final : public QWidget {
public:
    // The window flags and widget attributes together let clicks and focus pass to the windows
    // below, so the overlay can cover the whole screen without getting in the way.
    ScreenOverlay(const Rect& screen, short depth)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus),
          width_(screen.right - screen.left), height_(screen.bottom - screen.top), depth_(depth) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
        // Rows are packed without padding: 1024 pixels take 4096 bytes at depth 32 and 2048 at
        // depth 16.
        rowBytes_ = SInt32(width_ * (depth_ / 8));
        // All zero, so the overlay starts out entirely see-through.
        pixels_.assign(std::size_t(rowBytes_) * std::size_t(height_), 0);
        setGeometry(screen.left, screen.top, width_, height_);
    }
    // The address stays good for the overlay's lifetime because pixels_ is sized once, in the
    // constructor. The drawing layer keeps using it, so resizing the vector would leave that layer
    // with a dangling pointer.
    Ptr baseAddr() { return reinterpret_cast<Ptr>(pixels_.data()); }
    SInt32 rowBytes() const { return rowBytes_; }

protected:
    void paintEvent(QPaintEvent* event) override {
        // Only the exposed part is converted, cut to the buffer's size so that no row or column
        // outside it is read.
        const QRect r = event->rect().intersected(QRect(0, 0, width_, height_));
        if (r.isEmpty()) return;
        QImage image(r.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < r.height(); ++y) {
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            const UInt8* row = pixels_.data() + std::size_t(r.top() + y) * std::size_t(rowBytes_);
            for (int x = 0; x < r.width(); ++x) out[x] = pixelAt(row, r.left() + x);
        }
        QPainter painter(this);
        // Source mode replaces what is there, alpha included. Blending would let a see-through
        // pixel leave older content standing.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(r.topLeft(), image);
    }

private:
    // Big-endian pixels: 32-bit xRGB, or 16-bit xRRRRRGGGGGBBBBB.
    QRgb pixelAt(const UInt8* row, int x) const {
        if (depth_ == 32) {
            const UInt8* p = row + x * 4;
            const UInt32 v = (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3];
            return v == 0 ? 0 : (0xFF000000u | v);
        }
        const UInt8* p = row + x * 2;
        // The mask removes the unused top bit before the test for zero.
        const UInt32 v = ((UInt32(p[0]) << 8) | p[1]) & 0x7FFF;
        if (v == 0) return 0;
        // Five-bit channels are stretched to eight bits: 31 becomes 255 and 16 becomes 131.
        const int r5 = int(v >> 10) & 31, g5 = int(v >> 5) & 31, b5 = int(v) & 31;
        return qRgb(r5 * 255 / 31, g5 * 255 / 31, b5 * 255 / 31);
    }

    int width_;
    int height_;
    short depth_;
    SInt32 rowBytes_ = 0;
    std::vector<UInt8> pixels_;
};

// A picture drawn at the size given, through an offscreen world.
QImage pictureImage(PicHandle picture, int width, int height) {
    // White is the fallback: the caller gets a blank picture when there is no handle or the world
    // cannot be made.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (!picture || width <= 0 || height <= 0) return image;
    const Rect bounds{0, 0, short(height), short(width)};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr || !world) return image;
    {
        const q7n::qd::SavedGWorld saved(world);
        EraseRect(&bounds);
        DrawPicture(picture, &bounds);
    }
    PixMapHandle pm = GetGWorldPixMap(world);
    // The address points into the world's own memory, so the pixels must be copied before
    // DisposeGWorld below. A null address leaves the image white.
    const auto* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
    const SInt32 rowBytes = GetPixRowBytes(pm);
    for (int y = 0; base && y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        const UInt8* row = base + std::size_t(y) * std::size_t(rowBytes);
        for (int x = 0; x < width; ++x) out[x] = qRgb(row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]);
    }
    DisposeGWorld(world);
    return image;
}

// The picture pop-up's column: the cells' pictures, the current cell framed or pointed at, the
// cell under the mouse marked.
class PicMenuColumn final : public PicMenuWindow {
public:
    // The column paints a plain QWidget through an event filter. It shows without activating, so
    // the window in use keeps the focus.
    PicMenuColumn()
        : widget_(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus) {
        widget_.setAttribute(Qt::WA_ShowWithoutActivating);
        widget_.installEventFilter(&painter_);
        painter_.column = this;
    }
    void show(const Rect& global, const std::vector<PicMenuCell>& cells, int current,
              bool triangle) override {
        // The cells are copied, but each render draws from their picture handles again, so the
        // pictures must stay valid while the column is up.
        cells_ = cells;
        current_ = current;
        triangle_ = triangle;
        // The column object is reused, so a mark left from an earlier showing has to be cleared.
        marked_ = -1;
        moveTo(global);
        widget_.show();
    }
    void moveTo(const Rect& global) override {
        widget_.setGeometry(global.left, global.top, global.right - global.left, global.bottom - global.top);
        widget_.update();
    }
    void markCell(int index) override {
        marked_ = index;
        widget_.update();
    }
    // Only hides the widget; the object stays with the Toolkit for the next showing.
    void close() override { widget_.hide(); }

    // What the column shows now (also what tests read).
    QImage render() const {
        QImage image(widget_.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            const QRect r = rectOf(cells_[i].square);
            p.drawImage(r.topLeft(), pictureImage(cells_[i].picture, r.width(), r.height()));
            if (cells_[i].ngMarked) {
                p.setPen(Qt::red);
                // drawRect covers one pixel more than the rectangle's size, hence the uneven
                // numbers: a cell over pixels 10 to 41 gets a frame at 6 and 45, four pixels
                // outside on both sides.
                p.drawRect(r.adjusted(-4, -4, 3, 3));
            }
            if (int(i) == current_) {
                p.setPen(Qt::black);
                if (triangle_) {
                    // The tip sits two pixels left of the cell and the base five further left:
                    // left edge 20 and centre height 16 give (18, 16), (13, 12) and (13, 20).
                    const QPoint tip(r.left() - 2, r.center().y());
                    const QPoint poly[] = {tip, tip + QPoint(-5, -4), tip + QPoint(-5, 4)};
                    p.setBrush(Qt::black);
                    p.drawPolygon(poly, 3);
                    p.setBrush(Qt::NoBrush);
                } else {
                    // One pixel inside the cell on each side: pixels 10 to 41 are framed at 11 and
                    // 40.
                    p.drawRect(r.adjusted(1, 1, -2, -2));
                }
            }
        }
        // The mark is drawn last, over pictures and frames. XOR with white inverts the colours
        // beneath, so it stands out on light and dark pictures alike; an index of -1 or past the
        // end draws none.
        if (marked_ >= 0 && std::size_t(marked_) < cells_.size()) {
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.setPen(Qt::white);
            p.drawRect(rectOf(cells_[std::size_t(marked_)].square).adjusted(3, 3, -4, -4));
        }
        return image;
    }

private:
    static QRect rectOf(const Rect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

    struct Painter final : QObject {
        PicMenuColumn* column = nullptr;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() != QEvent::Paint) return false;
            QPainter p(&column->widget_);
            p.drawImage(0, 0, column->render());
            // True stops the widget's own paint handling, since the column has already been drawn.
            return true;
        }
    };

    QWidget widget_;
    Painter painter_;
    std::vector<PicMenuCell> cells_;
    int current_ = -1;
    bool triangle_ = false;
    int marked_ = -1;
};

// Sole owner of the objects whose raw pointers the seams hold; those pointers must be withdrawn
// before it is deleted.
struct Toolkit {
    std::unique_ptr<InputFilter> filter;
    std::unique_ptr<QtEventSource> source;
    std::unique_ptr<ScreenOverlay> overlay;
    std::unique_ptr<PicMenuColumn> picMenu;
    // Titles by window, which let a title be read back for a window that has no widget.
    std::map<WindowRef, std::string> titles;
};

// Null while the toolkit is not registered, which the hooks and title functions test before they
// use it.
Toolkit*& toolkit() {
    static Toolkit* t = nullptr;
    return t;
}

// The top-level widget that shows the window, when the window framework made one.
QWidget* widgetOf(WindowRef window) {
    return host::widgetOf(window);
}

// Goes on only for a main device of depth 32 or 16, the two layouts pixelAt reads. Otherwise there
// is no overlay and the screenDrawn hook does nothing.
void makeOverlay(Toolkit& t) {
    GDHandle gd = GetMainDevice();
    if (!gd || !*gd || !(**gd).gdPMap) return;
    const Rect screen = (**gd).gdRect;
    const short depth = (**(**gd).gdPMap).pixelSize;
    if (depth != 32 && depth != 16) return;
    t.overlay = std::make_unique<ScreenOverlay>(screen, depth);
    qd::setScreenPixels(t.overlay->baseAddr(), t.overlay->rowBytes());
    t.overlay->show();
}

void registerWindowHooks(Toolkit& t) {
    auto& bag = hooks::Hooks<WindowToolkitHooks>::get();
    // The main window's title is kept by its glue; every other window carries its own.
    bag.setWindowTitle = [](WindowRef window, std::string_view title) { setWindowTitleUtf8(window, title); };
    bag.windowTitle = [](WindowRef window) -> std::string {
        return windowTitleUtf8(window).value_or(std::string());
    };
    bag.idleControls = [](WindowRef window) { idleControls(window); };
    bag.screenDrawn = [](const Rect& global) {
        if (!toolkit() || !toolkit()->overlay) return;
        ScreenOverlay& o = *toolkit()->overlay;
        // Moves the drawn rectangle from global to overlay coordinates: with the overlay at x 100,
        // a left edge of 150 becomes 50.
        o.update(QRect(global.left - o.x(), global.top - o.y(), global.right - global.left,
                       global.bottom - global.top));
    };
    (void)t;
}

void registerUiInputHooks() {
    auto& bag = hooks::Hooks<UiInputHooks>::get();
    // The answer is the chosen item's number, counted from 1, or 0 when the menu is dismissed.
    // With "Cut", "-", "Paste", choosing Paste gives 3, because the separator takes number 2.
    bag.popUpTextMenu = [](const std::vector<std::string>& items, Point global, short current,
                           bool checkCurrent) -> short {
        QMenu menu;
        QAction* at = nullptr;
        for (std::size_t i = 0; i < items.size(); ++i) {
            // A lone "-" is the menus' separator line: it keeps its place in the numbering but
            // cannot be chosen.
            if (items[i] == "-") {
                menu.addSeparator();
                continue;
            }
            QAction* a = menu.addAction(QString::fromStdString(items[i]));
            a->setData(int(i + 1));
            if (short(i + 1) == current) {
                at = a;
                if (checkCurrent) {
                    a->setCheckable(true);
                    a->setChecked(true);
                }
            }
        }
        // Blocks until the menu closes. Given an action, Qt places the menu so that this item lies
        // at the point; with none, the menu's corner goes there.
        QAction* chosen = menu.exec(QPoint(global.h, global.v), at);
        return chosen ? short(chosen->data().toInt()) : short(0);
    };
    bag.handleUpdate = [](const EventRecord& event) {
        WindowRef window = windowOfEventMessage(event.message);
        const short kind = GetWindowKind(window);
        // Only windows whose kind lies in this range, both ends included, have their reference
        // value read as a CWindow. For another kind the cast could misread an unrelated value.
        if (kind < kCWindowKind || kind > kCFDialogKind) return;
        if (auto* object = static_cast<CWindow*>(GetWRefCon(window))) {
            EventRecord copy = event;
            object->Update(copy);
        }
    };
    // Created at the first request and reused after that. The Toolkit keeps ownership, so the
    // caller must not delete it, and gets null when no toolkit is registered.
    bag.openPicMenuWindow = []() -> PicMenuWindow* {
        if (!toolkit()) return nullptr;
        if (!toolkit()->picMenu) toolkit()->picMenu = std::make_unique<PicMenuColumn>();
        return toolkit()->picMenu.get();
    };
    bag.mainScreenRect = []() -> Rect {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return plainMainScreenRect();
        const QRect g = screen->geometry();
        // QRect's bottom and right name the last pixel, a Rect's the edge past it: a screen 1080
        // high at top 0 has bottom() 1079 and needs 1080.
        return Rect{short(g.top()), short(g.left()), short(g.bottom() + 1), short(g.right() + 1)};
    };
}

} // namespace

// Runs Qt's waiting events for the whole application, whichever window is given.
void idleControls(WindowRef) {
    pumpQt();
}

// The title is stored even when the window has no widget yet. Its length is passed along because a
// string_view need not end in a zero byte.
void setOwnWindowTitle(WindowRef window, std::string_view title) {
    if (!window || !toolkit()) return;
    toolkit()->titles[window] = std::string(title);
    if (QWidget* w = widgetOf(window))
        w->setWindowTitle(QString::fromUtf8(title.data(), qsizetype(title.size())));
}

// The widget's title takes precedence over the stored one, and a window with neither gives an
// empty string.
std::string ownWindowTitle(WindowRef window) {
    if (!window || !toolkit()) return {};
    if (QWidget* w = widgetOf(window)) return w->windowTitle().toStdString();
    auto it = toolkit()->titles.find(window);
    return it == toolkit()->titles.end() ? std::string() : it->second;
}

// The digit 1 gives 0x53 from the keypad and 0x12 from the main row. Keypad keys that are not
// digits, such as Enter, fall through to the main table.
int qtKeyToKeyCode(int qtKey, bool keypad) {
    if (keypad)
        for (const QtKeyCode& k : kQtKeypadCodes)
            if (k.qtKey == qtKey) return k.code;
    for (const QtKeyCode& k : kQtKeyCodes)
        if (k.qtKey == qtKey) return k.code;
    return -1;
}

// A second call does nothing, and so does a call without an application object.
void registerQtToolkit() {
    if (toolkit() || QCoreApplication::instance() == nullptr) return;
    auto* t = new Toolkit;
    // Set before the hooks go in, because the callbacks look the toolkit up through this pointer.
    toolkit() = t;
    t->filter = std::make_unique<InputFilter>();
    // Installed on the application object, the filter sees events before the objects they are
    // meant for do.
    QCoreApplication::instance()->installEventFilter(t->filter.get());
    input::inputState().setPump(pumpQt);
    input::InputHooks inputHooks;
    inputHooks.moveMouse = [](Point global) { QCursor::setPos(global.h, global.v); };
    // A cursor number without a resource leaves the pointer as it is.
    inputHooks.showCursor = [](short number) {
        if (NSCursor* cursor = QDCursor2NSCursor(number)) cursor->set();
    };
    input::inputState().setHooks(std::move(inputHooks));
    t->source = std::make_unique<QtEventSource>();
    setEventSource(t->source.get());
    registerWindowHooks(*t);
    makeOverlay(*t);
    registerUiInputHooks();
    registerQtAlerts();
}

// Each seam lets go of its pointer or callback before the Toolkit is deleted at the end. Deleting
// earlier would leave the event source or the screen memory dangling.
void unregisterQtToolkit() {
    Toolkit* t = toolkit();
    if (!t) return;
    unregisterQtAlerts();
    setEventSource(nullptr);
    input::inputState().setPump({});
    input::inputState().setHooks({});
    qd::setScreenPixels(nullptr, 0);
    // The application object may already be gone at shutdown, and then there is nothing to remove
    // the filter from.
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeEventFilter(t->filter.get());
    hooks::Hooks<WindowToolkitHooks>::set(WindowToolkitHooks{});
    hooks::Hooks<UiInputHooks>::set(UiInputHooks{});
    // The queue is static and outlives the toolkit, so old keys and clicks would otherwise reach
    // the next registration.
    pending().clear();
    toolkit() = nullptr;
    delete t;
}

} // namespace q7n::ui
