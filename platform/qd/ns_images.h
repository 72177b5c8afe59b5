// Bitmap images of the newer views (platform/cocoa/bitmap_image.h) as drawing-layer images.
#pragma once

#include "platform/cocoa/bitmap_image.h"
#include "platform/qd/cg_context.h"

// A new 32-bit image (alpha premultiplied first) of the image's first representation at that
// representation's pixel size: a bitmap's samples as they are (grey spread over red, green and
// blue, a missing alpha opaque, straight colour premultiplied), a picture drawn. Null for a null
// image or one without a representation that can be drawn.
CGImageRef CGImageCreateWithNSImage(const NSImage* image);
