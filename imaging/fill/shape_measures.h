// Shape measures of one colour in a two-tone rectangle, brightening and tinting of a rectangle,
// and the count of objects eligible for saturation boosting.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

// Outline length of the first area of the colour in rect (rows from the top): the 8-direction
// boundary walk adding 1 for a straight step and sqrt 2 for a diagonal one; 0 for a lone pixel or
// without the colour. The walk may follow the area beyond rect but never leaves the pixel map.
// The region is not read.
long double doOutLineLen(PixMapHandle map, Rect* rect, short colour, RgnHandle* region);
// Pixels of the colour in rect (32 bits: the widened colour).
long countDot(PixMapHandle map, Rect* rect, short colour);
// Kind 0 circle, 1 square: 0 when the area fits the outline within tolerance percent (or tolerance
// is 0, the outline is 0, or the kind is another), 1 when the area is larger, -1 when smaller.
short shapeCheck(PixMapHandle map, Rect* rect, long kind, long tolerance, short colour);
// Inverts rect (black to white, everything else to black) when its border is mostly not black.
void checkTargetBW(PixMapHandle map, Rect* rect);

// Every channel doubled, limited to full.
void OverLay(PixMapHandle map, Rect rect);
// Every channel times (gain + 16) / 16 (gain >= 0) or (gain + 32) / 32, limited to full.
void OverLay(PixMapHandle map, Rect rect, short gain);
// Every channel times percent / 100 and the colour's channel / 65536, limited to full.
void OverLay(PixMapHandle map, Rect rect, short percent, RGBColor colour);
// The rectangle blended with its own inverse (an overlay blend), limited to full.
void OverLay(PixMapHandle map, Rect rect, short a, short b);

// Nine-part scaling and half-transparent drawing of a picture resource.
void makeContendPicture(Rect target, short pictureId);
void blendContendPicture(OpaqueGrafPtr* port, short pictureId);

// The number of objects eligible for saturation boosting, as last counted.
extern SInt32 gSatUpNum;
void OpenSatUpClass();
SInt32 GetSatUpNum();
