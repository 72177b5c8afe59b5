// The lighting switch between white light and the DOAL flip-flop, and the white and DOAL levels.
//
// Every output command goes out together with the change of its flag (machine/lighting_state.h),
// also when the controller refuses it: the command channel reports the failure, and the flags keep
// saying what was asked, so the next switch does not send the same output twice. A level command
// goes out only when the level differs from the copy last sent, which is updated before sending.
//
// The world kind gWantsWorld (0 white light, 1 to 9 the DOAL worlds) names the lighting wanted now;
// SwitchWorld is the one way between the two lightings that callers use.
#pragma once

#include "machine/wanted_world.h"
#include "platform/base/mac_types.h"

// The world kind wanted and set now (gWantsWorld, 0 at start) is kept below, with the machine's
// events that read it; gLastWantsWorld is its value at the last DOAL capture step.
extern UInt8 gLastWantsWorld;

namespace q7n::camera {

// The second DOAL unit on the controller board with red, green and blue outputs.
bool isRGBDOAL2();
// The white-light sequence, steps 1 to 3 (flip-flop off, white on), without the side lamp step.
void whiteLightOutputs();
// The whole white-light sequence (with the side lamp).
void whiteLightSequence();
// The DOAL-on sequence; runs only while the flip-flop is off and DOAL is fitted.
void doalOnSequence();
// The level commands: sent when the level differs from the copy last sent.
void sendDOALLevel(SInt32 level);
void sendWhiteLevel(SInt32 level);
void sendGreenLevel(SInt32 level);
void sendBlueLevel(SInt32 level);

} // namespace q7n::camera

// 1 when the kind changed and a fresh frame was grabbed, else 0.
short SwitchWorld(UInt8 kind);
// Switches the lights for the kind without grabbing; 0.
short SwitchWorld_NoCapture(UInt8 kind);
// The DOAL and white levels; 0 takes the preference level.
void set_DOAL_PWM(long level);
void set_MAIN_PWM(long level);
