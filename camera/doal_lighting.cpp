/*
 * Switches the machine between white light and the DOAL flip-flop by sending short text commands
 * to the controller and keeping a state flag beside the outputs it drives. SwitchWorld picks the
 * sequence: whiteLightSequence puts the flip-flop out before white comes on, and doalOnSequence
 * darkens steady DOAL and white before the flip-flop is lit. The flags decide which commands go
 * out, so code elsewhere that sends one of these output commands must change the same flag.
 */
#include "camera/doal_lighting.h"

#include <cstdio>

#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/side_lamp.h"
#include "model/settings/prefers.h"

UInt8 gLastWantsWorld = 0;

namespace q7n::camera {

namespace {

void send(const char* command) {
    sendToRobot(command);
}

// Sends the level in the board's form when it differs from the copy last sent.
void sendLevel(SInt32 level, SInt32& lastSent, const char* wpwm, const char* pwm) {
    if (level == lastSent) return;
    lastSent = level;
    char text[48];
    // The casts match the two formats, int for %d and long for %ld. A DOAL level of 128 goes out
    // as WPWM ,128,,,,,, or as PWM,128,,7 depending on the board.
    if (gHasMMCB_WPWM != 0)
        std::snprintf(text, sizeof text, wpwm, int(level));
    else
        std::snprintf(text, sizeof text, pwm, long(level));
    send(text);
}

} // namespace

bool isRGBDOAL2() {
    return gHasDOAL2 != 0 && gMMCBIs198_RGB != 0;
}

void sendDOALLevel(SInt32 level) {
    sendLevel(level, gDOAL_PWM0, "WPWM ,%d,,,,,,\r\n", "PWM,%ld,,7\r");
}

void sendWhiteLevel(SInt32 level) {
    sendLevel(level, gWLED_PWM0, "WPWM ,,%d,,,,,\r\n", "PWM,,%ld,7\r");
}

void sendGreenLevel(SInt32 level) {
    sendLevel(level, gHML_GREEN_PWM, "WPWM ,,,%d,,,,\r\n", "2PWM %ld,,,7\r");
}

void sendBlueLevel(SInt32 level) {
    sendLevel(level, gHML_BLUE_PWM, "WPWM ,,,,%d,,,\r\n", "2PWM ,%ld,,7\r");
}

void whiteLightOutputs() {
    const bool rgb = isRGBDOAL2();
    if (gDOAL_FF_Stat != 0) {
        send("O-21\r");
        if (rgb) send("O-23\r");
        gDOAL_FF_Stat = 0;
    }
    // White on the RGB board is the side lamp, green and blue together, so output 20 is put out
    // here, not lit.
    if (rgb) {
        send("O-20\r");
        q7n::machine::setSideLamp(1);
        if (gHML_GREEN_STAT == 0) {
            send("O22\r");
            gHML_GREEN_STAT = 1;
        }
        if (gHML_BLUE_STAT == 0) {
            send("O24\r");
            gHML_BLUE_STAT = 1;
        }
    } else if (gWLED_Stat == 0 && gHasDOAL != 0) {
        // The level goes before the output, so that the lamp comes on at gWLED_PWM.
        sendWhiteLevel(gWLED_PWM);
        send("O20\r");
        gWLED_Stat = 1;
    }
}

void whiteLightSequence() {
    whiteLightOutputs();
    if (isRGBDOAL2())
        gSideLampFF_Mode = 0;
    else
        q7n::machine::setSideLamp(0);
}

void doalOnSequence() {
    if (gDOAL_FF_Stat != 0 || gHasDOAL == 0) return;
    const bool rgb = isRGBDOAL2();
    if (gDOAL_Stat != 0) {
        send("O-19\r");
        gDOAL_Stat = 0;
    }
    if (rgb) {
        send("O-20\r");
        q7n::machine::setSideLamp(0);
        if (gHML_GREEN_STAT != 0) {
            send("O-22\r");
            gHML_GREEN_STAT = 0;
        }
        if (gHML_BLUE_STAT != 0) {
            send("O-24\r");
            gHML_BLUE_STAT = 0;
        }
    } else if (gWLED_Stat != 0) {
        send("O-20\r");
        gWLED_Stat = 0;
    }
    send("O21\r");
    if (rgb) {
        q7n::machine::setSideLamp(1);
        send("O23\r");
    }
    gDOAL_FF_Stat = 1;
}

} // namespace q7n::camera

short SwitchWorld(UInt8 kind) {
    using namespace q7n::camera;
    if (gHasDOAL == 0) return 0;
    const UInt8 previous = gWantsWorld;
    if (kind > 9) return 0;
    if (kind == 0) {
        // The side lamp refuses to go off while a DOAL kind is wanted.
        gWantsWorld = 0;
        whiteLightSequence();
    } else {
        if (gDOAL_FF_Stat == 0) doalOnSequence();
        if (isRGBDOAL2()) {
            q7n::machine::setSideLamp(1);
            gSideLampFF_Mode = 1;
        } else {
            q7n::machine::setSideLamp(2);
        }
        gWantsWorld = kind;
    }
    // A repeated kind, say 3 after 3, still runs the light steps above but grabs no frame.
    if (gWantsWorld == previous) return 0;
    captureWithSelectMode(1);
    return 1;
}

short SwitchWorld_NoCapture(UInt8 kind) {
    // Storing the kind first makes SwitchWorld find no change, which is what keeps it from
    // grabbing.
    gWantsWorld = kind;
    SwitchWorld(kind);
    return 0;
}

void set_DOAL_PWM(long level) {
    if (level == 0) level = q7n::prefs::read<SInt32>(kPrefDOALSysLevel);
    gDOAL_PWM = SInt32(level);
    q7n::camera::sendDOALLevel(gDOAL_PWM);
}

void set_MAIN_PWM(long level) {
    if (level == 0) level = q7n::prefs::read<SInt32>(kPrefWLEDSysLevel);
    gWLED_PWM = SInt32(level);
    if (q7n::camera::isRGBDOAL2()) {
        // The RGB board gets no white level command; the last-sent copy is only brought into step.
        gWLED_PWM0 = gWLED_PWM;
        return;
    }
    q7n::camera::sendWhiteLevel(gWLED_PWM);
}
