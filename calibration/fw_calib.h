// The camera calibration panel's state, its OK job and the version texts.
//
// The panel (calibration/panels/fw_calib_vuzo.h) edits the camera of a FireWire or IIDC path and
// one of the temporary camera sets; this is what it keeps and what its OK does to the camera, the
// sets and the preference record. The gain-over verdict gFWGainOver (inspection/run/run_arming.h)
// means "the last OK found the standard gain over its limit": only the OK job writes it, so opening
// and closing the panel without OK never lifts a run's refusal. No Qt here. Main thread only.
#pragma once

#include <array>

#include "calibration/calib_meter.h"
#include "platform/base/mac_types.h"

namespace q7n::calibration {

// Holds the main window's idle step off (full_block_timer_idle) for a scope, never leaving it below
// zero: the calibration's commands and loops run without a grab of the idle step between them.
struct CalibIdleHold {
    CalibIdleHold();
    ~CalibIdleHold();
    CalibIdleHold(const CalibIdleHold&) = delete;
    CalibIdleHold& operator=(const CalibIdleHold&) = delete;
};

// A slider's range and value as the panel shows it.
struct FWCalibSlider {
    double min = 0, max = 0, value = 0;
};

// Whether a gain slider stands above `percent` of its range, each figure rounded to an integer.
bool gainOverLimit(const FWCalibSlider& gain, long percent);

// What the OK job found for the warning: a user set (no check), within the limit, over it.
enum class GainCheck { Skipped, Within, Over };

class FWCalibState {
public:
    // Back to the opening state: every field cleared, the shutter from kFWShutter, the meter's
    // needles centred and no target mark. The gain-over verdict stays.
    void reset();

    // The OK job (the idle step held meanwhile). With `confirmed` (the OK item) the calibration
    // is dated and the shutter stored; otherwise a shutter changed in the panel goes back to the
    // stored one. The gain-over check runs for the standard set on a machine without the RGB-LED
    // board; its verdict goes to gFWGainOver.
    GainCheck okJob(const FWCalibSlider& gain);

    short busy = 0;
    bool okClick = false;
    short shutterValue = 0;
    short fwGainIndex = 0;
    UInt16 fwGainIndexLightness = 0;
    UInt16 fwGainCurrentLightness = 0;
    short stdGain = 0;
    bool nowAutoCalib = false;
    std::array<long, 9> useN{};
    bool showvalue = false;
    bool ToDOALCheck = false;
    int autoCalib = 0;
    bool sideLampCalibration = false;
    CalibMeter meter;
};

// Set by every OK job: the temporary sets follow the calibration from now on.
inline bool gFWTempCalibEnable = false;

// 0 or 1: the last OK found the standard gain over its limit.
int isFW_GainOver();

// The calibration's preference defaults: no automatic light or white, a day's interval, no next
// time, shutter item 8 and a 30 % gain limit.
void InitFWVideoParam();

// Switches the side lamp off as the panel does: on a machine with the RGB board and the second
// DOAL unit the flip-flop mode ends, elsewhere the lamp goes off.
void calibSideLampOff();

// The application's version texts as Pascal strings whose length byte also counts a closing zero,
// so that the text after it is a C string too: kind 1 "V4.9.9r3", kind 2 the build "190628", any
// other kind "4.9.9r3".
const unsigned char* GetAppVersion(int kind);

} // namespace q7n::calibration
