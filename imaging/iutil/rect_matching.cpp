// Rectangle matching over candidate offsets.
//
// Invariants: a stage's total for a candidate is the float sum of its rectangles' scores in
// rectangle order, whether the scores came from tasks or were computed in place, so threaded and
// single-threaded searches choose the same candidate. Task counts are std::size_t; a stage whose
// task array cannot be made gives no result and nothing is read from it.
#include "imaging/iutil/rect_matching.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "platform/geometry/rect_geometry.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// Above any real score of one rectangle: three byte planes reach at most 765, and float planes
// running 0.0 to 1.0 reach 3.0.
constexpr float kMissScore = 9999.0f;
// Above even a total made only of misses: 65535 rectangles at 9999 come to about 655 million. A
// stage with candidates therefore still picks one when every rectangle misses.
constexpr float kWorstTotal = 4294967296.0f;

std::atomic<unsigned> gThreads{0};
// Filled only by the thread that runs the search, never by its workers, so it needs no lock.
thread_local std::vector<Point> tExamined;
thread_local bool tRecordExamined = false;

Rect imageRect(const Iutil_BufferRec& r) {
    Rect out;
    Iutil_GetRect(&r, &out);
    return out;
}

bool areaInside(const Rect& r, const Rect& box) {
    return RectInRect(&r, &box);
}

// T (read in the first image) and U (read in the second), or false when the score is a miss.
bool scoreAreas(const Iutil_BufferRec& a, const Iutil_BufferRec& b, const Rect& rect, int ch, int cv, int dh,
                int dv, Rect* t, Rect* u) {
    // The rectangle is clipped to the first image, shifted by centre plus offset and clipped
    // again; taking the centre or the offset back out gives the two areas. Away from the edges,
    // the first image is read at rect + offset and the second at rect + centre. Columns 10..30
    // with centre 8 and offset 5 move to 23..43, giving 15..35 and 18..38.
    const Rect A = imageRect(a);
    Rect P, S;
    if (!SectRect(&rect, &A, &P)) return false;
    Rect moved = P;
    OffsetRect(&moved, short(ch + dh), short(cv + dv));
    // Both areas come from this one clipped rectangle, so they keep equal sizes when an edge cuts
    // it.
    if (!SectRect(&A, &moved, &S)) return false;
    *t = S;
    OffsetRect(t, short(-ch), short(-cv));
    *u = S;
    OffsetRect(u, short(-dh), short(-dv));
    // Both areas lie in the images for any sound input; a second image smaller than the first
    // must not be read past its edge.
    return areaInside(*t, A) && areaInside(*u, imageRect(b));
}

// Mean absolute difference per pixel. The size comes from ra alone, so rb must be as large; only
// its top and left are used. Acc is the sum's type: 32 bits hold 16843009 byte pixels at the full
// difference of 255.
template <class T, class Acc>
float meanDifference(const vImage_Buffer& a, const vImage_Buffer& b, const Rect& ra, const Rect& rb) {
    const int h = ra.bottom - ra.top, w = ra.right - ra.left;
    if (h <= 0 || w <= 0 || !a.data || !b.data) return 0.0f;
    Acc sum = 0;
    for (int y = 0; y < h; ++y) {
        const T* pa = reinterpret_cast<const T*>(static_cast<const UInt8*>(a.data) +
                                                 std::size_t(ra.top + y) * a.rowBytes) +
                      ra.left;
        const T* pb = reinterpret_cast<const T*>(static_cast<const UInt8*>(b.data) +
                                                 std::size_t(rb.top + y) * b.rowBytes) +
                      rb.left;
        // Subtracts the smaller from the larger, since a negative difference would wrap in the
        // unsigned sum used for bytes. Samples 10 and 250 add 240 in either order.
        for (int x = 0; x < w; ++x) sum += Acc(pa[x] > pb[x] ? pa[x] - pb[x] : pb[x] - pa[x]);
    }
    return float(sum) / float(h * w);
}

// Only the first image's kind is looked at, so both images must be of the same kind. Byte scores
// run 0 to 255 and float scores 0 to 1, so totals of different kinds don't compare.
float planeScore(Iutil_type type, const vImage_Buffer& a, const vImage_Buffer& b, const Rect& ra,
                 const Rect& rb) {
    return type == Iutil_PlanerF ? Iutil_CalcMatchingRectValue_PlanerF(&a, &b, &ra, &rb)
                                 : Iutil_CalcMatchingRectValue_Planer8(&a, &b, &ra, &rb);
}

bool usable(const Iutil_BufferRec* r) {
    return r && (r->type == Iutil_Planer8 || r->type == Iutil_PlanerF);
}

// Coordinates relative to the image origin (records of a search have origin (0, 0); an origin
// elsewhere is taken out so that planes are indexed from their first pixel).
Rect toPlane(Rect r, const Iutil_BufferRec& rec) {
    OffsetRect(&r, short(-rec.left), short(-rec.top));
    return r;
}

// Borrows the images and the rectangle list; they must outlive the runStage call.
struct Stage {
    const Iutil_BufferRec* a;
    const Iutil_BufferRec* b;
    const std::vector<Rect>* rects;
    int ch, cv;
    int x0, x1, y0, y1; // candidates x in [x0, x1), y in [y0, y1)
};

unsigned workerCount() {
    unsigned n = gThreads.load();
    // hardware_concurrency may return 0 when the count is unknown, which gives 2 here; 16 cores
    // give 8. A number set by hand is not capped at 8, but is raised to at least 2.
    if (n == 0) n = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    return std::max(2u, n);
}

// Runs the stage and returns whether a best candidate was found (written to best).
bool runStage(const Stage& s, bool threaded, Point* best) {
    const std::size_t nr = s.rects->size();
    // Clamped at 0 before the conversion, because a negative span would become a huge std::size_t.
    const std::size_t nx = std::size_t(std::max(0, s.x1 - s.x0)), ny = std::size_t(std::max(0, s.y1 - s.y0));
    const std::size_t candidates = nx * ny;
    if (candidates == 0) return false;
    // Candidates are noted before any scoring. In a coarse-first search both stages append to the
    // same list, the first in half-size units.
    if (tRecordExamined)
        for (int y = s.y0; y < s.y1; ++y)
            for (int x = s.x0; x < s.x1; ++x) tExamined.push_back(Point{short(y), short(x)});

    // The block comes from the layer's allocator and has to go back through std::free, not
    // delete[].
    struct FreeBlock {
        void operator()(Iutil_MatchingTask* p) const { std::free(p); }
    };
    std::unique_ptr<Iutil_MatchingTask[], FreeBlock> tasks;
    if (threaded && nr > 0) {
        // The task array comes from the layer's allocator; without it the stage has no result.
        if (candidates > SIZE_MAX / nr / sizeof(Iutil_MatchingTask)) return false;
        tasks.reset(static_cast<Iutil_MatchingTask*>(
            q7n::iutil::allocate(candidates * nr * sizeof(Iutil_MatchingTask))));
        if (!tasks) return false;
        // Filled by row, column, then rectangle. The totals loop below walks the values with a
        // single running index, so the two orders must stay the same.
        std::size_t i = 0;
        for (int y = s.y0; y < s.y1; ++y)
            for (int x = s.x0; x < s.x1; ++x)
                for (const Rect& r : *s.rects)
                    tasks[i++] = Iutil_MatchingTask{
                        s.a, s.b, r, {short(s.ch), short(s.cv)}, {short(x), short(y)}, 0.0f};
        const std::size_t n = candidates * nr;
        // No more workers than tasks, so no share is empty.
        const unsigned workers = unsigned(std::min<std::size_t>(workerCount(), n));
        // Sized once up front: the threads hold pointers into this vector, so it must not grow
        // while they run.
        std::vector<Iutil_MatchingTaskRange> shares(workers);
        std::vector<std::thread> threads;
        std::size_t ranThere = 0; // shares handed to a thread
        for (unsigned k = 0; k < workers; ++k) {
            // Multiplying before dividing spreads the remainder: 10 tasks over 4 workers split at
            // 0, 2, 5, 7 and 10.
            const std::size_t from = n * k / workers, to = n * (k + 1) / workers;
            shares[k] = Iutil_MatchingTaskRange{tasks.get() + from, to - from};
        }
        try {
            for (; ranThere < workers; ++ranThere)
                threads.emplace_back(Iutil_AutoRectsMatchingThread, &shares[ranThere]);
        } catch (const std::system_error&) {
            // Shares without a thread are computed here.
        }
        for (std::size_t k = ranThere; k < workers; ++k) Iutil_AutoRectsMatchingThread(&shares[k]);
        // Task values are read only after all joins. Each worker writes to its own share alone, so
        // the values need no lock.
        for (std::thread& t : threads) t.join();
    }

    float bestTotal = kWorstTotal;
    bool found = false;
    std::size_t k = 0;
    for (int y = s.y0; y < s.y1; ++y)
        for (int x = s.x0; x < s.x1; ++x) {
            float total = 0.0f;
            for (std::size_t r = 0; r < nr; ++r, ++k)
                total += tasks ? tasks[k].value
                               : Iutil_CalcMatchingRectValue(s.a, s.b, &(*s.rects)[r], short(s.ch),
                                                             short(s.cv), short(x), short(y));
            // Strictly less, so on a tie the first candidate in row order wins. With no rectangles
            // every total is 0 and the first candidate is chosen.
            if (total < bestTotal) {
                bestTotal = total;
                *best = Point{short(y), short(x)};
                found = true;
            }
        }
    return found;
}

} // namespace

namespace q7n::iutil {
// 0 brings back the choice by processor count.
void setMatchingThreads(unsigned n) {
    gThreads = n;
}
// Affects the calling thread only, and empties its list whether recording goes on or off.
void recordExaminedCandidates(bool on) {
    tRecordExamined = on;
    tExamined.clear();
}
// The reference is to the calling thread's live list, which its next search empties.
const std::vector<Point>& lastExaminedCandidates() {
    return tExamined;
}
} // namespace q7n::iutil

float Iutil_CalcMatchingRectValue_PlanerF(const vImage_Buffer* a, const vImage_Buffer* b, const Rect* ra,
                                          const Rect* rb) {
    if (!a || !b || !ra || !rb) return 0.0f;
    return meanDifference<float, float>(*a, *b, *ra, *rb);
}

float Iutil_CalcMatchingRectValue_Planer8(const vImage_Buffer* a, const vImage_Buffer* b, const Rect* ra,
                                          const Rect* rb) {
    if (!a || !b || !ra || !rb) return 0.0f;
    return meanDifference<UInt8, std::uint32_t>(*a, *b, *ra, *rb);
}

// Areas are worked out in image coordinates, then shifted by each image's own origin to index its
// planes. An unusable image, a null rectangle or an area outside the images gives the miss score.
float Iutil_CalcMatchingRectValue(const Iutil_BufferRec* a, const Iutil_BufferRec* b, const Rect* rect,
                                  short ch, short cv, short dh, short dv) {
    Rect t, u;
    if (!usable(a) || !usable(b) || !rect || !scoreAreas(*a, *b, *rect, ch, cv, dh, dv, &t, &u))
        return kMissScore;
    t = toPlane(t, *a);
    u = toPlane(u, *b);
    // Alpha is left out, since planar images may share that plane. Mean differences of 10, 20 and
    // 30 make a score of 60.
    return planeScore(a->type, a->planeR, b->planeR, t, u) + planeScore(a->type, a->planeG, b->planeG, t, u) +
           planeScore(a->type, a->planeB, b->planeB, t, u);
}

int Iutil_CalcMatchingRectValue_ThreadProc(Iutil_PlaneScoreWork* w) {
    if (w) w->result = planeScore(w->type, *w->a, *w->b, w->ra, w->rb);
    return 0;
}

float Iutil_CalcMatchingRectValue_Thread(const Iutil_BufferRec* a, const Iutil_BufferRec* b, const Rect* rect,
                                         short ch, short cv, short dh, short dv) {
    Rect t, u;
    if (!usable(a) || !usable(b) || !rect || !scoreAreas(*a, *b, *rect, ch, cv, dh, dv, &t, &u))
        return kMissScore;
    t = toPlane(t, *a);
    u = toPlane(u, *b);
    // The work items live on this stack frame, so every thread must be joined before it returns.
    Iutil_PlaneScoreWork work[3] = {{a->type, &a->planeR, &b->planeR, t, u, 0.0f},
                                    {a->type, &a->planeG, &b->planeG, t, u, 0.0f},
                                    {a->type, &a->planeB, &b->planeB, t, u, 0.0f}};
    std::vector<std::thread> threads;
    int k = 0;
    try {
        for (; k < 3; ++k) threads.emplace_back(Iutil_CalcMatchingRectValue_ThreadProc, &work[k]);
    } catch (const std::system_error&) {
    }
    // k counts the threads that did start; the remaining planes are scored here, so the result
    // does not depend on how many threads could be made.
    for (int j = k; j < 3; ++j) Iutil_CalcMatchingRectValue_ThreadProc(&work[j]);
    for (std::thread& th : threads) th.join();
    return work[0].result + work[1].result + work[2].result;
}

int Iutil_AutoRectsMatchingThread(Iutil_MatchingTaskRange* range) {
    if (!range || !range->tasks) return 0;
    for (std::size_t i = 0; i < range->count; ++i) {
        Iutil_MatchingTask& t = range->tasks[i];
        t.value = Iutil_CalcMatchingRectValue(t.imageA, t.imageB, &t.rect, t.center.h, t.center.v, t.offset.h,
                                              t.offset.v);
    }
    return 0;
}

void Iutil_AutoRectsMatching(const Iutil_BufferRec* a, const Iutil_BufferRec* b, const Rect* rects,
                             std::uint16_t rectCount, Point range, Point* centerOut, Point* bestOut,
                             UInt8 threaded, UInt8 coarseFirst) {
    tExamined.clear();
    if (centerOut) *centerOut = Point{short(range.v / 2), short(range.h / 2)};
    // Set before the checks, so bad input or a failed reduction leaves an offset of (0, 0).
    if (bestOut) *bestOut = Point{0, 0};
    if (!bestOut || !usable(a) || !usable(b) || (rectCount && !rects)) return;
    const std::vector<Rect> full(rects, rects + rectCount);
    // Offsets start at 0 and the centre stands for no displacement: a range of 16 tries offsets 0
    // to 15 around 8, or shifts of -8 to +7.
    const int ch = range.h / 2, cv = range.v / 2;
    Point best{0, 0};

    // Only the value 1 asks for the coarse pass; any other nonzero value still searches the full
    // range.
    if (coarseFirst != 1) {
        runStage(Stage{a, b, &full, ch, cv, 0, range.h, 0, range.v}, threaded != 0, &best);
        *bestOut = best;
        return;
    }

    // Zeroed because the second reduction is skipped when the first fails, yet both records are
    // disposed of.
    Iutil_BufferRec ha{}, hb{};
    if (Iutil_ReduceImage(a, &ha) != 0 || Iutil_ReduceImage(b, &hb) != 0) {
        Iutil_DisposeImage(&ha);
        Iutil_DisposeImage(&hb);
        return;
    }
    std::vector<Rect> halved(full);
    // Division drops the fraction, so 5..9 becomes 2..4. A one-pixel span such as 4..5 becomes
    // 2..2, which is empty and misses at every candidate.
    for (Rect& r : halved)
        r = Rect{short(r.top / 2), short(r.left / 2), short(r.bottom / 2), short(r.right / 2)};
    Point coarse{0, 0};
    const bool coarseFound =
        runStage(Stage{&ha, &hb, &halved, range.h / 4, range.v / 4, 0, range.h / 2, 0, range.v / 2},
                 threaded != 0, &coarse);
    Iutil_DisposeImage(&ha);
    Iutil_DisposeImage(&hb);
    // With candidates and rectangles present some total always wins, so finding none here means
    // the task array could not be made.
    if (!coarseFound && range.h >= 2 && range.v >= 2 && rectCount > 0 && threaded) return; // no task array
    // Doubles the coarse offset back to full size and searches one step either side: 5 gives 9 to
    // 11. An offset of 0 is centred on 1, which keeps the window at 0 to 2 instead of starting at
    // -1. For a 16 by 16 range that is 64 + 9 candidates instead of 256.
    const int X = coarse.h != 0 ? coarse.h * 2 : 1, Y = coarse.v != 0 ? coarse.v * 2 : 1;
    runStage(Stage{a, b, &full, ch, cv, X - 1, X + 2, Y - 1, Y + 2}, threaded != 0, &best);
    *bestOut = best;
}
