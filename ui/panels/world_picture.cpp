/*
 * Copies a clipped rectangle of a pixel world, pixel by pixel, into an opaque image that owns its
 * memory.
 */
#include "ui/panels/world_picture.h"

#include "imaging/pixels/pixels.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::ui {

QImage worldPicture(GWorldPtr world, Rect r) {
    if (!world) return {};
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !*pm || !(**pm).baseAddr) return {};
    Rect inside{};
    // Clipping keeps every address read below within the pixel map's bounds.
    if (!SectRect(&r, &(**pm).bounds, &inside)) return {};
    const int w = inside.right - inside.left, h = inside.bottom - inside.top;
    QImage out(w, h, QImage::Format_RGB32);
    const bool wide = (**pm).pixelSize == 32;
    for (int v = 0; v < h; ++v) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(v));
        for (int x = 0; x < w; ++x) {
            // Bounds need not start at 0, so the offset of inside is added to the image's own
            // coordinates.
            const UInt8* p = pixelAddress(pm, inside.left + x, inside.top + v);
            if (wide) {
                row[x] = qRgb(p[1], p[2], p[3]);
            } else {
                const unsigned s = unsigned(p[0]) << 8 | p[1];
                // Repeating the top bits fills the full range: 31 becomes 248 | 7 = 255, and 16
                // becomes 128 | 4 = 132.
                auto c = [](unsigned five) { return int(five << 3 | five >> 2); };
                row[x] = qRgb(c(s >> 10 & 31), c(s >> 5 & 31), c(s & 31));
            }
        }
    }
    return out;
}

} // namespace q7n::ui
