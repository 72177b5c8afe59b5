/*
 * Holds the camera-kind globals and forwards one-shot switching to gVideo.
 */
#include "camera/camera_kind.h"

#include "camera/vd_video.h"

UInt8 isIIDC = 0;
UInt8 isCSFS20CC2 = 0;
UInt8 hotUnPlugFW = 0;
UInt8 gRotate = 0;

VDVideo* gVideo = nullptr;

SInt32 gQTVersion = 0;

VDVideo* GetFrontWindowVideoClass() {
    return gVideo;
}

void vdOneShotMode(Boolean on) {
    // Without the null test, the call below could dereference null.
    if (isFWVideo == 0 || gVideo == nullptr) return;
    gVideo->VD_OneShot_Mode(on);
}
