#include "machine/side_lamp.h"

#include <cstdio>

#include "imaging/filters/red_world.h"
#include "machine/board_parameters.h"
#include "machine/camera_kind_flag.h"
#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/lighting_state.h"
#include "machine/wanted_world.h"
#include "model/settings/prefers.h"

namespace q7n::machine {

namespace {

// Main thread only, as every lamp command.
long lastOn = -1;      // the state switched last
long lampLevel = -1;   // the 16-step level setSideLamp applied last
long sentLevel = -1;   // the level setSideLampLevel sent last
long sentLevel255 = 0; // the 255-step level; 0 while none was sent

bool rgbDoal2() {
    return gHasDOAL2 != 0 && gMMCBIs198_RGB != 0;
}

// The RGB lighting board and firmware with version bit 0x2 take the level in 255 steps.
bool levelIn255Steps() {
    return gMMCBIs198_RGB != 0 || (GetMMCBVersion() & 0x2) != 0;
}

} // namespace

void setSideLamp(long state) {
    if (gHasSideLamp == 0 || state == lastOn) return;
    if (state != 0) {
        if (!rgbDoal2()) {
            const long wanted = q7n::prefs::read<SInt32>(kPrefSideLampLevel);
            if (wanted != lampLevel) {
                lampLevel = wanted;
                setSideLampLevel(wanted);
            }
        }
        if (state == 2) {
            ::sendToRobot("O-11\r");
            ::sendToRobot("O12\r");
            gSideLampFF_Mode = 1;
            if (isPCIVideo == 0 && isUSB3Video == 0) {
                ::doSGUnPause();
                hooks::Hooks<filters::RedWorldHooks>::get().capture();
            }
        } else if (state == 1) {
            ::sendToRobot("O-12\r");
            ::sendToRobot("O11\r");
            gSideLampFF_Mode = 0;
        }
    } else {
        // A wanted DOAL world keeps the lamp that lights it.
        if (gHasDOAL != 0 && gWantsWorld != 0) return;
        ::sendToRobot("O-11\r");
        ::sendToRobot("O-12\r");
        gSideLampFF_Mode = 0;
    }
    lastOn = state;
    gSideLampOnOff = state;
}

long getSideLampOnOff() {
    return lastOn;
}

void setSideLampLevel(long level) {
    if (gHasSideLamp == 0 || level == sentLevel) return;
    if (levelIn255Steps()) {
        sentLevel255 = level;
        setSideLampLevel255(level);
        return;
    }
    if (level > 15) level = 15;
    for (int bit = 0; bit < 4; ++bit) {
        char command[16];
        std::snprintf(command, sizeof command, "O%s%d\r\n", (level >> bit) & 1 ? "" : "-", 13 + bit);
        // A level the board did not take whole is not remembered, so the next call sends it again.
        if (::sendToRobot(command) == 0) return;
    }
    sentLevel = level;
}

void setSideLampLevel255(long level) {
    char command[32];
    if (gHasMMCB_WPWM)
        std::snprintf(command, sizeof command, "WPWM %ld,,,,,,,\r\n", level);
    else
        std::snprintf(command, sizeof command, "PWM %ld,,,7\r", level);
    // Remembered only when the board took it, as the 16-step level is.
    if (::sendToRobot(command) != 0) sentLevel = level;
}

long getSideLampLevel() {
    return lampLevel;
}

void setSideLampLevelValue(long level) {
    lampLevel = level;
}

void resetSideLampLevel() {
    lampLevel = -1;
}

long getSideLampLevel2() {
    if (sentLevel255 == 0) sentLevel255 = q7n::prefs::read<SInt32>(kPrefSideLampLevel);
    return sentLevel255;
}

void resetSideLampState() {
    lastOn = lampLevel = sentLevel = -1;
    sentLevel255 = 0;
    gSideLampOnOff = 0;
}

} // namespace q7n::machine
