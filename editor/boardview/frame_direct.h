// The frame of a rectangle written straight into a 32-bit port's pixels, for the common case of
// the drawing pass: a visible solid pen in copy mode, rectangular clip and visible regions, no
// recording. It gives exactly the pixels of the toolbox's FrameRect (the pen inside the rectangle,
// clipped to the port, its visible and clip regions and the pixel map), without building a shape
// per call, which is what a redraw of a thousand frames spends its time on.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// True when the frame was written; false (nothing written) when the port's state is not the
// plain case, and the caller then uses FrameRect.
bool frameRectDirect(CGrafPtr port, const Rect& r);

} // namespace q7n::boardview
