// Rectangle matching of two planar Iutil images: how far the first image is displaced against the
// second.
//
// Candidates (y, x) cover 0 <= y < range.v, 0 <= x < range.h; the centre (range.v / 2,
// range.h / 2) means no displacement. A candidate's total is the sum over the rectangles of the
// mean absolute red, green and blue difference; the first candidate in y-then-x order with the
// strictly smallest total wins. A rectangle (or its moved area) outside the first image scores
// 9999. Coarse-first searches half-size images, then the 3 x 3 neighbourhood at full size.
//
// Threads: the scoring of a stage may be spread over worker threads (std::thread). Workers only
// read the two images and each writes the values of its own contiguous share of the task array;
// the caller joins them all before it reads a value. The images must not change during a search.
#pragma once

#include <cstddef>
#include <vector>

#include "imaging/iutil/iutil_buffer.h"

struct Iutil_MatchingTask {
    const Iutil_BufferRec* imageA; // moved
    const Iutil_BufferRec* imageB; // fixed
    Rect rect;
    struct {
        short h, v;
    } center, offset;
    float value; // 0 until computed
};

struct Iutil_MatchingTaskRange {
    Iutil_MatchingTask* tasks;
    std::size_t count;
};

void Iutil_AutoRectsMatching(const Iutil_BufferRec* a, const Iutil_BufferRec* b, const Rect* rects,
                             std::uint16_t rectCount, Point range, Point* centerOut, Point* bestOut,
                             UInt8 threaded, UInt8 coarseFirst);
int Iutil_AutoRectsMatchingThread(Iutil_MatchingTaskRange* range);
float Iutil_CalcMatchingRectValue(const Iutil_BufferRec* a, const Iutil_BufferRec* b, const Rect* rect,
                                  short ch, short cv, short dh, short dv);
// Mean absolute difference of two plane areas of equal size (ra in a, rb in b).
float Iutil_CalcMatchingRectValue_PlanerF(const vImage_Buffer* a, const vImage_Buffer* b, const Rect* ra,
                                          const Rect* rb);
float Iutil_CalcMatchingRectValue_Planer8(const vImage_Buffer* a, const vImage_Buffer* b, const Rect* ra,
                                          const Rect* rb);
// The same score as Iutil_CalcMatchingRectValue, one plane per thread.
float Iutil_CalcMatchingRectValue_Thread(const Iutil_BufferRec* a, const Iutil_BufferRec* b, const Rect* rect,
                                         short ch, short cv, short dh, short dv);
struct Iutil_PlaneScoreWork {
    Iutil_type type;
    const vImage_Buffer* a;
    const vImage_Buffer* b;
    Rect ra, rb;
    float result;
};
int Iutil_CalcMatchingRectValue_ThreadProc(Iutil_PlaneScoreWork* work);

namespace q7n::iutil {
// Worker threads of a threaded search (at least 2); 0 follows the machine.
void setMatchingThreads(unsigned n);
// While recording is on (off by default, per thread), a search keeps the candidates it examines,
// in order, until the next search on the same thread; for tests of the visiting order.
void recordExaminedCandidates(bool on);
const std::vector<Point>& lastExaminedCandidates();
} // namespace q7n::iutil
