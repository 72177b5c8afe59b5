// Summed-area tables, rectangle means, cell mosaics and the block colour match.
//
// Every table is built in one pass: entry (y + 1, x + 1) = entry (y, x + 1) + the running sum of
// row y up to x. That is the same sum, modulo 2^32, as accumulating the rows first and adding the
// row above afterwards, and touches each entry once. The colour tables have a vector path (four
// pixels per step, chosen by the processor flag) beside a plain twin giving the same entries.
#include "checks/matching/integral_image.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/system/system_globals.h"

namespace {

// The x and y are cast to unsigned, so both must be non-negative; rows are stepped by rowBytes
// because they may carry padding after the last pixel.
const UInt8* tablePixelAt(const vImage_Buffer* b, long x, long y) {
    return static_cast<const UInt8*>(b->data) + std::size_t(y) * b->rowBytes + std::size_t(x) * 4;
}

bool tableSource(const vImage_Buffer* b) {
    return b && b->data && b->width > 0 && b->height > 0;
}

// The rectangle is half-open, so right may equal the width and bottom the height. Left and top are
// tested for being negative first, which makes the casts of right and bottom to an unsigned type
// sound.
bool insideBuffer(const vImage_Buffer* b, Rect r) {
    return tableSource(b) && r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           std::size_t(r.right) <= b->width && std::size_t(r.bottom) <= b->height;
}

// A table whose row 0 and column 0 are zero; the builder writes every other entry. (Not cleared
// as a whole: a large block comes back from the heap dirty, and clearing it costs as much as
// building the table.)
std::uint32_t* newTable(std::size_t w, std::size_t h, std::size_t planes) {
    // Each plane has one more column and one more row than the picture, and the planes lie end to
    // end in one block, so a single free releases them all.
    const std::size_t cols = w + 1, plane = cols * (h + 1);
    auto* t = static_cast<std::uint32_t*>(std::malloc(plane * planes * sizeof(std::uint32_t)));
    if (!t) return nullptr;
    for (std::size_t k = 0; k < planes; ++k) {
        std::uint32_t* p = t + k * plane;
        // The row builders read the entry above even for the first pixel row, and the four
        // look-ups of a sum read column 0, so both borders must hold zero before any row is built.
        std::fill(p, p + cols, 0u);
        for (std::size_t y = 1; y <= h; ++y) p[y * cols] = 0;
    }
    return t;
}

// One row of the four planes, plain: running sums of the row added to the row above.
void colourRowPlain(const UInt8* p, std::size_t w, std::uint32_t* o0, std::size_t plane) {
    // o0 points at column 1 of a table row in plane 0. The same entry of the next plane lies
    // exactly plane entries further on.
    std::uint32_t* o1 = o0 + plane;
    std::uint32_t* o2 = o1 + plane;
    std::uint32_t* o3 = o2 + plane;
    const std::size_t cols = w + 1;
    // The sums start again at zero for each row; what lies above comes in through o[x - cols], the
    // same column one table row up. With red values 10, 20 under entries 5, 9 the new entries are
    // 5 + 10 = 15 and 9 + 30 = 39.
    std::uint32_t s1 = 0, s2 = 0, s3 = 0;
    for (std::size_t x = 0; x < w; ++x, p += 4) {
        s1 += p[1];
        s2 += p[2];
        s3 += p[3];
        o0[x] = o0[x - cols] + s1 + s2 + s3;
        o1[x] = o1[x - cols] + s1;
        o2[x] = o2[x - cols] + s2;
        o3[x] = o3[x - cols] + s3;
    }
}

// The same four pixels at a time: each channel's bytes as 32-bit lanes, a prefix sum across the
// lanes, plus the running total of the pixels before; the sums are the plain twin's exactly.
void colourRowVector(const UInt8* p, std::size_t w, std::uint32_t* o0, std::size_t plane) {
    std::uint32_t* o1 = o0 + plane;
    std::uint32_t* o2 = o1 + plane;
    std::uint32_t* o3 = o2 + plane;
    const std::size_t cols = w + 1;
    // A pixel loaded as a little-endian 32-bit lane has alpha in its low byte, then red, green and
    // blue. A shift and this mask isolate red and green; blue needs no mask, as the logical shift
    // by 24 leaves nothing else.
    const __m128i low = _mm_set1_epi32(0xFF);
    __m128i c1 = _mm_setzero_si128(), c2 = c1, c3 = c1; // running totals in every lane
    // Adding the lanes shifted by one and then by two gives the running sums within the group: 1,
    // 2, 3, 4 becomes 1, 3, 5, 7 and then 1, 3, 6, 10.
    auto prefix = [](__m128i v) {
        v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
        return _mm_add_epi32(v, _mm_slli_si128(v, 8));
    };
    auto at = [](std::uint32_t* q) { return reinterpret_cast<__m128i*>(q); };
    std::size_t x = 0;
    // Only whole groups of four are taken, so the 16-byte load never reads beyond the last pixel
    // of the row. The loads and stores are the unaligned kind because the output starts at column
    // 1.
    for (; x + 4 <= w; x += 4, p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i r = _mm_add_epi32(prefix(_mm_and_si128(_mm_srli_epi32(v, 8), low)), c1);
        const __m128i g = _mm_add_epi32(prefix(_mm_and_si128(_mm_srli_epi32(v, 16), low)), c2);
        const __m128i b = _mm_add_epi32(prefix(_mm_srli_epi32(v, 24)), c3);
        // The highest lane holds the row total up to the group's last pixel. Copying it to all
        // four lanes lets the next group add it to each of its prefix sums.
        c1 = _mm_shuffle_epi32(r, 0xFF);
        c2 = _mm_shuffle_epi32(g, 0xFF);
        c3 = _mm_shuffle_epi32(b, 0xFF);
        const __m128i sum = _mm_add_epi32(_mm_add_epi32(r, g), b);
        _mm_storeu_si128(at(o0 + x), _mm_add_epi32(_mm_loadu_si128(at(o0 + x - cols)), sum));
        _mm_storeu_si128(at(o1 + x), _mm_add_epi32(_mm_loadu_si128(at(o1 + x - cols)), r));
        _mm_storeu_si128(at(o2 + x), _mm_add_epi32(_mm_loadu_si128(at(o2 + x - cols)), g));
        _mm_storeu_si128(at(o3 + x), _mm_add_epi32(_mm_loadu_si128(at(o3 + x - cols)), b));
    }
    // All lanes of the totals are equal here, so the lowest one carries the row sum on into the
    // plain loop for the last zero to three pixels.
    std::uint32_t s1 = std::uint32_t(_mm_cvtsi128_si32(c1)), s2 = std::uint32_t(_mm_cvtsi128_si32(c2)),
                  s3 = std::uint32_t(_mm_cvtsi128_si32(c3));
    for (; x < w; ++x, p += 4) {
        s1 += p[1];
        s2 += p[2];
        s3 += p[3];
        o0[x] = o0[x - cols] + s1 + s2 + s3;
        o1[x] = o1[x - cols] + s1;
        o2[x] = o2[x - cols] + s2;
        o3[x] = o3[x - cols] + s3;
    }
}

// Four planes (R + G + B, R, G, B) of the pixels of r.
std::uint32_t* colourTable(const vImage_Buffer* b, Rect r, bool vector) {
    // The rectangle must be non-empty and inside the buffer, which the callers check first;
    // negative extents would turn into huge unsigned sizes here.
    const std::size_t w = std::size_t(r.right - r.left), h = std::size_t(r.bottom - r.top), cols = w + 1;
    const std::size_t plane = cols * (h + 1);
    std::uint32_t* t = newTable(w, h, 4);
    if (!t) return nullptr;
    for (std::size_t y = 0; y < h; ++y) {
        const UInt8* p = tablePixelAt(b, r.left, long(y) + r.top);
        // Pixel row y fills table row y + 1 from column 1. For w = 3 and y = 1 this is entry 2 × 4
        // + 1 = 9 of the plane. Rows must be built from the top down, since each adds the finished
        // row above it.
        std::uint32_t* o0 = t + (y + 1) * cols + 1;
        if (vector)
            colourRowVector(p, w, o0, plane);
        else
            colourRowPlain(p, w, o0, plane);
    }
    return t;
}

// One plane of value(pixel address) over the w × h pixels whose first pixel is at origin, rows
// rowBytes apart and pixels stride bytes apart.
template <typename Value>
std::uint32_t* planeTable(const UInt8* origin, std::size_t rowBytes, std::size_t stride, std::size_t w,
                          std::size_t h, Value value) {
    // This works like the colour rows but with one plane, and it takes its size straight from the
    // arguments, so it has no need of a Rect and its 16-bit limits.
    const std::size_t cols = w + 1;
    std::uint32_t* t = newTable(w, h, 1);
    if (!t) return nullptr;
    for (std::size_t y = 0; y < h; ++y) {
        const UInt8* p = origin + y * rowBytes;
        std::uint32_t* o = t + (y + 1) * cols + 1;
        const std::uint32_t* a = o - cols;
        std::uint32_t s = 0;
        for (std::size_t x = 0; x < w; ++x, p += stride) {
            s += value(p);
            o[x] = a[x] + s;
        }
    }
    return t;
}

// The division is done per pixel and drops the remainder before anything is summed: 10, 10, 11
// gives 10. A grey sum can therefore be less than a third of the R + G + B plane's sum.
std::uint32_t greyThird(const UInt8* p) {
    return (std::uint32_t(p[1]) + p[2] + p[3]) / 3;
}

// Rect fields are 16 bits wide and run top, left, bottom, right, hence height before width. The
// clamp would cut a larger picture short, so IntegralImage_rgb asks fitsRect first and refuses
// such a picture.
Rect wholeOf(const vImage_Buffer* b) {
    return Rect{0, 0, short(std::min<vImagePixelCount>(b->height, 0x7FFF)),
                short(std::min<vImagePixelCount>(b->width, 0x7FFF))};
}

bool fitsRect(const vImage_Buffer* b) {
    return b->width <= 0x7FFF && b->height <= 0x7FFF;
}

// Sum over the pixel rectangle of a plane whose rows are cols entries apart.
std::uint32_t rectSum(const std::uint32_t* plane, std::size_t cols, long top, long left, long bottom,
                      long right) {
    // The corner above and left of the rectangle is subtracted twice, so it is added back once.
    // For the pixels 1, 2 over 3, 4 the lower row gives 0 + 10 - 3 - 0 = 7. Unsigned wrap-around
    // cancels out between the four terms.
    auto at = [&](long i, long j) { return plane[std::size_t(i) * cols + std::size_t(j)]; };
    return at(top, left) + at(bottom, right) - at(top, right) - at(bottom, left);
}

struct Hsl {
    float h, s, l;
};

// Inputs are fractions from 0 to 1; the hue comes back in degrees from 0 up to 360, the others as
// fractions. For (0.2, 0.4, 0.6) the lightness is 0.4, the saturation 0.4 / 0.8 = 0.5 and the hue
// (-0.2 / 0.4 + 4) × 60 = 210.
Hsl toHsl(float r, float g, float b) {
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    Hsl o{0, 0, (mx + mn) / 2};
    // A pure grey leaves with hue and saturation 0; going on would divide by a zero spread.
    if (mx == mn) return o;
    const float d = mx - mn;
    o.s = o.l <= 0.5f ? d / (mx + mn) : d / (2 - mx - mn);
    float h;
    if (mx == r)
        h = (g - b) / d;
    else if (mx == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    h *= 60;
    // Only a red maximum with more blue than green gives a negative angle, which is brought round
    // to just under 360.
    if (h < 0) h += 360;
    o.h = h;
    return o;
}

} // namespace

std::uint32_t* IntegralImage_rgb(const vImage_Buffer* buffer) {
    // A clipped table would no longer agree with the rows and columns that CreateiImageFromvImage
    // takes from the buffer, so an oversized picture gets no table at all.
    if (!tableSource(buffer) || !fitsRect(buffer)) return nullptr;
    return colourTable(buffer, wholeOf(buffer), gHasSSE != 0);
}

std::uint32_t* IntegralImageARGBInRect(const vImage_Buffer* buffer, Rect rect) {
    if (!insideBuffer(buffer, rect)) return nullptr;
    return colourTable(buffer, rect, gHasSSE != 0);
}

std::uint32_t* IntegralImage_gray(const vImage_Buffer* buffer) {
    if (!tableSource(buffer)) return nullptr;
    return planeTable(tablePixelAt(buffer, 0, 0), buffer->rowBytes, 4, buffer->width, buffer->height,
                      greyThird);
}

std::uint32_t* IntegralImageGrayInRect(const vImage_Buffer* buffer, Rect rect) {
    if (!insideBuffer(buffer, rect)) return nullptr;
    return planeTable(tablePixelAt(buffer, rect.left, rect.top), buffer->rowBytes, 4,
                      std::size_t(rect.right - rect.left), std::size_t(rect.bottom - rect.top), greyThird);
}

std::uint32_t* IntegralImage_color1(const vImage_Buffer* buffer, long stride, long offset) {
    // The empty-buffer test must come before the row test below, where width - 1 would wrap for a
    // width of 0. With width 10, stride 4 and offset 3 the last byte read is 3 + 36 = 39, so
    // rowBytes must be at least 40.
    if (!tableSource(buffer) || stride < 1 || offset < 0) return nullptr;
    // The last pixel's byte of a row must lie inside the row.
    if (std::size_t(offset) + (buffer->width - 1) * std::size_t(stride) >= buffer->rowBytes) return nullptr;
    return planeTable(static_cast<const UInt8*>(buffer->data) + offset, buffer->rowBytes, std::size_t(stride),
                      buffer->width, buffer->height, [](const UInt8* p) { return std::uint32_t(*p); });
}

void CreateiImageFromvImage(iImage_Buffer* record, const vImage_Buffer* buffer) {
    if (!record) return;
    // The old data pointer is overwritten without being freed, so a record that still owns a table
    // has to go through ReleaseIntegralImage first.
    record->data = IntegralImage_rgb(buffer);
    if (!record->data) return;
    record->rows = SInt32(buffer->height + 1);
    record->columns = SInt32(buffer->width + 1);
}

void CreateiImageFromvImageRect(iImage_Buffer* record, const vImage_Buffer* buffer, Rect rect) {
    if (!record) return;
    record->data = IntegralImageARGBInRect(buffer, rect);
    if (!record->data) return;
    record->rows = rect.bottom - rect.top + 1;
    record->columns = rect.right - rect.left + 1;
}

void ReleaseIntegralImage(iImage_Buffer* record) {
    if (!record) return;
    std::free(record->data);
    // Clearing the pointer makes a second release harmless, because free accepts null, and makes
    // getIntegralImageRGB and the match treat the record as having no table.
    record->data = nullptr;
    record->rows = 0;
    record->columns = 0;
}

void getIntegralImageRGB(const iImage_Buffer* record, Rect rect, UInt8* red, UInt8* green, UInt8* blue) {
    if (!record || !record->data) return;
    // Table columns number W + 1, so right < columns is the same as right <= W. The emptiness
    // tests also keep the area below from being zero.
    if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom ||
        rect.right >= record->columns || rect.bottom >= record->rows)
        return;
    const std::size_t cols = std::size_t(record->columns), plane = cols * std::size_t(record->rows);
    const std::uint32_t area = std::uint32_t(rect.right - rect.left) * std::uint32_t(rect.bottom - rect.top);
    UInt8* out[3] = {red, green, blue};
    // Plane 0 holds the combined sum, so the channels start at plane 1. Any of the three outputs
    // may be null and is then skipped.
    for (int k = 1; k <= 3; ++k) {
        std::uint32_t mean = rectSum(record->data + plane * std::size_t(k), cols, rect.top, rect.left,
                                     rect.bottom, rect.right) /
                             area;
        if (out[k - 1]) *out[k - 1] = UInt8(mean);
    }
}

namespace {

// Calls cell(index, R, G, B) for every cell of the n × n grid, in row order.
template <typename Cell> void forEachCellMean(const vImage_Buffer* buffer, long n, Cell cell) {
    if (n < 1 || !tableSource(buffer)) return;
    std::uint32_t* t = IntegralImage_rgb(buffer);
    if (!t) return;
    const long W = long(buffer->width), H = long(buffer->height);
    const std::size_t cols = std::size_t(W) + 1, plane = cols * std::size_t(H + 1);
    // The cell size stays fractional so that rounding errors do not add up along the grid. For W =
    // 10 and n = 4 it is 2.5: the cells start at 0, 2, 5, 8 and are 2 wide, which leaves columns 4
    // and 7 out.
    const float cw = float(W) / float(n), ch = float(H) / float(n);
    long index = 0;
    for (long r = 0; r < n; ++r)
        for (long c = 0; c < n; ++c, ++index) {
            long top = long(std::nearbyint(float(r) * ch)), left = long(std::nearbyint(float(c) * cw));
            long bottom = top + long(std::nearbyint(ch)), right = left + long(std::nearbyint(cw));
            // With more cells than pixels the rounded size can be 0, and the area would then be a
            // zero divisor.
            if (bottom <= top) bottom = top + 1;
            if (right <= left) right = left + 1;
            // The whole cell is moved back rather than cut, so left must be changed while right
            // still has its old value. For W = 2 and n = 8 the last cell is 2..3 and becomes 1..2.
            if (right > W) left -= right - W, right = W;
            if (bottom > H) top -= bottom - H, bottom = H;
            const std::uint32_t area = std::uint32_t((right - left) * (bottom - top));
            std::uint32_t m[3];
            for (int k = 0; k < 3; ++k)
                m[k] = rectSum(t + plane * std::size_t(k + 1), cols, top, left, bottom, right) / area;
            cell(index, m[0], m[1], m[2]);
        }
    std::free(t);
}

} // namespace

void getViamgeRGB(const vImage_Buffer* buffer, float* cells, long n) {
    if (!cells) return;
    // The caller provides room for 4 × n × n floats. When no table can be built they keep their
    // earlier contents.
    forEachCellMean(buffer, n, [&](long i, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        float* o = cells + 4 * i;
        o[0] = 0, o[1] = float(r), o[2] = float(g), o[3] = float(b);
    });
}

void getViamgeRGB(const vImage_Buffer* buffer, UInt8* mosaic, long n) {
    if (!mosaic) return;
    forEachCellMean(buffer, n, [&](long i, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        UInt8* o = mosaic + 4 * i;
        o[0] = 255, o[1] = UInt8(r), o[2] = UInt8(g), o[3] = UInt8(b);
    });
}

float IntegralImage_match(const iImage_Buffer* a, const iImage_Buffer* b, float level) {
    if (!a || !b || !a->data || !b->data) return 0.0f;
    // The sizes come from A alone, so for a larger B only its top left part of A's size is
    // compared.
    const long w = a->columns - 1, h = a->rows - 1;
    // An empty picture has no blocks; a smaller picture B would be read outside its table.
    if (w < 1 || h < 1 || b->columns < a->columns || b->rows < a->rows) return 0.0f;
    // A side below 48 is cut into 8-pixel blocks, a longer one into fifths. A width of 47 gives 5
    // blocks, the last running from 32 to 47; a width of 5 gives a single block of 5.
    long bx = w < 48 ? 8 : w / 5, by = h < 48 ? 8 : h / 5;
    bx = std::min(bx, w), by = std::min(by, h);
    const long nx = std::max(1L, w / bx), ny = std::max(1L, h / by);

    // A higher level is stricter. Level 5 gives similarity 0.9, hue about 23.3 degrees, saturation
    // about 0.075 and lightness ratio 1. From level 10 the similarity asked for is 1.2, which even
    // equal blocks cannot reach.
    const float s = std::clamp(level * 0.1f, -1.0f, 1.0f);
    const float tSim = 0.6f + 0.6f * s, tHue = 46.69189453125f * (1 - s), tSat = 0.1495361328125f * (1 - s),
                tLum = 2 * (1 - s);

    // Each picture needs its own row stride and plane size, because B's table may be larger than
    // A's.
    const std::size_t colsA = std::size_t(a->columns), planeA = colsA * std::size_t(a->rows);
    const std::size_t colsB = std::size_t(b->columns), planeB = colsB * std::size_t(b->rows);
    long mismatches = 0;
    for (long j = 0; j < ny; ++j)
        for (long i = 0; i < nx; ++i) {
            const long top = j * by, left = i * bx;
            // The last block of each row and column takes in the remainder of the division, so no
            // pixel of A is left out.
            const long bottom = j == ny - 1 ? h : top + by, right = i == nx - 1 ? w : left + bx;
            const float area = float((bottom - top) * (right - left));
            float ma[3], mb[3], d = 0;
            for (int k = 0; k < 3; ++k) {
                ma[k] =
                    float(rectSum(a->data + planeA * std::size_t(k + 1), colsA, top, left, bottom, right)) /
                    area;
                mb[k] =
                    float(rectSum(b->data + planeB * std::size_t(k + 1), colsB, top, left, bottom, right)) /
                    area;
                d += std::fabs(ma[k] - mb[k]);
            }
            // The three channel differences are summed and scaled, so at level 0 a block fails
            // here once they total more than about 153. Only blocks that pass go on to the hue
            // test.
            if (1 - d / 382.5f < tSim) {
                ++mismatches;
                continue;
            }
            const Hsl ha = toHsl(ma[0] / 255, ma[1] / 255, ma[2] / 255);
            const Hsl hb = toHsl(mb[0] / 255, mb[1] / 255, mb[2] / 255);
            const float dS = std::fabs(ha.s - hb.s);
            bool bad;
            // Hue means little for a nearly grey block, and toHsl reports 0 for an exact grey, so
            // only the saturations are compared.
            if (ha.s < 0.005f || hb.s < 0.005f) {
                bad = dS > tSat;
            } else {
                float dh = std::fabs(ha.h - hb.h);
                // Hue is a circle: 350 and 10 degrees differ by 340, which becomes 20.
                if (dh > 180) dh = 360 - dh;
                if (dh > tHue) {
                    // When both blocks are only weakly coloured a hue difference is forgiven if
                    // their lightness is close: 0.5 against 0.3 is a ratio of about 1.67, which
                    // passes at level 0.
                    if (ha.s < tSat && hb.s < tSat) {
                        const float hi = std::max(ha.l, hb.l), lo = std::min(ha.l, hb.l);
                        const float ratio = lo > 0 ? hi / lo : (hi > 0 ? INFINITY : 1.0f);
                        bad = ratio > tLum;
                    } else {
                        bad = true;
                    }
                } else {
                    bad = dS > tSat;
                }
            }
            if (bad) ++mismatches;
        }
    // A single failing block is enough for 0.
    return mismatches == 0 ? 1.0f : 0.0f;
}
