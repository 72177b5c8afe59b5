#include "platform/toolbox/window_toolkit.h"

#include <atomic>
#include <cstring>

#include "platform/base/pascal_strings.h"

namespace q7n {
namespace {
std::atomic<WindowToolkitHooks*> gHooks{nullptr};
} // namespace

void setWindowToolkitHooks(WindowToolkitHooks* hooks) {
    gHooks.store(hooks);
}
WindowToolkitHooks* windowToolkitHooks() {
    return gHooks.load();
}

} // namespace q7n

void setWindowTitleWithPascalString(WindowRef window, const unsigned char* title) {
    q7n::WindowToolkitHooks* hooks = q7n::windowToolkitHooks();
    if (!hooks) return;
    // The bytes pass through a zeroed C-string buffer: a NUL inside the string ends the title.
    std::string_view bytes = q7n::pascalView(title);
    bytes = bytes.substr(0, bytes.find('\0'));
    hooks->setWindowTitle(window, bytes);
}

short getWindowTitleWithPascalString(WindowRef window, unsigned char* title) {
    if (!title) return 0;
    std::string text;
    if (q7n::WindowToolkitHooks* hooks = q7n::windowToolkitHooks()) text = hooks->windowTitle(window);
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
