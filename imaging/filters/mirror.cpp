// Mirrors, the half turn and the hue and saturation preview.
#include "imaging/filters/mirror.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imaging/filters/hsl.h"
#include "imaging/pixels/pixel_area.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/qd_wrappers.h"

namespace {

// The rectangle clipped to a map of depth 8, 16 or 32 with pixels.
bool mrArea(PixMapHandle map, const Rect* rect, Rect& r, int& bpp) {
    // r and bpp may be used only when the result is true; the caller's rectangle is not changed.
    if (!map || !*map || !(**map).baseAddr || !rect) return false;
    const PixMap& pm = **map;
    if (pm.pixelSize != 8 && pm.pixelSize != 16 && pm.pixelSize != 32) return false;
    bpp = pm.pixelSize / 8;
    return SectRect(rect, &pm.bounds, &r) && r.right > r.left && r.bottom > r.top;
}

// Reverses the order of n pixels of bpp bytes each.
template <int BPP> void mrReversePlain(UInt8* p, int n) {
    // Works inwards from both ends through two temporaries, so an odd middle pixel stays put and n
    // of 0 or 1 changes nothing. memcpy allows any alignment.
    UInt8 a[BPP], b[BPP];
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        std::memcpy(a, p + i * BPP, BPP);
        std::memcpy(b, p + j * BPP, BPP);
        std::memcpy(p + i * BPP, b, BPP);
        std::memcpy(p + j * BPP, a, BPP);
    }
}

// The 16 bytes reversed by whole pixels.
template <int BPP> inline __m128i mrReversed(__m128i x) {
    if constexpr (BPP == 4) {
        return _mm_shuffle_epi32(x, _MM_SHUFFLE(0, 1, 2, 3));
    } else {
        // Words 0 to 7 are first reversed within each half, giving 3 2 1 0 7 6 5 4, and then the
        // halves are exchanged, giving 7 down to 0.
        x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(0, 1, 2, 3));
        x = _mm_shufflehi_epi16(x, _MM_SHUFFLE(0, 1, 2, 3));
        return _mm_shuffle_epi32(x, _MM_SHUFFLE(1, 0, 3, 2));
    }
}

// Blocks of 16 bytes from both ends change places reversed; the middle, under two blocks, is
// finished pixel by pixel.
template <int BPP> void mrReverseVector(UInt8* p, int n) {
    constexpr int kPerBlock = 16 / BPP;
    int i = 0, j = n; // pixels [i, j) are still to do
    // Two whole blocks must remain so that lo and hi never overlap. With 20 pixels of 16 bits, 0
    // to 7 trade places with 12 to 19, and the four in between go to mrReversePlain.
    while (j - i >= 2 * kPerBlock) {
        UInt8* lo = p + i * BPP;
        UInt8* hi = p + (j - kPerBlock) * BPP;
        // Both blocks are loaded before either is stored, since each store overwrites the other's
        // source. The unaligned forms are needed because a rectangle may start at any column.
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lo), mrReversed<BPP>(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(hi), mrReversed<BPP>(a));
        i += kPerBlock;
        j -= kPerBlock;
    }
    mrReversePlain<BPP>(p + i * BPP, j - i);
}

void mrReverseRow(UInt8* p, int n, int bpp, bool vector) {
    switch (bpp) {
    case 1:
        std::reverse(p, p + n);
        break;
    case 2:
        vector ? mrReverseVector<2>(p, n) : mrReversePlain<2>(p, n);
        break;
    // Only 4 bytes can arrive here, as mrArea admits no other sizes.
    default:
        vector ? mrReverseVector<4>(p, n) : mrReversePlain<4>(p, n);
        break;
    }
}

} // namespace

short reversHorizontal(PixMapHandle map, Rect* rect) {
    Rect r;
    int bpp = 0;
    // The result is 1 even when nothing could be mirrored, so it does not tell success from
    // failure.
    if (!mrArea(map, rect, r, bpp)) return 1;
    const bool vector = gHasSSE != 0;
    for (int v = r.top; v < r.bottom; ++v)
        mrReverseRow(pixelAddress(map, r.left, v), r.right - r.left, bpp, vector);
    return 1;
}

void reversVertical(PixMapHandle map, Rect* rect) {
    Rect r;
    int bpp = 0;
    if (!mrArea(map, rect, r, bpp)) return;
    const std::size_t len = std::size_t(r.right - r.left) * std::size_t(bpp);
    // The rows close in from top and bottom, so an odd height leaves its middle row alone. Only
    // len bytes are exchanged, which keeps pixels beside the rectangle untouched.
    for (int a = r.top, b = r.bottom - 1; a < b; ++a, --b)
        std::swap_ranges(pixelAddress(map, r.left, a), pixelAddress(map, r.left, a) + len,
                         pixelAddress(map, r.left, b));
}

short turnPixMap180(PixMapHandle map, Rect* rect) {
    if (!map) return 0;
    // One lock spans both mirrors, as they address the pixels directly. Together they move column
    // h to left + right - 1 - h, and row v likewise.
    QDLockPixels(map);
    reversHorizontal(map, rect);
    reversVertical(map, rect);
    QDUnlockPixels(map);
    return 0;
}

void makeHueSatuPic(PixMapHandle map, long hueShift, long satuShift) {
    q7n::px::PixelArea a;
    if (!q7n::px::mapOf(map, a)) return;
    auto& input = q7n::input::inputState();
    input.poll();
    const int startH = input.mouse().h;
    const int bpp = a.bytesPerPixel();
    // With an odd width the middle column belongs to the right half: columns 0 to 4 give mid = 2.
    const int mid = (a.r.left + a.r.right) / 2;
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        input.poll();
        // Rows already converted stay converted. The work is done in place, so another call on the
        // same map would shift those rows a second time.
        if (std::abs(input.mouse().h - startH) > 3) return;
        for (int h = a.r.left; h < a.r.right; ++h) {
            UInt8* p = a.at(h, v);
            RGBColor rgb;
            if (bpp == 2) {
                const UInt16 w = load16(p);
                auto up = [](int c) { return static_cast<unsigned short>(c << 11 | (c >> 1) << 7); };
                rgb = {up((w >> 10) & 31), up((w >> 5) & 31), up(w & 31)};
            } else {
                // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and the
                // later shift by 8 returns the same byte.
                rgb = {static_cast<unsigned short>(p[1] * 257), static_cast<unsigned short>(p[2] * 257),
                       static_cast<unsigned short>(p[3] * 257)};
            }
            HSLColor hsl;
            myRGB2HSL(&rgb, &hsl);
            long sat = hsl.saturation;
            if (h < mid) {
                // The mask wraps the hue round the circle: 1000 turned back by 3000 is -2000,
                // stored as 63536.
                if (hueShift != 0) hsl.hue = static_cast<unsigned short>((long(hsl.hue) - hueShift) & 0xFFFF);
                if (satuShift != 0) sat = std::max(0L, sat - satuShift);
            } else {
                if (hueShift != 0) hsl.hue = static_cast<unsigned short>((long(hsl.hue) + hueShift) & 0xFFFF);
                // The threshold keeps near-grey pixels from being raised into visible colour.
                if (satuShift != 0 && sat > 4096) sat = std::clamp(sat + satuShift, 0L, 65535L);
            }
            hsl.saturation = static_cast<unsigned short>(sat);
            myHSL2RGB(&hsl, &rgb);
            // Keeps the top five bits of each channel and leaves bit 15 clear; the 32-bit branch
            // sets alpha to 255 whatever it was.
            if (bpp == 2)
                store16(p, UInt16((rgb.red >> 11) << 10 | (rgb.green >> 11) << 5 | rgb.blue >> 11));
            else
                store32(p, 0xFF000000u | UInt32(rgb.red >> 8) << 16 | UInt32(rgb.green >> 8) << 8 |
                               (rgb.blue >> 8));
        }
    }
}
