// The calibration's entries in the bags of the machine, the camera, the fillet lighting, the board
// view and the settings.
#include "calibration/calibration_registration.h"

#include "calibration/fw_calib.h"
#include "calibration/fw_modes.h"
#include "calibration/temp_gain.h"
#include "camera/live_hooks.h"
#include "editor/boardview/cell_capture.h"
#include "editor/boardview/take_pictures.h"
#include "inspection/fillet/calibration_port.h"
#include "machine/calibration_port.h"
#include "machine/machine_events.h"
#include "model/settings/settings_hooks.h"
#include "model/settings/sys_config.h"

namespace q7n::calibration {

void registerCalibration() {
    auto& events = hooks::Hooks<machine::MachineEventHooks>::get();
    events.GetUserTempGainNumber = [] { return GetUserTempGainNumber(); };
    events.SetUserTempGainNumber = [](long n) { SetUserTempGainNumber(short(n)); };
    events.SetTempCalibrate = [](long n) { SetTempCalibrate(short(n)); };
    machine::calibrationPort().ResetTempCalibrate = [] { ResetTempCalibrate(); };

    // Around every object's capture, and the standard set taken from the camera once it is set up.
    auto& grab = hooks::Hooks<camera::PictureGrabHooks>::get();
    grab.SetTempCalibrateForObj = [](OBJ** obj) { return SetTempCalibrate(obj); };
    grab.RestoreTempCalibrate = [](short n) { SetTempCalibrate(n); };
    grab.SetRealVDvalueToSyscon2 = [] { SetRealVDvalueToSyscon2(); };

    // A stored user set's 32-bit words, as the fillet lighting reads them.
    inspection::fillet::calibrationPort().tempGainSetWord = [](long set, long word) -> SInt32 {
        if (set < 0 || set >= kUserTempGainCount || word < 0 || word >= long(kConfigCustomSetSize / 4))
            return 0;
        return config::get<SInt32>(userTempGainOffset(int(set) + 1) + std::size_t(word) * 4);
    };
    boardview::cellHooks().isTempCalibEdit = [] { return isTempCalibEdit(); };
    boardview::pictureHooks().lightingSetUsesDOAL = [](short set) {
        return (userTempGain(set).flag & kTempGainDOAL) != 0;
    };
    auto& settings = hooks::Hooks<model::SettingsHooks>::get();
    settings.initFWTempCalibrate = [] { InitFWTempCalibrate(); };
    settings.initFWVideoParam = [] { InitFWVideoParam(); };
    hooks::Hooks<camera::LiveViewHooks>::get().choiceFWModes = [](camera::Digitiser* component) {
        return choiceFWModes(component);
    };
}

} // namespace q7n::calibration
