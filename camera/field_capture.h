// The capture of one field: moving the stage to a move point and grabbing a settled frame there,
// the settling wait with the live view kept running (and the encoder's correction of the reached
// position), and the repeated grabs that wait for a frame taken after the move.
//
// Waits read the one injectable clock (microseconds of platform/system/clock.h), so that a fake
// clock governs them. Main thread only.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::camera {

// The stage move of machine/stage_moves.h's Aptp for the layers at and above the camera: once the
// stage arrived, the wait for a frame that can be trusted and the live video's resume with up to
// `grabs` grabs (the answer the machine's own moves ask of the camera).
void stageArrived(short grabs);
bool Aptp(long x, long y);

// Moves the stage to target and grabs into world; false (without a grab) when the move failed.
Boolean moveAndCaptre(WindowRef window, GWorldPtr world, LongPoint target);
// The same with the digital zoom set on or off first.
Boolean moveAndCaptre(WindowRef window, GWorldPtr world, LongPoint target, Boolean zoom);
// The settling wait after a move with the live view kept running.
void waitCaptreDelay(WindowRef window);
// The settling time of a capture-delay setting, in microseconds, at a frame rate.
long captureDelayMicros(SInt32 setting, SInt32 frameRate);
// Repeats the idle grab until one takes long enough to be a new frame; the repeats (0 to 6).
short reCapture_Frame(UInt32 lastMicros, float frameRate);

} // namespace q7n::camera
