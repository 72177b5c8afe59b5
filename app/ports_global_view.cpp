// The global view's answers to the layers below: the program file's picture pixels (the picture
// world is their store), an object's place on the grid, the start moved with a duplicated board,
// the view's byte size, the record reset and copied with its side, and the current picture; the
// result views the end of a board and the machine's errors open, hold and close; and the
// application's event loop the hold turns.
#include "app/ports_board_map.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <string>

#include "app/event_dispatch.h"

#include "editor/boardview/view_hooks.h"
#include "editor/globalview/global_view.h"
#include "editor/globalview/global_view_port.h"
#include "editor/globalview/panels/global_view_dialog.h"
#include "editor/globalview/panels/global_view_flow.h"
#include "files/file_hooks.h"
#include "inspection/run/board_counts.h"
#include "inspection/run/end_of_board_hooks.h"
#include "machine/machine_hooks.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/edit_hooks.h"
#include "platform/system/clock.h"
#include "platform/system/hooks.h"

namespace q7n::app {
namespace {

// The open global view window kept alive for the ticks: its timer's idle step and the events
// that reach it, while it stays open.
void wakeGlobalView(unsigned long ticks) {
    const UInt32 until = time::ticks() + UInt32(ticks);
    while (gCGlobalView != nullptr && time::ticks() < until) {
        QCoreApplication::processEvents();
        if (gCGlobalView != nullptr) gCGlobalView->Idle();
        time::sleepTicks(1);
    }
}

void registerResultViews() {
    auto& end = inspection::endOfBoardHooks();
    end.doGlobalView = [](WindowRef window, const char* text, short mode) {
        Str255 title{};
        const std::size_t n = text ? std::min<std::size_t>(std::strlen(text), 255) : 0;
        title[0] = static_cast<unsigned char>(n);
        if (n != 0) std::memcpy(title + 1, text, n);
        ::doGlobalView(window, title, static_cast<unsigned char>(mode));
    };
    end.writeHoldViewTitle = [] { ::writeHoldViewTitle(); };
    auto& counts = inspection::boardCountHooks();
    counts.globalViewShown = [] { return ::getShowGlobalNow() != 0; };
    counts.wakeGlobalView = [](unsigned long ticks) { wakeGlobalView(ticks); };
    counts.eraseGlobalView = [] { ::eraseGlobalDp(); };
    hooks::Hooks<machine::ErrorReportHooks>::get().eraseGlobalDp = [] { ::eraseGlobalDp(); };
    globalview::globalViewPort().EventLoop3 = [] { return EventLoop3(); };
}

} // namespace

void registerGlobalViewPorts() {
    registerResultViews();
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
