// The stage calibration by robot markers (see robot_markers.h).
//
// Invariants: the corner tables and robot marker records live only in the preference record;
// every procedure that may fail keeps a copy of the whole record taken before it changed anything
// and puts it back on failure, so a cancelled calibration leaves the record byte for byte as it
// was and the controller holds the tables that record describes.
#include "inspection/markers/robot_markers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "camera/digital_zoom.h"
#include "camera/live_view_step.h"
#include "files/variation_menu.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/markers/editor_port.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/markers/marker_search.h"
#include "inspection/markers/position_aid.h"
#include "inspection/obj_selection.h"
#include "inspection/shell_port.h"
#include "inspection/view_zoom.h"
#include "machine/command_channel.h"
#include "machine/controller_identity.h"
#include "machine/fixed_positions.h"
#include "machine/linear_encoder.h"
#include "machine/machine_events.h"
#include "machine/robo_mk_edit.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/settings/board_units.h"
#include "model/settings/robot_marker_prefs.h"
#include "model/settings/settings_hooks.h"
#include "platform/system/clock.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/memory.h"
#include "platform/ui/alert_panels.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

// The answer of the marker editor to editRoboMaker, which sets it to 0 before waiting and leaves
// its loop once it is non-zero. 1 accepts the edited marker and 2 cancels.
SInt16 editRobotEvent = 0;

namespace q7n::markers {

namespace {

constexpr std::size_t kPrefMarkerSettle = 1118;      // s32: settle time after a move, ms
constexpr SInt32 kCalibrationSettleMs = 500;         // the settle time while the stage is calibrated
constexpr UInt32 kPictureFilterOn = 0x1000;          // robot picture settings: filter on
constexpr UInt32 kPictureDigitalZoom = 0x100000;     // robot picture settings: digital zoom
// An alias of the marker type field: writing 1 here to switch a robot marker on also sets its
// type.
constexpr std::size_t kMarkerActive = kMarkerType;   // s16: 1 the marker is used
constexpr short kCalibrationEvent = 10;              // the machine event of a calibration
constexpr UInt32 kKeyOption = 0x8000, kKeyShift = 4; // held: the linear-scale command sends the points
constexpr UInt32 kKeyBreak = 8192;                   // held: the marker search is broken off
constexpr int kControllerWithTables = 1;             // the controller that corrects its own moves

long controllerType() {
    return ::getControlerType();
}

bool send(const char* text) {
    return ::sendToRobot(text) != 0;
}

void messageLine(const char* text) {
    q7n::inspection::shellPort().runMessageLine(text);
}

void selectObject(OBJ** obj) {
    q7n::inspection::selObj(obj);
}

void markerMessage(short list, short index) {
    myAlert(getSTR_ByID_ITEM(list, index).c_str());
}

SInt32 pref32(std::size_t offset) {
    return q7n::prefs::read<SInt32>(offset);
}

// The whole preference record, for undo.
std::vector<std::uint8_t> recordCopy() {
    // Without a preference record the copy is empty, and restoreRecord then finds the sizes
    // unequal and leaves the memory alone.
    if (!gPreH || !*gPreH) return {};
    const auto* p = reinterpret_cast<const std::uint8_t*>(*gPreH);
    return std::vector<std::uint8_t>(p, p + GetHandleSize(gPreH));
}

void restoreRecord(const std::vector<std::uint8_t>& copy) {
    // The copy goes back only onto a record of exactly the same size; a record resized since the
    // copy was taken stays as it is, because the memcpy would otherwise overrun it or leave a
    // mixture.
    if (!gPreH || !*gPreH || copy.size() != std::size_t(GetHandleSize(gPreH))) return;
    std::memcpy(*gPreH, copy.data(), copy.size());
}

// A temporary object carrying robot marker k's stored picture settings as its filter object.
OBJ** pictureSettingsObject(int k, OBJ*** head) {
    // The settings are five 32-bit values in a row: flags at +0, then the three filter parameters
    // at +4, +8 and +12, and the filter flags at +16. editRoboMaker writes them in this order, so
    // both places must change together.
    const std::size_t at = robotPictureSettingsOffset(k);
    const UInt32 flags = UInt32(pref32(at));
    // With the filter bit off no object is made and *head stays as the caller set it, which is how
    // measureCorner knows there is nothing to dispose of.
    if (!(flags & kPictureFilterOn)) return nullptr;
    OBJ** o = newObj(head);
    if (!o) return nullptr;
    (**o).kind = -1;
    (**o).flags = flags;
    (**o).filterParam62 = pref32(at + 4);
    (**o).filterParam68 = SInt16(pref32(at + 8));
    (**o).filterParam72 = SInt16(pref32(at + 12));
    (**o).filterFlags = SInt16(pref32(at + 16));
    return o;
}

// Zoom is set explicitly both ways, so a marker stored without it does not inherit the zoom of the
// marker before it.
void digitalZoomFor(int k) {
    const bool zoom = (UInt32(pref32(robotPictureSettingsOffset(k))) & kPictureDigitalZoom) != 0;
    q7n::camera::DZoom2(zoom ? 1 : 0);
}

Point robotViewCentre() {
    // The centre of the live view in pixels, with integer division: a view from 0 to 480
    // vertically gives 240. measureCorner takes this pixel as the point that lies at the commanded
    // stage position.
    const Rect tv = q7n::inspection::viewZoomState().tvRect;
    return Point{short((tv.top + tv.bottom) / 2), short((tv.left + tv.right) / 2)};
}

// Measures robot marker k at its position; false after the failure message.
bool measureCorner(int k, MarkerRec& rec, WindowRef window) {
    OBJ** tmpHead = nullptr;
    OBJ** filter = pictureSettingsObject(k, &tmpHead);
    // The record carries the filter object as an id only for the duration of the search. It is set
    // back to 0 before clearObj disposes of the object, so the record that is stored afterwards
    // never names an object that is gone.
    setField<UInt32>(rec, kMarkerFilterObj, filter ? q7n::HandleToId(reinterpret_cast<Handle>(filter)) : 0);
    digitalZoomFor(k);
    const SInt32 settle = pref32(kPrefMarkerSettle);
    // The operator's own settle time is replaced for this one search and written back before the
    // result code is looked at, so the failure return restores it too.
    q7n::prefs::write<SInt32>(kPrefMarkerSettle, kCalibrationSettleMs);
    Rect found{0, 0, 0, 0};
    Point centre{0, 0};
    const short code = getMarker(&rec, window, gWorld, &found, &centre);
    q7n::prefs::write<SInt32>(kPrefMarkerSettle, settle);
    setField<UInt32>(rec, kMarkerFilterObj, 0);
    if (tmpHead) clearObj(tmpHead);
    if (code != kMarkerOK) {
        markerMessage(128, 11);
        return false;
    }
    const Point c = robotViewCentre();
    // The zoom is read back after the search because the size of a pixel in stage units depends on
    // it; the deviation must be converted with the zoom the picture was taken at.
    const unsigned char zoomed = q7n::camera::getNowDZoom2() > 0 ? 1 : 0;
    // The measured corner is the commanded position plus the marker's distance from the view
    // centre, taken as centre minus found. With the view centre at h 320 and the marker at h 310,
    // the conversion of +10 pixels is added to x.
    const FloatCorner m{
        float(field<SInt32>(rec, kMarkerX) + q7n::model::pixelToRealForDistZoom(c.h - centre.h, zoomed)),
        float(field<SInt32>(rec, kMarkerY) + q7n::model::pixelToRealForDistZoom(c.v - centre.v, zoomed))};
    setRobotCorner(kPrefRobotMeasured, k, m);
    return true;
}

// Turns the measured corners 1 to 3 about corner 0 so that the edge from corner 1 to corner 0
// lies along x: the stage's turn against the marker plate is the board aid's to correct.
void levelMeasuredCorners() {
    // Both corners are read before the loop, since its first pass overwrites corner 1 and the
    // angle must come from the unturned values. Corner 0 is the pivot and keeps its value. If the
    // two corners coincide, atan2(0, 0) gives 0 and nothing turns.
    const FloatCorner c0 = robotCorner(kPrefRobotMeasured, 0), c1 = robotCorner(kPrefRobotMeasured, 1);
    const double a = std::atan2(double(c0.y) - c1.y, double(c0.x) - c1.x);
    const double cs = std::cos(a), sn = std::sin(a);
    for (int k = 1; k < 4; ++k) {
        const FloatCorner p = robotCorner(kPrefRobotMeasured, k);
        const double dx = double(p.x) - c0.x, dy = double(p.y) - c0.y;
        // This is a rotation by -a. With corner 0 at (1000, 1000) and corner 1 at (200, 400), cos
        // is 0.8 and sin 0.6; corner 1 has dx -800 and dy -600 and lands on x = 1000 - 640 - 360 =
        // 0, y = 1000 + 480 - 480 = 1000. The edge keeps its length of 1000 and now has the y of
        // corner 0.
        setRobotCorner(kPrefRobotMeasured, k,
                       FloatCorner{float(c0.x + dx * cs + dy * sn), float(c0.y - dx * sn + dy * cs)});
    }
}

} // namespace

FloatCorner nominalCorner(long originX, long originY, long spanX, long spanY, int k) {
    // The corners run round the rectangle from the origin towards smaller coordinates. Origin
    // (30000, 20000) with span (10000, 8000) gives (30000, 20000), (20000, 20000), (20000, 12000)
    // and (30000, 12000) for k 0 to 3. So 0 and 1 differ only in x, which levelMeasuredCorners and
    // measureLinearScale rely on.
    const long x = k == 1 || k == 2 ? originX - spanX : originX;
    const long y = k == 2 || k == 3 ? originY - spanY : originY;
    return FloatCorner{float(x), float(y)};
}

MarkerRec robotMarker(int k) {
    // The caller gets a copy, zeroed throughout when the preference record is absent or too short
    // to hold marker k. Changes reach the preferences only through setRobotMarker, which drops the
    // write under the same conditions.
    MarkerRec m{};
    if (gPreH && *gPreH && std::size_t(GetHandleSize(gPreH)) >= robotMarkerOffset(k) + sizeof m)
        std::memcpy(&m, *gPreH + robotMarkerOffset(k), sizeof m);
    return m;
}

void setRobotMarker(int k, const MarkerRec& record) {
    if (gPreH && *gPreH && std::size_t(GetHandleSize(gPreH)) >= robotMarkerOffset(k) + sizeof record)
        std::memcpy(*gPreH + robotMarkerOffset(k), &record, sizeof record);
}

void registerRobotMarkers() {
    // The settings code reaches iniRobotMarkers through this hook. Until this has run, the hook is
    // not set from here.
    q7n::hooks::Hooks<model::SettingsHooks>::get().iniRobotMarkers = [](short count) {
        ::iniRobotMarkers(count);
    };
}

} // namespace q7n::markers

using namespace q7n::markers;

void iniRobotMarkers(short count) {
    const long ox = pref32(kPrefRobotOriginX), oy = pref32(kPrefRobotOriginY);
    const long sx = pref32(kPrefRobotSpanX), sy = pref32(kPrefRobotSpanY);
    // The preference record holds four markers: a larger count stops there.
    const int n = count < 0 ? 0 : count > kRobotMarkerCount ? kRobotMarkerCount : count;
    for (int k = 0; k < n; ++k) {
        MarkerRec m = robotMarker(k);
        iniMarker(&m);
        setField<SInt32>(m, kMarkerShapeParam, 10);
        // The position stays (0, 0) until doRobotMarkers2 fills it from the nominal corner, so
        // moveToRoboMarker has no useful target straight after this reset.
        setField<SInt32>(m, kMarkerX, 0);
        setField<SInt32>(m, kMarkerY, 0);
        setField(m, kMarkerSearchRect, Rect{0, 0, 0, 0});
        setRobotMarker(k, m);
        const FloatCorner c = nominalCorner(ox, oy, sx, sy, k);
        // Both tables start out equal, which describes a stage without distortion.
        setRobotCorner(kPrefRobotNominal, k, c);
        setRobotCorner(kPrefRobotMeasured, k, c);
    }
    // The flag is cleared even for a count of 0, so the next doRobotMarkers2 starts from fresh
    // markers whether or not it teaches.
    q7n::prefs::write<SInt32>(kPrefDistortionValid, 0);
}

void sendDistortionPrm() {
    // Other controllers receive nothing, so callers need not check the type themselves.
    if (controllerType() != kControllerWithTables) return;
    for (const auto& [name, table] :
         {std::pair{"M654", kPrefRobotMeasured}, std::pair{"M655", kPrefRobotNominal}}) {
        FloatCorner c[4];
        robotCorners(table, c);
        char text[256];
        // The corners go out as x,y pairs in the order 0 to 3, rounded to whole stage units by
        // %.0f.
        std::snprintf(text, sizeof text, "%s %.0f,%.0f,%.0f,%.0f,%.0f,%.0f,%.0f,%.0f\r\n", name,
                      double(c[0].x), double(c[0].y), double(c[1].x), double(c[1].y), double(c[2].x),
                      double(c[2].y), double(c[3].x), double(c[3].y));
        send(text);
    }
}

void doSorking() {
    if (controllerType() != kControllerWithTables) return;
    for (int k = 0; k < 4; ++k) {
        const FloatCorner c = robotCorner(kPrefRobotNominal, k);
        char text[128];
        // The G number of each line is the M number of the next: M1 ends in G2, M4 in G5, and the
        // closing M5 G1 leads back to 1. Coordinates are sent divided by 5, so a nominal x of
        // 30000 appears as 6000.
        std::snprintf(text, sizeof text, "M%d [J %.0f,%.0f] W2 G%d\r\n", k + 1, double(c.x) / 5,
                      double(c.y) / 5, k + 2);
        send(text);
    }
    send("M5 G1\r\n");
    send("G-1\r\n");
}

Boolean moveToRoboMarker(short index) {
    if (index < 0 || index >= kRobotMarkerCount) return false;
    // The target is the position in the marker's record, which a calibration may have shifted or
    // the editor replaced; moveToRoboMarkerReal goes to the entry in the nominal table instead.
    const MarkerRec m = robotMarker(index);
    return Aptp(field<SInt32>(m, kMarkerX), field<SInt32>(m, kMarkerY));
}

Boolean moveToRoboMarkerReal(short index) {
    if (index < 0 || index >= kRobotMarkerCount) return false;
    const FloatCorner c = robotCorner(kPrefRobotNominal, index);
    return Aptp(long(c.x), long(c.y));
}

Boolean doRobotMarkers2(WindowRef window, short teach) {
    // Origin and span must all be at least 1, because the nominal corners are built from them. The
    // check comes before the copy and the reset, so this refusal changes nothing.
    if (pref32(kPrefRobotOriginX) < 1 || pref32(kPrefRobotOriginY) < 1 || pref32(kPrefRobotSpanX) < 1 ||
        pref32(kPrefRobotSpanY) < 1) {
        markerMessage(128, 13);
        return false;
    }
    // The copy must precede iniRobotMarkers, which already overwrites the marker records and both
    // tables.
    const std::vector<std::uint8_t> saved = recordCopy();
    // Without teaching, a valid earlier calibration keeps its marker records, with their taught
    // shapes and search rectangles, and only the positions are measured again.
    if (teach || pref32(kPrefDistortionValid) == 0) iniRobotMarkers(kRobotMarkerCount);
    if (controllerType() == kControllerWithTables) {
        send("M654\r\n");
        send("M655\r\n");
    } else {
        // The flag is down while the corners are measured. Success sets it again at the end;
        // failure brings back the old value with the saved record.
        q7n::prefs::write<SInt32>(kPrefDistortionValid, 0);
    }
    auto fail = [&] {
        // The record is restored first, because sendDistortionPrm reads the tables from it and the
        // controller must get the old ones back.
        restoreRecord(saved);
        sendDistortionPrm();
        return Boolean(false);
    };
    // The shift between the computed and the taught place of corner 0. It stays 0 when not
    // teaching.
    float dx = 0, dy = 0;
    for (int k = 0; k < kRobotMarkerCount; ++k) {
        MarkerRec rec = robotMarker(k);
        setField<SInt16>(rec, kMarkerActive, 1);
        setField<UInt8>(rec, kMarkerFound, 0);
        FloatCorner nominal = robotCorner(kPrefRobotNominal, k);
        // On the first pass the shift is still 0. Later corners are moved by what corner 0 was
        // moved: if the operator shifted it by 120 in x, corner 1 goes from 20000 to 20120 before
        // the stage travels there.
        nominal.x += dx;
        nominal.y += dy;
        setRobotCorner(kPrefRobotNominal, k, nominal);
        setField<SInt32>(rec, kMarkerX, SInt32(nominal.x));
        setField<SInt32>(rec, kMarkerY, SInt32(nominal.y));
        setField<UInt32>(rec, kMarkerFilterObj, 0);
        if (teach) {
            const std::string text = getSTR_ByID_ITEM(138, 12);
            messageLine(text.c_str());
            // The result field is borrowed to tell editRoboMaker which marker it edits; it picks
            // the picture settings slot and the centring by this number.
            setField<SInt32>(rec, kMarkerResult, k);
            // Taken before the editor runs, since an accepted edit replaces the whole record.
            const LongPoint before{field<SInt32>(rec, kMarkerX), field<SInt32>(rec, kMarkerY)};
            if (editRoboMaker(window, &rec) == 0) return fail();
            if (k == 0) {
                // The stage is still where the operator left it when the editor closed, so its
                // position is the taught place of corner 0.
                const LongPoint after = getRealPos();
                dx = float(after.h - before.h);
                dy = float(after.v - before.v);
                nominal.x += dx;
                nominal.y += dy;
                setRobotCorner(kPrefRobotNominal, 0, nominal);
                setField<SInt32>(rec, kMarkerX, SInt32(nominal.x));
                setField<SInt32>(rec, kMarkerY, SInt32(nominal.y));
            }
        } else {
            const std::string text = getSTR_ByID_ITEM(138, 13);
            messageLine(text.c_str());
        }
        if (!measureCorner(k, rec, window)) return fail();
        setRobotMarker(k, rec);
    }
    // All four corners are measured by now, but an answer other than 1 still discards them and
    // returns to the saved record.
    if (doCaution_vuzo(133, 4) != 1) return fail();
    sendDistortionPrm();
    q7n::prefs::write<SInt32>(kPrefDistortionValid, 1);
    q7n::prefs::bumpUpdateFlag();
    levelMeasuredCorners();
    // The origin takes over the taught shift so that a later iniRobotMarkers computes the corners
    // where they were taught: 30000 with a shift of 120 becomes 30120, and with a span of 10000
    // corner 1 comes out at 20120, as stored now.
    q7n::prefs::write<SInt32>(kPrefRobotOriginX, pref32(kPrefRobotOriginX) + SInt32(dx));
    q7n::prefs::write<SInt32>(kPrefRobotOriginY, pref32(kPrefRobotOriginY) + SInt32(dy));
    return true;
}

namespace {

// Keeps the idle timer out while a procedure moves the stage and grabs: raised for the scope and
// lowered on every way out, never below 0 (an Escape held in the idle timer may have cleared it).
class IdleTimerHold {
public:
    IdleTimerHold() { ++full_block_timer_idle; }
    ~IdleTimerHold() {
        if (full_block_timer_idle > 0) --full_block_timer_idle;
    }
    // A copy would lower the counter a second time for a single raise.
    IdleTimerHold(const IdleTimerHold&) = delete;
    IdleTimerHold& operator=(const IdleTimerHold&) = delete;
};

// Refreshes the live view for that many ticks; false when the operator broke off.
bool liveViewFor(WindowRef window, std::uint32_t ticks) {
    // The body runs before the time is checked, so even 0 ticks refresh the view once. The
    // unsigned difference stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 it gives 32.
    const std::uint32_t start = q7n::time::ticks();
    do {
        if (checkKey(kKeyBreak)) return false;
        ::doSGIdle(window, 0);
    } while (std::uint32_t(q7n::time::ticks() - start) < ticks);
    return true;
}

// The linear-scale factors from the encoder readings at robot markers 0 to 2.
Boolean measureLinearScale() {
    // The stage moves read the position aid, so one left in force would shift the commanded
    // targets that the encoder is compared with.
    clearPosAid();
    messageLine(getSTR_ByID_ITEM(138, 14).c_str());
    eventOut(kCalibrationEvent);
    float scale[2] = {1.0f, 1.0f};
    // Both factors are 1 while the readings are taken, and they stay 1 if a move fails or the
    // linear scale option is off.
    q7n::prefs::write<float>(kPrefLinearScaleX, 1.0f);
    q7n::prefs::write<float>(kPrefLinearScaleY, 1.0f);
    gCamWidthOffset = gCamHeightOffset = 8;
    LongPoint commanded0{0, 0}, encoder0{0, 0};
    for (int k = 0; k < kRobotMarkerCount; ++k) {
        const MarkerRec m = robotMarker(k);
        digitalZoomFor(k);
        const LongPoint target{field<SInt32>(m, kMarkerX), field<SInt32>(m, kMarkerY)};
        if (!Aptp(target.h, target.v)) return false;
        liveViewFor(nullptr, 60);
        LongPoint encoder{0, 0};
        GetEncoderValue(&encoder, false);
        // Marker 0 is the reference for both axes: marker 1 lies from it along x and gives the X
        // factor, marker 2 supplies the Y factor. Marker 3 is visited but adds nothing to either.
        if (k == 0) {
            commanded0 = target;
            encoder0 = encoder;
        } else if (k == 1 && encoder.h != encoder0.h) {
            // Commanded distance over encoder distance: 10000 commanded and 10050 read give
            // 0.99502. The absolute values keep the factor positive when the encoder counts the
            // other way. An encoder that did not move is excluded by the condition, which avoids a
            // division by zero and leaves the factor at 1.
            scale[0] =
                float(std::fabs(double(target.h - commanded0.h)) / std::fabs(double(encoder.h - encoder0.h)));
        } else if (k == 2 && encoder.v != encoder0.v) {
            scale[1] =
                float(std::fabs(double(target.v - commanded0.v)) / std::fabs(double(encoder.v - encoder0.v)));
        }
    }
    // Bit 0 decides whether the result is shown and stored; without it the function still returns
    // true.
    if (pref32(kPrefLinearScaleOn) & 1) {
        char text[96];
        std::snprintf(text, sizeof text, "linear scaler X= %0.5f Y = %0.5f", double(scale[0]),
                      double(scale[1]));
        myAlert(text);
        q7n::prefs::write<float>(kPrefLinearScaleX, scale[0]);
        q7n::prefs::write<float>(kPrefLinearScaleY, scale[1]);
    }
    return true;
}

void redraw(WindowRef window) {
    q7n::hooks::Hooks<q7n::machine::FixedPositionHooks>::get().redrawWindow(window);
}

} // namespace

Boolean doRobotMarkers(WindowRef window, short mode) {
    if (!ConfirmationOutOfHome()) return false;
    bool firstCautionAsked = false;
    if (mode == 1) {
        firstCautionAsked = true;
        if (doCaution_vuzo(129, 10) == 1) {
            eventOut(kCalibrationEvent);
            redraw(window);
            clearPosAid();
            return q7n::machine::Open_RoboMKEdit(nullptr);
        }
    }
    // Raised only now, so the branch above that opens the robot marker editor returns without
    // touching the idle timer.
    const IdleTimerHold hold;
    if (mode == 2) {
        // With both keys held, the marker points are sent to the controller instead of measuring.
        // The answer is false because no calibration took place.
        if (checkKey(kKeyOption) && checkKey(kKeyShift)) {
            doSorking();
            return false;
        }
        return measureLinearScale();
    }
    Boolean answer = false;
    if (mode == 1) {
        if (firstCautionAsked && doCaution_vuzo(129, 10) == 1) {
            eventOut(kCalibrationEvent);
            redraw(window);
            clearPosAid();
            // The linear encoder is off for the whole measurement and is switched on again
            // whatever the answer, since doRobotMarkers2 reports failure by returning.
            linearEncoder(false);
            answer = doRobotMarkers2(window, 1);
            linearEncoder(true);
        }
    } else if (mode == 0 && doCaution_vuzo(129, 9) == 1) {
        eventOut(kCalibrationEvent);
        clearPosAid();
        linearEncoder(false);
        redraw(window);
        answer = doRobotMarkers2(window, 0);
        linearEncoder(true);
    }
    return answer;
}

Boolean getRobotMarkers(WindowRef window, float centres[4][2]) {
    if (!centres) return false;
    if (pref32(kPrefRobotOriginX) < 1 || pref32(kPrefRobotOriginY) < 1 || pref32(kPrefRobotSpanX) < 1 ||
        pref32(kPrefRobotSpanY) < 1) {
        markerMessage(128, 13);
        return false;
    }
    if (!ConfirmationOutOfHome()) return false;
    eventOut(kCalibrationEvent);
    pushPosAid(0);
    const IdleTimerHold hold;
    for (int k = 0; k < kRobotMarkerCount; ++k) {
        // A working copy that is not written back: this check leaves the stored calibration as it
        // is.
        MarkerRec rec = robotMarker(k);
        digitalZoomFor(k);
        if (!moveToRoboMarker(short(k))) return false;
        if (!liveViewFor(window, 30)) return false;
        for (int i = 0; i < 3; ++i) ::doSGIdle(window, 0);
        Rect found{0, 0, 0, 0};
        Point centre{0, 0};
        if (markerSeek(gWorld, &rec, &found, &centre) != kMarkerOK) return false;
        // The centres are pixels of the view, h first and then v, not stage units. They are filled
        // in as the markers are found, so after a false return the earlier rows may already hold
        // new values.
        centres[k][0] = float(centre.h);
        centres[k][1] = float(centre.v);
    }
    popPosAid();
    return true;
}

short editRoboMaker(WindowRef window, MarkerRec* record) {
    (void)window;
    if (!record) return 0;
    auto& editor = q7n::markers::editorPort();
    // The editor works on the global selection and mkp, so both are saved here and put back on the
    // way out, also when no object can be made.
    OBJ** savedSelection = gSelObj;
    MarkerRec* savedMkp = mkp;
    selectObject(nullptr);
    mkp = record;
    OBJ** tmpHead = nullptr;
    // The editor needs an object to work on, so the marker is wrapped in a temporary one in a list
    // of its own, with a block marker holding a copy of the record. The caller's record changes
    // only if the edit is accepted.
    OBJ** o = newObj(&tmpHead);
    if (!o) {
        mkp = savedMkp;
        selectObject(savedSelection);
        return 0;
    }
    (**o).kind = -1;
    Handle bm = newBlockMarker(o);
    const LongPoint at{field<SInt32>(*record, kMarkerX), field<SInt32>(*record, kMarkerY)};
    Aptp(at.h, at.v);
    for (int i = 0; i < 2; ++i) ::doSGIdle(window, 0);
    editor.setMarkerSettingDialogMode(1);
    (**o).moveX = at.h;
    (**o).moveY = at.v;
    (**o).rect = field<Rect>(*record, kMarkerSearchRect);
    if (bm && *bm) reinterpret_cast<BlockMarker*>(*bm)->marker = *record;
    if (q7n::camera::getNowDZoom2() > 0) (**o).flags |= kObjFlagZoomed;
    selectObject(o);
    gSelObj = o;
    // Cleared before the loop; an answer left from the previous corner would end the loop at once.
    editRobotEvent = 0;
    // New markers get the robot marker size while this editor is open; the last lines set the
    // usual size again from its preference.
    gForNewMarkerCm = pref32(kPrefRobotMarkerSize);
    updateMarker();
    // Centring is switched off for markers 1 to 3. Marker 0 keeps it, the one whose stage shift
    // doRobotMarkers2 passes on to the others.
    if (field<SInt32>(*record, kMarkerResult) != 0)
        q7n::machine::roboMKEditHooks().setMarkerEditCentring(false);
    // The editor answers through editRobotEvent; an editor that closes, or an application that
    // quits, without an answer counts as cancelled.
    while (editRobotEvent == 0 && q7n::machine::roboMKEditHooks().isOpenedMarkerEditVuzo())
        if (!editor.markerEditEvents()) break;
    editor.setMarkerSettingDialogMode(0);
    // Leaving the loop without an answer is turned into 2, so it takes the same path as an
    // explicit cancel.
    const short code = editRobotEvent == 0 ? short(2) : editRobotEvent;
    if (code == 1 && !((**o).flags & kObjFlagHidden)) {
        // The next assignment replaces the whole record, so the caller's filter id is kept aside
        // and put back after it.
        const UInt32 filter = field<UInt32>(*record, kMarkerFilterObj);
        // The block marker is fetched again from the object rather than reusing the handle from
        // before the editor ran.
        if ((bm = q7n::obj::blockMarker(o)) && *bm) *record = reinterpret_cast<BlockMarker*>(*bm)->marker;
        // The search rectangle comes from the object, whose rect was loaded from the record before
        // editing, and not from the block marker's copy.
        setField(*record, kMarkerSearchRect, (**o).rect);
        setField<UInt32>(*record, kMarkerFilterObj, filter);
        const int index = field<SInt32>(*record, kMarkerResult);
        // Guards the preference record: an index outside the four markers would write the settings
        // into other fields.
        if (index >= 0 && index < kRobotMarkerCount) {
            const std::size_t s = robotPictureSettingsOffset(index);
            // The flags carry the filter and digital zoom bits that pictureSettingsObject and
            // digitalZoomFor test when this corner is measured.
            q7n::prefs::write<SInt32>(s, SInt32((**o).flags));
            q7n::prefs::write<SInt32>(s + 4, (**o).filterParam62);
            q7n::prefs::write<SInt32>(s + 8, (**o).filterParam68);
            q7n::prefs::write<SInt32>(s + 12, (**o).filterParam72);
            q7n::prefs::write<SInt32>(s + 16, (**o).filterFlags);
        }
    }
    q7n::machine::closeOpenedMarkerEdit();
    // The temporary object is deselected before it is disposed of, so the selection never points
    // at freed memory. Its block marker goes first, while the object can still be reached to find
    // it.
    selectObject(nullptr);
    gSelObj = nullptr;
    disposeBlockMarkerHandle(o);
    clearObj(tmpHead);
    gSelObj = savedSelection;
    selectObject(savedSelection);
    mkp = savedMkp;
    gForNewMarkerCm = pref32(kPrefNewMarkerSize);
    // Cancel becomes 0, the same answer as a failed start, so callers test for 0 alone; other
    // codes pass through unchanged.
    return code == 2 ? short(0) : code;
}
