// Bitmap images drawn through a context's transformation: turned, scaled and moved as the
// transformation in force says, for pictures drawn rotated about a point.
#pragma once

#include "platform/qd/cg_context.h"

namespace q7n::cg {

// Draws the image (not a mask) into rect of the context's user space, its first row at the top
// of rect, through the context's transformation, clips, opacity and blend mode. Pixels keep their
// exact values where the image lands on whole pixels at its own size; otherwise it is sampled
// bilinearly.
void drawImageThroughTransform(CGContextRef c, CGRect rect, CGImageRef image);

} // namespace q7n::cg
