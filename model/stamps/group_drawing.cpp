// Member outlines and the mouse loops of stretching and find areas.
#include "model/stamps/group_drawing.h"

#include <algorithm>
#include <vector>

#include "imaging/fill/image_regions.h"
#include "imaging/labelling/draw_tools.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/group_hooks.h"
#include "model/objects/group_object.h"
#include "model/objects/group_record.h"
#include "model/objects/group_tracking.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_store.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/rotation.h"
#include "platform/qd/marks.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace {

constexpr int kShiftKey = 56;
// The shape a part paints as when it paints nothing (a SOLD part drawn as a rectangle).
constexpr SInt16 kPaintsNothing = -1;

// An inverted rectangle counts as empty too, so a stretch that pulls one edge past the opposite
// one draws nothing.
bool emptyOutline(const Rect& r) {
    return r.bottom <= r.top || r.right <= r.left;
}

// The outline by kind; packs outline their children, whose own kinds never nest a pack.
void groupOutline(OBJ** obj, Rect* r, bool inPack) {
    if (!obj || !r || emptyOutline(*r)) return;
    auto& hooks = q7n::model::groupHooks();
    SInt16 kind = (**obj).kind;
    // An attached polygon overrides the stored kind, so an object of another kind that carries one
    // is outlined by its polygon.
    if (q7n::obj::poly(obj)) kind = kKindPOLY;
    const Rect own = (**obj).rect;
    switch (kind) {
    case kKindOVAL:
    case kKindCAPT:
    case kKindMKNG:
    case kKindMKOK:
    case kKindMKAW:
        FrameOval(r);
        return;
    case kKindPOLY: {
        // HandToHand replaces the handle in copy with a duplicate. Mapping changes the points in
        // place, so working on the object's own polygon would distort it a little more at each
        // mouse move.
        Handle copy = reinterpret_cast<Handle>(q7n::obj::poly(obj));
        if (!copy || HandToHand(&copy) != noErr) return;
        auto poly = reinterpret_cast<PolyHandle>(copy);
        myMapPoly(poly, &own, r);
        ForeColor(blackColor);
        FramePoly(poly);
        DisposeHandle(copy);
        return;
    }
    case kKindSOLD:
        // While SOLD is not drawn by region, the break leads to the plain rectangle at the end;
        // otherwise the mask is outlined as for RGN.
        if (!hooks.areaMeasureDrawRgn()) break;
        [[fallthrough]];
    case kKindRGN: {
        RgnHandle mask = q7n::obj::maskRgn(obj);
        if (!mask) return;
        RgnHandle copy = NewRgn();
        if (!copy) return;
        CopyRgn(mask, copy);
        Rect from = own;
        myMapRgn(copy, &from, r);
        ForeColor(blackColor);
        FrameRgn(copy);
        DisposeRgn(copy);
        return;
    }
    case kKindPACK: {
        // A pack met inside a pack is framed as a plain rectangle, which limits the recursion to
        // one level.
        if (inPack) break;
        SymbolObjUni** rec = q7n::pack::record(obj);
        const long n = rec ? q7n::pack::packEntries(rec) : 0;
        for (long i = 0; i < n; ++i) {
            OBJ** child = q7n::pack::instance(rec, i);
            if (!child) continue;
            Rect c = (**child).rect;
            Rect from = own;
            // Child and pack rectangle go through the same conversion, so their proportions match
            // when MapRect fits the child into r. A child spanning 25 to 75 in a pack spanning 0
            // to 100 lands at 50 to 150 when r spans 0 to 200.
            if (!((**child).flags & kObjFlagZoomed)) {
                hooks.rectToViewRectScale(&c, child);
                hooks.rectToViewRectScale(&from, child);
            }
            MapRect(&c, &from, r);
            groupOutline(child, &c, true);
        }
        FrameRect(r);
        return;
    }
    default:
        break;
    }
    FrameRect(r);
    // This tests the stored kind, not the local one that a polygon may have replaced. The turned
    // rectangle is drawn in addition to the upright one, with the sign of the roll angle reversed.
    if ((**obj).kind == kKindHISTs && (**obj).rollAngle != 0) FrameRectAngle(*r, SInt16(-(**obj).rollAngle));
}

// The port's pen and clip, kept while a loop draws in grey XOR clipped to the visible area.
class TrackPen {
public:
    // Pen, colour and clip are saved before the first change to them. The destructor puts them
    // back at the end of the scope, so the outlines' own ForeColor calls need no undoing.
    explicit TrackPen(const Rect& visible) {
        GetPenState(&pen_);
        GetForeColor(&colour_);
        clip_ = NewRgn();
        if (clip_) GetClip(clip_);
        PenNormal();
        PenPat(&kQDGray);
        PenMode(patXor);
        ClipRect(&visible);
    }
    ~TrackPen() {
        if (clip_) {
            SetClip(clip_);
            DisposeRgn(clip_);
        }
        RGBForeColor(&colour_);
        SetPenState(&pen_);
    }
    // A copy would hold the same saved clip region, and the second destructor would dispose it
    // again.
    TrackPen(const TrackPen&) = delete;
    TrackPen& operator=(const TrackPen&) = delete;

private:
    PenState pen_{};
    RGBColor colour_{};
    RgnHandle clip_ = nullptr;
};

// While the current world is the live video world, view and member coordinates are taken as equal
// and both conversions below return their input unchanged.
bool trackInLiveWorld() {
    return gWorld == gVDWorld;
}

// A point of the view in the members' coordinates.
Point trackToBoard(Point p, OBJ** obj) {
    if (trackInLiveWorld()) return p;
    // The hook converts rectangles, so the point travels as a rectangle of zero size and is read
    // back from its top-left corner.
    Rect r{p.v, p.h, p.v, p.h};
    q7n::model::groupHooks().viewRectToRect(&r, obj);
    return Point{r.top, r.left};
}
Rect trackToView(Rect r, OBJ** obj) {
    if (!trackInLiveWorld()) q7n::model::groupHooks().rectToViewRectScale(&r, obj);
    return r;
}

bool sameTrackPoint(Point a, Point b) {
    return a.v == b.v && a.h == b.h;
}

} // namespace

void trackFrame_forGroup(OBJ** obj, Rect* r) {
    groupOutline(obj, r, false);
}

short StretchGroup(OBJ** obj, Point click) {
    GroupStretchTracker tracker;
    // The tracker gets the click in both view and board coordinates. When it refuses the press,
    // the function returns 0 before the port has been touched.
    if (!tracker.press(obj, click, trackToBoard(click, obj))) return 0;
    auto& hooks = q7n::model::groupHooks();
    auto& input = q7n::input::inputState();
    const Rect visible = ::tvRect;
    const std::vector<OBJ**> members = groupInstanceMembers(obj);
    // Holds the view rectangles of the outlines now on screen, in the order of members. It starts
    // empty, so the first erase draws nothing.
    std::vector<Rect> drawn;
    // Drawing a member's outline twice in XOR erases it.
    auto drawOutlines = [&] {
        for (std::size_t i = 0; i < drawn.size() && i < members.size(); ++i) {
            Rect r = drawn[i];
            trackFrame_forGroup(members[i], &r);
        }
    };
    {
        TrackPen pen(visible);
        Point last = click;
        bool lastShift = input.keyDown(kShiftKey);
        while (StillDown()) {
            Point mouse{};
            GetMouse(&mouse);
            const bool shift = input.keyDown(kShiftKey);
            // A change of the Shift key alone also causes a redraw, because the tracker takes it
            // as an input and may give other outlines for the same mouse point.
            if (!sameTrackPoint(mouse, last) || shift != lastShift) {
                // The old outlines must be erased while drawn still holds exactly the rectangles
                // they were painted with. Updating the list first would leave stale lines on
                // screen.
                drawOutlines();
                tracker.move(trackToBoard(mouse, obj), shift);
                drawn.clear();
                for (const Rect& r : tracker.outlines()) drawn.push_back(trackToView(r, obj));
                drawOutlines();
                hooks.drawTrackXYMeter(mouse, click, 0);
                last = mouse;
                lastShift = shift;
            }
            q7n::time::sleepTicks(1);
        }
        // The last outlines are erased inside this scope, while the grey XOR pen and the clip
        // still apply; with the restored pen they would be painted rather than removed.
        drawOutlines();
    }
    // The tracker was fed board points, so the visible area is converted to board coordinates
    // before release checks the stretched members against it.
    Rect boardVisible = visible;
    if (!trackInLiveWorld()) hooks.viewRectToRect(&boardVisible, obj);
    return tracker.release(boardVisible);
}

short SetGroupFindArea(OBJ** obj, Point click, short ticks) {
    const std::vector<OBJ**> members = groupInstanceMembers(obj);
    if (members.empty()) return 0;
    auto& hooks = q7n::model::groupHooks();
    const bool live = trackInLiveWorld();
    Rect u = (**members.front()).rect;
    for (OBJ** m : members) {
        const Rect& r = (**m).rect;
        u = Rect{std::min(u.top, r.top), std::min(u.left, r.left), std::max(u.bottom, r.bottom),
                 std::max(u.right, r.right)};
    }
    // The union is built from board rectangles and converted once, through the first member. From
    // here on the tracker works in view coordinates, which is why the mouse points below are
    // passed to it unconverted.
    if (!live) hooks.rectToViewRectScale(&u, members.front());
    GroupFindAreaTracker tracker;
    if (!tracker.press(obj, click, ticks != 0, &u)) return 0;
    const Rect visible = ::tvRect;
    {
        TrackPen pen(visible);
        // No frame is drawn until the mouse first leaves the click point. Without this flag the
        // first XOR meant to erase would paint a frame instead.
        bool shown = false;
        Rect frame{};
        Point last = click;
        while (StillDown()) {
            Point mouse{};
            GetMouse(&mouse);
            if (!sameTrackPoint(mouse, last)) {
                if (shown) FrameRect(&frame);
                tracker.move(mouse);
                frame = tracker.frame();
                FrameRect(&frame);
                shown = true;
                hooks.drawTrackXYMeter(mouse, click, 0);
                last = mouse;
            }
            q7n::time::sleepTicks(1);
        }
        if (shown) FrameRect(&frame);
    }
    // The frame was tracked in view coordinates, so release also receives the zoom and whether the
    // live world is current.
    return tracker.release(visible, live, q7n::labelling::drawToolHooks().getNowDZoom2());
}

OBJ** MakeGroupObjectForStampList(OBJ** obj) {
    UniObj** g = getGroupRecord(obj);
    const long n = groupMemberCount(g);
    if (n == 0) return nullptr;
    // The union covers each entry's rectangle, including entries whose stamp cannot be found.
    // Those are left out of the parts below, so they add area to the object but no shape or
    // picture.
    Rect u = groupEntryRect(g, 0);
    for (long i = 0; i < n; ++i) {
        const Rect r = groupEntryRect(g, i);
        u = Rect{std::min(u.top, r.top), std::min(u.left, r.left), std::max(u.bottom, r.bottom),
                 std::max(u.right, r.right)};
    }
    // The entries and their stamps, read before any drawing can move memory.
    struct Part {
        Rect r;
        OBJ** stamp;
    };
    std::vector<Part> parts;
    for (long i = 0; i < n; ++i)
        if (OBJ** s = getShapeObj2(SInt16(groupEntryStamp(g, i)))) parts.push_back({groupEntryRect(g, i), s});
    const bool soldByRegion = q7n::model::groupHooks().areaMeasureDrawRgn();
    auto paint = [&] {
        for (const Part& part : parts) {
            Rect r = part.r;
            Rect from = (**part.stamp).rect;
            SInt16 kind = (**part.stamp).kind;
            // SOLD is turned into one of two cases before the switch: the mask path of RGN, or the
            // value that paints nothing. Left as it is, it would reach the default and fill the
            // whole rectangle.
            if (kind == kKindSOLD) kind = soldByRegion ? SInt16(kKindRGN) : kPaintsNothing;
            switch (kind) {
            case kKindOVAL:
                PaintOval(&r);
                break;
            case kKindPOLY:
                if (Handle copy = reinterpret_cast<Handle>(q7n::obj::poly(part.stamp));
                    copy && HandToHand(&copy) == noErr) {
                    auto poly = reinterpret_cast<PolyHandle>(copy);
                    myMapPoly(poly, &from, &r);
                    PaintPoly(poly);
                    DisposeHandle(copy);
                }
                break;
            case kKindRGN:
                if (RgnHandle mask = q7n::obj::maskRgn(part.stamp)) {
                    if (RgnHandle copy = NewRgn()) {
                        CopyRgn(mask, copy);
                        myMapRgn(copy, &from, &r);
                        PaintRgn(copy);
                        DisposeRgn(copy);
                    }
                }
                break;
            case kPaintsNothing: // SOLD drawn as a rectangle paints nothing here
                break;
            default:
                PaintRect(&r);
                break;
            }
            // The hole is cut straight after its own part is painted, so a later entry that
            // overlaps it can still paint over it.
            q7n::group::eraseReplaceHole(part.stamp, r);
        }
    };
    auto draw = [&] {
        for (const Part& part : parts) {
            if ((**part.stamp).picNum <= 0) continue;
            if (PicHandle p = q7n::group::chosenPicture(part.stamp)) DrawPicture(p, &part.r);
        }
    };
    // The two callbacks keep shape and pictures apart: paint fills the parts' areas, draw puts
    // each stamp's chosen picture into its entry rectangle.
    OBJ** rec = q7n::group::makeCombinedObject(u, paint, draw);
    if (!rec) return nullptr;
    (**rec).groupNo = (**obj).groupNo;
    (**rec).groupSubNo = 1;
    return rec;
}
