#include "app/ports_hist_board.h"

#include "app/cell_buttons.h"
#include "app/main_window_functions.h"
#include "app/unbuilt_port.h"
#include "checks/learndiff/hist_board.h"
#include "checks/learndiff/hist_editor_entry.h"
#include "checks/learndiff/panels/hist_editor_window.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/result_banner.h"
#include "editor/params/filter_params.h"
#include "editor/params/histogram_services_hooks.h"
#include "files/file_hooks.h"
#include "model/turns/turn_hooks.h"

namespace q7n::app {

void registerHistBoardPorts() {
    learndiff::HistBoardHooks& board = learndiff::histBoardHooks();
    board.getFrameColor = [](short kind) { return boardview::getFrameColor(kind); };
    board.abortOKNGScreen = [] { abortOKNGScreen = true; };
    board.DrawPreviewPictureSlider = [](OBJ** obj, long index) { DrawPreviewPictureSlider(obj, index); };

    boardview::drawKinds().DrawHistDeFrame = [](CGrafPtr port, OBJ** obj, Rect r, short mode, int angle,
                                                int dh, int dv) {
        learndiff::DrawHistDeFrame(obj, port, r, static_cast<unsigned char>(mode), angle, dh, dv);
    };
    model::turnHooks().TurnHistDeFrame = [](OBJ** obj, float degrees) {
        learndiff::TurnHistDeFrame(obj, degrees);
    };

    hooks::Hooks<files::LearnedDifferenceFileHooks>::get().clearHistDeAnalyze = [] {
        learndiff::clear_HistDeAnalyze();
    };
    params::histogramServicesHooks().VuzoDeJump2Obj = [](std::uint64_t objNum, short kind, OBJ*** child,
                                                         unsigned char move) {
        return learndiff::VuzoDeJump2Obj(objNum, kind, child, move);
    };

    // The histogram editor window and what its headless part asks of the board editor.
    HistogramPort& hist = histogramPort();
    hist.StartUp_VuzoHistDe = [] { return learndiff::StartUp_VuzoHistDe() != 0; };
    hist.Is_VuzoHistDe_KeyWindow = [] { return learndiff::Is_VuzoHistDe_KeyWindow() != 0; };
    hist.VuzoHistDe_CloseDrawer = [] { learndiff::VuzoHistDe_CloseDrawer(); };
    hist.Is_VuzoHistDe_OpenWin = [] { return learndiff::Is_VuzoHistDe_OpenWin() != 0; };
    hist.Open_VuzoHistDe = [](OBJ** obj) { return learndiff::Open_VuzoHistDe(obj); };
    hist.setHistdeNeedDialogType = [](unsigned char on) { learndiff::setHistdeNeedDialogType(on); };
    hist.hide_VuzoHistDe_window = [] { learndiff::hide_VuzoHistDe_window(); };
    learndiff::HistEditorHooks& editor = learndiff::histEditorHooks();
    editor.GetSelectObj = [] { return boardview::GetSelectObj(); };
    editor.TakeNewPicture = [](OBJ** obj) {
        params::TakeNewPicture(obj);
        return true;
    };
    editor.redrawMessageLine = [] { invalidateMainWindow(); };
}

} // namespace q7n::app
