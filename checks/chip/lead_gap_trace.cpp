// Gap tracing: each gap between two leads is walked through its dark pixels from the middle of its
// near edge across the lead row. A walk that reaches the far edge leaves the gap open; one that
// stops earlier met something bright (solder) and the place where it stopped becomes a short point.
//
// Invariants of both tracers:
//  - every pixel moved to is marked so that it no longer compares equal to the traced colour (the
//    working image is a scratch copy, the marks stay);
//  - the covered box holds the pixels moved to, never the entry pixel; it starts as the empty
//    sentinel box (top, left 32000; bottom, right -32000), so a tracer that never moves leaves a
//    box whose bottom lies above its top;
//  - no pixel outside the gap rectangle clipped to the pixel map is read or written.
#include <array>

#include "checks/chip/lead_gap.h"
#include "imaging/fill/seed_fill.h"
#include "imaging/pixels/pixels.h"
#include "inspection/run_results.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr SInt32 kGapTraceNoEntry = 0x7FFFFFFF;
constexpr int kGapTraceQueueSize = 25;
constexpr short kGapTraceFillLimit = 15;

// Neighbour steps 0..7 clockwise from right, the vertical coordinate growing downwards.
constexpr int kGapTraceDh[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kGapTraceDv[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// The pixels of one trace: the gap rectangle clipped to the map, the depth and the step offsets.
struct GapTracePixels {
    PixBases pb{};
    Rect area{};
    long colour = 0;

    bool inside(int h, int v) const {
        return h >= area.left && h < area.right && v >= area.top && v < area.bottom;
    }
    Ptr at(int h, int v) const { return pixAddr(&pb, h, v); }
    // 16-bit pixels compare as stored; 32-bit ones reduced to 5 bits a channel first.
    bool hasColour(int h, int v) const {
        const Ptr p = at(h, v);
        if (pb.depth == 16) return long(load16(p)) == colour;
        const UInt32 x = load32(p);
        const long reduced = long(((x >> 19) & 0x1F) << 10 | ((x >> 11) & 0x1F) << 5 | ((x >> 3) & 0x1F));
        return reduced == (colour & 0x7FFF);
    }
    // The visited mark: 1 at 16 bits; at 32 bits the least blue that no longer reduces to black.
    void mark(int h, int v) const {
        if (pb.depth == 16)
            store16(at(h, v), 1);
        else
            store32(at(h, v), 0xFF000008u);
    }
};

bool gapTracePixelsOf(PixMapHandle pixmap, const Rect& r, UInt16 colour, GapTracePixels& t) {
    if (!pixmap || !*pixmap || !(**pixmap).baseAddr) return false;
    newSetPixBaseParam(pixmap, &t.pb);
    if (t.pb.depth != 16 && t.pb.depth != 32) return false;
    t.area = r;
    if (t.area.top < t.pb.bounds.top) t.area.top = t.pb.bounds.top;
    if (t.area.left < t.pb.bounds.left) t.area.left = t.pb.bounds.left;
    if (t.area.bottom > t.pb.bounds.bottom) t.area.bottom = t.pb.bounds.bottom;
    if (t.area.right > t.pb.bounds.right) t.area.right = t.pb.bounds.right;
    t.colour = colour;
    return true;
}

struct GapTraceBox {
    Rect box{32000, 32000, -32000, -32000};
    void grow(int h, int v) {
        if (v < box.top) box.top = short(v);
        if (h < box.left) box.left = short(h);
        if (v > box.bottom) box.bottom = short(v);
        if (h > box.right) box.right = short(h);
    }
    // The far edge is reached when the last row (row-wise) or column has been moved to.
    bool reachesFarSide(const Rect& r, bool rowWise) const {
        return rowWise ? r.bottom - 1 <= box.bottom : r.right - 1 <= box.right;
    }
    Rect result() const { return Rect{box.top, box.left, short(box.bottom + 1), short(box.right + 1)}; }
};

void gapTraceDot(int h, int v) {
    MoveTo(short(h), short(v));
    LineTo(short(h), short(v));
}

// No dark pixel near the start: the covered rectangle shrinks onto the start edge.
void gapTraceCollapse(Rect* r, bool rowWise) {
    if (rowWise)
        r->bottom = r->top;
    else
        r->right = r->left;
}

// The short point of a trace that did not cross its gap: on the gap's middle line one pixel past
// the farthest pixel reached. A tracer that never left its entry pixel reached nothing; its point
// lies on the gap's start edge, where the dark path ended.
LegShortInfo gapShortPoint(const Rect& gap, const Rect& covered, bool rowWise) {
    LegShortInfo e;
    e.type = 2;
    const bool nothingCovered = covered.bottom < covered.top || covered.right < covered.left;
    if (rowWise) {
        e.rect.top = nothingCovered ? gap.top : covered.bottom;
        e.rect.left = short((gap.left + gap.right) / 2);
    } else {
        e.rect.top = short((gap.top + gap.bottom) / 2);
        e.rect.left = nothingCovered ? gap.left : covered.right;
    }
    return e;
}

bool gapTraceCrossed(const Rect& gap, const Rect& covered, bool rowWise) {
    return rowWise ? covered.bottom == gap.bottom : covered.right == gap.right;
}

Point gapTraceStart(const Rect& gap, bool rowWise) {
    Point p;
    if (rowWise) {
        p.v = gap.top;
        p.h = short((gap.left + gap.right) / 2);
    } else {
        p.v = short((gap.top + gap.bottom) / 2);
        p.h = gap.left;
    }
    return p;
}

// A diagonal move across a one-pixel crack needs the pixel beside it on the inner side dark too.
bool gapTraceGuardPasses(const GapTracePixels& t, int h, int v, int d, bool rowWise) {
    int guard = -1;
    if (rowWise) {
        if (d == 1) guard = 0;
        if (d == 3) guard = 4;
    } else {
        if (d == 7) guard = 6;
        if (d == 1) guard = 2;
    }
    if (guard < 0) return true;
    const int gh = h + kGapTraceDh[guard], gv = v + kGapTraceDv[guard];
    return !t.inside(gh, gv) || t.hasColour(gh, gv);
}

struct GapTraceBranch {
    int h = 0, v = 0;
    bool reversed = false;
};

} // namespace

Boolean ICLeadGap1::traceInSide(PixMapHandle pixmap, Rect* r, UInt16 colour, Boolean rowWise, Point start) {
    GapTracePixels t;
    if (!gapTracePixelsOf(pixmap, *r, colour, t) || !t.inside(start.h, start.v)) return false;
    const SInt32 enter =
        t.pb.depth == 16 ? findTraceEnter(t.at(start.h, start.v), t.area, colour, rowWise, t.pb.rowBytes)
                         : findTraceEnter32(t.at(start.h, start.v), t.area, colour, rowWise, t.pb.rowBytes);
    if (enter == kGapTraceNoEntry) {
        gapTraceCollapse(r, rowWise);
        return true;
    }
    int h = start.h + (rowWise ? int(enter) : 0);
    int v = start.v + (rowWise ? 0 : int(enter));
    if (!t.inside(h, v)) return false;
    const int entryH = h, entryV = v;
    const int preferred = rowWise ? 2 : 0;
    GapTraceBox box;
    for (;;) {
        int found = -1;
        for (int k = 0, d = preferred; k < 8; ++k, d = (d + 1) % 8) {
            const int nh = h + kGapTraceDh[d], nv = v + kGapTraceDv[d];
            if (t.inside(nh, nv) && t.hasColour(nh, nv)) {
                found = d;
                break;
            }
        }
        if (found < 0) break;
        h += kGapTraceDh[found];
        v += kGapTraceDv[found];
        t.mark(h, v);
        box.grow(h, v);
        if (Analysis) gapTraceDot(h, v);
        if (box.reachesFarSide(t.area, rowWise)) break;
        if (h == entryH && v == entryV) break;
    }
    *r = box.result();
    return true;
}

short ICLeadGap1::findBypath(PixMapHandle pixmap, const Rect& gap, Boolean rowWise, OBJ** obj) {
    // Any first-version option switches dot smoothing on.
    if (obj && (**obj).filterFlags != 0) smash1WhiteDot(pixmap, gap, 0x7fff, rowWise);
    Rect covered = gap;
    // A start outside the rectangle leaves the copy as it was: the gap then counts as open.
    traceInSide(pixmap, &covered, 0, rowWise, gapTraceStart(gap, rowWise));
    if (gapTraceCrossed(gap, covered, rowWise)) return 1;
    return addShortPoint(obj, gapShortPoint(gap, covered, rowWise)) ? 0 : -1;
}

Boolean ICLeadGap2::traceInSide2(PixMapHandle pixmap, Rect* r, UInt16 colour, Boolean rowWise, Point start,
                                 short detourLimit, Boolean analysis) {
    GapTracePixels t;
    if (!gapTracePixelsOf(pixmap, *r, colour, t) || !t.inside(start.h, start.v)) return false;
    const SInt32 enter =
        t.pb.depth == 16 ? findTraceEnter(t.at(start.h, start.v), t.area, colour, rowWise, t.pb.rowBytes)
                         : findTraceEnter32(t.at(start.h, start.v), t.area, colour, rowWise, t.pb.rowBytes);
    const bool fillMode = detourLimit == kGapTraceFillLimit;
    if (enter == kGapTraceNoEntry) {
        // The fill mode never reports a short: with nothing dark to fill the gap stays open.
        if (!fillMode) gapTraceCollapse(r, rowWise);
        return true;
    }
    int h = start.h + (rowWise ? int(enter) : 0);
    int v = start.v + (rowWise ? 0 : int(enter));
    if (!t.inside(h, v)) return false;

    if (fillMode) {
        CMyFill fill;
        Rect limit = t.area;
        fill.SetUp(pixmap, &limit, analysis);
        try {
            fill.myFillColor(&limit, h, v, t.pb.depth == 16 ? 0x03E0 : long(0xFF00FF00u));
        } catch (const unsigned char* message) {
            doStopAlert2(message);
            return false;
        }
        return true;
    }

    const int preferred = rowWise ? 2 : 0;
    std::array<GapTraceBranch, kGapTraceQueueSize> queue{};
    int queueHead = 0, queueCount = 0;
    bool reversed = false;
    int detours = 0;
    GapTraceBox box;
    for (;;) {
        int found = -1, tries = 0;
        for (int d = preferred; tries < 8; ++tries) {
            const int nh = h + kGapTraceDh[d], nv = v + kGapTraceDv[d];
            if (t.inside(nh, nv) && t.hasColour(nh, nv) && gapTraceGuardPasses(t, h, v, d, rowWise)) {
                found = d;
                break;
            }
            d = reversed ? (d + 7) % 8 : (d + 1) % 8;
        }
        const bool sideways = found >= 0 && tries >= 3 && tries <= 5;
        if (queueCount > 0 && (found < 0 || sideways)) {
            // Back to the oldest branch point, turning the other way from there.
            const GapTraceBranch b = queue[std::size_t(queueHead)];
            queueHead = (queueHead + 1) % kGapTraceQueueSize;
            --queueCount;
            h = b.h;
            v = b.v;
            reversed = !b.reversed;
            continue;
        }
        if (found < 0) break;
        if (tries != 0) {
            if (detourLimit >= 0 && detours + 1 > detourLimit) break;
            ++detours;
            if (queueCount < kGapTraceQueueSize) {
                queue[std::size_t((queueHead + queueCount) % kGapTraceQueueSize)] = {h, v, reversed};
                ++queueCount;
            }
        }
        h += kGapTraceDh[found];
        v += kGapTraceDv[found];
        t.mark(h, v);
        box.grow(h, v);
        if (analysis) gapTraceDot(h, v);
        if (box.reachesFarSide(t.area, rowWise)) break;
    }
    *r = box.result();
    return true;
}

short ICLeadGap2::findBypath2(PixMapHandle pixmap, const Rect& gap, Boolean rowWise, OBJ** obj,
                              Boolean analysis) {
    Rect covered = gap;
    const short limit = obj ? short(SInt8(UInt16((**obj).filterFlags) & 0xFF)) : short(0);
    if (!traceInSide2(pixmap, &covered, 0, rowWise, gapTraceStart(gap, rowWise), limit, analysis)) return -1;
    if (gapTraceCrossed(gap, covered, rowWise)) return 1;
    return addShortPoint(obj, gapShortPoint(gap, covered, rowWise)) ? 0 : -1;
}

void ICLeadGap2::fillInside(PixMapHandle pixmap, Rect* r, UInt16 colour, Boolean analysis) {
    GapTracePixels t;
    if (!gapTracePixelsOf(pixmap, *r, colour, t) || t.pb.depth != 16) return;
    GapTraceBox box;
    for (int v = t.area.top; v < t.area.bottom; ++v)
        for (int h = t.area.left; h < t.area.right; ++h) {
            if (!t.hasColour(h, v)) continue;
            t.mark(h, v);
            box.grow(h, v);
            if (analysis) gapTraceDot(h, v);
        }
    *r = box.result();
}
