// The automatic camera calibration: the loops that bring the camera to mid-scale lightness and a
// neutral colour, the second shutters of the virtual sheets, the side lamp's level, the re-found
// gains of the temporary sets, and the schedule that runs them when a calibration is due.
//
// The loops belong to the calibration panel: they measure through its meter and show each step on
// its sliders. So they are written once, as the class FWCalibLoops, whose few virtual questions
// (show the frame, redraw the meter, take a reading, move a slider) the panel
// (calibration/panels/fw_calib_vuzo.h) answers by deriving from it. A plain FWCalibLoops measures
// with a meter of its own and shows nothing, which is how a machine without windows calibrates.
//
// Every setting goes through the camera object gVideo; a step never leaves the gain or shutter
// range the camera reports, and a camera that answers no range, or a read that fails, ends a loop
// with its values as they were and a line in the log. No Qt here. Main thread only.
#pragma once

#include <string>

#include "calibration/calib_meter.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::calibration {

// The calibration's state between calls.
// The standard row shutter, remembered by the first automatic lightness (0 until then).
inline SInt32 gShutterSpeed = 0;
// The last second shutter found; 0: the second shutters are still to be found.
inline SInt32 gShutterSpeed2 = 0;
// While not 0, the second-shutter search's settle wait in ticks before each reading.
inline SInt32 gShutterBegin = 0;
// Scheduled calibrations that ran while the automatic cell arrangement was impossible.
inline SInt32 gCalibCount4NC = 0;
// Raised while a scheduled calibration runs: the panel leaves the main window's view alone.
inline bool cantScreenBack = false;
// Raised while the calibration brings the main window forward over the global view.
inline bool gFWCalibOutWin = false;

// The camera kinds the loops tell apart. Adjustable: a FireWire or IIDC camera on the open path,
// the only kind they calibrate. Row shutter: a USB 3 camera or capture path 2, 4, 8 or 16. Pipelined: a USB 3
// camera or capture path 8 or 16, whose frames arrive later and need extra grabs.
bool adjustableCamera();
bool rowShutterCamera();
bool pipelinedCamera();

// Item and tag numbers of the panel the loops show their steps on.
enum : int {
    kCalibGainSlider = 5,
    kCalibWhiteSlider = 6,
    kCalibBlackSlider = 7,
    kCalibSideLampSlider = 17,
    kCalibLampIconItem = 19,
};

class FWCalibLoops {
public:
    FWCalibLoops() = default;
    virtual ~FWCalibLoops() = default;
    FWCalibLoops(const FWCalibLoops&) = delete;
    FWCalibLoops& operator=(const FWCalibLoops&) = delete;

    // --- what the loops ask of the panel that shows them
    // The live frame to the main window (or the calibration banner).
    virtual void showScreen() {}
    // The meter redrawn, which measures the sample area again.
    virtual void Draw();
    // The meter's lightness x 256 (measured now).
    virtual float doCalib();
    // The meter the loops read colours of.
    virtual CalibMeter& calibMeter() { return meter_; }
    // A slider shown at a value, by its two forms (the second also acts as the operator's move).
    virtual void setSliderValue(int /*tag*/, double /*value*/) {}
    virtual void setValue(int /*tag*/, double /*value*/) {}
    virtual double sliderValue(int /*tag*/) { return 0; }
    // The lamp image of temporary set n (0 the unlit lamp) on an item.
    virtual void SetLampIcon(int /*item*/, int /*set*/) {}
    // The panel's number sheet: the number entered, -1 when cancelled. No panel: cancelled.
    virtual long openSheetWindow(const std::string& /*message*/) { return -1; }
    // Objects that use temporary set n (1..8).
    virtual long useN(int n);
    // The panel's timer stopped while an automatic calibration runs on it, and the panel closed
    // after.
    virtual void stopTimer() {}
    virtual void close() {}

    // --- the loops
    // Automatic lightness of the standard set: the gain it ends with (0 without an adjustable
    // camera).
    short AutoLightness();
    // The gain that gives a stored lightness, starting from `startGain`.
    short AutoLightness(UInt16 target, short startGain);
    // White balance through the black (blue) and white (red) levels; `reset` starts at mid-scale.
    void AutoWhiteBarance(bool reset);
    // The row shutter that keeps the lightness `target` under the virtual sheet `level` (percent).
    long GetSecondShutter(UInt16 target, short level);
    // The 3D low-angle white LED's row shutter; 0 done, else the camera's error.
    short AutoLightness_3DRedWhiteSideLED();
    // The side lamp's level for the target red (or blue) mean.
    void AutoSideLamp();
    // The full sequence.
    void FWAutoCalib();
    short MainSideCamera_CaptureTimingCalibration() { return 0; }
    // The sample's saturation x 256 from the meter's last measure; 0 without a camera.
    UInt16 GetSampleSaturation();
    // The meter's needle offset: channel 1 red, 2 green, 3 blue, any other all three.
    void setNeedleOffset(int channel, long offset);

private:
    void grab(int n, int pipelinedExtra);
    void findSecondShutters(UInt16 target, long standard, bool pathLevels);

    CalibMeter meter_;
};

// The scheduled calibration: with `dueOnly` only when one is due. 1, or 0 when the stage could not
// reach the calibration position.
UInt8 FWAutoCalib(unsigned char dueOnly);
// One automatic calibration with the panel in automatic mode, then `ticks` of wait; 1.
long AutoCalibrate(long ticks);
// The panel opened by the menu, and the automatic calibration for another camera.
void doCalibrate();
void doCalibrateAuto();

// What the calibration asks of the panel above it. Until the panel registers: no panel opens, and
// the loops run on a meter of their own.
struct CalibrationPanelHooks {
    static constexpr const char* kHookBag = "calibration.panel";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Opens the camera calibration panel in normal (0) or automatic (1) mode; 1 when it opened.
    Slot<int(int mode)> Open_FWCalibVuzo{"Open_FWCalibVuzo", [](int) { return 0; }};
    // The open panel as the loops run on it; null when none is open.
    Slot<FWCalibLoops*()> IsOpenedFWCalib{"IsOpenedFWCalib", []() -> FWCalibLoops* { return nullptr; }};
};

inline CalibrationPanelHooks& calibrationPanelHooks() {
    return hooks::Hooks<CalibrationPanelHooks>::get();
}

} // namespace q7n::calibration

extern template class q7n::hooks::Hooks<q7n::calibration::CalibrationPanelHooks>;
