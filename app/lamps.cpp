// The lamp operations and the two lamp sequences of the application.
//
// Invariants kept here: a level copy (gWLED_PWM0, gDOAL_PWM0, gHML_GREEN_PWM, gHML_BLUE_PWM) is
// updated before its command goes out, so a level is never sent twice in a row; an output flag
// (gWLED_Stat, gDOAL_Stat, gDOAL_FF_Stat, gHML_GREEN_STAT, gHML_BLUE_STAT) changes only together
// with the command that switches its output.
#include "app/lamps.h"

#include <cstdio>
#include <string>

#include "app/unbuilt_port.h"
#include "camera/camera_kind.h"
#include "camera/cl_emulation.h"
#include "camera/doal_flags.h"
#include "camera/doal_lighting.h"
#include "camera/doal_window.h"
#include "camera/kpdf_settings.h"
#include "camera/live_capture.h"
#include "camera/up_down_cam.h"
#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/side_lamp.h"
#include "machine/side_white_led.h"
#include "model/settings/prefers.h"
#include "model/settings/system_levels.h"

namespace q7n::app {

namespace {

// The white-LED level of the lamps at sleep on most machines, and on the up-down camera machine.
constexpr long kSleepLevel = 5;
constexpr long kSleepLevelUpDownCam = 2;

bool send(const std::string& command) {
    return ::sendToRobot(command.c_str()) != 0;
}

// One level command: the "WPWM" form on boards that take it, else the older form.
std::string levelCommand(const char* wpwmForm, const char* pwmForm, long level) {
    char line[64];
    if (gHasMMCB_WPWM)
        std::snprintf(line, sizeof line, wpwmForm, int(level));
    else
        std::snprintf(line, sizeof line, pwmForm, level);
    return line;
}

// The side white LED follows the main light where it is lit with it.
bool sideFollows() {
    return IsSideWLEDSimultaneousLighting() != 0;
}

// Full field off: output 21, and with HML on the RGB board also 23.
void fullFieldOff() {
    gDOAL_FF_Stat = 1;
    send("O-21\r");
    if (sideFollows()) SIDE_WLED_FF_OFF();
    if (isHMLOnRGBBoard()) send("O-23\r");
    gDOAL_FF_Stat = 0;
}

long lampPrefWord(std::size_t offset) {
    return q7n::prefs::read<SInt32>(offset);
}

// The green or blue channel of the RGB board.
struct HMLChannel {
    SInt32& level;     // level last sent
    SInt32& stat;      // output on
    SInt32& keptLevel; // working level kept while asleep
    const SInt32& sleepLevel;
    const char* onCommand;
    const char* offCommand;
    const char* wpwmForm;
    const char* pwmForm;
    std::size_t workingLevelOffset;
};

HMLChannel green() {
    return {gHML_GREEN_PWM, gHML_GREEN_STAT,      gHML_GREEN_PWM2,  kSLEEP_G,          "O22\r",
            "O-22\r",       "WPWM ,,,%d,,,,\r\n", "2PWM %ld,,,7\r", kPrefHMLGreenLevel};
}

HMLChannel blue() {
    return {gHML_BLUE_PWM, gHML_BLUE_STAT,       gHML_BLUE_PWM2,   kSLEEP_B,         "O24\r",
            "O-24\r",      "WPWM ,,,,%d,,,\r\n", "2PWM ,%ld,,7\r", kPrefHMLBlueLevel};
}

void setChannelLevel(const HMLChannel& c, long level) {
    if (c.level == level) return;
    c.level = SInt32(level);
    send(levelCommand(c.wpwmForm, c.pwmForm, level));
}

// The output on for a level other than 0, off for 0.
void switchChannelFor(const HMLChannel& c, long level) {
    if (level != 0) {
        if (!c.stat) {
            send(c.onCommand);
            c.stat = 1;
        }
    } else if (c.stat) {
        send(c.offCommand);
        c.stat = 0;
    }
}

void channelToSleep(const HMLChannel& c) {
    if (c.level == c.sleepLevel) return;
    c.keptLevel = c.level;
    switchChannelFor(c, c.sleepLevel);
    setChannelLevel(c, c.sleepLevel);
}

void channelToWorkingLevel(const HMLChannel& c) {
    const long level = lampPrefWord(c.workingLevelOffset);
    switchChannelFor(c, level);
    setChannelLevel(c, level);
}

// Takes the white-LED system level (and the DOAL one) into the wanted levels.
void takeSystemLevels(bool withDOAL) {
    gWLED_PWM = SInt32(::GetWLEDSysLevel());
    if (withDOAL) gDOAL_PWM = SInt32(::GetDOALSysLevel());
}

// The Hitachi camera of the 198 board: its value offset and the video digitizer.
void setUpHitachiCamera() {
    ::set_KP_FD32F_value_offset();
    ::setMyVD();
}

// The level of the second DOAL output of the RGB board.
void sendHMLOutputLevel(long level) {
    send(levelCommand("WPWM ,,,,,%d,,\r\n", "2PWM ,,%ld,7\r", level));
}

// The camera's row shutter into the preference record (the stored one when it cannot be read),
// and its copy.
void storeRowShutter() {
    long shutter = 0;
    if (FWEM_GetRowShutter(&shutter) == kFWEMServed)
        q7n::prefs::write<SInt32>(kPrefRowShutter, SInt32(shutter));
    else
        shutter = lampPrefWord(kPrefRowShutter);
    q7n::prefs::write<SInt32>(kPrefRowShutterCopy, SInt32(shutter));
}

} // namespace

bool isHMLOnRGBBoard() {
    return gHasDOAL2 != 0 && gMMCBIs198_RGB != 0;
}

void setMainLevel(long level) {
    gWLED_PWM = SInt32(level);
    if (isHMLOnRGBBoard() || level == gWLED_PWM0) return;
    gWLED_PWM0 = SInt32(level);
    send(levelCommand("WPWM ,,%d,,,,,\r\n", "PWM,,%ld,7\r", level));
    if (sideFollows()) SIDE_WLED_PWM();
}

void setDOALLevel(long level) {
    gDOAL_PWM = SInt32(level);
    if (level == gDOAL_PWM0) return;
    gDOAL_PWM0 = SInt32(level);
    send(levelCommand("WPWM ,%d,,,,,,\r\n", "PWM,%ld,,7\r", level));
}

void setHMLGreenLevel(long level) {
    setChannelLevel(green(), level);
}

void setHMLBlueLevel(long level) {
    setChannelLevel(blue(), level);
}

void hmlRedToSleep() {
    const long level = q7n::machine::getSideLampLevel2();
    if (level == kSLEEP_R) return;
    gHML_RED_PWM2 = SInt32(level);
    q7n::machine::setSideLampLevel(kSLEEP_R);
    q7n::machine::setSideLamp(1);
}

void hmlGreenToSleep() {
    channelToSleep(green());
}

void hmlBlueToSleep() {
    channelToSleep(blue());
}

void hmlGreenToWorkingLevel() {
    channelToWorkingLevel(green());
}

void hmlBlueToWorkingLevel() {
    channelToWorkingLevel(blue());
}

void whiteLEDOn() {
    if (isHMLOnRGBBoard()) {
        send("O-20\r");
        q7n::machine::setSideLamp(1);
        switchChannelFor(green(), 1);
        switchChannelFor(blue(), 1);
        return;
    }
    if (gDOAL_FF_Stat || gWLED_Stat || !gHasDOAL) return;
    setMainLevel(gWLED_PWM);
    send("O20\r");
    gWLED_Stat = 1;
    if (sideFollows()) {
        SIDE_WLED_PWM();
        SIDE_WLED_ON();
    }
}

void doalOn() {
    if (gDOAL_Stat || !gHasDOAL) return;
    setDOALLevel(gDOAL_PWM);
    send("O19\r");
    gDOAL_Stat = 1;
}

void lightsAtQuit() {
    const bool hml = isHMLOnRGBBoard();

    if (gMMCBIs198_RGB && !gHasDOAL2) {
        if (gHasDOAL) {
            const SInt32 wanted = gWLED_PWM;
            setMainLevel(gWLED_Sleep_PWM);
            gWLED_PWM = wanted;
        }
        gNowLEDSleep = 1;
        gHasDOAL = 1;
        gHasSideLamp = 1;
        gWLED_PWM = kSleepLevel;
        setDOALLevel(kSleepLevel);
        setMainLevel(kSleepLevel);
        q7n::machine::setSideLampLevel(kSleepLevel);
        gHasSideLamp = 0;
        gHasDOAL = 0;
    }

    if (gMMCBIsCLdeLED) {
        gHasDOAL = 1;
        setMainLevel(kSleepLevel);
        gHasDOAL = 0;
    } else if (gHasDOAL) {
        camera::closeDOALWin();
        ::SwitchWorld(0);

        gWLED_Sleep_PWM = kSleepLevel;
        if (::getHasUpDownCam() == 1)
            gWLED_Sleep_PWM = kSleepLevelUpDownCam;
        else if (lampPrefWord(kPrefSleepLevelOption) == 1)
            gWLED_Sleep_PWM = 0;

        const SInt32 wanted = gWLED_PWM;
        if (!hml) setMainLevel(gWLED_Sleep_PWM);
        gWLED_PWM = wanted;

        if (hml) {
            hmlRedToSleep();
            hmlGreenToSleep();
            hmlBlueToSleep();
        }

        gNowLEDSleep = 1;
        fullFieldOff();

        if (hml)
            gSideLampFF_Mode = false;
        else
            q7n::machine::setSideLamp(0);

        if (hml && gDOAL_Stat) {
            send("O-19\r");
            gDOAL_Stat = 0;
        }

        if (hml && lampPrefWord(kPrefSleepLevelOption) == 1) {
            if (q7n::machine::getSideLampLevel2() != 0) {
                q7n::machine::setSideLampLevel(0);
                q7n::machine::setSideLamp(1);
            }
            setHMLGreenLevel(0);
            setHMLBlueLevel(0);
        }

        gHasDOAL = 0;
        return;
    }

    if (::isUSB3Video != 0 && !gMMCBIs198_RGB) {
        gHasDOAL = 1;
        setMainLevel(kSleepLevel);
        gHasDOAL = 0;
    }
}

void lightsAtStart() {
    const bool hml = isHMLOnRGBBoard();

    if (gMMCBIs198_RGB && !gHasDOAL2) {
        gHasDOAL = 1;
        gHasSideLamp = 1;
        takeSystemLevels(true);
        whiteLEDOn();
        doalOn();
        q7n::machine::setSideLampLevel(lampPrefWord(kPrefSideLampLevel));
        q7n::machine::setSideLamp(1);
        gHasSideLamp = 0;
        gHasDOAL = 0;
    }

    if (gMMCBIsCLdeLED) {
        gHasDOAL = 1;
        takeSystemLevels(false);
        whiteLEDOn();
        gHasDOAL = 0;
        if (gMMCBIs198 && gIsHITACHI) setUpHitachiCamera();
    } else if (gMMCBIs198 && gIsHITACHI && gMatu198CameMissError) {
        setUpHitachiCamera();
    }

    if (gHasDOAL) {
        takeSystemLevels(true);
        gRestrainWhitePercent = SInt32(::GetDOALSysRestrainLevel());

        if (hml) {
            send("O25\r\n");
            sendHMLOutputLevel(lampPrefWord(kPrefHMLOutputLevel));
            storeRowShutter();
            q7n::machine::setSideLampLevel(lampPrefWord(kPrefSideLampLevel));
            q7n::machine::setSideLamp(1);
            hmlGreenToWorkingLevel();
            hmlBlueToWorkingLevel();
            gHML_RED_PWM2 = SInt32(lampPrefWord(kPrefSideLampLevel));
            gHML_GREEN_PWM2 = SInt32(lampPrefWord(kPrefHMLGreenLevel));
            gHML_BLUE_PWM2 = SInt32(lampPrefWord(kPrefHMLBlueLevel));
            setDOAL_USE_MIX_RED();
        } else if (gHasRedWhiteSideLED) {
            if (send("O-23\r")) send("O-24\r");
        }

        fullFieldOff();

        setDOALLevel(gDOAL_PWM);
        if (gDOAL_Stat) {
            send("O-19\r");
            gDOAL_Stat = 0;
        }

        whiteLEDOn();
        send("O-19\r");
    } else if (::isUSB3Video != 0) {
        if (!gMMCBIs198_RGB) {
            gHasDOAL = 1;
            takeSystemLevels(false);
            whiteLEDOn();
            gHasDOAL = 0;
        }
        ::setMyVD();
    }
}

} // namespace q7n::app
