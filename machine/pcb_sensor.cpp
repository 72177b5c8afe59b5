/*
 * Follows a board on the presence sensor through gPCBCheckSensorOn, the one state that
 * inspections, controller letters, the start key and the messages share. A full round is 0, letter
 * A to 3, the message to 4, letter G to 6, the start key back to 0; an inspection's end arms 1,
 * which the next put-position move turns into 0 or 2. Each step acts only from the states it
 * expects, so a call out of order changes nothing.
 */
#include "machine/pcb_sensor.h"

#include <string>

#include "machine/doors_signals.h"
#include "model/settings/prefers.h"
#include "model/settings/user_levels.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alerts.h"

SInt32 gPCBCheckSensorOn = 0;
Boolean gInvalid_BRELL_Mode = false;

namespace {

constexpr UInt8 kBoardSensorCustomer = 6;

// Asked first by each operation that reads or moves the state, so switching the invalid mode on
// freezes the state where it stands.
bool sensorInUse() {
    return gMMCBHasPCBCheckSensor && !PCBSensor_IsInvalidBrellMode();
}

void showError(const char* key) {
    // Without a translation the key itself is shown, which is readable English.
    const std::string text = q7n::res::localizedString(key).value_or(key);
    Str255 p;
    CopyCStringToPascal(text.c_str(), p);
    doErrorOut2(p);
}

} // namespace

void InspectionFinish() {
    if (sensorInUse()) gPCBCheckSensorOn = 1;
}

void SetPCBSensor() {
    if (!sensorInUse() || gPCBCheckSensorOn != 1) return;
    gPCBCheckSensorOn = sensor_I(kInputBoardSensor) != 0 ? 0 : 2;
}

short DetectPCB(short letter) {
    if (!sensorInUse()) return 0;
    // States 1, 3, 5 and 6 take no letter: they wait for a move, a message or the start key.
    switch (gPCBCheckSensorOn) {
    case 0:
        if (letter != 'A') return 0;
        gPCBCheckSensorOn = 3;
        return 3;
    case 4:
        if (letter == 'G') {
            gPCBCheckSensorOn = 6;
            return 1;
        }
        if (letter == 'B') {
            gPCBCheckSensorOn = 5;
            return 1;
        }
        return 0;
    case 2:
        if (letter != 'B') return 0;
        gPCBCheckSensorOn = 0;
        return 1;
    default:
        return 0;
    }
}

void PCBSensor_ShowPCBInspectionStartMessage() {
    if (!sensorInUse()) return;
    if (gPCBCheckSensorOn == 3) {
        // The state moves on before the message opens, so a second call meanwhile finds 4 and
        // shows nothing.
        gPCBCheckSensorOn = 4;
        myCautiontWithLocalized(kPCBSetText, "OK", "");
    } else if (gPCBCheckSensorOn == 5) {
        gPCBCheckSensorOn = 0;
        showError(kPCBNotInspectedText);
    }
}

bool PCBSensor_PushedStartButton() {
    if (!sensorInUse() || gPCBCheckSensorOn != 6) return false;
    gPCBCheckSensorOn = 0;
    return true;
}

bool PCBCheckAvailable(bool show) {
    if (!sensorInUse() || gPCBCheckSensorOn < 2) return true;
    if (show) showError(kRemovePCBText);
    return false;
}

bool PCBSensor_IsWaitingInspection() {
    return sensorInUse() && gPCBCheckSensorOn == 4;
}

void PCBSensor_ChangeToRemovePCBState() {
    if (sensorInUse()) gPCBCheckSensorOn = 2;
}

bool PCBSensor_IsCustom_Brell() {
    return gMMCBHasPCBCheckSensor && q7n::prefs::read<UInt8>(kPrefCustomerCode) == kBoardSensorCustomer;
}

bool PCBSensor_IsInvalidBrellMode() {
    return gInvalid_BRELL_Mode && q7n::prefs::read<UInt8>(kPrefCustomerCode) == kBoardSensorCustomer &&
           getUserLevel() == 0;
}

bool PCBSensor_GetInvalidBrellMode() {
    return gInvalid_BRELL_Mode;
}

void PCBSensor_SetInvalidBrellMode(bool on) {
    gInvalid_BRELL_Mode = on;
}
