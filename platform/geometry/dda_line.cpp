// The DDA line walker.
#include "platform/geometry/dda_line.h"

#include <cstdlib>

#include "platform/toolbox/memory.h"

namespace {

// Prepares the walk. From h 0, v 0 to h 3, v 10 the vertical distance is larger, so the axes are
// exchanged: deltaMajor is 10, deltaMinor 3, error starts at 5 and a step of 0 becomes 10 / 5 = 2.
void start(DDALine& d, Point from, Point to, short step) {
    // Clears speed and speedSum as well, so a speed has to be set after this call.
    d = DDALine{};
    d.current = from;
    d.end = to;
    int dh = to.h - from.h, dv = to.v - from.v;
    int dirH = dh == 0 ? 0 : dh < 0 ? -1 : 1;
    int dirV = dv == 0 ? 0 : dv < 0 ? -1 : 1;
    dh = std::abs(dh);
    dv = std::abs(dv);
    int dirMajor = dirH, dirMinor = dirV, deltaMajor = dh, deltaMinor = dv;
    if (dh < dv) {
        dirMajor = dirV;
        dirMinor = dirH;
        deltaMajor = dv;
        deltaMinor = dh;
        swapShort(&d.current.h, &d.current.v);
        swapShort(&d.end.h, &d.end.v);
        d.exchanged = 1;
    }
    d.deltaMajor = SInt16(deltaMajor);
    d.deltaMinor = SInt16(deltaMinor);
    d.error = SInt16(deltaMajor / 2);
    int size = step != 0 ? step : deltaMajor / 5;
    if (size <= 0) size = 1;
    d.stepMajor = SInt16(dirMajor * size);
    d.stepMinor = SInt16(dirMinor * size);
}

// The point is written before the end test, so out is filled even when the result is false.
bool next(DDALine& d, Point* out) {
    *out = d.current;
    if (d.exchanged) swapShort(&out->h, &out->v);
    // The major axis lives in the h place.
    if ((d.stepMajor >= 0 && d.end.h <= d.current.h) || (d.stepMajor < 0 && d.end.h >= d.current.h))
        return false;
    if (d.speed != 0) {
        // The carry out of 16 bits triggers a step: with a speed of 32768 the sums are 32768 and
        // then 65536, so the walker moves on every second call.
        UInt32 sum = UInt32(d.speedSum) + UInt32(d.speed);
        if (sum < 65536) {
            d.speedSum = SInt32(sum);
            return true; // the same point again: the walker is slower than a step per call
        }
        d.speedSum = SInt32(sum & 0xFFFF);
    }
    d.current.h = short(d.current.h + d.stepMajor);
    // With deltas 10 and 3 the error runs 5, 8, 11; at 11 it drops to 1 and the minor axis moves.
    d.error = SInt16(d.error + d.deltaMinor);
    if (d.error >= d.deltaMajor) {
        d.error = SInt16(d.error - d.deltaMajor);
        d.current.v = short(d.current.v + d.stepMinor);
    }
    return true;
}

} // namespace

void swapShort(short* a, short* b) {
    short t = *a;
    *a = *b;
    *b = t;
}

DDALineHandle NewDDALine(Point from, Point to, short step) {
    Handle h = NewHandleClear(sizeof(DDALine));
    if (!h) return nullptr;
    auto line = reinterpret_cast<DDALineHandle>(h);
    start(**line, from, to, step);
    return line;
}

// Unlike DisposeDDALine, this needs a valid handle.
Boolean GetDDAPoint(DDALineHandle line, Point* out) {
    return next(**line, out);
}

void DisposeDDALine(DDALineHandle line) {
    if (line) DisposeHandle(reinterpret_cast<Handle>(line));
}

void CDDALine::NewDDALine(Point from, Point to, short step) {
    start(*this, from, to, step);
}

Boolean CDDALine::GetDDAPoint(Point* out) {
    return next(*this, out);
}
