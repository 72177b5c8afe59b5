// The camera calibration panel ("FWCalibVuzo") and its meter view.
//
// A floating window beside the main window: the gain, white and black sliders of a FireWire or
// IIDC camera, the side-lamp level, and the meter view that measures the centre of the live world
// at every drawing. OK runs the OK job (calibration/fw_calib.h) and closes; the close box only
// hides the window: the camera keeps what the sliders set and no preference changes. For another
// camera the window is cut short above the automatic part and the meter shows no hover boxes.
//
// The automatic calibration's loops (calibration/fw_calib_auto.h) are the panel's own: it derives
// from their class, so that they measure with its meter and show each step on its sliders. Its
// items run them and its pop-up menus choose the shutter, the virtual sheets and the temporary
// set being edited.
//
// One shared controller, made on first use and kept; each opening starts its state afresh. Main
// thread only.
#pragma once

#include <memory>

#include <QWidget>

#include "calibration/fw_calib.h"
#include "calibration/fw_calib_auto.h"
#include "platform/base/mac_types.h"
#include "ui/panels/my_ditl.h"

class QDialog;
class QTimer;

namespace q7n::calibration {

// Tags of the panel's controls.
enum : int {
    kFWCalibOK = 2,
    kFWCalibAuto = 3,
    kFWCalibGain = 5,
    kFWCalibWhite = 6,
    kFWCalibBlack = 7,
    kFWCalibSideLamp = 17,
    kFWCalibSideLampPeer = 18,
    kFWCalibTempSet = 19,
    kFWCalibTiming = 20,
};
// The window's two sizes; the short one ends above the automatic calibration button.
inline constexpr int kFWCalibWidth = 360, kFWCalibMinHeight = 420, kFWCalibMaxHeight = 520;

// The meter view: draws the six meters of its instrument, measuring at every drawing; a click on a
// meter box asks the panel for white balance or automatic lightness.
class CalibMeterView : public QWidget {
public:
    explicit CalibMeterView(QWidget* parent);
    CalibMeter& meter() { return meter_; }
    // 1 for a FireWire or IIDC camera (hover boxes on), 0 otherwise.
    void setFWType(int type) { meter_._FWType = type; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CalibMeter meter_;
};

class FWCalibVuzo : public ui::MyDITL, public FWCalibLoops {
public:
    FWCalibVuzo();
    ~FWCalibVuzo() override;
    using ui::MyDITL::setValue;

    // Opens the window in normal (0) or automatic (1) mode; 1.
    int open_FWCalibVuzo(int mode);
    void close() override;
    bool isVisible() const;

    QDialog* window() const { return window_.get(); }
    CalibMeterView* meterView() const { return view_; }
    FWCalibState& state() { return state_; }
    // The gain slider's range and value.
    FWCalibSlider gainSlider() const;

    // A control's action by its tag: the item's command, and for OK the OK job and the close.
    void myAction(int tag);
    // The item's command; 1 for OK, else 0.
    short HandleItemHit(short item);
    // The temporary set menu: the entry chosen, -1 for none.
    short SetTempGainMenu();
    // Whether shutter menu entry `entry` goes to the camera (the custom shutter and the wait value
    // are asked for first).
    bool GetCustomShutterItem(short entry);
    void SetCustomShutterItem(short /*entry*/) {}
    void stopTimer() override;
    // A slider moved to `value`.
    void sliderAction(int tag, double value);
    // One tick of the 0.1 s timer.
    void timerLoop();
    // Redraws (and so measures) the meter.
    void Draw() override;
    // The meter's lightness x 256 against the edited set's target mark.
    float doCalib() override;
    void ActivateOkButton();
    void setSliderValue(int tag, double value) override;
    // What the loops ask of the panel: its meter, its sliders, its count of objects per set and
    // its number sheet.
    CalibMeter& calibMeter() override;
    void showScreen() override;
    void setValue(int tag, double value) override;
    double sliderValue(int tag) override;
    long useN(int n) override;
    long openSheetWindow(const std::string& message) override;

private:
    int setUp();
    void okJob();
    void shutterMenu();
    void virtualSheetMenu();
    void videoSettings();

    std::unique_ptr<QDialog> window_;
    CalibMeterView* view_ = nullptr;
    QTimer* timer_ = nullptr;
    FWCalibState state_;
    bool loading_ = false; // ranges being set: no slider action
};

// The shared controller, made on first use (the window loads with it).
FWCalibVuzo* getFWCalibVuzo();
// On a FireWire camera the camera first takes the preference's standard gain; 1 when opened.
int Open_FWCalibVuzo(int mode);
// The controller while its window is visible, else null.
FWCalibVuzo* IsOpenedFWCalib();
// The "Calibrate" menu command: opens the panel in normal mode (for an adjustable camera only when
// it is not already visible).
void Calibrate(WindowRef window, Rect* area);
// Redraw the meter while the window is visible; the second form answers whether the controller
// exists.
void DrawFWCalib();
int DrawFWCalib2();
// Drops the shared controller (the tests' fixtures).
void disposeFWCalibVuzo();

} // namespace q7n::calibration
