// What the imaging layer, the drawing tools, the image debug window and the paint pattern ask of the
// application.
#include "app/start_up_areas.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "app/app_delegate.h"
#include "app/command_row.h"
#include "app/headless_results.h"
#include "app/main_window_controller.h"
#include "app/main_window_functions.h"
#include "app/shell_operations.h"
#include "app/start_up.h"
#include "app/unbuilt_port.h"
#include "camera/camera_kind.h"
#include "camera/doal_worlds.h"
#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "camera/up_down_cam.h"
#include "camera/vd_video.h"
#include "checks/matching/filters.h"
#include "checks/matching/point_ops.h"
#include "checks/matching/shape_class.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/draw_pass.h"
#include "editor/boardview/zoom_attribute.h"
#include "files/file_hooks.h"
#include "files/variation_menu.h"
#include "imaging/cache/sleep_queue.h"
#include "imaging/fill/solder_paint.h"
#include "imaging/filters/binarise.h"
#include "imaging/labelling/bump_objects.h"
#include "imaging/labelling/draw_tools.h"
#include "imaging/numeric/image_debug.h"
#include "imaging/pixels/picture_worlds.h"
#include "imaging/quartz/picture_handles.h"
#include "imaging/quartz/quartz_text.h"
#include "inspection/angle_world.h"
#include "inspection/board_position.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/markers/robot_markers.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/run/board_counts.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/line_port.h"
#include "inspection/run_results.h"
#include "inspection/view_zoom.h"
#include "machine/extra_axis_unit.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/origin_return.h"
#include "machine/stage_moves.h"
#include "model/imaging_access.h"
#include "model/objects/measure_rejects.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/obj_record.h"
#include "model/objects/platform_access.h"
#include "model/objects/store_hooks.h"
#include "model/panels/stamp_dock.h"
#include "model/settings/block_finding_prefs.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/cell_list.h"
#include "ui/panels/image_debug_window.h"
#include "ui/small_controls.h"

namespace q7n::app {

// The object store's records for the image cache and the bump judgement, and what those reach
// above the image layer: the run's result messages and analysis switch, the matching layer's
// edge picture, the main window, the window toolkit's pictures; the sleep notice's stops.
void registerImagingServices() {
    model::installImagingAccess();
    // The log's questions about objects (the operation log's switch, the attachment listing).
    model::installPlatformAccess();
    auto& labels = labelling::labellingHooks();
    labels.setUniInspectionResultMessage = [](int slot, const char* text) {
        setUniInspectionResultMessage(slot, text);
    };
    labels.analysisOn = [] { return Analysis != 0; };
    labels.forAngleWorld = [](OBJ** obj, GWorldPtr world, short a, short b) {
        return ForAngleWorld(obj, world, a, b);
    };
    labels.zoomToUnZoomRect = [](Rect* r) { ZoomToUnZoomRect(r); };
    labels.unZoomToZoomRect = [](Rect* r) { UnZoomToZoomRect(r); };
    labels.sobel4 = [](vImage_Buffer* buffer) { Sobel4(buffer); };
    labels.getTargetWorld = [](UInt8 lighting, UInt8 zoom) { return GetTargetWorld(lighting, zoom); };
    labels.getDOALRawWorld = [](UInt8 zoom) { return GetDOALRawWorld(zoom); };
    labels.mainWindow = [] { return gMainWin; };
    labels.drawJpegPicture = [](PicHandle picture, const Rect* r) { DrawJpegPicture(picture, r); };
    labels.drawPictureInWorld = [](GWorldPtr world, PicHandle picture, const Rect* r) {
        CGDrawPicture(world, picture, r);
    };
    auto& sleep = hooks::Hooks<cache::SleepHooks>::get();
    sleep.stopCameraStreaming = [] {
        if (VDVideo* camera = GetFrontWindowVideoClass()) camera->VD_ISO_Mode(false);
    };
    sleep.closeHeatUp = [] { CloseHeatUp(); };
    sleep.setHotUnPlugFW = [] { hotUnPlugFW = 1; };
}

// The HS_ tools' calls above the image layer: the camera's zoom state and live video, the
// selected object, the matching layer's operators, the board totals and the application's
// termination. The capture board's gamma tables are not registered: the simulated and V4L2
// cameras have no capture board.
void registerDrawTools() {
    auto& tools = labelling::drawToolHooks();
    tools.getNowDZoom2 = [] { return short(boardview::getNowDZoom2()); };
    tools.doSGIdleIdle = [] { doSGIdleIdle(); };
    tools.selectedObjectRect = [](Rect* r) {
        if (!gSelObj || !*gSelObj) return false;
        *r = (**gSelObj).rect;
        return true;
    };
    tools.equalization = [](vImage_Buffer* buffer) { Equalization(buffer); };
    tools.contrastStretch = [](vImage_Buffer* buffer) { ContrastStretch(buffer); };
    tools.blur = [](vImage_Buffer* buffer, int size) { vImageBlur(buffer, size); };
    // The board totals of the run log hold one count per side: entry 32 for side A, 33 for B.
    tools.pastInspectionCount = [] { return myConfig[kConfigLogFirst + (gSide == 0 ? 0 : 1)]; };
    tools.terminateApplication = [] {
        gQuit = 1;
        terminateApplication();
    };
}

// The image debug list's window, and its filter bench: the selected object, its target picture, the stage,
// the board view's real lengths and the matching layer's morphology.
void registerImageDebugServices() {
    auto& debug = numeric::imageDebugHooks();
    debug.getObjRealLongPoint = [](OBJ** obj) { return getObjRealLongPoint(obj); };
    debug.Aptp = [](long x, long y) { return Aptp(x, y); };
    debug.GetTarget_vImageBuffer = [](UInt8 lighting, UInt8 zoom, Rect r, float angle, vImage_Buffer* out) {
        return GetTarget_vImageBuffer(lighting, zoom, r, angle, out);
    };
    debug.selectedObject = [](numeric::DebugTargetObject* out) {
        if (!gSelObj || !*gSelObj) return false;
        const OBJ& o = **gSelObj;
        out->lighting = o.worldNo;
        out->zoom = (o.flags & kObjFlagZoomed) != 0 ? 1 : 0;
        out->rect = o.rect;
        out->angle = float(o.rollAngle);
        // The mask region moves with the object: it is drawn for the object's own rectangle.
        out->mask = obj::maskRgn(gSelObj);
        out->maskFrame = o.rect;
        return true;
    };
    debug.pixelToRealZoom = [](double pixels, UInt8 zoom) {
        return boardview::pixelToRealZoom(pixels, zoom);
    };
    debug.vImageErode = [](vImage_Buffer* buffer, int k) { vImageErode(buffer, k, k); };
    debug.vImageDilate = [](vImage_Buffer* buffer, int k) { vImageDilate(buffer, k, k); };
    panels::registerImageDebugWindow();
}

// The paint pattern's words and the components it leaves out come from the model, its shape names
// (among the shape samples of the shared list, opened on first use) and the binarisation's blur
// from the matching toolkit; the leave-out places are converted by the inspection run's zoom and
// view conversions.
void registerPastePatternAndBinarise() {
    model::registerSolderPaintSettings();
    model::rejectConversions().toView = [](Rect* r, bool zoomed) {
        RectToViewRect(r, short(zoomed ? 1 : 0));
    };
    model::registerMeasureRejects();
    hooks::Hooks<imaging::SolderPaintHooks>::get().whatShape = [](PixMapHandle map, Rect r, long colour,
                                                                  char* name) {
        OpenShapeClass();
        return WhatShape(map, r, kShapeFamilyShapes, short(colour), name) > 0;
    };
    hooks::Hooks<imaging::BinariseHooks>::get().blur3x3 = [](vImage_Buffer* b) { vImageBlur(b, 3); };
    hooks::Hooks<imaging::BinariseHooks>::get().debugRect = [] { return tvRect; };
}

} // namespace q7n::app
