// The camera setting templates window, as the code objects' setting panels open it.
#include "calibration/panels/calibration_panels_registration.h"

#include "calibration/panels/temp_calib_vuzo.h"
#include "checks/matching/panels/barcode_gray_panel.h"

namespace q7n::calibration {

void registerCalibrationPanels() {
    matching::barCodeGrayPanelHooks().Open_TempCalibVuzo = [](QWidget* parent, int set, short dialog) {
        return Open_TempCalibVuzo(parent, set, dialog);
    };
}

} // namespace q7n::calibration
