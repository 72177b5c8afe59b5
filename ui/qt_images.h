// The toolkit's form of the drawing layer's images: what a window shows of an NSImage.
#pragma once

#include <QImage>

#include "platform/cocoa/bitmap_image.h"

namespace q7n::ui {

// The image drawn into a bitmap, pixel for pixel; a null image when there is nothing to draw.
QImage qImageOfNSImage(const NSImagePtr& image);

} // namespace q7n::ui
