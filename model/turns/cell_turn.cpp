// Turning and flipping the cell.
#include "model/turns/cell_turn.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "model/objects/dup_hooks.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/settings/board_units.h"
#include "model/settings/sys_config.h"
#include "model/turns/obj_rolls.h"
#include "model/turns/obj_turns.h"
#include "model/turns/turn_geometry.h"
#include "model/turns/turn_hooks.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/alert_forwarders.h"

namespace q7n::cell_turn_local {
namespace {

constexpr short kMsgList = 128;
constexpr short kMsgLeavesView = 14;
// The lift tried first when an object must be moved up or down, in view pixels. doRollCell
// converts it at the object's own zoom and caps it at myConfig[2].
constexpr long kMinLiftPixels = 216;

// The offscreen world the pictures are redrawn through, at the camera frame; null when it cannot
// be made.
GWorldPtr makeWorkWorld() {
    const Rect bounds = ::tvRect;
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr) return nullptr;
    return world;
}

void showErrorText(std::string_view text) {
    Str255 p{};
    // A Str255 holds its length in byte 0 and at most 255 characters after it, so longer text is
    // cut.
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    p[0] = static_cast<unsigned char>(n);
    std::memcpy(p + 1, text.data(), n);
    ErrorX(p);
}

bool inCell(OBJ** o) {
    return ((**o).flags & kObjFlagActiveCell) != 0;
}

bool deleted(OBJ** o) {
    return ((**o).flags & kObjFlagHidden) != 0;
}

// The shown cell objects, and the bounding box of their move points; false without any.
bool cellArea(std::vector<OBJ**>* cell, LongRect* area) {
    // The area covers move points only, not outlines, so one object gives an area of zero size.
    // When the result is false, area is left as the caller set it.
    cell->clear();
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if (!inCell(o) || deleted(o)) continue;
        const SInt32 x = (**o).moveX, y = (**o).moveY;
        if (cell->empty()) {
            *area = LongRect{x, y, x, y};
        } else {
            area->left = std::min(area->left, x);
            area->top = std::min(area->top, y);
            area->right = std::max(area->right, x);
            area->bottom = std::max(area->bottom, y);
        }
        cell->push_back(o);
    }
    return !cell->empty();
}

// A deleted object's cell flag is stale: it must not come back with the cell.
void dropStaleCellFlags() {
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o))
        if (inCell(o) && deleted(o)) (**o).flags &= ~UInt32(kObjFlagActiveCell);
}

// The clear must follow the undo, because doUnDo needs the record of the failed job. Afterwards
// nothing of that job is left on offer.
void undoJobNow() {
    doUnDo();
    clearUndo(nullptr);
}

// Moves the object's own geometry down by p pixels.
void shiftDown(OBJ** o, short p) {
    // A negative p moves everything up. rect2 counts only while rollRectFlag is set, and mask and
    // polygon have to move with rect or they would no longer lie on the object.
    if (p == 0) return;
    OffsetRect(&(**o).rect, 0, p);
    if ((**o).rollRectFlag) OffsetRect(&(**o).rect2, 0, p);
    if (RgnHandle mask = q7n::obj::maskRgn(o)) OffsetRgn(mask, 0, p);
    if (PolyHandle poly = q7n::obj::poly(o)) OffsetPoly(poly, 0, p);
}

// Owns the world for one scope, so every early return disposes of it. Copying is barred because
// two owners would dispose of the same world twice.
class WorkWorld {
public:
    WorkWorld() : world_(makeWorkWorld()) {}
    ~WorkWorld() {
        if (world_) DisposeGWorld(world_);
    }
    WorkWorld(const WorkWorld&) = delete;
    WorkWorld& operator=(const WorkWorld&) = delete;
    bool made() const { return world_ != nullptr; }

private:
    GWorldPtr world_;
};

// Keeps the progress cursor on for a scope, and early returns after a failure turn it off as well.
class BusyCursor {
public:
    BusyCursor() { q7n::model::dupHooks().progressCursor(true); }
    ~BusyCursor() { q7n::model::dupHooks().progressCursor(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace
} // namespace q7n::cell_turn_local

namespace ctl = q7n::cell_turn_local;

// Works in two passes. The first clones each object and turns its move point about the centre of
// the cell; the second turns the object itself about the centre of the camera view. A failure in
// either pass goes through undoJobNow, so the cell is never left partly turned.
short doRollCell(short degrees) {
    // The board view's answers, asked of the duplicates' bag that serves the whole model.
    auto& view = q7n::model::dupHooks();
    std::vector<OBJ**> cell;
    LongRect area{};
    ctl::dropStaleCellFlags();
    if (!ctl::cellArea(&cell, &area)) return 0;
    clearUndo(nullptr);
    ctl::BusyCursor busy;
    // The sums are made in double, so they cannot overflow and a half unit survives: 10 and 21
    // give 15.5.
    const double cx = (double(area.left) + area.right) * 0.5, cy = (double(area.top) + area.bottom) * 0.5;
    for (OBJ** o : cell) {
        // The clone must come before the first change to the object, since it is what undoJobNow
        // restores from.
        if (!makeClone(o)) {
            ctl::undoJobNow();
            return 0;
        }
        long x = (**o).moveX, y = (**o).moveY;
        rollPoint4(cx, cy, degrees, &x, &y);
        (**o).moveX = SInt32(x);
        (**o).moveY = SInt32(y);
        if ((**o).kind < 0) view.updateMarkerPosition(o);
    }
    ctl::WorkWorld world;
    if (!world.made()) {
        ctl::undoJobNow();
        return 0;
    }
    UpDateGroupCenter();
    const Rect tv = ::tvRect;
    // The centre ends in .5 for even and odd sizes alike: 0 to 640 gives 320 + 0.5, and 0 to 641
    // gives 320.5 as it is. exactRectCentre uses the same rule.
    const double vx = (tv.left + tv.right) * 0.5 + ((tv.right - tv.left) % 2 == 0 ? 0.5 : 0.0);
    const double vy = (tv.top + tv.bottom) * 0.5 + ((tv.bottom - tv.top) % 2 == 0 ? 0.5 : 0.0);
    const long lift = myConfig[2];
    for (OBJ** o : cell) {
        // A grouped object is tested by the rectangle of its whole group, a single one by its own.
        // This is a trial on a copy; the object is not touched yet.
        Rect ref = (**o).groupNo != 0 ? GetGroupRect(o) : (**o).rect;
        fRollRect(vx, vy, degrees, &ref);
        const Rect clip = view.vdClip(o);
        short p = 0;
        if (!RectInRect(&ref, &clip)) {
            const bool quarter = degrees == 90 || degrees == -90;
            const bool sideways = ref.left < clip.left || ref.right > clip.right;
            // A picture taller than the clip cannot be made to fit by any lift. Past this test, at
            // most one of the top and bottom edges is outside.
            const bool tooTall = ref.bottom - ref.top > clip.bottom - clip.top;
            if (!quarter || sideways || tooTall) {
                doError(ctl::kMsgList, ctl::kMsgLeavesView);
                ctl::undoJobNow();
                return 0;
            }
            // A quarter turn that leaves only at the top or bottom: the view moves instead.
            const UInt8 zoomBit = ((**o).flags & kObjFlagZoomed) ? 1 : 0;
            // Negative above the clip, positive below it. With a clip of 0 to 480 and a picture
            // from -20 to 300, d is -20 and the picture must go down by 20.
            const long d = ref.top < clip.top ? ref.top - clip.top : ref.bottom - clip.bottom;
            long s = q7n::model::pixelToRealZoom(-d, zoomBit);
            const long limit = std::min(q7n::model::pixelToRealZoom(ctl::kMinLiftPixels, zoomBit), lift);
            // Short lifts are stretched to the limit, keeping their direction. If the limit comes
            // to 216 pixels, the 20 above becomes 216.
            if (std::labs(s) < limit) s = s < 0 ? -limit : limit;
            p = short(q7n::model::realToPixelZoom(s, zoomBit));
            // The stretched lift may push the picture out at the other edge: 300 + 216 is past
            // 480. Then the bare distance is used, giving 0 to 320. p comes straight from d, so no
            // rounding in the unit conversion can leave it outside.
            if (ref.top + p < clip.top || ref.bottom + p > clip.bottom) {
                s = q7n::model::pixelToRealZoom(-d, zoomBit);
                p = short(-d);
            }
            // The move point takes the same lift in real units that shiftDown later gives the
            // geometry in pixels; the two must stay in step.
            view.offsetMovePoint(o, 0, s);
        }
        // A picture that cannot be turned leaves the object half done: the whole job goes back.
        const UInt32 cellFlag = (**o).flags & kObjFlagActiveCell;
        // Object turns count counter-clockwise.
        if (!doRollObj(o, short(-degrees), vx, vy)) {
            ctl::undoJobNow();
            return 0;
        }
        // The shift has to follow the turn. Made before it, a quarter turn would swing the
        // downward shift sideways.
        ctl::shiftDown(o, p);
        // A lifted marker's search rectangle follows it down.
        if (p != 0 && (**o).kind < 0) q7n::model::turnHooks().resizeMarker(o);
        // The marks of the last run and of the selection go; the cell flag stays, so that the
        // cell can be turned back.
        (**o).flags = ((**o).flags & ~UInt32(0x7F | kObjFlagPlacementPoint)) | cellFlag;
        (**o).inspected = 0;
    }
    return 1;
}

// Flips the move points first and the objects second, like doRollCell, but never lifts an object:
// one that leaves its clip refuses the whole job.
short doMirrorCell(short code) {
    // The board view's answers, asked of the duplicates' bag that serves the whole model.
    auto& view = q7n::model::dupHooks();
    clearUndo(nullptr);
    std::vector<OBJ**> cell;
    LongRect area{};
    ctl::dropStaleCellFlags();
    if (!ctl::cellArea(&cell, &area)) return 0;
    ctl::BusyCursor busy;
    const long cx = (long(area.left) + area.right) / 2, cy = (long(area.top) + area.bottom) / 2;
    long packs = 0, histograms = 0;
    short result = 1;
    for (OBJ** o : cell) {
        if (!makeClone(o)) {
            ctl::undoJobNow();
            result = 0;
            break;
        }
        // Adding twice the distance to the centre reflects the point: with cy 50, a point at 30
        // moves by 40 to 70.
        if (code == 1)
            view.offsetMovePoint(o, 0, 2 * (cy - (**o).moveY));
        else
            view.offsetMovePoint(o, 2 * (cx - (**o).moveX), 0);
        if ((**o).kind == kKindPACK) ++packs;
        if ((**o).kind == kKindHISTs) ++histograms;
    }
    if (result != 0) {
        ctl::WorkWorld world;
        if (!world.made()) {
            ctl::undoJobNow();
            result = 0;
        } else {
            const Rect tv = ::tvRect;
            const short vh = short((tv.left + tv.right) / 2), vv = short((tv.top + tv.bottom) / 2);
            for (OBJ** o : cell) {
                const Rect old = (**o).rect;
                Rect r = old;
                if (code == 1) {
                    r.top = short(2 * vv - old.bottom);
                    r.bottom = short(2 * vv - old.top);
                } else {
                    // The edges swap roles, which keeps left below right and the width unchanged.
                    // With vh 320, 100 to 150 becomes 490 to 540.
                    r.left = short(2 * vh - old.right);
                    r.right = short(2 * vh - old.left);
                }
                // Comes before the clip test, so that the rectangle tested is the one doMirrorObj
                // receives.
                FitRect(&r);
                const Rect clip = view.vdClip(o);
                if (!RectInRect(&r, &clip)) {
                    doError(ctl::kMsgList, ctl::kMsgLeavesView);
                    ctl::undoJobNow();
                    result = 0;
                    break;
                }
                // Saved across the flip and put back after it, so the object still belongs to the
                // cell for the next turn or flip.
                const UInt32 cellFlag = (**o).flags & kObjFlagActiveCell;
                doMirrorObj(o, r, old, nullptr, code);
                (**o).flags |= cellFlag;
            }
        }
    }
    // Reached after a failure too. If a clone failed, the counts cover only the objects handled
    // before it.
    if (packs > 0 || histograms > 0) {
        std::string text;
        char line[48];
        if (packs > 0) {
            std::snprintf(line, sizeof line, "Pack %ld\r", packs);
            text += line;
        }
        if (histograms > 0) {
            std::snprintf(line, sizeof line, "Histogram %ld\r", histograms);
            text += line;
        }
        text += "These contents couldn't be mirrored.";
        ctl::showErrorText(text);
    }
    return result;
}
