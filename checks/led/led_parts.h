// Measurements on the stored picture of an LED package with terminals: the part rectangles (body,
// strips, terminals, corner squares), cracks in the body, the five zones of a terminal with their
// lightness and burn values, and the lack of material in a corner square. The results of the last
// terminal and lack checks are kept next to the limits they were judged by, for the result table.
//
// Pictures are 32-bit buffers (bytes alpha, red, green, blue); every zone, square and window is
// cut to its buffer before it is read.
#pragma once

#include <cstdint>

#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::led {

// Indices of the part rectangle array.
enum LedPart : int {
    kLedPartBody = 0,
    kLedPartAbove = 1,       // strip above the body
    kLedPartBelow = 2,       // strip below the body
    kLedPartTerminalEnd = 3, // strip at the terminal end
    kLedPartCrack = 4,       // middle third of the body near the terminal end
    kLedPartUpperTerminal = 5,
    kLedPartLowerTerminal = 6,
    kLedPartUpperCorner = 7,
    kLedPartLowerCorner = 8,
};
inline constexpr int kLedPartCount = 9;
// Zones of a terminal: 0 outer gap, 1 side gap, 2 other side gap, 3 face, 4 burn.
inline constexpr int kLedTerminalZoneCount = 5;
// Entries of the result copies; the first sixteen follow the order of the limits.
inline constexpr int kLedTerminalCopyCount = 17;

// Result bits of checkTerminal.
enum : int {
    kLedTerminalOuterGap = 0x1,
    kLedTerminalSideGap = 0x2,
    kLedTerminalOtherGap = 0x4,
    kLedTerminalFace = 0x8,  // face too dark or too bright
    kLedTerminalBurn = 0x10, // burn over its limit
};

// Forgets that the limits were loaded and clears the result copies and the reference terminals
// (tests).
void resetLedParts();

} // namespace q7n::led

// The values of the last terminal and lack checks and whether each broke its limit (1).
extern float checkTerminal_valueCopy[q7n::led::kLedTerminalCopyCount];
extern int32_t checkTerminal_NGCopy[q7n::led::kLedTerminalCopyCount];

// The upper and lower terminals cut from the average picture, and their zone values.
extern vImage_Buffer topLegImage;
extern vImage_Buffer bottomLegImage;
extern float topLeg_values[10];
extern float bottomLeg_values[10];

// Fills parts from the picture; the buffer is replaced by its edge image (same size). Parts 1, 2
// and 4 are written only when the bright area was found, part 3 only when the body's start was
// found as well. With a profile pointer given it receives a new
// array (malloc, the caller frees) of the normalised column or row profile of the edge image.
void getPartOfRects(vImage_Buffer* buffer, Rect parts[9], float** columnProfile, float** rowProfile);

// Parts 5 and 6 (the terminals) at the terminal end of part 0.
void getTerminalRects(Rect parts[]);

// Moves the terminal part (index 5 or 6) onto the terminal's corner found in the picture; the part
// stays when the window around it lies outside the picture.
void moveToCornerTerminalRect(vImage_Buffer* picture, Rect parts[], int index);

// Finds the cracks of the body and paints them almost black into the picture, which is otherwise
// left as it was; fills parts. Answers the number of cracks.
int composeCrack(vImage_Buffer* picture, Rect parts[9]);

// The five zones of a terminal picture of the size given, for the upper (5) or lower (6) terminal.
// Loads the limits from the user defaults on first use.
void checkTerminal_partRect(float width, float height, int index, Rect zones[5]);

// Judges a cut-out terminal picture (index 5 or 6); the picture is blurred. Answers the result bits
// and writes entries 0 to 5 of the result copies.
int checkTerminal(vImage_Buffer* picture, int index);

// The lightness of zones 0 to 3 and the burn value of zone 4, in percent with one decimal.
void getTerminalValue(vImage_Buffer* buffer, Rect zones[5], float values[5]);

// The colour spread of r: 0 for grey, at most 0.95.
float getBurn(vImage_Buffer* buffer, Rect r);

// The number of dark pixels of the square when their share reaches the limit, else 0. Writes entry
// 10 of the result copies.
int lackCheck(vImage_Buffer* buffer, Rect square);
