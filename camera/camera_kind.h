// Which camera is fitted: the process-wide kind flags the camera path sets while it opens and
// clears when it closes, and the camera object's global. Every part of the camera layer reads
// them; only the camera layer writes them.
#pragma once

#include "machine/camera_kind_flag.h"
#include "machine/lighting_state.h"
#include "platform/base/mac_types.h"

class VDVideo;

// The FireWire digitiser kind (isFWVideo), the capture-board and USB 3 kinds (isPCIVideo,
// isUSB3Video), the frame rate (gFrameRate) and the side camera (gHasSideCamera) are kept in
// machine/camera_kind_flag.h, which the controller's commands and waits read; the camera layer
// writes them.

// The video services' version word (0x03028000 = 3.0.2), set at start-up; the calibration panel
// chooses the video settings dialog by it.
extern SInt32 gQTVersion;
// The grabber's device is the IIDC FireWire digitiser: picture controls go through IIDC features.
extern UInt8 isIIDC;
// A format-2 camera of the CS-FS20CC2 type: shutter writes also set bit 25 of the shutter register.
extern UInt8 isCSFS20CC2;
// The FireWire camera was unplugged while running.
extern UInt8 hotUnPlugFW;
// The picture is turned by 180 degrees (by the camera or by the grab).
extern UInt8 gRotate;

// The one camera object, from the opening of the camera path until it closes; null otherwise.
extern VDVideo* gVideo;
// The camera object every caller reaches the camera through (null when no camera path is open).
VDVideo* GetFrontWindowVideoClass();

// Switches the FireWire camera's one-shot mode (live video stops while it is on) through the
// camera object; nothing without a FireWire camera and an open camera path.
void vdOneShotMode(Boolean on);
