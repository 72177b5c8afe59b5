// The marking offset line and the link arrow.
//
// The tracked end is read in the current field's pixels. When the view scrolls during a drag the
// line's start moves by the pixel equivalent of the stage's move so that it stays on the same board
// point, and the end is brought back into the start field on release: the stored offset and the
// link never depend on how far the view travelled.
#include "editor/boardview/offset_line.h"

#include <cstdlib>

#include "camera/field_capture.h"
#include "camera/live_view_step.h"
#include "checks/measure/length_links.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/find_areas.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/view_navigation.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/view_zoom.h"
#include "machine/stage_moves.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/shell_state.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/snapshot_files.h"
#include "platform/qd/view_ports.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::boardview {

namespace offset_line {
namespace {

constexpr SInt16 kMaxSharedOffsetKind = 31;

Point centreOf(const Rect& r) {
    return Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
}

// The object's frame as the board view shows it: its own frame when the board image is the live
// frame, else its frame in view coordinates.
Rect shownFrame(OBJ** obj) {
    Rect r = (**obj).rect;
    if (!boardWorldIsLiveFrame()) RectToViewRect(&r, obj);
    return r;
}

Point stageShiftInPixels(LongPoint from, LongPoint to) {
    return Point{short(realToPixelZoom(long(to.v) - from.v)), short(realToPixelZoom(long(to.h) - from.h))};
}

bool samePoint(Point a, Point b) {
    return a.h == b.h && a.v == b.v;
}

// The line and its end mark in the current pen (XOR: drawn twice it is gone).
void drawMarkingLine(Point start, Point end) {
    MoveTo(start.h, start.v);
    LineTo(end.h, end.v);
    Rect mark{short(end.v - kOffsetLineEndMark / 2), short(end.h - kOffsetLineEndMark / 2),
              short(end.v + kOffsetLineEndMark / 2), short(end.h + kOffsetLineEndMark / 2)};
    FrameOval(&mark);
}

void refreshMainWindow() {
    q7n::model::boardDisplay::updateDropFrame(true);
}

void deselectAll() {
    selObj(nullptr);
    refreshMainWindow();
}

} // namespace
} // namespace offset_line

Point lockLineToAxis(Point start, Point to) {
    const int dh = std::abs(to.h - start.h), dv = std::abs(to.v - start.v);
    if (dh > dv) return Point{start.v, to.h};
    return Point{to.v, start.h};
}

Point pointInStartField(Point p, LongPoint p0, LongPoint now) {
    const Point shift = offset_line::stageShiftInPixels(now, p0);
    return Point{short(p.v + shift.v), short(p.h + shift.h)};
}

LongPoint markingOffsetOf(Point c, Point end) {
    const int dh = end.h - c.h, dv = end.v - c.v;
    if (std::abs(dh) <= kOffsetLineDeadZone && std::abs(dv) <= kOffsetLineDeadZone) return LongPoint{0, 0};
    return LongPoint{SInt32(pixelToRealZoom(long(dh))), SInt32(pixelToRealZoom(long(dv)))};
}

Boolean trackBarMarkingPos(WindowRef window, Point* pt, Boolean lockAxis) {
    using namespace offset_line;
    if (!pt) return true;
    const Rect tv = currentTvRect();
    RgnHandle savedClip = NewRgn();
    if (savedClip) GetClip(savedClip);
    ClipRect(&tv);
    PenNormal();
    PenPat(&kQDGray);
    PenMode(patXor);

    const LongPoint p0 = getRealPos();
    const Point origin = *pt;
    Point start = origin, end = origin;
    bool shown = false;
    while (Button()) {
        Point mouse{};
        GetMouse(&mouse);
        const Point next = lockAxis || checkKey(kKeyMaskShift) ? lockLineToAxis(start, mouse) : mouse;
        if (!shown || !samePoint(next, end)) {
            if (shown) drawMarkingLine(start, end);
            end = next;
            drawMarkingLine(start, end);
            shown = true;
        }
        if (!PtInRect(mouse, &tv) && outWindowWalker(mouse, &tv)) {
            camera::waitCaptreDelay(window);
            doSGIdle();
            // The start stays on its board point (the live view drew the field anew).
            const Point shift = stageShiftInPixels(p0, getRealPos());
            start = Point{short(origin.v + shift.v), short(origin.h + shift.h)};
            drawMarkingLine(start, end);
        }
        time::sleepTicks(1);
    }
    if (shown) drawMarkingLine(start, end);

    if (savedClip) {
        SetClip(savedClip);
        DisposeRgn(savedClip);
    }
    PenNormal();
    PenPat(&kQDBlack);
    PenMode(patCopy);
    const LongPoint now = getRealPos();
    if (now.h == p0.h && now.v == p0.v) {
        *pt = end;
        return true;
    }
    *pt = pointInStartField(end, p0, now);
    return false;
}

Boolean SetObjOffsetLine(WindowRef window, OBJ** obj, Point press) {
    using namespace offset_line;
    if (!obj || !*obj) return true;
    const SInt16 oldV = (**obj).badMarkY, oldH = (**obj).badMarkX;
    if (!makeClone(obj)) {
        doUnDo();
        clearUndo(nullptr);
        return true;
    }
    const bool code39 = (**obj).kind == kKindBC39;
    const Point c = centreOf(shownFrame(obj));
    Point end = code39 ? c : press;

    (**obj).flags &= ~UInt32(kObjFlagSelected);
    if (trackBarMarkingPos(window, &end, code39)) {
        (**obj).flags |= kObjFlagSelected;
    } else {
        deselectAll();
    }

    const LongPoint offset = markingOffsetOf(c, end);
    (**obj).badMarkY = SInt16(offset.v);
    (**obj).badMarkX = SInt16(offset.h);
    if (code39 && ((**obj).badMarkY != oldV || (**obj).badMarkX != oldH)) {
        (**obj).changeBits = SInt16((**obj).changeBits | kObjChangeOutline);
        refreshMainWindow();
    }
    // The other selected objects share the offset.
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        if (!((**o).flags & kObjFlagSelected)) continue;
        if ((**o).kind < 0 || (**o).kind > kMaxSharedOffsetKind) continue;
        (**o).badMarkY = (**obj).badMarkY;
        (**o).badMarkX = (**obj).badMarkX;
    }
    return true;
}

void DrawBadMarkingLine(OBJ** obj, Rect frame) {
    if (!obj || !*obj) return;
    const Point c = offset_line::centreOf(frame);
    const Point end{short(c.v + realToPixelZoom(long((**obj).badMarkY))),
                    short(c.h + realToPixelZoom(long((**obj).badMarkX)))};
    MoveTo(c.h, c.v);
    LineTo(end.h, end.v);
    Rect mark{short(end.v - kOffsetLineEndMark / 2), short(end.h - kOffsetLineEndMark / 2),
              short(end.v + kOffsetLineEndMark / 2), short(end.h + kOffsetLineEndMark / 2)};
    PaintOval(&mark);
}

namespace offset_line {
namespace {

// The arrow from start to the mouse drawn into the board world over a fresh live picture, and the
// board world shown over the TV picture of the window.
void drawLinkArrow(WindowRef window, Point start, Point mouse) {
    doSGIdle(window, 1);
    ReturnCGImage2gWorld();
    if (!gWorld) return;
    {
        const q7n::qd::SavedGWorld savedWorld(gWorld);
        RGBColor saved{};
        GetForeColor(&saved);
        const RGBColor yellow{0xFFFF, 0xFFFF, 0};
        RGBForeColor(&yellow);
        ArrowLine(float(start.h), float(start.v), float(mouse.h), float(mouse.v));
        RGBForeColor(&saved);
    }
    if (!window) return;
    if (CGrafPtr port = GetWindowPort(window)) {
        const Rect tv = currentTvRect();
        QDCopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(gWorld)),
                   reinterpret_cast<const BitMap*>(*GetPortPixMap(port)), &tv, &tv, srcCopy, nullptr);
    }
}

} // namespace
} // namespace offset_line

Boolean linkToObj(WindowRef window, OBJ** obj, Point press) {
    using namespace offset_line;
    (void)press;
    if (!obj || !*obj) return true;
    if (!makeClone(obj)) {
        doUnDo();
        clearUndo(nullptr);
        return true;
    }
    const Point a = centreOf(shownFrame(obj));
    (**obj).flags &= ~UInt32(kObjFlagSelected);
    const bool scrolling = checkKey(kKeyMaskOption) != 0;
    const LongPoint p0 = getRealPos();
    const Rect tv = currentTvRect();
    Point start = a;
    Point last{-32768, -32768};
    UInt32 inside = time::ticks();
    OBJ** target = nullptr;
    while (Button()) {
        Point mouse{};
        GetMouse(&mouse);
        bool scrolled = false;
        if (PtInRect(mouse, &tv)) {
            inside = time::ticks();
        } else if (scrolling && time::ticks() - inside > kLinkScrollDelayTicks &&
                   outWindowWalker(mouse, &tv)) {
            camera::waitCaptreDelay(window);
            const Point shift = stageShiftInPixels(p0, getRealPos());
            start = Point{short(a.v + shift.v), short(a.h + shift.h)};
            inside = time::ticks();
            scrolled = true;
        }
        if (scrolled || !samePoint(mouse, last)) {
            last = mouse;
            OBJ** under = PointInObj(mouse);
            if (under == obj) {
                target = obj;
                setPackInObj(nullptr);
            } else if (under && isLengthMeasureTarget(under)) {
                target = under;
                setPackInObj(under);
            } else {
                target = nullptr;
                setPackInObj(nullptr);
            }
            if (under) setCursor(kLinkOverObjectCursor);
        }
        // The live picture keeps running under the arrow.
        if (std::abs(mouse.h - start.h) >= kLinkArrowMinimum ||
            std::abs(mouse.v - start.v) >= kLinkArrowMinimum)
            drawLinkArrow(window, start, mouse);
        time::sleepTicks(1);
    }
    setPackInObj(nullptr);
    doSGIdle(window, 1);
    if (!target) {
        deselectAll();
        return true;
    }
    if ((**obj).moveX == (**target).moveX && (**obj).moveY == (**target).moveY)
        selObj(obj);
    else
        deselectAll();
    setLinkObject(obj, target);
    return true;
}

} // namespace q7n::boardview
