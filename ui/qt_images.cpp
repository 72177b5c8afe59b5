/*
 * Copies pictures pixel by pixel between the drawing layer and Qt, one function for each
 * direction, with an empty image as the answer to missing input.
 */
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
        // Each pixel takes four bytes, which rgbaAt writes straight into the Qt row.
        for (int x = 0; x < out.width(); ++x) bitmap->rgbaAt(x, y, row + 4 * x);
    }
    return out;
}

codec::ArgbImage argbImageOfQImage(const QImage& image) {
    // Converting to ARGB32 gives colour not premultiplied by alpha, whatever the source format.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull()) return {};
    codec::ArgbImage out(argb.width(), argb.height());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        std::uint8_t* to = out.row(y);
        // Writing channel by channel fixes the byte order as A, R, G, B on any processor.
        for (int x = 0; x < argb.width(); ++x, to += 4) {
            to[0] = std::uint8_t(qAlpha(from[x]));
            to[1] = std::uint8_t(qRed(from[x]));
            to[2] = std::uint8_t(qGreen(from[x]));
            to[3] = std::uint8_t(qBlue(from[x]));
        }
    }
    return out;
}

} // namespace q7n::ui
