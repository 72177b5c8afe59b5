#include "imaging/filters/binarise.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include <emmintrin.h>

#include "imaging/filters/noise.h"
#include "imaging/pixels/pixel_area.h"
#include "platform/geometry/dda_line.h"
#include "platform/system/system_globals.h"
#include "platform/ui/keyboard_mouse.h"

using q7n::px::PixelArea;

Q7N_HOOK_BAG(q7n::imaging::BinariseHooks)

namespace {

int brightness(const PixelArea& a, int h, int v) {
    const q7n::px::Levels c = q7n::px::levelsAt(a.at(h, v), a.bytesPerPixel());
    return c.r + c.g + c.b;
}

struct Bin {
    SInt32 value;
    SInt32 count;
};

// One line of pixels of a directional pass, given as its positions in order.
void cutLine(const PixelArea& a, const std::vector<std::pair<int, int>>& line, long contrast) {
    if (line.empty()) return;
    int mn = 1 << 30;
    int mx = -1;
    for (auto [h, v] : line) {
        const int b = brightness(a, h, v);
        mn = std::min(mn, b);
        mx = std::max(mx, b);
    }
    const int range = mx - mn;
    const int mid = mn + range / 2;
    // Any contrast above the largest range (765) acts alike; the cap keeps 8 x contrast in range.
    const long capped = std::min(contrast, 1L << 16);
    const long c = a.depth() == 16 ? capped : 8 * capped;
    if (c >= range) {
        const bool white = mid > (a.depth() == 16 ? 48 : 384);
        for (auto [h, v] : line) a.set(h, v, white ? a.white() : a.black());
        return;
    }
    for (auto [h, v] : line) a.set(h, v, brightness(a, h, v) > mid ? a.white() : a.black());
}

long positive(long contrast) {
    return contrast <= 0 ? 1 : contrast;
}

// The fast forms below read the pixels once into flat arrays and write each pixel once; they give
// the same picture as the per-line passes followed by CutAloneWhite, which the tests check.

constexpr SInt32 kBrightnessValues = 766; // 0 .. 3 x 255

// The brightness of row v of the area into out[0 .. width). The vector form takes eight pixels
// at a time (one or two registers); the plain one is its twin.
void rowBrightnessPlain(const PixelArea& a, int v, UInt16* out) {
    const int w = a.width();
    const UInt8* p = a.at(a.r.left, v);
    if (a.depth() == 16) {
        for (int x = 0; x < w; ++x, p += 2) {
            const unsigned c = unsigned(p[0]) << 8 | p[1];
            out[x] = UInt16(((c >> 10) & 31) + ((c >> 5) & 31) + (c & 31));
        }
    } else {
        for (int x = 0; x < w; ++x, p += 4) out[x] = UInt16(p[1] + p[2] + p[3]);
    }
}

void rowBrightnessVector(const PixelArea& a, int v, UInt16* out) {
    const int w = a.width();
    const UInt8* p = a.at(a.r.left, v);
    int x = 0;
    if (a.depth() == 16) {
        const __m128i channel = _mm_set1_epi16(31);
        for (; x + 8 <= w; x += 8, p += 16) {
            __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            c = _mm_or_si128(_mm_slli_epi16(c, 8), _mm_srli_epi16(c, 8)); // stored big-endian
            const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(_mm_srli_epi16(c, 10), channel),
                                                            _mm_and_si128(_mm_srli_epi16(c, 5), channel)),
                                              _mm_and_si128(c, channel));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), sum);
        }
        for (; x < w; ++x, p += 2) {
            const unsigned c = unsigned(p[0]) << 8 | p[1];
            out[x] = UInt16(((c >> 10) & 31) + ((c >> 5) & 31) + (c & 31));
        }
    } else {
        const __m128i byte = _mm_set1_epi32(0xFF);
        for (; x + 8 <= w; x += 8, p += 32) {
            __m128i s[2];
            for (int i = 0; i < 2; ++i) {
                // Memory order A, R, G, B is a little-endian word 0xBBGGRRAA.
                const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
                s[i] = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(_mm_srli_epi32(c, 8), byte),
                                                   _mm_and_si128(_mm_srli_epi32(c, 16), byte)),
                                     _mm_srli_epi32(c, 24));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packs_epi32(s[0], s[1]));
        }
        for (; x < w; ++x, p += 4) out[x] = UInt16(p[1] + p[2] + p[3]);
    }
}

void rowBrightness(const PixelArea& a, int v, UInt16* out) {
    if (gHasSSE)
        rowBrightnessVector(a, v, out);
    else
        rowBrightnessPlain(a, v, out);
}

std::vector<SInt32> brightnessCounts(const PixelArea& a) {
    // Four partial histograms, so that runs of equal values do not wait on one counter.
    std::vector<SInt32> parts(4 * size_t(kBrightnessValues), 0);
    std::vector<UInt16> row(static_cast<size_t>(a.width()));
    const int w = a.width();
    SInt32* h0 = parts.data();
    SInt32* h1 = h0 + kBrightnessValues;
    SInt32* h2 = h1 + kBrightnessValues;
    SInt32* h3 = h2 + kBrightnessValues;
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        rowBrightness(a, v, row.data());
        int x = 0;
        for (; x + 4 <= w; x += 4) {
            ++h0[row[size_t(x)]];
            ++h1[row[size_t(x) + 1]];
            ++h2[row[size_t(x) + 2]];
            ++h3[row[size_t(x) + 3]];
        }
        for (; x < w; ++x) ++h0[row[size_t(x)]];
    }
    std::vector<SInt32> counts(size_t(kBrightnessValues), 0);
    for (size_t i = 0; i < size_t(kBrightnessValues); ++i) counts[i] = h0[i] + h1[i] + h2[i] + h3[i];
    return counts;
}

// The two-tone picture as a byte mask (1 white) with a frame of one black pixel around the area,
// so that every pixel of the area has eight neighbours in the mask.
size_t maskSize(const PixelArea& a) {
    return (size_t(a.width()) + 2) * (size_t(a.height()) + 2);
}

void maskAbove(const PixelArea& a, int threshold, std::vector<UInt8>& mask) {
    const int w = a.width();
    const size_t stride = size_t(w) + 2;
    std::vector<UInt16> row(static_cast<size_t>(w));
    const UInt16* b = row.data();
    const UInt16 t = UInt16(threshold);
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        UInt8* m = mask.data() + (size_t(v - a.r.top) + 1) * stride + 1;
        rowBrightness(a, v, row.data());
        for (int x = 0; x < w; ++x) m[x] = b[x] > t;
    }
}

// The brightness range of each line of one direction and the threshold it gives.
struct LineRanges {
    std::vector<UInt16> mn;
    std::vector<UInt16> mx;
    void reset(int lines) {
        mn.assign(size_t(lines), 0xFFFF);
        mx.assign(size_t(lines), 0);
    }
    // As cutLine decides: a line whose range is within the contrast (8 x contrast at 32 bits) is
    // white as a whole when its middle is above 48 (384) and black otherwise (thresholds below and
    // above every brightness); any other line is cut at its middle.
    std::vector<SInt16> thresholds(long contrast, bool deep) const {
        std::vector<SInt16> t(mn.size());
        const long capped = std::min(contrast, 1L << 16); // as cutLine
        const long c = deep ? 8 * capped : capped;
        for (size_t i = 0; i < mn.size(); ++i) {
            if (mx[i] < mn[i]) continue; // no pixel (never for a line inside the area)
            const int range = mx[i] - mn[i];
            const int mid = mn[i] + range / 2;
            if (c >= range)
                t[i] = SInt16(mid > (deep ? 384 : 48) ? -1 : kBrightnessValues);
            else
                t[i] = SInt16(mid);
        }
        return t;
    }
};

// One row of writeTwoTone from x to w: column holds the vertical sums of three mask rows (from
// the frame column on), here the mask row itself (frame included); tone 0 black, 1 grey, 2 white.
template <class T>
void twoToneRowPlain(const UInt8* column, const UInt8* here, int x, int w, const T tone[3], T* out) {
    for (; x < w; ++x) {
        const int lit = column[x] + column[x + 1] + column[x + 2] - here[x + 1];
        out[x] = here[x + 1] == 0 || lit == 0 ? tone[0] : lit == 1 ? tone[1] : tone[2];
    }
}

// Its vector twin, sixteen pixels at a time; returns where the plain form must go on.
template <class T>
int twoToneRowVector(const UInt8* column, const UInt8* here, int w, const T tone[3], T* out) {
    static_assert(sizeof(T) == 2 || sizeof(T) == 4);
    const auto splat = [](T t) { return sizeof(T) == 2 ? _mm_set1_epi16(short(t)) : _mm_set1_epi32(int(t)); };
    const __m128i black = splat(tone[0]);
    const __m128i grey = splat(tone[1]);
    const __m128i white = splat(tone[2]);
    const __m128i one = _mm_set1_epi8(1);
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        const auto load = [](const UInt8* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        const __m128i self = load(here + x + 1);
        const __m128i lit = _mm_sub_epi8(
            _mm_add_epi8(_mm_add_epi8(load(column + x), load(column + x + 1)), load(column + x + 2)), self);
        const __m128i on = _mm_cmpeq_epi8(self, one);
        const __m128i isGrey = _mm_and_si128(on, _mm_cmpeq_epi8(lit, one));
        const __m128i isWhite = _mm_and_si128(on, _mm_cmpgt_epi8(lit, one));
        // Widen the byte masks to the pixel size, in pixel order.
        __m128i g[4];
        __m128i wh[4];
        int parts = 2;
        g[0] = _mm_unpacklo_epi8(isGrey, isGrey);
        g[1] = _mm_unpackhi_epi8(isGrey, isGrey);
        wh[0] = _mm_unpacklo_epi8(isWhite, isWhite);
        wh[1] = _mm_unpackhi_epi8(isWhite, isWhite);
        if constexpr (sizeof(T) == 4) {
            parts = 4;
            g[3] = _mm_unpackhi_epi16(g[1], g[1]);
            g[2] = _mm_unpacklo_epi16(g[1], g[1]);
            g[1] = _mm_unpackhi_epi16(g[0], g[0]);
            g[0] = _mm_unpacklo_epi16(g[0], g[0]);
            wh[3] = _mm_unpackhi_epi16(wh[1], wh[1]);
            wh[2] = _mm_unpacklo_epi16(wh[1], wh[1]);
            wh[1] = _mm_unpackhi_epi16(wh[0], wh[0]);
            wh[0] = _mm_unpacklo_epi16(wh[0], wh[0]);
        }
        for (int i = 0; i < parts; ++i) {
            const __m128i kept = _mm_or_si128(g[i], wh[i]);
            const __m128i v =
                _mm_or_si128(_mm_or_si128(_mm_and_si128(g[i], grey), _mm_and_si128(wh[i], white)),
                             _mm_andnot_si128(kept, black));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x) + i, v);
        }
    }
    return x;
}

// Writes the mask into the area as CutAloneWhite leaves a two-tone picture: a white pixel with no
// white neighbour becomes black, one with a single white neighbour grey, the others stay white.
void writeTwoTone(const PixelArea& a, const std::vector<UInt8>& mask) {
    const int w = a.width();
    const size_t stride = size_t(w) + 2;
    const bool deep = a.depth() == 32;
    // The results by the white neighbours of a white pixel: none black, one grey, more white; a
    // black pixel has code 0 too. Each row is built in stored byte order and copied out whole.
    const UInt32 grey = deep ? 0xFFB0B0B0u : UInt32(22 << 10 | 22 << 5 | 22);
    UInt8 bytes[3][4] = {};
    const UInt32 tones[3] = {a.black(), grey, a.white()};
    for (int i = 0; i < 3; ++i) {
        if (deep)
            store32(bytes[i], tones[i]);
        else
            store16(bytes[i], UInt16(tones[i]));
    }
    UInt32 out32[3];
    UInt16 out16[3];
    for (int i = 0; i < 3; ++i) {
        std::memcpy(&out32[i], bytes[i], 4);
        std::memcpy(&out16[i], bytes[i], 2);
    }
    std::vector<UInt8> column(stride);
    std::vector<UInt32> row32(deep ? static_cast<size_t>(w) : 0);
    std::vector<UInt16> row16(deep ? 0 : static_cast<size_t>(w));
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        const UInt8* above = mask.data() + size_t(v - a.r.top) * stride;
        const UInt8* here = above + stride;
        const UInt8* below = here + stride;
        for (size_t x = 0; x < stride; ++x) column[x] = UInt8(above[x] + here[x] + below[x]);
        int x = gHasSSE ? (deep ? twoToneRowVector(column.data(), here, w, out32, row32.data())
                                : twoToneRowVector(column.data(), here, w, out16, row16.data()))
                        : 0;
        if (deep) {
            twoToneRowPlain(column.data(), here, x, w, out32, row32.data());
            std::memcpy(a.at(a.r.left, v), row32.data(), size_t(w) * 4);
        } else {
            twoToneRowPlain(column.data(), here, x, w, out16, row16.data());
            std::memcpy(a.at(a.r.left, v), row16.data(), size_t(w) * 2);
        }
    }
}

} // namespace

void autoBW(PixMapHandle map, Rect* rect, long offset) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(map, *rect, a) || a.empty()) return;
    // Brightness never exceeds 3 x 255, so counting each value gives the histogram in ascending
    // order without sorting every pixel's value.
    std::vector<SInt32> counts;
    std::vector<UInt8> mask;
    try {
        counts = brightnessCounts(a);
        mask.resize(maskSize(a));
    } catch (const std::bad_alloc&) {
        return;
    }
    std::vector<Bin> bins;
    for (SInt32 x = 0; x < kBrightnessValues; ++x)
        if (counts[size_t(x)] > 0) bins.push_back(Bin{x, counts[size_t(x)]});
    // A stable sort of the ascending values keeps, among equal counts, the smallest value first, so
    // the one-pixel value kept does not depend on the sort.
    std::stable_sort(bins.begin(), bins.end(), [](const Bin& x, const Bin& y) { return x.count > y.count; });
    size_t kept = 0;
    while (kept < bins.size() && bins[kept].count >= 2) ++kept;
    if (kept < bins.size()) ++kept;
    bins.resize(kept);
    std::sort(bins.begin(), bins.end(), [](const Bin& x, const Bin& y) { return x.value < y.value; });
    const long k = long(bins.size());
    std::vector<long> smooth(bins.size());
    long total = 0;
    for (long j = 0; j < k; ++j) {
        long sum = 0;
        long n = 0;
        for (long i = std::max(0L, j - 2); i <= std::min(k - 1, j + 2); ++i, ++n)
            sum += bins[size_t(i)].count;
        smooth[size_t(j)] = sum / n;
        total += smooth[size_t(j)];
    }
    const long half = total / 2;
    long running = 0;
    long at = 0;
    for (; at < k; ++at) {
        running += smooth[size_t(at)];
        if (running > half) break;
    }
    const long pick = std::clamp(at + offset, 0L, k - 1);
    const int threshold = bins[size_t(pick)].value;
    maskAbove(a, threshold, mask);
    // The picture is two-tone now, so the lone white pixels go in the same write.
    writeTwoTone(a, mask);
}

void autoBW_forML(CGrafPtr port, Rect* rect, long type) {
    if (!port || !rect) return;
    PixelArea a;
    if (!q7n::px::areaOf(GetPortPixMap(port), *rect, a) || a.empty()) return;
    const Rect r = a.r;
    GWorldPtr world = nullptr;
    if (MyNewGWorld(&world, 32, &r) != noErr || !world) return;
    PixelArea b;
    q7n::px::areaOf(GetGWorldPixMap(world), r, b);
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            const UInt32 px = a.get(h, v);
            b.set(h, v, a.depth() == 16 ? _16to32(short(px)) : px);
        }
    vImage_Buffer buffer{b.at(r.left, r.top), vImagePixelCount(b.height()), vImagePixelCount(b.width()),
                         std::size_t(b.pb.rowBytes)};
    q7n::hooks::Hooks<q7n::imaging::BinariseHooks>::get().blur3x3(&buffer);
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            UInt8* p = b.at(h, v);
            const int mn = std::min({p[1], p[2], p[3]});
            const int mx = std::max({p[1], p[2], p[3]});
            const int mid = (mn + mx) / 2;
            const float scale = mx == mn ? 1.0f : 255.0f / float(mx - mn);
            const auto stretch = [&](int c) {
                return std::clamp(int(float(c - mid) * scale + 127.0f), 0, 255);
            };
            const int red = stretch(p[1]);
            const int green = stretch(p[2]);
            const int blue = stretch(p[3]);
            if (type == 1 || type == 2) {
                const bool white = type == 2 ? (blue < red || blue < green) : (red < green || red < blue);
                p[1] = p[2] = p[3] = white ? 255 : 0;
            } else {
                p[1] = UInt8(red);
                p[2] = UInt8(green);
                p[3] = UInt8(blue);
            }
        }
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            const UInt32 px = b.get(h, v);
            if (a.depth() == 32) {
                // The port pixel's own alpha stays.
                std::memcpy(a.at(h, v) + 1, b.at(h, v) + 1, 3);
            } else {
                a.set(h, v, ((px >> 19) & 31) << 10 | ((px >> 11) & 31) << 5 | ((px >> 3) & 31));
            }
        }
    MyDisposeGWorld(world);
}

void mojiH(PixMapHandle map, Rect rect, long contrast) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return;
    std::vector<std::pair<int, int>> line;
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        line.clear();
        for (int h = a.r.left; h < a.r.right; ++h) line.emplace_back(h, v);
        cutLine(a, line, contrast);
    }
}

void mojiV(PixMapHandle map, Rect rect, long contrast) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return;
    std::vector<std::pair<int, int>> line;
    for (int h = a.r.left; h < a.r.right; ++h) {
        line.clear();
        for (int v = a.r.top; v < a.r.bottom; ++v) line.emplace_back(h, v);
        cutLine(a, line, contrast);
    }
}

void searchMoji45(CGrafPtr port, Rect rect, long contrast, short direction) {
    if (!port) return;
    PixelArea a;
    if (!q7n::px::areaOf(GetPortPixMap(port), rect, a)) return;
    const int w = a.width();
    const int ht = a.height();
    std::vector<std::pair<int, int>> line;
    for (int k = 0; k < w + ht; ++k) {
        line.clear();
        int h = direction > 0 ? a.r.left + k : a.r.right - 1 - k;
        const int step = direction > 0 ? -1 : 1;
        for (int v = a.r.top; v < a.r.bottom; ++v, h += step)
            if (h >= a.r.left && h < a.r.right) line.emplace_back(h, v);
        cutLine(a, line, contrast);
    }
}

void copyAnd(PixMapHandle source, Rect rect, PixMapHandle destination) {
    PixelArea s;
    PixelArea d;
    if (!q7n::px::areaOf(source, rect, s) || !q7n::px::areaOf(destination, s.r, d) || s.depth() != d.depth())
        return;
    for (int v = d.r.top; v < d.r.bottom; ++v)
        for (int h = d.r.left; h < d.r.right; ++h) {
            const bool differ =
                d.depth() == 16 ? s.get(h, v) != d.get(h, v) : std::memcmp(s.at(h, v), d.at(h, v), 2) != 0;
            if (differ) d.set(h, v, d.black());
        }
}

void moji(PixMapHandle map, Rect rect, long contrast) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a) || a.empty()) return;
    // Every directional pass reads the original picture (each on its own copy), every pixel lies
    // on exactly one line of each direction, and the copies' differences leave a pixel white only
    // where all four passes made it white. So each line's rule becomes one threshold (a pixel is
    // white when its brightness is above it), and a pixel is white when it is above the largest of
    // its four lines' thresholds. Lines run along rows, columns, and the two diagonals, indexed
    // x + y (down and to the left) and x - y + h - 1 (down and to the right).
    const int w = a.width();
    const int ht = a.height();
    const long c = positive(contrast);
    std::vector<UInt16> bright;
    std::vector<UInt8> mask;
    LineRanges rows;
    LineRanges columns;
    LineRanges downLeft;
    LineRanges downRight;
    try {
        bright.resize(size_t(w) * size_t(ht));
        mask.resize(maskSize(a));
        rows.reset(ht);
        columns.reset(w);
        downLeft.reset(w + ht - 1);
        downRight.reset(w + ht - 1);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (int y = 0; y < ht; ++y) {
        UInt16* b = bright.data() + size_t(y) * size_t(w);
        rowBrightness(a, a.r.top + y, b);
        int rowMin = 0xFFFF;
        int rowMax = 0;
        UInt16* cMin = columns.mn.data();
        UInt16* cMax = columns.mx.data();
        UInt16* lMin = downLeft.mn.data() + y;
        UInt16* lMax = downLeft.mx.data() + y;
        UInt16* rMin = downRight.mn.data() + (ht - 1 - y);
        UInt16* rMax = downRight.mx.data() + (ht - 1 - y);
        for (int x = 0; x < w; ++x) {
            const UInt16 v = b[x];
            rowMin = std::min<int>(rowMin, v);
            rowMax = std::max<int>(rowMax, v);
            cMin[x] = std::min(cMin[x], v);
            cMax[x] = std::max(cMax[x], v);
            lMin[x] = std::min(lMin[x], v);
            lMax[x] = std::max(lMax[x], v);
            rMin[x] = std::min(rMin[x], v);
            rMax[x] = std::max(rMax[x], v);
        }
        rows.mn[size_t(y)] = UInt16(rowMin);
        rows.mx[size_t(y)] = UInt16(rowMax);
    }
    const bool deep = a.depth() == 32;
    const std::vector<SInt16> rowT = rows.thresholds(c, deep);
    const std::vector<SInt16> columnT = columns.thresholds(c, deep);
    const std::vector<SInt16> leftT = downLeft.thresholds(c, deep);
    const std::vector<SInt16> rightT = downRight.thresholds(c, deep);
    const size_t stride = size_t(w) + 2;
    for (int y = 0; y < ht; ++y) {
        const UInt16* b = bright.data() + size_t(y) * size_t(w);
        UInt8* m = mask.data() + (size_t(y) + 1) * stride + 1;
        const SInt16 tRow = rowT[size_t(y)];
        const SInt16* tL = leftT.data() + y;
        const SInt16* tR = rightT.data() + (ht - 1 - y);
        for (int x = 0; x < w; ++x) {
            const int t = std::max({int(tRow), int(columnT[size_t(x)]), int(tL[x]), int(tR[x])});
            m[x] = int(b[x]) > t;
        }
    }
    writeTwoTone(a, mask);
}

void RGB_AverageImage(PixMapHandle map, Rect rect, int channel) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return;
    const int bpp = a.bytesPerPixel();
    const int full = bpp == 2 ? 31 : 255;
    const int base = bpp == 2 ? 15 : 127;
    const int limR = channel == 2 || channel == 3 ? 0 : full;
    const int limG = channel == 1 || channel == 3 ? 0 : full;
    const int limB = channel == 1 || channel == 2 ? 0 : full;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) {
            UInt8* p = a.at(h, v);
            const q7n::px::Levels c = q7n::px::levelsAt(p, bpp);
            const int mx = std::max({c.r, c.g, c.b});
            const int mn = std::min({full, c.r, c.g, c.b});
            const int mid = (mx + mn) / 2;
            const float k = mx == mn ? float(full) : float(full) / float(mx - mn);
            const auto stretch = [&](int x, int limit) {
                return std::clamp(int(float(x - mid) * k + float(base)), 0, limit);
            };
            q7n::px::storeLevels(
                p, bpp, q7n::px::Levels{stretch(c.r, limR), stretch(c.g, limG), stretch(c.b, limB)}, -1);
        }
}

void RGB_AverageImage(CGrafPtr port, Rect rect, int channel) {
    if (port) RGB_AverageImage(GetPortPixMap(port), rect, channel);
}

int compareLong(const void* a, const void* b) {
    SInt32 x;
    SInt32 y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    // The sign of the difference, without the overflow of subtracting values far apart.
    return (x > y) - (x < y);
}

int compareLongPointH(const void* a, const void* b) {
    return compareLong(a, b);
}

int compareLongPointV(const void* a, const void* b) {
    return compareLong(static_cast<const char*>(a) + 4, static_cast<const char*>(b) + 4);
}

int compareLongPointVBA(const void* a, const void* b) {
    return compareLong(static_cast<const char*>(b) + 4, static_cast<const char*>(a) + 4);
}

int sortPointH(const void* a, const void* b) {
    Point x;
    Point y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return int(x.h) - int(y.h);
}

void autoBW_HML(PixMapHandle map, Rect rect) {
    const int channel = checkKey(kKeyMaskOption) ? 3 : checkKey(kKeyMaskShift) ? 2 : 1;
    RGB_AverageImage(map, rect, channel);
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return;
    const int bpp = a.bytesPerPixel();
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) {
            UInt8* p = a.at(h, v);
            const q7n::px::Levels c = q7n::px::levelsAt(p, bpp);
            const int kept = channel == 3 ? c.b : channel == 2 ? c.g : c.r;
            q7n::px::storeLevels(p, bpp, q7n::px::Levels{kept, kept, kept}, -1);
        }
}

void moji4(PixMapHandle map, long a) {
    PixelArea area;
    if (!q7n::px::mapOf(map, area) || area.depth() != 16) return;
    Rect inner = area.pb.bounds;
    InsetRect(&inner, 1, 1);
    if (inner.right <= inner.left || inner.bottom <= inner.top) return;
    area.r = area.pb.bounds;
    const Rect all = area.r;
    GWorldPtr world = nullptr;
    if (MyNewGWorld(&world, 16, &all) != noErr || !world) return;
    PixelArea copy;
    q7n::px::areaOf(GetGWorldPixMap(world), all, copy);
    const size_t bytes = size_t(area.width()) * 2;
    for (int v = all.top; v < all.bottom; ++v) std::memcpy(copy.at(all.left, v), area.at(all.left, v), bytes);
    const auto sum5 = [&](int h, int v) {
        const UInt32 c = copy.get(h, v);
        return int((c >> 10) & 31) + int((c >> 5) & 31) + int(c & 31);
    };
    const auto sum8 = [&](int h, int v) {
        const UInt32 c = copy.get(h, v);
        return int(_16to32Table[(c >> 10) & 31]) + int(_16to32Table[(c >> 5) & 31]) +
               int(_16to32Table[c & 31]);
    };
    const long gain = -25 * a - 100;
    for (int v = inner.top; v < inner.bottom; ++v)
        for (int h = inner.left; h < inner.right; ++h) {
            const int mean =
                (sum5(h, v) + sum5(h - 1, v) + sum5(h + 1, v) + sum5(h, v - 1) + sum5(h, v + 1)) / 5;
            const long difference =
                long(sum8(h - 1, v) + sum8(h + 1, v) + sum8(h, v - 1) + sum8(h, v + 1)) - 4L * sum8(h, v);
            area.set(h, v, difference < long(93 - mean) * gain ? area.white() : area.black());
        }
    MyDisposeGWorld(world);
}

Point vecC[8];

double getVecortDeep(Point a, Point b, Point c) {
    const double dh = double(b.h) - a.h;
    const double dv = double(b.v) - a.v;
    const double length = std::hypot(dh, dv);
    if (length == 0) return std::hypot(double(c.h) - a.h, double(c.v) - a.v);
    return std::fabs(dh * (double(c.v) - a.v) - dv * (double(c.h) - a.h)) / length;
}

namespace {

Point histogramPoint(const long* histogram, long i, long peak, long height) {
    const long v = peak > 0 ? height - histogram[i] * height / peak : height;
    return Point{short(std::clamp(v, -32767L, 32767L)), short(i)};
}

// The entry between from and to (exclusive) farthest from the line joining their points; from
// when there is none.
long farthestFrom(const long* histogram, long from, long to, long peak, long height) {
    const Point a = histogramPoint(histogram, from, peak, height);
    const Point b = histogramPoint(histogram, to, peak, height);
    long best = from;
    double deepest = -1;
    for (long i = std::min(from, to) + 1; i < std::max(from, to); ++i) {
        const double d = getVecortDeep(a, b, histogramPoint(histogram, i, peak, height));
        if (d > deepest) {
            deepest = d;
            best = i;
        }
    }
    return best;
}

} // namespace

long darwVector(long* histogram, long n, long peak, long height) {
    if (!histogram || n <= 0 || n > 32767) return 0;
    long first = 0;
    while (first < n && histogram[first] == 0) ++first;
    if (first == n) return 0;
    long last = n - 1;
    while (histogram[last] == 0) --last;
    // The largest entry met walking the line between the two ends.
    long top = first;
    CDDALine line;
    line.NewDDALine(histogramPoint(histogram, first, peak, height),
                    histogramPoint(histogram, last, peak, height), 1);
    Point p{};
    bool more = true;
    while (more) {
        more = line.GetDDAPoint(&p);
        const long i = std::clamp(long(p.h), first, last);
        if (histogram[i] > histogram[top]) top = i;
    }
    const long found[5] = {first, farthestFrom(histogram, first, top, peak, height), top,
                           farthestFrom(histogram, top, last, peak, height), last};
    for (int i = 0; i < 5; ++i) vecC[i] = histogramPoint(histogram, found[i], peak, height);
    std::qsort(vecC, 5, sizeof(Point), sortPointH);
    return 5;
}

void autoBWDebug(long* histogram, long n, long marked, long colour) {
    const Rect r = q7n::hooks::Hooks<q7n::imaging::BinariseHooks>::get().debugRect();
    if (!histogram || n <= 0 || r.right <= r.left || r.bottom <= r.top) return;
    constexpr long kHeight = 240;
    EraseRect(&r);
    const long peak = *std::max_element(histogram, histogram + n);
    const RGBColor black{0, 0, 0};
    const RGBColor marks[4] = {{65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}, {65535, 65535, 0}};
    for (long i = 0; i < n && r.left + i < r.right; ++i) {
        RGBForeColor(i == marked && colour >= 1 && colour <= 4 ? &marks[colour - 1] : &black);
        const long length = peak > 0 ? histogram[i] * kHeight / peak : 0;
        MoveTo(short(r.left + i), r.bottom);
        LineTo(short(r.left + i), short(r.bottom - length));
    }
    const long points = darwVector(histogram, n, peak, kHeight);
    const RGBColor blue{0, 0, 65535};
    RGBForeColor(&blue);
    for (long i = 0; i < points; ++i) {
        const short h = short(r.left + vecC[i].h);
        const short v = short(r.bottom - kHeight + vecC[i].v);
        if (i == 0)
            MoveTo(h, v);
        else
            LineTo(h, v);
        if (i == 1 || i == 3) {
            const Rect mark{short(v - 2), short(h - 2), short(v + 3), short(h + 3)};
            FrameRect(&mark);
            MoveTo(h, v);
        }
    }
    RGBForeColor(&black);
}
