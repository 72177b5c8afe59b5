// Grey and brightness filters and the DOAL image measures on a rectangle of a 16- or 32-bit world,
// in place. Levels are 5-bit (16-bit worlds, Max 31) or 8-bit (32-bit worlds, Max 255); avg(a, b)
// is the upper mean (a + b + 1) >> 1. Rectangles are clipped to the world; other depths are left
// alone; 16-bit pixels are written with the top bit clear.
#pragma once

#include "platform/toolbox/quickdraw.h"

// Grey of level min(cap, avg(avg(R, G), B)), cap = percent × 32 / 100 or × 256 / 100 (not limited
// to Max); 32-bit alpha 255.
void ToGray(GWorldPtr world, Rect rect, long percent);
// Grey of level (R + G + B) / 3 (32-bit alpha 255); offsets (may be null) receives the mean of
// R - grey, G - grey and B - grey over the rectangle as three signed 16-bit values, zeros when
// nothing was walked. Pass a percent as a long: a bare 0 would name this form as well.
void ToGray(GWorldPtr world, Rect rect, RGBColor* offsets);
// Grey with one channel kept (modes -2, -1, 1, 2), each result capped at the percent (limited to Max).
void ToGray_BlendRed(GWorldPtr world, Rect rect, long mode, long percent);
// Scales every level: (level × (percent × 256 / 100)) >> 8 up to 100 per cent, min(Max, level ×
// percent / 100) above.
void MoreDark(GWorldPtr world, Rect rect, long percent);
// Near-neutral pixels whose mean exceeds the cap become grey at the cap.
void HiCut(GWorldPtr world, Rect rect, long percent);
// Merges src into dst: mode 0 takes the brighter pixel, other modes blend by brightness.
void BrightnessPriorityPicture(GWorldPtr dst, GWorldPtr src, Rect rect, long mode);

// Each channel becomes max(0, level - reference level) (the reference is a 32-bit world, shifted to
// 5 bits for 16-bit worlds).
void AdjustBrightnessUnevenness(GWorldPtr world, GWorldPtr reference, Rect rect);
// The lamp colour's excess over the mean of the other two, as pure red (mode 1) or blue, into dst.
void GetRedWorldFromDOAL(GWorldPtr src, GWorldPtr dst, Rect rect, long mode);
// Colourfulness of a minus that of b.
long WhichDOALWorld(GWorldPtr a, GWorldPtr b, Rect rect, long mode);
// How much more a than b shows the side colour (red for mode 1, else blue).
long WhichMixesColorWorld(GWorldPtr a, GWorldPtr b, Rect rect, long mode);
