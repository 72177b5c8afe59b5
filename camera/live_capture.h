// Live video capture: opening and closing the camera path, one grab into the live frame world
// (every grab of the system ends in capture()), the stored video settings and the wait after a
// stage move.
//
// The path opens the configured digitiser (camera/digitiser_config.h) and decides the camera kind
// and the worlds from it. A back end declared as a capture board or USB 3 camera opens with its
// kind's row (display mode, live view, frame rate, frame geometry; captureKindRow) and a frame
// world twice the live view. Otherwise: a FireWire camera of the 1280 x 960 format gets a frame world twice
// the live view (kind 4 with the large-frame flag), one of the 640 x 480 format the 640 x 480 world (kind 1).
// The frame is grabbed into a private world of the camera's own size, turned by 180 degrees when the grab
// turns the picture, and its centre cut into the frame world (the camera's frame is wider than the frame
// world by twice gCamWidthOffset and gCamHeightOffset).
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
// The input is a Sony DV camera (its grabber idles through SGIdleSonyDV and is never paused).
extern UInt8 isSonyDV;

// The 32-bit pair of a "HITACHI-KOKUSAI" camera on the 16-bit live worlds: world32Type is 1 while
// it exists, gVDWorld32 (frame-sized) is what the grab fills and every grab copies it into
// gVDWorld, counting captureWorld32Count; gWorld32 (board-sized) is its reduction, refreshed by
// makeReductionWorld32, which remembers the count it last reduced.
extern SInt16 world32Type;
extern GWorldPtr gWorld32;
extern GWorldPtr gVDWorld32;
extern UInt32 captureWorld32Count;
extern UInt32 makeReductionWorld32_count;
// The private 640 x 480 world an IIDC camera is grabbed into (made on its first grab); its inner
// 632 x 472 rectangle reaches the frame world turned by 180 degrees.
extern GWorldPtr gWorldForIIDC;
// A frame world bound directly to the digitiser: when present, a grab is the digitiser's grab of
// one frame into it.
extern GWorldPtr gCopyVDWorld;
// The temporary darkening (percent) of the calibration sheet's shutter test while the camera
// calibration window is open; 0 none. Written by the calibration.
extern SInt32 gShutterSpeedTempSheet;
// Whether the camera calibration window is open: every grab is then darkened by the level the
// preference record gives. One writer: that window (calibration/panels/fw_calib_vuzo.h), as it
// opens and closes.
extern bool gFWCalibOpened;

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

// Pause and resume of the grabber (doSGPause and doSGUnPause() are in machine/camera_kind_flag.h);
// resume with up to `grabs` + 1 grabs.
void doSGUnPause(short grabs);

// After a stage move: waits until a fresh frame can be trusted; the milliseconds waited (<= 33).
long FWPtpWait();
// Milliseconds since the camera's last frame; 0 without FireWire camera.
long GetFWCaptureLastTime();

// The live view on and off screen. Every back end of this system grabs off screen (no digitiser
// draws into the window), so play-through stays off: toOnScreen changes nothing then, and
// toOffScreen switches only when forced (answering 1 when it switched).
void toOnScreen(WindowRef window);
short toOffScreen(short force);
// Switches the live view on (nowScreen 1) or off screen.
void reLocateSGScreen(WindowRef window, Rect rect, short on);
// Play-through (1 while a digitiser draws straight into the window).
SInt16 getSGNowScreenMode();
// Redraw requests to the grabber: the first while play-through shows on screen (invalTv), the
// second for digitisers that need it (none of the FireWire, USB, DV or IIDC kinds).
void doSGUpdate();
void doSGUpdate2();
// One grabber idle for a Sony DV input; nothing for any other camera.
void SGIdleSonyDV();
// The FireWire camera's frame buffers (camera parameter 8); the getter answers 1 otherwise.
void setNumOfQTBuffers(long n);
long getNumOfQTMaxBuffers();
// After the main window is set up: a FireWire camera that buffers more than two frames is given
// at most 15 grabs to empty them, then two buffers.
void setNumOfQTBuffersIs2();
// Writes (write true) or reads the camera's real gain; the value unchanged without camera object.
long videoRealGain(long* value, bool write);
// FireWire: the camera's buffers flushed and the grabber updated.
void FWSGUpDate();
// The digitiser's brightness; the getter gives 0x7FFF without digitiser.
void setLightNess(UInt16* value);
void getLightNess(UInt16* value);
// The camera's hue set again from the stored video settings.
void re_setting_HML_hue();
// A work world of the rectangle at the main screen's depth (16 bits for the second form); null
// when it cannot be made.
GWorldPtr MakeGW16(Rect* rect);
GWorldPtr MakeGW16_16(Rect* rect);
// Hooks of the plug events and the DV camera: nothing to do for the back ends of this system.
void doPlugFW();
void doUnPlugFW();
void ResetDVCamera();
void UseVDGrabOneFrame();
// Returns at once: 0.
long waitSGidle(long ticks);
// Releases the digitiser's asynchronous buffers: 0, or kDigitiserAbsent without digitiser.
OSErr VDUpdate();
// Gives gCopyVDWorld its own pixels back and disposes of it.
void DisposeCopyVDWorld();
// The video settings dialog (LiveViewHooks::videoSettingsDialog): confirmed, the camera's values
// are read into the preference record's settings and the change counter increased; a failure
// other than a cancel (-128) closes the digitiser. The window form answers 0.
void SGSetting();
OSErr SGSetting(WindowRef window);
// Clears gVideo without deleting the camera object.
void ReSetFrontWindowVideoClass();
// The first digitiser input of S-Video format: no back end of this system has one, so 1.
short getSVideoChannel();
// With the 32-bit pair and a new 32-bit frame since the last call: gVDWorld32 into gWorld32 as the
// frame-to-board copy does; 1 when it copied.
short makeReductionWorld32();

namespace q7n::camera {

// The event passes a FireWire grab runs first: elapsed / frame time of the kind, at most 600.
long eventPassesBefore(std::uint64_t elapsedMicros, SInt16 kind);
// The display mode of the preference record's display flags (0 when none of 0x7D is set).
SInt32 displayModeOfFlags(SInt32 flags);
// The frame time in microseconds of a FireWire kind.
long frameMicrosOfKind(SInt16 kind);

// What a declared capture-board or USB 3 kind opens with: the display mode, the growth of the
// live view from its starting 320 x 240 (right, bottom), the frame rate (0: unchanged) and the
// camera object's frame geometry. Null for a kind without row.
struct CaptureKindRow {
    SInt32 board;
    SInt32 usb3;
    SInt32 face;
    short growRight;
    short growBottom;
    SInt32 frameRate;
    long bufferWidth, bufferHeight, imageWidth, imageHeight;
};
const CaptureKindRow* captureKindRow(SInt32 board, SInt32 usb3);
// The live view of a row: the starting live view (20, 20) - (260, 340) grown by the row.
Rect liveViewOfKind(const CaptureKindRow& row);
// Whether "monitor bounds is too small" was shown in this run (it is shown once at most).
bool monitorBoundsNoticeShown();
// Scales every colour channel of a 16- or 32-bit world by percent / 100 (alpha kept).
void darkenWorld(GWorldPtr world, long percent);

} // namespace q7n::camera
