// The small picture operations the LED package checks are built from: painting by colour range,
// separating the lit LED body, removing small islands, the self-blend, a 3x3 opening, turning a
// pixel buffer, drawing a stored LED picture back into a world and taking an image into a buffer.
//
// Every operation works on 32-bit worlds (or buffers) through their base address and row bytes,
// row by row over the rectangle given, and changes only red, green and blue unless it says
// otherwise. Colour bounds are exclusive.
#pragma once

#include <cstdint>

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

class NSImage;

// Exclusive colour bounds on a 0..255 scale.
struct IntRGBColor {
    int32_t red;
    int32_t green;
    int32_t blue;
};

// Paints every pixel of r: inside colour where low < channel < high for all three channels,
// outside colour elsewhere (only the low byte of each RGBColor component is used). Answers the
// number of inside pixels; with mean given and something inside, their mean colour (nearest
// integers). An empty r paints nothing and answers 0.
long paint_by_color_range(GWorldPtr world, Rect r, IntRGBColor low, IntRGBColor high, RGBColor inside,
                          RGBColor outside, RGBColor* mean);

// The lit pixels of the LED as pure red on black in the destination; answers their count.
long yellowBlock2Red(GWorldPtr source, GWorldPtr destination, Rect r);

// Keeps the large pure-red islands of the mask red and everything else black; body is their union
// (empty when none qualifies).
void Red2BlueIsland(GWorldPtr mask, Rect r, Rect* body);

// The exclusion blend of the picture with itself over r; the second world is not read.
void exclusion(GWorldPtr world, GWorldPtr other, Rect r);

// A 3x3 erosion then a 3x3 dilation of r.
void ErodeDilate(GWorldPtr world, Rect r);

// Turns the buffer about its centre by the angle (degrees) in place, blending the four source
// neighbours with integer weights (the last row and column copied); pixels from outside the source
// become fill, a host-order 0xAARRGGBB value.
void vImageRoll(vImage_Buffer* buffer, float angle, uint32_t fill);

// Draws the object's NG picture into r of the destination, turned as the LED picture was stored.
void exclusion_color(GWorldPtr destination, OBJ** object, Rect r);

// The image's pixels as a 32-bit buffer: 0 on failure, 1 through the ordinary conversion (the
// image's own alpha-first bitmap, or a converted one), 3 when red, green, blue and a fourth byte
// were copied pixel by pixel with alpha 255. Every non-zero answer hands over a new block the
// caller frees with free.
int NSImage2VImageA(NSImage* image, vImage_Buffer* out);
