// Drawing new objects with the mouse. Invariants kept by every tracking below:
//  - what is drawn in exclusive-or mode is drawn once more before the tracking ends, so the
//    picture underneath is left as it was;
//  - the overlay shown while tracking is cleared (kind 0) on every way out;
//  - the button is polled and the mouse read once a tick on the clock, so scripted input on the
//    fake clock drives the same loops the operator does.
#include "editor/boardview/draw_new_objects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "camera/up_down_cam.h"
#include "camera/z_focus.h"
#include "checks/matching/adjust_pos.h"
#include "checks/measure/corner_reference.h"
#include "checks/measure/solder_ball_check.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/drag_tracking.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/object_clipboard.h"
#include "editor/boardview/preview_port.h"
#include "editor/boardview/preview_strip.h"
#include "editor/boardview/recheck_message.h"
#include "editor/boardview/stamp_paste.h"
#include "editor/boardview/take_pictures.h"
#include "editor/boardview/view_navigation.h"
#include "editor/boardview/zoom_attribute.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/cellaid/cell_aid2.h"
#include "inspection/cellaid/cell_aid_correction.h"
#include "inspection/markers/marker_objects.h"
#include "machine/calibration_port.h"
#include "machine/loader_hooks.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/qd/marks.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/toolbox/sound.h"
#include "platform/ui/click_counting.h"
#include "platform/ui/keyboard_mouse.h"

// Turns a mouse press on the TV picture into a new board object, and offers the same mouse
// trackings to other callers. putBlanceRect screens the press and calls putBlanceRect2, which
// picks a tracking by gNowTool and builds the object with addNewObj, or through placeStamp for the
// stamp tool; putBlanceRect then captures its picture and selects it. The tracking functions do
// the polling and the drawing, while the tracker classes hold the state and take their frames from
// the pure geometry functions. getGrayRect, getGrayRgn and getSelectRect hand back only geometry
// and create no object. The trackings share the current port's pen, so whichever changes its mode
// has to put it back.
Q7N_HOOK_BAG(q7n::boardview::DrawNewObjectsHooks)

SInt32 gCustomSW = 0;

namespace q7n::boardview {

namespace {

// Escape in the key group 32-63 (key 53).
constexpr UInt32 kKeyMaskEscape = 0x2000;
// The preference's stamp dock bit: placed stamps are offered in the dock.
constexpr SInt32 kDockPlacedStamps = 0x4;
// A long press shows the hold cursor after this many ticks.
constexpr UInt32 kHoldCursorTicks = 31;
// The marching ants' overlay is refreshed at most this often (ticks).
constexpr UInt32 kAntOverlayTicks = 6;
constexpr const char* kBadMarkRefusal = "Bad Mark Stamp can't be put";

// The tick of the last overlay refresh of a selection's marching ants, shared by every tracking.
UInt32 gLastAntTick = 0;

Point mouseNow() {
    Point p{};
    GetMouse(&p);
    return p;
}

bool shiftHeld() {
    return checkKey(kKeyMaskShift) != 0;
}

bool samePlacingPoint(Point a, Point b) {
    return a.h == b.h && a.v == b.v;
}

// Compares width and height only, so two rectangles at different positions count as equal.
// getSelectRect relies on this to tell which view a limit belongs to.
bool sameSize(const Rect& a, const Rect& b) {
    return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
}

bool boardWorldIsLive() {
    return gVDWorld == gWorld;
}

bool zoomOn() {
    return getNowDZoom2() == 1;
}

// Erases as well as draws: with the pen in patXor, which the caller must have set, a second call
// with the same rectangle and shape restores the pixels.
void xorFrame(const Rect& r, SInt16 shape) {
    if (shape == kGrayShapeOval)
        FrameOval(&r);
    else
        FrameRect(&r);
}

// Where the selection's overlay shows.
enum class OverlayTarget { kNone, kMap, kTv };

// With kNone neither slot is called, so a limit that matches no known view is tracked without an
// overlay.
void showOverlay(OverlayTarget target, SInt16 kind, const Rect& r) {
    auto& h = drawNewObjectsHooks();
    if (target == OverlayTarget::kMap) h.drawGrayRect_mapRect(kind, r);
    if (target == OverlayTarget::kTv) h.drawGrayRect_tvRect(kind, r);
}

// The clicked points of a polygon or region from start, tracked while the mouse clicks; false
// when the tracking was cancelled or nothing was clicked. Regions draw their rubber line in
// exclusive-or mode; polygons show on the overlay.
bool trackClicks(Point start, const Rect& limit, bool rubberLines, std::vector<Point>* out) {
    // A start outside the limit is refused before the pen is touched, so this exit has nothing to
    // restore.
    if (!PtInRect(start, &limit)) return false;
    getMouseEvent(0);
    PenMode(patXor);
    PenPat(&kQDGray);
    // The button may already be up again by now; then only the pen has to be reset, since nothing
    // was drawn yet.
    if (!Button()) {
        PenNormal();
        return false;
    }
    // The box shows where a click closes the outline. It is drawn in patXor here and must be
    // framed again with the same rectangle at the end.
    const Rect box = closingBox(start);
    FrameRect(&box);
    auto& overlay = drawNewObjectsHooks();
    PolyClickTracker tracker(start, limit);
    Point mouse = start;
    // The rubber line shown (regions): from lineFrom to mouse.
    Point lineFrom = start;
    bool lineShown = false, cancelled = false, done = false;
    // The sides drawn for good, erased at the end.
    std::vector<std::pair<Point, Point>> sides;
    auto line = [](Point from, Point to) {
        MoveTo(from.h, from.v);
        LineTo(to.h, to.v);
    };
    while (!done && !tracker.full()) {
        const Point m = mouseNow();
        if (!samePlacingPoint(m, mouse)) {
            const Point p = pinToLimit(m, limit);
            // When the mouse has left the limit, the cursor itself is pulled back to the pinned
            // point. GetMouse works in local coordinates, hence the conversion to global ones
            // first.
            if (!samePlacingPoint(p, m)) {
                Point global = p;
                LocalToGlobal(&global);
                rePositionCursor(global);
            }
            if (rubberLines) {
                // The old line must be erased with its old ends before lineFrom and mouse change,
                // otherwise the exclusive-or would leave it on the picture.
                if (lineShown) line(lineFrom, mouse);
                lineFrom = tracker.points().empty() ? start : tracker.points().back();
                line(lineFrom, p);
                lineShown = true;
            } else {
                // The outline is passed as a bare pointer into this local vector, which lives only
                // until the end of the block.
                const std::vector<Point> outline = tracker.outline(p);
                overlay.drawGrayPoly_tvRect(outline.data(), int(outline.size()));
            }
            // Keeping the pinned point rather than the raw reading means that the click below and
            // the final erase use exactly the point the line was drawn to.
            mouse = p;
        }
        const short event = getMouseEvent(10);
        if (event != 0) {
            switch (tracker.click(mouse, event)) {
            case PolyClickTracker::Click::kCancelled:
                cancelled = done = true;
                break;
            case PolyClickTracker::Click::kClosed:
            case PolyClickTracker::Click::kEnded:
                done = true;
                break;
            case PolyClickTracker::Click::kAdded:
                // The rubber line to the new corner stays drawn as a side.
                if (rubberLines && lineShown) {
                    // Clearing lineShown hands the line over to sides: the next move then starts a
                    // new line instead of erasing this one. A click without a move since the last
                    // corner has no line shown and adds no side.
                    sides.emplace_back(lineFrom, mouse);
                    lineShown = false;
                }
                break;
            }
        }
        if (!done && !tracker.full()) time::sleepTicks(1);
    }
    // Undoes the drawing for every way out of the loop, cancelling included: the loose line, then
    // each kept side, then the closing box. The pen must still be in patXor here, so PenNormal
    // comes last.
    if (lineShown) line(lineFrom, mouse);
    for (const auto& s : sides) line(s.first, s.second);
    FrameRect(&box);
    overlay.drawGrayPoly_tvRect(nullptr, 0);
    // Drops mouse events still queued from the clicking, so that they are not taken for a new
    // press after the tracking.
    FlushEvents(mDownMask | mUpMask, 0);
    PenNormal();
    if (cancelled || tracker.points().empty()) return false;
    *out = tracker.points();
    return true;
}

// The lines through start and every point, closed back to start.
void outlineThrough(Point start, const std::vector<Point>& points) {
    // Needs at least one point because of points.back(); trackClicks ensures that by returning
    // false for an empty list. The closing line is left out when the last point already is the
    // start, as after a kClosed click.
    MoveTo(start.h, start.v);
    for (const Point& p : points) LineTo(p.h, p.v);
    if (!samePlacingPoint(points.back(), start)) LineTo(start.h, start.v);
}

// An object that shows its stamp's pictures keeps none of its own.
void releaseOwnPictures(OBJ** o) {
    // picNum is capped by the slots the record really has, so a larger count cannot lead past
    // them. Each slot id is set to 0 after its picture is killed, so that no id of a dead picture
    // stays behind.
    const long slots = std::min<long>((**o).picNum, obj::picSlotCapacity(o));
    for (long i = 0; i < slots; ++i) {
        if (PicHandle p = obj::picSlot(o, int(i))) KillPicture(p);
        obj::setPicSlotId(o, int(i), 0);
    }
}

// A pasted cell-aid object measures its position-adjustment list afresh at its move point.
void renewCellAidList(OBJ** o) {
    UniObj** att = getUniversalHandle(o, kCellAid2TypeUniversal);
    // The attachment must be long enough to hold the 4-byte list id at offset kCellAidList; a
    // shorter one is left untouched.
    if (!att || GetHandleSize(reinterpret_cast<Handle>(att)) < long(uni::kCellAidList + 4)) return;
    GWorldPtr world = SwitchZoomUnZoomV3(o);
    if (!world) return;
    AdjustPosList** old = cellaid::attachedList(o);
    AdjustPosList** fresh =
        GetAdjustPosOffset(world, nullptr, gCellAid2Inset, (**o).moveX, (**o).moveY, 0, false);
    // The old list is disposed only when it is not the very one just returned. The id is then
    // written in either case, and becomes 0 when no new list was made, so the record never keeps
    // the id of a disposed list.
    if (old && old != fresh) DisposeAdjustPosList(old);
    const UInt32 id = fresh ? HandleToId(reinterpret_cast<Handle>(fresh)) : 0;
    std::memcpy(reinterpret_cast<char*>(*att) + uni::kCellAidList, &id, sizeof id);
}

// The stamp tool's refusals of the current stamp; true when it may be placed.
bool stampMayBePlaced(OBJ** stamp) {
    // Each kind adds its own conditions to the general one. A bad mark needs one further booking;
    // a z-focus stamp needs two, and unless its subtype is kZFocusAuto its cell must also pass
    // BookingMarkerCell and hold no marker yet.
    if (BookingRazuRuv(stamp) == 0) return false;
    const SInt16 kind = (**stamp).kind;
    if (kind == kKindBADM && BookingZfocusSta2(stamp, 1, 6, 0, kBadMarkRefusal) == 0) return false;
    if (kind == kKindZFocus) {
        if (BookingSpecialCell(stamp, 3) == 0 || BookingZfocusSta(stamp, 3) == 0) return false;
        const bool manual = obj::get<SInt16>(stamp, kObjZFocusSubType) != kZFocusAuto;
        if (manual && (BookingMarkerCell(stamp, 1) == 0 || existMarkerInCell(stamp) != 0)) return false;
    }
    return true;
}

// Every refusal comes before clearUndo, so a press on an existing object, outside the limit or
// with a refused stamp leaves the undo state as it was. Note that DoublePoint takes v before h.
OBJ** placeStamp(Point where, const Rect& limit) {
    short part = 0;
    if (findObjSub(where, &part) != nullptr || !PtInRect(where, &limit)) return nullptr;
    OBJ** stamp = getShapeObj(0);
    if (!stamp || !stampMayBePlaced(stamp)) return nullptr;
    clearUndo(nullptr);
    gPutNewScreen = 1;
    OBJ** o = StampPastes(stamp, DoublePoint{double(where.v), double(where.h)}, true);
    if (!o) return nullptr;
    // A z-focus stamp governs the objects of its cell from now on.
    if ((**o).kind == kKindZFocus) zFocusFlagUpdate(o);
    if ((**o).flags & kObjFlagStampPicLocked) releaseOwnPictures(o);
    if (prefs::read<SInt32>(kPrefStampDockOptions) & kDockPlacedStamps) {
        char name[256] = {};
        searchShapeName((**stamp).stampNo, name);
        drawNewObjectsHooks().addMyDock(name);
    }
    // Done after the paste because the list is measured at the new object's own moveX and moveY,
    // not at those of the stamp.
    if ((**o).kind == kKindCELLA) renewCellAidList(o);
    return o;
}

} // namespace

// ---- Geometry -----------------------------------------------------------------------------------

bool pressBecomesDrag(Point start, Point mouse) {
    // One pixel of jitter is tolerated: from (50, 50) a mouse at (51, 49) is still a press, while
    // (52, 50) is a drag.
    return std::abs(mouse.h - start.h) > 1 || std::abs(mouse.v - start.v) > 1;
}

// The square grows right and down from the ordered top left corner, whichever way the mouse went.
// With start h 100, v 100 and mouse h 60, v 90 the frame is 40 by 10, so the side is 40 and the
// bottom moves from 100 to 130. Clipping comes last, so near the limit the result may no longer be
// square.
Rect grayFrame(Point start, Point mouse, const Rect& limit, bool square) {
    Rect r{std::min(start.v, mouse.v), std::min(start.h, mouse.h), std::max(start.v, mouse.v),
           std::max(start.h, mouse.h)};
    if (square) {
        const short side = short(std::max(r.right - r.left, r.bottom - r.top));
        r.right = short(r.left + side);
        r.bottom = short(r.top + side);
    }
    Rect clipped{};
    SectRect(&r, &limit, &clipped);
    return clipped;
}

// For a limit of 0, 0, 100, 100 the frame stays within top 1, left 0, bottom 99, right 99. A frame
// without width or height has no intersection, and SectRect then gives the all-zero rectangle.
Rect selectFrame(Point start, Point mouse, const Rect& limit) {
    const Rect r{std::min(start.v, mouse.v), std::min(start.h, mouse.h), std::max(start.v, mouse.v),
                 std::max(start.h, mouse.h)};
    const Rect inner{short(limit.top + 1), limit.left, short(limit.bottom - 1), short(limit.right - 1)};
    Rect out{};
    SectRect(&r, &inner, &out);
    return out;
}

// PtInRect leaves out the right and bottom edges, which is why 3 is subtracted but 4 added: a
// start at 10 gives 7 to 14, covering pixels 7 to 13 with the start in the middle.
Rect closingBox(Point start) {
    return Rect{short(start.v - 3), short(start.h - 3), short(start.v + 4), short(start.h + 4)};
}

// An empty limit returns the point unchanged, since std::clamp is undefined when its low bound
// exceeds the high one. The last allowed pixel is one short of the edge: with right 200, h is at
// most 199, which PtInRect still accepts.
Point pinToLimit(Point p, const Rect& limit) {
    if (limit.right <= limit.left || limit.bottom <= limit.top) return p;
    return Point{std::clamp<short>(p.v, limit.top, short(limit.bottom - 1)),
                 std::clamp<short>(p.h, limit.left, short(limit.right - 1))};
}

// ---- Trackers -----------------------------------------------------------------------------------

bool GrayFrameTracker::dueForZoom(UInt32 now) const {
    // The unsigned difference stays right when the tick counter wraps: a press at 0xFFFFFFF0 and a
    // reading at 0x10 are 32 ticks apart. Once zoomed_ or drag_ is set, this stays false for the
    // rest of the press.
    return mayZoom_ && !drag_ && !zoomed_ && now - pressTick_ >= kTempZoomTicks;
}

// drag_ latches, so moving back to the start does not make the press eligible for the zoom again.
// The frame follows even a one-pixel move, before the press counts as a drag. Without any move it
// stays all zero, which callers see as empty.
bool GrayFrameTracker::reading(Point mouse, bool square) {
    if (samePlacingPoint(mouse, last_)) return false;
    last_ = mouse;
    if (!drag_) drag_ = pressBecomesDrag(start_, mouse);
    frame_ = grayFrame(start_, mouse, limit_, square);
    return true;
}

// The closing box is tested before the double click, so a double click on the start closes the
// outline. Elsewhere event 2 ends it without adding a point, because the first click of the pair
// has already added that corner. The point that fills the list is kept and reported as kEnded.
PolyClickTracker::Click PolyClickTracker::click(Point at, short event) {
    const Point p = pinToLimit(at, limit_);
    const Rect box = closingBox(start_);
    if (PtInRect(p, &box)) {
        if (points_.empty()) return Click::kCancelled;
        points_.push_back(start_);
        return Click::kClosed;
    }
    if (event == 2 && !points_.empty()) return Click::kEnded;
    points_.push_back(p);
    return full() ? Click::kEnded : Click::kAdded;
}

std::vector<Point> PolyClickTracker::outline(Point mouse) const {
    std::vector<Point> v;
    v.reserve(points_.size() + 2);
    v.push_back(start_);
    v.insert(v.end(), points_.begin(), points_.end());
    v.push_back(mouse);
    return v;
}

SelectRectTracker::SelectRectTracker(Point start, Rect limit, short holdCursor, long holdTicks,
                                     short startCursor, UInt32 pressTick)
    : start_(start), last_(start), limit_(limit), holdCursor_(holdCursor), startCursor_(startCursor),
      holdTicks_(holdTicks), pressTick_(pressTick), stillSince_(pressTick),
      shownCursor_(startCursor), frame_{start.v, start.h, start.v, start.h} {}

// The two modes exclude each other: with a hold cursor set, held_ never becomes true, whatever
// holdTicks_ is. movedBefore is read before everMoved_ changes, so the hold clock cannot run until
// the mouse has moved once.
SelectRectTracker::Reading SelectRectTracker::reading(Point mouse, UInt32 now) {
    Reading r;
    const bool movedBefore = everMoved_;
    r.moved = !samePlacingPoint(mouse, last_);
    if (r.moved) {
        last_ = mouse;
        frame_ = selectFrame(start_, mouse, limit_);
        everMoved_ = true;
    }
    if (holdCursor_ != 0) {
        short want = shownCursor_;
        // everMoved_ is never cleared, so after the first move the start cursor comes back and the
        // hold cursor does not return during this press.
        if (everMoved_)
            want = startCursor_;
        else if (now - pressTick_ >= kHoldCursorTicks)
            want = holdCursor_;
        if (want != shownCursor_) {
            shownCursor_ = want;
            r.cursor = want;
        }
    } else if (holdTicks_ != 0) {
        // The hold begins strictly after holdTicks_. With 30 ticks and a last move read at tick
        // 100, tick 130 is not yet held and 131 is; enteredHold is true for that single reading.
        if (r.moved || !movedBefore) {
            stillSince_ = now;
            if (r.moved) held_ = false;
        } else if (!held_ && long(now - stillSince_) > holdTicks_) {
            held_ = true;
            r.enteredHold = true;
        }
    }
    return r;
}

// ---- The drawing ------------------------------------------------------------------------------

Boolean getGrayRect2(WindowRef window, Point start, Rect* out, const Rect* limit, SInt16 shape) {
    if (!out || !limit) return false;
    *out = Rect{0, 0, 0, 0};
    if (!PtInRect(start, limit)) return false;
    auto& overlay = drawNewObjectsHooks();
    GrayFrameTracker tracker(start, *limit, time::ticks(), true);
    PenMode(patXor);
    Rect drawn{};
    bool shown = false;
    Point zoomAbout = start;
    while (StillDown()) {
        const Point m = mouseNow();
        // Checked before this tick's reading, so the view is magnified about the last recorded
        // point. That point is kept in zoomAbout because removing the zoom at the end needs the
        // same one.
        if (tracker.dueForZoom(time::ticks())) {
            zoomAbout = tracker.last();
            doTempZoom(window, zoomAbout);
            SysBeep(1);
            tracker.zoomed();
            // The magnified picture replaced what was drawn over the old one.
            shown = false;
        }
        if (tracker.reading(m, shiftHeld())) {
            if (shown) xorFrame(drawn, shape);
            drawn = tracker.frame();
            xorFrame(drawn, shape);
            shown = true;
            // While the view is magnified the divisor is 2, so the meter shows half the size
            // measured on the screen.
            dispSizeMeter(&drawn, tracker.isZoomed() ? 2 : 1);
            // The overlay kinds follow the shapes one higher: kGrayShapeRect 0 becomes
            // kOverlayRect 1 and kGrayShapeOval 1 becomes kOverlayOval 2.
            overlay.drawGrayRect_tvRect(SInt16(shape + 1), drawn);
        }
        time::sleepTicks(1);
    }
    // Must come before the switch to patCopy; after it the same call would draw a solid frame
    // instead of erasing one.
    if (shown) xorFrame(drawn, shape);
    PenMode(patCopy);
    overlay.drawGrayRect_tvRect(kOverlayNone, *limit);
    Rect frame = tracker.frame();
    if (tracker.isZoomed()) {
        gWorld2gMainWin(nullptr);
        // The frame was tracked on the magnified picture, so it is passed by address to be changed
        // in place, and the emptiness test for the result follows only afterwards.
        if (!EmptyRect(&frame)) doRemoveZoomRect(zoomAbout, &frame);
    }
    *out = frame;
    return !EmptyRect(&frame);
}

Boolean getGrayRect(Point start, Rect* out, const Rect* limit, SInt16 shape) {
    if (!out || !limit) return false;
    *out = Rect{0, 0, 0, 0};
    if (!PtInRect(start, limit)) return false;
    auto& overlay = drawNewObjectsHooks();
    GrayFrameTracker tracker(start, *limit, time::ticks(), false);
    const SInt16 kind = shape == kGrayShapeOval ? kOverlayOval : kOverlayRect;
    while (StillDown()) {
        if (tracker.reading(mouseNow(), false)) overlay.drawGrayRect_tvRect(kind, tracker.frame());
        time::sleepTicks(1);
    }
    overlay.drawGrayRect_tvRect(kOverlayNone, *limit);
    *out = tracker.frame();
    return !EmptyRect(out);
}

PolyHandle getGrayPoly(Point start, Rect* out, const Rect* limit) {
    if (!out || !limit) return nullptr;
    std::vector<Point> points;
    // On success the list holds at least one point, as outlineThrough needs. The lines drawn
    // between OpenPoly and ClosePoly are recorded, not shown.
    if (!trackClicks(start, *limit, false, &points)) return nullptr;
    PolyHandle poly = OpenPoly();
    outlineThrough(start, points);
    ClosePoly();
    if (!poly) return nullptr;
    *out = (**poly).polyBBox;
    // Corners on one horizontal or vertical line give bounds without area; the polygon is then
    // freed here. Otherwise the caller owns the returned handle.
    if (EmptyRect(out)) {
        KillPoly(poly);
        *out = Rect{0, 0, 0, 0};
        return nullptr;
    }
    return poly;
}

RgnHandle getGrayRgn(Point start, Rect* out, const Rect* limit) {
    if (!out || !limit) return nullptr;
    std::vector<Point> points;
    if (!trackClicks(start, *limit, true, &points)) return nullptr;
    RgnHandle rgn = NewRgn();
    if (!rgn) return nullptr;
    OpenRgn();
    outlineThrough(start, points);
    CloseRgn(rgn);
    *out = (**rgn).rgnBBox;
    // As with the polygon, a region without area is disposed here and the caller owns any other.
    if (EmptyRect(out)) {
        DisposeRgn(rgn);
        *out = Rect{0, 0, 0, 0};
        return nullptr;
    }
    return rgn;
}

SInt16 getSelectRect(Point start, Rect* out, const Rect* limit, long divisor, SInt16 holdCursor,
                     long holdTicks) {
    if (!out || !limit) return kSelectNone;
    const UInt32 pressTick = time::ticks();
    const short startCursor = getCursorType();
    const Rect map = ::viewMapRect();
    const Rect tv = currentTvRect();
    OverlayTarget target = OverlayTarget::kNone;
    // The map is tried first and wins if both views have the same size. The emptiness test keeps a
    // map that is not there from matching an empty limit.
    if (!EmptyRect(&map) && sameSize(*limit, map))
        target = OverlayTarget::kMap;
    else if (sameSize(*limit, tv))
        target = OverlayTarget::kTv;
    *out = Rect{start.v, start.h, start.v, start.h};
    beginAntLine(out);
    SInt16 result = kSelectDragged;
    // If the button is already up, the tracking is skipped and out keeps its zero size, which
    // turns the result into kSelectNone below.
    if (Button()) {
        SelectRectTracker tracker(start, *limit, holdCursor, holdTicks, startCursor, pressTick);
        bool escaped = false;
        while (StillDown()) {
            const UInt32 now = time::ticks();
            const SelectRectTracker::Reading r = tracker.reading(mouseNow(), now);
            if (r.moved) {
                *out = tracker.frame();
                // A divisor of 0 switches the size meter off.
                if (divisor != 0) dispSizeMeter(out, divisor);
            }
            if (r.cursor >= 0) setCursor(r.cursor);
            if (r.enteredHold) showOverlay(target, kOverlayNone, *out);
            if (tracker.held()) {
                // Escape is looked at only while the rectangle is held; during the dragging it has
                // no effect.
                if (checkKey(kKeyMaskEscape) != 0) {
                    escaped = true;
                    break;
                }
                if (target == OverlayTarget::kTv) showOverlay(target, kOverlayHeld, *out);
            } else {
                drawAntLine(out);
                // The ants advance on every tick, but the overlay is sent again only from the
                // seventh tick after the last refresh.
                if (now - gLastAntTick > kAntOverlayTicks) {
                    gLastAntTick = now;
                    showOverlay(target, kOverlayRect, *out);
                }
            }
            time::sleepTicks(1);
        }
        result = escaped ? kSelectNone : tracker.held() ? kSelectHeld : kSelectDragged;
    }
    if (holdCursor != 0 && getCursorType() != startCursor) setCursor(startCursor);
    if (result == kSelectDragged) endAntLine();
    // Tested after endAntLine, so a press that never spanned an area still ends its ants before it
    // is reported as kSelectNone.
    if (out->right - out->left == 0 || out->bottom - out->top == 0) result = kSelectNone;
    showOverlay(target, kOverlayNone, *out);
    return result;
}

SInt16 getSelectRect(Point start, Rect* out, const Rect* limit, long divisor, SInt16 holdCursor) {
    // Zero hold ticks switch the hold off, so this form never returns kSelectHeld.
    return getSelectRect(start, out, limit, divisor, holdCursor, 0);
}

SInt16 getSelectRect(Point start, Rect* out, const Rect* limit, long divisor) {
    return getSelectRect(start, out, limit, divisor, 0, 0);
}

void dispSizeMeter(const Rect* r, long divisor) {
    if (!r || divisor == 0) return;
    const Rect tv = currentTvRect();
    // A frame even partly outside the TV frame leaves the meter as it was.
    if (r->left < tv.left || r->top < tv.top || r->right > tv.right || r->bottom > tv.bottom) return;
    drawXYMeter(pixelToRealZoom(long(r->right - r->left)) / divisor,
                pixelToRealZoom(long(r->bottom - r->top)) / divisor);
}

OBJ** putBlanceRect2(WindowRef window, Point where) {
    const Rect tv = currentTvRect();
    Rect limit = tv;
    InsetRect(&limit, kPlacingInset, kPlacingInset);
    const SInt32 tool = gNowTool;
    OBJ** made = nullptr;
    switch (tool) {
    case kToolRect:
    case kToolOval: {
        Rect r{};
        if (!getGrayRect2(window, where, &r, &limit, tool == kToolOval ? kGrayShapeOval : kGrayShapeRect)) {
            gCustomSW = 0;
            return nullptr;
        }
        // Any answer of checkObjSize other than 2 refuses the frame before an object exists, so
        // there is nothing to undo.
        if (checkObjSize(&r) != 2) return nullptr;
        made = addNewObj(&r);
        if (!made) return nullptr;
        if (tool == kToolOval) (**made).kind = kKindOVAL;
        selAndUpdateDropFrame(made);
        break;
    }
    case kToolPoly: {
        Rect bounds{};
        PolyHandle poly = getGrayPoly(where, &bounds, &limit);
        if (!poly) {
            gCustomSW = 0;
            return nullptr;
        }
        if (checkObjSize(&bounds) != 2) {
            // Until its id is stored in the object, the polygon belongs to this function and has
            // to be killed on each refusal.
            KillPoly(poly);
            return nullptr;
        }
        made = addNewObj(&bounds);
        if (!made) {
            KillPoly(poly);
            return nullptr;
        }
        (**made).kind = kKindPOLY;
        // With the zoom on and gVDWorld not the same as gWorld, the clicked corners are shifted by
        // the offset of gZoomRect from the TV frame: a zoom left of 120 and a TV left of 20 move
        // them 100 to the right.
        if (!boardWorldIsLive() && zoomOn())
            OffsetPoly(poly, short(gZoomRect.left - tv.left), short(gZoomRect.top - tv.top));
        (**made).poly = obj::toId(poly);
        selAndUpdateDropFrame(made);
        break;
    }
    case kToolStamp:
        // Returns directly, so the zoomed flag set at the end applies only to drawn shapes.
        return placeStamp(where, limit);
    default:
        return nullptr;
    }
    if (zoomOn()) (**made).flags |= kObjFlagZoomed;
    return made;
}

Boolean putBlanceRect(WindowRef window, Point where) {
    const Rect tv = currentTvRect();
    if (!PtInRect(where, &tv) || getDoubleClick()) return false;
    // A press on an existing object is not handled here: false is returned so the caller can go on
    // with it, after the palette has been set to the object's stamp if it was the selected one.
    if (gObjHitPart != 0) {
        if (gHitObj != nullptr && gHitObj == gSelObj) stampSelect(gHitObj, 0);
        return false;
    }
    // Paired with toOnScreen at the end; an early return added in between would skip that call.
    toOffScreen(0);
    doSGIdle(window, -1);
    OBJ** o = putBlanceRect2(window, where);
    if (o) {
        copy_movePointZ_Block(o);
        solderBallNeedArrangeBlock();
        // An object that shows its stamp's pictures needs no capture of its own, and neither does
        // one with a group number.
        const bool showsStampPictures = ((**o).flags & kObjFlagStampPicLocked) && (**o).picNum > 0;
        if ((**o).groupNo == 0 && !showsStampPictures) doCapture(window, o);
        selObj(o);
        DrawPreviewPictureSlider(o, gSelPicNum);
        if ((**o).kind == kKindCELLA && getUniversalHandle(o, kCellAid2TypeUniversal))
            CellAidFineTuningByCellAidPic(o, ((**o).flags & kObjFlagZoomed) ? gVDWorld : gWorld);
    } else {
        const Rect map = ::viewMapRect();
        if (PtInRect(where, &map)) {
            machine::loaderHooks().hiliteGpButton(1, 1);
            SysBeep(1);
        }
        // A press that made nothing also drops the current selection, together with the temporary
        // calibration.
        if (gSelObj) {
            selObj(nullptr);
            machine::calibrationPort().ResetTempCalibrate();
        }
        q7n::model::boardDisplay::updateDropFrame(false);
    }
    updateMarker();
    toOnScreen(window);
    return true;
}

void stampSelect(OBJ** obj, SInt16 stampNumber) {
    if (!obj && stampNumber == 0) return;
    if (!obj) {
        // Takes the first match in list order; if no object carries the number, the palette and
        // the message stay unchanged.
        for (OBJ** o = getHeadObj(); o; o = obj::next(o))
            if ((**o).stampNo == stampNumber) {
                obj = o;
                break;
            }
        if (!obj) return;
    }
    sendStampPaletteObj(obj);
    char name[256] = {};
    searchShapeName((**obj).stampNo, name);
    q7n::model::boardDisplay::drawMsg(name);
}

void registerDrawNewObjects() {
    // The marker editor's rubber band is the plain grey frame inside the TV picture.
    inspection::boardViewPort().getGrayRect = [](Point from, Rect* r) {
        // The TV frame is read at each call rather than at registration, so a later change of the
        // frame is followed.
        const Rect limit = currentTvRect();
        return getGrayRect(from, r, &limit, kGrayShapeRect) != 0;
    };
}

} // namespace q7n::boardview
