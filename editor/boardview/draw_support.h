// Small drawing aids shared by the drawing pass, the shapes and the marks: the patterns of the
// system pattern list that they use, the colour icons and named pictures of the resources, and
// texts drawn from C strings. Icons, pictures and patterns are read once and kept; a missing or
// damaged one draws nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview::draw {

// Flag word bits the pass, the shapes and the marks read.
inline constexpr UInt32 kFlagNeighbour = 0x40;
inline constexpr UInt32 kFlagPointCross = 0x100;
inline constexpr UInt32 kFlagFilletA = 0x200;
inline constexpr UInt32 kFlagGreyPen = 0x1000;
inline constexpr UInt32 kFlagStampPictures = 0x40000;
inline constexpr UInt32 kFlagCurrentField = 0x200000;
inline constexpr UInt32 kFlagSecondArea = 0x1000000;
inline constexpr UInt32 kFlagFalseNGPlus = 0x2000000;
inline constexpr UInt32 kFlagFilletB = 0x40000000;
inline constexpr double kPi = 3.14159265358979323846;
// The foreground the drawing leaves a port with.
inline constexpr RGBColor kBlack{0, 0, 0};

// The bytes of a file of the resource folder by its path inside it ("MENU/160.json"); nothing
// when it is missing or unreadable.
std::optional<std::vector<std::uint8_t>> resourceBytes(const std::string& relative);
// Patterns 25 and 26 of the system pattern list (an empty pattern when the file is missing).
const Pattern& systemPattern(short number);
// The colour icon resources/cicn/<number>.png scaled into box of the current port; transparent
// pixels keep the port's.
void plotIcon(short number, const Rect& box);
// The picture resources/images/<name> scaled into box of the current port.
void drawPng(const char* name, const Rect& box);
// A C string at a baseline point in the current port's text settings and colour.
void drawText(Point at, const char* text);
short textWidth(const char* text);
// The text centred in r at the size given (the port's text size is restored).
void drawTextCentred(const Rect& r, const char* text, short size);

} // namespace q7n::boardview::draw
