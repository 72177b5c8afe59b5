// The calibration windows as the layers below open them: the camera setting templates window for
// the code objects' setting panels, the number input window for the stamp dock.
#include "calibration/panels/calibration_panels_registration.h"

#include "calibration/panels/fw_calib_vuzo.h"
#include "calibration/panels/input_num_vuzo.h"
#include "calibration/panels/temp_calib_vuzo.h"
#include "checks/matching/panels/barcode_gray_panel.h"
#include "model/panels/stamp_dock.h"

namespace q7n::calibration {

void registerCalibrationPanels() {
    matching::barCodeGrayPanelHooks().Open_TempCalibVuzo = [](QWidget* parent, int set, short dialog) {
        return Open_TempCalibVuzo(parent, set, dialog);
    };
    hooks::Hooks<model::StampDockHooks>::get().inputNumVuzoWithTitle = [](long* value, const char* title) {
        return inputNumVuzoWithTitle(value, title) == 1;
    };
}

} // namespace q7n::calibration
