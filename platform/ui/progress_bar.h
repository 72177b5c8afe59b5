// The older progress window: a small window with a message and a bar, opened by the first
// drawProgressBar and closed by closeProgressBar, throttled so that long loops may call it on
// every round.
//
// The window and its bar control live in the window model (platform/ui/dialog_items.h); the state
// here says what the window shows. When the window has a port the bar and the message are drawn
// into it through the toolbox as well. The window toolkit shows it through ProgressBarHooks; until
// it registers, the progress window exists only in the model and nothing appears on screen.
//
// Throttle: a drawing happens at most once every 10 ticks, and the message is redrawn only when
// its bytes differ from the message drawn last. Command-period (either full stop key) held during
// a drawing asks to cancel.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::ui {

inline constexpr short kProgressWindowWidth = 320;
inline constexpr short kProgressWindowHeight = 48;
inline constexpr std::uint32_t kProgressThrottleTicks = 10;
// The toolbox's progress-bar control kind number.
inline constexpr short kProgressBarProc = 80;
inline constexpr OSType kControlKindProgressBar = FOUR_CHAR_CODE("prgb");

struct ProgressBarHooks {
    static constexpr const char* kHookBag = "platform.progressBar";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The window opened (global content rectangle) with its first message.
    Slot<void(WindowRef window, const std::string& message)> opened{"opened",
                                                                    [](WindowRef, const std::string&) {}};
    // The bar shows value of maximum (the control's range).
    Slot<void(WindowRef window, long value, long maximum)> barChanged{"barChanged",
                                                                      [](WindowRef, long, long) {}};
    Slot<void(WindowRef window, const std::string& message)> messageChanged{
        "messageChanged", [](WindowRef, const std::string&) {}};
    Slot<void(WindowRef window)> closed{"closed", [](WindowRef) {}};
};

// What the progress window shows (process-wide).
struct ProgressBarState {
    WindowRef window = nullptr;
    ControlRef control = nullptr;
    Rect barRect{};
    Rect messageRect{};
    std::string lastMessage;
    std::uint32_t lastTick = 0;
    // Drawings of the bar and of the message since the window opened (the message drawn when it
    // opened counts).
    long barDraws = 0;
    long messageDraws = 0;
};
const ProgressBarState& progressBarState();

// Whether a drawing is due at tick now (exposed for the tests of the throttle).
bool progressDrawDue(std::uint32_t lastTick, std::uint32_t now);

} // namespace q7n::ui

extern template class q7n::hooks::Hooks<q7n::ui::ProgressBarHooks>;

// 1 when the operator asked to cancel, else 0.
short drawProgressBar(long long maximum, long long value, ConstStr255Param message);
WindowRef openProgressWindow(ConstStr255Param message);
void closeProgressBar();
// Draws the bar's fill for value of maximum; returns whether the mouse button is down. Without a
// control the rectangle's left becomes the fill's end + 1.
Boolean darwProgress(Rect* rect, long long maximum, long long value);
Boolean darwProgress(Rect* rect, long long maximum, long long value, ControlRef control);
ControlRef newProgressBarControl(WindowRef window, const Rect* rect);

// The text-page interpreter: handles the character at *cursor (which the caller advances);
// 0 at the end of the page, 1 while it goes on.
short dispPage(const char* cursor);
short openTextFile();
void help();
