// Colour statistics and level corrections.
#include "imaging/filters/color_stats.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "imaging/pixels/pixel_area.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/sound.h"
#include "platform/ui/alerts.h"

using q7n::px::Levels;
using q7n::px::PixelArea;

namespace {

using CsU64 = unsigned long long;

// Reduces a pixel-map rectangle to channel sums, extremes or a brightness histogram, and either
// returns the figures or rewrites the pixels by them. The entry points that take a map reach
// csArea first, so a null or empty rectangle stops before a division by the pixel count.
// csChannelSums feeds the averages and ALC, while averaging ranks the pixels in a list of its own.
// averaging, ALC and ALC4_OLD gather their figures from the whole rectangle before they write a
// pixel, because a rewritten pixel would distort them. ALC4 runs ALC4_OLD first and then stretches
// the lightness of the shifted picture.
bool csArea(PixMapHandle map, const Rect* rect, PixelArea& a) {
    return rect && q7n::px::areaOf(map, *rect, a) && !a.empty();
}

// Repeating the top bits in the low ones makes the ends meet: 31 gives 248 | 7 = 255, 0 stays 0,
// and 16 gives 128 | 4 = 132.
inline int csWiden(int c5) {
    return c5 << 3 | c5 >> 2;
}

// The 8-bit channels of a pixel (16-bit channels widened).
inline Levels csWide(const UInt8* p, int bpp) {
    Levels c = q7n::px::levelsAt(p, bpp);
    if (bpp == 2) c = {csWiden(c.r), csWiden(c.g), csWiden(c.b)};
    return c;
}

// 64-bit totals, so that the sums over a whole rectangle cannot overflow.
struct CsSums {
    unsigned long long r = 0, g = 0, b = 0;
};

// Channel sums of a 32-bit row: the bytes are widened to 16-bit lanes (alpha, red, green, blue of
// two pixels) and added up; every 128 steps, before a lane could pass 65535, the lanes are moved
// into 64-bit totals.
CsSums csRowSums32Vector(const UInt8* p, int width) {
    const __m128i zero = _mm_setzero_si128();
    unsigned long long total[4] = {0, 0, 0, 0};
    auto flush = [&](__m128i acc) {
        alignas(16) UInt16 lanes[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
        // Lanes c and c + 4 hold the same channel of two neighbouring pixels, so both go to one
        // total.
        for (int c = 0; c < 4; ++c) total[c] += unsigned(lanes[c]) + lanes[c + 4];
    };
    int x = 0;
    // Sixteen pixels per step into four accumulators, so that the additions do not wait on each
    // other.
    auto widened = [zero](const UInt8* q) {
        // Four pixels become two sums per channel, each at most 2 × 255 = 510. After 128 steps a
        // lane holds at most 65280; one more step could reach 65790 and wrap.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        return _mm_add_epi16(_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero));
    };
    while (x + 16 <= width) {
        __m128i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
        // The bound width - 15 admits a step only while sixteen pixels remain. With width 40 it is
        // 25, so steps start at 0 and 16 and the last eight pixels go to the scalar loop.
        const int end = std::min(width - 15, x + 16 * 128);
        for (; x < end; x += 16) {
            const UInt8* q = p + 4 * x;
            acc0 = _mm_add_epi16(acc0, widened(q));
            acc1 = _mm_add_epi16(acc1, widened(q + 16));
            acc2 = _mm_add_epi16(acc2, widened(q + 32));
            acc3 = _mm_add_epi16(acc3, widened(q + 48));
        }
        flush(acc0);
        flush(acc1);
        flush(acc2);
        flush(acc3);
    }
    // total[0] is the alpha sum and is dropped.
    CsSums s{total[1], total[2], total[3]};
    for (; x < width; ++x) {
        s.r += p[4 * x + 1];
        s.g += p[4 * x + 2];
        s.b += p[4 * x + 3];
    }
    return s;
}

// The channel sums of the rectangle: 8-bit scale when widened is set, else the stored channels.
CsSums csChannelSums(const PixelArea& a, bool widened) {
    CsSums s;
    const int bpp = a.bytesPerPixel(), w = a.width();
    // The vector path may ignore widened: csWide alters 16-bit pixels only, so both settings give
    // the same sums at 32 bits.
    const bool vector = gHasSSE != 0 && bpp == 4;
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        const UInt8* row = a.at(a.r.left, v);
        if (vector) {
            const CsSums r = csRowSums32Vector(row, w);
            s.r += r.r;
            s.g += r.g;
            s.b += r.b;
            continue;
        }
        // Row sums fit 32 bits: a row has at most 65535 pixels of at most 255 each. The 64-bit
        // totals are touched once per row.
        unsigned long rr = 0, gg = 0, bb = 0;
        for (int x = 0; x < w; ++x) {
            const Levels c = widened ? csWide(row + x * bpp, bpp) : q7n::px::levelsAt(row + x * bpp, bpp);
            rr += unsigned(c.r);
            gg += unsigned(c.g);
            bb += unsigned(c.b);
        }
        s.r += rr;
        s.g += gg;
        s.b += bb;
    }
    return s;
}

// The cap matters for small areas, where the divisor is too small for the pixel count. 511 white
// pixels give 511 × 255 = 130305 over a divisor of 1, which is cut to 65535. The divisor must not
// be 0.
unsigned short csChannelMean(unsigned long long sum, unsigned long long divisor) {
    return static_cast<unsigned short>(std::min<unsigned long long>(sum / divisor, 65535));
}

} // namespace

void getAverageRGB(PixMapHandle map, Rect* rect, RGBColor* out) {
    if (!out) return;
    *out = RGBColor{0, 0, 0};
    PixelArea a;
    if (!csArea(map, rect, a)) return;
    // Sums are taken on the 8-bit scale so that both depths give comparable means. The truncated
    // divisor lifts the result a little: 100 × 100 white pixels give 2550000 / 39 = 65384, where
    // 256 × 255 is 65280.
    const CsSums s = csChannelSums(a, true);
    // Callers compare against 256 × the mean; below 256 pixels the divisor stays 1.
    const unsigned long long divisor =
        std::max<unsigned long long>(1, CsU64(a.width()) * CsU64(a.height()) / 256);
    *out = RGBColor{csChannelMean(s.r, divisor), csChannelMean(s.g, divisor), csChannelMean(s.b, divisor)};
}

void getAverageHSL(PixMapHandle map, Rect* rect, HSLColor* out) {
    if (!out) return;
    RGBColor c;
    // c needs no initial value, since getAverageRGB stores black before it looks at the rectangle.
    // A rectangle it cannot use is therefore converted as black.
    getAverageRGB(map, rect, &c);
    RGB2HSL(&c, out);
}

void getMaxMinRGB(PixMapHandle map, Rect* rect, RGBColor* max, RGBColor* min) {
    // The start values are reversed so that the first pixel replaces both. The results stay on
    // 0..255, although the fields of RGBColor are 16 bits wide.
    RGBColor hi{0, 0, 0}, lo{65535, 65535, 65535};
    PixelArea a;
    if (csArea(map, rect, a)) {
        const int bpp = a.bytesPerPixel();
        for (int v = a.r.top; v < a.r.bottom; ++v)
            for (int h = a.r.left; h < a.r.right; ++h) {
                const Levels c = csWide(a.at(h, v), bpp);
                hi = {std::max<unsigned short>(hi.red, c.r), std::max<unsigned short>(hi.green, c.g),
                      std::max<unsigned short>(hi.blue, c.b)};
                lo = {std::min<unsigned short>(lo.red, c.r), std::min<unsigned short>(lo.green, c.g),
                      std::min<unsigned short>(lo.blue, c.b)};
            }
    }
    // Either pointer may be null when the caller wants one extreme only.
    if (max) *max = hi;
    if (min) *min = lo;
}

long getBrightLevel(PixMapHandle map, Rect* rect) {
    PixelArea a;
    if (!csArea(map, rect, a)) return 0;
    const CsSums s = csChannelSums(a, false);
    unsigned long long total = s.r + s.g + s.b;
    // Scaling before the division keeps the fraction: a 5-bit mean of 10.5 gives 84, not 80. White
    // at 16 bits gives 31 × 8 = 248, not the 255 that csWiden would give.
    if (a.depth() == 16) total *= 8;
    const unsigned long long count = CsU64(a.width()) * CsU64(a.height());
    return long(total / (3 * count));
}

// The subtraction cannot overflow for the records averaging builds, whose levels lie in 0..255.
int compareAbwA(const void* a, const void* b) {
    return static_cast<const AbwRecord*>(a)->level - static_cast<const AbwRecord*>(b)->level;
}

int compareAbwB(const void* a, const void* b) {
    return static_cast<const AbwRecord*>(b)->level - static_cast<const AbwRecord*>(a)->level;
}

void averaging(PixMapHandle map, Rect* rect, short mode) {
    PixelArea a;
    if (!csArea(map, rect, a)) return;
    const int bpp = a.bytesPerPixel();
    // The highest possible level: the mean of three bytes at 32 bits, or the sum of three 5-bit
    // channels, 3 × 31 = 93, at 16 bits.
    const int top = bpp == 4 ? 255 : 93;
    const std::size_t count = std::size_t(a.width()) * std::size_t(a.height());
    std::vector<AbwRecord> list;
    try {
        // The extra record at the end lets the last pass of the loop below read list[i + 1]. It is
        // left out of the sort, so it stays last.
        list.assign(count + 1, AbwRecord{0, 0, 0});
    } catch (const std::bad_alloc&) {
        SysBeep(1);
        return;
    }
    long histogram[256] = {};
    std::size_t k = 0;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) {
            const Levels c = q7n::px::levelsAt(a.at(h, v), bpp);
            const int level = bpp == 4 ? (c.r + c.g + c.b) / 3 : c.r + c.g + c.b;
            ++histogram[level];
            list[k++] = AbwRecord{SInt16(h), SInt16(v), level};
        }
    // qsort may leave equal levels in any order. That does no harm, as all pixels of one level
    // receive the same value.
    std::qsort(list.data(), count, sizeof(AbwRecord), compareAbwA);

    // An all-black rectangle leaves this at 0, because the search stops at level 1. n is then the
    // full count and value stays 0 throughout.
    long brightest = 0;
    for (int level = top; level >= 1; --level)
        if (histogram[level]) {
            brightest = histogram[level];
            break;
        }
    // n counts the pixels below the brightest level, which makes that level map exactly to top.
    // With a single level above 0, n is 0 and the rectangle is left as it is.
    const long n = long(count) - brightest;
    if (n == 0) return;

    long value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const AbwRecord& r = list[i];
        UInt8* p = a.at(r.column, r.row);
        if (mode == 1001) {
            // The alpha byte p[0] keeps its value here. At 16 bits value / 3 brings 0..93 back to
            // a 5-bit channel.
            if (bpp == 4)
                p[1] = p[2] = p[3] = UInt8(value);
            else
                store16(p, UInt16((value / 3) << 10 | (value / 3) << 5 | value / 3));
        } else if (mode == 1000) {
            Levels c = q7n::px::levelsAt(p, bpp);
            // At 16 bits the level is a sum of three channels, so each takes a third of the
            // change: from level 30 to value 60 adds 10 to each.
            const long shift = bpp == 4 ? value - r.level : (value - r.level) / 3;
            const int ceiling = bpp == 4 ? 255 : 31;
            auto move = [&](int ch) { return int(std::clamp<long>(ch + shift, 0, ceiling)); };
            q7n::px::storeLevels(p, bpp, Levels{move(c.r), move(c.g), move(c.b)}, -1);
        } else if (bpp == 4) {
            // Mode 0 cuts near the middle of the scale. At mode 16 the threshold is 255 and no
            // pixel turns white; at -16 it is -1 and all of them do.
            store32(p, value > 8 * mode + 127 ? 0xFFFFFFFFu : 0xFF000000u);
        } else {
            store16(p, value > 3 * mode + 46 ? 0xFFFF : 0);
        }
        // value moves only at the last record of a level, so the level stays uniform. With 50
        // pixels at level 10, 25 at 20 and 25 at 30 (32 bits), n is 75 and the values are 0, 255 ×
        // 50 / 75 = 170 and 255.
        if (list[i + 1].level != r.level) value = std::clamp<long>(long(top) * long(i + 1) / n, 0, top);
    }
}

namespace {

// Adds offset to every channel, clamped to the channel's range; 32-bit pixels get alpha 255,
// 16-bit pixels a clear top bit.
inline void csShiftPixel(UInt8* p, int bpp, int offset) {
    const Levels c = q7n::px::levelsAt(p, bpp);
    const int ceiling = bpp == 4 ? 255 : 31;
    auto move = [&](int ch) { return std::clamp(ch + offset, 0, ceiling); };
    q7n::px::storeLevels(p, bpp, Levels{move(c.r), move(c.g), move(c.b)}, 255);
}

} // namespace

void ALC(PixMapHandle map, Rect* rect) {
    PixelArea a;
    if (!csArea(map, rect, a)) return;
    const int bpp = a.bytesPerPixel();
    // Stored channels, not widened ones, because the offset is added to channels on their own
    // scale.
    const CsSums s = csChannelSums(a, false);
    const unsigned long long count = CsU64(a.width()) * CsU64(a.height());
    const long mean = long((s.r + s.g + s.b) / (3 * count));
    // A 32-bit mean of 100 gives an offset of +28. Channels that hit the clamp in csShiftPixel
    // keep the new mean from landing exactly on the middle.
    const int offset = int((bpp == 4 ? 128 : 16) - mean);
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) csShiftPixel(a.at(h, v), bpp, offset);
}

void ALC4_OLD(PixMapHandle map, Rect* rect) {
    PixelArea a;
    if (!csArea(map, rect, a)) return;
    constexpr int kMaxRows = 1920;
    if (a.height() > kMaxRows) {
        // A Pascal string: the first byte is the length, 0x18 = 24 characters. The literal is
        // split because the E that follows is a hex digit and would be read into the escape.
        static const unsigned char kText[] = "\x18"
                                             "Error:ALC4 Y lingth over";
        doErrorOut2(kText);
        return;
    }
    const int bpp = a.bytesPerPixel();
    const int mid = bpp == 4 ? 128 : 16;
    const Rect& r = a.r;
    const int midRow = (r.top + r.bottom) / 2, midColumn = (r.left + r.right) / 2;
    long long sum[4] = {}, count[4] = {};
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            // Quadrants 0 and 1 are upper left and right, 2 and 3 lower left and right. The middle
            // row and column belong to the upper and left ones: rows 0 to 4 split into 0..2 and
            // 3..4.
            const int q = 2 * (v > midRow) + (h > midColumn);
            const Levels c = q7n::px::levelsAt(a.at(h, v), bpp);
            sum[q] += c.r + c.g + c.b;
            ++count[q];
        }
    // A rectangle under three rows or columns leaves a quadrant without pixels: its offset is
    // taken over one pixel of sum 0 rather than a division by zero.
    int offset[4];
    for (int q = 0; q < 4; ++q) offset[q] = int(mid - sum[q] / (3 * std::max<long long>(1, count[q])));

    const int height = a.height(), width = a.width();
    std::vector<SInt16> left(static_cast<std::size_t>(height)), right(static_cast<std::size_t>(height));
    for (int i = 0; i < height; ++i) {
        // Each edge runs from its upper to its lower offset. With offsets 10 and 30 over 100 rows,
        // row 50 gets 20; the last row stops just short of 30.
        left[std::size_t(i)] = SInt16(offset[0] + int(double(i) * (offset[2] - offset[0]) / height));
        right[std::size_t(i)] = SInt16(offset[1] + int(double(i) * (offset[3] - offset[1]) / height));
    }
    for (int i = 0; i < height; ++i) {
        const double l = left[std::size_t(i)], span = right[std::size_t(i)] - left[std::size_t(i)];
        for (int j = 0; j < width; ++j) {
            // Blends the row's two edge offsets across its width: from 10 to 50 over 200 columns,
            // column 100 gets 30. The cast truncates towards zero.
            const int o = int(double(j) * span / width + l);
            csShiftPixel(a.at(r.left + j, r.top + i), bpp, o);
        }
    }
}

void ALC4(PixMapHandle map, Rect* rect) {
    // The shift must come first, as the histogram below has to count the shifted pixels.
    ALC4_OLD(map, rect);
    PixelArea a;
    if (!csArea(map, rect, a)) return;
    MakeHSLTable16();
    const unsigned short* toHSL = GetmyRGB2HSL16Table();
    const unsigned short* toRGB = GetmyHSL2RGB16Table();
    // Without the tables the quadrant shift remains as the whole result.
    if (!toHSL || !toRGB) return;
    const int bpp = a.bytesPerPixel();
    // The table index is 15 bits, 0..32767. The mask removes the top bit of a 16-bit pixel; 32-bit
    // channels lose their low three bits.
    auto code = [&](const UInt8* p) -> unsigned {
        if (bpp == 2) return load16(p) & 0x7FFF;
        return unsigned(p[1] >> 3) << 10 | unsigned(p[2] >> 3) << 5 | unsigned(p[3] >> 3);
    };
    long histogram[32] = {};
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) ++histogram[toHSL[code(a.at(h, v))] & 31];
    // top and bottom become the highest and lowest lightness held by more than 16 pixels, so a few
    // stray pixels cannot set the stretch.
    int top = -1, bottom = -1;
    for (int l = 31; l >= 0; --l)
        if (histogram[l] > 16) {
            if (top < 0) top = l;
            bottom = l;
        }
    if (top < 0) return; // no level holds enough pixels to stretch by

    auto rewrite = [&](auto newLightness) {
        for (int v = a.r.top; v < a.r.bottom; ++v)
            for (int h = a.r.left; h < a.r.right; ++h) {
                UInt8* p = a.at(h, v);
                const unsigned hsl = toHSL[code(p)];
                // The mask keeps the upper ten bits of the table's code and replaces the five
                // lightness bits, so newLightness must return 0..31. A larger value would spill
                // into the field above.
                const unsigned out = toRGB[(hsl & 0x7FE0u) | unsigned(newLightness(int(hsl & 31)))];
                if (bpp == 2)
                    store16(p, UInt16(out & 0x7FFF));
                else
                    store32(p, 0xFF000000u | (_16to32(short(out)) & 0x00FFFFFFu));
            }
    };
    // A top level of 0 would stretch by a division by zero, and a bottom level of 31 likewise.
    if (top > 0 && top <= 30) rewrite([top](int l) { return std::min(31, l * 31 / top); });
    // Lightness at or below bottom becomes 0 and 31 stays 31. With bottom 6, level 16 becomes 10 ×
    // 31 / 25 = 12.
    if (bottom != 0 && bottom < 31)
        rewrite([bottom](int l) { return std::min(31, std::max(0, l - bottom) * 31 / (31 - bottom)); });
}
