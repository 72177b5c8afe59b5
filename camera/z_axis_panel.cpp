/*
 * Drives the camera's Z axis from a slider and a typed height, and searches for the sharpest
 * height by stepping the axis and measuring the live frame. The slider level is the source of the
 * height; the displayed level is the true height plus the board shift, and the two differ further
 * when the slider runs reversed. Opening sets the mode flags and limits, actions then move the
 * camera or leave a reply code, and finishing turns that code into a result. The axis limits and
 * mode flags are shared by every conversion, so they must be set before one runs.
 */
#include "camera/z_axis_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "camera/autofocus.h"
#include "camera/digital_zoom.h"
#include "camera/focus_bar_hooks.h"
#include "camera/live_view_step.h"
#include "camera/up_down_cam.h"
#include "camera/z_windows_port.h"
#include "imaging/filters/noise.h"
#include "imaging/labelling/draw_tools.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/shell_state.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/view_ports.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"

Q7N_HOOK_BAG(q7n::camera::ZAxisPanelHooks)

namespace q7n::camera {

namespace {

// Below this the first level's reading counts as no edges at all.
constexpr float kZapEdgeFloor = 0.4f;
// The focus target is drawn over the live view for this many refreshes.
constexpr SInt32 kZapTargetRefreshes = 30;
// The focus target's tag (the name of its debug picture).
constexpr int kZapTargetTag = -99;
// The measured square of the type-1 sweep.
constexpr short kZapCentreHalf = 50;
// The focus bar measures the live frame every third tick of the window's timer.
constexpr int kZapFocusBarTicks = 3;
// A factory zero setting or a sweep ended outside the grid (both halves -1).
constexpr long kZapNoMesh = -1;

constexpr const char* kZapHeightOver = "Height over.";
constexpr const char* kZapZeroQuestion =
    "You can set a standard height (zero point) for each inspection program. OK?";

// A key without a translation is shown as it stands, so the English text doubles as the key.
std::string zapLocalized(const char* key) {
    return res::localizedString(key).value_or(key);
}

Rect zapBounds(GWorldPtr world) {
    Rect r{0, 0, 0, 0};
    if (world != nullptr) GetPortBounds(world, &r);
    return r;
}

float zapRounded(float level, int stepLevel) {
    if (stepLevel == 0) {
        const float l = std::floor(level * 10.0f) / 10.0f;
        return l < kZapEdgeFloor ? 0.0f : l;
    }
    if (stepLevel == 1) return std::floor(level * 100.0f) / 100.0f;
    return level;
}

// Right and bottom edges are outside, so a point on the border shared by two neighbouring cells
// belongs to one of them only.
bool zapInRect(Point p, const Rect& r) {
    return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}

} // namespace

// Hill climb over height: it walks in one direction while readings improve, turns after two worse
// ones, and goes to the next step size once both directions are tried or an end is met. e counts
// steps cut off at a limit, w worse readings, r turns made at this level. Each new best also pulls
// in the limit behind it, so the range shrinks as the search goes on.
ZSweepResult runZSweep(const ZSweepIO& io, long cur, long lo, long hi, int startLevel, float startReading) {
    ZSweepResult res;
    float bestLevel = startReading >= kZapEdgeFloor ? startReading : 0.0f;
    long best = cur;
    long pos = cur;
    // Away from the end the camera stands at (at the low end the search goes up, not into the
    // end it cannot pass).
    int d = cur == hi ? -1 : 1;
    // Level 4 is one past the last step size: starting there skips the loop, and the sweep only
    // records and returns to the current height.
    int level = std::clamp(startLevel, 0, 4);
    int e = 0, w = 0, r = 0;
    while (level < 4) {
        if (io.stopRequested && io.stopRequested()) {
            res.stopped = true;
            break;
        }
        const long step = kZSweepSteps[level];
        long next = pos + step * d;
        bool clamped = false;
        if (next < lo) {
            next = lo;
            clamped = true;
        } else if (next > hi) {
            next = hi;
            clamped = true;
        }
        if (clamped) {
            // The first step cut off at a limit is still measured there. A second one would
            // measure the same spot again, so the level ends instead, without a move, and the next
            // one starts back the other way.
            if (e + 1 >= 2) {
                pos = next;
                d = -d;
                ++level;
                e = w = r = 0;
                continue;
            }
            ++e;
        }
        const long prev = pos;
        pos = next;
        io.moveTo(pos);
        const float l = zapRounded(io.measure(), level);
        res.entries.push_back(ZSweepEntry{pos, lo, hi, 0, l});
        if (l > bestLevel) {
            best = pos;
            bestLevel = l;
            // Nothing better lies behind the travel.
            if (d > 0)
                lo = prev;
            else
                hi = prev;
            continue;
        }
        // An equal reading counts neither for nor against, so a flat stretch is crossed until the
        // readings change or a limit stops the travel.
        if (l == bestLevel) continue;
        if (++w < 2) continue;
        const int was = d;
        d = -d;
        // A limit was already met on this run, so there is nothing further that way and the finer
        // level starts at once.
        if (e != 0) {
            ++level;
            e = w = r = 0;
            continue;
        }
        // The peak cannot lie beyond the two worse readings, so the limit ahead moves back to one
        // step before the current position, but never past the best height. With pos 500, step 100
        // and best 300, hi becomes 400.
        if (was > 0)
            hi = std::max(pos - step, best);
        else
            lo = std::min(pos + step, best);
        res.entries.push_back(ZSweepEntry{pos, lo, hi, best, bestLevel});
        // The first turn repeats the same step size in the other direction; the second one moves
        // on to the finer size.
        if (r == 0) {
            r = 1;
        } else {
            r = 0;
            ++level;
        }
        e = w = 0;
    }
    // A stopped sweep leaves the axis where it stands, and position then differs from best unless
    // the last step was the best. A completed one drives back to the best height, since the search
    // usually ends beside it.
    if (!res.stopped) {
        res.entries.push_back(ZSweepEntry{pos, lo, hi, best, bestLevel});
        io.moveTo(best);
        pos = best;
    }
    res.best = best;
    res.position = pos;
    return res;
}

// Counts the Z focus objects whose stored height, moved by the offset, would leave the range from
// zero - stroke to zero. With zero 1000, stroke 3000 and offset 200, an object at 900 lands on
// 1100 and is counted; 0 means that the offset suits them all.
long checkHeightRangeZStamp(long offset) {
    const long zero = getZeroPointUpDownCam();
    const long stroke = SInt16(getStrokeUpDownCam());
    long count = 0;
    for (OBJ** o = getHeadObj(); o != nullptr; o = obj::next(o)) {
        if ((**o).kind != kKindZFocus) continue;
        const long h = obj::get<SInt16>(o, kObjZFocusHeight) + offset;
        if (h < zero - stroke || h > zero) ++count;
    }
    return count;
}

Rect getFocusTarget() {
    return ::getFocusTarget(kZapTargetTag);
}

ZAxisPanel& sharedZAxisPanel() {
    static ZAxisPanel panel;
    return panel;
}

// The factory setting is entered from the standard one and leaves isZeroPointMode_ set, so it has
// to be tested first.
ZScaleMode ZAxisPanel::scaleMode() const {
    if (isAdjustmentMode_) return ZScaleMode::FactoryZero;
    return isZeroPointMode_ ? ZScaleMode::Standard : ZScaleMode::Height;
}

// The zero point is read at every conversion (the factory zero setting changes it); stroke and
// standard height are those of the opening.
long ZAxisPanel::movePointZ() const {
    const ZAxisFrame axis{getZeroPointUpDownCam(), mZAxisStroke, standard_};
    return camera::movePointZ(values_.upLevel, axis, scaleMode(), reversed());
}

// Callers that only change the scale pass false to keep the standard height of the opening;
// bestPointZ is not touched either way.
void ZAxisPanel::setValues(const ZPanelValues& v, bool withStdHeight) {
    values_.upLevel = v.upLevel;
    values_.min = v.min;
    values_.max = v.max;
    values_.viewLevel = v.viewLevel;
    values_.viewMin = v.viewMin;
    values_.viewMax = v.viewMax;
    if (withStdHeight) values_.stdHeight = v.stdHeight;
}

void ZAxisPanel::notify() {
    if (view.changed) view.changed();
}

void ZAxisPanel::moveCamera(long height) {
    moveUpDownCam2(height, isZeroPointMode_ ? 1 : 0);
}

// Shows a height without moving the axis. Only the slider level is mirrored when reversed; the
// display keeps the true height plus the shift.
void ZAxisPanel::showHeight(long height) {
    const ZAxisFrame axis{getZeroPointUpDownCam(), mZAxisStroke, standard_};
    values_.upLevel = setMovePointZ(reversed() ? mirrorHeight(height, axis, scaleMode()) : height);
    values_.viewLevel = setMovePointZ(height) + shift_;
}

void ZAxisPanel::open(long height, long mode) {
    directionState = readSliderDirection();
    sliderChgButtonShown = false;
    settingButtonShown = false;
    isZeroPointMode_ = false;
    isAdjustmentMode_ = false;
    title = "Z axis settings";
    settingText.clear();
    settingIconShown = true;
    reply_ = 0;
    ticks_ = 0;
    sweepArray.clear();
    // Bit 0 of mode selects the standard height setting. The flag has to be in place before
    // zPanelValues below, which takes its scale from scaleMode().
    const bool standard = (mode & 1) != 0;
    if (!standard) {
        expandStatus = 0;
        if (view.expand) view.expand(0);
    }
    if (standard) {
        isZeroPointMode_ = true;
        title = "Customize PCB surface height";
        settingText = zapLocalized("Standard Zero Setting");
        settingIconShown = false;
    }
    gUpDownCamHeightEdit = 1;
    isAFEnabled_ = false;
    mZAxisStroke = getStrokeUpDownCam();
    mZAxisZeroPoint = getZeroPointUpDownCam();
    standard_ = getSideStandardHeight(gSide);
    boardHeight_ = boardHeightShift();
    const ZAxisFrame axis{mZAxisZeroPoint, mZAxisStroke, standard_};
    const ZPanelValues v = zPanelValues(height, axis, scaleMode(), reversed(), boardHeight_);
    values_ = Values{};
    setValues(v, true);
    // The shift must be stored before the camera moves, because the last line takes it off the
    // displayed level again to get the true height.
    shift_ = v.shift;
    stdLabelShown = !standard && boardHeightOption();
    notify();
    moveCamera(displayToHeight(values_.viewLevel, shift_));
}

// Turns a reply code into the caller's result. Only 1 stores the slider direction and yields a
// height; 3 and 4 pass through with kNoMovePoint so that the caller can open the other setting,
// and any other code, such as 2 for cancel, comes back as 0.
short ZAxisPanel::finish(short reply, long* result) {
    short out = reply;
    long value = kNoMovePoint;
    if (reply == 1) {
        writeSliderDirection(directionState);
        if (isZeroPointMode_) {
            // The factory setting moves the axis zero point itself, so no height is handed back
            // and the result stays kNoMovePoint.
            if (isAdjustmentMode_)
                setZeroPositionUpDownCam(getZeroPointUpDownCam() - movePointZ());
            else
                value = movePointZ();
            ++upeddata;
        } else {
            value = movePointZ();
            // 0 is the "no height" of a block; a confirmed 0 means the standard height itself.
            if (value == 0) value = 1;
        }
    } else if (reply != 3 && reply != 4) {
        out = 0;
    }
    gUpDownCamHeightEdit = 0;
    reply_ = 0;
    if (result) *result = value;
    return out;
}

// The way back from the typed display to the slider level; returns the height for the camera.
long ZAxisPanel::editAction() {
    const float b = values_.viewLevel;
    if (reversed()) {
        const ZAxisFrame axis{getZeroPointUpDownCam(), mZAxisStroke, standard_};
        const long d = displayToHeight(b, shift_);
        values_.upLevel = fMovePointZ(mirrorHeight(d, axis, scaleMode()));
        notify();
        // The factory scale counts from the bottom of the stroke, so the offset zero - stroke
        // turns the display into a height: with zero 500 and stroke 3000, a displayed 200 is
        // -2300.
        return isAdjustmentMode_ ? d + axis.zero - axis.stroke : d;
    }
    values_.upLevel = b - shift_;
    notify();
    return movePointZ();
}

void ZAxisPanel::myAction(long tag, Point where) {
    switch (tag) {
    case kZPanelOK:
        // A new standard height shifts the Z focus objects with it, so one that pushes any of them
        // out of range is refused before a reply is set.
        if (isZeroPointMode_ && checkHeightRangeZStamp(movePointZ()) != 0) {
            myAlert(kZapHeightOver);
            return;
        }
        editAction();
        reply_ = 1;
        break;
    case kZPanelCancel:
        // Control and Option held on Cancel open the factory setting, and only from the standard
        // one; otherwise Cancel leaves reply 2.
        if (isZeroPointMode_ && checkKey(kKeyMaskControl) != 0 && checkKey(kKeyMaskOption) != 0)
            enterFactoryZeroSetting();
        else
            reply_ = 2;
        break;
    case kZPanelSlider:
    case kZPanelField: {
        const long h = movePointZ();
        if (reversed()) {
            const float f = fMovePointZ(h);
            // Inverse of the factory offset in editAction: height -2300 with stroke 3000 and zero
            // 500 displays as 200. The other modes add the board shift instead.
            const float v = f + (isAdjustmentMode_ ? fMovePointZ(mZAxisStroke - mZAxisZeroPoint) : shift_);
            std::printf("fMovePointZ:%f\n", double(f));
            std::printf("setValue:fMovePointZ:%f\n", double(v));
            std::printf("debugmovePointZ:%f\n", double(h));
            values_.viewLevel = v;
        } else {
            values_.viewLevel = values_.upLevel + shift_;
        }
        notify();
        moveCamera(h);
        break;
    }
    case kZPanelScale:
        moveCamera(editAction());
        break;
    case kZPanelAutoFocus:
        // Shift is tested first, so with both keys down the quick sweep of type 5 runs rather than
        // the centre square of type 1.
        if (checkKey(kKeyMaskShift) != 0)
            autoFocus(5);
        else if (checkKey(kKeyMaskOption) != 0)
            autoFocus(1);
        break;
    case kZPanelSettingMenu: {
        const std::vector<std::string> items{zapLocalized("Standard Zero Setting"),
                                             zapLocalized("Movement Limit Setting")};
        const short chosen = hooks::Hooks<ui::UiInputHooks>::get().popUpTextMenu(items, where, 0, false);
        if (chosen == 1) {
            if (isZeroPointMode_)
                settingMenuAction();
            else
                preOpenZeroSetting();
        } else if (chosen == 2) {
            selectMovementLimitSetting();
        }
        break;
    }
    case kZPanelDirection:
        toggleSliderDirection();
        break;
    case kZPanelShowDirection:
        if (checkKey(kKeyMaskOption) != 0) sliderChgButtonShown = true;
        break;
    default:
        return;
    }
    notify();
}

void ZAxisPanel::selectZeroSetting() {
    reply_ = 3;
}

void ZAxisPanel::preOpenZeroSetting() {
    if (myAlert(kZapZeroQuestion, "OK", "Cancel", "") == 1) reply_ = 3;
}

void ZAxisPanel::selectMovementLimitSetting() {
    reply_ = 4;
}

// Swaps the scale in the open panel. isZeroPointMode_ stays set, and finish relies on that to
// reach the branch that writes the zero position.
void ZAxisPanel::enterFactoryZeroSetting() {
    isAdjustmentMode_ = true;
    settingText = zapLocalized("Factory Zero Setting");
    settingIconShown = true;
    const ZAxisFrame axis{getZeroPointUpDownCam(), mZAxisStroke, standard_};
    setValues(zFactoryZeroValues(axis, reversed()), false);
    // The axis zero point has no board surface above it.
    shift_ = 0;
    values_.bestPointZ = 0;
    focusBarHooks().clearFocusLevel(focusBar);
    notify();
}

long ZAxisPanel::toggleSliderDirection() {
    // Read before the direction flips: the same slider level means another height afterwards. The
    // camera is not moved, since its height stays the same.
    const long h = movePointZ();
    if (view.orderOut) view.orderOut();
    directionState = directionState != 0 ? 0 : 1;
    mZAxisStroke = getStrokeUpDownCam();
    mZAxisZeroPoint = getZeroPointUpDownCam();
    const ZAxisFrame axis{mZAxisZeroPoint, mZAxisStroke, standard_};
    ZPanelValues v = isAdjustmentMode_ ? zFactoryZeroValues(axis, reversed())
                                       : zPanelValues(0, axis, scaleMode(), reversed(), 0);
    // The same height on the other scale; the display keeps its board-height shift, so that the
    // conversions back from it (which take the shift off) still give this height.
    const float level = fMovePointZ(isAdjustmentMode_ ? h - (axis.zero - axis.stroke) : h);
    // Mirrors the level within the slider's limits: with min -2 and max 3, level 1 goes to 0.
    v.upLevel = reversed() ? v.min + v.max - level : level;
    v.viewLevel = level + shift_;
    // The limits were computed with a shift of 0, so the shift is added here once; in the factory
    // setting it is 0.
    v.viewMin += shift_;
    v.viewMax += shift_;
    setValues(v, false);
    notify();
    if (view.orderFront) view.orderFront();
    return directionState;
}

// Keeps the live view running on every tick. The focus bar works only in the factory setting, and
// when it reports true the current slider level is kept as the best point.
void ZAxisPanel::idleTick() {
    doSGIdleIdle();
    if (!isAdjustmentMode_) return;
    if (++ticks_ % kZapFocusBarTicks != 0) return;
    if (focusBarHooks().calcFocusLevel(focusBar)) {
        values_.bestPointZ = values_.upLevel;
        notify();
    }
}

float ZAxisPanel::value(std::string_view key) const {
    if (key == "UpLevel") return values_.upLevel;
    if (key == "min") return values_.min;
    if (key == "max") return values_.max;
    if (key == "viewLevel") return values_.viewLevel;
    if (key == "viewMin") return values_.viewMin;
    if (key == "viewMax") return values_.viewMax;
    if (key == "stdHeight") return values_.stdHeight;
    if (key == "bestPointZ") return values_.bestPointZ;
    return 0;
}

// Only these three keys can be written; others are ignored without notice. Neither the view is
// notified nor the camera moved, so the caller does that through myAction.
void ZAxisPanel::setValue(std::string_view key, float v) {
    if (key == "UpLevel") values_.upLevel = v;
    if (key == "viewLevel") values_.viewLevel = v;
    if (key == "bestPointZ") values_.bestPointZ = v;
}

void ZAxisPanel::autoFocus() {
    if (gSelObj != nullptr)
        autoFocus(2, (**gSelObj).rect);
    else
        autoFocus(3);
}

void ZAxisPanel::autoFocus(int type) {
    autoFocus(type, zapBounds(gVDWorld));
}

void ZAxisPanel::autoFocus(int type, Rect rect) {
    autoFocus(type, rect, 0);
}

void ZAxisPanel::autoFocus(int type, Rect rect, long mesh) {
    autoFocus(type, rect, mesh, false);
}

Rect ZAxisPanel::sweepRect(int type, Rect rect, long mesh) const {
    const Rect frame = zapBounds(gVDWorld);
    // The overlay keeps the target as given, while the returned rectangle is converted to the
    // zoomed frame when the digital zoom is on, because that is where the measurement is made.
    const auto shown = [](Rect target) {
        gHS_FocusTargetRect = target;
        gHS_FocusRectTimer = kZapTargetRefreshes;
        if (getNowDZoom2() == 1) zWindowsPort().UnZoomToZoomRect(&target);
        return target;
    };
    switch (type) {
    case 1: {
        // A square of 100 by 100 pixels around the centre: in a 640 by 480 frame at origin 0, rows
        // 190 to 290 and columns 270 to 370.
        const short cv = short((frame.top + frame.bottom) / 2), ch = short((frame.left + frame.right) / 2);
        return Rect{short(cv - kZapCentreHalf), short(ch - kZapCentreHalf), short(cv + kZapCentreHalf),
                    short(ch + kZapCentreHalf)};
    }
    case 2:
        return rect;
    case 3:
        return shown(getFocusTarget());
    case 4: {
        // The grid of the frame at its own origin, moved onto the frame.
        const FocusGrid g =
            focusGridOf(Rect{0, 0, short(frame.bottom - frame.top), short(frame.right - frame.left)});
        // mesh packs the row in its low 16 bits and the column above them, as makeTargetMeshes
        // builds it: row 2, column 5 is 327682.
        Rect cell = g.cell(int(mesh & 0xFFFF), int((mesh >> 16) & 0xFFFF));
        OffsetRect(&cell, frame.left, frame.top);
        return shown(cell);
    }
    default:
        return frame;
    }
}

void ZAxisPanel::autoFocus(int type, Rect rect, long mesh, bool) {
    if (gVDWorld == nullptr) return;
    const long zero = getZeroPointUpDownCam();
    const long standard = getSideStandardHeight(gSide);
    const long stroke = getStrokeUpDownCam();
    // The range is the full stroke counted from the standard height: zero 1000, standard 200 and
    // stroke 3000 give -2200 to 800.
    const long hi = zero - standard;
    const long lo = hi - stroke;
    const Rect measured = sweepRect(type, rect, mesh);
    // This reading serves as the score of the current height, so it must be taken before the sweep
    // makes its first move.
    const float start = getNoiseLevel_100(gVDWorld, measured);
    getNoiseLevelAndPict(gVDWorld, measured);
    const long cur = movePointZ();
    // The quick sweep would widen its range to 1 mm around the current height; the axis refuses
    // heights outside its usable range, so the range stays lo .. hi and only the coarse steps
    // are left out.
    const int startLevel = type == 5 ? 2 : 0;
    ZSweepIO io;
    io.moveTo = [this](long h) {
        showHeight(h);
        notify();
        moveUpDownCam2(h, 0);
    };
    // measured is captured by reference, which holds only because runZSweep finishes before this
    // method returns.
    io.measure = [&measured] { return getNoiseLevel_100(gVDWorld, measured); };
    io.stopRequested = [] { return Button() != 0; };
    const ZSweepResult res = runZSweep(io, cur, lo, hi, startLevel, start);
    // A sweep stopped before its first step has no entries, and the earlier curve is then kept.
    if (!res.entries.empty()) {
        sweepArray = res.entries;
        if (view.sweepArrayChanged) view.sweepArrayChanged();
    }
    notify();
}

// Lets the user pick a grid cell with the mouse: draws three rows of at most ten cells, highlights
// the cell under the pointer until the button goes down, and returns it packed for autoFocus type
// 4, or -1 if the click falls outside the main window or no cell was entered.
long ZAxisPanel::makeTargetMeshes() {
    if (gVDWorld == nullptr || gWorld == nullptr) return kZapNoMesh;
    const Rect frame = zapBounds(gVDWorld);
    const FocusGrid g = focusGridOf(frame);
    const int n = std::min(g.n, 10);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < n; ++c) HS_drawRectToWolrd(gWorld, g.cell(r, c), 0.0f, 1.0f, 1.0f);
    doSGIdleIdle2();

    // GetMouse answers in the coordinates of the current port, so the main window must be current
    // for the comparison with the live view rectangle.
    const q7n::qd::SavedPort saved(GetWindowPort(gMainWin), q7n::qd::IfNoneWasCurrent::leaveAsIs);
    const Rect tv = view.liveViewRect ? view.liveViewRect() : ::tvRect;
    const int fw = frame.right - frame.left, fh = frame.bottom - frame.top;
    const int tw = tv.right - tv.left, th = tv.bottom - tv.top;
    long last = kZapNoMesh;
    auto& input = input::inputState();
    for (;;) {
        if (Button()) break;
        Point mouse{};
        GetMouse(&mouse);
        if (zAxisPanelHooks().PtInMainWin(input.mouse()) && zapInRect(mouse, tv) && tw > 0 && th > 0) {
            // Scales from the view to the frame, multiplying first to keep precision: in a view
            // 800 wide over a frame 1600 wide, 100 from the left is column 200. The size test
            // above prevents a division by zero.
            const Point p{short(frame.top + (mouse.v - tv.top) * fh / th),
                          short(frame.left + (mouse.h - tv.left) * fw / tw)};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < n; ++c) {
                    const Rect cell = g.cell(r, c);
                    if (!zapInRect(p, cell)) continue;
                    const long hit = long(r) | (long(c) << 16);
                    // Redraws and plays the sound once on entering a cell, not on each pass of the
                    // loop.
                    if (hit != last) {
                        HS_drawRectToWolrd(gWorld, cell, 1.0f, 1.0f, 0.0f, 3.0f);
                        doSGIdleIdle2();
                        zAxisPanelHooks().playSystemSound("Pop");
                        std::printf("G:mouseLoc:%d,%d\n", mouse.h, mouse.v);
                        last = hit;
                    }
                }
        }
        delay(1);
    }
    if (!zAxisPanelHooks().PtInMainWin(input.mouse())) return kZapNoMesh;
    zAxisPanelHooks().playSystemSound("Tink");
    return last;
}

} // namespace q7n::camera
