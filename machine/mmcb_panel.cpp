// The controller board settings panel without its window. The OK rules hold the stored values in
// their ranges (pulse rate 30 to 140 per cent, speed 10 to 100); Cancel stores nothing.

#include "machine/mmcb_panel.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "machine/camera_kind_flag.h"
#include "machine/controller_flags.h"
#include "machine/linear_encoder.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/origin_return.h"
#include "machine/stage_moves.h"
#include "model/settings/prefers.h"
#include "model/settings/robot_marker_prefs.h"
#include "platform/system/clock.h"
#include "platform/ui/line_peers.h"

Q7N_HOOK_BAG(q7n::machine::MMCBPanelHooks)

namespace q7n::machine {

MMCB* gMMCB = nullptr;

namespace {

// Owns the panel, while gMMCB is only a plain pointer to the same object. Both must change
// together, as Open_MMCB and disposeMMCB do.
std::unique_ptr<MMCB>& mmcbPanelOwner() {
    static std::unique_ptr<MMCB> owner;
    return owner;
}

constexpr std::uint32_t kCornerMoveTicks = 30;
constexpr long kPulseRateMin = 30;
constexpr long kPulseRateMax = 140;
constexpr long kSpeedMin = 10;
constexpr long kSpeedMax = 100;

long captureBoardKind() {
    return isPCIVideo;
}

bool encoderBoard() {
    const long kind = captureBoardKind();
    return kind == 2 || kind == 4;
}

bool storedVersionBoard() {
    return GetMMCBStoredVersion() || (GetMMCBVersion() & 4) != 0;
}

// The speed field is locked only when flag 0x40 is set and neither of the two board flags is.
bool speedEditable() {
    return (gMachineFlags & 0x40) == 0 || gMMCBIs198 != 0 || gMMCBIsP2 != 0;
}

} // namespace

MMCBPanelHooks& mmcbPanelHooks() {
    return hooks::Hooks<MMCBPanelHooks>::get();
}

// A tag outside 0 to 25 reads as a shared default control, so the window can ask for any number
// without a check.
const MMCBControl& MMCB::control(short tag) const {
    static const MMCBControl none;
    if (tag < 0 || tag > kMMCBLastTag) return none;
    return controls_[std::size_t(tag)];
}

// Clamps instead of refusing: a write to a tag above 25 lands on item 25, so callers must pass
// real tags.
MMCBControl& MMCB::at(short tag) {
    return controls_[std::size_t(std::clamp<short>(tag, 0, kMMCBLastTag))];
}

void MMCB::notify() {
    if (changed) changed();
}

// Keeps the number as typed; the ranges are applied only in okJob.
void MMCB::setValue(short tag, long value) {
    at(tag).value = value;
    notify();
}

// Items 23 to 25 follow item 22 on the encoder's capture boards.
void MMCB::followEncoder() {
    // Only the enabling changes. The check marks of the three items stay, so switching item 22 off
    // and on again loses nothing.
    const bool on = encoderBoard() && at(kMMCBEncoder).state != 0;
    for (short t : {kMMCBEncoderScale, kMMCBEncoderFactors, kMMCBScreenOverrun}) at(t).enabled = on;
}

void MMCB::setUp() {
    // Starts at item 3, since OK and Cancel carry no state. The panel object is reused, so marks
    // left from an earlier opening must be cleared here.
    for (short t = kMMCBPhaseOutRun; t <= kMMCBLastTag; ++t) {
        MMCBControl& c = at(t);
        c.shown = true;
        c.enabled = true;
        c.state = 0;
    }
    lowerShown_ = false;
    phaseOutAutoRevival = UInt8(prefs::read<SInt32>(kPrefAutoStepOutRecovery));
    stopRunning();
    readMMCBParam(&mmcbParam);

    at(kMMCBPhaseOutRun).state = mmcbParam.phaseOutRun != 0;
    at(kMMCBPhaseOutStop).state = mmcbParam.phaseOutStop != 0;
    speed = prefs::read<SInt32>(kPrefRoboSpeedPercent);
    at(kMMCBSpeed).value = speed;
    at(kMMCBSpeed).enabled = speedEditable();
    // Turns the board's rate back into a per cent. The 0.5 rounds to nearest, to undo okJob's
    // truncation: with a maximum of 999, 57 per cent is stored as 569, which is 56.96 per cent and
    // shows as 57 again. A maximum of 0 would divide by zero, so it gives 0.
    pps = gMMCBMaxPPS > 0 ? long(double(mmcbParam.pps) / gMMCBMaxPPS * 100.0 + 0.5) : 0;
    at(kMMCBPulseRate).value = pps;

    const bool stored = storedVersionBoard();
    at(kMMCBDistanceSpeed).state = prefs::read<SInt32>(kPrefDistanceSpeed) != 0;
    at(kMMCBDistanceSpeed).enabled = gIsMicroStepMMCB && stored;
    at(kMMCBSlowDistance).value = prefs::read<SInt32>(kPrefSlowDistance);
    at(kMMCBSlowDistance).enabled = gIsMicroStepMMCB && stored;
    at(kMMCBMicroStep).state = mmcbParam.sJi == 128;
    at(kMMCBMicroStep).enabled = gIsMicroStepMMCB;
    // Cleared at opening, whichever button later closes the panel, and before the check box reads
    // it.
    if (!stored) prefs::write<SInt32>(kPrefUseDCommand, 0);
    at(kMMCBUseDCommand).state = prefs::read<SInt32>(kPrefUseDCommand) != 0;
    at(kMMCBUseDCommand).enabled = stored;
    at(kMMCBTestSpeed).value = speed;

    const SInt32 bits = prefs::read<SInt32>(kPrefLinearEncoderBits);
    at(kMMCBEncoder).state = (bits & 1) != 0;
    at(kMMCBEncoder).enabled = encoderBoard();
    at(kMMCBEncoderScale).state = (bits & 2) != 0;
    // Bit 4 is inverted: set means the box is off. Stored bits 5 show the encoder on, the scale
    // off and this box off; okJob builds 5 again from those marks.
    at(kMMCBScreenOverrun).state = (bits & 4) == 0;
    char text[64];
    std::snprintf(text, sizeof text, "X=%0.2f Y=%0.2f", double(prefs::read<float>(kPrefLinearScaleX)) * 100.0,
                  double(prefs::read<float>(kPrefLinearScaleY)) * 100.0);
    at(kMMCBEncoderFactors).title = text;
    at(kMMCBEncoderFactors).highlighted = encoderBoard();
    followEncoder();

    at(kMMCBRunning).title = "Running";
    done = 0;
    visible_ = true;
    timerOpen();
    notify();
}

// Sets only the flag that timerLoop tests. Where the button should show the stop, the caller
// changes item 11's title as well.
void MMCB::stopRunning() {
    runningStop = 1;
}

// Clicks change the controls and mmcbParam in memory; the board parameters are written only by
// okJob. OK, Cancel and the terminal return a non-zero result that ends the modal run, and skip
// the final notify.
int MMCB::myAction(short tag, bool option, bool command) {
    switch (tag) {
    case kMMCBOK:
        return okJob();
    case kMMCBCancel:
        return 2;
    case kMMCBPhaseOutRun:
        at(tag).state = !at(tag).state;
        mmcbParam.phaseOutRun = at(tag).state;
        break;
    case kMMCBPhaseOutStop:
        at(tag).state = !at(tag).state;
        mmcbParam.phaseOutStop = at(tag).state;
        break;
    case kMMCBDistanceSpeed:
    case kMMCBMicroStep:
    case kMMCBUseDCommand:
    case kMMCBEncoderScale:
    case kMMCBScreenOverrun:
        at(tag).state = !at(tag).state;
        break;
    case kMMCBEncoder:
        at(tag).state = !at(tag).state;
        followEncoder();
        break;
    case kMMCBTerminal:
        return option && command ? kMMCBOpenCommandFile : kMMCBOpenTerminal;
    case kMMCBRunning:
        // A zero aTick makes the next timerLoop pass move at once, beginning with corner 0.
        if (runningStop) {
            runningStop = 0;
            cornerNo = 0;
            aTick = 0;
            at(tag).title = "Running";
        } else {
            stopRunning();
            at(tag).title = "STOP";
        }
        break;
    case kMMCBOrigin:
        gotoOrigin(false);
        break;
    case kMMCBSpeedTest:
        setRoboSpeed(double(at(kMMCBTestSpeed).value));
        break;
    case kMMCBBadMarking:
        mmcbPanelHooks().badMarkingSetting();
        break;
    case kMMCBMore:
        // Without Option the click does nothing. Once shown, the lower part stays until the next
        // setUp.
        if (option) lowerShown_ = true;
        break;
    default:
        return 0;
    }
    notify();
    return 0;
}

int MMCB::okJob() {
    // The clamped number also goes back into the field. With a maximum of 10000, a typed 200
    // becomes 140 and a rate of 14000; a typed 5 becomes 30 and 3000.
    const long percent = std::clamp(at(kMMCBPulseRate).value, kPulseRateMin, kPulseRateMax);
    at(kMMCBPulseRate).value = percent;
    prefs::write<SInt32>(kPrefPulseRatePercent, SInt32(percent));
    prefs::write<SInt32>(kPrefAutoStepOutRecovery, phaseOutAutoRevival);
    mmcbParam.pps = long(gMMCBMaxPPS * double(percent) / 100.0);
    mmcbParam.pps_y = gMMCBMaxPPS_Y > 0 ? long(gMMCBMaxPPS_Y * double(percent) / 100.0) : 0;
    mmcbParam.sJi = at(kMMCBMicroStep).state ? 128 : 0;
    mmcbParam.cam = 0;
    mmcbParam.phaseOutRun = at(kMMCBPhaseOutRun).state;
    mmcbParam.phaseOutStop = at(kMMCBPhaseOutStop).state;

    prefs::write<SInt32>(kPrefUseDCommand, at(kMMCBUseDCommand).state ? 1 : 0);

    SInt32 bits = 0;
    // Cleared first, so that switching the encoder off takes effect in the running program as well
    // as in the stored bits.
    isHasEncoder = 0;
    gCamWidthOffset = 8;
    gCamHeightOffset = 8;
    if (at(kMMCBEncoder).state) {
        bits |= 1;
        isHasEncoder = 1;
    }
    if (at(kMMCBEncoderScale).state) bits |= 2;
    gAllowTeliScreenOver = 0;
    if (!at(kMMCBScreenOverrun).state) {
        bits |= 4;
        gAllowTeliScreenOver = 1;
    }
    prefs::write<SInt32>(kPrefLinearEncoderBits, bits);

    // Must follow the filling of mmcbParam above. When the write is skipped, the preferences are
    // still stored.
    if (!getIsUnderDevelopmentMMCB()) writeMMCBParam(&mmcbParam);

    const long typed = at(kMMCBSpeed).value;
    // An untouched number is not written again. A changed one is clamped first: 120 typed over a
    // stored 50 is stored as 100.
    if (typed != prefs::read<SInt32>(kPrefRoboSpeedPercent)) {
        speed = std::clamp(typed, kSpeedMin, kSpeedMax);
        prefs::write<SInt32>(kPrefRoboSpeedPercent, SInt32(speed));
    }
    // Other boards keep their stored values for these two, whose controls setUp disabled.
    if (storedVersionBoard()) {
        prefs::write<SInt32>(kPrefDistanceSpeed, at(kMMCBDistanceSpeed).state ? 1 : 0);
        prefs::write<SInt32>(kPrefSlowDistance, SInt32(at(kMMCBSlowDistance).value));
    }
    prefs::write<SInt32>(kPrefUpdateFlag, 1);
    done = 1;
    return 1;
}

void MMCB::timerOpen() {
    timer_ = true;
}

void MMCB::timerStop() {
    timer_ = false;
}

// One pass takes a forwarded button, makes a corner move when one is due, then reads the
// controller line. A press from either source is acted on only at the end, so a due move is still
// made in that pass.
void MMCB::timerLoop() {
    if (!visible_ || !timer_) return;
    auto& hooks = mmcbPanelHooks();
    bool pressed = false;
    // A button forwarded by the remote-control receiver counts in every pass.
    if (ui::remoteSerialButton() != 0) pressed = hooks.serialButton(nullptr, 0) != 0;
    if (!runningStop) {
        const std::uint32_t now = time::ticks();
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 10
        // it gives 26, not yet due. Time counts from the start of the last move, as aTick is set
        // before moving.
        if (aTick == 0 || std::uint32_t(now - aTick) > kCornerMoveTicks) {
            aTick = now;
            if (!hooks.moveToRoboMarker(short(cornerNo))) {
                stopRunning();
                at(kMMCBRunning).title = "STOP";
            } else {
                hooks::Hooks<CameraKindHooks>::get().sgIdleIdle2();
                // Runs 0, 1, 2, 3 and back to 0; a failed move does not advance it.
                cornerNo = (cornerNo + 1) % 4;
            }
        }
        // Asked again because a failed move just above may have stopped the test.
        if (!runningStop) {
            hooks.drawLiveViewCrossLine();
            if (GetModemLen() > 1) {
                ModemLine line;
                if (GetModemLine(line) && hooks.serialButton(line.c_str(), 0) != 0) pressed = true;
            }
        }
    }
    // A press has no effect on a test that is already stopped.
    if (pressed && !runningStop) {
        stopRunning();
        at(kMMCBRunning).title = "STOP";
    }
    notify();
}

void MMCB::close() {
    visible_ = false;
    timerStop();
    stopRunning();
    notify();
}

// gMMCB must be cleared with the owner: it would otherwise dangle, and Open_MMCB would use it
// instead of creating a new panel.
void disposeMMCB() {
    mmcbPanelOwner().reset();
    gMMCB = nullptr;
}

} // namespace q7n::machine

int Open_MMCB() {
    using namespace q7n::machine;
    if (!gMMCB) {
        mmcbPanelOwner() = std::make_unique<MMCB>();
        gMMCB = mmcbPanelOwner().get();
    }
    // Runs at every opening, so edits abandoned with Cancel are replaced by the board's and the
    // preferences' values.
    gMMCB->setUp();
    const int result = mmcbPanelHooks().runPanel();
    // The object outlives the run; closing only hides it and stops the timer and the test.
    gMMCB->close();
    return result;
}
