// Small lead-row images drawn by hand for the lead-gap tracer and first-version tests, and the
// checks' shared scans as the common operations define them, used only where those still answer
// "nothing found" (every answer of a working scan is taken as it is).
#pragma once

#include <cstring>
#include <vector>

#include "checks/chip/lead_gap.h"
#include "imaging/pixels/pixel_area.h"
#include "model/objects/obj_lists.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace leadgap_test {

// An image world of one depth, white, with dark and grey rectangles painted by hand.
struct GapWorld {
    GWorldPtr world = nullptr;
    PixMapHandle pm = nullptr;
    q7n::px::PixelArea a;

    GapWorld(int depth, Rect bounds) {
        NewGWorld(&world, short(depth), &bounds, nullptr, nullptr, 0);
        pm = GetGWorldPixMap(world);
        q7n::px::mapOf(pm, a);
        paint(bounds, 31);
    }
    ~GapWorld() { DisposeGWorld(world); }
    GapWorld(const GapWorld&) = delete;
    GapWorld& operator=(const GapWorld&) = delete;

    // A grey level 0 (black) .. 31 (white) in every channel.
    UInt32 grey(int level) const {
        if (a.depth() == 16) return UInt32(level << 10 | level << 5 | level);
        const UInt32 c = UInt32(level == 31 ? 255 : level << 3);
        return 0xFF000000u | c << 16 | c << 8 | c;
    }
    void paint(Rect r, int level) {
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h) a.set(h, v, grey(level));
    }
    void dark(int h, int v) { a.set(h, v, grey(0)); }
    UInt32 at(int h, int v) const { return a.get(h, v); }
    bool isBlack(int h, int v) const { return at(h, v) == grey(0); }
};

// Entry search: the nearest pixel of the colour along the near edge, within half the edge.
inline SInt32 entryScan(Ptr pixel, const Rect& r, UInt16 colour, Boolean rowWise, long rowBytes, int bytes) {
    const UInt32 want = bytes == 2 ? colour : _16to32(short(colour));
    auto has = [&](long offset) {
        const Ptr p = pixel + offset;
        return (bytes == 2 ? UInt32(load16(p)) : load32(p)) == want;
    };
    if (has(0)) return 0;
    const int n = rowWise ? r.right - r.left : r.bottom - r.top;
    if (n < 2) return 0x7FFFFFFF;
    const long step = rowWise ? bytes : rowBytes;
    for (int i = 1; i <= n / 2 - 1; ++i)
        if (has(i * step)) return i;
    for (int i = 1; i <= n / 2 - 1; ++i)
        if (has(-i * step)) return -i;
    return 0x7FFFFFFF;
}

// Runs along the lead rectangle's middle line: each bright stretch's last pixel through the dark
// stretch after it.
inline short runScan(PixMapHandle pm, const Rect& lead, Rect* runs, SInt16* values) {
    q7n::px::PixelArea a;
    q7n::px::mapOf(pm, a);
    const bool row = lead.right - lead.left > lead.bottom - lead.top;
    const int mid = row ? (lead.top + lead.bottom) / 2 : (lead.left + lead.right) / 2;
    const int from = row ? lead.left : lead.top, to = row ? lead.right - 2 : lead.bottom - 2;
    auto bright = [&](int p) {
        const UInt32 x = row ? a.get(p, mid) : a.get(mid, p);
        return a.depth() == 16 ? x != 0 : x == 0xFFFFFFFFu;
    };
    short n = 0;
    int start = -1;
    for (int p = from; p <= to; ++p) {
        if (bright(p) == bright(p + 1)) continue;
        if (bright(p)) {
            start = p;
        } else if (start >= 0) {
            Rect& r = runs[n < 511 ? n : 510];
            r = row ? Rect{lead.top, short(start), lead.bottom, short(p + 1)}
                    : Rect{short(start), lead.left, short(p + 1), lead.right};
            values[n < 511 ? n : 510] = SInt16(start);
            if (n < 511) ++n;
            start = -1;
        }
    }
    values[n] = 0;
    return n;
}

// The second-version tracers with the entry search filled in while the common one finds nothing.
class Gap2 : public ICLeadGap2 {
public:
    SInt32 findTraceEnter(Ptr p, const Rect& r, UInt16 c, Boolean rowWise, long rowBytes) override {
        const SInt32 real = ICLeadGap2::findTraceEnter(p, r, c, rowWise, rowBytes);
        return real != 0x7FFFFFFF ? real : entryScan(p, r, c, rowWise, rowBytes, 2);
    }
    SInt32 findTraceEnter32(Ptr p, const Rect& r, UInt16 c, Boolean rowWise, long rowBytes) override {
        const SInt32 real = ICLeadGap2::findTraceEnter32(p, r, c, rowWise, rowBytes);
        return real != 0x7FFFFFFF ? real : entryScan(p, r, c, rowWise, rowBytes, 4);
    }
};

// The first version with the entry search and the run count filled in likewise.
class Gap1 : public ICLeadGap1 {
public:
    SInt32 findTraceEnter(Ptr p, const Rect& r, UInt16 c, Boolean rowWise, long rowBytes) override {
        const SInt32 real = ICLeadGap1::findTraceEnter(p, r, c, rowWise, rowBytes);
        return real != 0x7FFFFFFF ? real : entryScan(p, r, c, rowWise, rowBytes, 2);
    }
    SInt32 findTraceEnter32(Ptr p, const Rect& r, UInt16 c, Boolean rowWise, long rowBytes) override {
        const SInt32 real = ICLeadGap1::findTraceEnter32(p, r, c, rowWise, rowBytes);
        return real != 0x7FFFFFFF ? real : entryScan(p, r, c, rowWise, rowBytes, 4);
    }
    short countLegs(PixMapHandle pm, const Rect& lead, Rect* runs, SInt16* values) override {
        const short real = ICLeadGap1::countLegs(pm, lead, runs, values);
        return real != 0 ? real : runScan(pm, lead, runs, values);
    }
};

// A lead-gap object over a rectangle, disposed with the test.
struct GapObject {
    OBJ** obj = newDefaultObj(kObjBaseSize);
    explicit GapObject(Rect r) {
        (**obj).kind = kKindICGAP;
        (**obj).rect = r;
    }
    ~GapObject() {
        if ((**obj).pointMem) DisposeHandle(q7n::IdToHandle((**obj).pointMem));
        (**obj).pointMem = 0;
        EraseObj(obj);
    }
    GapObject(const GapObject&) = delete;
    GapObject& operator=(const GapObject&) = delete;

    // The short points recorded in the object's list, in order.
    std::vector<LegShortInfo> shortPoints() const {
        std::vector<LegShortInfo> out;
        Handle h = (**obj).pointMem ? q7n::IdToHandle((**obj).pointMem) : nullptr;
        if (!h) return out;
        const std::size_t n = std::size_t(GetHandleSize(h)) / sizeof(LegShortInfo);
        out.resize(n);
        if (n) std::memcpy(out.data(), *h, n * sizeof(LegShortInfo));
        return out;
    }
};

} // namespace leadgap_test
