/*
 * Passes window titles between Pascal strings and the registered toolkit's string hooks, ending
 * them at the first NUL in both directions. The old x calls only forward to the two converting
 * functions, and the length that the getter returns is dropped there.
 */
#include "platform/toolbox/window_toolkit.h"

#include <atomic>
#include <cstring>

#include "platform/base/pascal_strings.h"

Q7N_HOOK_BAG(q7n::WindowToolkitHooks)

void setWindowTitleWithPascalString(WindowRef window, const unsigned char* title) {
    // The bytes pass through a zeroed C-string buffer: a NUL inside the string ends the title.
    std::string_view bytes = q7n::pascalView(title);
    // With no NUL, find gives npos and substr keeps the whole text.
    bytes = bytes.substr(0, bytes.find('\0'));
    q7n::hooks::Hooks<q7n::WindowToolkitHooks>::get().setWindowTitle(window, bytes);
}

short getWindowTitleWithPascalString(WindowRef window, unsigned char* title) {
    if (!title) return 0;
    const std::string text = q7n::hooks::Hooks<q7n::WindowToolkitHooks>::get().windowTitle(window);
    std::string_view c(text);
    c = c.substr(0, c.find('\0'));
    return short(q7n::toPascal(c, title, 255));
}

void xSetWTitle(WindowRef window, ConstStr255Param title) {
    setWindowTitleWithPascalString(window, title);
}

void xGetWTitle(WindowRef window, Str255 title) {
    getWindowTitleWithPascalString(window, title);
}
