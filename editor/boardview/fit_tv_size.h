// Fitting a loaded program to the TV picture size: a program keeps the picture size it was taught
// in; loaded where the camera and display mode give another size, every object of sides A and B
// and both global views move so that each keeps its place in the camera field, and, when the
// operator asks through the millimetre-to-dot panel, their positions are scaled for another
// resolution.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// The shift of the picture for a program saved at storedWidth x storedHeight on camera type
// cameraType (isFWVideo) with the display mode bits: the shift S in pixels, the re-arrange
// switch (the cells are arranged anew) and the re-fit switch (objects that left their picture are
// brought back). S is (0, 0) when nothing is to move.
struct TVFit {
    Point shift{};
    bool rearrange = false;
    bool refit = false;
};
TVFit tvFitFor(SInt32 storedWidth, SInt32 storedHeight, UInt8 cameraType, SInt32 displayMode, SInt32 pciMode);

// Adapts the objects of sides A and B and the global views to the current TV picture, right after
// a program is loaded.
void OffsetForLargeScreen();

} // namespace q7n::boardview
