/*
 * Finds the object, and the part of it, that a point in the TV view lies on. findObjSub walks the
 * object list, drops objects outside the field window, and tests those at the stage position with
 * getObjPart and those merely drawn in the field with getObjPart2. Both turn the point back onto
 * the unturned frame where needed, then test a narrow band along a rectangle or region outline.
 * PointInObj instead picks by the whole rectangle. Each search starts by clearing gPackInObj, and
 * the region tests share one working region and polygon, so a test overwrites the shape left by
 * the one before.
 */
#include "editor/boardview/obj_hit_test.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "camera/live_view_step.h"
#include "checks/measure/length_links.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/frame_shapes.h"
#include "editor/boardview/view_hooks.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/markers/position_aid.h"
#include "inspection/marking/bad_marking.h"
#include "machine/stage_moves.h"
#include "model/objects/group_frame.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/main_mode.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_copy.h"
#include "platform/geometry/long_rect.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/keyboard_mouse.h"

// The pack child that the last search returned, or null; setPackInObj can also set it.
OBJ** q7n::boardview::gPackInObj = nullptr;

namespace q7n::boardview {

namespace {

constexpr UInt32 kFlagNoCommandHandles = 0x200;
constexpr UInt32 kFlagDrawnInField = 0x40;
constexpr UInt16 kTempPackChild = 0x80;
constexpr SInt16 kHitMemberAlone = 0x1;
// Bytes before the first point: a 2-byte size and an 8-byte bounding box.
constexpr short kPolyHead = 10;

// The working shapes of the band test, made once and overwritten by every call.
RgnHandle ptRgn = nullptr;
PolyHandle ptPoly = nullptr;

RgnHandle workRgn() {
    if (!ptRgn) ptRgn = NewRgn();
    return ptRgn;
}
PolyHandle workPoly() {
    // Room for the header and one point; copyPoly sizes it for each polygon.
    if (!ptPoly) ptPoly = reinterpret_cast<PolyHandle>(NewHandleClear(14));
    return ptPoly;
}

struct Keys {
    bool option, control, command;
};
Keys keysNow(OBJ** obj) {
    Keys k{checkKey(kKeyMaskOption) != 0, checkKey(kKeyMaskControl) != 0, checkKey(kKeyMaskCommand) != 0};
    if ((**obj).flags & kFlagNoCommandHandles) k.command = false;
    return k;
}

bool in(Point p, Rect r) {
    return PtInRect(p, &r);
}
Rect grown(Rect r, short d) {
    InsetRect(&r, short(-d), short(-d));
    return r;
}

// Objects with rollRectFlag are left out because their polygon already holds the turned corners,
// so turning the point too would count the angle twice.
bool turnsPoint(OBJ** obj) {
    return (**obj).rollAngle != 0 && (**obj).rollRectFlag == 0 && (**obj).kind != kKindLBADM;
}
// The point as it lies on the unturned frame of an object drawn turned by angle about c.
Point turned(Point p, Point c, int angle) {
    // The point goes round by the negated angle, with v growing downwards. At angle 90 a point 10
    // to the right of c gives sin -1 and cos 0, and so lands 10 above c.
    const double a = -angle * 3.14159265358979323846 / 180.0;
    const double dx = p.h - c.h, dy = p.v - c.v;
    return Point{short(std::lround(c.v + dx * std::sin(a) + dy * std::cos(a))),
                 short(std::lround(c.h + dx * std::cos(a) - dy * std::sin(a)))};
}
Point hitCentreOf(Rect r) {
    return Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
}

long polyPoints(PolyHandle poly) {
    if (!poly || !*poly) return 0;
    // The smaller of the recorded and the allocated size counts, so a polySize that is too large
    // can't lead past the block. 30 bytes give (30 - 10) / 4 = 5 points.
    const long size = std::min<long>((**poly).polySize, GetHandleSize(reinterpret_cast<Handle>(poly)));
    return size <= kPolyHead ? 0 : (size - kPolyHead) / long(sizeof(Point));
}

// The polygon's outline as the working region.
void polyToRgn(PolyHandle poly, RgnHandle rgn) {
    const long n = polyPoints(poly);
    std::vector<rgn::Edge> edges;
    edges.reserve(std::size_t(n));
    for (long i = 0; i < n; ++i)
        edges.push_back(rgn::Edge{(**poly).polyPoints[i], (**poly).polyPoints[(i + 1) % n]});
    // An empty region makes inRegionBand report a miss.
    if (rgn::setFromOutline(rgn, edges) != noErr) SetEmptyRgn(rgn);
}

bool copyPoly(PolyHandle from, PolyHandle to) {
    const long size = GetHandleSize(reinterpret_cast<Handle>(from));
    SetHandleSize(reinterpret_cast<Handle>(to), size);
    if (MemError() != noErr) return false;
    // Both handles are dereferenced after the resize, which may have moved the target block.
    BlockMoveData(*from, *to, size);
    return true;
}

// The band between the region grown by 3 and the region shrunk by 3.
bool inRegionBand(Point p, RgnHandle rgn) {
    if (EmptyRgn(rgn)) return false;
    RgnHandle outer = NewRgn();
    CopyRgn(rgn, outer);
    InsetRgn(outer, -3, -3);
    const bool inOuter = PtInRgn(p, outer);
    // Insetting the grown copy by 6 leaves the region shrunk by 3. A region 6 or less across
    // vanishes here, so its whole inside counts as band.
    InsetRgn(outer, 6, 6);
    const bool inInner = PtInRgn(p, outer);
    DisposeRgn(outer);
    return inOuter && !inInner;
}

bool alwaysResizeKind(SInt16 k) {
    return k == kKindDONUT || k == kKindSLIT || k == kKindSCRA || k == kKindMatrix || k == kKindANGLE ||
           k == kKindV45 || k == kKindSBRG;
}
bool secondAreaKind(SInt16 k) {
    return k == kKindRECT || k == kKindOVAL || k == kKindRGN || k == kKindPOLY;
}
bool directionKind(SInt16 k) {
    return k == kKindRECT || k == kKindPACK || k == kKindHISTs || k == kKindSLIT || k == kKindSCRA ||
           k == kKindCHIP || k == kKindICType || k == kKindOCR || k == kKindSBRG || k == kKindFLXD;
}

// The code of the bottom-right box (and of a polygon vertex) under the modifier keys.
short cornerCode(OBJ** obj, const Keys& k, bool vertex) {
    const SInt16 kind = (**obj).kind;
    if (!vertex && alwaysResizeKind(kind)) return kPartResize;
    if (k.control) return kPartFindArea;
    if (k.command && (vertex || secondAreaKind(kind))) {
        // The theta limit needs Option as well as Command, a second margin word that is set, and
        // an object that is not a turned rectangle.
        if (obj::get<UInt16>(obj, kObjFindMargins2) != 0 && k.option && (**obj).rollRectFlag == 0)
            return kPartThetaLimit;
        return kPartSecondArea;
    }
    // Option changes the outcome just for a vertex of a turned rectangle. A group member that acts
    // alone, or an object with kTempPackChild, gets a plain resize instead.
    if (vertex && k.option &&
        !(((**obj).groupNo && ((**obj).groupFlags & kHitMemberAlone)) || ((**obj).flags204 & kTempPackChild)))
        return (**obj).rollRectFlag ? kPartRolledVertex : kPartResize;
    return kPartResize;
}

bool hitPackInEdit(OBJ** o) {
    return (**o).kind == kKindPACK && ((**o).flags204 & kObjFlags204PackEdit);
}

// Tells whether the outline is a region rather than the frame, and through *poly whether it comes
// from a polygon. ICGAP and ST05 objects without a polygon fall back to the frame, and SOLD counts
// as a region while gAreaMeasureDrawRgn is set.
bool regionShape(OBJ** obj, bool* poly) {
    const SInt16 kind = (**obj).kind;
    *poly = kind == kKindPOLY || ((kind == kKindICGAP || kind == kKindST05) && obj::poly(obj));
    return *poly || kind == kKindRGN || (kind == kKindSOLD && gAreaMeasureDrawRgn);
}

// The direction mark of a selected object by its rotation code.
bool inDirectionMark(OBJ** obj, Rect f, Point p) {
    const SInt16 kind = (**obj).kind;
    if (((**obj).flags204 & kTempPackChild) || (**obj).rollRectFlag != 0 || !directionKind(kind))
        return false;
    if (kind == kKindPACK && obj::get<SInt16>(obj, kObjPackCode) != 0) return false;
    InsetRect(&f, 3, 3);
    const short midH = short((f.left + f.right) / 2), midV = short((f.top + f.bottom) / 2);
    Point m{f.top, midH};
    switch (rollFlag2Angle((**obj).rollFlag)) {
    case 90:
        m = Point{midV, f.right};
        break;
    case 180:
        m = Point{f.bottom, midH};
        break;
    case 270:
        m = Point{midV, f.left};
        break;
    default:
        break;
    }
    // For angle 90 and a frame of top 0, left 0, bottom 100, right 200, the inset puts m at v 50,
    // h 197, and the box spans v 47 to 56 and h 194 to 203.
    return in(p, Rect{short(m.v - 3), short(m.h - 3), short(m.v + 6), short(m.h + 6)});
}

bool rectPath(OBJ** obj, Rect f, Point p, bool handles, const Keys& k, short* part) {
    if (hitPackInEdit(obj)) InsetRect(&f, -2, -2);
    // The band runs from 4 outside the frame to 3 inside; a point deeper in is a miss.
    if (!in(p, grown(f, 4)) || in(p, grown(f, -3))) return false;
    *part = kPartBand;
    if (!handles) return true;
    if (in(p, Rect{short(f.bottom - 3), short(f.right - 3), short(f.bottom + 4), short(f.right + 4)}))
        *part = cornerCode(obj, k, false);
    if (in(p, Rect{short(f.top - 4), short(f.left - 4), short(f.top + 3), short(f.left + 3)}))
        *part = kPartResize;
    // The direction mark comes last and gives way to both corner boxes.
    if (*part == kPartBand && inDirectionMark(obj, f, p)) *part = kPartDirection;
    return true;
}

bool regionPath(OBJ** obj, Rect f, Point p, bool poly, bool needZoom, bool live, bool handles, const Keys& k,
                short* part) {
    if (!in(p, grown(f, 3))) return false;
    RgnHandle rgn = workRgn();
    const Rect stored = (**obj).rect;
    if (poly) {
        PolyHandle src = obj::poly(obj);
        PolyHandle work = workPoly();
        if (!src || !work || polyPoints(src) == 0 || !copyPoly(src, work)) return false;
        // The stored shape belongs to the record's rect, so it is mapped onto the tested frame
        // unless the live view shows it without zoom.
        if (needZoom || !live) MapPoly(work, &stored, &f);
        if (!needZoom && handles) {
            short index = 0;
            // The angle is 0 because getObjPart has already turned the point back.
            if (getPolyPointPart(work, 0, p, &index)) {
                *part = cornerCode(obj, k, true);
                return true;
            }
        }
        polyToRgn(work, rgn);
    } else {
        // Without a mask region of its own the object has no shape to test: a miss, never the
        // shape some earlier test left in the working region.
        RgnHandle mask = obj::maskRgn(obj);
        if (!mask || EmptyRgn(mask)) return false;
        CopyRgn(mask, rgn);
        if (needZoom || !live) MapRgn(rgn, &stored, &f);
    }
    if (!needZoom && handles) {
        // The corner boxes are tested before the band, since the frame corner of a round or
        // irregular shape can lie far from its outline.
        if (in(p, Rect{short(f.bottom - 3), short(f.right - 3), short(f.bottom + 3), short(f.right + 3)})) {
            *part = cornerCode(obj, k, false);
            return true;
        }
        if (in(p, Rect{short(f.top - 3), short(f.left - 3), short(f.top + 3), short(f.left + 3)})) {
            *part = kPartResize;
            return true;
        }
    }
    if (!inRegionBand(p, rgn)) return false;
    *part = kPartBand;
    return true;
}

// The current field window around the stage, in board units.
LongRect fieldWindow(LongPoint stage) {
    const Rect tv = currentTvRect();
    const SInt32 R = resolution();
    // The full TV width is taken to each side of the stage: 640 pixels at a resolution of 100 give
    // 640 * 1000 / 100 = 6400 each way. A resolution of 0 gives no width instead of a division by
    // zero.
    SInt32 xw = R ? SInt32((tv.right - tv.left) * 1000L / R) : 0;
    SInt32 yw = R ? SInt32((tv.bottom - tv.top) * 1000L / R) : 0;
    if (boardWorldIsLiveFrame() && getNowDZoom2() == 1) {
        xw /= 2;
        yw /= 2;
    }
    return LongRect{stage.h - xw, stage.v - yw, stage.h + xw, stage.v + yw};
}

bool inWindow(OBJ** o, const LongRect& w) {
    LongPoint f{(**o).moveX, (**o).moveY};
    return LongPtInRect(f, &w);
}

// The children of a pack not in edit mode under the point.
OBJ** packChild(OBJ** pack, Rect scaled, Point p) {
    InsetRect(&scaled, 1, 1);
    // findObjSub passes the raw point, so it has to be turned back here as well.
    if (turnsPoint(pack)) p = turned(p, hitCentreOf(scaled), (**pack).rollAngle);
    if (!in(p, scaled)) return nullptr;
    SymbolObjUni** rec = pack::record(pack);
    const long n = pack::packEntries(rec);
    const bool packTurned = (**pack).rollAngle != 0 && (**pack).rollRectFlag == 0;
    for (long i = 0; i < n; ++i) {
        OBJ** c = pack::instance(rec, i);
        if (!c || ((**c).flags & kObjFlagHidden)) continue;
        const SInt16 k = (**c).kind;
        if (k == kKindICGAP || k == kKindSOLD) continue;
        if (packTurned &&
            (k == kKindDONUT || k == kKindSLIT || k == kKindSCRA || k == kKindMatrix || k == kKindANGLE))
            continue;
        const Rect d = (**c).viewRect;
        // The band lies inside the child's rectangle, at most 3 wide and at most half a side. A
        // child 4 wide loses 2 from each side, which leaves no inner part, so a hit anywhere in it
        // counts.
        const short ih = short(std::min(3, (d.right - d.left) / 2));
        const short iv = short(std::min(3, (d.bottom - d.top) / 2));
        Rect inner = d;
        InsetRect(&inner, ih, iv);
        if (in(p, d) && !in(p, inner)) {
            (**c).refCon = SInt32(obj::toId(pack));
            gPackInObj = c;
            return c;
        }
    }
    return nullptr;
}

} // namespace

Boolean getObjPart(OBJ** obj, Rect* frame, Point pt, short* part) {
    *part = kPartNone;
    if (!obj || !frame) return false;
    const Keys k = keysNow(obj);
    const bool live = boardWorldIsLiveFrame();
    Rect scratch = *frame;
    // On the live frame the call gets the caller's own rectangle and may change it; otherwise a
    // scratch copy is passed. A result of -1 means no zoom mapping is needed.
    const bool needZoom = GetInTvObjeFrame(obj, live ? frame : &scratch, getNowDZoom2()) != -1;
    const Rect f = *frame;

    bool poly = false;
    const bool region = regionShape(obj, &poly);
    Point p = pt;
    if (turnsPoint(obj)) p = turned(pt, hitCentreOf(f), (**obj).rollAngle);

    bool handles = ((**obj).flags & kObjFlagSelected) != 0;
    // A selected group member is handled through its group: the frame and handles of the whole
    // group come first, tested with the point as given.
    if (handles && (**obj).groupNo != 0 && !((**obj).groupFlags & kHitMemberAlone)) {
        Rect gf{};
        std::array<Rect, 4> gh{};
        short g = kPartNone;
        if (GetGroupFrame(obj, &gf, &gh)) {
            if (in(pt, gf)) g = kPartGroupFrame;
            for (const Rect& h : gh)
                if (in(pt, h)) g = kPartGroupHandle;
        }
        if (g == kPartGroupHandle && k.control)
            g = kPartGroupFindArea;
        else if (g == kPartGroupHandle && k.command)
            g = kPartGroupSecondArea;
        if (g != kPartNone) {
            *part = g;
            return true;
        }
        // Off the group frame the member can still be hit on its band, but its own corner boxes
        // and vertices are not offered.
        handles = false;
    }
    if (region) return regionPath(obj, f, p, poly, needZoom, live, handles, k, part);
    return rectPath(obj, f, p, handles, k, part);
}

Boolean getObjPart2(OBJ** obj, Rect* frame, Point pt, short* part) {
    *part = kPartNone;
    if (!obj || !frame) return false;
    const Rect f = *frame;
    Point p = pt;
    if (turnsPoint(obj)) p = turned(pt, hitCentreOf(f), (**obj).rollAngle);
    PolyHandle src = obj::poly(obj);
    bool polyShape = false;
    const bool region = regionShape(obj, &polyShape) || src;
    bool hit = false;
    if (region) {
        RgnHandle rgn = workRgn();
        if (src && polyPoints(src) > 0) {
            PolyHandle work = workPoly();
            if (!work || !copyPoly(src, work)) return false;
            // The polygon's own bounding box is the source here, so its outline fills f; the mask
            // region below is mapped from the record's rect.
            const Rect from = (**src).polyBBox;
            MapPoly(work, &from, &f);
            polyToRgn(work, rgn);
        } else {
            RgnHandle mask = obj::maskRgn(obj);
            if (!mask || EmptyRgn(mask)) return false;
            CopyRgn(mask, rgn);
            const Rect from = (**obj).rect;
            MapRgn(rgn, &from, &f);
        }
        hit = inRegionBand(p, rgn);
    } else {
        hit = in(p, grown(f, 3)) && !in(p, grown(f, -3));
    }
    if (hit) *part = kPartOtherField;
    return hit;
}

// Tests a small square about the frame centre. The longer side is cut to the shorter, then a side
// of 17 or more down to 16 or 17. A frame 100 by 40 becomes 40 by 40, and an inset of 12 leaves 16
// by 16.
Boolean checkBadMarkEditCenter(Point pt, Rect* frame) {
    Rect r = *frame;
    const short w = short(r.right - r.left), h = short(r.bottom - r.top);
    if (w > h) {
        InsetRect(&r, short((w - h) / 2), 0);
        // A cut side of 3 or less would be hard to hit and gets 4 more at each end.
        if (r.right - r.left <= 3) InsetRect(&r, -4, 0);
    } else {
        InsetRect(&r, 0, short((h - w) / 2));
        if (r.bottom - r.top <= 3) InsetRect(&r, 0, -4);
    }
    if (r.right - r.left >= 17) InsetRect(&r, short((r.right - r.left - 16) / 2), 0);
    if (r.bottom - r.top >= 17) InsetRect(&r, 0, short((r.bottom - r.top - 16) / 2));
    return in(pt, r);
}

Boolean getPolyPointPart(PolyHandle poly, short angle, Point pt, short* index) {
    const long n = polyPoints(poly);
    if (n == 0) return false;
    const Point c = hitCentreOf((**poly).polyBBox);
    for (long i = 0; i < n; ++i) {
        Point v = (**poly).polyPoints[i];
        if (angle != 0) v = turned(v, c, angle);
        // The first match wins, so the closing point of a closed polygon is reported as index 0.
        // On a miss *index keeps its value.
        if (in(pt, Rect{short(v.v - 3), short(v.h - 3), short(v.v + 3), short(v.h + 3)})) {
            *index = short(i);
            return true;
        }
    }
    return false;
}

Boolean getPolyPointPart(OBJ** obj, Point pt, short* index) {
    return obj && getPolyPointPart(obj::poly(obj), (**obj).rollAngle, pt, index);
}

void setPackInObj(OBJ** child) {
    gPackInObj = child;
}

OBJ** findObjSub(Point pt, short* part) {
    gPackInObj = nullptr;
    *part = kPartNone;
    const Rect tv = currentTvRect();
    if (!in(pt, tv)) return nullptr;
    const LongPoint stage = getRealPos();
    const LongRect window = fieldWindow(stage);
    const bool live = boardWorldIsLiveFrame();
    const bool markingEdit = (::getMarkingEdit() != 0);
    const bool mode3 = GetMainMode() == 3;
    const bool linkEdit = isLinkEditMode();
    OBJ** remembered = nullptr;
    short rememberedPart = kPartNone;

    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if (!inWindow(o, window)) continue;
        Rect r = live ? (**o).rect : (**o).viewRect;
        LongPoint F{(**o).moveX, (**o).moveY};
        aidPosoition(&F);
        const SInt16 kind = (**o).kind;
        // The comparison is exact: an object gets the full test with handles when its position,
        // after aidPosoition, equals the stage position.
        if (F.h == stage.h && F.v == stage.v && !((**o).flags & kObjFlagHidden)) {
            adjustScaleTvRect2(&r);
            short p = kPartNone;
            if (getObjPart(o, &r, pt, &p)) {
                // Just the band turns into the bad mark part; corner boxes and vertices keep their
                // own.
                if (p == kPartBand && markingEdit && kind >= 0 && kind < 32 && checkBadMarkEditCenter(pt, &r))
                    p = kPartBadMark;
                if (!mode3 || ((**o).flags & kObjFlagSelected)) {
                    *part = p;
                    return o;
                }
                // In mode 3 an unselected hit is kept as a fallback while the walk goes on, so a
                // selected object further down the list can take the point. The first one kept
                // stays.
                if (!remembered) {
                    remembered = o;
                    rememberedPart = p;
                }
            }
            const bool centre = checkBadMarkEditCenter(pt, &r);
            if (markingEdit && centre &&
                (kind == kKindPACK || kind == kKindMKNG || (kind >= 0 && kind < 32))) {
                *part = kPartBadMark;
                return o;
            }
            if (linkEdit && centre && isLengthMeasureTargetType(o)) {
                *part = kPartLink;
                return o;
            }
            if (kind == kKindBC39 && centre) {
                *part = kPartBarcode;
                return o;
            }
            if (kind == kKindPACK && !hitPackInEdit(o)) {
                if (OBJ** child = packChild(o, r, pt)) {
                    *part = kPartBand;
                    return child;
                }
            }
        } else if ((**o).flags & kFlagDrawnInField) {
            Rect d = (**o).viewRect;
            short p = kPartNone;
            if (getObjPart2(o, &d, pt, &p)) {
                *part = p;
                return o;
            }
        }
    }
    if (remembered) *part = rememberedPart;
    return remembered;
}

OBJ** findObj(Point pt, short* part) {
    return findObjSub(pt, part);
}

OBJ** PointInObj(Point pt) {
    gPackInObj = nullptr;
    const Rect tv = currentTvRect();
    if (!in(pt, tv)) return nullptr;
    const LongPoint stage = getRealPos();
    const LongRect window = fieldWindow(stage);
    const bool live = boardWorldIsLiveFrame();
    OBJ** best = nullptr;
    Rect bestR{};
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if (!inWindow(o, window)) continue;
        LongPoint F{(**o).moveX, (**o).moveY};
        aidPosoition(&F);
        Rect r{};
        if (F.h == stage.h && F.v == stage.v && !((**o).flags & kObjFlagHidden)) {
            // A pack in edit mode is passed over, which lets the objects it covers be picked.
            if (hitPackInEdit(o)) continue;
            r = live ? (**o).rect : (**o).viewRect;
            adjustScaleTvRect2(&r);
        } else if ((**o).flags & kFlagDrawnInField) {
            r = (**o).viewRect;
        } else {
            continue;
        }
        if (!in(pt, r)) continue;
        if (best) {
            const long bw = bestR.right - bestR.left, bh = bestR.bottom - bestR.top;
            const long nw = r.right - r.left, nh = r.bottom - r.top;
            // A candidate no larger in either direction replaces the best at once, so of equal
            // rectangles the later one wins.
            if (!(bw >= nw && bh >= nh)) {
                Rect s{};
                SectRect(&bestR, &r, &s);
                const double S = double(s.right - s.left) * double(s.bottom - s.top);
                const double aB = double(bw) * double(bh), aN = double(nw) * double(nh);
                // Both shares have the same overlap S, so the smaller area gives the larger share
                // and keeps its place. A best of 10 by 40 (400) stays against 20 by 30 (600).
                if (aB > 0 && aN > 0 && S / aB > S / aN) continue;
            }
        }
        best = o;
        bestR = r;
    }
    return best;
}

} // namespace q7n::boardview
