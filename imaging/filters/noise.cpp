// Noise level, posterising, lone-pixel removal, one-colour dilate and erode.
#include "imaging/filters/noise.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <emmintrin.h>

#include "imaging/pixels/pixel_area.h"
#include "platform/base/not_yet.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/system/folders.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/quickdraw.h"

using q7n::px::PixelArea;

namespace {

bool portArea(OpaqueGrafPtr* port, const Rect& rect, PixelArea& a) {
    return port && q7n::px::areaOf(GetPortPixMap(port), rect, a);
}

// The three 5-bit channels of a pixel (32 bits: the top five bits of each byte).
struct C5 {
    int c[3];
};
C5 channels5(const PixelArea& a, int h, int v) {
    const UInt32 p = a.get(h, v);
    if (a.depth() == 16) return C5{{int(p >> 10) & 31, int(p >> 5) & 31, int(p) & 31}};
    return C5{{int(p >> 19) & 31, int(p >> 11) & 31, int(p >> 3) & 31}};
}

// The Roberts value g of every pixel of a row: g[i] for the pixel i of the row (P), with R its
// right neighbour, L the one below and D the one below right, is the largest channel
// (P - D)^2 + (R - L)^2. up and down are the row and the row below; n values are written, and
// column n is the last one read.
void robertsRowPlain(const UInt8* up, const UInt8* down, int n, int depth, int* g) {
    if (depth == 16) {
        for (int i = 0; i < n; ++i) {
            const int p = load16(up + 2 * i), r = load16(up + 2 * i + 2), l = load16(down + 2 * i),
                      d = load16(down + 2 * i + 2);
            int best = 0;
            for (int s : {10, 5, 0}) {
                const int x = ((p >> s) & 31) - ((d >> s) & 31), y = ((r >> s) & 31) - ((l >> s) & 31);
                best = std::max(best, x * x + y * y);
            }
            g[i] = best;
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        const UInt8 *p = up + 4 * i, *r = p + 4, *l = down + 4 * i, *d = l + 4;
        int best = 0;
        for (int k = 1; k < 4; ++k) {
            const int x = (p[k] >> 3) - (d[k] >> 3), y = (r[k] >> 3) - (l[k] >> 3);
            best = std::max(best, x * x + y * y);
        }
        g[i] = best;
    }
}

// The same values eight (16 bits) or four (32 bits) pixels at a time; the pixels left over, too
// few for a step, go the plain way so that nothing right of column n is read.
void robertsRowVector(const UInt8* up, const UInt8* down, int n, int depth, int* g) {
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    if (depth == 16) {
        const __m128i five = _mm_set1_epi16(31);
        // The stored words, high byte first, as host-order values.
        const auto words = [](const UInt8* q) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            return _mm_or_si128(_mm_slli_epi16(w, 8), _mm_srli_epi16(w, 8));
        };
        for (; i + 8 <= n; i += 8) {
            const __m128i p = words(up + 2 * i), r = words(up + 2 * i + 2), l = words(down + 2 * i),
                          d = words(down + 2 * i + 2);
            __m128i best = zero;
            for (int s : {10, 5, 0}) {
                const __m128i cnt = _mm_cvtsi32_si128(s);
                const __m128i x = _mm_sub_epi16(_mm_and_si128(_mm_srl_epi16(p, cnt), five),
                                                _mm_and_si128(_mm_srl_epi16(d, cnt), five));
                const __m128i y = _mm_sub_epi16(_mm_and_si128(_mm_srl_epi16(r, cnt), five),
                                                _mm_and_si128(_mm_srl_epi16(l, cnt), five));
                best = _mm_max_epi16(best, _mm_add_epi16(_mm_mullo_epi16(x, x), _mm_mullo_epi16(y, y)));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(g + i), _mm_unpacklo_epi16(best, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(g + i + 4), _mm_unpackhi_epi16(best, zero));
        }
    } else {
        // Each byte's top five bits; the alpha byte (first in memory) is cleared.
        const __m128i keep = _mm_set1_epi32(int(0x1F1F1F00u));
        const auto levels = [keep](const UInt8* q) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            return _mm_and_si128(_mm_srli_epi16(w, 3), keep);
        };
        // Per 64-bit group of four channel values (alpha 0, red, green, blue): the largest, in
        // the group's low word.
        const auto largest = [](__m128i s) {
            s = _mm_max_epi16(s, _mm_srli_epi64(s, 32));
            s = _mm_max_epi16(s, _mm_srli_epi64(s, 16));
            return _mm_and_si128(s, _mm_set_epi32(0, 0xFFFF, 0, 0xFFFF));
        };
        for (; i + 4 <= n; i += 4) {
            const __m128i p = levels(up + 4 * i), r = levels(up + 4 * i + 4), l = levels(down + 4 * i),
                          d = levels(down + 4 * i + 4);
            __m128i half[2];
            for (int k = 0; k < 2; ++k) {
                const auto wide = [k, zero](__m128i v) {
                    return k == 0 ? _mm_unpacklo_epi8(v, zero) : _mm_unpackhi_epi8(v, zero);
                };
                const __m128i x = _mm_sub_epi16(wide(p), wide(d)), y = _mm_sub_epi16(wide(r), wide(l));
                half[k] = largest(_mm_add_epi16(_mm_mullo_epi16(x, x), _mm_mullo_epi16(y, y)));
            }
            const __m128i lo = _mm_shuffle_epi32(half[0], _MM_SHUFFLE(3, 1, 2, 0));
            const __m128i hi = _mm_shuffle_epi32(half[1], _MM_SHUFFLE(3, 1, 2, 0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(g + i), _mm_unpacklo_epi64(lo, hi));
        }
    }
    if (i < n) robertsRowPlain(up + i * (depth / 8), down + i * (depth / 8), n - i, depth, g + i);
}

// Every pixel of the edge-count range of the area (the rectangle less its last row and column).
template <class F> void forEdgeRange(const PixelArea& a, F f) {
    const int n = a.width() - 1;
    if (n <= 0) return;
    std::vector<int> g(std::size_t(n), 0);
    const auto row = gHasSSE ? robertsRowVector : robertsRowPlain;
    for (int v = a.r.top; v < a.r.bottom - 1; ++v) {
        row(a.at(a.r.left, v), a.at(a.r.left, v + 1), n, a.depth(), g.data());
        for (int i = 0; i < n; ++i) f(a.r.left + i, v, g[std::size_t(i)]);
    }
}

// The rectangle's pixels as read before any is written.
std::vector<UInt32> copyOf(const PixelArea& a) {
    std::vector<UInt32> c;
    c.reserve(std::size_t(a.width()) * std::size_t(a.height()));
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) c.push_back(a.get(h, v));
    return c;
}

struct Copy {
    const PixelArea& a;
    std::vector<UInt32> px;
    UInt32 at(int h, int v) const {
        return px[std::size_t(v - a.r.top) * std::size_t(a.width()) + std::size_t(h - a.r.left)];
    }
};

bool isBlack(const PixelArea& a, UInt32 p) {
    return a.depth() == 16 ? p == 0 : p == 0xFF000000u;
}

constexpr int kDh[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int kDv[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

// The 16-bit area inset by one, or false when there is none.
bool inner16(PixMapHandle map, const Rect& rect, PixelArea& a, Rect& in) {
    if (!q7n::px::areaOf(map, rect, a) || a.depth() != 16) return false;
    in = Rect{short(a.r.top + 1), short(a.r.left + 1), short(a.r.bottom - 1), short(a.r.right - 1)};
    return in.top < in.bottom && in.left < in.right;
}

} // namespace

long getNoiseLevel(OpaqueGrafPtr* port, Rect rect, long* raw) {
    if (raw) *raw = 0;
    PixelArea a;
    if (!portArea(port, rect, a)) return 0;
    long count = 0, sum = 0;
    forEdgeRange(a, [&](int, int, int g) {
        count += std::min(31, 3 * g / 32);
        sum += std::min(3 * g, 31);
    });
    if (raw && a.depth() == 32) *raw = sum;
    return count;
}

long getNoiseLevel(OpaqueGrafPtr* port, Rect rect) {
    return getNoiseLevel(port, rect, nullptr);
}

float getNoiseLevel_100(OpaqueGrafPtr* port, Rect rect, float* rawLevel) {
    long raw = 0;
    const long count = getNoiseLevel(port, rect, &raw);
    const long n = long(rect.bottom - 1 - rect.top) * long(rect.right - 1 - rect.left);
    // Fewer than two rows or columns: no pixel has the neighbours an edge needs.
    if (rect.bottom - 1 - rect.top <= 0 || rect.right - 1 - rect.left <= 0) {
        if (rawLevel) *rawLevel = 0;
        return 0;
    }
    if (rawLevel) *rawLevel = float(200.0 * double(raw) / (255.0 * double(n)));
    return float(200.0 * double(count) / (31.0 * double(n)));
}

float getNoiseLevel_100(OpaqueGrafPtr* port, Rect rect) {
    return getNoiseLevel_100(port, rect, nullptr);
}

long getNoiseLevelAndPict(OpaqueGrafPtr* port, Rect rect) {
    PixelArea a;
    if (!portArea(port, rect, a)) return 0;
    if (a.depth() == 16) return getNoiseLevel(port, rect);
    // The picture has the world's size: white, each pixel of the range red at v * 8.
    const Rect& bounds = a.pb.bounds;
    const long width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    auto picture = NSBitmapImageRep::make(width, height, 3, 0);
    if (picture)
        for (long y = 0; y < height; ++y) std::memset(picture->row(y), 255, std::size_t(width) * 3);
    long sum = 0;
    forEdgeRange(a, [&](int h, int v, int g) {
        const int value = std::min(3 * g, 31);
        sum += value;
        if (!picture) return;
        UInt8* p = picture->row(v - bounds.top) + 3 * (h - bounds.left);
        p[0] = UInt8(value * 8);
        p[1] = p[2] = 0;
    });
    const auto file = q7n::folders::path(q7n::folders::Folder::Documents) / "noiseworld.tiff";
    const auto tiff = picture ? q7n::cocoa::encodeTiff(*picture) : std::nullopt;
    std::string error;
    if (!tiff)
        q7n::reportFault("noise", "the noise picture cannot be encoded as TIFF");
    else if (!q7n::cocoa::writeFileReplacing(file, *tiff, &error))
        q7n::reportFault("noise", error);
    return sum;
}

namespace {

// The band of a channel value c: 31 above hi, 16 above lo, else 0.
int posterLevel(int c, int lo, int hi) {
    return c > hi ? 31 : c > lo ? 16 : 0;
}

// Posterises the pixels [h, h + n) of a row of the area, channel k between lows[k] and highs[k].
void posterRowPlain(UInt8* p, int n, int depth, const int lows[3], const int highs[3]) {
    if (depth == 16) {
        // Each channel's 5-bit value to its band, already in the channel's place of the word.
        UInt16 band[3][32];
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 32; ++c)
                band[k][c] = UInt16(posterLevel(c, lows[k], highs[k]) << (10 - 5 * k));
        for (int i = 0; i < n; ++i, p += 2) {
            const int w = load16(p);
            store16(p, UInt16(band[0][(w >> 10) & 31] | band[1][(w >> 5) & 31] | band[2][w & 31]));
        }
        return;
    }
    // Each channel byte (its top five bits) to the widened byte of its band; alpha becomes full.
    UInt8 band[3][256];
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 256; ++c) band[k][c] = _16to32Table[posterLevel(c >> 3, lows[k], highs[k])];
    for (int i = 0; i < n; ++i, p += 4) {
        p[0] = 255;
        p[1] = band[0][p[1]];
        p[2] = band[1][p[2]];
        p[3] = band[2][p[3]];
    }
}

// The same eight (16 bits) or four (32 bits) pixels at a time; the pixels left over, too few for
// a step, go the plain way so that nothing right of the row's n pixels is read or written.
void posterRowVector(UInt8* p, int n, int depth, const int lows[3], const int highs[3]) {
    int i = 0;
    if (depth == 16) {
        const __m128i five = _mm_set1_epi16(31), sixteen = _mm_set1_epi16(16);
        __m128i lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            lo[k] = _mm_set1_epi16(short(std::clamp(lows[k], -1, 31)));
            hi[k] = _mm_set1_epi16(short(std::clamp(highs[k], -1, 31)));
        }
        const auto band = [&](__m128i c, int k) {
            return _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi16(c, lo[k]), sixteen),
                                _mm_and_si128(_mm_cmpgt_epi16(c, hi[k]), five));
        };
        const auto swap = [](__m128i w) { return _mm_or_si128(_mm_slli_epi16(w, 8), _mm_srli_epi16(w, 8)); };
        for (; i + 8 <= n; i += 8) {
            auto* q = reinterpret_cast<__m128i*>(p + 2 * i);
            const __m128i w = swap(_mm_loadu_si128(q));
            const __m128i r = band(_mm_and_si128(_mm_srli_epi16(w, 10), five), 0);
            const __m128i g = band(_mm_and_si128(_mm_srli_epi16(w, 5), five), 1);
            const __m128i b = band(_mm_and_si128(w, five), 2);
            _mm_storeu_si128(
                q, swap(_mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, 10), _mm_slli_epi16(g, 5)), b)));
        }
    } else {
        // Thresholds per byte of a pixel as it lies in memory (alpha, red, green, blue); alpha's
        // are unused, it becomes full.
        const auto perByte = [](const int t[3]) {
            const auto b = [](int x) { return UInt32(UInt8(std::clamp(x, -1, 31))); };
            return _mm_set1_epi32(int(b(t[0]) << 8 | b(t[1]) << 16 | b(t[2]) << 24));
        };
        const __m128i lo = perByte(lows), hi = perByte(highs);
        const __m128i mask = _mm_set1_epi8(31), alpha = _mm_set1_epi32(0xFF);
        const __m128i mid = _mm_set1_epi8(char(_16to32Table[16])),
                      top = _mm_set1_epi8(char(_16to32Table[31]));
        for (; i + 4 <= n; i += 4) {
            auto* q = reinterpret_cast<__m128i*>(p + 4 * i);
            const __m128i c = _mm_and_si128(_mm_srli_epi16(_mm_loadu_si128(q), 3), mask);
            const __m128i out = _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi8(c, lo), mid),
                                             _mm_and_si128(_mm_cmpgt_epi8(c, hi), top));
            _mm_storeu_si128(q, _mm_or_si128(_mm_andnot_si128(alpha, out), alpha));
        }
    }
    if (i < n) posterRowPlain(p + i * (depth / 8), n - i, depth, lows, highs);
}

} // namespace

void SSE_Poster(PixMapHandle map, Rect rect, short redLow, short redHigh, short greenLow, short greenHigh,
                short blueLow, short blueHigh) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return;
    const int lows[3] = {redLow, greenLow, blueLow}, highs[3] = {redHigh, greenHigh, blueHigh};
    const auto row = gHasSSE ? posterRowVector : posterRowPlain;
    for (int v = a.r.top; v < a.r.bottom; ++v) row(a.at(a.r.left, v), a.width(), a.depth(), lows, highs);
}

void postering(PixMapHandle map, Rect* rect, short shift, short level) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(map, *rect, a)) return;
    const int lo = std::clamp(level + 11, 0, 31) + shift;
    const int hi = std::clamp(level + 22, 0, 31) - shift;
    // One table for every channel value on the 5-bit scale.
    int band[32];
    for (int c = 0; c < 32; ++c) band[c] = c > hi ? 31 : c > lo ? 16 : 0;
    if (a.depth() == 16) {
        // The stored word (high byte first) of one result.
        auto storedResult = [&band](UInt16 value) {
            const UInt16 result =
                UInt16(band[(value >> 10) & 31] << 10 | band[(value >> 5) & 31] << 5 | band[value & 31]);
            const UInt8 outBytes[2] = {UInt8(result >> 8), UInt8(result)};
            UInt16 out;
            std::memcpy(&out, outBytes, 2);
            return out;
        };
        auto storedValue = [](const UInt8* p) { return UInt16(p[0] << 8 | p[1]); };
        if (gHasSSE) {
            // Eight stored words at a time: each 5-bit field against the two limits.
            const __m128i vLo = _mm_set1_epi16(short(std::clamp(lo, -1, 32))),
                          vHi = _mm_set1_epi16(short(std::clamp(hi, -1, 32)));
            const __m128i five = _mm_set1_epi16(31), sixteen = _mm_set1_epi16(16);
            auto bandOf = [&](__m128i f) {
                const __m128i isTop = _mm_cmpgt_epi16(f, vHi);
                const __m128i isMid = _mm_andnot_si128(isTop, _mm_cmpgt_epi16(f, vLo));
                return _mm_or_si128(_mm_and_si128(isTop, five), _mm_and_si128(isMid, sixteen));
            };
            auto swapBytes = [](__m128i w) {
                return _mm_or_si128(_mm_slli_epi16(w, 8), _mm_srli_epi16(w, 8));
            };
            for (int v = a.r.top; v < a.r.bottom; ++v) {
                UInt8* p = a.at(a.r.left, v);
                int h = a.r.left;
                for (; h + 8 <= a.r.right; h += 8, p += 16) {
                    const __m128i value = swapBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
                    const __m128i r = bandOf(_mm_and_si128(_mm_srli_epi16(value, 10), five));
                    const __m128i g = bandOf(_mm_and_si128(_mm_srli_epi16(value, 5), five));
                    const __m128i b = bandOf(_mm_and_si128(value, five));
                    const __m128i result =
                        _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, 10), _mm_slli_epi16(g, 5)), b);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), swapBytes(result));
                }
                for (; h < a.r.right; ++h, p += 2) {
                    const UInt16 w = storedResult(storedValue(p));
                    std::memcpy(p, &w, 2);
                }
            }
            return;
        }
        // Every stored word (as it lies in memory) straight to its stored result.
        std::vector<UInt16> table(65536);
        for (unsigned w = 0; w < 65536; ++w) {
            const UInt16 host = UInt16(w);
            UInt8 bytes[2];
            std::memcpy(bytes, &host, 2);
            table[w] = storedResult(storedValue(bytes));
        }
        for (int v = a.r.top; v < a.r.bottom; ++v) {
            UInt8* p = a.at(a.r.left, v);
            for (int h = a.r.left; h < a.r.right; ++h, p += 2) {
                UInt16 w;
                std::memcpy(&w, p, 2);
                w = table[w];
                std::memcpy(p, &w, 2);
            }
        }
        return;
    }
    UInt8 byteTable[256];
    for (int c = 0; c < 256; ++c) byteTable[c] = _16to32Table[band[c >> 3]];
    // A channel's band by two comparisons, sixteen bytes at a time: c >> 3 above a limit is c at or
    // above eight times the next value (at 256 and over, never).
    const int fromMid = std::clamp((lo + 1) * 8, 0, 256), fromTop = std::clamp((hi + 1) * 8, 0, 256);
    const __m128i allOnes = _mm_set1_epi8(-1);
    auto atOrAbove = [allOnes](__m128i c, int from) {
        if (from >= 256) return _mm_setzero_si128();
        if (from <= 0) return allOnes;
        const __m128i k = _mm_set1_epi8(char(from));
        return _mm_cmpeq_epi8(_mm_max_epu8(c, k), c);
    };
    const __m128i low = _mm_set1_epi8(char(_16to32Table[0])), mid = _mm_set1_epi8(char(_16to32Table[16])),
                  top = _mm_set1_epi8(char(_16to32Table[31]));
    const __m128i alpha = _mm_set1_epi32(0xFF);
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        UInt8* p = a.at(a.r.left, v);
        int h = a.r.left;
        for (; gHasSSE && h + 4 <= a.r.right; h += 4, p += 16) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i isTop = atOrAbove(c, fromTop),
                          isMid = _mm_andnot_si128(isTop, atOrAbove(c, fromMid));
            const __m128i isLow = _mm_andnot_si128(_mm_or_si128(isTop, isMid), allOnes);
            const __m128i banded =
                _mm_or_si128(_mm_or_si128(_mm_and_si128(isTop, top), _mm_and_si128(isMid, mid)),
                             _mm_and_si128(isLow, low));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(banded, alpha));
        }
        for (; h < a.r.right; ++h, p += 4) {
            p[0] = 255;
            p[1] = byteTable[p[1]];
            p[2] = byteTable[p[2]];
            p[3] = byteTable[p[3]];
        }
    }
}

long GetPosteringGrayCount(OpaqueGrafPtr* port, Rect rect, short shift, short level, long* fill) {
    PixelArea a;
    if (!portArea(port, rect, a)) return 0;
    const int lo = level + 11 + shift, hi = level + 22 - shift;
    long n = 0;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) {
            const UInt32 p = a.get(h, v);
            bool mid = true;
            if (a.depth() == 16) {
                for (int s : {10, 5, 0}) {
                    const int c = int(p >> s) & 31;
                    mid = mid && lo < c && c <= hi;
                }
            } else {
                for (int s : {16, 8, 0}) {
                    const int c = int(p >> s) & 255;
                    mid = mid && 8 * lo <= c && c < 8 * hi;
                }
            }
            if (!mid) continue;
            ++n;
            if (fill) a.set(h, v, a.depth() == 16 ? UInt32(*fill) & 0xFFFF : UInt32(*fill));
        }
    return n;
}

void rejectHuePix(PixMapHandle map, Rect* rect, short tolerance) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(map, *rect, a) || a.depth() != 16) return;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) {
            const C5 c = channels5(a, h, v);
            if (std::abs(c.c[0] - c.c[1]) > tolerance || std::abs(c.c[0] - c.c[2]) > tolerance)
                a.set(h, v, 0);
        }
}

void keepKeyColor(PixMapHandle map, Rect* rect, short key, short other) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(map, *rect, a) || a.depth() != 16) return;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h)
            if (a.get(h, v) != UInt16(key)) a.set(h, v, UInt16(other));
}

void CutAloneWhite(PixMapHandle map, Rect rect) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return;
    const Copy copy{a, copyOf(a)};
    const UInt32 grey = a.depth() == 16 ? UInt32(22 << 10 | 22 << 5 | 22) : 0xFFB0B0B0u;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) {
            if (isBlack(a, copy.at(h, v))) continue;
            int lit = 0;
            for (int k = 0; k < 8; ++k) {
                const int x = h + kDh[k], y = v + kDv[k];
                if (x < a.r.left || x >= a.r.right || y < a.r.top || y >= a.r.bottom) continue;
                lit += !isBlack(a, copy.at(x, y));
            }
            if (lit == 0) a.set(h, v, a.black());
            if (lit == 1) a.set(h, v, grey);
        }
}

namespace {

struct DotCounts {
    long expanded = 0; // (pixel, neighbour) pairs that matched
    long cutSum = 0;   // differing neighbours - 2, summed over pixels with more than two
    long cutPixels = 0;
};

// The shared walk of expandDot, cutDot and expandAndCutDot.
DotCounts dotPass(PixMapHandle map, const Rect& rect, short colour, bool expand, bool cut, bool lone) {
    DotCounts n;
    PixelArea a;
    Rect in;
    if (!inner16(map, rect, a, in)) return n;
    const Copy copy{a, copyOf(a)};
    const UInt32 c = UInt16(colour);
    for (int v = in.top; v < in.bottom; ++v)
        for (int h = in.left; h < in.right; ++h) {
            const UInt32 self = copy.at(h, v);
            int same = 0;
            for (int k = 0; k < 8; ++k) same += copy.at(h + kDh[k], v + kDv[k]) == c;
            if (self != c) {
                if (expand && same) {
                    n.expanded += same;
                    a.set(h, v, c);
                }
                continue;
            }
            const int differing = 8 - same;
            if (differing > 2) {
                n.cutSum += differing - 2;
                ++n.cutPixels;
                if (cut) a.set(h, v, c == 0 ? 0x7FFF : 0);
            }
            if (lone && same == 0) a.set(h, v, 0);
        }
    return n;
}

// The HV pass: vertical neighbours when the rectangle is wider than high, else horizontal ones.
template <class F> void hvPass(PixMapHandle map, Rect* rect, F f) {
    PixelArea a;
    Rect in;
    if (!rect || !inner16(map, *rect, a, in)) return;
    const Copy copy{a, copyOf(a)};
    const bool wide = a.width() > a.height();
    const int dh = wide ? 0 : 1, dv = wide ? 1 : 0;
    for (int v = in.top; v < in.bottom; ++v)
        for (int h = in.left; h < in.right; ++h) f(a, copy, h, v, dh, dv);
}

} // namespace

long expandDot(PixMapHandle map, Rect rect, short colour) {
    return dotPass(map, rect, colour, true, false, false).expanded;
}

long cutDot(PixMapHandle map, Rect rect, short colour) {
    return dotPass(map, rect, colour, false, true, false).cutSum;
}

long expandAndCutDot(PixMapHandle map, Rect rect, short colour) {
    const DotCounts n = dotPass(map, rect, colour, true, false, true);
    return n.expanded - n.cutPixels;
}

void expandDotHV(PixMapHandle map, Rect* rect, short colour) {
    const UInt32 c = UInt16(colour);
    hvPass(map, rect, [c](const PixelArea& a, const Copy& copy, int h, int v, int dh, int dv) {
        if (copy.at(h, v) != c) return;
        a.set(h - dh, v - dv, c);
        a.set(h + dh, v + dv, c);
    });
}

void cutDotHV(PixMapHandle map, Rect* rect, short colour) {
    const UInt32 c = UInt16(colour);
    hvPass(map, rect, [c](const PixelArea& a, const Copy& copy, int h, int v, int dh, int dv) {
        if (copy.at(h, v) != c) return;
        if (copy.at(h - dh, v - dv) != c || copy.at(h + dh, v + dv) != c) a.set(h, v, ~c & 0x7FFF);
    });
}
