#include "app/ports_measure.h"

#include "app/main_window_functions.h"
#include "app/program_commands.h"
#include "camera/live_hooks.h"
#include "checks/matching/right_angle_turn.h"
#include "checks/measure/angle_link.h"
#include "checks/measure/area_check.h"
#include "checks/measure/area_display.h"
#include "checks/measure/area_record.h"
#include "checks/measure/corner_reference.h"
#include "checks/measure/flexi_pcb.h"
#include "checks/measure/flexi_stamp.h"
#include "checks/measure/histogram_check.h"
#include "checks/measure/length_drawing.h"
#include "checks/measure/length_links.h"
#include "checks/measure/pack_judge.h"
#include "checks/measure/solder_ball_check.h"
#include "checks/measure/solder_ball_drawing.h"
#include "checks/measure/volume_check.h"
#include "editor/boardview/board_blocks.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/find_areas.h"
#include "editor/boardview/frame_colors.h"
#include "files/file_hooks.h"
#include "inspection/judge/dispatch.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/marking/recheck_hooks.h"
#include "inspection/measure_port.h"
#include "inspection/results/result_hooks.h"
#include "inspection/run/run_arming.h"
#include "model/objects/dup_hooks.h"
#include "model/settings/settings_hooks.h"

namespace q7n::app {

void registerMeasurePorts() {
    // After starting the angle-measurement program the main window comes back to the front.
    measure::angleLinkHooks().mySetFrontProcess = [] { mySetFrontProcess(); };
    hooks::Hooks<model::SettingsHooks>::get().initSolPasteParam = [] { ::InitSolPasteParam(); };
    hooks::Hooks<files::MeasurementFileHooks>::get().areaTypeUniVersionUp = [] { ::AreaTypeUniVersionUp(); };
    inspection::resultHooks().DispRgnResult = [](Point at, OBJ** obj, Rect bounds) {
        ::DispRgnResult(at, obj, bounds);
    };
    // The found balls on the NG review, whose blinking restarts when the marking starts; the
    // drawing's frame colour and magnifier follow the board view and the main window's mouse.
    marking::recheckHooks().drawSloderBallResult = [](OBJ** obj, unsigned char mode, long dx, long dy,
                                                      CGContextRef context) {
        ::drawSloderBallResult(obj, mode, dx, dy, context);
    };
    // A turned flexible-PCB object's spots are drawn in its own turned context.
    marking::recheckHooks().drawFlexiPCBTypeCGContext = [](OBJ** obj, Rect r) {
        return ::drawFlexiPCBTypeCGContext(obj, r);
    };
    marking::markingHooks().SolderBall_InitDrawResult = [] { ::SolderBall_InitDrawResult(); };
    measure::solderBallDrawHooks().mainWindowMouse = [] { return mouseInMainWindow(); };
    // The length-measurement links are placed in the field shown and get the board view's arrows.
    measure::lengthDrawHooks().AdjustZoomUnZoomFramePosition = [](OBJ** obj, Rect* r, short toZoomed) {
        boardview::AdjustZoomUnZoomFramePosition(obj, r, toZoomed);
    };
    measure::lengthDrawHooks().ArrowLine = [](float x1, float y1, float x2, float y2) {
        boardview::ArrowLine(x1, y1, x2, y2);
    };
    // The corner reference's stage offsets go when a program is created or loaded.
    hooks::Hooks<files::MeasurementFileHooks>::get().razuruvClearOffset = [] { ::Razuruv_ClearOffset(); };
    // The block arrangement the solder-ball check asks for before a run.
    // The brightness band of the basic and fillet checks.
    inspection::measurePort().VolumeCheck = [](OBJ** obj, GWorldPtr world, Rect area, long* score) {
        return ::VolumeCheck(obj, world, area, score);
    };
    // The limit from the preferences of the turn the cell aid straightens its area by.
    hooks::Hooks<model::SettingsHooks>::get().setTurn2RightAngleLimit = [](float limit) {
        ::setTurn2RightAngleLimit(limit);
    };
    // The links of duplicated objects, and the main window's mode that the link-edit mode counts in.
    model::dupHooks().appendDuplicateLM = [](OBJ** from, OBJ** copy, long cell) {
        ::appendDuplicateLMObject(from, copy, cell);
    };
    model::dupHooks().renumberDuplicateLM = [] { ::renumberingDuplicateLMObject(); };
    // The live view closes the overlay of the checks outside a run with its next refresh.
    hooks::Hooks<camera::LiveViewHooks>::get().ifNeedCloseOverlayWindow = [] {
        ::ifNeedCloseOverlayWindow();
    };
}

} // namespace q7n::app
