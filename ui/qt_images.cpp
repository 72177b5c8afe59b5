#include "ui/qt_images.h"

#include <cstdint>

namespace q7n::ui {

QImage qImageOfNSImage(const NSImagePtr& image) {
    if (!image) return {};
    const auto bitmap = image->lockFocusBitmap();
    if (!bitmap || bitmap->pixelsWide() <= 0 || bitmap->pixelsHigh() <= 0) return {};
    QImage out(int(bitmap->pixelsWide()), int(bitmap->pixelsHigh()), QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        std::uint8_t* row = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x) bitmap->rgbaAt(x, y, row + 4 * x);
    }
    return out;
}

} // namespace q7n::ui
