// The "not configured" answers of the upward calls of the settings records.
#include "model/settings/settings_hooks.h"

#include <string>

#include "platform/system/not_yet.h"
#include "platform/toolbox/pascal_strings.h"
#include "platform/ui/alerts.h"

namespace q7n::model {

namespace {

// A defaults writer whose owner is not built yet: its words stay as they are.
std::function<void()> debt(const char* name) {
    return [name] { Q7N_NOT_YET(name); };
}

} // namespace

SettingsHooks defaultSettingsHooks() {
    SettingsHooks h;
    h.textWindow = [](std::string_view title, std::string_view) {
        Q7N_NOT_YET("text window");
        q7n::reportFault("settings", "text window not shown: " + std::string(title));
    };
    h.openConfigPanel = debt("setConfig_Vuzo");
    h.openSpecialConfig = debt("doConfigNew");
    // No controller answers: no move limit is known, so no stage row is chosen.
    h.readMMCBMoveLimit = [](short) -> long { return 0; };
    h.agingPaneEndianConvert = nullptr;
    h.initVelkoraInlineParam = debt("InitVelkoraInlineParam");
    h.iniRobotMarkers = [](short) { Q7N_NOT_YET("iniRobotMarkers"); };
    h.initSolPasteParam = debt("InitSolPasteParam");
    h.setTurn2RightAngleLimit = [](float) {};
    h.iniFrameColor = debt("iniFrameColor");
    h.iniFrameColor2 = debt("iniFrameColor2");
    // No alternating A/B sequence runs until the run subsystem does.
    h.initABABsequence = [] {};
    h.initFWTempCalibrate = debt("InitFWTempCalibrate");
    h.initFWVideoParam = debt("InitFWVideoParam");
    h.initOpenTCPIP = debt("InitOpenTCPIP");
    h.initJointTVParam = debt("initJointTVParam");
    h.initBarCodeParam = debt("InitBarCodeParam");
    h.iniChangePicSys = debt("iniChangePicSys");
    h.initStampPaletteParam = debt("InitStampPaletteParam");
    h.setAllowTeliScreenOver = [](bool) {};
    // No past-result records and no recent-file list exist without their owners.
    h.clearAllPast = [] {};
    h.loadRecentFiles = [] {};
    h.saveRecentFiles = [] {};
    return h;
}

SettingsHooks& settingsHooks() {
    static SettingsHooks hooks = defaultSettingsHooks();
    return hooks;
}

void showSettingsError(std::string_view text) {
    Str255 message{};
    q7n::toPascal(text, message, 255);
    doErrorOut2(message);
}

} // namespace q7n::model
