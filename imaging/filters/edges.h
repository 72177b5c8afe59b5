// Edge and sharpening operators on a rectangle of a pixel map.
//
// Edge and EdgeWithLight work on 16- and 32-bit maps. The directional, compass and sharpening
// operators are defined on 16-bit pixels only; on any other depth they change nothing. Every
// operator that needs a work copy leaves the image unchanged when it cannot have one. Brightness
// of a 16-bit pixel is the sum of its three 5-bit channels (0..93). Rectangles are clipped to the
// pixel map.
#pragma once

#include "platform/toolbox/quickdraw.h"

// Diagonal differences per channel, e = |c(x, y) - c(x+1, y+1)| + |c(x+1, y) - c(x, y+1)|, written
// as 3e (at most 31 at 16 bits, 255 at 32 bits; alpha kept) over the rectangle inset by one.
void Edge(PixMapHandle pixMap, const Rect* rect);
// Squared diagonal differences as grey, in place, over rows top .. bottom - 2 and columns
// left .. right - 2 (the last row and column are kept): per channel (maximum) with color != 0,
// of the channel sums with color = 0. 32-bit pixels get alpha 0.
void EdgeWithLight(GWorldPtr world, Rect rect, long color);
// |brightness of three neighbours - the pixel's| as grey d / 3 (white beyond 93): EdgeTL with the
// neighbours right, below-right and below; EdgeBR with those above, above-left and left.
void EdgeTL(PixMapHandle pixMap, const Rect* rect);
void EdgeBR(PixMapHandle pixMap, const Rect* rect);
// The darker of the two directional pictures, as grey brightness / 3.
void EdgeTLBR(PixMapHandle pixMap, const Rect* rect);
// Laplacian sharpening: (n + 1) * centre - the n neighbours inside the rectangle, per channel.
void sharpPicture(PixMapHandle pixMap, const Rect* rect);
// The largest of eight compass responses, as grey; the outermost ring of the rectangle black.
// A sensitivity that would make the divisor 32 * sensitivity + 512 zero or negative counts as the
// smallest divisor, 1.
void EdgePrewitt(PixMapHandle pixMap, const Rect* rect, short sensitivity);
// Pixels on strong compass edges take their most similar neighbour inside the rectangle; pixels
// outside the rectangle are left as they are.
void sharpEdge(PixMapHandle pixMap, const Rect* rect);
