// Histogram and profile scores of two pictures, and the spiral block-sum search.
#include "checks/matching/integral_image_match.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "checks/matching/buffer_bridge.h"
#include "checks/matching/filters.h"
#include "checks/matching/integral_image.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"

namespace {

// The 32 data bins have 8 spare ones on either side. histogramScore shifts by at most 3 bins and
// reads from bin 5 up to bin 45, so its indexes stay inside the array.
constexpr int kBins = 48;
using Histogram = std::array<std::array<std::uint32_t, kBins>, 3>;

const UInt8* histPixelAt(const vImage_Buffer* b, std::size_t x, std::size_t y) {
    return static_cast<const UInt8*>(b->data) + y * b->rowBytes + x * 4;
}

// Both pictures present and not empty, b at least as large as a.
bool comparable(const vImage_Buffer* a, const vImage_Buffer* b) {
    return a && b && a->data && b->data && a->width > 0 && a->height > 0 && b->width >= a->width &&
           b->height >= a->height;
}

// Value v counts in bin 8 + (v >> 3): bins 8..39 hold data, the rest stay empty.
Histogram histogramOf(const vImage_Buffer* p, std::size_t w, std::size_t h) {
    // Both pictures are counted over the size passed in, which is A's, so their histograms have
    // equal totals. Alpha is skipped by c + 1; a value of 200 lands in bin 8 + 25 = 33.
    Histogram hist{};
    for (std::size_t y = 0; y < h; ++y) {
        const UInt8* px = histPixelAt(p, 0, y);
        for (std::size_t x = 0; x < w; ++x, px += 4)
            for (int c = 0; c < 3; ++c) ++hist[std::size_t(c)][std::size_t(8 + (px[c + 1] >> 3))];
    }
    return hist;
}

float histogramScore(const vImage_Buffer* a, const vImage_Buffer* b) {
    const std::size_t w = a->width, h = a->height;
    const Histogram ha = histogramOf(a, w, h), hb = histogramOf(b, w, h);
    const std::uint32_t n = std::uint32_t(w * h);
    bool counts[3];
    int total = 0;
    for (int c = 0; c < 3; ++c) {
        // A channel is left out when every counted pixel of B has a value from 0 to 7 there. Each
        // channel kept adds 2 to the weight, the largest difference two histograms of n pixels can
        // have after division by n.
        counts[c] = hb[std::size_t(c)][8] != n;
        if (counts[c]) total += 2;
    }
    // Every channel left out: nothing to compare, and no weight to divide by.
    if (total == 0) return 0.0f;

    // g counts the outermost bin pairs, k and 47 - k, that are empty in both pictures for every
    // counted channel. If all values lie from 16 to 239, bins 8, 9, 38 and 39 are empty and g is
    // 2.
    int g = 0;
    for (int k = 8; k <= 23; ++k) {
        bool empty = true;
        for (int c = 0; c < 3 && empty; ++c)
            if (counts[c])
                empty =
                    ha[std::size_t(c)][std::size_t(k)] == 0 && ha[std::size_t(c)][std::size_t(47 - k)] == 0 &&
                    hb[std::size_t(c)][std::size_t(k)] == 0 && hb[std::size_t(c)][std::size_t(47 - k)] == 0;
        if (!empty) break;
        ++g;
    }
    const int range = std::min(g, 3);
    float best = 1000.0f;
    // Each shift j compares A's bin with B's bin j places higher, which forgives a brightness
    // offset of about 8 per bin. Keeping j within g matters: a positive shift skips B's lowest j
    // data bins, and those are then known to be empty.
    for (int j = -range; j <= range; ++j) {
        float d = 0;
        for (int c = 0; c < 3; ++c) {
            if (!counts[c]) continue;
            // The extra |j| steps carry a negative shift up to B's last data bin, 39.
            for (int t = 0; t <= std::abs(j) + 31; ++t)
                d += float(std::abs(long(ha[std::size_t(c)][std::size_t(8 + t)]) -
                                    long(hb[std::size_t(c)][std::size_t(8 + j + t)]))) /
                     float(n);
        }
        best = std::min(best, d);
    }
    // Shift 0 is always tried and its difference is at most total, so the score lies between 0 and
    // 1, with 1 for equal histograms.
    return 1.0f - best / float(total);
}

// Row and column profiles of the grey (R + G + B) / 3 over w × h pixels.
void profilesOf(const vImage_Buffer* p, std::size_t w, std::size_t h, std::vector<float>& rows,
                std::vector<float>& cols) {
    // The vectors are resized and zeroed here, so earlier contents do not matter. The grey keeps
    // its fraction, unlike the whole-number grey of the summed-area tables.
    rows.assign(h, 0.0f);
    cols.assign(w, 0.0f);
    for (std::size_t y = 0; y < h; ++y) {
        const UInt8* px = histPixelAt(p, 0, y);
        for (std::size_t x = 0; x < w; ++x, px += 4) {
            const float g = float(int(px[1]) + px[2] + px[3]) / 3.0f;
            rows[y] += g;
            cols[x] += g;
        }
    }
}

void scaleToPeak(std::vector<float>& v) {
    // The vector must not be empty, which comparable guarantees for the profiles. An all-black
    // profile has peak 0 and stays as it is, which avoids dividing by zero.
    const float m = *std::max_element(v.begin(), v.end());
    if (m > 0)
        for (float& x : v) x /= m;
}

float sumOf(const std::vector<float>& v) {
    float s = 0;
    for (float x : v) s += x;
    return s;
}

// The length is taken from a, so b must be at least as long.
float absDiff(const std::vector<float>& a, const std::vector<float>& b) {
    float s = 0;
    for (std::size_t i = 0; i < a.size(); ++i) s += std::fabs(a[i] - b[i]);
    return s;
}

// A run is a stretch of neighbouring positive entries: 0, 1, 2, 0, 3 has two.
int runsAboveZero(const std::vector<float>& v) {
    int runs = 0;
    bool in = false;
    for (float x : v) {
        if (x > 0 && !in) ++runs;
        in = x > 0;
    }
    return runs;
}

// The penalty for pictures about twice as long as wide: their long profiles are cut at mean plus
// one standard deviation (of a) and the peaks left are compared.
float peakPenalty(std::vector<float> la, std::vector<float> lb, float sumA, float sumB) {
    // Both profiles come by value because the cut zeroes entries, and Shape_match still holds
    // references to the originals. They must have equal, non-zero length.
    const float L = float(la.size());
    const float mean = sumA / L;
    float var = 0;
    for (float x : la) var += (x - mean) * (x - mean);
    const float sd = std::sqrt(var / L);
    // Each profile is cut relative to its own mean, but both use the spread of a.
    const float tA = sumA / L + sd, tB = sumB / L + sd;
    int k = 0, keptA = 0, keptB = 0;
    for (std::size_t i = 0; i < la.size(); ++i) {
        const bool cutA = la[i] < tA, cutB = lb[i] < tB;
        if (cutA)
            la[i] = 0;
        else
            ++keptA;
        if (cutB)
            lb[i] = 0;
        else
            ++keptB;
        // k counts the positions that survive the cut in one profile only.
        if (cutA != cutB) ++k;
    }
    const int runsA = runsAboveZero(la), runsB = runsAboveZero(lb);
    // A differing number of peaks costs 0.1 for each peak too many or too few, and the positions
    // are then not looked at.
    if (runsA != runsB) return 0.1f * float(std::abs(runsA - runsB));
    // With equal peak counts the penalty depends on overlap. If 4 and 5 entries were kept the
    // halved sum is 4, so 5 disagreeing positions cost 0.1 and 3 cost nothing.
    return (keptA + keptB) / 2 < k ? 0.1f : 0.0f;
}

} // namespace

// The third parameter has no name and no effect on the score. Only the top left part of b, of a's
// size, is used.
float Shape_match(const vImage_Buffer* a, const vImage_Buffer* b, float) {
    if (!comparable(a, b)) return 0.0f;
    const std::size_t W = a->width, H = a->height;
    std::vector<float> rowsA, colsA, rowsB, colsB;
    profilesOf(a, W, H, rowsA, colsA);
    profilesOf(b, W, H, rowsB, colsB);
    // A square picture counts as not wide, so its row profile is taken as the long one.
    const bool wide = W > H;
    std::vector<float>& longA = wide ? colsA : rowsA;
    std::vector<float>& longB = wide ? colsB : rowsB;
    std::vector<float>& shortA = wide ? rowsA : colsA;
    std::vector<float>& shortB = wide ? rowsB : colsB;
    // Scaling must come before the sums below, since peakPenalty derives its mean from them and
    // compares it with scaled entries.
    for (auto* v : {&longA, &longB, &shortA, &shortB}) scaleToPeak(*v);
    const float sumA = sumOf(longA), sumB = sumOf(longB);
    const float L = float(longA.size()), S = float(shortA.size());
    const float diffLong = absDiff(longA, longB), diffShort = absDiff(shortA, shortB);
    const float ratio = L / S;
    // The long side is never shorter than the short one, so the ratio is at least 1; the peak test
    // applies from about 1.6 to 2.4.
    const float p = std::fabs(ratio - 2.0f) < 0.4f ? peakPenalty(longA, longB, sumA, sumB) : 0.0f;
    // Equal pictures give 1. Both mean differences count double, so very different pictures give a
    // negative score.
    return 1.0f - 2.0f * (diffLong / L + diffShort / S) - p;
}

float IntegralImage_match(const vImage_Buffer* a, const vImage_Buffer* b, float level) {
    if (!comparable(a, b)) return 0.0f;
    // The two scores are added, so equal pictures reach 2, or 1 when histogramScore left every
    // channel out.
    return histogramScore(a, b) + Shape_match(a, b, level);
}

Point searchByIntegralImage(const std::uint32_t* imageTable, const std::uint32_t* templateTable,
                            Rect imageRect, Rect templateRect, long step) {
    Point none{0, 0};
    if (!imageTable || !templateTable) return none;
    step = std::max(step, 1L);
    // Only the extents of the rectangles are used, and each must match the size its table was
    // built with.
    const long iw = imageRect.right - imageRect.left, ih = imageRect.bottom - imageRect.top;
    const long tw = templateRect.right - templateRect.left, th = templateRect.bottom - templateRect.top;
    // sw and sh are the numbers of offsets tried in each direction, from 0 to sw - 1 and sh - 1. A
    // template as wide or as tall as the image leaves none, and the answer is (0, 0), the same as
    // for a match at the centre.
    const long sw = iw - tw, sh = ih - th;
    if (tw < 1 || th < 1 || sw < 1 || sh < 1) return none;

    // The template is cut into cells of at least step pixels where it is large enough. A width of
    // 23 with step 5 gives 4 cells of 5 pixels, and the last 3 columns take no part.
    const long nx = std::max(1L, tw / step), ny = std::max(1L, th / step);
    const long cw = tw / nx, ch = th / ny;
    const double area = double(cw * ch);
    const std::size_t tcols = std::size_t(tw + 1), icols = std::size_t(iw + 1);
    auto sum = [](const std::uint32_t* t, std::size_t cols, long top, long left, long bottom, long right) {
        auto at = [&](long i, long j) { return t[std::size_t(i) * cols + std::size_t(j)]; };
        return at(top, left) + at(bottom, right) - at(top, right) - at(bottom, left);
    };
    std::vector<std::uint32_t> cells(std::size_t(nx * ny));
    for (long r = 0; r < ny; ++r)
        for (long c = 0; c < nx; ++c)
            cells[std::size_t(r * nx + c)] =
                sum(templateTable, tcols, r * ch, c * cw, r * ch + ch, c * cw + cw);

    std::vector<std::uint32_t> scores(std::size_t(sw * sh), 0xFFFFFFFFu);
    // This starting limit also means that a position scoring above it can never be chosen.
    std::uint32_t best = 0x7FFFFFFF;
    auto visit = [&](long x, long y) {
        if (x < 0 || y < 0 || x >= sw || y >= sh) return;
        std::uint32_t acc = 0;
        // The break below leaves only the inner loop, so the limit is tested here as well. An
        // abandoned position keeps a partial sum that is already above the best, so it cannot win
        // the final scan.
        for (long r = 0; r < ny && acc <= best; ++r)
            for (long c = 0; c < nx; ++c) {
                const long top = y + r * ch, left = x + c * cw;
                const double d = (double(cells[std::size_t(r * nx + c)]) -
                                  double(sum(imageTable, icols, top, left, top + ch, left + cw))) /
                                 area;
                // The squared difference of the cell means is added and the fraction dropped at
                // every cell, so differences below 1 add nothing. The cap keeps the conversion to
                // 32 bits in range and below the marker for unvisited positions.
                acc = std::uint32_t(std::min(std::trunc(double(acc) + d * d), double(0xFFFFFFFEu)));
                if (acc > best) break;
            }
        scores[std::size_t(y * sw + x)] = acc;
        best = std::min(best, acc);
    };
    const long cx = sw / 2, cy = sh / 2;
    visit(cx, cy);
    // Rings grow until one lies wholly outside the range on every side, so a range much wider
    // than tall is still covered to its outermost columns.
    const long rings = std::max({cx, sw - 1 - cx, cy, sh - 1 - cy});
    for (long k = 1; k <= rings; ++k) {
        // A ring starts at its top right corner and runs down, left, up and right again. The last
        // side is one step shorter so that the corner is not visited twice, which makes 8 × k
        // positions; visit ignores those outside the range.
        long x = cx + k, y = cy - k;
        visit(x, y);
        for (long i = 0; i < 2 * k; ++i) visit(x, ++y);
        for (long i = 0; i < 2 * k; ++i) visit(--x, y);
        for (long i = 0; i < 2 * k; ++i) visit(x, --y);
        for (long i = 0; i < 2 * k - 1; ++i) visit(++x, y);
    }
    // The scan goes row by row with a strict comparison, so among equal scores the topmost and
    // then leftmost wins, whatever order the rings had.
    std::uint32_t smallest = 0x7FFFFFFF;
    Point at{0, 0};
    for (long y = 0; y < sh; ++y)
        for (long x = 0; x < sw; ++x)
            if (scores[std::size_t(y * sw + x)] < smallest) {
                smallest = scores[std::size_t(y * sw + x)];
                // The answer is an offset from the centre position, vertical part first. With an
                // image 100 wide and a template 20 wide, cx is 40, so a match at column 50 gives h
                // = 10.
                at = Point{short(y - cy), short(x - cx)};
            }
    return at;
}

Point vImageDeSearch(const vImage_Buffer* searchBuffer, const vImage_Buffer* templateBuffer, long step) {
    Point none{0, 0};
    // The sizes go into 16-bit Rect fields below, so larger buffers are turned away before any
    // table is built.
    if (!searchBuffer || !templateBuffer || searchBuffer->width > 0x7FFF || searchBuffer->height > 0x7FFF ||
        templateBuffer->width > 0x7FFF || templateBuffer->height > 0x7FFF)
        return none;
    std::uint32_t* image = IntegralImage_gray(searchBuffer);
    std::uint32_t* tmpl = IntegralImage_gray(templateBuffer);
    Point p = none;
    if (image && tmpl)
        p = searchByIntegralImage(
            image, tmpl, Rect{0, 0, short(searchBuffer->height), short(searchBuffer->width)},
            Rect{0, 0, short(templateBuffer->height), short(templateBuffer->width)}, step);
    // Either table may be null when the other was built; free accepts both cases.
    std::free(image);
    std::free(tmpl);
    return p;
}

namespace {

// The kind of edge filter both pictures of the picture search go through.
constexpr int kDeSearchEdge = 110;

// A new buffer of the buffer scaled down by f (row bytes rounded to 16); data null when refused.
vImage_Buffer scaledDown(const vImage_Buffer& src, long f) {
    // The size is divided without rounding up: a width of 101 at f = 4 becomes 25, and its 100
    // bytes per row are rounded up to 112. A source smaller than f yields the empty buffer.
    vImage_Buffer d{nullptr, src.height / vImagePixelCount(f), src.width / vImagePixelCount(f), 0};
    d.rowBytes = (4 * d.width + 15) & ~std::size_t(15);
    if (d.width == 0 || d.height == 0) return vImage_Buffer{nullptr, 0, 0, 0};
    d.data = std::calloc(d.height, d.rowBytes);
    if (d.data && vImageScale_ARGB8888(&src, &d, nullptr, kvImageNoFlags) != kvImageNoError) {
        // A failed scaling must not leave a black picture behind, so the block is freed and null
        // data tells the caller. On success the caller frees data.
        std::free(d.data);
        d.data = nullptr;
    }
    return d;
}

// The world's rectangle as a new edge-filtered 32-bit buffer (outside the world: black).
bool edgeCopy(GWorldPtr world, Rect r, vImage_Buffer* out) {
    // When this returns true the caller owns out->data and has to free it.
    if (CopyWorld2Vimage(world, r, out) != noErr) return false;
    vImageEdge(out, kDeSearchEdge);
    return true;
}

} // namespace

Point vImageDeSearch(PicHandle picture, Rect pictureRect, GWorldPtr world, Rect searchRect, long step) {
    Point none{0, 0};
    const short tw = short(pictureRect.right - pictureRect.left),
                th = short(pictureRect.bottom - pictureRect.top);
    if (!picture || !world || tw <= 0 || th <= 0) return none;

    // The frame has the picture's size but starts at the origin, so the template fills its own
    // world exactly wherever pictureRect lies.
    const Rect frame{0, 0, th, tw};
    GWorldPtr t = nullptr;
    if (NewGWorld(&t, 32, &frame, nullptr, nullptr, 0) != noErr || !t) return none;
    {
        // The braces end the lifetime of saved as soon as the drawing is done, before t is read or
        // disposed of.
        const q7n::qd::SavedGWorld saved(t);
        DrawPicture(picture, &frame);
    }
    vImage_Buffer tb{};
    // tb is not freed on any path, unlike sb and s2, and t is disposed of only after the last
    // search that uses tb. Keep that order.
    GWorld2vImage_Buffer(t, frame, &tb);
    vImageEdge(&tb, kDeSearchEdge);

    Point result = none;
    vImage_Buffer sb{};
    if (!edgeCopy(world, searchRect, &sb)) {
        DisposeGWorld(t);
        return none;
    }
    // A template below 16 pixels on a side is searched once at full size, as scaling would leave
    // too little of it.
    if (tw < 16 || th < 16) {
        result = vImageDeSearch(&sb, &tb, step);
        std::free(sb.data);
        DisposeGWorld(t);
        return result;
    }
    // The factor leaves the scaled template at least 8 pixels on each side: 32 / 4 or 16 / 2.
    const long f = tw >= 32 && th >= 32 ? 4 : 2;
    vImage_Buffer smallS = scaledDown(sb, f), smallT = scaledDown(tb, f);
    Point coarse = none;
    // If either scaled copy is missing, coarse stays (0, 0) and the fine search looks around the
    // centre of searchRect.
    if (smallS.data && smallT.data) coarse = vImageDeSearch(&smallS, &smallT, step);
    std::free(smallS.data);
    std::free(smallT.data);
    std::free(sb.data);
    // Offsets found in the scaled pictures are brought back to full pixels: h = 3 at f = 4 means
    // 12.
    const long dh = f * coarse.h, dv = f * coarse.v;

    Rect moved = searchRect;
    OffsetRect(&moved, short(dh), short(dv));
    Rect around = pictureRect;
    centerRectRect(&moved, &around);
    // The margin of f + 1 pixels on each side covers what the coarse search cannot resolve. At f =
    // 4 the area is 10 pixels wider than the template, so the fine search tries offsets from -5 to
    // 4.
    InsetRect(&around, short(-(f + 1)), short(-(f + 1)));
    vImage_Buffer s2{};
    if (edgeCopy(world, around, &s2)) {
        const Point fine = vImageDeSearch(&s2, &tb, step);
        // The fine offset is measured from the centre of the moved area, so it is added to the
        // coarse one. If the copy failed, result is still (0, 0).
        result = Point{short(dv + fine.v), short(dh + fine.h)};
        std::free(s2.data);
    }
    DisposeGWorld(t);
    return result;
}
