// The live view: the step that grabs, copies the frame into the board world, draws the overlays
// and shows the board world in the main window's live view; the lighter step without overlays;
// the bracket around one object's picture grab; the test picture and blend overlay; the rotation
// display. Main thread only.
#pragma once

#include "imaging/filters/red_world.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw.h"

// Non-zero skips the live-view step.
extern SInt16 gPassDoSGIdle;
// gRedWorldPtr, the frame world holding this step's side-lamp (red) frame or null, is the red
// world's (imaging/filters/red_world.h), which GetRedWorld also sets.
// Non-zero keeps the board world out of the main window.
extern SInt16 doNotCopy2gMainWin;
// The test picture or blend picture, its 50 % mask, and whether it is blended over the view.
extern GWorldPtr testPic;
extern GWorldPtr testBlendMask;
extern SInt16 synthesize;
// Degrees the live frame is turned by (0 none), and the board world when shown.
extern SInt32 gFullAngle;
extern SInt32 gNCAngle;
// The rectangle of the board world shown in the main window's live view. One writer: the main
// window's controller (app/main_window_controller.cpp), as it lays out the live view.
extern Rect tvRect2;
// Scale between tvRect2 and tvRect (1.0 none).
extern double tvRect2Scale;
// 1 when a CELLA object of the current field carries a cell-aid attachment: the cell-aid debugger
// may take the frame then. One writer: the board view's drawing pass (editor/boardview/draw_pass.cpp),
// which clears it and sets it as it draws the field.
extern UInt8 gDebugCellAid2;
// The overlay of the area checks outside a run: the checks since it was opened, and the overlay
// window itself (null when none). One writer: the area checks (checks/measure/area_check.cpp),
// which open it and close it when the live-view refresh asks them to.
extern SInt32 gInspectAreaMeasure_OverLayWin;
extern WindowRef gOverLayTVWin;
// Whether that overlay is up (a count left without its window, or a window left after the count
// was zeroed, counts too).
inline bool areaOverlayUp() {
    return gInspectAreaMeasure_OverLayWin != 0 || gOverLayTVWin != nullptr;
}
// The requests for the live channel pick, each read when a frame is refreshed: gRorGorB is 1 from
// the channel-pick window's opening until the first refresh after it was closed; gRorGorBForCalib
// is kNoRorGorBForCalib when no calibration window asks for a gain step; gRorGorBForFilterObj is
// null when no object's filters are previewed. One writer: the live channel-pick view
// (checks/color/channel_pick.cpp).
inline constexpr SInt32 kNoRorGorBForCalib = 0x7FFFFFFF;
extern SInt32 gRorGorB;
extern SInt32 gRorGorBForCalib;
extern OBJ** gRorGorBForFilterObj;
// Whether any of them is made.
inline bool channelPickRequested() {
    return gRorGorB != 0 || gRorGorBForCalib != kNoRorGorBForCalib || gRorGorBForFilterObj != nullptr;
}
// A pack object is being edited: the board world then stays out of the window. One writer: the
// pack editing view as it opens and closes (not built yet: never edited).
extern bool gLivePackEditing;
// The fillet system editor's sheet is shown: the live view rejects the red component then. One
// writer: that sheet as it opens and closes (editor/params/panels/fillet_edit_vuzo.h).
extern bool gFilletSysEditOpened;

// The full live-view step for a window and a job (-1: the previous job; 6: grab and copy only).
void doSGIdle(WindowRef window, short job);
// The job the last live-view step ran with (what job -1 repeats); 0 before the first.
short doSGIdleJob();
// The step for the main window with the active command's job; with job 1 while the stage moves.
void doSGIdle();
void doSGIdle_ForRobot();
// The lighter step: grab, copy into the board world and show it when the view is off screen.
void doSGIdleIdle();
void doSGIdleIdle2();

// Shows a world (null: the board world) in the main window's live view: its tvRect2 rectangle
// into tvRect.
void gWorld2gMainWin(GWorldPtr world);
// Maps a rectangle from tvRect2 to tvRect; 1 when it changed it.
short adjustScaleTvRect2(Rect* rect);

// One object's picture, with its lighting and gain; flag 1 keeps its DOAL world for the
// calibration. 1 when a frame was taken.
short preparPicGet2(OBJHandle obj, short flag);
short preparPicGet(OBJHandle obj);
void endPicGet(short mode);

// The virtual-screen frame swapped in during a whole-board scan, and the rotation display of the
// frame (gFullAngle); the swap's status (0 without scan).
short aidBrightnessIrregularity();

// Copies a pixel map's rectangle into the main window at `to` mapped by adjustScaleTvRect2.
void copyPix2gMainRect(PixMapHandle pixmap, const Rect* from, const Rect* to);

// Test picture and blend overlay.
void doSwitchTestPicture();
void makeBlendMask(const Rect* rect);
void setBlendPicture(const Rect* rect);
void clearBlendPicture();
// The blend picture of the whole source world painted over with the objects drawn into it: an
// object overlay for morphing edits.
void setBlendPictureForMorphing();
void synthesizeOnOff();
// 0 no test picture, 1 present but not blended, 2 blended.
short getSynthesizeStat();

namespace q7n::camera {

// The mouse followed from a press to the release: moves count only while following.
class BlendLevelTrack {
public:
    void press(Point at);
    void move(Point at);
    void release();
    bool following() const { return following_; }
    Point position() const { return position_; }

private:
    bool following_ = false;
    Point position_{};
};

} // namespace q7n::camera

// Follows the mouse until the button is released; nothing else.
void editBrightnessBlendLevel();
// Nothing.
void getBrightnessShade();
