// The FireWire camera's kind, decided once while the camera path opens. It lives here, below the
// camera layer, because the controller's waits read it too: a FireWire camera keeps its own live
// video running, so a wait does not turn the idle step. One writer: camera/ (the camera path as it
// opens and closes); every other layer only reads it.
//
// So does the rest of the camera kind, told once as the camera path opens (and put back when it
// closes), because the controller's command forms and waits depend on it: the capture board, the
// USB 3 camera, the frame rate and the side camera. One writer: the camera path (camera/); the
// FireWire mode chooser (calibration/) also sets the frame rate of the mode it picks.
//
// The live video's pause lives here too: the stage pauses it around every move, and the grab's
// idle turn skips its grab while it is paused. Its one writer is the pair of functions below.
#pragma once

#include "platform/base/mac_types.h"

// The live video is paused (the idle turn grabs nothing).
extern bool gLiveVideoPaused;
// Pauses the live video; resumes it (camera/live_capture.h resumes it with grabs).
void doSGPause();
void doSGUnPause();

// FireWire digitiser kind: 0 none; 1 a camera of IIDC format 0 (640 x 480 class); 3 a camera of
// IIDC format 1; 4 a camera of IIDC format 2 (also used by the large display modes).
extern UInt8 isFWVideo;
// Capture-board kind: 0 none, 2, 4, 8 or 16. Set while the camera path opens from the kind the
// configured back end declares (the user default "cameraCaptureKind", camera/digitiser_config.h).
extern SInt32 isPCIVideo;
// USB 3 camera kind: 0 none, 4, 8, 17 or 18; declared like the capture-board kind.
extern SInt32 isUSB3Video;
// The camera's frame rate in frames per second; 30 until the mode chooser says otherwise.
extern SInt32 gFrameRate;
// 2 when the side camera is fitted, else 0. No camera path of this build fits one, so it stays 0.
extern SInt32 gHasSideCamera;
