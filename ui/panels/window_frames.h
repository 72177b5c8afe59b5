// A window's frame kept across runs under its autosave name, in the user defaults under
// "NSWindow Frame <name>" as the text "x y width height".
#pragma once

#include <string_view>

class QWidget;

namespace q7n::ui {

// Puts the window where it was last kept; false (the window untouched) when nothing is kept or the
// kept text does not read as a position and a size.
bool restoreWindowFrame(QWidget& window, std::string_view autosaveName);
void saveWindowFrame(const QWidget& window, std::string_view autosaveName);

} // namespace q7n::ui
