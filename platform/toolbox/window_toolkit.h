// What the toolbox seam needs of the window toolkit, which lives higher up (ui/): window titles,
// the idle time of a window's controls, and showing what was drawn on the screen.
//
// The toolkit registers its implementation at start-up. Without one (tools, tests, a headless
// run) there are no windows: setting a title does nothing, a title reads as empty, and controls
// get no idle time.
#pragma once

#include <string>
#include <string_view>

#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n {

struct WindowToolkitHooks {
    static constexpr const char* kHookBag = "platform.windowToolkit";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Sets the window's title (UTF-8).
    Slot<void(WindowRef window, std::string_view title)> setWindowTitle{"setWindowTitle",
                                                                        [](WindowRef, std::string_view) {}};
    // The window's title (UTF-8).
    Slot<std::string(WindowRef window)> windowTitle{"windowTitle", [](WindowRef) { return std::string(); }};
    // Gives the window's controls their idle time (caret blinking and the like).
    Slot<void(WindowRef window)> idleControls{"idleControls", [](WindowRef) {}};
    // Something was drawn on the screen's own pixels (setScreenPixels) inside the global
    // rectangle: the toolkit shows the change. Toolkits without a screen overlay ignore it.
    Slot<void(const Rect& global)> screenDrawn{"screenDrawn", [](const Rect&) {}};
};

} // namespace q7n

extern template class q7n::hooks::Hooks<q7n::WindowToolkitHooks>;

// The window toolkit's title calls, declared here so that the seam and its callers compile
// before the toolkit exists; they forward to the registered hooks.
//
// Sets the title from the Pascal string's bytes, read as a C string (they end at a NUL byte).
void setWindowTitleWithPascalString(WindowRef window, const unsigned char* title);
// Reads the title as a C string of at most 255 bytes (never splitting a character) into the
// Pascal string title (256 bytes); returns the length.
short getWindowTitleWithPascalString(WindowRef window, unsigned char* title);

// The wrappers of the old title calls.
void xSetWTitle(WindowRef window, ConstStr255Param title);
void xGetWTitle(WindowRef window, Str255 title);
