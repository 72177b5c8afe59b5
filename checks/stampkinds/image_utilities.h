// Image utilities the stamp kinds share with the editors and the main window: scaled previews, JPEG
// encoding of a buffer and application pictures as QuickDraw pictures. (The integral-image search
// is the matching checks': checks/matching/integral_search.h. The window capture is a window
// function and lives with the panels: checks/stampkinds/panels/screen_capture.h.)
#pragma once

#include "platform/base/mac_types.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

// A new image of the picture scaled (up or down) to fit the size; the image itself when it has no
// A, R, G, B form.
NSImagePtr makePreviewImage(const NSImagePtr& image, NSSize size);
// The JPEG bytes of the image's first representation at compression factor 0.5; null when it has
// none that can be encoded.
NSDataPtr makePreviewImage(const NSImagePtr& image);

// A new pointer block holding the JPEG encoding of the buffer at quality 0..1 (its size is the data
// length; the caller disposes of it); null when the buffer has no pixels or cannot be encoded.
Ptr vImage2Jpeg(const vImage_Buffer* buffer, float quality);

// The named application picture as a QuickDraw picture, or null.
PicHandle ResImage2PicHandle(const char* name);

// Fills the 32-bit world `work` over its whole bounds from `source` (16- or 32-bit, the same
// coordinates): 16-bit pixels widened by x 8, every pixel opaque, black where the source does not
// reach. The slit and scratch checks work on such copies.
void copySourceWidened(GWorldPtr source, GWorldPtr work);
