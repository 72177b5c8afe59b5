#include "checks/led/led_settings.h"

#include "machine/lighting_state.h"
#include "machine/machine_events.h"
#include "model/objects/dup_hooks.h"
#include "model/settings/board_units.h"
#include "platform/system/user_defaults.h"

int32_t gBubbleCheckItem = 0;
int32_t gLEDItem = 0;
int32_t gLED_Direction = 1;
int32_t gLEDCenterMaskLevel = 0;
unsigned char isSideLampIsWhite = 0;

const LedTerminal ledTerminal_standard = {25.5f, 13.0f, 25.5f, 15.0f, 60.0f, 40.0f, 65.0f, 5.0f,
                                          65.0f, 5.0f,  10.0f, 13.0f, 30.0f, 35.0f, 25.0f, 25.0f};
// A copy of the defaults from the start, before any code can read the limits.
LedTerminal ledTerminal = ledTerminal_standard;

namespace {

int32_t mySideLamp = 0;
// The settings are read from the user defaults at the first switch of the side lamp in a process.
bool settingsRead = false;

void readSettingsOnce() {
    if (settingsRead) return;
    settingsRead = true;
    auto& defaults = q7n::UserDefaults::standard();
    gBubbleCheckItem = int32_t(defaults.integerForKey(q7n::led::kBubbleCheckItemKey));
    gLED_Direction = int32_t(defaults.integerForKey(q7n::led::kLedDirectionKey));
    gLEDItem = int32_t(defaults.integerForKey(q7n::led::kLedItemKey));
    gLEDCenterMaskLevel = int32_t(defaults.integerForKey(q7n::led::kLedCenterMaskLevelKey));
    // The side-lamp check knows only the plain package: a variant left in the defaults is put back.
    if (gLEDItem != 0) {
        gLEDItem = 0;
        defaults.set(q7n::led::kLedItemKey, q7n::plist::Value(0L));
    }
}

void applyGainSet(long number) {
    q7n::hooks::Hooks<q7n::machine::MachineEventHooks>::get().SetTempCalibrate(number);
}

} // namespace

const LedTerminal* getLedTerminalPtr(int which) {
    return which != 0 ? &ledTerminal : &ledTerminal_standard;
}

void setBubbleCheckSideLamp(int on) {
    mySideLamp = on;
}

int getBubbleCheckSideLamp() {
    return mySideLamp;
}

void changeBubbleCheckSideLamp(unsigned char on) {
    if (mySideLamp == 0) return;
    if (on) {
        if (!isSideLampIsWhite) {
            isSideLampIsWhite = 1;
            applyGainSet(1);
            readSettingsOnce();
        }
    } else if (isSideLampIsWhite == 1) {
        gHasSideLamp = 1;
        applyGainSet(0);
        gHasSideLamp = 0;
        isSideLampIsWhite = 0;
    }
}

namespace q7n::led {

long ledPx(long stageUnits) {
    return q7n::model::realToPixelZoom(stageUnits, 1);
}

void resetLedSettings() {
    gBubbleCheckItem = 0;
    gLEDItem = 0;
    gLED_Direction = 1;
    gLEDCenterMaskLevel = 0;
    isSideLampIsWhite = 0;
    ledTerminal = ledTerminal_standard;
    mySideLamp = 0;
    settingsRead = false;
}

} // namespace q7n::led
