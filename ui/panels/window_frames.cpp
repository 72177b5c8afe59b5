/*
 * Keeps a window's geometry in the user defaults as four integers separated by spaces, so saving
 * and restoring must agree on their order and on the key.
 */
#include "ui/panels/window_frames.h"

#include <QWidget>

#include <sstream>
#include <string>

#include "platform/system/user_defaults.h"

namespace q7n::ui {

namespace {

std::string frameKey(std::string_view name) {
    return "NSWindow Frame " + std::string(name);
}

} // namespace

bool restoreWindowFrame(QWidget& window, std::string_view autosaveName) {
    auto value = UserDefaults::standard().object(frameKey(autosaveName));
    const std::string* text = value ? value->string() : nullptr;
    if (!text) return false;
    // For "10 20 300 200" the window goes to (10, 20) at 300 by 200; three numbers or a width of 0
    // fail before the window is touched.
    std::istringstream in(*text);
    int x = 0, y = 0, w = 0, h = 0;
    if (!(in >> x >> y >> w >> h) || w <= 0 || h <= 0) return false;
    window.setGeometry(x, y, w, h);
    return true;
}

void saveWindowFrame(const QWidget& window, std::string_view autosaveName) {
    const QRect g = window.geometry();
    const std::string text = std::to_string(g.x()) + " " + std::to_string(g.y()) + " " +
                             std::to_string(g.width()) + " " + std::to_string(g.height());
    UserDefaults::standard().set(frameKey(autosaveName), plist::Value(text));
}

} // namespace q7n::ui
