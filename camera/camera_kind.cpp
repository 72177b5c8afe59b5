#include "camera/camera_kind.h"

UInt8 isFWVideo = 0;
UInt8 isIIDC = 0;
UInt8 isCSFS20CC2 = 0;
SInt32 isPCIVideo = 0;
SInt32 isUSB3Video = 0;
UInt8 hotUnPlugFW = 0;
UInt8 gRotate = 0;
SInt32 gFrameRate = 30;

VDVideo* gVideo = nullptr;

VDVideo* GetFrontWindowVideoClass() {
    return gVideo;
}
