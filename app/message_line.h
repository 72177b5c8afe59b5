// The main window's message line (the view of item 1), where the whole system shows short
// messages, and the debug text overlay over the live view.
//
// The line's model lives on its view: the text buffer (255 bytes and a terminating zero), the
// text size (0 the view's own), the colour taken from the main window port's foreground colour at
// the moment of the call, inverse video for the next drawing, and the icons drawn at the left of
// the text. Texts longer than the buffer are cut at a whole character. Main thread only.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/base/mac_types.h"

namespace q7n::app {

// Copies at most capacity - 1 bytes of a UTF-8 text without splitting a character, and
// terminates; the bytes copied.
std::size_t copyWholeCharacters(char* dst, std::size_t capacity, std::string_view text);

// Shows one line; with a size, in that text size (then back to the view's own).
void drawMsg(std::string_view text);
void drawMsg(std::string_view text, short size);
// Redraws the buffer's current text.
void drawMsg();
// Called on every tick while a blinking line stands: inverse video every other 0.3 s period.
void drawMsg_blink(std::string_view text, short size);
inline constexpr double kBlinkPeriodSeconds = 0.3;
// Copies the text into the buffer without drawing.
void setMegBuffer(std::string_view text);
// The buffer (callers may write into it, 256 bytes), or null without a message line.
char* getDrawMsgNamePtr();

// The debug overlay "TEXT" over the live view: the keys D and B held together toggle it; while
// it exists the expanded text is appended and cut from the front to the overlay's width.
// The expansion keeps below 256 bytes.
void xc_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline constexpr int kOverlayToggleKey1 = 2;  // D
inline constexpr int kOverlayToggleKey2 = 11; // B

} // namespace q7n::app
