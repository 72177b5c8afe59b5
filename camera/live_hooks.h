// What the camera path asks of the layers above it: the main window's live-view geometry and the
// drawing the live view lays over the board world (objects, grid, cross line, screen map, result
// ...), each by the subsystem that owns it. Until the owners register, the geometry is the
// starting live view (320 x 240 at (20, 20)) and nothing is drawn over the picture, as on a
// machine without those windows.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

struct OBJ;

namespace q7n::camera {
class Digitiser;
}

namespace q7n::camera {

struct LiveViewHooks {
    static constexpr const char* kHookBag = "camera.liveView";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The rectangle of the board world shown in the live view is tvRect2 (camera/live_view_step.h);
    // the live-view rectangle itself is asked of the small controls' bag
    // (platform/cocoa/small_controls.h).
    // The job of the active toolbar command is asked of the machine's shell bag
    // (machine/machine_hooks.h).
    // The customer display is asked of the program files (files/barcode_change.h).
    // The video settings dialog over the digitiser's picture controls: 0 confirmed, -128 cancelled,
    // any other value a failure. Without a window toolkit there is no dialog: cancelled.
    Slot<OSErr()> videoSettingsDialog{"videoSettingsDialog", [] { return OSErr(-128); }};
    // Whether the fillet system editor's sheet is shown, and the board view's cell-aid debug
    // switch, are read of gFilletSysEditOpened and gDebugCellAid2 (camera/live_view_step.h).
    // The cell-aid debugger that shows an object's debug picture for a frame world. Until
    // registered: no debugging.
    Slot<void(OBJ** obj, GWorldPtr world)> DebugCellAid2{"DebugCellAid2", [](OBJ**, GWorldPtr) {}};
    // One colour channel of the rectangle shown when the operator chose one (asked while
    // channelPickRequested, camera/live_view_step.h); 1 when it changed the world. Until
    // registered: no channel is chosen.
    Slot<short(GWorldPtr world, Rect rect)> doRorGorB{"doRorGorB", [](GWorldPtr, Rect) { return short(0); }};
    // While a whole-board map gives the live frames (virtualScreenServes, camera/virtual_screen.h),
    // the map's view in place of the live frame; its status. Until registered: 0.
    Slot<short()> swap2VRScreen{"swap2VRScreen", [] { return short(0); }};
    // Refreshes the image information panel when it is shown; whether it is. Until registered: no
    // panel.
    Slot<Boolean()> IsImageInfo_Win{"IsImageInfo_Win", [] { return Boolean(false); }};
    // Draws the program's objects into a world (the overlay left for morphing edits).
    Slot<void(GWorldPtr world)> drawObjToWorld{"drawObjToWorld", [](GWorldPtr) {}};
    // The IEEE-1394 camera's format and mode, chosen once each time the camera path opens; the
    // choice made (calibration/fw_modes.h). Until registered: the camera keeps the mode it runs.
    Slot<short(q7n::camera::Digitiser* component)> choiceFWModes{
        "choiceFWModes", [](q7n::camera::Digitiser*) { return short(0); }};
    // Whether the camera calibration window is open is read of gFWCalibOpened (camera/live_capture.h).
    // Closes the overlay the area checks outside a run painted on (while areaOverlayUp,
    // camera/live_view_step.h), when it has served. No area check: nothing to close.
    Slot<void()> ifNeedCloseOverlayWindow{"ifNeedCloseOverlayWindow", [] {}};
};

// The live view's overlays, at the moments of the step that draws them. Each receives the job of
// the step. Whether a pack object is being edited (the board world then stays out of the window) is
// read of gLivePackEditing (camera/live_view_step.h).
struct LiveOverlayHooks {
    static constexpr const char* kHookBag = "camera.liveOverlays";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The frame is in the board world: the overlays under the blend picture, in this order: the
    // absorption stamp (job 2), the step's extras, the grid, the objects, the stereo area and the
    // cross line (jobs 2 and 3).
    Slot<void(short job)> frameInBoard{"frameInBoard", [](short) {}};
    // The blend picture is over the frame: the screen map and the inspection result, in this
    // order.
    Slot<void(short job)> frameBlended{"frameBlended", [](short) {}};
    // The objects alone, when the board world is shown again over the editing screen.
    Slot<void(short job)> objects{"objects", [](short) {}};
    // The board world is shown: the pack being edited or the filter editor's selection outlined.
    Slot<void(short job)> outlinePackOrSelection{"outlinePackOrSelection", [](short) {}};
    // Whether the red frame of the side-lamp fixed-frame mode becomes the primary one (the
    // channel-pick window's choice).
    Slot<bool()> redFrameIsPrimary{"redFrameIsPrimary", [] { return false; }};
};

} // namespace q7n::camera

extern template class q7n::hooks::Hooks<q7n::camera::LiveViewHooks>;
extern template class q7n::hooks::Hooks<q7n::camera::LiveOverlayHooks>;

namespace q7n::camera {

// What an object's picture grab asks of the camera calibration: the object's temporary lighting,
// gain and shutter (true when anything changed), its undoing and the red-screen capture of the
// inspection run (true when the red frame landed in the primary frame world). Until registered: no
// temporary calibration.
struct PictureGrabHooks {
    static constexpr const char* kHookBag = "camera.pictureGrab";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    Slot<bool(OBJ** obj)> SetTempCalibrateForObj{"SetTempCalibrateForObj", [](OBJ**) { return false; }};
    Slot<void(short mode)> RestoreTempCalibrate{"RestoreTempCalibrate", [](short) {}};
    Slot<bool()> CaptureRedScreen{"CaptureRedScreen", [] { return false; }};
    // The camera's real gain, sharpness and saturation into the standard set, once the stored video
    // settings are applied.
    Slot<void()> SetRealVDvalueToSyscon2{"SetRealVDvalueToSyscon2", [] {}};
};

} // namespace q7n::camera

extern template class q7n::hooks::Hooks<q7n::camera::PictureGrabHooks>;
