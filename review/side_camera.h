// The side-camera review and overlay review as the rest of the system meets them. No side-camera
// review application and no overlay review run with this system: the side-camera calls answer
// that the review application is not alive, the overlay review that it is not available, and
// every notice to either is dropped. Callers decide by these answers (a side-camera review step is
// skipped, the angled-camera error alert shown instead of a capture).
//
// Also the side-camera alerts, the system version reader and the small image utilities that the
// side-camera code shares. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/toolbox/quickdraw_types.h"

// Side-camera functions: the fixed answers.
void HS_NextCam(int* camera, int step);
void HS_drawGrid(GrafPtr port, Rect* rect);
int HS_ImageCopy(int camera, GrafPtr port);
int HS_ChangeCross();
int HS_CloseCameraPad();
int HS_NumberOfCamera();
// Whether the side-camera review application runs: never.
int HS_isReviewAlive();
int HS_isReviewAlive2();
int HS_ChangeExpandView();
int HS_ledChg(int on);
void HS_getLightControl();
int HS_terminateReview();
int HS_terminateViewer();
int HS_Calibration();
int HS_OpenController();
int HS_OpenInfomation(int page);
int HS_OpenOverlayReview();
int HS_ColorCalibration();
int HS_Move2Calibration(long x, long y);
// A message of the review application that no other handler of the hub took: ignored.
int HS_MessageAction(const std::uint8_t* message);
int HS_control4View(int view);
int HS_Emergency(int kind);
int HS_sendCamInfo();
int HS_launchReview();
int HS_sideLampONOFF(int on);
int HS_launchViewer();
int HS_Match_measure(OBJ** obj, int mode);
void HS_sendObjectSizeToReview2(OBJ** obj, unsigned char side);
void HS_initSharedMem4HeightMeasure();
int Open_view45Calc_Win(OBJ** obj);
int Match_measure(WindowRef window, OBJ** obj, int a, int b);

// Review and overlay-review functions: the fixed answers.
long review_IsAvailable();
void review_SendMessage_ShowWin(int show);
void review_SendMessage_WinRect();
long review_SendMessage();
long review_SendRequestMessage();
void review_SendMessage_Q7NAppActivate();
void review_SendMessage_KeyDown(int key);
void review_SendMessage_ProgressInfo();
void review_SendMessage_ScreenButton();
void review_SendMessage_ClickPosition();
long review_RequestMessage_IsFullScreenOpened();
long review_RequestMessage_IsFullScreenBusy();
long review_RequestMessage();
long setenableOperationLogForReview();
long overlayReview_MessageAction();
long overlayReview_setq7nInfo_IsEmptyInfo();
void overlayReview_setq7nInfo_RunMode();
void overlayReview_setq7nInfo_RealThingAutoTrace();
void overlayReview_setQ7NInfo_BtnStatus();
void overlayReview_setQ7NInfo_distanceInfo();
void overlayReview_setQ7NInfo_reduceLight();
long overlayReview_getq7nInfo_nowQueueSending();
void overlayReview_updateMainImage();
void overlayReview_updateMainImageTime();
void overlayReview_finishUpdateMainImage();
void overlayReview_resetImageInfo();
void overlayReview_addImageInfo_drawCantOK();
void overlayReview_addImageInfo_BtnStatus();
long overlayReview_addImageInfo_foundAddAddress();
void overlayReview_setQ7NInfo_LANStatus(std::int64_t connected);
void overlayReview_setLanStatus(std::int64_t status);
void overlayReview_setQ7NInfo_machinePosition(std::int64_t x, std::int64_t y);
std::uint64_t overlayReview_get_NeedRecoveryKey_Received();
void overlayReview_clear_NeedRecoveryKey_Received();
std::uint64_t overlayReview_review_error();
void overlayReview_clear_review_error();
// The overlay review's flag word: always 0 (what is set is not kept).
std::uint64_t overlayReview_flagsOfQ7N();
void overlayReview_set_flagsOfQ7N(std::uint64_t flags);

// Side-camera results as the printout and the LED line's lot control read them.
int Review_CountOfInspectionResult(OBJ** obj, int side);
void Review_SetupInspectionResultArray(OBJ** obj, int side);
int Review_NextInspectionResult();
void Review_ClearInspectionResult();
// True when the object's NG flag is clear.
Boolean Review_GetInspectionResultIsOK(OBJ** obj);
// Leaves the text as it is.
void Review_GetInspectionResultSymbol(char* text);
SInt32 Review_CountOfNGBySymbol(OBJ** obj);
Boolean HS_getUseAngleCam();
Boolean HS_getWithSideLight();
// The angled camera (0 to 7) that looks at an object at that offset from the board centre, or -1
// for an offset below 0.1 in both coordinates.
int getTargetLocationFromObjectOffsetPoint(float x, float y);
// Sets bit 0 of the overlay review's flags from the preference's reset-information bit and logs it.
void writeSideCamResetInfo();

// Alerts. The angled-camera error alert by its code (1 to 6; any other shows nothing): true when
// the operator chose to ignore the error.
inline constexpr short kAngleCamErrorReviewDown = 4;
inline constexpr short kAngleCamErrorStartUpWait = 6;
Boolean HS_AngleCamErrorAlert(short code);
Boolean HS_reviewNotAliveAlert();
Boolean HS_centerOffsetAlert();
Boolean HS_ejectPositionAlert();
// The capture board's link speed check: not made here (-1).
long hs_radientSpeedCheck();
// Asks whether to shut down for a slow image board link (nothing while a quit is pending).
long HSShutDownMsg();

// The system version: kind 0 the packed form (10.7.2 gives 0x1072), 1 to 3 the major, minor and
// patch numbers; other kinds, and a version that cannot be read, the previous answer.
int HSSystemVersion(int kind);
// The same for a given ProductVersion text.
int HSSystemVersionOf(const char* productVersion, int kind);

// Image utilities.
// A 32-bit RGBA bitmap (alpha last) with (4 × width + 16) rounded down to 16 bytes a row.
std::shared_ptr<NSBitmapImageRep> HS_kMakeNewImageRep(int width, int height);
// Pixels x … x + width − 1 of one row as 8-bit RGB triples: 32 and 24 bits a pixel give their
// first three bytes, 16 bits a big-endian 5-5-5 pixel with each part shifted left by 3.
void bitmapLineToRGB(const std::uint8_t* row, int bitsPerPixel, int x, int width, std::uint8_t* rgb);
// The clip of the bitmap (inside it) as JPEG bytes of the quality, baseline tables; none without a
// bitmap or pixels, or when the library fails (its message shown).
std::optional<std::vector<std::uint8_t>> IJG_BitmapImageRepToJpegWithClip(const NSBitmapImageRep* bitmap,
                                                                          NSRect clip, int quality);
// The whole bitmap.
std::optional<std::vector<std::uint8_t>> IJG_BitmapImageRepToJpeg(const NSBitmapImageRep* bitmap,
                                                                  int quality);
// The world as a bitmap laid out as by HS_kMakeNewImageRep (a 16-bit world's 5-5-5 parts shifted
// left by 3 with alpha 255; a 32-bit world's A, R, G, B as R, G, B, A; other depths left blank),
// written as TIFF to "~/temp.tiff" through a file of its own and a rename. False when nothing was
// written.
Boolean HS_GWorld2TIFFSave(GWorldPtr world);
// The text encoding of the user's preferred localisation ("Japanese" Shift-JIS, "ko" Mac Korean,
// "zh_CN" Mac Simplified Chinese, any other the default C-string encoding).
UInt32 stringTestEncoding(const std::string& language);
// The C text read in that encoding (chosen once per process) and written to the log after
// "mystring:"; the text as logged.
std::string HS_stringTest(const char* text);
