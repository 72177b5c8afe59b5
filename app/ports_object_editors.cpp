#include "app/ports_object_editors.h"

#include "app/unbuilt_port.h"
#include "camera/live_hooks.h"
#include "camera/panels/z_windows.h"
#include "checks/chip/lead_gap_hooks.h"
#include "checks/chip/panels/chip_parts.h"
#include "checks/chip/panels/pick_up_lead.h"
#include "checks/color/panels/colour_code_window.h"
#include "checks/color/panels/solder_bridge_setting.h"
#include "checks/learndiff/hist_editor_entry.h"
#include "checks/learndiff/panels/hist_editor_window.h"
#include "checks/matching/panels/barcode_gray_panel.h"
#include "checks/matching/panels/ocr_setting_panel.h"
#include "checks/measure/area_editor_bag.h"
#include "checks/measure/area_rendering.h"
#include "checks/measure/panels/flexi_panel.h"
#include "checks/measure/panels/solder_ball_panel.h"
#include "checks/stampkinds/panels/bump_panel.h"
#include "checks/stampkinds/panels/doughnut_panel.h"
#include "checks/stampkinds/panels/matrix_panel.h"
#include "checks/stampkinds/panels/scratch_panel.h"
#include "checks/stampkinds/panels/slit_width_panel.h"
#include "checks/stampkinds/panels/through_hole_panel.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/editor_dispatch.h"
#include "editor/boardview/mouse_down.h"
#include "editor/params/filter_params.h"
#include "editor/params/panels/area_vuzo.h"
#include "editor/params/panels/edit_cell_aid_area.h"
#include "editor/params/panels/edit_filter.h"
#include "editor/params/panels/fillet_edit_vuzo.h"
#include "editor/params/panels/histogram_win.h"
#include "editor/params/panels/ic_gap.h"
#include "editor/params/panels/image_info_win.h"
#include "editor/params/panels/pack_judge_control.h"
#include "editor/tools/panels/cell_aid_percent.h"
#include "imaging/fill/color_markers.h"
#include "inspection/marking/review_editor.h"
#include "inspection/shell_port.h"
#include "model/objects/obj_lists.h"
#include "model/panels/stamp_dock.h"
#include "ui/modal_dialog.h"
#include "ui/panels/input_panels.h"
#include "ui/panels/my_ditl.h"

namespace q7n::app {

// Slots left at their defaults have no window in this system: the 3D setting window, the
// angled-camera stamp window and the 3D cell aid's image level.
void registerObjectEditors() {
    auto& p = boardview::editorDispatchPort();
    p.doSetObjFilter = [](WindowRef window, OBJ** obj, short thisOnly) {
        return params::doSetObjFilter(window, obj, thisOnly);
    };
    p.doSameLastFilter = [](OBJ** obj) { params::doSameLastFilter(obj); };
    p.getFilterMemObj = [] { return params::getFilterMemObj(); };
    p.EditFilter_Close = [](int code) { params::EditFilter_Close(code); };
    p.isEditFilter_debuggingMode = [] { return params::isEditFilter_debuggingMode(); };
    p.OpenFilletEdit = [](OBJ** obj, long option) {
        return Boolean(params::Open_FilletEditVuzo(obj, int(option)));
    };
    boardview::drawKinds().isFilletEdit = [] { return params::isFilletEdit(); };

    // The histogram command opens the image information panel in its full view; the live view
    // refreshes it while it is shown.
    hooks::Hooks<imaging::ImageInfoHooks>::get().openImageInfoWin = [](OpaqueGrafPtr*) {
        return short(params::Open_ImageInfo_Win(nullptr));
    };
    hooks::Hooks<camera::LiveViewHooks>::get().IsImageInfo_Win = [] { return params::IsImageInfo_Win(); };

    // The solder-paste area editor opens on the board view's current object and follows it.
    auto& area = measure::areaEditorHooks();
    area.OpenAreaMeasureClass = [] { params::Open_AreaVuzo(gSelObj); };
    area.CloseAreaMeasureClass = [] { params::Close_AreaVuzo(); };
    area.DisposeAreaMeasureClass = [] {
        params::Close_AreaVuzo();
        DisposeAreaMeasureWorlds();
    };
    area.GetAreaMeasureClass = [] { return params::is_AreaVuzo() ? 1L : 0L; };
    area.isAreaMeasureWindowOpend = [] { return params::is_AreaVuzo(); };
    area.GetTempSolderParm = [](SolPasteParam* out) {
        if (!params::is_AreaVuzo()) return false;
        params::GetTempSolderParmVuzo(out);
        return true;
    };
    // The stamp candidates window is filled by the teaching panels (registerTeachPanels).
    p.OpenPackJudgeVuzo = [](OBJ** pack) { return short(params::OpenPackJudgeVuzo(pack)); };
    // A press on a pack member edits it in its pack's place.
    boardview::mouseDownHooks().editObjectFilter_PackInObj = [](OBJ** child) {
        return params::editObjectFilter_PackInObj(child, nullptr);
    };

    p.Open_Doughnut_Win = [](OBJ** obj) { return Open_Doughnut_Win(obj); };
    p.Open_SlitWidth_Win = [](OBJ** obj) { return Open_SlitWidth_Win(obj); };
    p.Open_Scratch_Win = [](OBJ** obj) { return Open_Scratch_Win(obj); };
    p.Open_Matrix_Win = [](OBJ** obj) { return Open_Matrix_Win(obj); };
    p.Open_C4Bump_Win = [](OBJ** obj) { return Open_C4Bump_Win(obj); };
    p.Open_ChipParts_Win = [](OBJ** obj) { return Open_ChipParts_Win(obj); };
    p.Open_PickUpLead = [](OBJ** obj) { return Open_PickUpLead(obj); };
    p.openOCRSetting = [](OBJ** obj, int option) { return openOCRSetting(obj, option); };
    p.openColorCodeWindow = [](OBJ** obj) { return openColorCodeWindow(obj); };
    p.openSolderBridgeSetting = [](OBJ** obj, int option) { return openSolderBridgeSetting(obj, option); };
    p.ThroughHole_OpenEditor = [](OBJ** obj, int option) { return ThroughHole_OpenEditor(obj, option); };
    p.editSloderBallType = [](OBJ** obj) { return editSloderBallType(obj); };
    p.Open_FlexiPCB_Win = [](OBJ** obj) { return Open_FlexiPCB_Win(obj); };
    // The histogram decision editor runs as a modal dialog for the board view.
    p.Open_VuzoHistDe = [](OBJ** obj) {
        learndiff::setHistdeNeedDialogType(1);
        return learndiff::Open_VuzoHistDe(obj);
    };
    p.Open_zFocusStampSetting_Win = [](OBJ** obj) { return camera::Open_zFocusStampSetting_Win(obj); };
    p.Open_zAutoFocusStampSetting_Win = [](OBJ** obj) {
        return camera::Open_zAutoFocusStampSetting_Win(obj);
    };
    // The code picture editor works on the selected object, which is the one being edited.
    p.OpenQRPicEdit = [](OBJ**) { OpenQRPicEdit(); };
    p.SetMarkPenLiftUpStroke = [](OBJ** obj) { return ui::SetMarkPenLiftUpStroke(obj); };

    p.OpenHistogramWin = [](OBJ** obj) { params::OpenHistogramWin(obj); };
    // The false-report editor widens a histogram object's window on the live picture.
    marking::reviewEditorHooks().HistogramAutoAdjust = [](OBJ** obj) { params::HistogramAutoAdjust(obj); };
    // The lead-gap check's editor entry.
    chip::leadGapHooks().Open_IC_GAP = [](OBJ** obj) { return params::Open_IC_GAP(obj); };
    // The board view's object-filter command on a cell-aid object.
    inspection::shellPort().Open_EditCellAidArea = [](OBJ** obj) {
        return long(params::Open_EditCellAidArea(obj));
    };
    // Its menu's "Alt percent." item opens the editing tools' percentage panel.
    params::cellAidEditorHooks().Open_HS_CellAidAidPercent_Win = [] {
        edit::Open_HS_CellAidAidPercent_Win(nullptr);
    };

    p.InPutNumber = [](long value, Point where) { return ui::InPutNumber(value, where); };
    p.doPopUpMenu_cocoa = [](const char* items, SInt32 ticked) {
        return ui::doPopUpMenu_cocoa(items, ticked);
    };
}

} // namespace q7n::app
