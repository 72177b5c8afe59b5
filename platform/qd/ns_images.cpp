/*
 * Turns the first representation of an image into a new drawing-layer image: a bitmap is read
 * directly, another kind is first drawn into a temporary bitmap.
 */
#include "platform/qd/ns_images.h"

#include <cstdint>

CGImageRef CGImageCreateWithNSImage(const NSImage* image) {
    if (!image || image->representations().empty()) return nullptr;
    NSImageRep& first = *image->representations().front();
    // Owns the drawn bitmap until the copy is finished, because bitmap is only a bare pointer to
    // it.
    std::shared_ptr<NSBitmapImageRep> drawn;
    const NSBitmapImageRep* bitmap = first.asBitmap();
    if (!bitmap) {
        drawn = first.drawnBitmap(first.pixelsWide(), first.pixelsHigh());
        bitmap = drawn.get();
    }
    if (!bitmap) return nullptr;
    const long w = bitmap->pixelsWide(), h = bitmap->pixelsHigh();
    CGImageRef out = q7n::cg::createImage(w, h, std::size_t(w) * 4);
    if (!out) return nullptr;
    auto* pixels = static_cast<std::uint8_t*>(q7n::cg::imagePixels(out));
    for (long y = 0; y < h; ++y) {
        std::uint8_t* d = pixels + std::size_t(y) * std::size_t(w) * 4;
        for (long x = 0; x < w; ++x, d += 4) {
            std::uint8_t rgba[4];
            bitmap->rgbaAt(x, y, rgba);
            // Alpha moves from last to first: 10, 20, 30, 255 is stored as 255, 10, 20, 30.
            d[0] = rgba[3];
            d[1] = rgba[0];
            d[2] = rgba[1];
            d[3] = rgba[2];
        }
    }
    return out;
}
