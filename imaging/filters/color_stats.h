// Colour statistics of a pixel-map rectangle (mean colour, mean brightness, channel extremes) and
// the whole-rectangle level corrections: histogram equalisation, the flat and the four-quadrant
// level shift, and the lightness stretch.
//
// Rows top .. bottom - 1 and columns left .. right - 1 of the rectangle, clipped to the map, on
// 16-bit (5-bit channels) and 32-bit (8-bit channels) pixels; other depths are left alone and
// give 0. A 5-bit channel c widened to 8 bits is c << 3 | c >> 2. Every divisor is at least 1, so
// an empty rectangle or an empty quadrant gives a result instead of a fault; an empty rectangle
// changes nothing.
#pragma once

#include "imaging/filters/hsl.h"
#include "platform/toolbox/quickdraw.h"

// Each channel's 8-bit sum divided by trunc(pixels / 256) (at least 1): 256 times the mean when
// the pixel count is a multiple of 256; at most 65535.
void getAverageRGB(PixMapHandle map, Rect* rect, RGBColor* out);
// The mean colour of getAverageRGB through the colour picker's RGB2HSL.
void getAverageHSL(PixMapHandle map, Rect* rect, HSLColor* out);
// Per-channel maximum and minimum on the 8-bit scale; an empty rectangle leaves 0 and 65535.
void getMaxMinRGB(PixMapHandle map, Rect* rect, RGBColor* max, RGBColor* min);
// The mean channel value on the 8-bit scale (16-bit channel sums times 8), 0..255.
long getBrightLevel(PixMapHandle map, Rect* rect);

// One pixel of the equalisation: its place and its brightness level.
struct AbwRecord {
    SInt16 column;
    SInt16 row;
    SInt32 level;
};
static_assert(sizeof(AbwRecord) == 8);
// Sort orders of the records by level: ascending and descending.
int compareAbwA(const void* a, const void* b);
int compareAbwB(const void* a, const void* b);

// Histogram equalisation of the brightness (r5 + g5 + b5 up to 93, or (R + G + B) / 3 up to 255).
// Mode 1001 writes grey, 1000 moves each channel by the change of level, any other value writes
// white when the equalised value is above 8 × mode + 127 (32 bits) or 3 × mode + 46 (16 bits) and
// black otherwise. Beeps and changes nothing when the working list cannot be had.
void averaging(PixMapHandle map, Rect* rect, short mode);

// Shifts every channel so that the rectangle's mean becomes mid-grey (16 or 128).
void ALC(PixMapHandle map, Rect* rect);
// The shift of ALC per quadrant, blended bilinearly over the rectangle; more than 1920 rows is
// refused with an error message and no change.
void ALC4_OLD(PixMapHandle map, Rect* rect);
// ALC4_OLD, then a stretch of the colour picker's lightness field to the full 0..31.
void ALC4(PixMapHandle map, Rect* rect);
