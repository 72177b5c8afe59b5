/*
 * Measures the fiducial markers of a board side and keeps the resulting corrections in tables
 * indexed by aidSide(): a main aid for the side and a sub aid for the current block. In an
 * AidParam, word0 is the state (0 off, 1 offset, 2 offset and rotation), longs2 holds the offset
 * and then the pivot, and doubles18 holds sine, cosine and angle. makePosAid searches the markers
 * and stores the aids, unAidPosition takes them off a position, and autoRePositionObj writes them
 * into the objects. The master must be calculated before the second marker, whose rotation is
 * added to the master's offset and pivot.
 */
#include "inspection/markers/position_aid.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "camera/digital_zoom.h"
#include "camera/live_view_step.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/cell_aid.h"
#include "inspection/cellaid/cell_aid_marker.h"
#include "inspection/markers/centre_finders.h"
#include "inspection/markers/marker_map.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/markers/marker_picture.h"
#include "inspection/markers/marker_search.h"
#include "inspection/markers/sub_aid.h"
#include "inspection/run_results.h"
#include "inspection/shell_port.h"
#include "inspection/view_zoom.h"
#include "machine/board_parameters.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/stage_moves.h"
#include "model/obj_moves.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/qd/view_ports.h"
#include "platform/system/hooks.h"
#include "platform/ui/alert_panels.h"
#include "platform/ui/alerts.h"
#include "platform/ui/command_buttons.h"

// Number of the block whose aid was last loaded into the sub aid; 0 stands for none. updateSubAid
// compares against it to avoid walking the object list again for each object of the same block.
short myBlockNo = 0;
// While this is not 0, unAidPosition leaves positions untouched and answers 0.
UInt8 gStopUnAidPosition = 0;

namespace {

// The states put aside by pushPosAid, main aid first, then sub aid. There is one level, so a
// second push before the pop overwrites the first.
short savedStates[2] = {0, 0};

// The marker message of a search code.
void reportMarkerFailure(short code) {
    // The search code itself selects the text, so the code numbers and the items of list 128 have
    // to stay in step.
    myAlert(getSTR_ByID_ITEM(128, code).c_str());
}

} // namespace

namespace q7n::markers {

// Pixels that span 1000 position units. A stored 0 is read as 200 and digital zoom doubles the
// value, so an unset preference gives 400 under zoom. The aid calculations divide by this result.
long markerResolution() {
    long r = q7n::prefs::read<SInt32>(kPrefResolution);
    if (r == 0) r = 200;
    if (q7n::camera::getNowDZoom2() > 0) r *= 2;
    return r;
}

} // namespace q7n::markers

using q7n::markers::aidSide;
using q7n::markers::halfTowardZero;
using q7n::markers::markerMapAid;

// Takes one aid off p in place and returns the amount removed, old minus new. With state 1 and
// offset (12, -5), the point (1000, 2000) becomes (988, 2005) and the result is (12, -5). An aid
// that is off changes nothing and gives (0, 0).
LongPoint unAidPosition2(LongPoint* p, const AidParam* aid) {
    if (!p || !aid || aid->word0 <= 0) return LongPoint{0, 0};
    double x = double(p->h) - aid->longs2[0], y = double(p->v) - aid->longs2[1];
    // The offset has already been subtracted here; the turn then goes backwards about the pivot.
    // For an angle of 0.01 and a pivot at (0, 0), the point (10000, 100) comes back to about
    // (10000, 0). Swapping the two steps would give another point, because the offset would be
    // turned too.
    if (aid->word0 == 2) {
        const double s = std::sin(-aid->doubles18[2]), c = std::cos(aid->doubles18[2]);
        const double u = x - aid->longs2[2], v = y - aid->longs2[3];
        x = halfTowardZero(c * u - s * v) + aid->longs2[2];
        y = halfTowardZero(c * v + s * u) + aid->longs2[3];
    }
    const LongPoint old = *p;
    p->h = SInt32(std::trunc(x));
    p->v = SInt32(std::trunc(y));
    return LongPoint{SInt32(std::trunc(double(old.h) - double(p->h))),
                     SInt32(std::trunc(double(old.v) - double(p->v)))};
}

// Removes the block's aid first and then the side's correction from what is left. When the marker
// map handles the position, the main aid is skipped, so the side is not corrected twice.
short unAidPosition(LongPoint* p) {
    if (!p || gStopUnAidPosition) return 0;
    const int s = aidSide();
    const LongPoint d1 = unAidPosition2(p, &subAid[s]);
    const LongPoint afterSub = *p;
    if (markerMapAid(p, true)) return p->h != afterSub.h || p->v != afterSub.v ? 1 : 0;
    const LongPoint d2 = unAidPosition2(p, &mainAid[s]);
    return d1.h + d2.h != 0 || d1.v + d2.v != 0 ? 1 : 0;
}

void SetStopUnAidPosition(UInt8 stop) {
    gStopUnAidPosition = stop;
}

// The state of the main aid. Asking can change the table: an aid in state 2 with no offset and no
// angle corrects nothing, so it is reset and reported as 0.
short nowPosAiding() {
    AidParam& a = mainAid[aidSide()];
    if (a.word0 == 2 && a.longs2[0] == 0 && a.longs2[1] == 0 && a.doubles18[2] == 0) a = AidParam{};
    return a.word0;
}

// Switches off the corrections of the current side, both in the tables and in the marker objects,
// so that updateSubAid and registSubAid cannot load an old aid from an object. The answer is 0 in
// every case.
short clearPosAid() {
    const int s = aidSide();
    for (OBJ** o = getHeadObjSide(gSide); o; o = q7n::obj::next(o)) {
        // Negative kinds are the objects that carry marker data.
        if ((**o).kind >= 0) continue;
        Handle h = q7n::obj::blockMarker(o);
        if (!h) h = markerVerUp25(o);
        if (h && *h && std::size_t(GetHandleSize(h)) >= sizeof(BlockMarker))
            reinterpret_cast<BlockMarker*>(*h)->aid = AidParam{};
    }
    // The offsets and pivots stay in the tables; with state 0 unAidPosition2 and
    // getMainMarkerOffset ignore them.
    mainAid[s].word0 = subAid[s].word0 = 0;
    // getFiducialAngleOf reads the main angle without checking the state, so a remaining angle
    // would still be reported.
    mainAid[s].doubles18[2] = subAid[s].doubles18[2] = 0;
    // The marker table holds two records for each side: side 1 owns entries 2 and 3. The range
    // check keeps an unexpected side number from writing outside the table.
    if (gSide >= 0 && gSide < kMarkerTableSize / 2) {
        q7n::markers::setField<UInt8>(marker[2 * gSide], kMarkerFound, 0);
        q7n::markers::setField<UInt8>(marker[2 * gSide + 1], kMarkerFound, 0);
    }
    markerMap[s].mapEnabled = 0;
    return 0;
}

void getMainMarkerOffset(LongPoint* offset) {
    if (!offset) return;
    const AidParam& a = mainAid[aidSide()];
    *offset = a.word0 > 0 ? LongPoint{a.longs2[0], a.longs2[1]} : LongPoint{0, 0};
}

// Forces both aids of the side into one state until popPosAid. Offsets and angles are not saved,
// as they are not changed. The pop writes to the side current at that time, so the side must be
// the same for both calls.
void pushPosAid(short state) {
    const int s = aidSide();
    savedStates[0] = mainAid[s].word0;
    savedStates[1] = subAid[s].word0;
    mainAid[s].word0 = subAid[s].word0 = state;
}

void popPosAid() {
    const int s = aidSide();
    mainAid[s].word0 = savedStates[0];
    subAid[s].word0 = savedStates[1];
}

void enableSubAid(short on) {
    subAid[aidSide()].word0 = on;
}

// Forgetting the block number matters as much as switching the aid off: updateSubAid would
// otherwise take the same block as already loaded and leave its aid off.
void resetSubAid() {
    subAid[aidSide()].word0 = 0;
    myBlockNo = 0;
}

// Loads the aid stored with the first master marker of the block and remembers the block. On 0
// (block 0, no such marker, or marker data too small) the current sub aid is left as it was.
short registSubAid(short block) {
    if (block == 0) return 0;
    for (OBJ** o = getHeadObjSide(gSide); o; o = q7n::obj::next(o)) {
        if ((**o).kind != kKindMarker1 || (**o).blockNo != block) continue;
        Handle h = q7n::obj::blockMarker(o);
        if (!h || !*h || std::size_t(GetHandleSize(h)) < sizeof(BlockMarker)) return 0;
        subAid[aidSide()] = reinterpret_cast<BlockMarker*>(*h)->aid;
        myBlockNo = block;
        return 1;
    }
    return 0;
}

// The records get their defaults before clearPosAid runs, which then clears the found marks of the
// current side's pair.
short iniPosAid() {
    for (MarkerRec& m : marker) iniMarker(&m);
    switchMarker(gSide);
    return clearPosAid();
}

namespace {

// Point takes the vertical value first: a view of 640 by 480 starting at 0 gives v 240, h 320.
Point viewCentre() {
    const Rect tv = q7n::inspection::viewZoomState().tvRect;
    return Point{short((tv.top + tv.bottom) / 2), short((tv.left + tv.right) / 2)};
}

// True when the found centre is used in whole pixels; the tenths in ovSubx and ovSuby are then
// left out of the calculation.
bool wholePixels(const MarkerRec& m) {
    return q7n::markers::field<SInt16>(m, kMarkerMatchType) != 0 ||
           (q7n::markers::field<UInt8>(m, kMarkerShapeFlags) & 1);
}

} // namespace

// Turns the distance from the view centre to the found marker into an offset in position units and
// stores the marker's taught place as the pivot. State 1 means offset only; calcSubMarkerAid later
// raises the same aid to state 2.
void calcMainMarkerAid(const MarkerRec* record, AidParam* aid, Point found) {
    if (!record || !aid) return;
    const long r = q7n::markers::markerResolution();
    const Point c = viewCentre();
    long ox, oy;
    // At 200 pixels per 1000 units, a marker 10 pixels from the centre gives 10 * 1000 / 200 = 50,
    // with fractions cut off.
    if (wholePixels(*record)) {
        ox = long(short(c.h - found.h)) * 1000 / r;
        oy = long(short(c.v - found.v)) * 1000 / r;
    } else {
        // Works in tenths of a pixel, hence the factor 100 in place of 1000. A centre at 320 and a
        // marker at 310 with 4 tenths give 3200 - 3104 = 96, and 96 * 100 / 200 = 48.
        ox = std::lrint(double((c.h * 10) - (found.h * 10 + ovSubx)) * 100 / double(r));
        oy = std::lrint(double((c.v * 10) - (found.v * 10 + ovSuby)) * 100 / double(r));
    }
    // Without micro steps the offset is cut to a multiple of 5 towards zero: 48 becomes 45 and -48
    // becomes -45.
    if (!::isMicroStepMMCB()) {
        ox = ox / 5 * 5;
        oy = oy / 5 * 5;
    }
    aid->longs2[0] = SInt32(ox);
    aid->longs2[1] = SInt32(oy);
    aid->longs2[2] = q7n::markers::field<SInt32>(*record, kMarkerX);
    aid->longs2[3] = q7n::markers::field<SInt32>(*record, kMarkerY);
    aid->word0 = 1;
}

// Finds the board's rotation by comparing the taught line from master to second marker (dx, dy)
// with the measured one. The aid must already hold the master's offset and pivot, which stay
// unchanged here. On return found no longer holds the centre but the deviation from the view
// centre in pixels.
void calcSubMarkerAid(const MarkerRec* record, AidParam* aid, Point* found, long dx, long dy) {
    if (!record || !aid || !found) return;
    const long r = q7n::markers::markerResolution();
    const Point c = viewCentre();
    double mx, my;
    if (wholePixels(*record)) {
        const short devX = short(c.h - found->h), devY = short(c.v - found->v);
        *found = Point{devY, devX};
        // A deviation of a single pixel counts as none, so that it does not turn the board. At 200
        // pixels per 1000 units, 1 pixel gives 0 and 2 pixels give 10.
        const long ex = std::abs(devX) < 2 ? 0 : long(devX) * 1000 / r;
        const long ey = std::abs(devY) < 2 ? 0 : long(devY) * 1000 / r;
        mx = double(dx + ex);
        my = double(dy + ey);
    } else {
        // Both values are tenths of a pixel. They have to be taken before found is overwritten
        // with the deviation in the next statement.
        const long g = c.h * 10 - (found->h * 10 + ovSubx), k = c.v * 10 - (found->v * 10 + ovSuby);
        *found = Point{short(std::trunc((k + 5) / 10.0)), short(std::trunc((g + 5) / 10.0))};
        mx = std::trunc(double(g) * 1000 / double(r * 10) + double(dx));
        my = std::trunc(double(k) * 1000 / double(r * 10) + double(dy));
    }
    // Both directions are measured from the vertical axis, so their difference is the rotation. A
    // taught line (10000, 0) measured as (10000, 100) gives 1.5708 - 1.5608, about 0.01 radians.
    const double angle = std::atan2(double(dx), double(dy)) - std::atan2(mx, my);
    aid->doubles18[2] = angle;
    aid->doubles18[0] = std::sin(angle);
    aid->doubles18[1] = std::cos(angle);
    aid->word0 = 2;
}

namespace {

constexpr std::size_t kPrefMarkerFailSkip = 2066; // u16: bit 0 pass the board over on a marker failure
constexpr short kCommandRun = 6;
constexpr short kCautionManual = 3, kCautionGoOn = 1;
constexpr short kManualAdjustDone = 6;

bool runActive() {
    return q7n::ui::activeCommandJob() == kCommandRun;
}

// The marker's object lies outside every block (a record without an object counts as outside).
bool outsideBlocks(const MarkerRec& record) {
    OBJ** o = q7n::markers::markerFilterObject(record);
    return !o || (**o).blockNo == 0;
}

// A search failure: passed over, or shown and, during a run, handed to the operator: manual
// adjustment (calc takes the pointed centre), going on without the marker, or stopping.
template <class Calc>
Boolean markerFailure(MarkerRec* record, WindowRef window, AidParam* aid, short code, const Calc& calc) {
    using q7n::markers::setField;
    // Passing over needs a run, the preference bit and a marker outside every block. The result -2
    // tells makePosAid to flag the object as NG, while the answer true lets the run go on.
    const bool active = runActive();
    if (active && (q7n::prefs::read<UInt16>(kPrefMarkerFailSkip) & 1) && outsideBlocks(*record)) {
        aid->word0 = 0;
        setField<SInt32>(*record, kMarkerResult, -2);
        return true;
    }
    auto& hooks = q7n::markers::markerSearchHooks();
    eventOut(14);
    reportMarkerFailure(code);
    eventOut(18);
    if (!active) return false;
    q7n::ui::activeRunButton();
    // Each branch of the switch leaves by break, so that the matching call with false is reached
    // whatever the operator chooses.
    hooks.hideForMarkerCaution(true);
    Boolean answer = false;
    switch (manualAdjustMarker_Caution()) {
    case kCautionManual: {
        Point pointed{0, 0};
        if (q7n::inspection::boardViewPort().manualAdjustMarker(window, &pointed) == kManualAdjustDone) {
            // The tenths still belong to the search that failed; left in place, they would be
            // added to the point the operator chose.
            ovSubx = ovSuby = 0;
            calc(pointed);
            eventOut(6);
            q7n::ui::activeRunButton();
            answer = true;
        } else {
            q7n::ui::activeStopButton();
        }
        break;
    }
    case kCautionGoOn:
        // Going on switches off the whole aid passed in. For a second marker that includes the
        // master's offset in that aid. The result -1 tells makePosAid that the operator chose
        // this.
        aid->word0 = 0;
        setField<SInt32>(*record, kMarkerResult, -1);
        eventOut(6);
        q7n::ui::activeRunButton();
        answer = true;
        break;
    default:
        q7n::ui::activeStopButton();
        break;
    }
    hooks.hideForMarkerCaution(false);
    return answer;
}

// The common frame of the master and second marker measurement.
template <class Calc>
Boolean measureMarker(MarkerRec* record, WindowRef window, GWorldPtr world, long resolution, AidParam* aid,
                      const Calc& calc) {
    if (!record || !aid) return false;
    // Stops before the stage moves or a picture is grabbed when the scale is out of range. calc
    // reads its scale from markerResolution(), so callers should pass that same value.
    if (resolution < 20 || resolution > 2500) {
        myAlert("Abnormal Dot Par 1cm");
        return false;
    }
    // Clears a -1 or -2 left from an earlier measurement, which makePosAid would take for a marker
    // skipped this time.
    q7n::markers::setField<SInt32>(*record, kMarkerResult, 0);
    Rect found{0, 0, 0, 0};
    Point centre{0, 0};
    const short code = getMarker(record, window, world, &found, &centre);
    switch (code) {
    case 0:
        calc(centre);
        return true;
    // Fails without a marker message or an operator dialog from this function, unlike the search
    // codes below.
    case 1:
        return false;
    case 2:
    case 9:
    case 10:
    case 11:
    case 28:
    case 49:
        return markerFailure(record, window, aid, code, calc);
    default:
        return true;
    }
}

} // namespace

Boolean getMasterMarker(MarkerRec* record, WindowRef window, GWorldPtr world, long resolution,
                        AidParam* aid) {
    return measureMarker(record, window, world, resolution, aid,
                         [&](Point centre) { calcMainMarkerAid(record, aid, centre); });
}

// deviation is written when a centre was found or pointed at. If the marker was skipped it keeps
// the caller's value, so it should be set before the call.
Boolean getSubMarker(MarkerRec* record, WindowRef window, GWorldPtr world, long resolution, long dx, long dy,
                     AidParam* aid, Point* deviation) {
    return measureMarker(record, window, world, resolution, aid, [&](Point centre) {
        calcSubMarkerAid(record, aid, &centre, dx, dy);
        if (deviation) *deviation = centre;
    });
}

namespace {

constexpr UInt32 kObjFlagAidMeasured = 0x400000; // bit 22
constexpr UInt32 kMarkerFlagMarkerMap = 0x80;

using q7n::markers::blockMarkerOf;

void idleLiveView(WindowRef window) {
    ::doSGIdle(window, 0);
}

bool inspectBreak() {
    return ::inspectBreak(gMainWin) != 0;
}

// Sets or clears both marks together. makePosAid skips markers that are marked as inspected, so
// they have to be cleared before a marker can be measured again.
void markMeasured(OBJ** o, bool on) {
    (**o).inspected = on ? 1 : 0;
    if (on)
        (**o).flags |= kObjFlagAidMeasured;
    else
        (**o).flags &= ~kObjFlagAidMeasured;
}

// The aid kept with the master and in the side's table: the sub aid inside a block.
void storeAid(OBJ** master, const AidParam& aid) {
    if (BlockMarker* bm = blockMarkerOf(master)) bm->aid = aid;
    const int s = aidSide();
    if ((**master).blockNo != 0)
        subAid[s] = aid;
    else
        mainAid[s] = aid;
}

} // namespace

// Measures a master marker and the markers directly after it in the object list. True means the
// run may go on, also when there was nothing to do or a marker was skipped; false means a failed
// measurement, a stop or a break.
Boolean makePosAid(WindowRef window, GWorldPtr world, OBJ** master, UInt8 showOffset) {
    using q7n::markers::field;
    using q7n::markers::setField;
    if (!master || !*master) return false;
    if ((**master).inspected || ((**master).flags & kObjFlagHidden) || (**master).kind != kKindMarker1)
        return true;
    ::clearModemBuffer();
    const int s = aidSide();
    // A second round takes place when the second marker lies beyond the deviation limit.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if ((**master).blockNo == 0) markerMap[s].mapEnabled = 0;
        BlockMarker* mbm = blockMarkerOf(master);
        if (!mbm) return false;
        // The record is measured as a copy and the block marker is looked up again afterwards. It
        // lives in a relocatable handle, and the moves, drawing and dialogs in between can shift
        // memory and leave the old pointer stale.
        MarkerRec rec = mbm->marker;
        AidParam aid{};
        if (!getMasterMarker(&rec, window, world, q7n::markers::markerResolution(), &aid)) return false;
        setField<UInt8>(rec, kMarkerFound, 1);
        if ((mbm = blockMarkerOf(master))) mbm->marker = rec;
        markMeasured(master, true);
        OBJ** second = q7n::obj::next(master);
        if (field<SInt32>(rec, kMarkerResult) == -2) {
            (**master).flags |= kObjFlagNG;
            idleLiveView(window);
            return true;
        }
        // The operator went on without the master. The second marker is marked as done too, since
        // its rotation would need the master's pivot.
        if (field<SInt32>(rec, kMarkerResult) == -1) {
            if (second && (**second).kind == kKindMarker2) (**second).inspected = 1;
            return true;
        }
        if (showOffset) {
            char text[64];
            std::snprintf(text, sizeof text, "OFFSET X=%0.2f Y=%0.2f", aid.longs2[0] / 100.0,
                          aid.longs2[1] / 100.0);
            q7n::inspection::shellPort().runMessageLine(text);
        }
        // Stored before the second marker is tried, so the returns below that find no usable
        // second marker leave a working offset-only aid.
        storeAid(master, aid);
        if (inspectBreak()) return false;

        if (!second || ((**second).flags & kObjFlagHidden) || (**second).kind != kKindMarker2 ||
            (**second).inspected)
            return true;
        if ((**second).blockNo != (**master).blockNo) return true;
        BlockMarker* sbm = blockMarkerOf(second);
        if (!sbm) return true;
        // In a block the second marker's old aid is cleared, so the test on its state below can
        // succeed only for markers outside blocks.
        if ((**second).blockNo != 0) sbm->aid = AidParam{};
        MarkerRec rec2 = sbm->marker;
        markMeasured(second, true);
        if (sbm->aid.word0 != 0 && field<SInt16>(rec2, kMarkerType) == 0) {
            storeAid(master, aid);
            return true;
        }
        // The taught line from master to second marker, against which the rotation is measured.
        const long dx = field<SInt32>(rec2, kMarkerX) - field<SInt32>(rec, kMarkerX);
        const long dy = field<SInt32>(rec2, kMarkerY) - field<SInt32>(rec, kMarkerY);
        Point deviation{0, 0};
        if (!getSubMarker(&rec2, window, world, q7n::markers::markerResolution(), dx, dy, &aid, &deviation))
            return false;
        if ((sbm = blockMarkerOf(second))) sbm->marker = rec2;
        // The aid stored after the master stays in force here, so the board is still corrected by
        // offset. The local aid was switched off by the skip and is not stored.
        if (field<SInt32>(rec2, kMarkerResult) == -2) {
            (**second).flags |= kObjFlagNG;
            idleLiveView(window);
            return true;
        }
        // The limit is in pixels and applies to each axis; 0 turns the check off. With a limit of
        // 5, a deviation of -7 in either direction is beyond it.
        const long limit = q7n::prefs::read<SInt32>(kPrefMarkerDeviationLimit);
        const bool beyond = limit != 0 && (std::abs(deviation.h) > limit || std::abs(deviation.v) > limit);
        if (beyond && attempt == 0) {
            // Measured once more, the master included; the second attempt takes what it finds.
            markMeasured(second, false);
            // The stored aid is emptied as well, so the new round does not start with the offset
            // of the rejected one.
            markMeasured(master, false);
            storeAid(master, AidParam{});
            idleLiveView(window);
            continue;
        }
        if ((sbm = blockMarkerOf(second))) sbm->aid.word0 = 2;
        if ((**master).blockNo == 0) {
            OBJ** third = q7n::obj::next(second);
            // A third marker must directly follow the second, be visible and not yet measured. It
            // leads to a marker map without the map flag that a pair of markers needs.
            const bool hasThird = third && (**third).kind == kKindMarker3 &&
                                  !((**third).flags & kObjFlagHidden) && !(**third).inspected;
            bool wantsMap = hasThird;
            if (!hasThird && (sbm = blockMarkerOf(second)) &&
                (field<UInt32>(sbm->marker, kMarkerFlags) & kMarkerFlagMarkerMap)) {
                if (checkMarkersPoints_forSub(master, second) == 0) {
                    wantsMap = true;
                } else {
                    // Too close together for a map of two markers: the request is dropped.
                    setField<UInt32>(sbm->marker, kMarkerFlags,
                                     field<UInt32>(sbm->marker, kMarkerFlags) & ~kMarkerFlagMarkerMap);
                }
            }
            if (hasThird) {
                BlockMarker* tbm = blockMarkerOf(third);
                if (!tbm) return true;
                MarkerRec rec3 = tbm->marker;
                // The third marker gets an aid of its own, so measuring it leaves the offset and
                // rotation of the first two untouched.
                AidParam own{};
                if (!getMasterMarker(&rec3, window, world, q7n::markers::markerResolution(), &own))
                    return false;
                setField<UInt8>(rec3, kMarkerFound, 1);
                if ((tbm = blockMarkerOf(third))) {
                    tbm->marker = rec3;
                    tbm->aid = own;
                }
                markMeasured(third, true);
                if (field<SInt32>(rec3, kMarkerResult) == -2) {
                    (**third).flags |= kObjFlagNG;
                    return true;
                }
            }
            // The aid turns before the map is built from it.
            mainAid[s] = aid;
            if (wantsMap) buildMarkerMap(master, second, hasThird ? third : nullptr, deviation);
        }
        storeAid(master, aid);
        if (inspectBreak()) return false;
        for (int i = 0; i < 3; ++i) idleLiveView(window);
        return true;
    }
    return true;
}

// An active main aid answers 1 whatever its state; otherwise the state of the marker object's own
// aid is returned, and 0 for objects that are not markers.
short nowPosAiding(OBJ** object) {
    if (nowPosAiding() != 0) return 1;
    if (!object || !*object || (**object).kind >= 0) return 0;
    const BlockMarker* bm = blockMarkerOf(object);
    return bm ? bm->aid.word0 : short(0);
}

// The rotation in degrees: 0.01 radians gives about 0.57. An object in a block gets the sub aid's
// angle only if that aid has a rotation; with an offset-only sub aid the main angle is returned.
float getFiducialAngleOf(OBJ** object) {
    const int s = aidSide();
    double angle = mainAid[s].doubles18[2];
    if (object && *object && (**object).blockNo != 0 && subAid[s].word0 >= 2) angle = subAid[s].doubles18[2];
    return float(angle * 180 / 3.141592653589793);
}

// Loads the sub aid when the object belongs to another block than the last one. The sub aid is
// switched off first, so a block without a usable master marker does not inherit the previous
// block's correction.
void updateSubAid(OBJ** object) {
    if (!object || !*object || (**object).blockNo == myBlockNo) return;
    const short block = (**object).blockNo;
    const int s = aidSide();
    myBlockNo = block;
    subAid[s].word0 = 0;
    if (block == 0) return;
    OBJ** first = getHeadObjSide(gSide);
    while (first && (**first).blockNo != block) first = q7n::obj::next(first);
    if (!first) return;
    const short kind = (**first).kind;
    // Bit 2 of the option byte at 1826: the bad-mark objects are inspected first.
    const bool badMarkFirst = (q7n::prefs::read<UInt8>(kPrefPackOptions) & 0x04) != 0;
    // The block's master is expected as its first object, or as the second behind one of these
    // leading kinds. Unlike registSubAid, this does not search further, so the list order matters.
    if ((kind >= 128 && kind <= 132) || (kind == kKindBADM && badMarkFirst)) first = q7n::obj::next(first);
    if (!first || (**first).kind != kKindMarker1 || (**first).blockNo != block) return;
    if (const BlockMarker* bm = blockMarkerOf(first)) subAid[s] = bm->aid;
}

// Answers 1 when the match score reaches minimumPercent. offset is also filled when the score is
// too low, but is left alone when the search itself fails.
short calcCenterMarkerDiff(GWorldPtr world, OBJ** object, Point* offset, long minimumPercent) {
    if (!object || !*object || (**object).kind >= 0 || !offset) return 0;
    clearCellAidAll();
    long score = 0;
    // Two ranges share one word, low byte first: 0x0A14 gives 20 and 10.
    const UInt16 ranges = (**object).searchMargins;
    if (!cellAidForMarker(world, object, short(ranges & 0xFF), short(ranges >> 8), (**object).rect, &score))
        return 0;
    getCellOffsetXY(offset);
    return score >= minimumPercent ? 1 : 0;
}

// Measures the board and moves the objects of both sides to their corrected places, so that they
// fit without an aid. It answers 0 with no object moved when there is no master outside the blocks
// or its measurement fails.
short autoRePositionObj(WindowRef window) {
    clearPosAid();
    OBJ** master = getHeadObjSide(gSide);
    while (master && !((**master).kind == kKindMarker1 && (**master).blockNo == 0))
        master = q7n::obj::next(master);
    if (!master || !makePosAid(window, gWorld, master, 1)) return 0;
    const LongPoint stage = getRealPos();
    const long savedSide = gSide;
    for (long side : {0L, 1L}) {
        gSide = side;
        for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o)) {
            const LongPoint old{(**o).moveX, (**o).moveY};
            LongPoint aided = old;
            aidPosoition(&aided);
            if ((**o).kind < 0) {
                (**o).moveX = aided.h;
                (**o).moveY = aided.v;
                if (BlockMarker* bm = blockMarkerOf(o)) {
                    using q7n::markers::field;
                    using q7n::markers::setField;
                    // The record moves by the same amount as the object; makePosAid takes the
                    // pivot and the taught line from the record.
                    setField<SInt32>(bm->marker, kMarkerX,
                                     field<SInt32>(bm->marker, kMarkerX) + aided.h - old.h);
                    setField<SInt32>(bm->marker, kMarkerY,
                                     field<SInt32>(bm->marker, kMarkerY) + aided.v - old.v);
                }
            } else {
                // Other objects are shifted in pixels, with the sign reversed against the change
                // in position.
                q7n::model::OffsetObj(o, q7n::camera::realToPixel(old.h - aided.h),
                                      q7n::camera::realToPixel(old.v - aided.v));
            }
        }
    }
    // The side is put back first because clearPosAid works on the current side. The aids must then
    // go, as they are now part of the positions and would otherwise be applied twice.
    gSide = savedSide;
    clearPosAid();
    Aptp(stage.h, stage.v);
    return 1;
}
