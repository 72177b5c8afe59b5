// The toolkit's form of the drawing layer's images: what a window shows of an NSImage, and the
// plain A, R, G, B pixels of a toolkit picture.
#pragma once

#include <QImage>

#include "platform/cocoa/bitmap_image.h"
#include "platform/toolbox/image_codecs.h"

namespace q7n::ui {

// The image drawn into a bitmap, pixel for pixel; a null image when there is nothing to draw.
QImage qImageOfNSImage(const NSImagePtr& image);
// The picture's pixels as A, R, G, B bytes, colour not premultiplied; an empty image (no pixels)
// for a null picture.
codec::ArgbImage argbImageOfQImage(const QImage& image);

} // namespace q7n::ui
