// What the run, its end of board, the idle step, the result texts, the marking and the barcode input ask of
// the application.
#include "app/start_up_areas.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "app/cell_buttons.h"
#include "app/command_row.h"
#include "app/customer_display.h"
#include "app/headless_results.h"
#include "app/idle_step.h"
#include "app/idling.h"
#include "app/machine_buttons.h"
#include "app/main_my_view.h"
#include "app/main_window_controller.h"
#include "app/menu_dispatch.h"
#include "app/message_line.h"
#include "app/program_commands.h"
#include "app/shell_operations.h"
#include "app/start_up.h"
#include "app/unbuilt_port.h"
#include "camera/camera_hooks.h"
#include "camera/doal_lighting.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/rgb_led.h"
#include "camera/up_down_cam.h"
#include "checks/matching/filters.h"
#include "checks/matching/panels/barcode_gray_panel.h"
#include "checks/matching/point_ops.h"
#include "editor/boardview/cell_map.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/result_banner.h"
#include "editor/boardview/zoom_attribute.h"
#include "files/barcode_change.h"
#include "files/file_hooks.h"
#include "files/variation_menu.h"
#include "imaging/formats/argb_images.h"
#include "imaging/labelling/draw_tools.h"
#include "imaging/numeric/image_debug.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/picture_worlds.h"
#include "inspection/cellaid/cell_aid2.h"
#include "inspection/cellaid/cell_aid_display.h"
#include "inspection/fillet/fillet_hooks.h"
#include "inspection/fillet/fillet_lighting.h"
#include "inspection/filtering.h"
#include "inspection/judge/code_reading.h"
#include "inspection/marker_kernels.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/markers/marker_picture.h"
#include "inspection/markers/marker_search.h"
#include "inspection/markers/position_aid.h"
#include "inspection/markers/robot_markers.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/marking/marking_settings_dialog.h"
#include "inspection/marking/recheck_drawing.h"
#include "inspection/marking/recheck_hooks.h"
#include "inspection/marking/review_editor.h"
#include "inspection/results/result_hooks.h"
#include "inspection/review_port.h"
#include "inspection/run/board_counts.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/end_of_board_hooks.h"
#include "inspection/run/first_object.h"
#include "inspection/run/line_port.h"
#include "inspection/run/run_arming.h"
#include "inspection/run/service_tools_port.h"
#include "inspection/run/step_machine.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "machine/barcode_reader.h"
#include "machine/controller_events.h"
#include "machine/doors_signals.h"
#include "machine/loader_channel.h"
#include "machine/loader_hooks.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/mmcb_panel.h"
#include "machine/modem_line.h"
#include "machine/pcb_sensor.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_record.h"
#include "model/settings/settings_hooks.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "model/stamps/pack_drawing.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_hooks.h"
#include "platform/base/pascal_strings.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/cocoa/progress_window.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/gport.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/dialog_items.h"
#include "review/review_windows.h"
#include "ui/dialog_routing.h"
#include "ui/find_program_window.h"
#include "ui/panels/image_debug_window.h"
#include "ui/panels/rgb_led_window.h"
#include "ui/panels/toggle_button.h"
#include "ui/qt_images.h"
#include "ui/qt_toolkit.h"
#include "ui/shell_port.h"
#include "ui/window.h"

namespace q7n::app {
namespace {

// The object's first picture (the one it is judged against) as the preview area takes it,
// unturned; a null image when it has none, which the preview shows as its empty background.
QImage objectPreviewImage(OBJ** obj) {
    if (obj == nullptr || *obj == nullptr || obj::picSlotCapacity(obj) <= 0) return {};
    return ui::qImageOfNSImage(Pic2NSImage_Angle(obj::picSlot(obj, 0), 0.0f));
}

} // namespace

// What the inspection run, the cell aid, arming and the markers ask of the shell.
void registerInspectionRunServices() {
    // The run shows the picture of the object it judges in the preview area (outside high speed).
    inspection::shellPort().preViewPicWdPic = [](OBJ** obj) { preViewPicWdPic(objectPreviewImage(obj)); };
    // A program load clears the run's position aid.
    hooks::Hooks<files::InspectionFileHooks>::get().clearPosAid = [] { ::clearPosAid(); };
    // What the cell aid reads of the run and of the live view.
    auto& cellAid = cellaid::cellAidRunHooks();
    cellAid.nowRetry = [] { return gNowReTry != 0; };
    cellAid.moreMoreSlowCapture = [] { return gMoreMoreSlowCapture != 0; };
    // What arming a board asks of the shell.
    auto& arming = inspection::armingHooks();
    arming.xc_printf = [](const char* mark) { xc_printf("%s", mark); };
    arming.JobIsLastRun = [] { return JobIsLastRun; };
    arming.clearJobIsLastRun = [] { JobIsLastRun = 0; };
    arming.isScreenButtonIsStop = [] { return short(isScreenButtonIsStop); };
    arming.clearScreenButtonIsStop = [] { isScreenButtonIsStop = 0; };
    arming.gEjectTool = [] { return gEjectTool; };
    arming.unlightEjectButton = [] { hiliteButton(kButtonEject, 0); };
    arming.lightCommandButton = [](short command) { hiliteButton(command, 1); };
    arming.runButtonTimer = [] { return getButtonTimer(kButtonRun) != 0 ? 1L : 0L; };
    arming.switchForUseShutter = [] { switchForUseShutter(); };
    hooks::Hooks<model::PackHooks>::get().analysisMode = [] { return long(Analysis); };
    boardview::cellMapHooks().drawNormalMsg = [] { drawMsg(); };
    boardview::cellMapHooks().finishedCellsJudged = [] { return gDrawCellByBlueAtLeastOneFinsh != 0; };
    // The cell map's buttons, its edit menu and the tool group of the main window.
    auto& cellMap = boardview::cellMapHooks();
    cellMap.getButtonInactive = [](short n) { return getButtonInactive(n); };
    cellMap.setButtonInactive = [](short n, bool inactive) { setButtonInactive(n, inactive); };
    cellMap.getCellEditGroupHiliteItem = [] { return getCellEditGroupHiliteItem(); };
    cellMap.MapEditButton = [](Point where) { return MapEditButton(where); };
    cellMap.hiliteGroupButton = [](short n) { hiliteButton(n, 1); };
    cellMap.popUpCellEditMenu = [](Point where, bool arrange) { return popUpCellEditMenu(where, arrange); };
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
    // The fillet judgement: the plain world and the DOAL demonstration (its filter chain is filled
    // with the colour checks', app/ports_color.cpp).
    auto& fillet = inspection::fillet::filletHooks();
    fillet.doalDemonstration = [] { return gDOAL_Demo_Mode != 0 && runContFlag == 2; };
    hooks::Hooks<camera::PictureGrabHooks>::get().CaptureRedScreen = [] {
        return ::CaptureRedScreen(gMainWin) != nullptr;
    };
}

// The end of a board lights the command row's buttons and blanks the preview picture.
void registerEndOfBoard() {
    auto& end = inspection::endOfBoardHooks();
    end.brankPreViewPic = [] { boardview::brankPreViewPic(gMainWin); };
    end.invalidatePreview = [] { boardview::invalPreviewRect(); };
    // The A/B continuous check goes on with the other side in the main window.
    auto& counts = inspection::boardCountHooks();
    counts.SwitchSide = [](short side) { SwitchSide(side); };
    counts.lightRunButton = [] { activeRunButton(); };
}

// The central idle step, for the toolkit's modal loops and the machine layer's waits.
void registerIdleStep() {
    // The older dialogs' filter runs the wait-loop idle and shows its error report.
    ui::shellPort().idlingErrorMessage = [] { return std::string_view(gSerialIdling_ErrorMessage); };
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
}

namespace {

// The camera view's overlay layer 3 drawn afresh: a clear image of the layer's size that the
// layer's drawing (the on-screen button) fills, then shown as the layer's contents.
void redrawCameraViewLayer3() {
    MainMyView* view = myMainWinQ7N != nullptr ? myMainWinQ7N->getMainMyView(2) : nullptr;
    MainMyViewLayer* layer = view != nullptr ? view->sublayer("3") : nullptr;
    if (layer == nullptr) return;
    const long w = long(layer->frame.size.width), h = long(layer->frame.size.height);
    CGImageRef image = cg::createImage(w, h, std::size_t(w) * 4);
    if (image == nullptr) return;
    if (CGContextRef c = getCGImageContext(image)) {
        view->drawLayer(*layer, c);
        CGContextRelease(c);
    }
    view->setLayerContents(*layer, image);
    CGImageRelease(image);
}

} // namespace

// The marking unit's flags and wait, the marking offsets kept up to date by the stamp code, and
// what the bad-marking sequence asks of the run and the shell.
void registerMarkingServices() {
    hooks::Hooks<machine::MachineEventHooks>::get().getWaitBadMarkingTime = [] {
        return ::getWaitBadMarkingTime();
    };
    hooks::Hooks<model::StampHooks>::get().updateBadMarkOffset = [](OBJ** obj, Rect oldRect) {
        updateBadMarkingOffset(obj, &oldRect);
    };
    auto& marking = marking::markingHooks();
    marking.setScreenButtonIsStop = [](SInt16 stop) { isScreenButtonIsStop = stop; };
    // A remote-control key read during the marking goes to the machine-button handling.
    marking.machineButton = [](const char* line) { serialButton(line, -1); };
    // The marking settings: the "NG marking set..." menu item and the controller board panel open
    // the settings panel; its test marking is answered by the inspection run, which also gives the
    // marking's end flag (while it is set, copies into the main window leave out the view's redraw).
    machine::mmcbPanelHooks().badMarkingSetting = [] { ::badMarkingSetting(gMainWin); };
    marking::registerTestMarking();
    // The older settings dialog: 'show' to the overlay companion when it is open, and the window
    // toolkit's select routine, window parts, close-box tracking and drag.
    marking.overlayCommand = [](UInt32 command) {
        if (review::gOpenedOverLayWinQ7N) boardview::bannerHooks().MessageSend_Command(command);
    };
    marking.myDialogSelect = [](const EventRecord* event, DialogPtr* dialog, short* item) {
        return ::myDialogSelect(event, dialog, item);
    };
    marking.FindWindow = [](Point where, WindowRef* window) { return ::FindWindow(where, window); };
    marking.TrackGoAway = [](WindowRef window, Point where) {
        return ui::windowFrameworkHooks().trackBox(window, where, inGoAway);
    };
    marking.DragReferencedWindow = [](WindowRef window, Point start) {
        ::DragReferencedWindow(window, start, nullptr);
    };
    // A controller error during a remote review is shown to the partner on the review picture.
    hooks::Hooks<machine::ErrorReportHooks>::get().SendErrorToLAN = [](std::string_view text) {
        ::SendErrorToLAN(std::string(text).c_str());
    };
    // The review's on-screen button lives on the camera view's overlay layer 3.
    marking::recheckHooks().redrawViewLayer3 = redrawCameraViewLayer3;
}

// Board barcodes and the program change by barcode: the keyboard reader's codes become the board
// barcode (checked with the MES when it is on), the serial reader and the keyboard-entry panel
// read codes for the idle step, the barcode wait and the run, a lone digit serves as a menu
// shortcut, the opposite side's barcode stamp changes the program, and the customer display
// shows the opened program's note until an inspection starts.
void registerBarcodeInput() {
    auto& in = hooks::Hooks<files::BarcodeInputHooks>::get();
    in.boardBarcode = [] { return q7n::machine::barcodeReaderHooks().GetRollPrinterBarCodeNumber(); };
    in.setBoardBarcode = [](const std::string& code) {
        q7n::machine::barcodeReaderHooks().SetRollPrinterBarCodeNumber(code.c_str());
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
    in.readSerialBarcode = [] { return ::GetBarCodeFromSerialPort(); };
    in.qdmAvailable = [] { return linePort().ZUREdorivInterface_isAvailable(); };
    in.qdmRequestPermission = [] { linePort().ZUREdorivInterface_GetCheckPermission(); };
    in.exchangeFileFor = [](const std::string& code) { return linePort().xml_reading(code.c_str()); };
    in.openKeyboardPanel = [] { return linePort().Open_BarCodeKeyboard(); };

    inspection::boardCountHooks().doOpenFileFromBarcode = [] { return doOpenFileFromBarcode(nullptr); };
    auto& code = inspection::codeReadingHooks();
    // In analysis or a re-check the result goes to the message line only; the MES protocol; the
    // buttons a refused code presses.
    code.analysisOrRecheck = [] { return Analysis != 0 || gRechekStart != 0; };
    code.isTorva = [] { return gIsTorva == 1; };
    auto& display = hooks::Hooks<files::CustomerDisplayHooks>::get();
    display.draw = [](WindowRef, const std::string& message, bool centred) {
        drawCustomerDisplay(message, centred);
    };
    display.buttonPressed = [](WindowRef window) { return customerDisplayButtonPressed(window, tvRect); };
}

} // namespace q7n::app
