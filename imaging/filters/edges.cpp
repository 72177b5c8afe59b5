// Edge and sharpening operators. Each reads original pixels only: either from a copy, or in an
// order in which the pixels it still needs have not been rewritten yet.
#include "imaging/filters/edges.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/pixels/pixel_area.h"
#include "platform/system/system_globals.h"

namespace {

using q7n::px::PixelArea;

inline int red5(unsigned w) {
    return int(w >> 10) & 31;
}
inline int green5(unsigned w) {
    return int(w >> 5) & 31;
}
inline int blue5(unsigned w) {
    return int(w) & 31;
}
inline int bright16(unsigned w) {
    return red5(w) + green5(w) + blue5(w);
}
inline UInt16 grey16(int g) {
    return UInt16(g << 10 | g << 5 | g);
}

// The 16-bit pixels of a rectangle as host-order words, for reading while the image is rewritten.
struct Words {
    bool take(const PixelArea& a) {
        r = a.r;
        w = a.width();
        try {
            px.resize(std::size_t(w) * std::size_t(a.height()));
        } catch (...) {
            return false;
        }
        for (int v = r.top; v < r.bottom; ++v) {
            const UInt8* p = a.at(r.left, v);
            UInt16* out = &px[std::size_t(v - r.top) * std::size_t(w)];
            for (int h = 0; h < w; ++h, p += 2) out[h] = load16(p);
        }
        return true;
    }
    // The pixel at (h, v) of the map's coordinates; the caller keeps inside the rectangle.
    unsigned at(int h, int v) const {
        return px[std::size_t(v - r.top) * std::size_t(w) + std::size_t(h - r.left)];
    }
    bool inside(int h, int v) const { return h >= r.left && h < r.right && v >= r.top && v < r.bottom; }

    std::vector<UInt16> px;
    Rect r{};
    int w = 0;
};

// A 16-bit area of the map, or false (other depths are not ours to read).
bool area16(PixMapHandle pm, const Rect* rect, PixelArea& a) {
    return rect && q7n::px::areaOf(pm, *rect, a) && a.depth() == 16;
}

// One row of the 32-bit diagonal edge: n pixels from a (row y) and b (row y + 1), written over a.
// Bytes are channels; each output byte is min(3 (|a0 - b1| + |a1 - b0|), 255) and alpha is kept.
// a may be rewritten as it goes: each output only needs a's bytes at its own and the next pixel.
void edgeRow32Plain(UInt8* a, const UInt8* b, int n) {
    for (int x = 0; x < n; ++x, a += 4, b += 4)
        for (int c = 1; c < 4; ++c) {
            const int e = std::abs(a[c] - b[c + 4]) + std::abs(a[c + 4] - b[c]);
            a[c] = UInt8(std::min(3 * e, 255));
        }
}

inline __m128i absDiff(__m128i x, __m128i y) {
    return _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x));
}

void edgeRow32Vec(UInt8* a, const UInt8* b, int n) {
    const __m128i alpha = _mm_set1_epi32(0xFF);
    int x = 0;
    for (; x + 4 <= n; x += 4, a += 16, b += 16) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4));
        // Saturating sums give min(3e, 255) exactly: once a partial sum reaches 255, so does 3e.
        const __m128i e = _mm_adds_epu8(absDiff(a0, b1), absDiff(a1, b0));
        const __m128i e3 = _mm_adds_epu8(_mm_adds_epu8(e, e), e);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a),
                         _mm_or_si128(_mm_and_si128(a0, alpha), _mm_andnot_si128(alpha, e3)));
    }
    edgeRow32Plain(a, b, n - x);
}

} // namespace

void Edge(PixMapHandle pixMap, const Rect* rect) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(pixMap, *rect, a)) return;
    const int n = a.width() - 2;
    if (n <= 0 || a.height() < 3) return;
    // Rows top to bottom, pixels left to right: row y + 1 and the pixels right of the one written
    // are still the originals, so no copy is needed.
    for (int v = a.r.top + 1; v < a.r.bottom - 1; ++v) {
        UInt8* row = a.at(a.r.left + 1, v);
        const UInt8* below = a.at(a.r.left + 1, v + 1);
        if (a.depth() == 32) {
            if (gHasSSE)
                edgeRow32Vec(row, below, n);
            else
                edgeRow32Plain(row, below, n);
            continue;
        }
        for (int x = 0; x < n; ++x, row += 2, below += 2) {
            const unsigned p = load16(row), r = load16(row + 2), l = load16(below), d = load16(below + 2);
            auto ch = [](int s1, int s2, int s3, int s4) {
                return std::min(3 * (std::abs(s1 - s2) + std::abs(s3 - s4)), 31);
            };
            store16(row, UInt16(ch(red5(p), red5(d), red5(r), red5(l)) << 10 |
                                ch(green5(p), green5(d), green5(r), green5(l)) << 5 |
                                ch(blue5(p), blue5(d), blue5(r), blue5(l))));
        }
    }
}

void EdgeWithLight(GWorldPtr world, Rect rect, long color) {
    PixelArea a;
    if (!world || !q7n::px::areaOf(GetGWorldPixMap(world), rect, a)) return;
    const int bpp = a.bytesPerPixel();
    auto levels = [&](const UInt8* p) { return q7n::px::levelsAt(p, bpp); };
    auto sq = [](int x) { return x * x; };
    // Raster order: when P is written its right, lower and diagonal neighbours are still original.
    for (int v = a.r.top; v < a.r.bottom - 1; ++v)
        for (int h = a.r.left; h < a.r.right - 1; ++h) {
            UInt8* p = a.at(h, v);
            const auto P = levels(p), R = levels(p + bpp), L = levels(a.at(h, v + 1)),
                       D = levels(a.at(h + 1, v + 1));
            int s;
            if (color != 0) {
                const int m = std::max({sq(P.r - D.r) + sq(R.r - L.r), sq(P.g - D.g) + sq(R.g - L.g),
                                        sq(P.b - D.b) + sq(R.b - L.b)});
                s = (bpp == 2 ? 4 : 3) * m;
            } else {
                auto sum = [](q7n::px::Levels c) { return c.r + c.g + c.b; };
                s = sq(sum(P) - sum(D)) + sq(sum(R) - sum(L));
            }
            if (bpp == 2) {
                store16(p, grey16(s <= 991 ? s / 32 : 31));
            } else {
                const int g = s <= 8159 ? s / 32 : 255;
                store32(p, UInt32(g) * 0x010101u);
            }
        }
}

namespace {

// The directional edge of one pixel from the copy: neighbours at the three offsets.
void directional(PixMapHandle pm, const Rect* rect, int dv, int dh, int top, int bottom, int left,
                 int right) {
    PixelArea a;
    Words c;
    if (!area16(pm, rect, a) || !c.take(a)) return;
    const Rect& r = a.r;
    for (int v = r.top + top; v < r.bottom - bottom; ++v)
        for (int h = r.left + left; h < r.right - right; ++h) {
            const int sum =
                bright16(c.at(h + dh, v)) + bright16(c.at(h + dh, v + dv)) + bright16(c.at(h, v + dv));
            const int d = std::abs(sum - bright16(c.at(h, v)));
            store16(a.at(h, v), d <= 93 ? grey16(d / 3) : UInt16(0x7FFF));
        }
}

} // namespace

void EdgeTL(PixMapHandle pixMap, const Rect* rect) {
    directional(pixMap, rect, +1, +1, 0, 1, 0, 1);
}

void EdgeBR(PixMapHandle pixMap, const Rect* rect) {
    directional(pixMap, rect, -1, -1, 1, 0, 1, 0);
}

void EdgeTLBR(PixMapHandle pixMap, const Rect* rect) {
    PixelArea a;
    if (!area16(pixMap, rect, a)) return;
    GWorldPtr work = nullptr;
    if (NewGWorld(&work, 16, &a.r, nullptr, nullptr, 0) != noErr || !work) return;
    PixMapHandle wpm = GetGWorldPixMap(work);
    for (int v = a.r.top; v < a.r.bottom; ++v)
        std::memcpy(pixelAddress(wpm, a.r.left, v), a.at(a.r.left, v), std::size_t(a.width()) * 2);
    EdgeTL(pixMap, &a.r);
    EdgeBR(wpm, &a.r);
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) {
            const int m = std::min(bright16(load16(a.at(h, v))), bright16(load16(pixelAddress(wpm, h, v))));
            store16(a.at(h, v), grey16(m / 3));
        }
    DisposeGWorld(work);
}

void sharpPicture(PixMapHandle pixMap, const Rect* rect) {
    PixelArea a;
    Words c;
    if (!area16(pixMap, rect, a) || !c.take(a)) return;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) {
            int n = 0, sr = 0, sg = 0, sb = 0;
            for (int dv = -1; dv <= 1; ++dv)
                for (int dh = -1; dh <= 1; ++dh) {
                    if ((dv == 0 && dh == 0) || !c.inside(h + dh, v + dv)) continue;
                    const unsigned q = c.at(h + dh, v + dv);
                    sr += red5(q);
                    sg += green5(q);
                    sb += blue5(q);
                    ++n;
                }
            const unsigned p = c.at(h, v);
            auto ch = [n](int centre, int sum) { return std::clamp((n + 1) * centre - sum, 0, 31); };
            store16(a.at(h, v), UInt16(ch(red5(p), sr) << 10 | ch(green5(p), sg) << 5 | ch(blue5(p), sb)));
        }
}

void EdgePrewitt(PixMapHandle pixMap, const Rect* rect, short sensitivity) {
    PixelArea a;
    Words c;
    if (!area16(pixMap, rect, a) || !c.take(a)) return;
    int divisor = short(32 * sensitivity + 512);
    if (divisor < 1) divisor = 1;
    // The ring in cyclic order NW, N, NE, E, SE, S, SW, W.
    static constexpr int ring[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}};
    auto value = [&](int h, int v) {
        const unsigned p = c.at(h, v);
        return red5(p) + green5(p) + int(std::int16_t(UInt16(p)));
    };
    const Rect& r = a.r;
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            if (v == r.top || v == r.bottom - 1 || h == r.left || h == r.right - 1) {
                store16(a.at(h, v), 0);
                continue;
            }
            int vals[8], total = 0;
            for (int i = 0; i < 8; ++i) total += vals[i] = value(h + ring[i][1], v + ring[i][0]);
            const int centre2 = 2 * value(h, v);
            int best = 0;
            for (int start = 0; start < 8; ++start) {
                int run = 0;
                for (int i = 0; i < 5; ++i) run += vals[(start + i) % 8];
                best = std::max(best, run - (total - run) - centre2);
            }
            store16(a.at(h, v), grey16(std::min(best / divisor, 93) / 3));
        }
}

void sharpEdge(PixMapHandle pixMap, const Rect* rect) {
    PixelArea a;
    Words c;
    if (!area16(pixMap, rect, a) || !c.take(a)) return;
    // The edge picture of the whole map, as the compass operator sees it over the map's bounds.
    const Rect bounds = a.bounds();
    GWorldPtr edges = nullptr;
    if (NewGWorld(&edges, 16, &bounds, nullptr, nullptr, 0) != noErr || !edges) return;
    PixMapHandle epm = GetGWorldPixMap(edges);
    const std::size_t rowLen = std::size_t(bounds.right - bounds.left) * 2;
    for (int v = bounds.top; v < bounds.bottom; ++v)
        std::memcpy(pixelAddress(epm, bounds.left, v), pixelAddress(pixMap, bounds.left, v), rowLen);
    EdgePrewitt(epm, &bounds, 0);
    static constexpr int order[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    const Rect& r = a.r;
    // Only the rectangle is written back: the edge picture is a work product, not part of the
    // result, and pixels outside the rectangle stay the caller's.
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            if (bright16(load16(pixelAddress(epm, h, v))) < 63) continue;
            const int own = bright16(c.at(h, v));
            int bestDist = 1000;
            unsigned best = c.at(h, v);
            for (const auto& o : order) {
                const int hh = h + o[1], vv = v + o[0];
                if (!c.inside(hh, vv)) continue;
                const int dist = std::abs(bright16(c.at(hh, vv)) - own);
                if (dist < bestDist) {
                    bestDist = dist;
                    best = c.at(hh, vv);
                }
            }
            store16(a.at(h, v), UInt16(best));
        }
    DisposeGWorld(edges);
}
