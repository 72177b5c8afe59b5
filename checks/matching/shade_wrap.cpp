// The 3 × 3 mean of world rectangles and the image wrapper.
#include "checks/matching/shade_wrap.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "imaging/pixels/pixel_area.h"

namespace {

using q7n::px::PixelArea;

// The rectangle clipped to a map of the given depth, when it holds at least 2 × 2 pixels.
bool area(PixMapHandle pm, Rect rect, int depth, PixelArea* a) {
    if (!q7n::px::areaOf(pm, rect, *a) || a->depth() != depth) return false;
    return a->width() >= 2 && a->height() >= 2;
}

// Computes the interior from the untouched pixels first, then writes it back, so every mean sees the
// original neighbourhood.
template <typename Mean> void interiorMean(const PixelArea& a, int bytes, Mean mean) {
    int iw = a.width() - 2, ih = a.height() - 2;
    if (iw <= 0 || ih <= 0) return;
    std::vector<UInt8> out(std::size_t(iw) * std::size_t(ih) * std::size_t(bytes));
    for (int y = 0; y < ih; ++y)
        for (int x = 0; x < iw; ++x) {
            const UInt8* n[9];
            for (int k = 0; k < 9; ++k)
                n[k] = a.at(a.r.left + 1 + x + k % 3 - 1, a.r.top + 1 + y + k / 3 - 1);
            mean(n, out.data() + (std::size_t(y) * std::size_t(iw) + std::size_t(x)) * std::size_t(bytes));
        }
    for (int y = 0; y < ih; ++y) {
        UInt8* d = a.at(a.r.left + 1, a.r.top + 1 + y);
        std::copy_n(out.data() + std::size_t(y) * std::size_t(iw) * std::size_t(bytes),
                    std::size_t(iw) * std::size_t(bytes), d);
    }
}

} // namespace

long VecShade(PixMapHandle pixMap, Rect rect) {
    SSE_Blur_1(pixMap, rect);
    return 1;
}

void SSE_Blur_1(PixMapHandle pm, Rect rect) {
    if (pm && *pm && GetPixDepth(pm) == 32) {
        SSE_Blur_1_32(pm, rect);
        return;
    }
    PixelArea a;
    if (!area(pm, rect, 16, &a)) return;
    interiorMean(a, 2, [](const UInt8* const n[9], UInt8* d) {
        unsigned r = 0, g = 0, b = 0;
        for (int k = 0; k < 9; ++k) {
            unsigned v = unsigned(n[k][0] << 8 | n[k][1]);
            r += v >> 10; // six bits: the spare bit counts as red's highest
            g += (v >> 5) & 31;
            b += v & 31;
        }
        // Nine reds of 63 would scale to 64, one more than six bits hold: kept at 63.
        unsigned w = (std::min(r * 29 / 256, 63u) << 10) | ((g * 29 / 256) << 5) | (b * 29 / 256);
        d[0] = UInt8(w >> 8);
        d[1] = UInt8(w);
    });
}

void SSE_Blur_1_32(PixMapHandle pm, Rect rect) {
    PixelArea a;
    if (!area(pm, rect, 32, &a)) return;
    interiorMean(a, 4, [](const UInt8* const n[9], UInt8* d) {
        d[0] = 255;
        for (int c = 1; c < 4; ++c) {
            unsigned s = 0;
            for (int k = 0; k < 9; ++k) s += n[k][c];
            d[c] = UInt8(s * 7299 / 65536);
        }
    });
}

namespace vyr {

int VImageWrap::Alloc(int bpp, long width, long height) {
    Dealloc();
    if (bpp <= 0 || width <= 0 || height <= 0) return 0;
    std::size_t rowBytes = (std::size_t(width) * std::size_t((bpp + 7) / 8) + 15) & ~std::size_t(15);
    storage = std::malloc(rowBytes * std::size_t(height));
    if (!storage) return 0;
    bitsPerPixel = bpp;
    image = vImage_Buffer{storage, vImagePixelCount(height), vImagePixelCount(width), rowBytes};
    borrowed = 0;
    return 1;
}

void VImageWrap::Borrow(int bpp, const vImage_Buffer& pixels) {
    Dealloc();
    bitsPerPixel = bpp;
    image = pixels;
    borrowed = 1;
}

int VImageWrap::Dealloc() {
    if (!borrowed) std::free(storage);
    storage = nullptr;
    image = vImage_Buffer{nullptr, 0, 0, 0};
    borrowed = 0;
    return 0;
}

} // namespace vyr
