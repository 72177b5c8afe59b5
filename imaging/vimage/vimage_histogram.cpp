// Per-channel point operations of ARGB8888 buffers: contrast stretch, equalisation, table look-up
// and histograms. Each builds one 256-entry table per channel and maps the pixels through it, so
// the result never depends on the pixel order.
#include <array>
#include <cstring>

#include "imaging/vimage/vimage.h"
#include "imaging/vimage/vimage_common_impl.h"

namespace {

using Table = std::array<std::uint8_t, 256>;
using Hist = std::array<unsigned long long, 256>;

// The destination's size is the area worked on, taken from the source's top left corner, so it may
// be smaller than the source but not larger in either direction.
vImage_Error checkPair(const vImage_Buffer* src, const vImage_Buffer* dest) {
    if (!src || !dest || !src->data || !dest->data) return kvImageNullPointerArgument;
    if (dest->width > src->width || dest->height > src->height) return kvImageRoiLargerThanInputBuffer;
    return kvImageNoError;
}

// The channel index is the byte position within the pixel, with alpha at 0.
std::array<Hist, 4> histograms(const vImage_Buffer& b, int width, int height) {
    std::array<Hist, 4> h{};
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = q7n::vimage::pixelAt(b, 0, y);
        for (int x = 0; x < width; ++x)
            for (int ch = 0; ch < 4; ++ch) ++h[std::size_t(ch)][p[x * 4 + ch]];
    }
    return h;
}

Table identity() {
    Table t;
    for (int i = 0; i < 256; ++i) t[std::size_t(i)] = std::uint8_t(i);
    return t;
}

void apply(const vImage_Buffer& src, const vImage_Buffer& dest, const std::array<Table, 4>& t) {
    for (int y = 0; y < int(dest.height); ++y) {
        const std::uint8_t* s = q7n::vimage::pixelAt(src, 0, y);
        std::uint8_t* d = q7n::vimage::pixelAt(dest, 0, y);
        for (int x = 0; x < int(dest.width) * 4; x += 4)
            for (int ch = 0; ch < 4; ++ch) d[x + ch] = t[std::size_t(ch)][s[x + ch]];
    }
}

// Counts first and writes last, so the tables are complete before any pixel changes and one buffer
// can be both source and destination. Only the area of the destination's size is counted; source
// pixels outside it have no influence on the tables.
template <typename MakeTable>
vImage_Error perChannel(const vImage_Buffer* src, const vImage_Buffer* dest, vImage_Flags flags,
                        MakeTable make) {
    if (vImage_Error e = checkPair(src, dest)) return e;
    auto h = histograms(*src, int(dest->width), int(dest->height));
    std::array<Table, 4> t;
    for (int ch = 0; ch < 4; ++ch) t[std::size_t(ch)] = make(h[std::size_t(ch)]);
    // Replaces the finished alpha table, so the mapping loop needs no special case for the flag.
    if (flags & kvImageLeaveAlphaUnchanged) t[0] = identity();
    apply(*src, *dest, t);
    return kvImageNoError;
}

} // namespace

vImage_Error vImageContrastStretch_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                            vImage_Flags flags) {
    return perChannel(src, dest, flags, [](const Hist& h) {
        int lo = 0, hi = 255;
        while (lo < 256 && h[std::size_t(lo)] == 0) ++lo;
        while (hi >= 0 && h[std::size_t(hi)] == 0) --hi;
        // An empty histogram ends with lo = 256 and hi = -1, a single level with lo = hi. Both
        // leave the channel as it is, which keeps range above zero for the division.
        if (lo >= hi) return identity();
        Table t{};
        int range = hi - lo;
        for (int v = 0; v < 256; ++v) {
            int c = v < lo ? 0 : v > hi ? range : v - lo;
            // Adding half the range rounds to the nearest value. With lo = 50 and hi = 150, level
            // 100 gives (50 * 255 + 50) / 100 = 128, while 50 maps to 0 and 150 to 255.
            t[std::size_t(v)] = std::uint8_t((c * 255 + range / 2) / range);
        }
        return t;
    });
}

vImage_Error vImageEqualization_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                         vImage_Flags flags) {
    return perChannel(src, dest, flags, [](const Hist& h) {
        unsigned long long n = 0;
        for (auto c : h) n += c;
        int lo = 0;
        while (lo < 256 && h[std::size_t(lo)] == 0) ++lo;
        // With no pixels, or with all of them at one level, span would be 0 and could not divide,
        // so the channel is left as it is.
        if (lo == 256 || h[std::size_t(lo)] == n) return identity();
        unsigned long long c0 = h[std::size_t(lo)], span = n - c0, cum = 0;
        Table t{};
        for (int v = 0; v < 256; ++v) {
            cum += h[std::size_t(v)];
            // Below lo, cum is still 0 and the unsigned subtraction would wrap round, hence the
            // test. With 10 pixels at level 20, 30 at 100 and 60 at 200, c0 is 10 and span 90:
            // level 100 has c = 30 and maps to 85, level 200 maps to 255.
            unsigned long long c = cum < c0 ? 0 : cum - c0;
            t[std::size_t(v)] = std::uint8_t((c * 255 + span / 2) / span);
        }
        return t;
    });
}

vImage_Error vImageTableLookUp_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                        const std::uint8_t* alphaTable, const std::uint8_t* redTable,
                                        const std::uint8_t* greenTable, const std::uint8_t* blueTable,
                                        vImage_Flags) {
    if (vImage_Error e = checkPair(src, dest)) return e;
    std::array<Table, 4> t;
    const std::uint8_t* given[4] = {alphaTable, redTable, greenTable, blueTable};
    for (int ch = 0; ch < 4; ++ch) {
        if (given[ch]) {
            // A given table must hold 256 entries; a null one leaves its channel unchanged.
            std::memcpy(t[std::size_t(ch)].data(), given[ch], 256);
        } else {
            t[std::size_t(ch)] = identity();
        }
    }
    apply(*src, *dest, t);
    return kvImageNoError;
}

vImage_Error vImageHistogramCalculation_ARGB8888(const vImage_Buffer* src, vImagePixelCount* histogram[4],
                                                 vImage_Flags) {
    if (!src || !src->data || !histogram) return kvImageNullPointerArgument;
    // All four pointers are checked before anything is written, so a failed call leaves the arrays
    // untouched. The counts replace earlier contents instead of adding to them.
    for (int ch = 0; ch < 4; ++ch)
        if (!histogram[ch]) return kvImageNullPointerArgument;
    auto h = histograms(*src, int(src->width), int(src->height));
    for (int ch = 0; ch < 4; ++ch)
        for (int v = 0; v < 256; ++v) histogram[ch][v] = vImagePixelCount(h[std::size_t(ch)][std::size_t(v)]);
    return kvImageNoError;
}
