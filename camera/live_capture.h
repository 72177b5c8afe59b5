// Live video capture: opening and closing the camera path, one grab into the live frame world
// (every grab of the system ends in capture()), the stored video settings and the wait after a
// stage move.
//
// The path opens the configured digitiser (camera/digitiser_config.h) and decides the camera kind
// and the worlds from it: a FireWire camera of the 1280 x 960 format gets a frame world twice the
// live view (kind 4 with the large-frame flag), one of the 640 x 480 format the 640 x 480 world
// (kind 1). The frame is grabbed into a private world of the camera's own size, turned by 180
// degrees when the grab turns the picture, and its centre cut into the frame world (the camera's
// frame is wider than the frame world by twice gCamWidthOffset and gCamHeightOffset).
//
// capture() answers 1 only when a frame was written: an unplugged, stalled or vanished camera
// answers 0, so that no caller takes a stale frame for a fresh one. A stalled camera is given
// 999,960 microseconds before "Not responding or hot replug %08lX" is shown. Main thread only.
#pragma once

#include <cstdint>

#include "camera/camera_kind.h"
#include "machine/linear_encoder.h" // gCamWidthOffset, gCamHeightOffset: the cut of the frame
#include "model/settings/prefers.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// The kind flags (isFWVideo, isIIDC, hotUnPlugFW, gRotate ...) are those of camera_kind.h; this
// path sets them while it opens and clears them when it closes.
// gIsHITACHI (machine/lighting_state.h): the camera names itself "HITACHI-KOKUSAI".
// Grabber state: play-through (the digitiser draws into the window), the live view shown on
// screen, a redraw owed, the microsecond time of the last grab, a USB 3 camera stopped answering.
extern SInt16 gPlayThru;
extern SInt16 nowScreen;
extern SInt16 invalTv;
extern std::uint64_t gSGIdleTime;
extern UInt8 notResponding;
// The grab turns the picture (the camera delivers it upside down).
extern Boolean gAfter_screen180;
// The display mode (main-window layout): 0 VGA, 1 UXGA3 (not supported), 2 SXGA, 4 UXGA, 8 FHD,
// 16 FHD2, 32 QXGA, 64 5M. The camera set-up writes it before the main window is chosen.
extern SInt32 isRenewalWindowFace;
// Set by the camera set-up when the camera path cannot be opened.
extern UInt8 gCameraOpenError;

// Opens the camera path for the window; gCameraOpenError = 1 when it cannot be opened. A non-zero
// test-picture flag (or Command and Option held) opens the test-picture mode without camera.
void doSetUpRecode(WindowRef window, short testPicture);
// Opens the digitiser and decides the kind and the worlds; 1 success, 0 failure.
short setUpRecode();
// Closes everything setUpRecode opened (nothing when nothing is open).
void doCloseRecode();
// Whether the camera path is open with a digitiser.
bool cameraPathOpen();

// The stored video settings: applied, or (first start) read from the camera and defaulted.
void setMyVD();
// The defaults of the fitted camera into para; 0, or -1 without digitiser.
OSErr vDGetVideoDefaults(VDUserPara* para);
// Reads the camera's current values into para; the second form into the preference record.
void updateVdh(VDUserPara* para);
void updateVdh();

// One grab into the live frame world: 1 a frame was taken, 0 none.
short capture();
short capture(short grabs);
short captureWithSelectMode(short mode);
// One grab (the live-view step's grab); 1 when a frame arrived.
short sgidle();
// One grab, then the frame into the board world at the zoom centre.
short CaptureCenter();

// Pause and resume of the grabber; resume with up to `grabs` + 1 grabs.
void doSGPause();
void doSGUnPause();
void doSGUnPause(short grabs);

// After a stage move: waits until a fresh frame can be trusted; the milliseconds waited (<= 33).
long FWPtpWait();
// Milliseconds since the camera's last frame; 0 without FireWire camera.
long GetFWCaptureLastTime();

namespace q7n::camera {

// The event passes a FireWire grab runs first: elapsed / frame time of the kind, at most 600.
long eventPassesBefore(std::uint64_t elapsedMicros, SInt16 kind);
// The display mode of the preference record's display flags (0 when none of 0x7D is set).
SInt32 displayModeOfFlags(SInt32 flags);
// The frame time in microseconds of a FireWire kind.
long frameMicrosOfKind(SInt16 kind);

} // namespace q7n::camera
