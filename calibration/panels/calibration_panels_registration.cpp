// The calibration windows as the layers below open them: the camera setting templates window for
// the code objects' setting panels, the number input window for the stamp dock, the channel
// selection window for the live colour view, the focus window for the board view's menu, and the
// camera calibration panel the automatic calibration runs on.
#include "calibration/panels/calibration_panels_registration.h"

#include "calibration/fw_calib_auto.h"
#include "calibration/panels/focus_adjust_window.h"
#include "calibration/panels/fw_calib_vuzo.h"
#include "calibration/panels/input_num_vuzo.h"
#include "calibration/panels/rorgorb_window.h"
#include "calibration/panels/temp_calib_vuzo.h"
#include "checks/color/color_hooks.h"
#include "checks/matching/panels/barcode_gray_panel.h"
#include "machine/aging_test.h"
#include "model/panels/stamp_dock.h"

namespace q7n::calibration {

void registerCalibrationPanels() {
    matching::barCodeGrayPanelHooks().Open_TempCalibVuzo = [](QWidget* parent, int set, short dialog) {
        return Open_TempCalibVuzo(parent, set, dialog);
    };
    hooks::Hooks<model::StampDockHooks>::get().inputNumVuzoWithTitle = [](long* value, const char* title) {
        return inputNumVuzoWithTitle(value, title) == 1;
    };
    auto& colour = color::colorHooks();
    colour.Open_RorGorB = [] { return Open_RorGorB() == 1; };
    colour.isOpened_RorGorB = [] { return isOpened_RorGorB(); };
    colour.getRorGorB_CocoaValues = [](color::RorGorBValues* values) {
        return long(getRorGorB_CocoaValues(values));
    };
    machine::agingHooks().Open_ForcusAdjust = [] { return Open_ForcusAdjust(); };

    // The automatic calibration runs its loops on the panel.
    auto& panel = calibrationPanelHooks();
    panel.Open_FWCalibVuzo = [](int mode) { return Open_FWCalibVuzo(mode); };
    panel.IsOpenedFWCalib = []() -> FWCalibLoops* { return IsOpenedFWCalib(); };
}

} // namespace q7n::calibration
