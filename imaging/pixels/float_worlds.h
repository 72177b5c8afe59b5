// Float worlds, 48-bit pixels, half-size reductions and whole-world colour-space conversions.
//
// A float world is a 48-bit ('b48r') world twice as wide as the image it holds: each image pixel
// takes 12 bytes, three host-order floats red, green, blue, so image column x starts at byte
// 12 * x of its row. A 48-bit pixel is three host-order 16-bit values red, green, blue. Floats and
// 48-bit values live in memory only and are never stored.
//
// 16-bit words are read and written big-endian here as in every other 16-bit world (spare bit 15,
// then 5 bits each of red, green, blue), so the float converters agree with the world copies and
// with each other in both directions.
//
// Pixel-map converters take (src, dst, r): r's size is walked from column 0 of row 0 of both maps;
// nothing happens when a map is missing. Values outside a target's range are clipped to it.
#pragma once

#include <cstdint>

#include "platform/toolbox/quickdraw.h"

// One ColorSync colour entry (8 bytes): RGB red, green, blue or HSV hue, saturation, value, each
// a 16-bit value.
struct CMRGBColor {
    std::uint16_t red, green, blue;
};
struct CMHSVColor {
    std::uint16_t hue, saturation, value;
};
union CMColor {
    CMRGBColor rgb;
    CMHSVColor hsv;
    std::uint16_t raw[4];
};
static_assert(sizeof(CMColor) == 8);

// A float world of the image rectangle (the world's bounds have the width doubled from its left).
QDErr NewFloatGWorld(GWorldPtr* world, const Rect* imageBounds);

void CopyPixMap16toFloat(PixMapHandle src, PixMapHandle dst, Rect* r);
void CopyPixMapFloatto16(PixMapHandle src, PixMapHandle dst, Rect* r);
void CopyPixMapFloatto32(PixMapHandle src, PixMapHandle dst, Rect* r);
void CopyPixMap24to48(PixMapHandle src, PixMapHandle dst, Rect* r);
void CopyPixMap48to24(PixMapHandle src, PixMapHandle dst, Rect* r);
void CopyPixMap16to48(PixMapHandle src, PixMapHandle dst, Rect* r);
void CopyPixMap48to16(PixMapHandle src, PixMapHandle dst, Rect* r);
// Three signed 16-bit values to three floats of the same values, and back (truncated).
void ConvertPixMapFloat48ToRGB48(PixMapHandle src, PixMapHandle dst, Rect* r);
void ConvertPixMapRGB48ToFloat48(PixMapHandle src, PixMapHandle dst, Rect* r);

// The 16-bit world's bounds at the origin (the source's, the destination's).
void CopyGWorld16toFloat(GWorldPtr src16, GWorldPtr dstFloat);
void CopyGWorldFloatto16(GWorldPtr srcFloat, GWorldPtr dst16);
// type 2: 16-bit to float; 1: float to 32-bit; 0: float to 16-bit (the float world's width
// halved); other types nothing.
void CopyGWorldWithType(GWorldPtr src, GWorldPtr dst, short type);

// A new 32-bit world of half the width and height at the origin, each channel the truncated mean
// of a 2 x 2 block, alpha 0. None for no world, another depth or no memory.
GWorldPtr ReduceImage(GWorldPtr world32);
// A new float world of half the image's size, each value a quarter of its 2 x 2 block's sum.
GWorldPtr ReduceFloatImage(GWorldPtr floatWorld);
void FillGWorldValue16(GWorldPtr world, short r, short g, short b);

// Colour arrays of 32-bit worlds: one entry per pixel, row by row, 8-bit channels shifted left by 8.
// The array is a Memory Manager pointer the caller disposes of (DisposePtr).
Boolean MakeRGBArray(GWorldPtr world, CMColor** out, unsigned long* count);
Boolean MakeHSVArray(GWorldPtr world, CMColor** out, unsigned long* count);
// False, leaving the world as it is, when count is below the pixel count.
Boolean MakeRGBGWorldFromRGBArray(GWorldPtr world, CMColor* colors, unsigned long count);
Boolean MakeRGBGWorldFromHSVArray(GWorldPtr world, CMColor* colors, unsigned long count);
Boolean ConvertHSVGWorldFromRGBGWorld(GWorldPtr world);
Boolean ConvertRGBGWorldFromHSVGWorld(GWorldPtr world);

// In-place conversions of colour entries (hue 0..65535 a full turn, red at 0).
void RGBArrayToHSV(CMColor* colors, unsigned long count);
void HSVArrayToRGB(CMColor* colors, unsigned long count);
// The red, green and blue of hue sector 0..5 of the hexcone model from its v, p = v (1 - s),
// q = v (1 - s f) and t = v (1 - s (1 - f)); any other sector is taken as 0.
void hsvSectorRGB(int sector, double v, double p, double q, double t, double* r, double* g, double* b);

// Luminance / chroma / hue transform of a float world in place (forward 1: RGB to (H, C, L);
// anything else the inverse, limited to 0..65535). Only 48-bit worlds change; false for no world.
Boolean ConvertGWorldRGBHSL(GWorldPtr world, Boolean forward);
