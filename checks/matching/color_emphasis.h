// Colour emphasis of a rectangle: chosen channels brightened through one of three fixed curves,
// and the saturation optionally bent through a power curve of a given strength.
#pragma once

#include "platform/toolbox/quickdraw.h"

// Channel flags of the emphasis (the low byte of an object's emphasis word; its high byte is the
// mode).
enum : UInt8 {
    kEmphasisRed = 0x01,
    kEmphasisGreen = 0x02,
    kEmphasisBlue = 0x04,
    kEmphasisSaturation = 0x08,
};

// In place over the rectangle (clipped to the world) of a 16- or 32-bit world. Mode 1 and 2 pick
// the stronger curves, any other mode the mildest; strength is the saturation power in hundredths.
// A 32-bit world is worked on through a 16-bit copy of the rectangle and comes back at 5 bits a
// channel with alpha 255; 16-bit pixels come back with the top bit clear. When the copy cannot be
// had the world is left unchanged.
void EmphasisColor(GWorldPtr world, Rect rect, UInt8 flags, UInt8 mode, SInt32 strength);

namespace q7n::matching {

// The channel curve of a mode (32 entries).
const UInt16* emphasisCurve(UInt8 mode);
// The saturation curve of a strength and mode (32 entries): mode 1 bends with the power
// strength / 100 - 0.1, mode 2 with - 0.2, other modes with strength / 100.
void emphasisSaturationCurve(SInt32 strength, UInt8 mode, UInt16 out[32]);

} // namespace q7n::matching
