// The 3 × 3 mean of world rectangles and the image wrapper.
#include "checks/matching/shade_wrap.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "imaging/pixels/pixels.h"

namespace {

struct Area {
    PixBases pb;
    int left, top, width, height;
};

bool area(PixMapHandle pm, Rect rect, int depth, Area* a) {
    if (!pm || !*pm || GetPixDepth(pm) != depth || !GetPixBaseAddr(pm)) return false;
    newSetPixBaseParam(pm, &a->pb);
    Rect b = a->pb.bounds;
    int t = std::max<int>(rect.top, b.top), l = std::max<int>(rect.left, b.left);
    int bo = std::min<int>(rect.bottom, b.bottom), r = std::min<int>(rect.right, b.right);
    a->left = l, a->top = t, a->width = r - l, a->height = bo - t;
    return a->width >= 2 && a->height >= 2;
}

// Computes the interior from the untouched pixels first, then writes it back, so every mean sees the
// original neighbourhood.
template <typename Mean> void interiorMean(const Area& a, int bytes, Mean mean) {
    int iw = a.width - 2, ih = a.height - 2;
    if (iw <= 0 || ih <= 0) return;
    std::vector<UInt8> out(std::size_t(iw) * std::size_t(ih) * std::size_t(bytes));
    for (int y = 0; y < ih; ++y)
        for (int x = 0; x < iw; ++x) {
            const UInt8* n[9];
            for (int k = 0; k < 9; ++k)
                n[k] = reinterpret_cast<const UInt8*>(
                    pixAddr(&a.pb, a.left + 1 + x + k % 3 - 1, a.top + 1 + y + k / 3 - 1));
            mean(n, out.data() + (std::size_t(y) * std::size_t(iw) + std::size_t(x)) * std::size_t(bytes));
        }
    for (int y = 0; y < ih; ++y) {
        auto* d = reinterpret_cast<UInt8*>(pixAddr(&a.pb, a.left + 1, a.top + 1 + y));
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
    Area a;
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
    Area a;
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
