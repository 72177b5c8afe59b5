// The Scratch object's defaults, the reading of its limits and its outline with the defect marks.
// Every Scratch field is addressed through the named offsets of model/objects/scratch_fields.h.
#include "checks/stampkinds/scratch_stamp.h"

#include <cmath>
#include <cstring>

#include "imaging/quartz/quartz_drawing.h"
#include "model/objects/group_hooks.h"
#include "platform/geometry/rotation.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::stampkinds {

namespace {

namespace sc = q7n::obj::scratch;

// The colour frame kind the marks take when only they are drawn (the NG frames' colour).
constexpr short kScratchMarkFrameColour = 1;

// One variant's defaults. The lighting of variant 0 is the object's own.
struct ScratchDefaults {
    SInt16 min, max;
    UInt16 minShort, maxShort, areaVal;
    SInt8 search;
    UInt8 area, eachArea;
    bool setsLighting;
};
constexpr UInt8 kScratchSideLighting = 4;
constexpr ScratchDefaults kScratchDefaults[] = {
    {10, 100, 10, 100, 0, 10, 0, 0, false},   // scratch
    {20, 5000, 20, 5000, 300, 0, 1, 0, true}, // coverage: 3.00 % of the area
    {20, 5000, 20, 5000, 0, 0, 1, 1, true},   // splashes: each area apart
};

bool isScratch(OBJ** obj) {
    return obj && *obj && (**obj).kind == kKindSCRA;
}

// Rectangles of the point memory, as the check leaves them (host order, 8 bytes each).
std::vector<Rect> pointMemRects(OBJ** obj) {
    std::vector<Rect> out;
    Handle h = q7n::obj::pointMem(obj);
    if (!h || !*h) return out;
    const long size = GetHandleSize(h);
    const long n = size > 0 ? size / long(sizeof(Rect)) : 0;
    out.resize(std::size_t(n));
    if (n > 0) std::memcpy(out.data(), *h, std::size_t(n) * sizeof(Rect));
    return out;
}

short centreH(const Rect& r) {
    return short(r.left + (r.right - r.left) / 2);
}
short centreV(const Rect& r) {
    return short(r.top + (r.bottom - r.top) / 2);
}

} // namespace

bool isOlderScratchRecord(OBJ** obj) {
    if (!obj || !*obj) return false;
    return q7n::obj::get<UInt16>(obj, sc::kMinShort) == 0 && q7n::obj::get<UInt16>(obj, sc::kMaxShort) == 0;
}

ScratchLimits scratchLimitsOf(OBJ** obj) {
    ScratchLimits l;
    if (!obj || !*obj) return l;
    l.min = q7n::obj::get<SInt16>(obj, sc::kMin);
    l.max = q7n::obj::get<SInt16>(obj, sc::kMax);
    if (isOlderScratchRecord(obj)) {
        // Written before the short-side limits and area mode: the short side is bounded by the
        // long side's upper limit only.
        l.older = true;
        l.maxShort = UInt16(l.max);
        return l;
    }
    l.minShort = q7n::obj::get<UInt16>(obj, sc::kMinShort);
    l.maxShort = q7n::obj::get<UInt16>(obj, sc::kMaxShort);
    l.areaVal = q7n::obj::get<UInt16>(obj, sc::kAreaVal);
    l.area = q7n::obj::get<UInt8>(obj, sc::kArea) != 0;
    l.eachArea = q7n::obj::get<UInt8>(obj, sc::kDetectEachArea) != 0;
    return l;
}

bool isNewerScratchFormat(OBJ** obj) {
    return obj && *obj && q7n::obj::get<UInt8>(obj, sc::kNewerFormat) != 0;
}

std::vector<ScratchMark> scratchMarks(OBJ** obj, const Rect& view, short angle, short dx, short dy) {
    std::vector<ScratchMark> marks;
    if (!obj || !*obj || (**obj).inspected == 0) return marks;
    const Rect object = (**obj).rect;
    const double cx = (double(view.left) + double(view.right)) / 2.0;
    const double cy = (double(view.top) + double(view.bottom)) / 2.0;
    for (Rect r : pointMemRects(obj)) {
        QDMapRect(&r, &object, &view);
        InsetRect(&r, -kScratchMarkGrow, -kScratchMarkGrow);
        ScratchMark m{.r = r};
        if (dx != 0 || dy != 0) {
            // Turned with the frame: about the frame's own pivot, given as an offset from the
            // mark's centre.
            m.turned = true;
            m.offsetH = short(centreH(view) + dx - centreH(r));
            m.offsetV = short(centreV(view) + dy - centreV(r));
        } else if (angle != 0) {
            // The frame turns about the view's centre: the mark's centre goes with it, and the
            // mark turns about its own centre.
            DoublePoint c{.v = (double(r.top) + double(r.bottom)) / 2.0,
                          .h = (double(r.left) + double(r.right)) / 2.0};
            fRollPoint(cx, cy, -double(angle), &c);
            const short w = short(r.right - r.left), h = short(r.bottom - r.top);
            const short left = short(std::lround(c.h - w / 2.0)), top = short(std::lround(c.v - h / 2.0));
            m.r = Rect{top, left, short(top + h), short(left + w)};
            m.turned = true;
        }
        marks.push_back(m);
    }
    return marks;
}

} // namespace q7n::stampkinds

void initScratch(OBJ** obj, short variant) {
    namespace sc = q7n::obj::scratch;
    using q7n::obj::set;
    using namespace q7n::stampkinds;
    if (!obj || !*obj) return;
    const short v = (variant == 1 || variant == 2) ? variant : 0;
    const auto& d = kScratchDefaults[v];
    (**obj).kind = kKindSCRA;
    set<SInt16>(obj, sc::kMin, d.min);
    set<SInt16>(obj, sc::kMax, d.max);
    set<SInt8>(obj, sc::kAutoDetectHi, 0);
    set<SInt8>(obj, sc::kSearch, d.search);
    if (d.setsLighting) set<UInt8>(obj, sc::kLighting, kScratchSideLighting);
    set<UInt8>(obj, sc::kDetectLevel, 128);
    set<UInt8>(obj, sc::kAutoDetect, 1);
    set<UInt8>(obj, sc::kNewerFormat, 0);
    set<SInt16>(obj, sc::kVariant, v);
    set<SInt16>(obj, sc::kSpuitRed, 0);
    set<SInt16>(obj, sc::kSpuitGreen, 0);
    set<SInt16>(obj, sc::kSpuitBlue, 0);
    set<SInt16>(obj, sc::kSpuitP, 0);
    set<UInt16>(obj, sc::kMinShort, d.minShort);
    set<UInt16>(obj, sc::kMaxShort, d.maxShort);
    set<UInt16>(obj, sc::kAreaVal, d.areaVal);
    set<UInt8>(obj, sc::kArea, d.area);
    set<UInt8>(obj, sc::kDetectEachArea, d.eachArea);
}

void DrawScratch(OBJ** obj, Rect view, short angle, short dx, short dy, short marksOnly) {
    using namespace q7n::stampkinds;
    if (!isScratch(obj)) return;
    if (!marksOnly) frameRect(&view, angle, dx, dy);
    const std::vector<ScratchMark> marks = scratchMarks(obj, view, angle, dx, dy);
    if (marks.empty()) return;
    RGBColor kept{};
    if (marksOnly) {
        GetForeColor(&kept);
        q7n::model::groupHooks().frameColor(kScratchMarkFrameColour);
    }
    for (const ScratchMark& m : marks) {
        if (m.turned)
            frameRect(&m.r, angle, m.offsetH, m.offsetV);
        else
            FrameRect(&m.r);
    }
    if (marksOnly) RGBForeColor(&kept);
}
