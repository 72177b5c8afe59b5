// Stamp snapping: the snapper's tracking step, its frame and its settings.
//
// Invariants: gAbsorptionStamp is the one snapper or null, and a snapper clears it when it goes;
// groupObj belongs to the snapper and is erased whenever the loaded stamp changes; no search runs
// without a loaded picture (a stamp whose picture could not be loaded stays current, so that it is
// not loaded again on every step, but is never searched for).
#include "checks/matching/stamp_absorption.h"

#include <cstdlib>

#include "camera/digital_zoom.h"
#include "checks/matching/shell_port.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/labelling/bump_objects.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/group_object.h"
#include "model/objects/obj_lists.h"
#include "model/objects/store_hooks.h"
#include "model/settings/prefers.h"
#include "model/stamps/group_drawing.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_snapping.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/pictures.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"

CAbsorptionStamp* gAbsorptionStamp = nullptr;

namespace {

constexpr std::size_t kPrefSnapOn = kPrefAbsorptionFirst;
constexpr std::size_t kPrefSnapThreshold = kPrefAbsorptionFirst + 4;
constexpr std::size_t kPrefSnapMargin = kPrefAbsorptionFirst + 8;
constexpr std::size_t kPrefSnapSmallest = kPrefAbsorptionFirst + 12;
constexpr std::size_t kPrefSnapInterval = kPrefAbsorptionFirst + 16;
constexpr SInt32 kLeastSnapInterval = 30;
constexpr short kSnapReductionMulti = 2;
constexpr double kSnapShapeWeight = 3.0;
constexpr UInt32 kSnapExcludedFlags = kObjFlagPackViewMark | kObjFlagPackGeometryMark;

// Without a world the bounds are an empty rectangle at the origin.
Rect snapWorldBounds() {
    Rect b{0, 0, 0, 0};
    if (gWorld) GetPortBounds(gWorld, &b);
    return b;
}

// The stamp's rectangle in the unzoomed view.
Rect snapStampRect(OBJ** stamp) {
    // Works on a copy, so the conversion leaves the stamp's own rectangle as it was.
    Rect r = (**stamp).rect;
    if ((**stamp).flags & kObjFlagZoomed) q7n::labelling::labellingHooks().zoomToUnZoomRect(&r);
    return r;
}

// A picture of the stamp's picture drawn over r into a 16-bit world (the form the finder loads
// for a stamp shown zoomed); null when the world cannot be made.
PicHandle snapPictureOver(PicHandle picture, const Rect& r) {
    // The world takes r itself as its bounds, so drawing and reading back use the stamp's
    // coordinates without an offset.
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 16, &r, nullptr, nullptr, 0) != noErr || !world) return nullptr;
    {
        // The inner block ends the port scope before the world is disposed of, so the current port
        // does not stay on a dead world.
        const q7n::qd::SavedGWorld saved(world);
        EraseRect(&r);
        DrawPicture(picture, &r);
    }
    PicHandle taken = getWorldPicture(world, r);
    DisposeGWorld(world);
    return taken;
}

// The mouse moved by the box's displacement, in global coordinates.
void snapMoveMouse(Point mouse, const Rect& from, const Rect& to) {
    // Only the left and top edges count: a box going from left 100 to left 104 moves the mouse 4
    // to the right. The point must be local to the current port, because LocalToGlobal converts
    // through that port.
    mouse.h = short(mouse.h + (to.left - from.left));
    mouse.v = short(mouse.v + (to.top - from.top));
    LocalToGlobal(&mouse);
    rePositionCursor(mouse);
}

bool snapLoaded(FindPic& finder) {
    return finder.GetPicWorld() != nullptr;
}

} // namespace

namespace q7n::snapping {

// True as soon as the box overlaps one marked object. An object with the pack view mark is tested
// by its viewRect, even when it carries the geometry mark too; the others by their unzoomed
// rectangle.
bool boxOverExcludedObject(const Rect& box) {
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        const UInt32 flags = (**o).flags;
        if (!(flags & kSnapExcludedFlags)) continue;
        const Rect r = (flags & kObjFlagPackViewMark) ? (**o).viewRect : snapStampRect(o);
        Rect common{};
        if (SectRect(&r, &box, &common)) return true;
    }
    return false;
}

} // namespace q7n::snapping

// ---- CAbsorptionStamp ----------------------------------------------------------------------------

CAbsorptionStamp::CAbsorptionStamp() {
    lastTick = q7n::time::ticks();
    threshold = q7n::prefs::read<SInt32>(kPrefSnapThreshold);
    // Kept negated because InsetRect grows a rectangle for negative amounts: a setting of 10
    // becomes -10 and widens the search area and the frame by 10 on each side.
    margin = -long(q7n::prefs::read<SInt32>(kPrefSnapMargin));
    smallest = q7n::prefs::read<SInt32>(kPrefSnapSmallest);
    SInt32 every = q7n::prefs::read<SInt32>(kPrefSnapInterval);
    // A shorter interval is raised to the minimum and written back, so the stored setting agrees
    // with the one in use.
    if (every < kLeastSnapInterval) {
        every = kLeastSnapInterval;
        q7n::prefs::write<SInt32>(kPrefSnapInterval, every);
    }
    interval = UInt32(every);
}

CAbsorptionStamp::~CAbsorptionStamp() {
    freeGroupObject();
    if (gAbsorptionStamp == this) gAbsorptionStamp = nullptr;
}

void CAbsorptionStamp::freeGroupObject() {
    if (groupObj) EraseObj(groupObj);
    groupObj = nullptr;
}

bool CAbsorptionStamp::snappable(OBJ** candidate) {
    const SInt16 kind = (**candidate).kind;
    switch (kind) {
    case kKindICGAP:
    case kKindBC39:
    case kKindSOLDM:
    case kKindCAPT:
    case kKindB_FM:
        return false;
    default:
        break;
    }
    if (kind >= 200 && kind <= 203) return false;
    return (**candidate).picNum > 0;
}

// Makes candidate the current stamp and tells whether this step may search. A change of stamp
// erases the group object, hides the frame and runs load; only a later step with the same stamp, a
// loaded picture and a box inside the world's bounds returns true.
template <class Load> bool CAbsorptionStamp::takeStamp(OBJ** candidate, const Rect& box, Load load) {
    // A box that is too small counts as no stamp at all, so the stamp is loaded afresh once its
    // box is large enough again.
    if (q7n::snapping::tooSmallToSnap(box, smallest)) candidate = nullptr;
    if (candidate != stamp) {
        freeGroupObject();
        stamp = candidate;
        level = 0;
        if (!stamp) return false;
        if (!snappable(stamp)) {
            stamp = nullptr;
            return false;
        }
        // The previous picture goes before load runs, because load may return early and the old
        // picture must not then be searched for under the new stamp.
        Dispose();
        bounds_ = snapWorldBounds();
        // The new picture starts unturned; the next step that may search turns it by the cursor's
        // whole angle.
        turn = 0;
        load();
        // The step that loads a stamp does not search.
        return false;
    }
    if (!stamp || !snapLoaded(*this)) return false;
    return RectInRect(&box, &bounds_);
}

// Turns the loaded picture by the difference only: at turn 30 and a cursor angle of 45, turnBy
// gets 15.
template <class TurnBy> void CAbsorptionStamp::followCursorAngle(TurnBy turnBy) {
    const long angle = getNowSpampCusAngle();
    if (angle == turn) return;
    turnBy(angle - turn);
    turn = angle % 360;
    // Turning restarts the wait, so no search runs in the same step, nor while the angle keeps
    // changing faster than the interval.
    lastTick = q7n::time::ticks();
}

// Runs one search per interval. search gets the box to move and the area to look in, and returns a
// score; bar gives the score that must be exceeded. On success the mouse follows the box, and
// level and snapped are kept for DrawFrame.
template <class Search, class Bar> void CAbsorptionStamp::searchWhenDue(Rect* box, Search search, Bar bar) {
    const UInt32 now = q7n::time::ticks();
    // The unsigned difference stays right when the tick counter wraps round to zero.
    if (now - lastTick <= interval) return;
    Point mouse{};
    GetMouse(&mouse);
    lastTick = now;
    // Cleared before the search, so a search that finds nothing also takes the old frame away.
    level = 0;
    const Rect given = *box;
    Rect area = *box;
    // With margin -10, a box from 100 to 140 is searched from 90 to 150, then cut to the world's
    // bounds.
    InsetRect(&area, short(margin), short(margin));
    SectRect(&area, &bounds_, &area);
    // Over a marked object the search is skipped and the box stays where it is, with a score of 0.
    const long score = q7n::snapping::boxOverExcludedObject(*box) ? 0 : search(box, area);
    // Worked out after the search, so it is based on the box as the search left it. A score equal
    // to it does not snap.
    const long toBeat = bar(*box);
    if (score <= toBeat) return;
    snapMoveMouse(mouse, given, *box);
    level = q7n::snapping::snapLevel(score, toBeat);
    snapped = *box;
}

// One tracking step: load a new stamp, or follow the cursor's angle and then search when due. The
// frame is drawn in either case, so it goes on blinking between searches.
void CAbsorptionStamp::Absorption(OBJ** candidate, Rect* box) {
    if (!box) return;
    const bool search = takeStamp(candidate, *box, [this] {
        OBJ** source = stamp;
        // A grouped stamp is searched for by the picture of a group object made for it; if that
        // object cannot be made, the stamp's own picture serves.
        if ((**stamp).groupNo != 0) {
            groupObj = MakeGroupObjectForStampList(stamp);
            if (groupObj) source = groupObj;
        }
        const Rect r = snapStampRect(stamp);
        Rect view = ::tvRect;
        const short reduction = q7n::snapping::reductionLevel(r, view);
        PicHandle picture = q7n::group::chosenPicture(source);
        if (!picture) return;
        // A zoomed stamp's picture is redrawn at its unzoomed rectangle. That copy belongs to this
        // step and is killed once the finder has loaded it, whereas the chosen picture is left
        // alone.
        if ((**stamp).flags & kObjFlagZoomed) {
            PicHandle taken = snapPictureOver(picture, r);
            if (!taken) return;
            NewFindPic(gWorld, taken, bounds_, r, reduction, 1);
            KillPicture(taken);
        } else {
            NewFindPic(gWorld, picture, bounds_, r, reduction, 1);
        }
        if (!snapLoaded(*this)) return;
        SetShapeValue(kSnapShapeWeight);
        if (groupObj && q7n::obj::maskRgn(groupObj)) SetMask(q7n::obj::maskRgn(groupObj), (**groupObj).rect);
    });
    if (search) {
        followCursorAngle([this](long by) { TurnFindPic(by); });
        searchWhenDue(
            box,
            [this](Rect* place, const Rect& area) {
                SetLocalRect(area);
                return long(Find(place));
            },
            [this](const Rect& b) { return q7n::snapping::scoreToBeat(threshold, b); });
    }
    DrawFrame();
}

// The counter's bit 4 makes the frame blink: of every eight calls, four draw it and four do not.
// level is both the pen's thickness and the sign that there is a snap to show.
void CAbsorptionStamp::DrawFrame() {
    static UInt32 frameCounter = 0;
    ++frameCounter;
    if (!(frameCounter & 4) || level == 0) return;
    static constexpr RGBColor kBlue{0, 0, 65535};
    RGBForeColor(&kBlue);
    PenSize(level, level);
    Rect r = snapped;
    InsetRect(&r, short(margin), short(margin));
    FrameRoundRect(&r, 8, 8);
    // The pen is put back to one pixel and black, so later drawing in this port does not inherit
    // the frame's look.
    PenSize(1, 1);
    ForeColor(blackColor);
}

// ---- The multi-picture snapper -------------------------------------------------------------------

StampPicNode::StampPicNode() : finder(new FindPic) {}

StampPicNode::~StampPicNode() {
    delete finder;
}

CAbsorptionStampMulti::CAbsorptionStampMulti() = default;
CAbsorptionStampMulti::~CAbsorptionStampMulti() = default;

// The same step for a stamp with several pictures: the chosen one is loaded into this finder and
// each further one into a node's finder. All share one rectangle, world and reduction, and the
// best score among them decides the box.
void CAbsorptionStampMulti::Absorption(OBJ** candidate, Rect* box) {
    if (!box) return;
    const bool search = takeStamp(candidate, *box, [this] {
        // The nodes hold the previous stamp's pictures, so they go before anything can return
        // early.
        ClearNode();
        PicHandle picture = q7n::group::chosenPicture(stamp);
        if (!picture) return;
        const Rect r = (**stamp).rect;
        NewFindPic(gWorld, picture, bounds_, r, kSnapReductionMulti, 1);
        // With picNum 3 this asks for pictures 1 and 2; one that cannot be had is passed over
        // without ending the loop.
        for (short i = 1; i < (**stamp).picNum; ++i) {
            PicHandle further = ::get_copyobjPic(stamp, i);
            if (!further) continue;
            auto* node = new StampPicNode;
            // Linked before loading, so a node whose load fails stays in the list; turning and
            // searching skip it.
            AddNode(node);
            node->finder->NewFindPic(gWorld, further, bounds_, r, kSnapReductionMulti, 1);
            node->finder->SetShapeValue(kSnapShapeWeight);
        }
    });
    if (search) {
        followCursorAngle([this](long by) {
            TurnFindPic(by);
            for (CNode* n = GetNode(0); n; n = NextNode(n)) {
                FindPic& f = *static_cast<StampPicNode*>(n)->finder;
                if (snapLoaded(f)) f.TurnFindPic(by);
            }
        });
        searchWhenDue(
            box,
            [this](Rect* place, const Rect& area) {
                // Find may move the rectangle it is given, so each further finder starts from this
                // copy of the original box. A tie keeps the earlier result.
                const Rect given = *place;
                SetLocalRect(area);
                long best = long(Find(place));
                for (CNode* n = GetNode(0); n; n = NextNode(n)) {
                    FindPic& f = *static_cast<StampPicNode*>(n)->finder;
                    if (!snapLoaded(f)) continue;
                    Rect tried = given;
                    f.SetLocalRect(area);
                    const long score = long(f.Find(&tried));
                    if (score > best) {
                        best = score;
                        *place = tried;
                    }
                }
                return best;
            },
            [this](const Rect&) { return threshold; });
    }
    DrawFrame();
}

// ---- Entry points --------------------------------------------------------------------------------

void AbsorptionStamp(OBJ** stamp, Rect* box) {
    // Under digital zoom the step does nothing and an existing snapper is kept.
    if (q7n::camera::getNowDZoom2() != 0) return;
    // Read on every step, so switching snapping off deletes the snapper at the next one.
    if (q7n::prefs::read<SInt32>(kPrefSnapOn) != 0) {
        if (!gAbsorptionStamp) gAbsorptionStamp = new CAbsorptionStamp;
        gAbsorptionStamp->Absorption(stamp, box);
    } else {
        CloseAbsorptionStamp();
    }
}

void CloseAbsorptionStamp() {
    delete gAbsorptionStamp; // clears gAbsorptionStamp
    gAbsorptionStamp = nullptr;
}

void SetNewtonParameter() {
    // The snapper reads its settings only when constructed, so after a change it is deleted and
    // the next step builds one with the new values.
    if (q7n::matching::shellPort().Open_SetNewton()) CloseAbsorptionStamp();
}
