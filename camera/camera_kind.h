// Which camera is fitted: the process-wide kind flags the camera path sets while it opens and
// clears when it closes, and the camera object's global. Every part of the camera layer reads
// them; only the camera layer writes them.
#pragma once

#include "machine/camera_kind_flag.h"
#include "machine/lighting_state.h"
#include "platform/base/mac_types.h"

class VDVideo;

// The FireWire digitiser kind (isFWVideo) is kept in machine/camera_kind_flag.h, which the
// controller's waits read; the camera layer is its one writer.

// The grabber's device is the IIDC FireWire digitiser: picture controls go through IIDC features.
extern UInt8 isIIDC;
// A format-2 camera of the CS-FS20CC2 type: shutter writes also set bit 25 of the shutter register.
extern UInt8 isCSFS20CC2;
// Capture-board kind: 0 none, 2, 4, 8 or 16. Set while the camera path opens from the kind the
// configured back end declares (the user default "cameraCaptureKind", digitiser_config.h).
extern SInt32 isPCIVideo;
// USB 3 camera kind: 0 none, 4, 8, 17 or 18; declared like the capture-board kind.
extern SInt32 isUSB3Video;
// The FireWire camera was unplugged while running.
extern UInt8 hotUnPlugFW;
// The picture is turned by 180 degrees (by the camera or by the grab).
extern UInt8 gRotate;
// The camera's frame rate in frames per second; 30 until the mode chooser says otherwise.
extern SInt32 gFrameRate;

// The one camera object, from the opening of the camera path until it closes; null otherwise.
extern VDVideo* gVideo;
// The camera object every caller reaches the camera through (null when no camera path is open).
VDVideo* GetFrontWindowVideoClass();

// Switches the FireWire camera's one-shot mode (live video stops while it is on) through the
// camera object; nothing without a FireWire camera and an open camera path.
void vdOneShotMode(Boolean on);
