// The global view's answers to the layers below: the program file's picture pixels (the picture
// world is their store), an object's place on the grid, the start moved with a duplicated board,
// the view's byte size, the record reset and copied with its side, and the current picture.
#include "app/ports_board_map.h"

#include "editor/boardview/view_hooks.h"
#include "editor/globalview/global_view.h"
#include "files/file_hooks.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/edit_hooks.h"
#include "platform/system/hooks.h"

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
}

} // namespace q7n::app
