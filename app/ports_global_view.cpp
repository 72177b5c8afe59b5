// The global view's answers to the layers below: the program file's picture pixels (the picture
// world is their store), an object's place on the grid, the start moved with a duplicated board,
// the view's byte size, the record reset and copied with its side, the current picture, the
// picture blended over the board overview map, and the export command.
#include "app/ports_board_map.h"

#include "app/unbuilt_port.h"
#include "editor/boardview/position_export.h"
#include "editor/boardview/view_hooks.h"
#include "editor/globalview/global_view.h"
#include "files/file_hooks.h"
#include "inspection/run_results.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/edit_hooks.h"
#include "model/shell_state.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::app {

void registerGlobalViewPorts() {
    auto& board = hooks::Hooks<files::WholeBoardFileHooks>::get();
    board.newWorld = [](long side, std::size_t wanted) {
        return globalview::newGlobalViewWorldBytes(side, wanted);
    };
    board.worldData = [](long side) { return globalview::globalViewWorldBytes(side); };
    board.clearWorld = [](long side) { globalview::clearGlobalViewWorld(side); };

    hooks::Hooks<model::ObjectEditHooks>::get().globalViewPoint = [](OBJ** o) -> std::pair<long, long> {
        const LongPoint p = ::GetGlobalViewObjectPoint(o);
        return {p.h, p.v};
    };
    model::dupHooks().offsetGlobalViewStart = [](LongPoint d) { ::offSetGVStart(d.h, d.v); };

    auto& view = boardview::viewHooks();
    view.getGlobalViewSize = [](long side) { return ::getGlobalViewSize(side); };
    view.iniGlobalView = [](short side) { ::iniGlobalView(side); };
    view.copyGView = [](short dst, short src) { ::copyGView(dst, src); };
    view.getGVGWorldPtr = [] { return ::getGVGWorldPtr(); };

    // The overview map is drawn into the current port; the picture covers the inspected area.
    boardMapPort().drawGlobalViewInMap = [](Rect area, long blendLevel) {
        LongRect inspected{};
        if (getInspectRect(&inspected, 1, true) <= 0) return;
        CGrafPtr port = nullptr;
        GDHandle device = nullptr;
        GetGWorld(&port, &device);
        ::drawScalingGV(port, &inspected, &area, blendLevel);
    };

    // The export command on the main window's side: the position data is the board view's; the
    // information, past-results and stamp information files are not built yet.
    boardMapPort().ExportDatas = [](short kind) {
        switch (kind) {
        case 1:
            Q7N_NOT_YET("doSaveInfoData");
            break;
        case 2:
            boardview::doSavePositionData(gMainWin);
            break;
        case 3:
            Q7N_NOT_YET("WritePastFile");
            break;
        case 4:
            Q7N_NOT_YET("ExportStampInfo");
            break;
        default:
            break;
        }
    };
}

} // namespace q7n::app
