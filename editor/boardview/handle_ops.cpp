// Handle operations on a hit object.
#include "editor/boardview/handle_ops.h"

#include <algorithm>
#include <cstdlib>

#include "camera/doal_lighting.h"
#include "camera/live_view_step.h"
#include "camera/up_down_cam.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/cell_map.h"
#include "editor/boardview/drag_apply.h"
#include "editor/boardview/drag_tracking.h"
#include "editor/boardview/exten_buttons.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/offset_line.h"
#include "editor/boardview/picture_list.h"
#include "editor/boardview/preview_strip.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/markers/position_aid.h"
#include "inspection/view_placing.h"
#include "machine/controller_flags.h"
#include "machine/stage_moves.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/group_numbers.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/group_drawing.h"
#include "model/turns/poly_shaping.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/sounds.h"

// Carries out a press on a board object as one edit. moveRect2 settles the cases that need no drag
// first: no object, another field, another zoom level, the offset-line and link tools. For the
// rest it copies the object's polygon into gMyPoly, selects the object, turns the part into a mode
// and runs that mode's interactive loop. The result is gathered in an ObjDrag, which goes to
// applyObjDrag unless the press ended on an extension button. gMyPoly is shared by these steps and
// readable through handlePolygon, so it has to live until the apply step has returned.
Q7N_HOOK_BAG(q7n::boardview::MouseEditHooks)

namespace q7n::boardview {

namespace {

// The polygon of the operations while one press is handled. Made for each press and disposed
// after its apply step: nothing reads it between presses, and a handle kept for the program's
// life would only hide real leaks from the handle table's accounting.
PolyHandle gMyPoly = nullptr;

// Ties the life of gMyPoly to one call of moveRect2, whose many early returns would otherwise each
// need their own dispose. The return value is computed before the destructor runs, so applyObjDrag
// still finds the polygon.
class HandlePolygonScope {
public:
    HandlePolygonScope() = default;
    ~HandlePolygonScope() {
        if (gMyPoly) DisposeHandle(reinterpret_cast<Handle>(gMyPoly));
        gMyPoly = nullptr;
    }
    // Not copyable: the first copy to end would dispose the polygon while the press is still using
    // it.
    HandlePolygonScope(const HandlePolygonScope&) = delete;
    HandlePolygonScope& operator=(const HandlePolygonScope&) = delete;
};

Rect handleTvRect() {
    return ::tvRect;
}

Rect handleInset(Rect r, short d) {
    InsetRect(&r, d, d);
    return r;
}

// Falls back to the TV frame when the window has no port, so the caller gets a usable limit in
// either case.
Rect handlePortBounds(WindowPtr window) {
    Rect b = handleTvRect();
    if (CGrafPtr port = GetWindowPort(window)) GetPortBounds(port, &b);
    return b;
}

Rect handleLiveBounds() {
    Rect b = handleTvRect();
    if (gVDWorld) GetPortBounds(gVDWorld, &b);
    return b;
}

// A rotated rectangle (rollRectFlag set) does not count as turned here, whatever its angle: its
// vertices are looked up at angle 0 in moveRect2. LBADM objects are left out as well.
bool handleObjTurned(OBJ** o) {
    return (**o).rollAngle != 0 && (**o).rollRectFlag == 0 && (**o).kind != kKindLBADM;
}

// mypoly holds the object's polygon mapped from its stored frame to the working frame.
void takeHandlePolygon(OBJ** o, const Rect& working) {
    PolyHandle src = obj::poly(o);
    // Without a polygon of its own the object leaves gMyPoly null; the polygon modes test for that
    // and give up.
    if (!src) return;
    // 14 bytes are a QuickDraw polygon with one point: 2 for the size, 8 for the box, 4 for the
    // point. The handle is resized to the source just below.
    if (!gMyPoly) gMyPoly = reinterpret_cast<PolyHandle>(NewHandleClear(14));
    if (!gMyPoly) return;
    const Size size = GetHandleSize(reinterpret_cast<Handle>(src));
    SetHandleSize(reinterpret_cast<Handle>(gMyPoly), size);
    // Resizing can fail, and copying then would write past the block. The polygon stays zeroed in
    // that case, with polySize 0.
    if (GetHandleSize(reinterpret_cast<Handle>(gMyPoly)) != size) return;
    BlockMoveData(*src, *gMyPoly, size);
    const Rect stored = (**o).rect;
    // Scales as well as shifts: with a stored frame 0 to 100 wide and a working frame 0 to 200
    // wide, a point at 30 lands on 60.
    MapPoly(gMyPoly, &stored, &working);
}

// Outside the live view a zoomed object's result is converted from the view to the image: mypoly
// follows the change of the bounds' centre.
void convertFromView(OBJ** o, Rect* bounds) {
    // In the live frame, or without the zoom attribute, bounds are already in image coordinates
    // and must not be converted.
    if (boardWorldIsLiveFrame() || !((**o).flags & kObjFlagZoomed)) return;
    const Point before = Rect2Center(bounds);
    ViewRectToRect(bounds, o);
    const Point after = Rect2Center(bounds);
    // The polygon is only shifted, not scaled: if the centre goes from (200, 100) to (120, 60),
    // each point moves by -80 and -40.
    if (gMyPoly) OffsetPoly(gMyPoly, SInt16(after.h - before.h), SInt16(after.v - before.v));
}

// Step 2: the stage goes to the object's camera field.
Boolean goToObjectField(OBJ** o) {
    selObj(nullptr);
    updateSubAid(o);
    if (boardWorldIsLiveFrame()) DZoom2(((**o).flags & kObjFlagZoomed) ? 1 : 0);
    const LongPoint field{(**o).moveX, (**o).moveY};
    // Each focus call is a fallback for the one before it: the camera step runs only when both
    // gave less than 1. The same chain is repeated after the stage move with other step numbers,
    // while a THT machine uses cellUpDownCam2 both times.
    if (gMMCBIsTHT)
        cellUpDownCam2(o);
    else if (zFocusUpDownCell(field, 3) < 1 && zAutoFocusUpDownCell(field, 2) < 1)
        cellUpDownCam3(o);
    if (Aptp(field.h, field.v)) {
        if (gMMCBIsTHT)
            cellUpDownCam2(o);
        else if (zFocusUpDownCell(field, 1) < 1 && zAutoFocusUpDownCell(field, 3) < 1)
            cellUpDownCame(o);
    }
    q7n::model::boardDisplay::updateDropFrame(true);
    if (!boardWorldIsLiveFrame()) ShowZoomObjFrame(o);
    // True even when Aptp gave false: the selection has been dropped by then, so the press counts
    // as consumed.
    return true;
}

// Step 8: a drag that ended on an extension button of the active cell-edit pair.
bool dropOnExtensionButton(WindowPtr window, OBJ** o, Point end) {
    auto& mw = mouseEditHooks();
    const short active = mw.getDropActiveItem();
    if (active < 1 || active > 4) return false;
    // The buttons work in pairs, 1 with 2 and 3 with 4. With button 4 on, first is 3 and only 3
    // and 4 accept the drop; a drop on 1 or 2 is then an ordinary end of a drag.
    const short first = active <= 2 ? 1 : 3;
    short button = 0;
    for (short b = first; b <= first + 1; ++b) {
        const Rect r = mw.getButtonRect(b);
        if (PtInRect(end, &r)) button = b;
    }
    if (button == 0) return false;
    extenButton(window, o, button);
    if (button <= 2) ::SwitchWorld(0);
    return true;
}

} // namespace

// The rotated-rectangle switch outranks the kind, so a POLY with the switch on gets the corner
// mode. The mode only picks the operation: the tracker is still given the original part.
short handleOperationMode(short part, SInt16 kind, bool switchOn) {
    switch (part) {
    case 2:
        if (switchOn) return kOpRollRectCorner;
        if (kind == kKindPOLY) return kOpPolyVertex;
        return 0;
    case 3:
        return 3;
    case 4:
    case 19:
        if (switchOn) return kOpRollRectExpand;
        return 0;
    case 5:
    case 6:
        if (switchOn) return kOpRollRectTurn;
        return part;
    default:
        return part;
    }
}

SInt16 thetaLimitOfTurn(long a) {
    // The smaller way round, then capped and put in tenths: 350 gives 10 degrees and so 100, while
    // 90 and 200 both reach the cap and give 150.
    const long way = a <= 180 ? a : 360 - a;
    return SInt16(std::min(std::labs(way), 15L) * 10);
}

bool zoomMatches(OBJ** obj) {
    const short level = getNowDZoom2();
    const bool zoomed = ((**obj).flags & kObjFlagZoomed) != 0;
    if (level == 0) return !zoomed;
    if (level == 1) return zoomed;
    return true;
}

PolyHandle handlePolygon() {
    return gMyPoly;
}

Boolean moveRect2(OBJ** obj, short part, WindowPtr window, Point* pt, unsigned char refresh) {
    // 1. No object: the cell map, or the preview panel, or a deselection.
    if (!obj) {
        if (!gSelObj) return jumpToCell(window, *pt);
        if (!doEtenButton(window, gSelObj, *pt, true)) return false;
        const Rect picture = mouseEditHooks().dropsPicFrame();
        // A press inside the picture view but outside drops.area keeps the selection; elsewhere it
        // is dropped.
        if (PtInRect(*pt, &picture) && !PtInRect(*pt, &drops.area)) return false;
        selObj(nullptr);
        if (refresh) q7n::model::boardDisplay::updateDropFrame(true);
        return false;
    }
    // 2. An object of another field: go there.
    if (part == kPartOtherField) return goToObjectField(obj);
    // 3. In the live view an object of the other zoom level is only selected.
    const bool live = boardWorldIsLiveFrame();
    // The live image shows one zoom level, so an object of the other level cannot be dragged in
    // it.
    if (live && !zoomMatches(obj)) {
        selObj(obj);
        q7n::model::boardDisplay::updateDropFrame(true);
        return true;
    }
    // 4. The working frame and the polygon in it.
    const HandlePolygonScope polygonScope;
    // Polygon and tracking must share one coordinate system: the stored frame in the live view,
    // the display frame elsewhere.
    const Rect working = live ? (**obj).rect : (**obj).viewRect;
    takeHandlePolygon(obj, working);
    // 5. Selection.
    if (part == 5 || part == 6) selOneObj(obj);
    if ((**obj).flags & kObjFlagSelected) {
        gSelObj = obj;
        groupInOneSelect(obj);
        gSelPicNum = 0;
    } else {
        selObj(obj);
        doSGIdle(window, -1);
    }
    q7n::model::boardDisplay::updateDropFrame(false);
    // 6. The offset-line and link tools.
    if (part == kPartBadMark || part == kPartBarcode) return SetObjOffsetLine(window, obj, *pt);
    if (part == kPartLink) return linkToObj(window, obj, *pt);

    // 7. The limit, the mode and the operation.
    const bool switchOn = (**obj).rollRectFlag != 0;
    const short mode = handleOperationMode(part, (**obj).kind, switchOn);
    const Rect tv = handleTvRect();
    Rect limit = tv;
    if (live) {
        // False for the four polygon modes. They keep 5 pixels from the TV edge for part 2,
        // whereas a tracker drag of the same part may use the whole frame.
        const bool tracker = mode != kOpPolyVertex && mode != kOpRollRectCorner &&
                             mode != kOpRollRectExpand && mode != kOpRollRectTurn;
        switch (part) {
        case 2:
        case 22:
            limit = tracker ? tv : handleInset(tv, 5);
            break;
        case 4:
        case 5:
        case 19:
        case 1004:
            limit = handleInset(tv, 5);
            break;
        default:
            limit = handlePortBounds(window);
            break;
        }
    }

    ObjDrag drag;
    drag.obj = obj;
    drag.part = part;
    drag.mode = mode;
    drag.press = *pt;
    drag.angle = (**obj).rollAngle;
    const Point press = *pt;
    auto endPoint = [&] {
        Point p = press;
        GetMouse(&p);
        return p;
    };
    switch (mode) {
    case kPartGroupFrame:
    case kPartGroupHandle:
        return StretchGroup(obj, *pt) != 0;
    case kPartGroupFindArea:
        return SetGroupFindArea(obj, *pt, 0) != 0;
    case kPartGroupSecondArea:
        return SetGroupFindArea(obj, *pt, 1) != 0;
    case kPartThetaLimit: {
        // Cleared first, so a turn of 0 leaves the object with no limit and is passed on as not
        // ok.
        obj::set<SInt16>(obj, kObjThetaLimit, 0);
        const SInt16 kind = (**obj).kind;
        if (kind == kKindRECT || kind == kKindICGAP || kind == kKindST05) {
            const Rect f = working;
            const Point topLeft{f.top, f.left}, bottomRight{f.bottom, f.right};
            PolyHandle turned = reinterpret_cast<PolyHandle>(NewHandleClear(14));
            // The polygon is only scratch space for the turning loop; the angle it returns is what
            // counts.
            const long a = doTurnRectOperation(topLeft, bottomRight, turned);
            if (turned) DisposeHandle(reinterpret_cast<Handle>(turned));
            if (a != 0) obj::set<SInt16>(obj, kObjThetaLimit, thetaLimitOfTurn(a));
            drag.ok = a != 0;
        } else {
            // Other kinds get the full 15 degrees at once, without a turning loop.
            obj::set<SInt16>(obj, kObjThetaLimit, 150);
            drag.ok = false;
        }
        drag.bounds = working;
        *pt = press;
        break;
    }
    case kOpPolyVertex: {
        selOneObj(obj);
        short vertex = 0;
        // The press must lie on a vertex; the turned angle is passed so that it is compared with
        // the vertices as displayed.
        if (!gMyPoly ||
            !getPolyPointPart(gMyPoly, handleObjTurned(obj) ? (**obj).rollAngle : 0, press, &vertex))
            return false;
        if (!stretchPoly(gMyPoly, vertex, (**obj).rollAngle, &limit)) return errorBeepRet(true);
        drag.bounds = (**gMyPoly).polyBBox;
        drag.polygon = true;
        drag.vertex = vertex;
        drag.ok = true;
        *pt = endPoint();
        break;
    }
    case kOpRollRectCorner:
    case kOpRollRectExpand: {
        selOneObj(obj);
        short vertex = 0;
        if (!gMyPoly || !getPolyPointPart(gMyPoly, 0, press, &vertex)) return false;
        Rect bounds = mode == kOpRollRectCorner ? stretchPolyRect(obj, gMyPoly, vertex)
                                                : expandPolyRect(obj, gMyPoly, vertex);
        if (mode == kOpRollRectExpand && EmptyRect(&bounds)) return errorBeepRet(true);
        const bool zoomed = !live && ((**obj).flags & kObjFlagZoomed);
        convertFromView(obj, &bounds);
        if (mode == kOpRollRectCorner) {
            if (zoomed) {
                // After the conversion the bounds are image coordinates, so the TV limit no longer
                // fits them: they are checked against the live world, and the polygon against that
                // world less 3 pixels.
                const Rect liveBounds = handleLiveBounds();
                if (!RectInRect(&bounds, &liveBounds)) return errorBeepRet(true);
                limit = handleInset(liveBounds, 3);
            } else if (!RectInRect(&bounds, &limit)) {
                return errorBeepRet(true);
            }
            if (!RectInRect(&(**gMyPoly).polyBBox, &limit)) return errorBeepRet(true);
        }
        drag.bounds = bounds;
        drag.polygon = true;
        drag.converted = zoomed;
        drag.vertex = vertex;
        drag.ok = true;
        *pt = endPoint();
        break;
    }
    case kOpRollRectTurn: {
        // Asked before the loop starts, so a refusal leaves the object untouched.
        if (!unLockStampPic(obj)) return false;
        short vertex = 0;
        if (!gMyPoly || !getPolyPointPart(gMyPoly, 0, press, &vertex)) return false;
        // 10 bytes of size and box, then 4 per point. The n < 2 test below also keeps the modulo
        // from dividing by zero.
        const long n = (**gMyPoly).polySize > 10 ? ((**gMyPoly).polySize - 10) / 4 : 0;
        if (n < 2) return false;
        // The corner opposite the pressed one, the last point being a repeat of the first. A
        // rectangle has polySize 30, so n is 5, and pressing vertex 1 gives (1 + 2) % 4 = 3.
        const short pivot = short((vertex + (n - 1) / 2) % (n - 1));
        const long t = doTurnPolyOperation(gMyPoly, (**obj).rollAngle, pivot);
        if (t == kTurnRefused) return false;
        Rect bounds = (**gMyPoly).polyBBox;
        if (switchOn) {
            PolyHandle own = obj::poly(obj);
            // Rebuilding the rectangle can move the pivot corner. Each pass shifts the polygon so
            // that this corner meets the object's own again, then rebuilds; it stops once they
            // agree or after three passes.
            for (int pass = 0; pass < 3; ++pass) {
                drag.inner = makeRollRectPoly(obj, gMyPoly, t);
                bounds = (**gMyPoly).polyBBox;
                if (!own || (**own).polySize < 10 + 4 * (pivot + 1)) break;
                const Point want = (**own).polyPoints[pivot], have = (**gMyPoly).polyPoints[pivot];
                if (want.h == have.h && want.v == have.v) break;
                OffsetPoly(gMyPoly, SInt16(want.h - have.h), SInt16(want.v - have.v));
                bounds = (**gMyPoly).polyBBox;
            }
        }
        const bool zoomed = !live && ((**obj).flags & kObjFlagZoomed);
        convertFromView(obj, &bounds);
        if ((**obj).flags204 & kObjFlags204PackMember) (**obj).changeBits = 1;
        drag.bounds = bounds;
        drag.polygon = true;
        drag.converted = zoomed;
        drag.vertex = vertex;
        // Kept within one full turn: 350 turned by 20 is stored as 10.
        drag.angle = SInt16(((**obj).rollAngle + t) % 360);
        drag.ok = t != 0;
        *pt = endPoint();
        break;
    }
    default: {
        Rect bounds{};
        drag.ok = trackObjRect(window, pt, &bounds, &limit, part, 1);
        drag.bounds = bounds;
        break;
    }
    }
    drag.end = *pt;
    drag.limit = limit;
    // 8. A drop on an extension button of the active cell-edit pair.
    if (dropOnExtensionButton(window, obj, *pt)) return true;
    // 9. The apply step, or the outline sliding back.
    return applyObjDrag(window, drag, pt);
}

} // namespace q7n::boardview
