// Image difference. The plain loops are the reference; the SSE2 paths of the absolute mode (16 and
// 32 bits) keep per-column sums for one row of cells and add them into the cells once per row of
// cells.
#include "imaging/numeric/image_difference.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/pixels/pixel_area.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr SInt32 k5BitScale = 2112; // a 5-bit value repeated in bits 15-11 and 10-6
constexpr SInt32 k8BitScale = 256;

using q7n::px::mapOf;
using q7n::px::PixelArea;

bool mapsHold(const Rect& r, const Rect& b) {
    return RectInRect(&r, &b);
}

// The two maps and the areas compared, checked: same depth, both areas inside their maps.
struct Pair {
    PixelArea a, b;
    int left = 0, top = 0, left2 = 0, top2 = 0, width = 0, height = 0;
};

bool pairOf(PixMapHandle p1, PixMapHandle p2, const Rect* r, const Rect* r2, Pair& out) {
    if (!r || !r2 || !mapOf(p1, out.a) || !mapOf(p2, out.b) || out.a.depth() != out.b.depth()) return false;
    out.width = r->right - r->left;
    out.height = r->bottom - r->top;
    if (out.width <= 0 || out.height <= 0) return false;
    const Rect second{r2->top, r2->left, short(r2->top + out.height), short(r2->left + out.width)};
    if (!mapsHold(*r, out.a.bounds()) || !mapsHold(second, out.b.bounds())) return false;
    out.left = r->left, out.top = r->top, out.left2 = r2->left, out.top2 = r2->top;
    return true;
}

bool gridUsable(const DiffCell* c) {
    return c && c->diff && c->pictureRGB && c->captureRGB && c->cellWidth >= 1 && c->cellHeight >= 1 &&
           c->columns >= 1 && c->rows >= 1 && c->count == c->columns * c->rows && c->count <= kDiffCellMax;
}

void zeroGrid(DiffCell* c) {
    if (!c || !c->diff || !c->pictureRGB || !c->captureRGB) return;
    const std::size_t n = std::size_t(std::clamp<SInt32>(c->count, 0, kDiffCellMax));
    std::memset(c->diff, 0, n * sizeof(SInt32));
    std::memset(c->pictureRGB, 0, n * 3 * sizeof(SInt32));
    std::memset(c->captureRGB, 0, n * 3 * sizeof(SInt32));
}

int widen(int v) {
    return (v << 3) | (v >> 2);
}

struct Channels {
    int r, g, b;
};
Channels channels(const PixelArea& m, const UInt8* p) {
    if (m.depth() == 16) {
        const unsigned w = load16(p);
        return {int((w >> 10) & 31), int((w >> 5) & 31), int(w & 31)};
    }
    return {p[1], p[2], p[3]};
}

int pixelD(int depth, const Channels& x, const Channels& y) {
    const int dr = std::abs(y.r - x.r), dg = std::abs(y.g - x.g), db = std::abs(y.b - x.b);
    return depth == 16 ? widen(dr) + widen(dg) + widen(db) : dr + dg + db;
}

void writeDifference(int depth, UInt8* p, const Channels& x, const Channels& y) {
    const int dr = std::abs(y.r - x.r), dg = std::abs(y.g - x.g), db = std::abs(y.b - x.b);
    if (depth == 16) {
        const unsigned w = unsigned(dr << 10 | dg << 5 | db);
        p[0] = UInt8(w >> 8);
        p[1] = UInt8(w);
    } else {
        p[1] = UInt8(dr), p[2] = UInt8(dg), p[3] = UInt8(db);
    }
}

// The plain pass of both modes.
long subPlain(const Pair& p, DiffCell* cells, bool signedMode) {
    const int depth = p.a.depth();
    const SInt32 scale = depth == 16 ? k5BitScale : k8BitScale;
    long total = 0;
    for (int i = 0; i < p.height; ++i) {
        const int cellRow = std::min(i / cells->cellHeight, cells->rows - 1);
        const UInt8* s = p.a.at(p.left, p.top + i);
        UInt8* d = p.b.at(p.left2, p.top2 + i);
        for (int j = 0; j < p.width; ++j, s += depth / 8, d += depth / 8) {
            const int cell = cellRow * cells->columns + std::min(j / cells->cellWidth, cells->columns - 1);
            const Channels x = channels(p.a, s), y = channels(p.b, d);
            SInt32* pic = cells->pictureRGB + 3 * cell;
            SInt32* cap = cells->captureRGB + 3 * cell;
            pic[0] += x.r * scale, pic[1] += x.g * scale, pic[2] += x.b * scale;
            cap[0] += y.r * scale, cap[1] += y.g * scale, cap[2] += y.b * scale;
            int v;
            if (signedMode) {
                const int sum = (y.r - x.r) + (y.g - x.g) + (y.b - x.b);
                v = depth == 16 ? 8 * sum : sum;
            } else {
                v = pixelD(depth, x, y);
            }
            cells->diff[cell] += v;
            total += v;
            writeDifference(depth, d, x, y);
        }
    }
    return total;
}

// Seven planes of per-column sums of one row of cells: first red, green, blue; second red, green,
// blue; D. Held in 32 bits, so cells of any height cannot wrap. A vector pass adds into them row by
// row and flushes them into the cells when it leaves a row of cells.
class ColumnSums {
public:
    ColumnSums(int width, std::size_t slack) : width_(width), planes_(7 * (std::size_t(width) + slack), 0) {
        for (std::size_t k = 0; k < 7; ++k) plane[k] = planes_.data() + k * (std::size_t(width) + slack);
    }
    // After picture row i: the sums go into the cells (channels times scale) when the row ends a
    // row of cells or the rectangle; the difference total flushed, or 0.
    long endRow(DiffCell* cells, int i, int height, SInt32 scale) {
        const int cellRow = std::min(i / cells->cellHeight, cells->rows - 1);
        if (i + 1 != height && std::min((i + 1) / cells->cellHeight, cells->rows - 1) == cellRow) return 0;
        long total = 0;
        for (int j = 0; j < width_; ++j) {
            const int cell = cellRow * cells->columns + std::min(j / cells->cellWidth, cells->columns - 1);
            SInt32* pic = cells->pictureRGB + 3 * cell;
            SInt32* cap = cells->captureRGB + 3 * cell;
            for (int c = 0; c < 3; ++c) {
                pic[c] += plane[c][j] * scale;
                cap[c] += plane[3 + c][j] * scale;
            }
            cells->diff[cell] += plane[6][j];
            total += plane[6][j];
        }
        std::fill(planes_.begin(), planes_.end(), 0);
        return total;
    }
    SInt32* plane[7];

private:
    int width_;
    std::vector<SInt32> planes_;
};

// One group of 16 bytes of a row of each picture, from a and into b: whole loads and a whole store
// inside the rectangle; the last, shorter group goes through buffers whose lanes past the rectangle
// are zero, so that nothing past it is read or written.
class PixelGroup {
public:
    PixelGroup(const UInt8* from, UInt8* into, std::size_t bytes) : into_(into), bytes_(bytes) {
        if (bytes_ == 16) {
            a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(into));
            return;
        }
        std::memcpy(ta_, from, bytes_);
        std::memcpy(tb_, into, bytes_);
        a = _mm_load_si128(reinterpret_cast<const __m128i*>(ta_));
        b = _mm_load_si128(reinterpret_cast<const __m128i*>(tb_));
    }
    void store(__m128i v) {
        if (bytes_ == 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(into_), v);
            return;
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(tb_), v);
        std::memcpy(into_, tb_, bytes_);
    }
    __m128i a, b;

private:
    UInt8* into_;
    std::size_t bytes_;
    alignas(16) UInt8 ta_[16] = {};
    alignas(16) UInt8 tb_[16] = {};
};

// The vector pass of the 16-bit absolute mode.
long subVector16(const Pair& p, DiffCell* cells) {
    const int w = p.width;
    ColumnSums sums(w, 8);
    SInt32* const* plane = sums.plane;
    const __m128i m31 = _mm_set1_epi16(31);
    const __m128i zero = _mm_setzero_si128();
    __m128i lanes = _mm_setzero_si128();
    auto swap16 = [](__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); };
    auto absDiff = [](__m128i a, __m128i b) {
        return _mm_max_epi16(_mm_sub_epi16(a, b), _mm_sub_epi16(b, a));
    };
    auto widen8 = [](__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 3), _mm_srli_epi16(v, 2)); };
    auto addPlane = [&](SInt32* col, __m128i v) {
        __m128i lo = _mm_unpacklo_epi16(v, zero), hi = _mm_unpackhi_epi16(v, zero);
        __m128i* q = reinterpret_cast<__m128i*>(col);
        _mm_storeu_si128(q, _mm_add_epi32(_mm_loadu_si128(q), lo));
        _mm_storeu_si128(q + 1, _mm_add_epi32(_mm_loadu_si128(q + 1), hi));
        return _mm_add_epi32(lo, hi);
    };
    for (int i = 0; i < p.height; ++i) {
        const UInt8* s = p.a.at(p.left, p.top + i);
        UInt8* d = p.b.at(p.left2, p.top2 + i);
        for (int j = 0; j < w; j += 8) {
            PixelGroup group(s + 2 * j, d + 2 * j, std::size_t(std::min(8, w - j)) * 2);
            const __m128i va = swap16(group.a), vb = swap16(group.b);
            const __m128i r1 = _mm_and_si128(_mm_srli_epi16(va, 10), m31),
                          g1 = _mm_and_si128(_mm_srli_epi16(va, 5), m31), b1 = _mm_and_si128(va, m31);
            const __m128i r2 = _mm_and_si128(_mm_srli_epi16(vb, 10), m31),
                          g2 = _mm_and_si128(_mm_srli_epi16(vb, 5), m31), b2 = _mm_and_si128(vb, m31);
            const __m128i dr = absDiff(r1, r2), dg = absDiff(g1, g2), db = absDiff(b1, b2);
            addPlane(plane[0] + j, r1);
            addPlane(plane[1] + j, g1);
            addPlane(plane[2] + j, b1);
            addPlane(plane[3] + j, r2);
            addPlane(plane[4] + j, g2);
            addPlane(plane[5] + j, b2);
            const __m128i dsum = _mm_add_epi16(_mm_add_epi16(widen8(dr), widen8(dg)), widen8(db));
            lanes = _mm_add_epi32(lanes, addPlane(plane[6] + j, dsum));
            const __m128i pix =
                swap16(_mm_or_si128(_mm_or_si128(_mm_slli_epi16(dr, 10), _mm_slli_epi16(dg, 5)), db));
            group.store(pix);
        }
        sums.endRow(cells, i, p.height, k5BitScale);
    }
    alignas(16) SInt32 t[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(t), lanes);
    return long(t[0]) + t[1] + t[2] + t[3];
}

// The vector pass of the 32-bit absolute mode, four pixels at a time. Per-column sums as in the
// 16-bit pass; the total is taken from the difference column sums as each row of cells is flushed,
// in the plain pass's width, so that a large rectangle cannot wrap a 32-bit lane.
long subVector32(const Pair& p, DiffCell* cells) {
    const int w = p.width;
    ColumnSums sums(w, 4);
    SInt32* const* plane = sums.plane;
    // Pixels in memory are A, R, G, B; loaded as little-endian 32-bit lanes, alpha is the low byte.
    const __m128i m255 = _mm_set1_epi32(0xFF); // a channel's byte, and the alpha byte of a pixel
    long total = 0;
    auto addPlane = [](SInt32* col, __m128i v) {
        __m128i* q = reinterpret_cast<__m128i*>(col);
        _mm_storeu_si128(q, _mm_add_epi32(_mm_loadu_si128(q), v));
    };
    for (int i = 0; i < p.height; ++i) {
        const UInt8* s = p.a.at(p.left, p.top + i);
        UInt8* d = p.b.at(p.left2, p.top2 + i);
        for (int j = 0; j < w; j += 4) {
            PixelGroup group(s + 4 * j, d + 4 * j, std::size_t(std::min(4, w - j)) * 4);
            const __m128i va = group.a, vb = group.b;
            // Byte-wise absolute differences; the alpha byte of the second picture is kept.
            const __m128i diff = _mm_or_si128(_mm_subs_epu8(va, vb), _mm_subs_epu8(vb, va));
            const __m128i pix = _mm_or_si128(_mm_and_si128(vb, m255), _mm_andnot_si128(m255, diff));
            const __m128i r1 = _mm_and_si128(_mm_srli_epi32(va, 8), m255),
                          g1 = _mm_and_si128(_mm_srli_epi32(va, 16), m255), b1 = _mm_srli_epi32(va, 24);
            const __m128i r2 = _mm_and_si128(_mm_srli_epi32(vb, 8), m255),
                          g2 = _mm_and_si128(_mm_srli_epi32(vb, 16), m255), b2 = _mm_srli_epi32(vb, 24);
            const __m128i dsum = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(_mm_srli_epi32(diff, 8), m255),
                                                             _mm_and_si128(_mm_srli_epi32(diff, 16), m255)),
                                               _mm_srli_epi32(diff, 24));
            addPlane(plane[0] + j, r1);
            addPlane(plane[1] + j, g1);
            addPlane(plane[2] + j, b1);
            addPlane(plane[3] + j, r2);
            addPlane(plane[4] + j, g2);
            addPlane(plane[5] + j, b2);
            addPlane(plane[6] + j, dsum);
            group.store(pix);
        }
        total += sums.endRow(cells, i, p.height, k8BitScale);
    }
    return total;
}

} // namespace

namespace q7n::imaging {

long subBitsAbs(PixMapHandle picture, PixMapHandle capture, const Rect* rect, const Rect* rect2,
                DiffCell* cells, bool vector) {
    if (!gridUsable(cells)) return 0;
    zeroGrid(cells);
    Pair p;
    if (!pairOf(picture, capture, rect, rect2, p)) return 0;
    if (vector && p.a.depth() == 16) return subVector16(p, cells);
    if (vector && p.a.depth() == 32) return subVector32(p, cells);
    return subPlain(p, cells, false);
}

} // namespace q7n::imaging

long SubBits(PixMapHandle picture, PixMapHandle capture, const Rect* rect, const Rect* rect2, short,
             long signedMode, DiffCell* cells) {
    if (signedMode) return SubBits_not_ABS(picture, capture, rect, rect2, cells);
    return q7n::imaging::subBitsAbs(picture, capture, rect, rect2, cells, gHasSSE != 0);
}

long SubBits_not_ABS(PixMapHandle picture, PixMapHandle capture, const Rect* rect, const Rect* rect2,
                     DiffCell* cells) {
    if (!gridUsable(cells)) return 0;
    zeroGrid(cells);
    Pair p;
    if (!pairOf(picture, capture, rect, rect2, p)) return 0;
    const long total = subPlain(p, cells, true);
    for (SInt32 i = 0; i < cells->count; ++i) cells->diff[i] = std::abs(cells->diff[i]);
    return std::labs(total);
}

long SubBitsBW(PixMapHandle picture, PixMapHandle capture, const Rect* rect, const Rect* rect2, short unused,
               long signedMode, DiffCell* cells) {
    return SubBits(picture, capture, rect, rect2, unused, signedMode, cells);
}

long SubBits2(PixMapHandle picture, PixMapHandle capture, const Rect* rect, const Rect* rect2) {
    Pair p;
    if (!pairOf(picture, capture, rect, rect2, p)) return 0;
    long total = 0;
    const int bpp = p.a.depth() / 8;
    for (int i = 0; i < p.height; ++i) {
        const UInt8* s = p.a.at(p.left, p.top + i);
        const UInt8* d = p.b.at(p.left2, p.top2 + i);
        for (int j = 0; j < p.width; ++j)
            total += pixelD(p.a.depth(), channels(p.a, s + j * bpp), channels(p.b, d + j * bpp));
    }
    return total;
}

long SubBits3(PixMapHandle picture, PixMapHandle capture, const Rect* rect, const Rect* rect2, long stepX,
              long stepY, long limit) {
    Pair p;
    if (!pairOf(picture, capture, rect, rect2, p) || stepX <= 0 || stepY <= 0) return 0;
    const int midX = (rect->left + rect->right) / 2, midY = (rect->top + rect->bottom) / 2;
    long q[4] = {0, 0, 0, 0};
    long total = 0;
    const int bpp = p.a.depth() / 8;
    for (long y = rect->top; y < rect->bottom; y += stepY) {
        const UInt8* s = p.a.at(rect->left, int(y));
        const UInt8* d = p.b.at(p.left2, int(p.top2 + (y - rect->top)));
        for (long x = rect->left; x < rect->right; x += stepX) {
            const long off = (x - rect->left) * bpp;
            const int D = pixelD(p.a.depth(), channels(p.a, s + off), channels(p.b, d + off));
            q[(y > midY ? 2 : 0) + (x > midX ? 1 : 0)] += D;
            total += D;
            if (total > limit) return total + 10000;
        }
    }
    return total + std::labs(q[0] - q[3]) + std::labs(q[1] - q[2]);
}

long CountWhiteThresholdose(GWorldPtr world, Rect rect, short percent) {
    PixelArea m;
    if (!world || !mapOf(GetGWorldPixMap(world), m)) return 0;
    Rect r{};
    if (!SectRect(&rect, &m.bounds(), &r)) return 0; // only pixels the world has are counted
    const long threshold = m.depth() == 16 ? long(percent) * 93 / 100 : long(percent) * 765 / 100;
    long count = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        const UInt8* p = m.at(r.left, y);
        for (int x = r.left; x < r.right; ++x, p += m.depth() / 8) {
            const Channels c = channels(m, p);
            count += (c.r + c.g + c.b) > threshold;
        }
    }
    return count;
}
