// Fills the ports of the board view and the matching checks with the subsystems above them, and
// the shell's own slots that the board view, the picture search and the lot control answer.
#include "app/ports_boardview.h"

#include "camera/field_capture.h"

#include "checks/led/lot_control.h"
#include "checks/matching/boardview_port.h"
#include "checks/matching/code39.h"
#include "checks/matching/inspection_port.h"
#include "checks/matching/picture_search.h"
#include "checks/matching/replace_color.h"
#include "editor/boardview/board_blocks.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/cell_capture.h"
#include "editor/boardview/draw_pass.h"
#include "editor/boardview/draw_support.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/find_areas.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/frame_shapes.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/refind.h"
#include "editor/boardview/result_banner.h"
#include "editor/boardview/run_blocks.h"
#include "editor/boardview/take_pictures.h"
#include "editor/boardview/zoom_attribute.h"
#include "inspection/run/run_results.h"
#include "model/shell_state.h"
#include "ui/message_window.h"
#include "ui/services/board_view_services.h"
#include "ui/services/led_services.h"
#include "ui/services/matching_services.h"

namespace q7n::app {

namespace {

// The matching checks' questions to the board view and to the running inspection.
void registerMatchingPorts() {
    auto& view = matching::boardViewPort();
    view.realToPixel = [](long a) { return boardview::realToPixel(a); };
    view.realToPixelZoom = [](long a, unsigned char zoomed) { return boardview::realToPixelZoom(a, zoomed); };
    view.getNowDZoom2 = [] { return boardview::getNowDZoom2(); };
    view.DZoom2 = [](unsigned char level) { return boardview::DZoom2(level); };
    view.drawObj = [](CGrafPtr port) { return boardview::drawObj(port); };
    matching::inspectionPort().inspectBreak = [] { return short(::inspectBreak(gMainWin) ? 1 : 0); };
}

// The run reaches the picture search and the colour replacement through the matching services.
void registerSearchServices() {
    auto& s = services::matchingServices();
    s.FindObjNew = ::FindObjNew;
    s.ReadBarcode39 = ::ReadBarcode39;
    s.PicMatchRank = ::PicMatchRank;
    s.PicMatchRankPlus = ::PicMatchRankPlus;
    s.NoVecFind16 = ::NoVecFind16;
    s.GetDiffWorld = ::GetDiffWorld;
    s.VectorBlackWorld = ::VectorBlackWorld;
    s.ReplaceObjColor = ::ReplaceObjColor;
    s.ReplaceMasterPicColor = ::ReplaceMasterPicColor;
    s.doPaintMaster = ::doPaintMaster;
    s.doPaintMasterAll = ::doPaintMasterAll;
    s.GetFlatNess = ::GetFlatNess;
    s.ReplaceMakeInsideRect = ::ReplaceMakeInsideRect;
    s.UpdateReplacePicture = ::UpdateReplacePicture;
}

// The lot control's answers to the run arming, the end of a board, the idle step and the program
// load.
void registerLotControlServices() {
    auto& led = services::ledServices();
    led.TRXLW_inspectionStartTimeout = [] { return bool(TRXLW_inspectionStartTimeout()); };
    led.TRXLW_openLotControlWindow = [] { TRXLW_openLotControlWindow(); };
    led.TRXLW_canInspectionStart = [] { return bool(TRXLW_canInspectionStart()); };
    led.TRXLW_checkNumberOfNG = [] { TRXLW_checkNumberOfNG(); };
    led.TRXLW_AutoLotEndAction = [] { TRXLW_AutoLotEndAction(); };
    led.TRXLW_SetLotAndOperatorNo = [] { TRXLW_SetLotAndOperatorNo(); };
}

// The board view's operations that the run and the shell call.
void registerBoardViewServices() {
    using namespace boardview;
    auto& s = services::boardViewServices();
    s.pushBlock = [](long block, unsigned char on) { return pushBlock(block, on); };
    s.dispInspectResult = [](WindowRef window, short ok, unsigned long ticks, unsigned char paintBlack) {
        return dispInspectResult(window, ok, long(ticks), Boolean(paintBlack));
    };
    s.popBlock = [] { return popBlock(); };
    s.popZFocusWithBlock = [] { return popZFocusWithBlock(); };
    s.getRemainBlock = [] { return getRemainBlock(); };
    s.pushNGBlock = [] { pushNGBlock(); };
    s.popNGBlock = [](short block) { return popNGBlock(block); };
    s.ignoreThisBlock = [](short block, unsigned char on) { return ignoreThisBlock(block, on); };
    s.blockInMark = [](OBJ** mark) { return blockInMark(mark); };
    s.blockInMark2 = [](OBJ** mark) { return blockInMark2(mark); };
    s.setEnclosedBadMark = [](OBJ** mark, Rect* r) { setEnclosedBadMark(mark, r); };
    s.getMarkerInBlock = [](short kind, OBJ** obj) { return getMarkerInBlock(kind, obj); };
    s.arrangeBlock = [] { return arrangeBlock(); };
    s.manualAdjustMarker = [](WindowRef window, Point* where) { return manualAdjustMarker(window, where); };
    s.CaptreZoomUnZoom = [](LongPoint field, CGrafPtr port) { return CaptreZoomUnZoom(field, port); };
    s.SwitchZoomUnZoom = [](OBJ** obj, CGrafPtr port) { return SwitchZoomUnZoom(obj, port); };
    s.SwitchZoomUnZoomV3 = [](OBJ** obj) { return SwitchZoomUnZoomV3(obj); };
    s.selObj = [](OBJ** obj) { selObj(obj); };
    s.getNowDZoom2 = [] { return getNowDZoom2(); };
    s.DZoom2 = [](unsigned char level) { return DZoom2(level); };
    s.realToPixel = [](long a) { return realToPixel(a); };
    s.realToPixelZoom = [](long a, unsigned char zoomed) { return realToPixelZoom(a, zoomed); };
    s.pixelToRealZoom = [](long a, unsigned char zoomed) { return pixelToRealZoom(a, zoomed); };
    s.pixelToRealForDistZoom = [](long a, unsigned char zoomed) { return pixelToRealForDistZoom(a, zoomed); };
    s.GetInTvObjeFrame = [](OBJ** obj, Rect* r, short toZoomed) {
        return GetInTvObjeFrame(obj, r, toZoomed);
    };
    s.ClearObjRefcon = [] { ClearObjRefcon(); };
    s.OffsetObj = [](OBJ** obj, long dh, long dv) { OffsetObj(obj, dh, dv); };
    s.OffsetObjExceptCash = [](OBJ** obj, long dh, long dv) { OffsetObjExceptCash(obj, dh, dv); };
    s.SetMovePoint = [](OBJ** obj, long x, long y) { SetMovePoint(obj, x, y); };
    s.ReSizeObj = [](OBJ** obj, Rect frame) { return ReSizeObj(obj, frame); };
    s.drawObj = [](CGrafPtr port) { return drawObj(port); };
    s.DrawObjFrame = [](CGrafPtr port, OBJ** obj, short kind, Rect r, unsigned char mode, int angle, int dh,
                        int dv) { DrawObjFrame(port, obj, kind, r, mode, angle, dh, dv); };
    s.RepositionSelectObjs = [] { return RepositionSelectObjs(); };
    s.doFindObj = [](GWorldPtr world, GWorldPtr reference, Rect* frame, Rect* refRect, long range,
                     long halfWidth, Boolean unused) {
        doFindObj(world, reference, frame, refRect, range, halfWidth, unused);
    };
    s.doGrade = [](PixMapHandle pixels, Rect* area, OBJ** obj) { doGrade(pixels, area, obj); };
    s.doGradeCode = [](PixMapHandle pixels, Rect* area, short code) { doGrade(pixels, area, code); };
    s.frameColor = [](short index) { frameColor(index); };
    s.drawCrossLine = [](CGrafPtr port, Rect* area, unsigned char atCentre) {
        drawCrossLine(port, area, atCentre);
    };
    // Capture at a move point, the run's remaining objects and the object pictures.
    s.moveAndCaptre = [](WindowRef window, GWorldPtr world, LongPoint target) {
        return camera::moveAndCaptre(window, world, target);
    };
    s.moveAndCaptreZoom = [](WindowRef window, GWorldPtr world, LongPoint target, Boolean zoom) {
        return camera::moveAndCaptre(window, world, target, zoom);
    };
    s.waitCaptreDelay = [](WindowRef window) { camera::waitCaptreDelay(window); };
    s.reCapture_Frame = [](UInt32 lastMicros, float frameRate) {
        return camera::reCapture_Frame(lastMicros, frameRate);
    };
    s.HasNoFinishObj = [] { return HasNoFinishObj(); };
    s.addObjPicture = [](GWorldPtr world, OBJ** obj, Boolean with180) {
        return addObjPicture(world, obj, with180);
    };
    // The idle step's lighting-world switch: the selected object, or the object under the mouse.
    s.SwitchWorldSelected = [](Point mouse) { SwitchWorld(gSelObj, mouse); };
    s.SwitchWorldUnderMouse = [](Point mouse) {
        short part = 0;
        SwitchWorld(findObj(mouse, &part), mouse);
    };
}

// The board view's questions to the shell: the floating warning message of the picture taking.
void registerPictureWarnings() {
    auto& pictures = boardview::pictureHooks();
    pictures.OpenWarningMessage = [](const char* text) { ui::OpenWarningMessage(text); };
    pictures.SetStopMessageTick = [](long ticks) { ui::SetStopMessageTick(ticks); };
    pictures.IsVisibleWarningMessage = [] { return ui::IsVisibleWarningMessage() != nullptr; };
    pictures.CloseWarningMessage = [] { ui::CloseWarningMessage(); };
}

} // namespace

void registerBoardviewPorts() {
    registerPictureWarnings();
    registerSearchServices();
    registerLotControlServices();
    registerBoardViewServices();
    registerMatchingPorts();
}

} // namespace q7n::app
