/*
 * Keeps the working state of the calibration panel and carries out what its OK changes: one camera
 * set, the stored date and shutter, the gain-over verdict and the lamps. reset() gives the opening
 * state, the fields are filled from outside while the panel is in use, and okJob() acts on them.
 * The job leaves its verdict in gFWGainOver, which isFW_GainOver() hands out as a number.
 */
#include "calibration/fw_calib.h"

#include <cmath>

#include "calibration/temp_gain.h"
#include "camera/camera_kind.h"
#include "camera/fhd_ctl_api.h"
#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "camera/rgb_led.h"
#include "camera/vd_video.h"
#include "checks/color/channel_pick.h"
#include "inspection/run/run_arming.h"
#include "machine/camera_kind_flag.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/side_lamp.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/date_wrappers.h"
#include "platform/toolbox/events.h"

namespace q7n::calibration {

CalibIdleHold::CalibIdleHold() {
    // A count rather than a flag, so holds can nest and the inner one does not end the outer one's
    // hold.
    ++full_block_timer_idle;
}

CalibIdleHold::~CalibIdleHold() {
    if (full_block_timer_idle > 0) --full_block_timer_idle;
}

// The comparison is strict: in a range of 0..200 with a limit of 30, a value of 60 gives 0.30 and
// passes, while 61 is over. An empty range is never over, which also keeps the division from zero.
bool gainOverLimit(const FWCalibSlider& gain, long percent) {
    const long min = std::lround(gain.min), max = std::lround(gain.max), value = std::lround(gain.value);
    if (max <= min) return false;
    return double(value - min) / double(max - min) > double(percent) / 100.0;
}

void calibSideLampOff() {
    if (gHasDOAL2 && gMMCBIs198_RGB)
        gSideLampFF_Mode = false;
    else
        machine::setSideLamp(0);
}

void FWCalibState::reset() {
    busy = 0;
    okClick = false;
    nowAutoCalib = false;
    showvalue = false;
    ToDOALCheck = false;
    fwGainIndex = 0;
    fwGainIndexLightness = 0;
    fwGainCurrentLightness = 0;
    stdGain = 0;
    useN.fill(0);
    shutterValue = short(prefs::read<SInt32>(kPrefFWShutter) & 0xFFFF);
    meter.offsetR = meter.offsetG = meter.offsetB = 128;
    meter._fwGainIndex = 0;
}

GainCheck FWCalibState::okJob(const FWCalibSlider& gain) {
    const CalibIdleHold hold;
    if (fwGainIndex >= 1 && fwGainIndex <= 8) {
        TempGain set = userTempGain(fwGainIndex);
        // A non-zero fwGainIndexLightness stores the gain, zero stores the lightness. The gain has
        // to be read here, before stdGain goes back to the camera below.
        if (fwGainIndexLightness != 0) {
            if (gVideo != nullptr) set.gain = SInt32(gVideo->getVDRealGain());
        } else {
            set.mylightness = fwGainCurrentLightness;
        }
        storeUserTempGain(fwGainIndex, set);
        if (gVideo != nullptr) gVideo->setVDRealGain(stdGain);
        SetTempCalibrate(short(0));
    }
    if (okClick) {
        UInt32 now = 0;
        xGetDateTime(&now);
        prefs::write<SInt32>(kPrefFWCalibDate, SInt32(now));
        prefs::write<SInt32>(kPrefFWShutter, shutterValue);
        updateVdh();
    } else if (gVideo != nullptr && prefs::read<SInt32>(kPrefFWShutter) != shutterValue) {
        gVideo->SetShutter(prefs::read<SInt32>(kPrefFWShutter));
    }
    okClick = false;
    if (gMMCBIs198_RGB) Set2NowRGBLevel();

    GainCheck check = GainCheck::Skipped;
    if (fwGainIndex == 0 && !gMMCBIs198_RGB) {
        gFWGainOver = gainOverLimit(gain, prefs::read<SInt32>(kPrefFWGainOverPercent));
        check = gFWGainOver ? GainCheck::Over : GainCheck::Within;
    } else {
        // Every OK starts from no verdict; only the standard set's check gives a new one.
        gFWGainOver = false;
    }
    gFWTempCalibEnable = true;
    SetRorGorBForCalib(kNoRorGorBForCalib);
    calibSideLampOff();
    if (isPCIVideo == 8) HS_switchNeutralLightness(0);
    return check;
}

int isFW_GainOver() {
    return gFWGainOver ? 1 : 0;
}

void InitFWVideoParam() {
    prefs::write<SInt32>(kPrefFWCalibAutoLight, 0);
    prefs::write<SInt32>(kPrefFWCalibAutoWhite, 0);
    prefs::write<SInt32>(kPrefFWCalibMinuteStr, 1440);
    // 0 lies before any clock reading, so the first timed check finds a calibration due.
    prefs::write<SInt32>(kPrefFWCalibNextTime, 0);
    prefs::write<SInt32>(kPrefFWShutter, 8);
    prefs::write<SInt32>(kPrefFWGainOverPercent, 30);
}

const unsigned char* GetAppVersion(int kind) {
    // The length byte counts the closing zero too.
    static constexpr unsigned char kAppVers[] = "\x08"
                                                "4.9.9r3";
    static constexpr unsigned char kAppVers2[] = "\x09"
                                                 "V4.9.9r3";
    // The literal is split after the length byte because a hex escape takes in every hex digit
    // that follows it, and the text begins with digits.
    static constexpr unsigned char kBuildVers[] = "\x07"
                                                  "190628";
    if (kind == 1) return kAppVers2;
    if (kind == 2) return kBuildVers;
    return kAppVers;
}

} // namespace q7n::calibration
