#include "app/start_up_list.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include <QWidget>

#include "app/cell_buttons.h"
#include "app/command_row.h"
#include "app/customer_display.h"
#include "app/event_dispatch.h"
#include "app/headless_results.h"
#include "app/idle_step.h"
#include "app/idling.h"
#include "app/machine_buttons.h"
#include "app/main_keys.h"
#include "app/main_window_functions.h"
#include "app/menu_dispatch.h"
#include "app/message_line.h"
#include "app/ports_boardview.h"
#include "app/ports_camera.h"
#include "app/ports_inspection.h"
#include "app/ports_machine.h"
#include "app/ports_periphery_fills.h"
#include "app/ports_run.h"
#include "app/ports_run_shell.h"
#include "app/program_commands.h"
#include "app/start_up_areas.h"
#include "app/unbuilt_port.h"

#include "app/app_delegate.h"
#include "app/main_window_controller.h"
#include "app/shell_operations.h"
#include "app/start_up.h"
#include "calibration/calibration.h"
#include "camera/camera_hooks.h"
#include "camera/camera_kind.h"
#include "camera/camera_registration.h"
#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view.h"
#include "camera/rgb_led.h"
#include "camera/up_down_cam.h"
#include "camera/vd_video.h"
#include "camera/z_focus.h"
#include "checks/color/pool_jobs.h"
#include "checks/matching/filters.h"
#include "checks/matching/point_ops.h"
#include "checks/matching/shape_class.h"
#include "checks/matching/shape_profile_search.h"
#include "database/stamp_rows.h"
#include "editor/boardview/board_blocks.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/boardview_registration.h"
#include "editor/boardview/cell_map.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/draw_pass.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/refind.h"
#include "editor/boardview/result_banner.h"
#include "editor/boardview/take_pictures.h"
#include "editor/boardview/view_hooks.h"
#include "editor/boardview/zoom_attribute.h"
#include "files/barcode_change.h"
#include "files/file_hooks.h"
#include "files/model_variation.h"
#include "files/panels/variation_editor.h"
#include "files/panels/variation_frame.h"
#include "files/program_file.h"
#include "files/program_list.h"
#include "files/program_save.h"
#include "files/recent_files.h"
#include "files/stamp_identity.h"
#include "files/stamp_reference_registration.h"
#include "files/uuid_dict_file.h"
#include "files/variation_menu.h"
#include "imaging/cache/cache.h"
#include "imaging/fill/solder_paint.h"
#include "imaging/filters/binarise.h"
#include "imaging/labelling/draw_tools.h"
#include "imaging/labelling/labelling.h"
#include "imaging/numeric/image_debug.h"
#include "imaging/pixels/live_view.h"
#include "imaging/pixels/picture_worlds.h"
#include "imaging/quartz/picture_handles.h"
#include "imaging/quartz/quartz.h"
#include "imaging/quartz/quartz_text.h"
#include "inspection/angle_world.h"
#include "inspection/board_position.h"
#include "inspection/cellaid/cell_aid2.h"
#include "inspection/cellaid/cell_aid_display.h"
#include "inspection/check_one.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/fillet/fillet_hooks.h"
#include "inspection/fillet/fillet_lighting.h"
#include "inspection/judge/code_reading.h"
#include "inspection/marker_kernels.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/markers/marker_picture.h"
#include "inspection/markers/marker_search.h"
#include "inspection/markers/position_aid.h"
#include "inspection/markers/robot_markers.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/results/result_hooks.h"
#include "inspection/run/board_counts.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/end_of_board.h"
#include "inspection/run/filtering.h"
#include "inspection/run/first_object.h"
#include "inspection/run/line_port.h"
#include "inspection/run/run_arming.h"
#include "inspection/run/run_results.h"
#include "inspection/run/run_state.h"
#include "inspection/run/service_tools_port.h"
#include "inspection/run/step_machine.h"
#include "inspection/shell_port.h"
#include "inspection/view_placing.h"
#include "inspection/view_zoom.h"
#include "machine/board_parameters.h"
#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/doors_signals.h"
#include "machine/extra_axis_unit.h"
#include "machine/fixed_positions.h"
#include "machine/loader_channel.h"
#include "machine/loader_hooks.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/machine_registration.h"
#include "machine/modem_line.h"
#include "machine/origin_return.h"
#include "machine/pcb_sensor.h"
#include "machine/stage_moves.h"
#include "model/imaging_access.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/measure_rejects.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/obj_record.h"
#include "model/objects/platform_access.h"
#include "model/objects/store_hooks.h"
#include "model/panels/euro_stamp_list.h"
#include "model/panels/stamp_dock.h"
#include "model/settings/block_finding_prefs.h"
#include "model/settings/settings_hooks.h"
#include "model/settings/sys_config.h"
#include "model/settings/user_levels.h"
#include "model/shell_state.h"
#include "model/stamps/pack_drawing.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/stamp_life_hooks.h"
#include "model/stamps/stamp_store.h"
#include "platform/base/pascal_strings.h"
#include "platform/cocoa/progress_window.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/snapshot_files.h"
#include "platform/qd/view_ports.h"
#include "platform/system/clock.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/cell_list.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/sounds.h"
#include "service/qt_printing.h"
#include "ui/find_program_window.h"
#include "ui/panels/image_debug_window.h"
#include "ui/panels/rgb_led_window.h"
#include "ui/panels/toggle_button.h"
#include "ui/progress_windows.h"
#include "ui/qt_toolkit.h"
#include "ui/shell_port.h"
#include "ui/small_controls.h"
#include "ui/snapshot_panel.h"

namespace q7n::app {

namespace {

// What the inspection run, the cell aid, arming and the markers ask of the shell.
void registerInspectionRunServices() {
    // A program load clears the run's position aid.
    hooks::Hooks<files::InspectionFileHooks>::get().clearPosAid = [] { ::clearPosAid(); };
    // What the cell aid reads of the run and of the live view.
    auto& cellAid = cellaid::cellAidRunHooks();
    cellAid.nowRetry = [] { return gNowReTry != 0; };
    cellAid.moreMoreSlowCapture = [] { return gMoreMoreSlowCapture != 0; };
    // The board view draws cell-aid objects with the cell aid's own symbol, in the port it gives.
    boardview::drawKinds().drawCellType = [](CGrafPtr port, OBJ** obj, Rect r, short, int, int, int) {
        GrafPtr saved = nullptr;
        GetPort(&saved);
        SetPort(port);
        drawCellType(obj, gWorld, r);
        SetPort(saved);
    };
    // What arming a board asks of the shell.
    auto& arming = inspection::armingHooks();
    arming.xc_printf = [](const char* mark) { xc_printf("%s", mark); };
    arming.gStartupWait = [] { return long(gStartupWait); };
    arming.JobIsLastRun = [] { return JobIsLastRun; };
    arming.clearJobIsLastRun = [] { JobIsLastRun = 0; };
    arming.isScreenButtonIsStop = [] { return short(isScreenButtonIsStop); };
    arming.clearScreenButtonIsStop = [] { isScreenButtonIsStop = 0; };
    arming.gEjectTool = [] { return gEjectTool; };
    arming.gotoOrigin = [](long) { ::gotoOrigin(true); };
    arming.unlightEjectButton = [] { hiliteButton(kButtonEject, 0); };
    arming.lightCommandButton = [](short command) { hiliteButton(command, 1); };
    arming.runButtonTimer = [] { return getButtonTimer(kButtonRun) != 0 ? 1L : 0L; };
    arming.switchForUseShutter = [] { switchForUseShutter(); };
    hooks::Hooks<model::PackHooks>::get().analysisMode = [] { return long(Analysis); };
    boardview::cellMapHooks().drawNormalMsg = [] { drawMsg(); };
    boardview::cellMapHooks().finishedCellsJudged = [] { return gDrawCellByBlueAtLeastOneFinsh != 0; };
    // The bulk trigger's start position in board coordinates.
    camera::boardPositionHooks().unAidPosition = [](LongPoint* p) { ::unAidPosition(p); };
    // The side check shows the side it switched to on the side button.
    inspection::firstObjectHooks().showSideButton = [](long side) { hiliteButton(kButtonSide, short(side)); };
    // The stage calibration's corner tables (the settings' reset and the moves' correction) and
    // the marker objects' conversions when programs are loaded and saved.
    markers::registerRobotMarkers();
    markers::registerMarkerObjects();
    hooks::Hooks<files::InspectionFileHooks>::get().switchMarker = [](long side) { switchMarker(side); };
    hooks::Hooks<files::InspectionFileHooks>::get().clearFinsh = [] { ::clearFinsh(); };
    hooks::Hooks<files::InspectionFileHooks>::get().markerAfterLoad = [](MarkerRec* m) {
        markerAfterLoad(m);
    };
    // The marker search: the run's button after a marker failure.
    auto& markerSearch = markers::markerSearchHooks();
    markerSearch.activeRunButton = [] { activeRunButton(); };
    markerSearch.ClearOffsets = [] { ClearOffsets(); };
    // The fillet judgement: the object's filter chain and the NG picture of the run.
    auto& fillet = inspection::fillet::filletHooks();
    fillet.filtering = [](GWorldPtr world, Rect rect, GWorldPtr work, OBJ** obj, long averaging) {
        ::filtering(world, rect, work, obj, averaging);
    };
    fillet.registErrorPic = [](OBJ** obj, GWorldPtr world) { return ::registErrorPic(obj, world); };
    fillet.plainWorld = [](bool zoomed) { return boardview::GetNoRedWorldPtr(zoomed ? 1 : 0); };
    fillet.doalDemonstration = [] { return gDOAL_Demo_Mode != 0 && runContFlag == 2; };
    fillet.addInspectTime = [](UInt32 micros) { gTTLInspectTime = SInt32(UInt32(gTTLInspectTime) + micros); };
    hooks::Hooks<camera::PictureGrabHooks>::get().CaptureRedScreen = [] {
        return ::CaptureRedScreen(gMainWin) != nullptr;
    };
}

// The end of a board lights the command row's buttons and blanks the preview picture.
void registerEndOfBoard() {
    auto& end = inspection::endOfBoardHooks();
    end.brankPreViewPic = [] { boardview::brankPreViewPic(gMainWin); };
    end.invalidatePreview = [] { boardview::invalPreviewRect(); };
    // The stamp list window is hidden while the board ends and shown again with its totals.
    end.hideStampList = [] { ShowHideEuroStampListp_mm(0); };
    end.showStampListTotals = [] {
        UpdateTTLEuroStampList_mm();
        ShowHideEuroStampListp_mm(1);
    };
    // The A/B continuous check goes on with the other side in the main window.
    auto& counts = inspection::boardCountHooks();
    counts.SwitchSide = [](short side) { SwitchSide(side); };
    counts.lightRunButton = [] { activeRunButton(); };
}

// The live view's geometry, owned by the main window, for the camera layer.
void registerLiveViewGeometry() {
    // The camera path opens its worlds before the main window controller exists.
    hooks::Hooks<cocoa::SmallControlHooks>::get().tvRect = [] { return tvRect; };
    auto& live = hooks::Hooks<camera::LiveViewHooks>::get();
    live.tvRect2 = [] { return tvRect2; };
}

// The central idle step, for the toolkit's modal loops and the machine layer's waits.
void registerIdleStep() {
    // The older dialogs' filter runs the wait-loop idle and shows its error report.
    ui::shellPort().idlingErrorMessage = [] { return std::string_view(gSerialIdling_ErrorMessage); };
    auto& machineShell = hooks::Hooks<machine::ShellHooks>::get();
    machineShell.isRunning = [] { return gNowRun != 0; };
    // The machine layer's waits read and set the button row as the idle step does.
    machineShell.findCommandJob = [] { return findCommandJob(); };
}

// The window toolkit's picture handles for the object store and the pack code: JPEG NG
// pictures at the toolkit's quality, turned pictures, JPEG drawing.
void registerPictureHooks() {
    auto& store = hooks::Hooks<model::ObjectStoreHooks>::get();
    store.pictureToJpeg = [](Handle picture) {
        return reinterpret_cast<Handle>(Pic2Jpeg(reinterpret_cast<PicHandle>(picture)));
    };
    store.turnPicture = [](PicHandle picture, float degrees) -> PicHandle {
        if (!picture) return nullptr;
        Rect bounds{};
        QDGetPictureBounds(picture, &bounds);
        return rotationPicture(picture, degrees, turnedFrame(bounds, degrees));
    };
    auto& pack = hooks::Hooks<model::PackHooks>::get();
    pack.makeErrPic = [](GWorldPtr world, Rect r) { return reinterpret_cast<Handle>(MakeErrPic(world, r)); };
}

// What an open alert runs: the wait-loop idle, and the emptying of the controller's receive
// buffer.
void registerAlertServices() {
    auto& alerts = hooks::Hooks<ui::AlertServices>::get();
    alerts.idling = [](short mode) { return Idling3(mode, nullptr, 0); };
    alerts.clearModemBuffer = [] { ::clearModemBuffer(); };

    // The alert object's watch on the controller line, through the machine's one event-line reader.
    alerts.GetModemLen = [] { return ::GetModemLen(); };
    alerts.GetModemLine = [](char* line) {
        return ::GetModemLine(std::span<char, ModemLine::kBytes>(line, ModemLine::kBytes));
    };
    alerts.eventCode = [](std::string_view line) { return machine::parseEventLine(line).letter; };
    alerts.PCBSensor_IsCustom_Brell = [] { return PCBSensor_IsCustom_Brell(); };
    alerts.PCBSensor_IsWaitingInspection = [] { return PCBSensor_IsWaitingInspection(); };
    alerts.PCBSensor_ChangeToRemovePCBState = [] { PCBSensor_ChangeToRemovePCBState(); };
    alerts.DetectPCB = [](short code) { return ::DetectPCB(code); };
    // The line links are told that an alert is open.
    alerts.resultServerAction = [](unsigned action) {
        inspection::linePort().TamoInterface_handleAction(short(action), nullptr);
    };
    alerts.lineControllerEvent = [](short event) {
        hooks::Hooks<machine::ErrorReportHooks>::get().VoskEvent(static_cast<unsigned long>(event), nullptr);
    };
    // A critical alert pauses the machine: the pause button, live video, the loader's frames, the
    // error signal and the buzzer.
    alerts.activeCommandJob = [] { return findCommandJob(); };
    alerts.activePauseButton = [] { activePauseButton(); };
    alerts.GetVelkoraInlineType = [] { return ::GetVelkoraInlineType(); };
    alerts.sendLoaderFrame = [](const char* frame) { return machine::sendLoaderFrame(frame); };
    alerts.MMCBErrorSignal = [](bool on) { return ::MMCBErrorSignal(on); };
    alerts.PatrolLightBuzzerOFF = [] { ::PatrolLightBuzzerOFF(); };
}

// The older windows' event dispatch, for the toolkit's modal loops and the wait-loop idle.
void registerEventDispatch() {
    auto& shell = ui::shellPort();
    shell.eventPass = [](EventRecord& event) { dispatchEvent(event); };
    shell.eventLoop2 = [] { return Boolean(EventLoop2() != nullEvent); };
}

// The program files' save dialog and file-error alert for the image utilities.
void registerPictureWorldServices() {
    auto& bag = hooks::Hooks<pixels::PictureWorldHooks>::get();
    bag.getSaveFileName = [](FSSpec* spec, long, OSType type) {
        return ::getSaveFileName(spec, nullptr, type);
    };
    bag.diskError = [](short err) { return ::diskError(err); };
}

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
    labels.analysisOn = [] { return hooks::Hooks<model::PackHooks>::get().analysisMode() != 0; };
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
    hooks::Hooks<cache::CacheHooks>::get().debugViewPort = []() -> GrafPtr {
        return gMainWin ? GetWindowPort(gMainWin) : nullptr;
    };
    auto& sleep = hooks::Hooks<cache::SleepHooks>::get();
    sleep.stopCameraStreaming = [] {
        if (VDVideo* camera = GetFrontWindowVideoClass()) camera->VD_ISO_Mode(false);
    };
    sleep.closeHeatUp = [] { CloseHeatUp(); };
    sleep.activeStopButton = [] { activeStopButton(); };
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

// The board view's drawing pass reads the shell's state and draws into the main window's layers.
void registerDrawPassState() {
    auto& pass = boardview::passHooks();
    pass.GetMainMode = [] { return short(GetMainMode()); };
    pass.passRunIdle = [] { return gPassRunIdle != 0; };
    pass.crossLocked = [] { return aLockCross != 0; };
    pass.previewRect = [] { return gPreviewRect; };
    pass.layerContext = [](int layer, CGRect* clip) -> CGContextRef {
        CGContextRef c = getCGImageContext(layer);
        if (c && clip) *clip = CGContextGetClipBoundingBox(c);
        return c;
    };
    pass.drawLayerItem = [](int layer) { drawLayerItem(layer); };
}

// Refinding and the filter chain's live test reach the shell: the Stop button held down, the
// debug item with Tab (the encoder's reading then leaves the camera offset alone), the current
// picture, the editor's analysis mode and the preview.
// The result texts of the inspection write on the main window's message line and name the
// inspection in the review pictures.
void registerResultTexts() {
    auto& results = inspection::resultHooks();
    results.drawMsgWithStyle = [](std::string_view text, short size) { drawMsg(text, size); };
    results.clearMsg = [] { drawMsg(); };
    results.getDrawMsgName = [] {
        const char* name = getDrawMsgNamePtr();
        return name ? std::string(name) : std::string();
    };
    results.setMegBuffer = [](std::string_view name) { setMegBuffer(name); };
    results.inspectionNameInForm = [](short mode) { return GetInspectionName(gMainWin, mode); };
}

void registerRefinding() {
    auto& refind = boardview::refindHooks();
    refind.stopPressed = [] { return input::inputState().button() && checkStopButtonArea2(); };
    refind.keepEncoderOffset = [] {
        constexpr int kTabKeyCode = 48;
        return gDrawMsgDebugItem != 0 && input::inputState().keyDown(kTabKeyCode);
    };
    auto& test = boardview::filterTestHooks();
    test.selPicNum = [] { return gSelPicNum; };
    test.preViewPic = [](OBJ** obj, long index) { preViewPic(obj, index); };
}

// The up-down camera and the extra-axis unit: the lift's answers to the layers below, the shell's
// idle step inside their waits, the live view after the Z axis's origin return.
void registerUpDownCamera() {
    camera::registerUpDownCamHooks();
    boardview::viewHooks().existZFocusStamp = [] { return existZFocusStamp() != 0; };
    auto& extraAxis = machine::extraAxisHooks();
    extraAxis.idleLine = [](char* line) { Idling2(0, line); };
    camera::upDownCamHooks().idleStep = [] { return Idling(0); };
    // The z-focus bookings place new objects in the cell the board view shows.
    camera::zFocusHooks().gNowScreenPoint = [] { return gNowScreenPoint; };
}

// The RGB LED window over the camera layer's lights, made on its first opening and kept; and the
// DOAL worlds' message line.
void registerLightingWindows() {
    auto& window = hooks::Hooks<camera::RgbLedWindowHooks>::get();
    static panels::VuzoRGBLEDWindow* shown = nullptr;
    window.openRgbLedWindow = [](panels::RgbLedModel& model) {
        if (shown == nullptr) {
            shown = new panels::VuzoRGBLEDWindow(model);
            shown->onClosed = [] { camera::rgbLedWindowClosed(); };
            if (GWorldPtr strip = GetRGBMeterImage()) {
                PixMapHandle pm = GetGWorldPixMap(strip);
                shown->meter()->setFace(panels::meterFaceFromARGB(
                    reinterpret_cast<const unsigned char*>(GetPixBaseAddr(pm)), 153, 31, GetPixRowBytes(pm)));
                DisposeGWorld(strip);
            }
        }
        shown->showModel();
        shown->show();
        shown->raise();
        return true;
    };
    window.showLevels = [](double red, double green, double blue) {
        if (shown) shown->meter()->setFractions(red, green, blue);
    };
    // The live view's per-step extras: the RGB LED window's meters on the RGB controller board.
    hooks::Hooks<camera::LiveOverlayHooks>::get().idleExtras = [](short) {
        if (gMMCBIs198_RGB != 0) idle_Open_VuzoRGB_LED_Win(gWorld);
    };
}

} // namespace

// The command row, the message line and the machine's button events, for the toolkit, the idle
// step, the model's information line and the program loader.
void registerCommandRow() {
    auto& shell = ui::shellPort();
    shell.drawMsgBlink = [](std::string_view text, short size) { drawMsg_blink(text, size); };

    // The group code shows names on the message line and renumbers groups in block order.
    hooks::Hooks<model::ObjectEditHooks>::get().drawMsg = [](std::string_view text) { drawMsg(text); };

    // The information line of the model: in blue when asked, else in the port's colour.
    hooks::Hooks<model::ObjectEditHooks>::get().drawInfoLine = [](WindowPtr, std::string_view text,
                                                                  bool blue) {
        if (!blue) {
            drawMsg(text);
            return;
        }
        GrafPtr saved = nullptr;
        GetPort(&saved);
        if (gMainWin != nullptr) SetPort(GetWindowPort(gMainWin));
        RGBColor before{};
        GetForeColor(&before);
        const RGBColor kBlue{0, 0, 0xFFFF};
        RGBForeColor(&kBlue);
        drawMsg(text);
        RGBForeColor(&before);
        if (saved != nullptr) SetPort(saved);
    };
    // The side switch draws the A/B cycle picture into itself.
    ui::toggleButtonHooks().DrawABABsequenceX_vuzo = [](QPainter& painter, const QRectF& bounds) {
        DrawABABsequenceX_vuzo(&painter, bounds);
    };
    hooks::Hooks<files::MainWindowFileHooks>::get().showMessageLine = [](std::string_view text) {
        drawMsg(text);
    };
}

void registerWindowToolkit() {
    ui::registerQtToolkit();
    ui::registerQtSnapshots();
    ui::registerQtProgressWindows();
    ui::registerQtSmallControls();
    ui::registerQtFindProgramWindow();
    service::registerQtPrinting();
    registerHeadlessResults(runsWithoutDisplay());
}

void unregisterWindowToolkit() {
    service::unregisterQtPrinting();
    ui::unregisterQtFindProgramWindow();
    ui::unregisterQtSmallControls();
    ui::unregisterQtProgressWindows();
    ui::unregisterQtSnapshots();
    ui::unregisterQtToolkit();
}

// The cell list of the NG list view: the model's guarded memory, the toolkit's click counting and
// the objects' pictures (column 0 the NG picture, column c picture c).
static void registerCellListServices() {
    auto& list = hooks::Hooks<ui::CellListHooks>::get();
    list.memOverCheck = [](long size) { return memOverCheck(size) != 0; };
    list.getDoubleClick = [] { return getDoubleClick() != 0; };
    list.resetClicks = [] { resetClicks(); };
    list.firstPictureBounds = [](OBJ** obj) {
        Rect r{};
        if (obj != nullptr && obj::picSlotCapacity(obj) > 0)
            if (PicHandle pic = obj::picSlot(obj, 0)) QDGetPictureBounds(pic, &r);
        return r;
    };
    list.drawPicture = [](OBJ** obj, short column, const Rect& r) {
        if (obj == nullptr) return;
        if (column == 0) {
            if (Handle ng = obj::errPic(obj)) DrawJpegPicture(reinterpret_cast<PicHandle>(ng), &r);
            return;
        }
        if (column - 1 < obj::picSlotCapacity(obj))
            if (PicHandle pic = obj::picSlot(obj, column - 1)) DrawPicture(pic, &r);
    };
}
namespace {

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

} // namespace

// Packs: brought up to date when the board view draws them or the stamp code changes them, and
// edited in the main window's pack-editing mode.
static void registerPackServices() {
    hooks::Hooks<model::StampLifeHooks>::get().drawSymbolObj = [](OBJ** pack) {
        DrawSymbolObj(nullptr, pack, 0);
    };
    auto& pack = hooks::Hooks<model::PackHooks>::get();
    pack.mainMode = [] { return GetMainMode(); };
    pack.setMainMode = [](long mode) { SetMainMode(mode); };
    pack.clearSelection = [] { boardview::selObj(nullptr); };
    pack.drawMsgAtSize = [](std::string_view text, short size) { drawMsg(text, size); };
    // A pack's children take their pictures with the board view's capture, previewed in the main
    // window.
    pack.doCapture = [](OBJ** obj) { return boardview::doCapture(nullptr, obj) != 0; };
    pack.clearFinshInObj = [](OBJ** obj) { ::clearFinshInObj(obj); };
}

// Stamp identity: every stamp edit renews the stamp's time stamp; a load refreshes the stamps'
// uuids from the program's uuid dictionary file and a save deletes that file; the stamp table's
// rows are read by the database's row reader.
static void registerStampIdentity() {
    hooks::Hooks<model::PackHooks>::get().setTimeStamp = [](OBJ** stamp, long flag) {
        SetTimeStamp(stamp, flag);
    };
    hooks::Hooks<model::StampHooks>::get().setTimeStampForEdit = [](OBJ** stamp, short) {
        SetTimeStamp(stamp, 0);
    };
    auto& db = hooks::Hooks<files::StampDatabaseHooks>::get();
    db.refreshStampUuids = [](const FSSpec& file) {
        updateUUIDFromDictFSSpec(&file, getHeadObjSide(kSideStamp));
    };
    db.deleteDictFile = [](const FSSpec& file) { deleteDictFSSpec(&file); };
    db.pickupStamp = [](sqlite3_stmt* statement, plist::Dict& row) {
        return sql_pickup_stamp(statement, row, false, false);
    };
}

// The recent-file list: every open and save records its program, the program's note and lot
// reach the configuration texts, the barcode number of the loaded program is asked from it, the list file is
// read with the preferences and written with them, and the recent-files menu is built from it.
static void registerRecentFiles() {
    hooks::Hooks<files::ShellFileHooks>::get().addRecentFile = [](const FSSpec& file) {
        AddRecentList(&file);
    };
    hooks::Hooks<files::BarcodeFileHooks>::get().writeNoteLot = [](WindowRef window, short mode) {
        WriteNoteLot2myConfig2(window, mode != 0);
    };
    hooks::Hooks<files::BarcodeFileHooks>::get().hasNumberOfFile = [] { return ::hasNumberOfFile(); };
    // A new program starts with no half-typed keyboard barcode.
    hooks::Hooks<files::BarcodeFileHooks>::get().barcodeReadingReset = [] { ClearBarCodeBuffer(); };
    // The product-number check speaks to the line through the machine's one loader-frame sender.
    auto& line = hooks::Hooks<files::ProductCheckHooks>::get();
    line.inlineConveyor = [] { return ::GetVelkoraInlineType() != 0; };
    line.inlineLinkActive = [] { return ::GetVelkoraInlineType() != 0; };
    line.patrolLight = [](bool on) {
        if (on)
            ::PatrolLightBuzzerON();
        else
            ::PatrolLightBuzzerOFF();
    };
    auto& settings = hooks::Hooks<model::SettingsHooks>::get();
    settings.loadRecentFiles = [] { OpenRecentList(); };
    settings.saveRecentFiles = [] { SaveRecentList(); };
}

// Board barcodes and the program change by barcode: the keyboard reader's codes become the board
// barcode (checked with the MES when it is on), the serial reader and the keyboard-entry panel
// read codes for the idle step, the barcode wait and the run, a lone digit serves as a menu
// shortcut, the opposite side's barcode stamp changes the program, and the customer display
// shows the opened program's note until an inspection starts.
static void registerBarcodeInput() {
    auto& in = hooks::Hooks<files::BarcodeInputHooks>::get();
    in.boardBarcode = [] { return inspection::serviceToolsPort().GetRollPrinterBarCodeNumber(); };
    in.setBoardBarcode = [](const std::string& code) {
        inspection::serviceToolsPort().SetRollPrinterBarCodeNumber(code.c_str());
    };
    in.addBlockBarcode = [](const std::string& code) { linePort().BarcodeReading_AddBarcode(code.c_str()); };
    in.mesAccepts = [](const std::string& code) {
        auto& line = inspection::codeReadingHooks();
        if (!line.getMESEnable() || !line.getMESMode()) return true;
        if (gIsTorva != 1) return line.checkMES(code.c_str()) != 0;
        char order[256] = {};
        const short answer = line.checkTORVA(code.c_str(), order);
        order[255] = 0;
        if (answer == 1) {
            line.SetTorvaOrderID(order);
            return true;
        }
        line.SetTorvaOrderID("");
        if (answer == 2) {
            line.setMESMode(0);
            return true;
        }
        return false;
    };
    in.readSerialBarcode = [] { return machinePort().GetBarCodeFromSerialPort(); };
    in.qdmAvailable = [] { return linePort().ZUREdorivInterface_isAvailable(); };
    in.qdmRequestPermission = [] { linePort().ZUREdorivInterface_GetCheckPermission(); };
    in.exchangeFileFor = [](const std::string& code) { return linePort().xml_reading(code.c_str()); };
    in.openKeyboardPanel = [] { return linePort().Open_BarCodeKeyboard(); };

    machine::loaderHooks().getBarCode_Keyboard = [] { return ::getBarCode_Keyboard(); };
    boardview::bannerHooks().SetBarCodeKeyCode = [](const EventRecord& event) {
        ::SetBarCodeKeyCode(std::uint8_t(event.message & charCodeMask), event.when);
    };
    inspection::boardCountHooks().doOpenFileFromBarcode = [] { return doOpenFileFromBarcode(nullptr); };
    // A code object's text checked against the loaded program's barcode number.
    auto& code = inspection::codeReadingHooks();
    code.MatchNumberOfFile = [](const char* text) { return ::MatchNumberOfFile(text); };
    code.MatchNumberOfFile2 = [](const char* text, short notify) {
        return ::MatchNumberOfFile2(text, notify);
    };
    code.MatchNumberOfFile3 = [](const char* text, short notify, short wait) {
        return ::MatchNumberOfFile3(text, notify, wait);
    };
    // In analysis or a re-check the result goes to the message line only; the MES protocol; the
    // buttons a refused code presses.
    code.analysisOrRecheck = [] { return Analysis != 0 || gRechekStart != 0; };
    code.isTorva = [] { return gIsTorva == 1; };
    inspection::armingHooks().resetCustomerDisplay = [] { ResetFerrodineDisplay(); };
    hooks::Hooks<camera::LiveViewHooks>::get().FerrodineDisplay = [](WindowRef window) {
        return FerrodineDisplay(window);
    };
    auto& display = hooks::Hooks<files::CustomerDisplayHooks>::get();
    display.draw = [](WindowRef, const std::string& message, bool centred) {
        drawCustomerDisplay(message, centred);
    };
    display.buttonPressed = [](WindowRef window) { return customerDisplayButtonPressed(window, tvRect); };
}

// The marking unit's flags and wait, the marking offsets kept up to date by the stamp code, and
// what the bad-marking sequence asks of the run and the shell.
static void registerMarkingServices() {
    boardview::passHooks().getMarkingEdit = [] { return ::getMarkingEdit() != 0; };
    hooks::Hooks<machine::MachineEventHooks>::get().getWaitBadMarkingTime = [] {
        return ::getWaitBadMarkingTime();
    };
    hooks::Hooks<model::StampHooks>::get().updateBadMarkOffset = [](OBJ** obj, Rect oldRect) {
        updateBadMarkingOffset(obj, &oldRect);
    };
    auto& marking = marking::markingHooks();
    marking.getContRun = [] { return short(::getContRun()); };
    marking.previewObject = [](OBJ** obj) { inspection::shellPort().preViewPicWdPic(obj); };
    marking.setScreenButtonIsStop = [](SInt16 stop) { isScreenButtonIsStop = stop; };
    // A remote-control key read during the marking goes to the machine-button handling.
    marking.machineButton = [](const char* line) { serialButton(line, -1); };
}

// The stamp cursor reads the board view's tool, zoom, view rectangle and blend level; the group
// and pack operations switch the stamp palette's updates through the stamps layer; the stamp dock
// answers the idle step.
namespace {
void registerStampCursor() {
    auto& cursor = hooks::Hooks<model::StampCursorHooks>::get();
    cursor.nowTool = [] { return short(gNowTool); };
    cursor.getBlendLevel = [](RGBColor* colour) { return boardview::getBlendLevel(colour); };
    cursor.getZoomUnZoomFrame = [](Rect* r, short zoomed) { boardview::GetZoomUnZoomFrame(r, zoomed); };
    model::registerStampPaletteCalls();
    // The board view draws the cursor outlines itself; it asks for the current stamp through the
    // cursor.
    boardview::selectionHooks().currentStamp = [] { return getShapeObj(1); };
    boardview::selectionHooks().sendStampPaletteObj = [](OBJ** obj) { sendStampPaletteObj(obj); };
    // A stamp picked in the stamp dock takes the stamp tool.
    hooks::Hooks<model::StampDockHooks>::get().selectStampTool = [] { shortCutKeys('7', 0); };
}

// Model variations: the variation menu and its actions, the stop mark of left-out objects, and
// what the variation editor asks of the shell, the machine and the board view.
void registerVariationCommands() {
    boardview::drawKinds().drawVariationObjectFrame = [](CGrafPtr port, Rect bounds, OBJ**, Rect r, int angle,
                                                         int dh, int dv) {
        ::drawVariationObjectFrame(port, &bounds, &r, angle, dh, dv);
    };
    auto& shell = hooks::Hooks<files::VariationShellHooks>::get();
    shell.openEditor = [] { runModelVariationEditor(); };
    shell.openFile = [](const FSSpec& file) {
        FSSpec copy = file;
        doOpen(gMainWin, &copy);
    };
    shell.realPosition = [](OBJ** obj) { return getObjRealLongPoint(obj); };
    shell.selObj = [](OBJ** obj) { boardview::selObj(obj); };
    shell.setPackInObj = [](OBJ** obj) { boardview::setPackInObj(obj); };
    shell.refreshLiveView = [] { doSGIdle(gMainWin, 6); };
    shell.updateMap = [] { updateMap(); };
    shell.setCursorUse = [](short use) { gCursorUse = use; };
}
} // namespace

// Programs kept in memory: the loader asks whether a file is kept and drops its kept copy, the
// recent list hands on barcode numbers and makes the list at start-up, the information line
// counts their memory, the programs menu is built from them, and their switches flush the main
// window, beep and ask the shell's save questions.
static void registerKeptPrograms() {
    auto& kept = hooks::Hooks<files::KeptProgramsFileHooks>::get();
    kept.findProgNode = [](const FSSpec& file) {
        return FindProgNode(fromPascal(file.name).c_str()) != nullptr;
    };
    kept.deleteProgNode = [](const FSSpec& file) { DeleteProgNode(&file); };
    kept.attendBarCodeNumber = [](const std::string& name, const std::string& number) {
        AttendBarCodeNumber(name.c_str(), number.c_str());
    };
    kept.openPLList = [] { OpenProgListClass(true); };
    hooks::Hooks<model::ObjectEditHooks>::get().keptProgramsSize = [] {
        return std::int64_t(GetProgKeepSize());
    };
    auto& list = hooks::Hooks<files::ProgListHooks>::get();
    list.flushMainWindow = [](WindowRef window) { doFlush(window); };
    list.beep = [] { ::sysbeep(); };
    list.offerSave = [](WindowRef window) { return saveBefor(window); };
    // Save As: the save with no file name asks for one.
    list.saveAs = [](WindowRef window) {
        FSSpec target = gFs;
        target.name[0] = 0;
        return doSave(window, &target) == 1;
    };
}

// Model variations: the loader's and the writer's calls, and the main window's title naming the
// applied variation (none: the program's own title again).
static void registerModelVariations() {
    auto& variations = hooks::Hooks<files::VariationFileHooks>::get();
    variations.isVariationFile = [](FSSpec& file, FSSpec* program) {
        return files::isVariationFile(&file, program) != 0;
    };
    variations.loadVariationFile = [](const FSSpec& file) { files::loadVariationFile(&file); };
    variations.closeVariation = [] { files::closeVariationFile(); };
    variations.addObjectId = [](OBJ** obj) { files::addObjectId(obj); };
    variations.saveVariationFile = [](const FSSpec& before, const FSSpec& now) {
        files::saveVariationFile(&before, &now);
    };
    hooks::Hooks<files::VariationWindowHooks>::get().setDisplayTitle =
        [](const std::optional<std::string>& title) {
            QWidget* window = getMainNSWindow();
            if (window == nullptr) return;
            if (title)
                window->setWindowTitle(QString::fromStdString(*title));
            else
                mainWindowTitle();
        };
}

void registerStartUp() {
    registerMatchingStartUp();
    camera::registerPoolJobs();
    color::registerPoolJobs();
    // The model's pack judgement checks each child with the run's per-object check.
    inspection::registerPackChecks();
    inspection::registerObjectChecks();
    registerJudgementStartUp();
    // Contexts over ports and the painters that let the newer views' routines draw into them.
    quartz::registerQuartz();
    // Services of the subsystems to the shell and the toolkit.
    machine::registerServices();
    registerMachinePorts();
    camera::registerServices();
    registerCameraPorts();
    registerLiveViewGeometry();
    registerUpDownCamera();
    registerDrawPassState();
    registerLotControlStartUp();
    boardview::registerServices();
    registerBoardviewPorts();
    registerPeripheryFills();
    registerRunShellPorts();
    registerRefinding();
    registerResultTexts();
    registerMainWindowStartUp();
    // The editing tools: borrowed stamp pictures for the object store, the stamp code and the
    // program load.
    files::registerStampReferencePictures();
    registerInspectionRunServices();
    registerInspectionPorts();
    registerEndOfBoard();
    registerRunPorts();
    registerIdleStep();
    registerPictureHooks();
    registerPackServices();
    registerStampIdentity();
    registerRecentFiles();
    registerKeptPrograms();
    registerBarcodeInput();
    registerCellListServices();
    registerAlertServices();
    registerEventDispatch();
    registerPictureWorldServices();
    registerLightingWindows();
    registerCommandRow();
    registerProgramCommands();
    // The block finders' limits live in the preference record.
    model::registerBlockFindingSettings();
    registerImagingServices();
    registerDrawTools();
    registerImageDebugServices();
    registerPastePatternAndBinarise();
    registerMarkingServices();
    registerStampCursor();
    registerBoardSizeStartUp();
    registerVariationCommands();
    registerStampListStartUp();
    registerUpperAnswersStartUp();
    registerModelVariations();
}

} // namespace q7n::app
