// Bringing a pack up to date when it is drawn: the only place where a vanished child stamp is
// noticed and where the pack rectangle is refitted to the children the user placed.
#include "model/stamps/pack_drawing.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/labelling/bump_objects.h"
#include "imaging/labelling/draw_tools.h"
#include "imaging/quartz/quartz_drawing.h"
#include "model/objects/group_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/stamps/obj_offsets.h"
#include "model/stamps/pack_build.h"
#include "model/stamps/pack_edits.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/pack_links_impl.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_copy.h"
#include "model/turns/turn_geometry.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"

using namespace q7n::pack;

// Bit 0 makes DrawSymbolChildFrame skip children without kObjFlagNG. DrawSymbolObjToCenter sets it
// around its own drawing and clears it again, so it acts as a hidden argument to everything called
// in between.
UInt8 gDrawOnlyNG = 0;
// Bit 0 counts only together with bit 0 of gDrawOnlyNG; it widens frames that would be too small
// to see.
UInt8 gDrawOnlyNG_sizeUp = 0;

namespace {

auto& drawHooks() {
    return q7n::hooks::Hooks<q7n::model::PackHooks>::get();
}

// Bit 1 of +263: the per-object check is showing its warning for the object.
constexpr UInt8 kObjCheckWarning = 0x2;
// Either mark is enough for DrawSymbolObj to draw the children, and both are copied from the pack
// to each child it handles.
constexpr UInt32 kViewMarks = kObjFlagPackViewMark | kObjFlagPackGeometryMark;

bool drawZoomed(OBJ** obj) {
    return ((**obj).flags & kObjFlagZoomed) != 0;
}

} // namespace

// Lays the children out, draws them if allowed, then refits the pack. A null port still makes
// missing children and refits, but draws nothing. False means the object is not a pack; a pack
// without a record, or one just reduced, still gives true.
bool DrawSymbolObj(CGrafPtr port, OBJ** pack, unsigned char zoomMode) {
    if (!pack || !*pack || (**pack).kind != kKindPACK) return false;
    recoveryOffset(pack);
    if (!record(pack)) return true;

    // 2. A moved or turned pack places every child again.
    bool placementChanged = false;
    {
        SymbolObjUni** rec = record(pack);
        // The record keeps the rectangle and rotation the children were last laid out for, so a
        // difference from the object's own values is how a move or turn is detected.
        const Rect own = (**pack).rect, kept = packRect(rec);
        if (!EqualRect(&own, &kept) || (**pack).rollFlag != rotationFlag(rec)) {
            setPackRect(rec, own);
            setRotationFlag(rec, (**pack).rollFlag);
            // The hit-test results may name instances about to be remade.
            gHitObj = nullptr;
            drawHooks().clearPackHits();
            placementChanged = true;
        }
    }

    Rect u{};
    bool any = false;
    bool warned = false;
    // A pack under edit, or one without a view mark, still goes through layout and refitting; this
    // decides only whether its children are drawn.
    const bool drawing = port && ((**pack).flags & kViewMarks) && !((**pack).flags204 & kObjFlags204PackEdit);
    for (long i = 0; i < packEntries(record(pack)); ++i) {
        SymbolObjUni** rec = record(pack);
        const std::string name(stampName(rec, i));
        OBJ** stamp = findPackStamp(name);
        // ReduceSymbolObj drops entries, so the index and count of this loop no longer hold and
        // the function returns at once. Later children are not drawn and the rectangle is not
        // refitted in this call.
        if (!stamp) {
            eraseInstance(rec, i);
            setPlacedCenter(rec, i, Point{0, 0});
            char text[300];
            std::snprintf(text, sizeof text, "[%s] wasn't found.", name.c_str());
            drawHooks().drawMsgAtSize(text, 12);
            DebugPrintfWithTime("[Q7N Exception] ReduceSymbolObj [%ld/%ld] name:%s z:%d in pack z:%d", i + 1,
                                packEntries(rec), name.c_str(), int(stampNumber(rec, i)),
                                int((**pack).stampNo));
            ReduceSymbolObj(pack);
            return true;
        }
        // Hiding for the moment lives on the instance, which is about to be erased. It is
        // remembered here and put back on the new instance further down, before the hidden test
        // that guards drawing.
        bool keptHidden = false;
        if (placementChanged) {
            if (OBJ** old = instance(rec, i)) keptHidden = ((**old).flags & kObjFlagHiddenForMoment) != 0;
            eraseInstance(rec, i);
            // A centre of (0, 0) means "not placed": the new instance then keeps the position
            // PrepareCopyobj gave it, and that position is recorded below.
            setPlacedCenter(rec, i, Point{0, 0});
        }
        if (!instance(rec, i)) {
            OBJ** made = PrepareCopyobj(pack, i, stamp);
            // An entry whose copy cannot be made adds nothing to the union and stays without an
            // instance, so the next call tries it again.
            if (!made) continue;
            rec = record(pack);
            if (!port || placementChanged) {
                setPlacedCenter(rec, i, Point{0, 0});
            } else if (Point p = placedCenter(rec, i); p.h != 0 || p.v != 0) {
                // The child keeps the place the user gave it.
                const Rect r = (**made).rect;
                // Shifts the new copy so that its midpoint lands on the kept centre: with left 10,
                // right 20 and a kept h of 40, the midpoint 15 moves by 25.
                q7n::model::OffsetObj(made, long(p.h) - (r.left + r.right) / 2,
                                      long(p.v) - (r.top + r.bottom) / 2);
            }
        }
        rec = record(pack);
        OBJ** child = instance(rec, i);
        // Only an unset centre is filled in, so a place already recorded is not overwritten by the
        // instance's current position.
        if (Point p = placedCenter(rec, i); p.h == 0 && p.v == 0) {
            const Rect r = (**child).rect;
            setPlacedCenter(rec, i, Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)});
        }
        // The union is built in zoom scale. The conversion works on a copy, leaving the child's
        // own rectangle in its own scale.
        Rect zr = (**child).rect;
        if (!drawZoomed(child)) q7n::labelling::labellingHooks().unZoomToZoomRect(&zr);
        if (!any)
            u = zr;
        else
            UnionRect(&u, &zr, &u);
        any = true;

        (**child).flags = ((**child).flags & ~kViewMarks) | ((**pack).flags & kViewMarks);
        // A nested pack is not drawn, and its entry name is blanked so that later calls no longer
        // look it up by its old name. Its rectangle still counts in the union of this call.
        const bool refused = (**child).kind == kKindPACK;
        if (refused) {
            DebugPrintfWithTime("Error message : There is StampPack in StampPack. [%s]", name.c_str());
            setStampName(rec, i, std::string(32, ' '));
        }
        if ((**child).flagBytes262[1] & kObjCheckWarning) warned = true;
        if (keptHidden) (**child).flags |= kObjFlagHidden | kObjFlagHiddenForMoment;
        if (drawing && !refused && !((**child).flags & kObjFlagHidden))
            q7n::model::plainDrawPackChild(port, pack, child, i, zoomMode);
    }

    // 5. Refit the rectangle to the children, but not for a difference of a few pixels.
    InsetRect(&u, -4, -4);
    // The union now has a margin of 4 on each side. When no child contributed, it is the zero
    // rectangle grown to -4..4, which the emptyUnion test below recognises so that the pack does
    // not shrink to nothing.
    const Rect pr = (**pack).rect;
    const int dw = std::abs((u.right - u.left) - (pr.right - pr.left));
    const int dh = std::abs((u.bottom - u.top) - (pr.bottom - pr.top));
    const int dl = std::abs(u.left - pr.left), dt = std::abs(u.top - pr.top);
    // An ordinary draw refits only when some difference exceeds 3, while a moved or turned pack
    // refits from 2 upwards. A width of 102 against 100 at the same corner is left alone in the
    // first case and refitted in the second. A showing warning blocks only the ordinary case.
    const bool differs = !warned && !EqualRect(&u, &pr) && (dw > 3 || dh > 3 || dl > 3 || dt > 3);
    const bool withinOne = dw <= 1 && dh <= 1 && dl <= 1 && dt <= 1;
    const bool emptyUnion = u.left == -4 && u.right == 4;
    if ((differs || placementChanged) && !withinOne && !emptyUnion) RenewPackingRect(pack, u);
    return true;
}

// Works from the frame data stored in the record's entries, so no child instance is needed or
// made. Each frame is placed around the pack's centre, mapped into the view, then turned. The pack
// must not be null; without a record the list is empty.
std::vector<Rect> SymbolNGFrameRects(OBJ** pack, Rect view) {
    std::vector<Rect> frames;
    SymbolObjUni** rec = record(pack);
    if (!rec) return frames;
    const Rect pr = (**pack).rect;
    const long ch = (pr.left + pr.right) / 2, cv = (pr.top + pr.bottom) / 2;
    const long vh = (view.left + view.right) / 2, vv = (view.top + view.bottom) / 2;
    const short angle = rollFlag2Angle((**pack).rollFlag);
    for (long i = 0, n = packEntries(rec); i < n; ++i) {
        // The entries follow the record head at a fixed size each. Copying the fields out with
        // memcpy avoids any need for them to be aligned.
        const UInt8* entry = bytes(rec) + q7n::uni::kPackHeadSize + q7n::uni::kPackEntrySize * std::size_t(i);
        UInt32 flags = 0;
        SInt16 w = 0, h = 0;
        std::memcpy(&flags, entry + q7n::uni::kPackNgFrameFlags, 4);
        std::memcpy(&w, entry + q7n::uni::kPackNgFrameWidth, 2);
        std::memcpy(&h, entry + q7n::uni::kPackNgFrameHeight, 2);
        if (!(flags & kObjFlagNG)) continue;
        Rect r{0, 0, h, w};
        // Offsets are relative to the pack's centre and are cut toward zero, so -2.7 becomes -2.
        MoveRect(&r, short(ch + long(std::trunc(offsetX(rec, i)))),
                 short(cv + long(std::trunc(offsetY(rec, i)))));
        if (!(flags & kObjFlagZoomed)) InsetRect21(&r);
        // Scales as well as moves: a pack 100 wide shown in a view 50 wide halves each frame.
        // Turning comes afterwards because its pivot is the centre of the view.
        QDMapRect(&r, &pr, &view);
        // Only the midpoint travels around the view's centre; the frame itself keeps its size and
        // stays upright.
        if (angle != 0) {
            long x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
            const double rad = angle * M_PI / 180.0;
            rollPoint(vh, vv, std::sin(rad), std::cos(rad), &x, &y);
            MoveRect(&r, short(x), short(y));
        }
        frames.push_back(r);
    }
    return frames;
}

void DrawSymbolNGFramRect(OBJ** pack, Rect view) {
    // FrameRect draws with the pen of the current port, so the caller has to set both beforehand.
    for (const Rect& r : SymbolNGFrameRects(pack, view)) FrameRect(&r);
}

// ---- One child's frame --------------------------------------------------------------------------

namespace {

Point drawCentre(const Rect& r) {
    return Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
}

// The pack's view rectangle minus its own rectangle (unzoomed while the digital zoom is off):
// where a pack drawn into another rectangle moves its children.
Point packViewShift(OBJ** pack) {
    if (!((**pack).flags & kObjFlagPackViewMark)) return Point{0, 0};
    Rect own = (**pack).rect;
    // Both centres must be in the same scale before they are subtracted. With an own centre at h
    // 100 and a view centre at h 160, the shift is 60.
    if (q7n::labelling::drawToolHooks().getNowDZoom2() == 0 && drawZoomed(pack))
        q7n::labelling::labellingHooks().zoomToUnZoomRect(&own);
    const Point v = drawCentre((**pack).viewRect), o = drawCentre(own);
    return Point{short(v.v - o.v), short(v.h - o.h)};
}

// One entry with a key is enough; the result picks the colour of the triangle in
// DrawSymbolChildFrame.
bool anyAnchorKey(SymbolObjUni** rec) {
    for (long i = 0, n = packEntries(rec); i < n; ++i)
        if (anchorKey(rec, i) != 0) return true;
    return false;
}

} // namespace

// The order matters: the frame is converted to view coordinates, shifted, and only then zoomed, so
// the shift is enlarged along with the frame.
Rect SymbolChildFrameRect(OBJ** pack, OBJ** child, unsigned char zoomMode) {
    Rect frame = (**child).rect;
    const bool ownView = ((**pack).flags & kObjFlagPackViewMark) != 0;
    drawHooks().childRectToViewRect(&frame, child, ownView);
    if (ownView) {
        const Point shift = packViewShift(pack);
        OffsetRect(&frame, shift.h, shift.v);
    }
    // Mode 2 zooms twice, mode 1 once, and other modes leave the view scale.
    for (int step = 0; step < (zoomMode == 2 ? 2 : zoomMode == 1 ? 1 : 0); ++step)
        q7n::labelling::labellingHooks().unZoomToZoomRect(&frame);
    return frame;
}

// The right angle sits at the frame's top right corner, or at its centre for a pack with a
// polygon. With top 10, right 50 and side 4, the points are (50, 10), (46, 10) and (50, 14) as h,
// v. All three then turn about the given centre by the pack's angle.
std::array<Point, 3> SymbolParentTriangle(OBJ** pack, Rect frame, short side, Point centre) {
    Point corner{frame.top, frame.right};
    if (q7n::obj::poly(pack)) corner = drawCentre(frame);
    std::array<Point, 3> t{corner, Point{corner.v, short(corner.h - side)},
                           Point{short(corner.v + side), corner.h}};
    if (const short a = (**pack).rollAngle; a != 0) {
        const double rad = a * M_PI / 180.0;
        for (Point& p : t) {
            long x = p.h, y = p.v;
            rollPoint(long(centre.h), long(centre.v), std::sin(rad), std::cos(rad), &x, &y);
            p = Point{short(y), short(x)};
        }
    }
    return t;
}

void DrawSymbolChildFrame(CGrafPtr port, OBJ** pack, OBJ** child, long entry, unsigned char zoomMode) {
    auto& h = drawHooks();
    const bool onlyNG = (gDrawOnlyNG & 1) != 0;
    // Leaves before the child's viewRect and move fields are written, so a skipped child keeps its
    // earlier values.
    if (onlyNG && !((**child).flags & kObjFlagNG)) return;
    Rect frame = SymbolChildFrameRect(pack, child, zoomMode);
    const short w = short(frame.right - frame.left), ht = short(frame.bottom - frame.top);
    // Growing by 3 on every side turns a 4 by 10 frame into 10 by 16, which also takes it past the
    // small-frame test below.
    if (onlyNG && (gDrawOnlyNG_sizeUp & 1) && (w < 6 || ht < 6)) InsetRect(&frame, -3, -3);

    (**child).viewRect = frame;
    (**child).moveX = (**pack).moveX;
    (**child).moveY = (**pack).moveY;
    (**child).blockNo = (**pack).blockNo;
    (**child).blockFlags = (**pack).blockFlags;
    (**child).zMovePoint = (**pack).zMovePoint;

    const Rect packView = (**pack).viewRect;
    const Point pc = drawCentre(packView), fc = drawCentre(frame);
    const bool geometryMark = ((**pack).flags & kObjFlagPackGeometryMark) != 0;
    // A frame this small gets a plain upright rectangle instead of the full drawing, which would
    // receive the pack's angle and the distance from the frame's centre to the pack's.
    if (onlyNG && ((frame.right - frame.left) < 6 || (frame.bottom - frame.top) <= 5)) {
        q7n::model::groupHooks().frameColor(1);
        FrameRect(&frame);
    } else {
        h.drawObjFrame2(port, child, frame, short(geometryMark ? 1 : 2), (**pack).rollAngle, pc.h - fc.h,
                        pc.v - fc.v);
    }

    SymbolObjUni** rec = record(pack);
    // The triangle belongs to the whole pack, so it is drawn once, with entry 0, and only for a
    // pack that follows its parents. If entry 0 is skipped or hidden, no triangle appears.
    if (entry != 0 || !geometryMark || !rec || !followParents(rec)) return;
    const short side = q7n::labelling::drawToolHooks().getNowDZoom2() != 0 ? 6 : 4;
    const std::array<Point, 3> t = SymbolParentTriangle(pack, frame, side, pc);
    // Magenta with an anchor key, cyan without; filled, opaque, unturned.
    const bool anchored = anyAnchorKey(rec);
    CGDrawPath(port, t.data(), 3, &frame, anchored ? 0.9f : 0.0f, anchored ? 0.0f : 0.9f, 0.9f, 1.0f, 1.0f,
               0.0f, 0, Point{0, 0}, 1);
}

void q7n::model::plainDrawPackChild(CGrafPtr port, OBJ** pack, OBJ** child, long entry,
                                    unsigned char zoomMode) {
    DrawSymbolChildFrame(port, pack, child, entry, zoomMode);
}

// ---- Drawing into another rectangle -------------------------------------------------------------

void DrawSymbolObjWithRect(CGrafPtr port, OBJ** pack, Rect view, short dZoomRequest, unsigned char style) {
    if (!pack || !*pack || (**pack).kind != kKindPACK) return;
    auto& h = drawHooks();
    const q7n::qd::SavedGWorld saved(port);
    const Rect savedView = (**pack).viewRect;
    // Flags and view rectangle are borrowed for this drawing and put back at the end. The pack's
    // own rectangle is left alone, so the new view does not count as a move in DrawSymbolObj.
    const UInt32 savedFlags = (**pack).flags;
    (**pack).flags |= kViewMarks;
    (**pack).viewRect = view;
    const short savedPen = h.getFramePensize();
    const short savedZoom = q7n::labelling::drawToolHooks().getNowDZoom2();

    unsigned char zoomMode = 1;
    switch (style) {
    case 0:
        zoomMode = 0;
        break;
    case 1:
        // The enlarged mode needs the digital zoom to be on already as well as requested.
        zoomMode = (savedZoom == 1 && dZoomRequest == 1) ? 1 : 0;
        // The zoomed view is switched on for the next drawing; this one stays at the view scale.
        if (dZoomRequest == 1 && savedZoom == 0) h.DZoom2(1);
        break;
    case 3:
        zoomMode = 2;
        break;
    default:
        break;
    }
    // In blend mode the op colour is the weight of the new pixels: 0xC000 gives about three
    // quarters frame and one quarter picture.
    const RGBColor grey{0xC000, 0xC000, 0xC000};
    OpColor(&grey);
    PenMode(blend);
    h.setFramePensize(2);
    DrawSymbolObj(port, pack, zoomMode);

    h.setFramePensize(savedPen);
    // Op colour, pen mode and fore colour end at these fixed values, not at those found on entry,
    // so a caller using others has to set them again.
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    OpColor(&white);
    PenMode(patCopy);
    // A negative saved zoom is never passed on, and the switch is called only if the zoom really
    // differs.
    if (savedZoom >= 0 && q7n::labelling::drawToolHooks().getNowDZoom2() != savedZoom)
        h.DZoom2(static_cast<unsigned char>(savedZoom));
    ForeColor(blackColor);
    (**pack).flags = savedFlags;
    (**pack).viewRect = savedView;
}

void DrawSymbolObjToCenter(CGrafPtr port, OBJ** pack, short mode) {
    if (!pack || !*pack) return;
    Rect r = (**pack).rect;
    const Rect tv = ::tvRect;
    const Point c = drawCentre(tv), rc = drawCentre(r);
    // Moves a copy of the rectangle without resizing it: a pack centred at h 200 in a view centred
    // at h 320 shifts by 120.
    OffsetRect(&r, short(c.h - rc.h), short(c.v - rc.v));
    gDrawOnlyNG |= 1;
    gDrawOnlyNG_sizeUp |= 1;
    // The mode serves as both zoom request and style, so 0 draws at view scale, 1 follows the
    // digital zoom and 3 zooms twice.
    DrawSymbolObjWithRect(port, pack, r, mode, static_cast<unsigned char>(mode));
    // Only bit 0 is cleared, so other bits survive. It is cleared whatever it was before, so a
    // caller that had set it must set it again.
    gDrawOnlyNG = UInt8(gDrawOnlyNG & ~1);
    gDrawOnlyNG_sizeUp = UInt8(gDrawOnlyNG_sizeUp & ~1);
}
