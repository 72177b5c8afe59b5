// The older progressState window and the text-page interpreter.
#include "platform/ui/progress_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/base/pascal_strings.h"
#include "platform/system/clock.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"

Q7N_HOOK_BAG(q7n::ui::ProgressBarHooks)

namespace q7n::ui {
namespace {

// Fields run top, left, bottom, right: a bar 16 high and 288 wide, leaving 16 pixels on either
// side of the 320 pixel window.
constexpr Rect kProgressBarRect{26, 16, 42, 304};
constexpr short kProgressMessageLeft = 12;
constexpr short kProgressMessageBase = 12;
constexpr short kProgressMessageRight = 318;
// The toolbox's alert window class.
constexpr short kProgressAlertClass = 1;

// The single mutable record behind the functions below. Other files get it only as const, through
// progressBarState.
ProgressBarState& progressState() {
    static ProgressBarState state;
    return state;
}

ProgressBarHooks& progressHooks() {
    return hooks::Hooks<ProgressBarHooks>::get();
}

// The fill's end for value of maximum; the start when there is no range.
short progressFillEnd(const Rect& r, long long maximum, long long value) {
    // This also keeps the division below from meeting a zero maximum.
    if (maximum <= 0) return r.left;
    // Working in double keeps the product of width and value from overflowing for large long long
    // counts. With left 16 and right 304, 25 of 100 gives 16 + 288 * 0.25 = 88.
    const double x = double(r.left) + double(r.right - r.left) * double(value) / double(maximum);
    // Converting a double outside the range of short is undefined, so the clamp must come before
    // the cast.
    return short(std::clamp(x, -32768.0, 32767.0));
}

} // namespace

const ProgressBarState& progressBarState() {
    return progressState();
}

bool progressDrawDue(std::uint32_t lastTick, std::uint32_t now) {
    // The unsigned difference stays right when the tick counter wraps: last 0xFFFFFFFB and now 5
    // give 10, so a drawing is due.
    return now - lastTick >= kProgressThrottleTicks;
}

} // namespace q7n::ui

using q7n::ui::progressHooks;
using q7n::ui::progressState;

ControlRef newProgressBarControl(WindowRef window, const Rect* rect) {
    if (window == nullptr || rect == nullptr) return nullptr;
    ControlRef c = q7n::ui::newControl(window, q7n::ui::kControlKindProgressBar, *rect);
    c->value = 1;
    c->minimum = 1;
    // The range is the width in pixels, 288 for the standard bar, so darwProgress can store a
    // pixel distance as the control's value without scaling it again.
    c->maximum = rect->right - rect->left;
    return c;
}

// Two ways to show the same fill end: a control just receives the distance from the left edge,
// otherwise the rectangle itself is painted up to that end and erased after it. The port is that
// of the progress window, whichever rectangle is passed, and without a port only the hook hears of
// the change.
Boolean darwProgress(Rect* rect, long long maximum, long long value, ControlRef control) {
    if (rect == nullptr) return Button();
    auto& s = progressState();
    const short x = q7n::ui::progressFillEnd(*rect, maximum, value);
    q7n::qd::SavedPort port(s.window ? s.window->port : nullptr);
    if (control != nullptr) {
        control->value = x - rect->left;
        progressHooks().barChanged(s.window, control->value, control->maximum);
    } else {
        if (port.switched()) {
            Rect black{rect->top, rect->left, rect->bottom, x};
            Rect white{rect->top, short(x + 1), rect->bottom, rect->right};
            if (black.right > black.left) PaintRect(&black);
            if (white.right > white.left) EraseRect(&white);
        }
        // The distance has to be taken before the next line moves the left edge.
        progressHooks().barChanged(s.window, x - rect->left, rect->right - rect->left);
        rect->left = short(x + 1);
    }
    return Button();
}

Boolean darwProgress(Rect* rect, long long maximum, long long value) {
    return darwProgress(rect, maximum, value, progressState().control);
}

WindowRef openProgressWindow(ConstStr255Param message) {
    auto& s = progressState();
    // An open window is returned as it is and the message is ignored; drawProgressBar brings a
    // changed message in by its own comparison.
    if (s.window != nullptr) return s.window;
    const Rect content{0, 0, q7n::ui::kProgressWindowHeight, q7n::ui::kProgressWindowWidth};
    WindowRef window = q7n::ui::newWindow(content);
    if (window == nullptr) return nullptr;
    window->windowClass = q7n::ui::kProgressAlertClass;
    window->goAwayBox = false;
    recenterWindow(window);
    WakeUpUpDateEvent();
    s = q7n::ui::ProgressBarState{};
    s.window = window;
    s.barRect = q7n::ui::kProgressBarRect;
    // A null message is kept as empty text, so a later null or empty message compares equal and
    // causes no redraw.
    const std::string text = message != nullptr ? q7n::fromPascal(message) : std::string();
    {
        q7n::qd::SavedPort port(window ? window->port : nullptr);
        if (port.switched()) {
            Rect all = content;
            EraseRect(&all);
            if (getInternational() == 0) TextFont(0);
            MoveTo(q7n::ui::kProgressMessageLeft, q7n::ui::kProgressMessageBase);
            if (message != nullptr) DrawString(message);
        }
    }
    s.control = newProgressBarControl(window, &s.barRect);
    if (s.control == nullptr) {
        q7n::qd::SavedPort port(window ? window->port : nullptr);
        if (port.switched()) FrameRect(&s.barRect);
        // The frame takes the outer pixel on each side, so the fill area shrinks to 27, 17, 41,
        // 303 and painting the bar leaves the frame standing.
        InsetRect(&s.barRect, 1, 1);
    }
    s.lastTick = 0;
    s.lastMessage = text;
    s.messageDraws = 1;
    progressHooks().opened(window, text);
    return window;
}

void closeProgressBar() {
    auto& s = progressState();
    if (s.window == nullptr) return;
    WindowRef window = s.window;
    // The hook runs while the window still exists, so a listener can look at it; the state is
    // cleared last, which lets the next drawProgressBar open a new window.
    progressHooks().closed(window);
    // The control belongs to the window and goes with it.
    q7n::ui::disposeWindow(window);
    s = q7n::ui::ProgressBarState{};
}

// A call inside the throttle returns 0 at once, without looking at the keys or the message, so a
// cancel is noticed only by a call that is due. The call that opens the window skips the throttle
// and draws immediately.
short drawProgressBar(long long maximum, long long value, ConstStr255Param message) {
    auto& s = progressState();
    const std::uint32_t now = q7n::time::ticks();
    if (s.window != nullptr && !q7n::ui::progressDrawDue(s.lastTick, now)) return 0;
    if (s.window == nullptr && openProgressWindow(message) == nullptr) return 0;
    // Cancelling leaves the window open and lastTick unchanged, so the caller still has to close
    // it, and a further call tests the keys again without waiting.
    if (getCommandPeriod()) return 1;
    s.lastTick = now;
    // A copy, because without a control darwProgress moves the left edge of the rectangle it is
    // given; barRect must stay whole for the next round.
    Rect bar = s.barRect;
    darwProgress(&bar, maximum, value);
    ++s.barDraws;
    const std::string text = message != nullptr ? q7n::fromPascal(message) : std::string();
    if (text != s.lastMessage) {
        q7n::qd::SavedPort port(s.window ? s.window->port : nullptr);
        short width = 0;
        if (port.switched()) {
            // The rectangle still holds the extents recorded at the last change, so the erase must
            // come before it is replaced below.
            EraseRect(&s.messageRect);
            if (message != nullptr) width = StringWidth(message);
        }
        // The right edge follows the text but stops at 318: a width of 100 gives 112, a width of
        // 400 gives 318. Without a port the width stays 0 and the rectangle is empty.
        s.messageRect =
            Rect{1, q7n::ui::kProgressMessageLeft, q7n::ui::kProgressMessageBase,
                 short(std::min(q7n::ui::kProgressMessageLeft + width, int(q7n::ui::kProgressMessageRight)))};
        if (port.switched()) {
            MoveTo(q7n::ui::kProgressMessageLeft, q7n::ui::kProgressMessageBase);
            if (message != nullptr) DrawString(message);
        }
        s.lastMessage = text;
        ++s.messageDraws;
        progressHooks().messageChanged(s.window, text);
    }
    return 0;
}

// One call handles one character or one tag and never reports how much it used, so the caller must
// step over a whole tag itself.
short dispPage(const char* cursor) {
    if (cursor == nullptr || *cursor == 0) return 0;
    const char ch = *cursor;
    if (ch == '\r') {
        Point pen{};
        GetPen(&pen);
        // A carriage return goes to the left edge, 12 pixels below the present baseline, whatever
        // the text size.
        MoveTo(0, short(pen.v + 12));
        return 1;
    }
    // Both tag letters must be present before they are read; a '<' too near the end is drawn as a
    // plain character, as is the '<' of an unknown tag.
    if (ch == '<' && cursor[1] != 0 && cursor[2] != 0) {
        const char tag[3] = {cursor[1], cursor[2], 0};
        // For "<FT3" this reads 3; with no digits it gives 0. At worst cursor + 3 is the
        // terminator, so the read stays inside the string.
        const long number = std::strtol(cursor + 3, nullptr, 10);
        if (!std::strcmp(tag, "DE") || !std::strcmp(tag, "EP")) return 0;
        static const RGBColor kDefault{0, 0, 0}, kRed{0xFFFF, 0, 0}, kBlue{0, 0, 0xFFFF};
        if (!std::strcmp(tag, "EL")) return RGBForeColor(&kDefault), short(1);
        if (!std::strcmp(tag, "KL")) return RGBForeColor(&kRed), short(1);
        if (!std::strcmp(tag, "LL")) return RGBForeColor(&kBlue), short(1);
        if (!std::strcmp(tag, "FT")) return TextFace(short(number)), short(1);
        if (!std::strcmp(tag, "ST")) return TextSize(short(number)), short(1);
        if (!std::strcmp(tag, "TT")) return TextFont(short(number)), short(1);
    }
    // Going through unsigned char keeps bytes from 0x80 up positive: 0x8E arrives as 142 where
    // char is signed too.
    DrawChar(short(static_cast<unsigned char>(ch)));
    return 1;
}

short openTextFile() {
    return 0;
}

void help() {}
