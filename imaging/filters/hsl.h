// The HSL colour models, the 15-bit HSL tables and the saturation operators.
//
// Two models live side by side:
//  - the system's own (myRGB2HSL / myHSL2RGB): lightness is the luma 0.3 R + 0.59 G + 0.11 B,
//    saturation the length of the chroma vector (R - L, B - L), hue its direction on a circle of
//    65536 units, a third of a turn back; used by the table pair ...Table2 and every exact path;
//  - the colour picker's (the common hexcone HSL, each component a fraction of 65535); used by the
//    first table pair and by RGB2Hue16.
// A 15-bit colour code is red5 << 10 | green5 << 5 | blue5; a 15-bit HSL code hue5 << 10 |
// saturation5 << 5 | lightness5. The tables are built once, on first demand, and kept.
//
// Operators work on rows top .. bottom - 1 and columns left .. right - 1 of the rectangle, clipped
// to the pixel map; 16-bit pixels they write have bit 15 clear; no operator changes a 32-bit
// pixel's alpha byte. Depths other than 16 and 32 are left alone.
#pragma once

#include "platform/toolbox/quickdraw.h"

struct HSLColor {
    unsigned short hue;
    unsigned short saturation;
    unsigned short lightness;
};

void myRGB2HSL(const RGBColor* rgb, HSLColor* hsl);
void myHSL2RGB(const HSLColor* hsl, RGBColor* rgb);

// The colour picker's conversions.
void RGB2HSL(const RGBColor* rgb, HSLColor* hsl);
void HSL2RGB(const HSLColor* hsl, RGBColor* rgb);

void MakeHSLTable16();
void MakeHSLTable16(unsigned short* toHSL, unsigned short* toRGB);
// The tables (32768 entries each); they are not built here: call MakeHSLTable16() first.
unsigned short* GetmyRGB2HSL16Table();
unsigned short* GetmyHSL2RGB16Table();
unsigned short* GetmyRGB2HSL16Table2();
unsigned short* GetmyHSL2RGB16Table2();

unsigned short RGB2HSL16(short pixel);
unsigned short RGB2Hue16(short pixel);

void satuLeveler(PixMapHandle pixMap, const Rect* rect, short delta);
void SatuUpDown(PixMapHandle pixMap, Rect rect, long delta);
void MoreUpSatu(PixMapHandle src, PixMapHandle dst, Rect rect, long limit);
void Satu2Gray(PixMapHandle pixMap, Rect rect);
// Paints into dst the pixels of src whose saturation exceeds |level| per cent of the 32 steps:
// level < 0 as the grey of twice the saturation, level >= 0 in the pixel's hue with its saturation
// doubled. Channel mode 1, 2, 3 excludes pixels whose red, green or blue is strictly the largest.
void BWbySaturation(GWorldPtr src, GWorldPtr dst, Rect rect, long level, long mode);

// Earlier conversions and integer maths kept for the colour vocabulary.
void oldmyRGB2HSL(const RGBColor* rgb, HSLColor* hsl);
void myRGB2HSLOld(const RGBColor* rgb, HSLColor* hsl);
unsigned short getMyRGB2Heu16(short pixel);
int compareMYHSL(const void* a, const void* b);
// Angle of (x, y) in tenths of a degree, 0 .. 3599, without floating point.
short myAtan2(short y, short x);
long mySqrt(long a);
