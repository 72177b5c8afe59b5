// The window capture: the toolkit renders the window's own widgets into a picture, which leaves the
// title bar and frame out and shows only this window even where others cover it on the screen.
#include "checks/stampkinds/panels/screen_capture.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "imaging/formats/argb_images.h"

NSImagePtr screen_capture(QWidget* window) {
    if (window == nullptr || window->width() <= 0 || window->height() <= 0) return nullptr;
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (shot.isNull()) return nullptr;
    const std::size_t rowBytes = std::size_t(shot.width()) * 4;
    std::vector<std::uint8_t> pixels(rowBytes * std::size_t(shot.height()));
    for (int y = 0; y < shot.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        std::uint8_t* out = pixels.data() + std::size_t(y) * rowBytes;
        for (int x = 0; x < shot.width(); ++x, out += 4) {
            out[0] = std::uint8_t(qAlpha(in[x]));
            out[1] = std::uint8_t(qRed(in[x]));
            out[2] = std::uint8_t(qGreen(in[x]));
            out[3] = std::uint8_t(qBlue(in[x]));
        }
    }
    const vImage_Buffer buffer{pixels.data(), vImagePixelCount(shot.height()), vImagePixelCount(shot.width()),
                               rowBytes};
    return vImage2NSImage(&buffer);
}
