/*
 * Passes the main white level on to a second light and keeps the last level and lamp state in
 * shared globals, so that an unchanged one is not sent again. Each lamp operation first asks
 * sideLedFollows, and switching on sends the level ahead of the output. The other functions only
 * store preference values or set a machine flag.
 */
#include "machine/side_white_led.h"

#include <cstdio>

#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/machine_hooks.h"
#include "model/settings/prefers.h"

namespace {

bool sideLedFollows() {
    if (!q7n::hooks::Hooks<q7n::machine::CameraKindHooks>::get().IsSideWLEDSimultaneousLighting())
        return false;
    return !(gHasDOAL2 && gMMCBIs198_RGB);
}

void sendLevel() {
    if (gWLED_PWM0 == gHML_BLUE_PWM) return;
    gHML_BLUE_PWM = gWLED_PWM0;
    char cmd[48];
    // The level is the fifth field of WPWM but the second of 2PWM: level 80 gives "WPWM ,,,,80,,,"
    // or "2PWM ,80,,7".
    if (gHasMMCB_WPWM)
        std::snprintf(cmd, sizeof cmd, "WPWM ,,,,%d,,,\r\n", int(gHML_BLUE_PWM));
    else
        std::snprintf(cmd, sizeof cmd, "2PWM ,%ld,,7\r", long(gHML_BLUE_PWM));
    sendToRobot(cmd, 60);
}

} // namespace

long SIDE_WLED_PWM() {
    if (sideLedFollows()) sendLevel();
    return 0;
}

long SIDE_WLED_ON() {
    if (!sideLedFollows()) return 0;
    sendLevel();
    if (!gHML_BLUE_STAT) {
        sendToRobot("O24\r", 60);
        gHML_BLUE_STAT = 1;
    }
    return 0;
}

long SIDE_WLED_OFF() {
    if (!sideLedFollows()) return 0;
    // The level is left as it is, so the next SIDE_WLED_ON sends only O24 unless gWLED_PWM0 has
    // changed meanwhile.
    if (gHML_BLUE_STAT) {
        sendToRobot("O-24\r", 60);
        gHML_BLUE_STAT = 0;
    }
    return 0;
}

long SIDE_WLED_FF_ON() {
    // No state is kept for output 23, so a repeated call sends again.
    if (sideLedFollows()) sendToRobot("O23\r", 60);
    return 0;
}

long SIDE_WLED_FF_OFF() {
    if (sideLedFollows()) sendToRobot("O-23\r", 60);
    return 0;
}

void SetWLEDSysLevel(long level) {
    q7n::prefs::write<SInt32>(kPrefWLEDSysLevel, SInt32(level));
}

void SetDOALSysLevel(long level) {
    q7n::prefs::write<SInt32>(kPrefDOALSysLevel, SInt32(level));
}

void SetDOALSysRestrainLevel(long level) {
    q7n::prefs::write<SInt32>(kPrefDOALSysRestrainLevel, SInt32(level));
}

bool SetupMMCBParameterForFWEM_Open(unsigned char* out) {
    if (out) *out = 0;
    gIsDoubleSideModel = 1;
    return true;
}
