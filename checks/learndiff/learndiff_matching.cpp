#include "checks/learndiff/learndiff_matching.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "checks/matching/adjust_pos.h"
#include "imaging/pixels/float_worlds.h"
#include "imaging/tasks/mp_tasks.h"

namespace {

using q7n::learndiff::kNoOverlapValue;

constexpr short kWorld32 = 32;
constexpr short kWorldFloat = 48;
constexpr int kBytesPerPixel32 = 4;
constexpr int kFloatsPerPixel = 3;
// A band per task only pays when every task gets at least this many rows.
constexpr int kMinRowsPerTask = 10;
// The running minimum of a search starts above every possible sum.
constexpr double kSearchStart = 4294967296.0;

short depthOf(GWorldPtr w) {
    PixMapHandle pm = w ? GetGWorldPixMap(w) : nullptr;
    return pm ? GetPixDepth(pm) : 0;
}

const Rect& boundsOf(GWorldPtr w) {
    return (**GetGWorldPixMap(w)).bounds;
}

// The image a world holds: its bounds, a float world's width halved back.
Rect imageRect(GWorldPtr w) {
    Rect r = boundsOf(w);
    if (depthOf(w) == kWorldFloat) r.right = short(r.left + (r.right - r.left) / 2);
    return r;
}

const UInt8* pixelAt(GWorldPtr w, int h, int v, int bytesPerPixel) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect& b = (**pm).bounds;
    return reinterpret_cast<const UInt8*>((**pm).baseAddr) + std::ptrdiff_t(v - b.top) * (**pm).rowBytes +
           std::ptrdiff_t(h - b.left) * bytesPerPixel;
}

Rect moved(Rect r, int dh, int dv) {
    OffsetRect(&r, short(dh), short(dv));
    return r;
}

// Clips two areas of equal size to their worlds together, so that they keep pixel for pixel
// correspondence: ra's part that lies in a and whose counterpart lies in b. False when nothing is left.
bool clipTogether(Rect* ra, Rect* rb, const Rect& boundsA, const Rect& boundsB) {
    const int w = std::min(ra->right - ra->left, rb->right - rb->left);
    const int h = std::min(ra->bottom - ra->top, rb->bottom - rb->top);
    if (w <= 0 || h <= 0) return false;
    ra->right = short(ra->left + w);
    ra->bottom = short(ra->top + h);
    const int dh = rb->left - ra->left, dv = rb->top - ra->top;
    const Rect bInA = moved(boundsB, -dh, -dv);
    Rect clipped;
    if (!SectRect(ra, &boundsA, &clipped) || !SectRect(&clipped, &bInA, &clipped)) return false;
    *ra = clipped;
    *rb = moved(clipped, dh, dv);
    return true;
}

enum class Placement { kOutsideImage, kNoOverlap, kPlaced };

// Where rectangle r of the learned image B lies in both images at one candidate: the learned image
// placed at (hBase, vBase), the rectangle at (hShift, vShift); the overlap moved back by each.
Placement place(Rect r, const Rect& image, int hBase, int vBase, int hShift, int vShift, Rect* learnedArea,
                Rect* targetArea) {
    Rect c;
    if (!SectRect(&r, &image, &c)) return Placement::kOutsideImage;
    const Rect a = moved(image, hBase, vBase);
    const Rect d = moved(c, hShift, vShift);
    Rect e;
    if (!SectRect(&a, &d, &e)) return Placement::kNoOverlap;
    *learnedArea = moved(e, -hBase, -vBase);
    *targetArea = moved(e, -hShift, -vShift);
    return Placement::kPlaced;
}

// Exact sum of the absolute byte differences of two 32-bit areas of equal size inside their worlds.
std::uint64_t byteDifferenceSum(GWorldPtr a, GWorldPtr b, Rect ra, Rect rb) {
    const int bytes = (ra.right - ra.left) * kBytesPerPixel32;
    std::uint64_t sum = 0;
    for (int y = 0; y < ra.bottom - ra.top; ++y) {
        const UInt8* pa = pixelAt(a, ra.left, ra.top + y, kBytesPerPixel32);
        const UInt8* pb = pixelAt(b, rb.left, rb.top + y, kBytesPerPixel32);
        std::uint32_t row = 0; // at most 32767 pixels x 4 bytes x 255
        for (int k = 0; k < bytes; ++k) row += std::uint32_t(std::abs(int(pa[k]) - int(pb[k])));
        sum += row;
    }
    return sum;
}

SInt32 bandSumTask(MPTaskRec* rec) {
    *static_cast<std::uint64_t*>(rec->ptrParam) =
        byteDifferenceSum(rec->world1, rec->world2, rec->rect1, rec->rect2);
    return 0;
}

// Mean absolute float difference of two float-world areas of equal size inside their images.
float floatAreaMean(GWorldPtr a, GWorldPtr b, Rect ra, Rect rb) {
    if (!clipTogether(&ra, &rb, imageRect(a), imageRect(b))) return kNoOverlapValue;
    constexpr int kBytesPerPixel = kFloatsPerPixel * int(sizeof(float));
    const int values = (ra.right - ra.left) * kFloatsPerPixel;
    double sum = 0.0;
    for (int y = 0; y < ra.bottom - ra.top; ++y) {
        const auto* pa = reinterpret_cast<const float*>(pixelAt(a, ra.left, ra.top + y, kBytesPerPixel));
        const auto* pb = reinterpret_cast<const float*>(pixelAt(b, rb.left, rb.top + y, kBytesPerPixel));
        for (int k = 0; k < values; ++k) sum += std::fabs(double(pa[k]) - double(pb[k]));
    }
    return float(sum / (double(ra.right - ra.left) * double(ra.bottom - ra.top)));
}

struct Worlds {
    GWorldPtr learned;
    GWorldPtr target;
    bool isFloat;
};

// One candidate's sum over the rectangles in list order, or none when a rectangle's moved area has
// no overlap with the learned image (such a candidate must never win).
std::optional<double> candidateSum(const Worlds& w, const Rect* rects, unsigned short count, bool halve,
                                   int hCentre, int vCentre, int j, int i) {
    const Rect image = imageRect(w.learned);
    double sum = 0.0;
    for (unsigned short k = 0; k < count; ++k) {
        Rect r = rects[k];
        if (halve) r = Rect{short(r.top / 2), short(r.left / 2), short(r.bottom / 2), short(r.right / 2)};
        Rect la, ta;
        switch (place(r, image, hCentre, vCentre, j, i, &la, &ta)) {
        case Placement::kOutsideImage:
            continue; // the same for every candidate
        case Placement::kNoOverlap:
            return std::nullopt;
        case Placement::kPlaced:
            sum += w.isFloat ? floatAreaMean(w.learned, w.target, la, ta)
                             : MP_CalcMatchingRectValue(w.learned, w.target, la, ta);
            break;
        }
    }
    return sum;
}

struct Winner {
    int i, j;
};

// Tries i in [iFrom, iTo], j in [jFrom, jTo], i outer; a later candidate wins only when strictly smaller.
Winner search(const Worlds& w, const Rect* rects, unsigned short count, bool halve, int hCentre, int vCentre,
              int iFrom, int iTo, int jFrom, int jTo, Winner none) {
    double best = kSearchStart;
    Winner win = none;
    for (int i = iFrom; i <= iTo; ++i)
        for (int j = jFrom; j <= jTo; ++j) {
            const std::optional<double> sum = candidateSum(w, rects, count, halve, hCentre, vCentre, j, i);
            if (sum && *sum < best) {
                best = *sum;
                win = Winner{i, j};
            }
        }
    return win;
}

// The coarse winner on half-size copies; (0, 0) when the window is too narrow or a copy cannot be made.
Winner coarseSearch(const Worlds& full, const Rect* rects, unsigned short count, Point width) {
    const Winner none{0, 0};
    if (width.v < 2 || width.h < 2) return none;
    GWorldPtr l = full.isFloat ? ReduceFloatImage(full.learned) : ReduceImage(full.learned);
    GWorldPtr t = full.isFloat ? ReduceFloatImage(full.target) : ReduceImage(full.target);
    Winner win = none;
    if (l && t)
        win = search(Worlds{l, t, full.isFloat}, rects, count, true, width.h / 4, width.v / 4, 0,
                     width.v / 2 - 1, 0, width.h / 2 - 1, none);
    if (l) DisposeGWorld(l);
    if (t) DisposeGWorld(t);
    return win;
}

} // namespace

float MP_CalcMatchingRectValue(OpaqueGrafPtr* a, OpaqueGrafPtr* b, Rect ra, Rect rb) {
    if (depthOf(a) != kWorld32 || depthOf(b) != kWorld32) return 0.0f;
    if (!clipTogether(&ra, &rb, boundsOf(a), boundsOf(b))) return 0.0f;
    const int height = ra.bottom - ra.top;
    const int tasks = int(numProcessors);
    std::uint64_t sum = 0;
    bool pooled = false;
    if (tasks >= 2 && height >= kMinRowsPerTask * tasks) {
        // Each band keeps its exact sum; the mean is taken once over the whole area.
        std::vector<std::uint64_t> bandSums(std::size_t(tasks), 0);
        pooled = q7n::tasks::runJob(kMPJobCallback, [&](MPTaskRec& rec, int k) {
            rec.callback = bandSumTask;
            rec.world1 = a;
            rec.world2 = b;
            rec.rect1 = q7n::tasks::bandOf(ra, tasks, k);
            rec.rect2 = q7n::tasks::bandOf(rb, tasks, k);
            rec.ptrParam = &bandSums[std::size_t(k)];
        });
        for (std::uint64_t s : bandSums) sum += s;
    }
    if (!pooled) sum = byteDifferenceSum(a, b, ra, rb);
    return float(double(sum) / (double(ra.right - ra.left) * double(height)));
}

float FloatGWorld_CalcMatchingRectValue(OpaqueGrafPtr* learned, OpaqueGrafPtr* target, Rect r, short hBase,
                                        short vBase, short hShift, short vShift) {
    if (depthOf(learned) != kWorldFloat || depthOf(target) != kWorldFloat) return kNoOverlapValue;
    Rect la, ta;
    if (place(r, imageRect(learned), hBase, vBase, hShift, vShift, &la, &ta) != Placement::kPlaced)
        return kNoOverlapValue;
    return floatAreaMean(learned, target, la, ta);
}

void AutoRectsMatching(OpaqueGrafPtr* learned, OpaqueGrafPtr* target, Rect* rects, unsigned short count,
                       Point width, Point* base, Point* offset) {
    if (!base || !offset) return;
    *base = Point{0, 0};
    *offset = Point{0, 0};
    const short depth = depthOf(learned);
    if ((depth != kWorld32 && depth != kWorldFloat) || depthOf(target) != depth || (count && !rects)) return;
    const Worlds full{learned, target, depth == kWorldFloat};

    const Rect world = boundsOf(learned);
    if (!full.isFloat && count == 1 && world.right - world.left == rects[0].right - rects[0].left) {
        // The whole image: the position-adjustment measure, both points made non-negative.
        const auto packed = std::uint32_t(GetPosOffset(learned, target));
        Point o{short(packed & 0xFFFFu), short(packed >> 16)};
        if (o.h < 0) {
            base->h = short(-o.h);
            o.h = 0;
        }
        if (o.v < 0) {
            base->v = short(-o.v);
            o.v = 0;
        }
        *offset = o;
        return;
    }

    *base = Point{short(width.v / 2), short(width.h / 2)};
    const Winner coarse = coarseSearch(full, rects, count, width);
    const int vc = coarse.i ? 2 * coarse.i : 1;
    const int hc = coarse.j ? 2 * coarse.j : 1;
    const Winner fine = search(full, rects, count, false, width.h / 2, width.v / 2, vc - 1, vc + 1, hc - 1,
                               hc + 1, Winner{base->v, base->h});
    *offset = Point{short(fine.i), short(fine.j)};
}
