#include "app/ports_camera.h"

#include <QWidget>

#include "app/cell_buttons.h"
#include "app/command_row.h"
#include "app/main_window_controller.h"
#include "app/main_window_functions.h"
#include "app/program_commands.h"
#include "calibration/fw_modes.h"
#include "camera/ab_continuous_check.h"
#include "camera/cell_optimize.h"
#include "camera/doal_flags.h"
#include "camera/doal_lighting.h"
#include "camera/doal_window.h"
#include "camera/doal_worlds.h"
#include "camera/kpfd32f_port.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/rgb_led.h"
#include "camera/shell_port.h"
#include "checks/measure/volume_check.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/draw_pass.h"
#include "editor/boardview/find_areas.h"
#include "editor/boardview/stamp_paste.h"
#include "editor/params/panels/image_info_win.h"
#include "files/barcode_change.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_position.h"
#include "inspection/results/result_display.h"
#include "machine/controller_flags.h"
#include "machine/fixed_positions.h"
#include "model/settings/prefers.h"
#include "ui/window.h"

namespace q7n::app {

namespace {

// The live view's overlays of the board view, the checks' windows and the inspection results,
// drawn into the board world over the live view's rectangle. The absorption stamp shows while
// editing (job 2). The step's extras are the colour-emphasis preview of the open brightness
// dialog, the RGB LED window's meters on the RGB controller board and, while the DOAL window is
// open, the image information panel. The grid's pitch is the
// preference record's resolution. Stereo inspection, which draws its area, is not built. The
// cross line follows the mouse over the active main window while editing (job 2) and stands at the
// view's centre for job 3. The whole-board map's screen map is not built.
void registerLiveOverlays() {
    auto& overlays = hooks::Hooks<camera::LiveOverlayHooks>::get();
    overlays.frameInBoard = [](short job) {
        if (job == 2) boardview::AbsorptionStamp(gWorld);
        measure::previewVolumeSetting(gWorld);
        if (gMMCBIs198_RGB != 0) idle_Open_VuzoRGB_LED_Win(gWorld);
        // With the DOAL window open the panel is refreshed here, after the DOAL processing.
        if (camera::isOpendDOALWin() != nullptr) params::IsImageInfo_Win();
        const Rect grid = boardview::currentTvRect();
        boardview::drawGrid(gWorld, &grid, prefs::read<SInt32>(kPrefResolution));
        boardview::drawObjToWorld(gWorld);
        Rect tv = boardview::currentTvRect();
        if (job == 3) {
            boardview::drawCrossLine(gWorld, &tv, 1);
        } else if (job == 2) {
            QWidget* main = getMainNSWindow();
            if (main != nullptr && main->isActiveWindow() && PtInMainWin(Point{}))
                boardview::drawCrossLine(gWorld, &tv, 0);
        }
    };
    overlays.frameBlended = [](short) { DispResult(gWorld); };
}

} // namespace

void registerABContinuousCheck() {
    auto& button = camera::abSideButtonHooks();
    button.displaySwitchSideButton = [] { displaySwitchSideButton(); };
    button.switchProgramSide = [](short side) { SwitchSide(side); };
    // The layers below the camera ask the mode and the side of a check in progress.
    hooks::Hooks<machine::FixedPositionHooks>::get().ABContinuousPutPCBPosition = [] {
        ::ABContinuousPutPCBPosition();
    };
    hooks::Hooks<files::ProductCheckHooks>::get().continuousSideCheck = [] {
        return long(::ABContinuousCheckSide());
    };
}

void registerCameraPorts() {
    // The global views keep no stage correspondences until they are built: the port's default.
    camera::shellPort().approvalDebugBuffer = [] { ::approvalDebugBuffer(); };
    registerLiveOverlays();
    registerABContinuousCheck();
    // The KP-FD32F camera's offset registers are written by the calibration tools.
    camera::kpfd32fPort().set_KP_FD32F_offset = [](int row, int level, int offset) {
        ::set_KP_FD32F_offset(row, level, offset);
    };
    // The cell optimisation measures board positions as the inspection run does, empties the robot
    // layout's step table (as clearing the program does) and redraws the board map afterwards.
    auto& cells = camera::cellOptimizeHooks();
    cells.removeRoboTypeTable = [] { removeRoboTypeTable(); };
    cells.getRealLongPoint = [](LongPoint cell, const Rect* rect, unsigned char zoomed) {
        return ::getRealLongPoint(cell, rect, zoomed);
    };
}

} // namespace q7n::app
