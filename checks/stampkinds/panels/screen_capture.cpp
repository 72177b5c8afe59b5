// The window capture: the toolkit renders the window's own widgets into a picture, which leaves the
// title bar and frame out and shows only this window even where others cover it on the screen.
#include "checks/stampkinds/panels/screen_capture.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "imaging/formats/argb_images.h"
#include "ui/qt_images.h"

NSImagePtr screen_capture(QWidget* window) {
    if (window == nullptr || window->width() <= 0 || window->height() <= 0) return nullptr;
    q7n::codec::ArgbImage pixels = q7n::ui::argbImageOfQImage(window->grab().toImage());
    if (pixels.width <= 0 || pixels.height <= 0) return nullptr;
    const vImage_Buffer buffer{pixels.pixels.data(), vImagePixelCount(pixels.height),
                               vImagePixelCount(pixels.width), std::size_t(pixels.width) * 4};
    return vImage2NSImage(&buffer);
}
