// Noise (edge) level of a camera image, three-level posterising, lone-pixel removal and the
// one-colour dilate and erode operators of 16-bit two-tone images.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

// Edge count of rect: over the pixels (x, y) with y < bottom - 1 and x < right - 1, the sum of
// min(31, 3 * g / 32), g the largest channel Roberts value on the 5-bit scale. raw receives, at
// 32 bits, the sum of min(3 * g, 31) over the same pixels, and 0 at 16 bits. Other depths give 0.
long getNoiseLevel(OpaqueGrafPtr* port, Rect rect, long* raw);
long getNoiseLevel(OpaqueGrafPtr* port, Rect rect);
// The edge count as 200 * count / (31 * n), n = (bottom - 1 - top) * (right - 1 - left); the float
// receives 200 * raw / (255 * n). A rectangle of fewer than two rows or columns (n <= 0) has no
// edges: 0 for both.
float getNoiseLevel_100(OpaqueGrafPtr* port, Rect rect, float* rawLevel);
float getNoiseLevel_100(OpaqueGrafPtr* port, Rect rect);
// A noise level with its picture: at 32 bits the sum of min(3 * g, 31), each pixel's value drawn
// in red on white and written as "noiseworld.tiff" into the Documents folder; at 16 bits the edge
// count without a picture.
long getNoiseLevelAndPict(OpaqueGrafPtr* port, Rect rect);

// Three-level posterising of every channel: lo = clamp(level + 11, 0, 31) + shift,
// hi = clamp(level + 22, 0, 31) - shift; a 5-bit channel above hi becomes 31, above lo 16, else 0.
// 32-bit pixels use the top five bits of each byte and become the widened 15-bit result (alpha
// 255). The same bands whatever the processor and the depth.
void postering(PixMapHandle map, Rect* rect, short shift, short level);
// Three-level posterising with each channel's own limits: a 5-bit channel (32 bits: the top five
// bits of the byte) above its high becomes 31, above its low 16, else 0; 32-bit pixels become the
// widened result with alpha 255. Exactly the pixels of rect change.
void SSE_Poster(PixMapHandle map, Rect rect, short redLow, short redHigh, short greenLow, short greenHigh,
                short blueLow, short blueHigh);
// Counts the pixels that posterising would put in the middle band in all three channels
// (lo = level + 11 + shift, hi = level + 22 - shift, no clamping); with fill, each counted pixel
// is overwritten with *fill.
long GetPosteringGrayCount(OpaqueGrafPtr* port, Rect rect, short shift, short level, long* fill);
// 16 bits: every pixel whose red differs from its green or its blue by more than tolerance
// becomes black.
void rejectHuePix(PixMapHandle map, Rect* rect, short tolerance);
// 16 bits: every pixel other than key becomes other.
void keepKeyColor(PixMapHandle map, Rect* rect, short key, short other);
// Blackens the non-black pixels of rect without a non-black 8-neighbour inside rect, and greys
// (22 in each 5-bit field; 176 at 32 bits) those with exactly one.
void CutAloneWhite(PixMapHandle map, Rect rect);

// One-colour dilate and erode of 16-bit images on rect inset by one, reading a copy of rect.
// expandDot: a pixel with the colour among its 8 neighbours takes it; returns the matching
// (pixel, neighbour) pairs.
long expandDot(PixMapHandle map, Rect rect, short colour);
// cutDot: a pixel of the colour with more than two differing 8-neighbours becomes white when the
// colour is black, black otherwise; returns the sum of (differing neighbours - 2).
long cutDot(PixMapHandle map, Rect rect, short colour);
// expandDot, and a pixel of the colour without an 8-neighbour of the colour becomes black;
// returns the expandDot count less the pixels of the colour with three or more differing
// neighbours.
long expandAndCutDot(PixMapHandle map, Rect rect, short colour);
// A pixel of the colour paints its vertical neighbours (rect wider than high) or its horizontal
// ones (otherwise).
void expandDotHV(PixMapHandle map, Rect* rect, short colour);
// A pixel of the colour with a differing vertical (wider than high) or horizontal neighbour
// becomes the colour's 15-bit complement.
void cutDotHV(PixMapHandle map, Rect* rect, short colour);
