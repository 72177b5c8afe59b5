// The right-angle turn: edge energy at trial angles, a coarse scan in both directions on a small
// copy and two fine levels in the clearer direction on a larger copy.
//
// Buffers here are 32-bit ARGB blocks of std::malloc; each is owned by one Block and freed with it.
#include "checks/matching/right_angle_turn.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "checks/matching/filters.h"
#include "imaging/pixels/pixel_area.h"
#include "platform/toolbox/quickdraw.h"

namespace {

float gTurnLimit = 0.05f;

// The edge filters: a second difference at a spacing of two pixels across the columns (edges that
// run down the image) or across the rows, smoothed 1-2-1 along the edge, halved (rounding half up)
// and clipped to 0..255. As kernels, across the columns
//     -1 0 2 0 -1 / -2 0 4 0 -2 / -1 0 2 0 -1
// and its transpose across the rows, with the image's edge repeated outwards. Either polarity of a
// step leaves its positive half on the step's bright side, so light and dark edges both count. The
// spacing of two keeps the response off the finest detail, which the bilinear turn softens at
// every angle but 0: a filter of neighbouring pixels would favour the unturned picture.
//
// The filter, the erosion and the profile run in tight loops of their own, one pass each, on the
// three colour bytes: they are measured at 60 angles per call.

std::uint8_t* rowOf(const vImage_Buffer& b, std::size_t y) {
    return static_cast<std::uint8_t*>(b.data) + y * b.rowBytes;
}

// d[i] = 2 p[i] - a[i] - c[i] over n bytes: the second difference of three rows (or of a row and
// its neighbours two pixels away).
void secondDifference(std::int16_t* __restrict d, const std::uint8_t* __restrict p,
                      const std::uint8_t* __restrict a, const std::uint8_t* __restrict c, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) d[i] = std::int16_t(2 * p[i] - a[i] - c[i]);
}

// o[i] = the halved (half up), clipped sum a[i] + 2 m[i] + b[i].
void smoothedHalf(std::uint8_t* __restrict o, const std::int16_t* __restrict a,
                  const std::int16_t* __restrict m, const std::int16_t* __restrict b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const int sum = (a[i] + 2 * m[i] + b[i] + 1) >> 1;
        o[i] = std::uint8_t(sum < 0 ? 0 : sum > 255 ? 255 : sum);
    }
}

// The edge response of `from` into `to` (same size), on all four bytes of a pixel (alpha, equal
// everywhere after the turn, comes out 0).
void edgeResponse(const vImage_Buffer& from, const vImage_Buffer& to, bool columns) {
    const long w = long(from.width), h = long(from.height);
    const std::size_t rowLen = std::size_t(w) * 4;
    // The second differences, before the smoothing along the edge.
    thread_local std::vector<std::int16_t> diff;
    diff.resize(rowLen * std::size_t(h));
    for (long y = 0; y < h; ++y) {
        const std::uint8_t* p = rowOf(from, std::size_t(y));
        std::int16_t* d = diff.data() + std::size_t(y) * rowLen;
        if (columns) {
            // The pixels two columns away, the edge pixel repeated outwards.
            for (long x = 0; x < w; ++x) {
                if (x >= 2 && x + 2 < w) {
                    const long last = w - 2;
                    secondDifference(d + 4 * x, p + 4 * x, p + 4 * (x - 2), p + 4 * (x + 2),
                                     std::size_t(last - x) * 4);
                    x = last - 1;
                    continue;
                }
                secondDifference(d + 4 * x, p + 4 * x, p + 4 * std::max(x - 2, 0L),
                                 p + 4 * std::min(x + 2, w - 1), 4);
            }
        } else {
            secondDifference(d, p, rowOf(from, std::size_t(std::max(y - 2, 0L))),
                             rowOf(from, std::size_t(std::min(y + 2, h - 1))), rowLen);
        }
    }
    for (long y = 0; y < h; ++y) {
        const std::int16_t* mid = diff.data() + std::size_t(y) * rowLen;
        std::uint8_t* o = rowOf(to, std::size_t(y));
        if (columns) {
            smoothedHalf(o, diff.data() + std::size_t(std::max(y - 1, 0L)) * rowLen, mid,
                         diff.data() + std::size_t(std::min(y + 1, h - 1)) * rowLen, rowLen);
        } else if (w == 1) {
            smoothedHalf(o, mid, mid, mid, 4);
        } else {
            smoothedHalf(o, mid, mid, mid + 4, 4);
            if (w > 2) smoothedHalf(o + 4, mid, mid + 4, mid + 8, std::size_t(w - 2) * 4);
            smoothedHalf(o + 4 * (w - 1), mid + 4 * (w - 2), mid + 4 * (w - 1), mid + 4 * (w - 1), 4);
        }
    }
}

// o[i] = min(o[i], p[i]) over n bytes of two different buffers (so that the loop is vectorised).
void minInto(std::uint8_t* __restrict o, const std::uint8_t* __restrict p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) o[i] = p[i] < o[i] ? p[i] : o[i];
}

// The smallest of the k pixels centred on each pixel along the columns (or rows), of the pixels
// inside the image, into `to`.
void erodeAlong(const vImage_Buffer& from, const vImage_Buffer& to, bool columns, int k) {
    const long w = long(from.width), h = long(from.height), half = k / 2;
    const std::size_t bytes = std::size_t(w) * 4;
    for (long y = 0; y < h; ++y) {
        std::uint8_t* o = rowOf(to, std::size_t(y));
        std::memcpy(o, rowOf(from, std::size_t(y)), bytes);
        if (columns) {
            for (long r = std::max(y - half, 0L); r <= std::min(y + half, h - 1); ++r) {
                minInto(o, rowOf(from, std::size_t(r)), bytes);
            }
        } else {
            const std::uint8_t* p = rowOf(from, std::size_t(y));
            for (long dx = -half; dx <= half; ++dx) {
                const long first = std::max(0L, -dx), last = std::min(w, w - dx);
                if (last <= first) continue;
                minInto(o + 4 * first, p + 4 * (first + dx), std::size_t(last - first) * 4);
            }
        }
    }
}

struct Block {
    vImage_Buffer b{};
    Block() = default;
    Block(vImagePixelCount w, vImagePixelCount h) {
        const std::size_t rowBytes = (std::size_t(w) * 4 + 15) & ~std::size_t(15);
        void* p = std::calloc(std::size_t(h) * rowBytes, 1);
        if (p) b = vImage_Buffer{p, h, w, rowBytes};
    }
    ~Block() { std::free(b.data); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    bool ok() const { return b.data != nullptr; }
};

// The statistics of one direction over one level.
struct EdgeStats {
    long lowest = std::numeric_limits<std::int32_t>::max();
    unsigned long highest = 0;
    float angleOfHighest = 0;

    void reset(float angle) { *this = EdgeStats{std::numeric_limits<std::int32_t>::max(), 0, angle}; }
    void add(unsigned long count, float angle) {
        lowest = std::min(lowest, long(std::min<unsigned long>(count, std::numeric_limits<long>::max())));
        if (count > highest) {
            highest = count;
            angleOfHighest = angle;
        }
    }
    float ratio() const { return float(double(lowest) / double(highest == 0 ? 1 : highest)); }
};

struct Level {
    float first;
    float bound;
    float step;
};
constexpr Level kCoarse{-20.0f, 21.0f, 2.0f};
constexpr std::array<Level, 2> kFine{{{-2.0f, 3.0f, 0.5f}, {-1.0f, 1.0f, 0.25f}}};

template <class F> void forEachOffset(const Level& level, F f) {
    for (int i = 0;; ++i) {
        const float offset = level.first + float(i) * level.step;
        if (offset >= level.bound) break;
        f(offset);
    }
}

// Length of the straight run an edge must have: 5 % of the size, odd, 3 to 21.
int runLength(vImagePixelCount size) {
    int k = int(0.05 * double(size));
    if (k % 2 == 0) ++k;
    return std::clamp(k, 3, 21);
}

void copyPixels(const vImage_Buffer& from, const vImage_Buffer& to) {
    for (vImagePixelCount y = 0; y < from.height; ++y)
        std::memcpy(static_cast<std::uint8_t*>(to.data) + y * to.rowBytes,
                    static_cast<const std::uint8_t*>(from.data) + y * from.rowBytes,
                    std::size_t(from.width) * 4);
}

// A scaled, blurred copy of the source; null when memory is short.
std::unique_ptr<Block> makeCopy(const vImage_Buffer& source, double scale) {
    const auto w = vImagePixelCount(std::max(1.0, std::floor(double(source.width) * scale)));
    const auto h = vImagePixelCount(std::max(1.0, std::floor(double(source.height) * scale)));
    auto copy = std::make_unique<Block>(w, h);
    if (!copy->ok()) return nullptr;
    if (w == source.width && h == source.height)
        copyPixels(source, copy->b);
    else
        vImageScale_ARGB8888(&source, &copy->b, nullptr, kvImageNoFlags);
    vImageBlur(&copy->b, 3);
    return copy;
}

} // namespace

void setTurn2RightAngleLimit(float limit) {
    gTurnLimit = limit;
}

float getTurn2RightAngleLimit() {
    return gTurnLimit;
}

Boolean GWorld2vImage_Buffer16(GWorldPtr world, Rect rect, vImage_Buffer* out) {
    if (!out) return false;
    *out = vImage_Buffer{};
    q7n::px::PixelArea area;
    if (!world || !q7n::px::areaOf(GetGWorldPixMap(world), rect, area) || area.empty()) return false;
    const auto w = vImagePixelCount(area.width()), h = vImagePixelCount(area.height());
    if (area.depth() == 32) {
        *out = vImage_Buffer{area.at(area.r.left, area.r.top), h, w, std::size_t(area.pb.rowBytes)};
        return false;
    }
    const std::size_t rowBytes = (std::size_t(w) * 4 + 15) & ~std::size_t(15);
    auto* block = static_cast<std::uint8_t*>(std::malloc(std::size_t(h) * rowBytes));
    if (!block) return false;
    for (int v = 0; v < area.height(); ++v) {
        std::uint8_t* d = block + std::size_t(v) * rowBytes;
        for (int h16 = 0; h16 < area.width(); ++h16, d += 4) {
            const UInt32 p = area.get(area.r.left + h16, area.r.top + v);
            d[0] = 255;
            d[1] = std::uint8_t((p >> 7) & 0xF8);
            d[2] = std::uint8_t((p >> 2) & 0xF8);
            d[3] = std::uint8_t((p << 3) & 0xFF);
        }
    }
    *out = vImage_Buffer{block, h, w, rowBytes};
    return true;
}

unsigned long getEdgeCount(const vImage_Buffer* source, vImage_Buffer* rotated, vImage_Buffer* scratch,
                           float angle, int direction, float trimX, float trimY) {
    if (!source || !rotated || !scratch || !source->data || !rotated->data || !scratch->data) return 0;
    if (rotated->width != scratch->width || rotated->height != scratch->height) return 0;
    const Pixel_8888 black = {255, 0, 0, 0};
    const float radians = float(double(angle) * 3.141592653589793 / 180.0);
    vImageRotate_ARGB8888(source, rotated, nullptr, radians, black, kvImageBackgroundColorFill);

    const bool columns = direction == 1;
    edgeResponse(*rotated, *scratch, columns);
    erodeAlong(*scratch, *rotated, columns, runLength(columns ? scratch->width : scratch->height));

    const long width = long(rotated->width), height = long(rotated->height);
    long left = 0, top = 0, right = width, bottom = height;
    if (trimX != 0 && trimY != 0) {
        const long dx = long(trimX * float(width)), dy = long(trimY * float(width));
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
    }
    // The profile of the rectangle's column (or row) sums, and its variation from each column (or
    // row) to the next: edges that run straight along the columns pile up in single columns, a
    // slant of a fraction of a degree already spreads them. The plain total of the profile would not
    // change with the angle at all once the edges outlast the erosion.
    if (right <= left || bottom <= top) return 0;
    thread_local std::vector<unsigned long> profile;
    profile.assign(std::size_t(columns ? right - left : bottom - top), 0);
    for (long y = top; y < bottom; ++y) {
        const std::uint8_t* p = rowOf(*rotated, std::size_t(y));
        unsigned long rowSum = 0;
        for (long x = left; x < right; ++x) {
            const unsigned v = unsigned(p[4 * x + 1] + p[4 * x + 2] + p[4 * x + 3]);
            if (columns)
                profile[std::size_t(x - left)] += v;
            else
                rowSum += v;
        }
        if (!columns) profile[std::size_t(y - top)] = rowSum;
    }
    unsigned long total = 0;
    for (std::size_t i = 0; i + 1 < profile.size(); ++i)
        total += profile[i] > profile[i + 1] ? profile[i] - profile[i + 1] : profile[i + 1] - profile[i];
    return total;
}

float Turn2RightAngle(GWorldPtr world, Rect rect, short qualityOnly) {
    vImage_Buffer source{};
    const bool converted = GWorld2vImage_Buffer16(world, rect, &source);
    struct Owned {
        void* p;
        ~Owned() { std::free(p); }
    } ownedSource{converted ? source.data : nullptr};
    if (!source.data) return 0;

    const Rect bounds = (**GetGWorldPixMap(world)).bounds;
    const bool whole = EqualRect(&rect, &bounds);
    const std::unique_ptr<Block> smallCopy = makeCopy(source, whole ? 0.125 : 0.5);
    const std::unique_ptr<Block> largeCopy = makeCopy(source, whole ? 0.25 : 1.0);
    if (!smallCopy || !largeCopy) return 0;
    const Block& small = *smallCopy;
    const Block& large = *largeCopy;
    Block smallTurned(small.b.width, small.b.height), smallScratch(small.b.width, small.b.height);
    Block largeTurned(large.b.width, large.b.height), largeScratch(large.b.width, large.b.height);
    if (!smallTurned.ok() || !smallScratch.ok() || !largeTurned.ok() || !largeScratch.ok()) return 0;
    const float trimX = whole ? 0.055f : 0.0f, trimY = whole ? 0.17f : 0.0f;

    std::array<EdgeStats, 2> stats{};
    forEachOffset(kCoarse, [&](float offset) {
        for (int d = 0; d < 2; ++d)
            stats[std::size_t(d)].add(
                getEdgeCount(&small.b, &smallTurned.b, &smallScratch.b, offset, d, trimX, trimY), offset);
    });
    const float r0 = stats[0].ratio(), r1 = stats[1].ratio();
    const int chosen = r1 <= r0 ? 1 : 0;
    const float m = std::min(r0, r1);
    if (qualityOnly) return m;
    if (m == 0 || m > gTurnLimit) return 0;

    float theta = r0 < r1 ? stats[0].angleOfHighest : stats[1].angleOfHighest;
    for (const Level& level : kFine) {
        EdgeStats fine;
        fine.reset(theta);
        const float base = theta;
        forEachOffset(level, [&](float offset) {
            fine.add(
                getEdgeCount(&large.b, &largeTurned.b, &largeScratch.b, base + offset, chosen, trimX, trimY),
                base + offset);
        });
        theta = fine.angleOfHighest;
    }
    return theta;
}
