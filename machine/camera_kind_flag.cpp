/*
 * Holds the shared camera state, which starts as no camera, 30 frames, not paused.
 */
#include "machine/camera_kind_flag.h"

UInt8 isFWVideo = 0;
SInt32 isPCIVideo = 0;
SInt32 isUSB3Video = 0;
SInt32 gFrameRate = 30;
SInt32 gHasSideCamera = 0;
bool gLiveVideoPaused = false;

void doSGPause() {
    gLiveVideoPaused = true;
}

void doSGUnPause() {
    gLiveVideoPaused = false;
}
