// Stage lengths as the operator reads and types them, and 16.16 fixed-point numbers as text.
//
// One stage unit is 10 µm; board positions, object offsets and stage moves are 32-bit counts of
// stage units. gScaleType chooses the unit of every length text: 0 millimetres (100 units,
// "%0.2f"), 1 inches (2540 units, "%0.3f"), 2 mils (2.54 units, "%0.1f"); any other value counts
// as millimetres here. The configuration code sets it from the preference record.
#pragma once

#include "platform/base/mac_types.h"

extern SInt16 gScaleType;

enum : SInt16 {
    kScaleMillimetre = 0,
    kScaleInch = 1,
    kScaleMil = 2,
};

// Room that robLong2Str and Fix2Str need in the caller's buffer, terminator included.
constexpr int kLengthTextSize = 32;

// The length in the unit of gScaleType, trailing zeros and a bare point trimmed: 12300 in mm is
// "123", 12345 is "123.45", -5 is "-0.05". Returns buffer (kLengthTextSize bytes).
char* robLong2Str(char* buffer, SInt32 value);
// The typed length, in the unit of gScaleType, as stage units, truncated toward zero.
SInt32 str2RobLong(const char* text);

// The value of a hexadecimal text up to its end, a blank, "H" or "h"; the digits read are
// upper-cased in the caller's text. Characters that are not hex digits count as 0.
SInt32 atox(char* text);

// value x 10^digits as an integer, rounded half away from zero; digits are taken in 0..4.
SInt32 FixToLong(Fixed value, short digits);
// Decimal text with at most `digits` decimals (0..4): 1.25 -> "1.25", 2.0 -> "2", -0.5 -> "-0.50".
// Returns buffer (kLengthTextSize bytes).
char* Fix2Str(Fixed value, char* buffer, short digits);
// The 16.16 value of a decimal text; decimals beyond the fourth are ignored.
Fixed Str2Fix(const char* text);
