// The automatic move-point adjustment and its window's logic.
//
// Invariants of the walk: an object's work field (+88) is 0 while it waits for its field, 2 while
// its field is being adjusted (and for good when the stage could not reach the field) and 1 once
// its field is done. A group holds only objects that wait (0): an object already adjusted never
// joins a later field that happens to have come to the same move point.
#include "machine/auto_adjust_move_point.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "files/variation_menu.h"
#include "machine/machine_hooks.h"
#include "machine/marker_services.h"
#include "machine/plate_map.h"
#include "model/markers/marker_record.h"
#include "model/objects/board_display.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/pack_geometry.h"
#include "platform/cocoa/small_controls.h"
#include "platform/ui/keyboard_mouse.h"

UInt8 autoAdjustMovePointBreak = 0;
SInt16 gFrom_chipPartsTest = 0;

Q7N_HOOK_BAG(q7n::machine::AutoAdjustHooks)

namespace q7n::machine {

namespace {

constexpr SInt32 kWorkWaiting = 0;
constexpr SInt32 kWorkDone = 1;
constexpr SInt32 kWorkInGroup = 2;

bool adjustHidden(OBJ** o) {
    return ((**o).flags & kObjFlagHidden) != 0;
}

UInt8 adjustZoom(OBJ** o) {
    return ((**o).flags & kObjFlagZoomed) ? 1 : 0;
}

// Live-view pixels to stage units, as the board view converts them: pixels x 1000 / R, 500 at the
// 2x digital zoom; nothing without a resolution.
float adjustPixelsToStage(long pixels, UInt8 zoom) {
    const SInt32 r = prefs::read<SInt32>(kPrefResolution);
    if (r == 0) return 0.0f;
    return float(double(pixels) * (zoom == 1 ? 500.0 : 1000.0) / double(r));
}

// The marker record a marker object carries; null for other objects.
BlockMarker* adjustMarkerOf(OBJ** o) {
    if ((**o).kind >= 0) return nullptr;
    Handle h = obj::blockMarker(o);
    return h ? reinterpret_cast<BlockMarker*>(*h) : nullptr;
}

struct GroupOffset {
    float x = kAutoAdjustNotFound;
    float y = kAutoAdjustNotFound;
};

// Searches one member in the field just grabbed; its offset in stage units, or the not-found mark.
GroupOffset searchMember(OBJ** o) {
    auto& hooks = autoAdjustHooks();
    auto& finder = markerServices();
    gFrom_chipPartsTest = 1;
    const Rect savedRect = (**o).rect;
    const UInt16 savedMargins = (**o).searchMargins;
    (**o).searchMargins = kAutoAdjustSearchMargins;

    const UInt8 zoom = adjustZoom(o);
    GWorldPtr world = hooks.GetTargetWorld((**o).worldNo, zoom);
    long score = kAutoAdjustAcceptLevel;
    const auto at = UInt32(finder.FindChipPicture(world, o, &score));
    long h = SInt16(UInt16(at >> 16));
    long v = SInt16(UInt16(at & 0xFFFF));

    if (BlockMarker* bm = adjustMarkerOf(o)) {
        hooks::Hooks<CameraKindHooks>::get().sgIdleIdle2();
        SInt32& flags = myConfig[kConfigMarkerSearchFlags];
        const bool wasClear = (flags & kConfigAutoAdjustMarkerBit) == 0;
        flags |= kConfigAutoAdjustMarkerBit;
        bm = adjustMarkerOf(o); // the idle step may have moved the record
        MarkerRec copy = bm ? bm->marker : MarkerRec{};
        Rect area = (**o).rect;
        Point found{0, 0};
        if (bm && finder.markerSeek(world, &copy, &area, &found) == 0) {
            const Rect tv = ::tvRect;
            h = long(found.h) - (long(tv.left) + tv.right) / 2;
            v = long(found.v) - (long(tv.top) + tv.bottom) / 2;
            score = kAutoAdjustMarkerScore;
        }
        if (wasClear) myConfig[kConfigMarkerSearchFlags] &= ~kConfigAutoAdjustMarkerBit;
    }

    GroupOffset offset;
    if (score >= kAutoAdjustFoundScore) offset = {adjustPixelsToStage(h, zoom), adjustPixelsToStage(v, zoom)};
    (**o).rect = savedRect;
    (**o).searchMargins = savedMargins;
    gFrom_chipPartsTest = 0;
    return offset;
}

// Searches every member of a field and moves the field by the median offset; a field where nothing
// was found is marked NG instead.
void adjustGroup(const std::vector<OBJ**>& group) {
    auto& camera = hooks::Hooks<CameraKindHooks>::get();
    camera.sgIdleIdle2();
    camera.sgIdleIdle2();
    const int n = int(group.size());
    std::vector<float> xs(group.size()), ys(group.size());
    double sumX = 0, sumY = 0;
    int found = 0;
    for (std::size_t i = 0; i < group.size(); ++i) {
        const GroupOffset d = searchMember(group[i]);
        xs[i] = d.x;
        ys[i] = d.y;
        if (d.x == kAutoAdjustNotFound && d.y == kAutoAdjustNotFound) continue;
        sumX += d.x;
        sumY += d.y;
        ++found;
    }
    if (found == 0) {
        for (OBJ** o : group) {
            (**o).inspected = 1;
            (**o).flags |= kObjFlagNG;
        }
        return;
    }
    const float x = autoAdjustMedian(xs.data(), n, float(sumX / found));
    const float y = autoAdjustMedian(ys.data(), n, float(sumY / found));
    char text[96];
    std::snprintf(text, sizeof text, "X=%0.3f\tY=%0.3f", double(x) / 100.0, double(y) / 100.0);
    sharedAutoAdjustMovePoint().setMessage(text);
    const long dx = std::lround(x), dy = std::lround(y);
    for (OBJ** o : group) {
        (**o).moveX = SInt32((**o).moveX - dx);
        (**o).moveY = SInt32((**o).moveY - dy);
        if (BlockMarker* bm = adjustMarkerOf(o)) {
            bm->marker.x = SInt32(bm->marker.x - dx);
            bm->marker.y = SInt32(bm->marker.y - dy);
        }
        if ((**o).kind == kKindPACK) SetMovePointForSymbolObj(o, (**o).moveX, (**o).moveY);
    }
}

// The end of a run, stopped or not: no work marks left behind, the map shows the new fields.
void finishAdjustment() {
    clearRefcon(getHeadObj());
    q7n::model::boardDisplay::updateMap();
}

} // namespace

float autoAdjustMedian(const float* values, int n, float average) {
    if (n <= 0) return average;
    std::vector<float> sorted(values, values + n);
    // An insertion sort under the truncating comparison: differences below one stage unit count
    // as equal and keep their order (a library sort wants a strict order, which this is not).
    auto before = [](float a, float b) { return int(a - b) < 0; };
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const float value = sorted[i];
        std::size_t j = i;
        for (; j > 0 && before(value, sorted[j - 1]); --j) sorted[j] = sorted[j - 1];
        sorted[j] = value;
    }
    const float middle = sorted[std::size_t(n / 2)];
    return middle == kAutoAdjustNotFound ? average : middle;
}

void autoAdjustMovePoint() {
    AutoAdjustMovePoint& window = sharedAutoAdjustMovePoint();
    // Without objects there is no field to visit (and the walk would never end).
    if (!getHeadObj()) return;
    clearRefcon(getHeadObj());
    long total = 0;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        if ((**o).refCon == kWorkWaiting && !adjustHidden(o)) ++total;
    window.setProgressMax(total);
    autoAdjustHooks().ClearOffsets();
    window.setProgressValue(0);

    long progress = 0;
    bool lastHandledNow = false;
    OBJ** o = getHeadObj();
    for (;;) {
        if (!o) {
            if (!lastHandledNow) break;
            lastHandledNow = false;
            o = getHeadObj();
            continue;
        }
        (void)Button85(); // lets a click on the window's buttons through
        if (autoAdjustMovePointBreak) break;
        if ((**o).refCon != kWorkWaiting || adjustHidden(o)) {
            lastHandledNow = false;
            o = obj::next(o);
            continue;
        }
        const SInt32 mx = (**o).moveX, my = (**o).moveY;
        std::vector<OBJ**> group;
        bool lit = false;
        for (OBJ** m = o; m; m = obj::next(m)) {
            if (m != o &&
                (adjustHidden(m) || (**m).refCon != kWorkWaiting || (**m).moveX != mx || (**m).moveY != my))
                continue;
            (**m).refCon = kWorkInGroup;
            lit = lit || (**m).worldNo != 0;
            group.push_back(m);
        }
        progress += long(group.size());
        window.setProgressValue(progress);
        if (lit) hooks::Hooks<CameraKindHooks>::get().SwitchWorld(1);
        if (!autoAdjustHooks().moveAndCaptre(LongPoint{mx, my})) {
            // The field stays as it was; its objects keep their mark and are passed over.
            lastHandledNow = false;
            o = getHeadObj();
            continue;
        }
        adjustGroup(group);
        for (OBJ** m : group) (**m).refCon = kWorkDone;
        lastHandledNow = true;
        o = obj::next(o);
    }
    finishAdjustment();
}

// ---- the window's logic ----

AutoAdjustMovePoint& sharedAutoAdjustMovePoint() {
    static AutoAdjustMovePoint shared;
    return shared;
}

void AutoAdjustMovePoint::changed() {
    if (!open_) return;
    if (AutoAdjustMovePointView* v = autoAdjustHooks().window()) v->changed();
}

int AutoAdjustMovePoint::open_AutoAdjustMovePoint_Win() {
    AutoAdjustMovePointView* v = autoAdjustHooks().window();
    if (!v || open_) return 0;
    progressValue_ = 0;
    message_.clear();
    posUpdateEnabled_ = true;
    stdPaletteChecked_ = gStdPaletteEnable != 0;
    stdPaletteEnabled_ = gStdPalettePtr != nullptr;
    open_ = true;
    changed();
    int code = 0;
    while (code == 0) code = v->runModal();
    open_ = false;
    v->orderOut();
    return code;
}

void AutoAdjustMovePoint::mOK() {
    if (running()) {
        stop();
        return;
    }
    autoAdjustMovePointBreak = 0;
    startTitle_ = "STOP";
    changed();
    autoAdjustMovePoint();
    startTitle_ = "START";
    changed();
}

void AutoAdjustMovePoint::mCancel() {
    if (stop()) return;
    if (AutoAdjustMovePointView* v = autoAdjustHooks().window(); v && open_)
        v->endModal(kAutoAdjustCancelCode);
}

void AutoAdjustMovePoint::myAction(int tag, long value) {
    switch (tag) {
    case kAutoAdjustStdPaletteTag:
        gStdPaletteEnable = value != 0 ? 1 : 0;
        stdPaletteChecked_ = value != 0;
        changed();
        return;
    case kAutoAdjustPosUpdateTag:
        markerServices().real2NC_Resist_all();
        if (AutoAdjustMovePointView* v = autoAdjustHooks().window(); v && open_)
            v->endModal(kAutoAdjustCancelCode);
        return;
    default:
        return;
    }
}

bool AutoAdjustMovePoint::windowShouldClose() {
    if (running()) return false;
    if (AutoAdjustMovePointView* v = autoAdjustHooks().window(); v && open_)
        v->endModal(kAutoAdjustCancelCode);
    return true;
}

bool AutoAdjustMovePoint::stop() {
    if (!running()) return false;
    autoAdjustMovePointBreak = 1;
    startTitle_ = "START";
    changed();
    return true;
}

void AutoAdjustMovePoint::setProgressMax(long max) {
    progressMax_ = max;
    changed();
}

void AutoAdjustMovePoint::setProgressValue(long value) {
    progressValue_ = value;
    changed();
}

void AutoAdjustMovePoint::setMessage(const char* text) {
    message_ = text ? text : "";
    changed();
}

} // namespace q7n::machine

int Open_AutoAdjustMovePoint_Win(void*) {
    return q7n::machine::sharedAutoAdjustMovePoint().open_AutoAdjustMovePoint_Win();
}
