// The 3 × 3 mean of world rectangles and the image wrapper.
#include "checks/matching/shade_wrap.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <emmintrin.h>

#include "imaging/pixels/pixel_area.h"
#include "platform/system/system_globals.h"

namespace {

using q7n::px::PixelArea;

// The rectangle clipped to a map of the given depth, when it holds at least 2 × 2 pixels.
bool area(PixMapHandle pm, Rect rect, int depth, PixelArea* a) {
    if (!q7n::px::areaOf(pm, rect, *a) || a->depth() != depth) return false;
    return a->width() >= 2 && a->height() >= 2;
}

// 16-bit mean of one pixel from its 3 × 3 neighbourhood.
void mean16(const UInt8* const n[9], UInt8* d) {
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
}

void mean32(const UInt8* const n[9], UInt8* d) {
    d[0] = 255;
    for (int c = 1; c < 4; ++c) {
        unsigned s = 0;
        for (int k = 0; k < 9; ++k) s += n[k][c];
        d[c] = UInt8(s * 7299 / 65536);
    }
}

// One interior row of plain means from column x0 (interior index) on.
template <typename Mean>
void plainRow(const PixelArea& a, int y, int x0, int iw, int bytes, UInt8* out, Mean mean) {
    for (int x = x0; x < iw; ++x) {
        const UInt8* n[9];
        for (int k = 0; k < 9; ++k) n[k] = a.at(a.r.left + 1 + x + k % 3 - 1, a.r.top + 1 + y + k / 3 - 1);
        mean(n, out + std::size_t(x) * std::size_t(bytes));
    }
}

__m128i swap16(__m128i v) {
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// Eight 16-bit means at once; the same integer rule as mean16 (sum × 29 / 256 is the high half of
// sum × 7424).
int vectorRow16(const PixelArea& a, int y, int iw, UInt8* out) {
    const __m128i five = _mm_set1_epi16(31), scale = _mm_set1_epi16(29 * 256), redMax = _mm_set1_epi16(63);
    int x = 0;
    for (; x + 8 <= iw; x += 8) {
        __m128i r = _mm_setzero_si128(), g = r, b = r;
        for (int k = 0; k < 9; ++k) {
            const UInt8* p = a.at(a.r.left + x + k % 3, a.r.top + y + k / 3);
            const __m128i v = swap16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
            r = _mm_add_epi16(r, _mm_srli_epi16(v, 10));
            g = _mm_add_epi16(g, _mm_and_si128(_mm_srli_epi16(v, 5), five));
            b = _mm_add_epi16(b, _mm_and_si128(v, five));
        }
        r = _mm_min_epi16(_mm_mulhi_epu16(r, scale), redMax);
        g = _mm_mulhi_epu16(g, scale);
        b = _mm_mulhi_epu16(b, scale);
        const __m128i w = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, 10), _mm_slli_epi16(g, 5)), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + std::size_t(x) * 2), swap16(w));
    }
    return x;
}

// Four 32-bit means at once: sum × 7299 / 65536 is the high half of the product.
int vectorRow32(const PixelArea& a, int y, int iw, UInt8* out) {
    const __m128i zero = _mm_setzero_si128(), scale = _mm_set1_epi16(7299);
    const __m128i alpha = _mm_set1_epi32(0xFF);
    int x = 0;
    for (; x + 4 <= iw; x += 4) {
        __m128i lo = zero, hi = zero;
        for (int k = 0; k < 9; ++k) {
            const UInt8* p = a.at(a.r.left + x + k % 3, a.r.top + y + k / 3);
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
            hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
        }
        const __m128i w =
            _mm_packus_epi16(_mm_mulhi_epu16(lo, scale), _mm_mulhi_epu16(hi, scale)); // alpha byte first
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + std::size_t(x) * 4), _mm_or_si128(w, alpha));
    }
    return x;
}

// The interior means go to out (interior rows of iw pixels, rowBytes apart) from the untouched
// pixels, then back over the interior, so every mean sees the original neighbourhood.
template <typename Mean, typename Vector>
void blur(const PixelArea& a, int bytes, UInt8* out, std::size_t rowBytes, bool vector, Mean mean,
          Vector vec) {
    const int iw = a.width() - 2, ih = a.height() - 2;
    if (iw <= 0 || ih <= 0) return;
    for (int y = 0; y < ih; ++y) {
        UInt8* row = out + std::size_t(y) * rowBytes;
        const int done = vector ? vec(a, y, iw, row) : 0;
        plainRow(a, y, done, iw, bytes, row, mean);
    }
    for (int y = 0; y < ih; ++y)
        std::copy_n(out + std::size_t(y) * rowBytes, std::size_t(iw) * std::size_t(bytes),
                    a.at(a.r.left + 1, a.r.top + 1 + y));
}

GWorldPtr gBlurWorld = nullptr; // lives for the run of the program

void blur16(PixMapHandle pm, Rect rect, bool vector) {
    PixelArea a;
    if (!area(pm, rect, 16, &a)) return;
    GWorldPtr work = SSE_Blur_1_StaticWorld(a.r);
    if (!work) return;
    PixMapHandle wpm = GetGWorldPixMap(work);
    blur(a, 2, reinterpret_cast<UInt8*>(GetPixBaseAddr(wpm)), std::size_t(GetPixRowBytes(wpm)), vector,
         mean16, vectorRow16);
}

void blur32(PixMapHandle pm, Rect rect, bool vector) {
    PixelArea a;
    if (!area(pm, rect, 32, &a)) return;
    const std::size_t rowBytes = std::size_t(a.width() + 8) * 4;
    std::vector<UInt8> out(rowBytes * std::size_t(a.height()));
    blur(a, 4, out.data(), rowBytes, vector, mean32, vectorRow32);
}

} // namespace

GWorldPtr SSE_Blur_1_StaticWorld(Rect rect) {
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    short ww = 320, wh = 240;
    if (gBlurWorld) {
        const Rect b = (**GetGWorldPixMap(gBlurWorld)).bounds;
        ww = short(b.right - b.left);
        wh = short(b.bottom - b.top);
    }
    const bool grow = w > ww || h > wh;
    if (w > ww) ww = short((w & ~7) + 8);
    if (h > wh) wh = short((h & ~7) + 8);
    if (gBlurWorld && !grow) return gBlurWorld;
    if (gBlurWorld) DisposeGWorld(gBlurWorld);
    gBlurWorld = nullptr;
    const Rect bounds{0, 0, wh, ww};
    if (NewGWorld(&gBlurWorld, 16, &bounds, nullptr, nullptr, 0) != noErr) gBlurWorld = nullptr;
    return gBlurWorld;
}

long VecShade(PixMapHandle pixMap, Rect rect) {
    SSE_Blur_1(pixMap, rect);
    return 1;
}

void SSE_Blur_1(PixMapHandle pm, Rect rect) {
    if (pm && *pm && GetPixDepth(pm) == 32) {
        SSE_Blur_1_32(pm, rect);
        return;
    }
    blur16(pm, rect, gHasSSE != 0);
}

void SSE_Blur_1_32(PixMapHandle pm, Rect rect) {
    blur32(pm, rect, gHasSSE != 0);
}

void CPU_Blur_1(PixMapHandle pm, Rect rect) {
    if (pm && *pm && GetPixDepth(pm) == 32) {
        blur32(pm, rect, false);
        return;
    }
    blur16(pm, rect, false);
}

namespace vyr {

int VImageWrap::Alloc(int bpp, long width, long height) {
    Dealloc();
    if (bpp <= 0 || width <= 0 || height <= 0) return 0;
    std::size_t rowBytes = (std::size_t(width) * std::size_t((bpp + 7) / 8) + 15) & ~std::size_t(15);
    keeper_ = std::shared_ptr<void>(std::malloc(rowBytes * std::size_t(height)), std::free);
    storage = keeper_.get();
    if (!storage) {
        keeper_.reset();
        return 0;
    }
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
    keeper_.reset(); // contexts and images made over owned pixels keep them until they go
    storage = nullptr;
    image = vImage_Buffer{nullptr, 0, 0, 0};
    borrowed = 0;
    return 0;
}

CGContextRef VImageWrap::CreateContext() {
    if (!image.data || bitsPerPixel != 32) return nullptr;
    CGContextRef c = q7n::cg::createContext(image, 32, borrowed ? nullptr : keeper_);
    if (!c) return nullptr;
    CGContextSetBlendMode(c, kCGBlendModeCopy);
    CGContextSetShouldAntialias(c, false);
    return c;
}

CGImageRef VImageWrap::CreateCGImage() {
    if (!image.data || bitsPerPixel != 32) return nullptr;
    constexpr CGBitmapInfo kInfo = CGBitmapInfo(kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Big;
    return q7n::cg::createImageOver(image.data, long(image.width), long(image.height), 8, 32, image.rowBytes,
                                    kInfo, borrowed ? nullptr : keeper_);
}

} // namespace vyr
