// The result views' presence and the hold's wait; see the header.
#include "editor/globalview/result_hold.h"

#include "editor/boardview/result_banner.h"
#include "editor/globalview/global_view_port.h"
#include "files/barcode_change.h"
#include "inspection/run/line_port.h"
#include "inspection/run_state.h"
#include "machine/modem_line.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/log/debug_log.h"
#include "platform/system/clock.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/input_state.h"

using namespace q7n;
using namespace q7n::globalview;

namespace {

// The run in progress (getContRun).
constexpr SInt16 kRunning = 2;
// The review-server link's word that must be on beside kPrefReviewLanLink for its key.
constexpr std::size_t kPrefLanLinkUse = 1514;
constexpr EventKind kAutoKey = 5;
// Return and Escape, which end the wait on a key while the NG list view is open.
constexpr int kReturnKey = 0x24;
constexpr int kEscapeKey = 0x35;

bool ngListOpen() {
    return globalViewPort().isNGListView();
}

// One pass; whether it ends the wait.
bool passEnds(const HoldPlan& plan, UInt32 started, UInt32* lastLanPoll) {
    switch (holdLineKind(GetModemLen())) {
    case HoldLine::LoneByte:
        time::sleepTicks(1);
        // A byte still alone after a tick is noise on the line: it goes, and so does the hold.
        if (GetModemLen() == 1) clearModemBuffer();
        return true;
    case HoldLine::Line: {
        if (!plan.hold) return true;
        ModemLine line;
        if (GetModemLine(line)) {
            DebugPrintfWithTime("[dialogWaitNextSignal] receive:%s", line.c_str());
            if (endsHold(line.c_str())) return true;
        }
        break;
    }
    case HoldLine::None:
        break;
    }
    const EventKind kind = globalViewPort().EventLoop3();
    const bool listOpen = ngListOpen();
    if (kind == mouseDown && !listOpen) return true;
    if ((kind == keyDown || kind == kAutoKey) &&
        (!listOpen || input::inputState().keyDown(kReturnKey) || input::inputState().keyDown(kEscapeKey)))
        return true;
    if (GetBarCode() != 0) return true;
    const UInt32 now = time::ticks();
    const bool linkOn =
        prefs::read<SInt32>(kPrefLanLinkUse) != 0 && prefs::read<SInt32>(kPrefReviewLanLink) != 0;
    if (lanKeyDue(linkOn, gConnected == 1, now, *lastLanPoll)) {
        *lastLanPoll = now;
        if (boardview::bannerHooks().GetTCPIPChar() != 0) return true;
    }
    if (runHoldOver(getContRun() == kRunning, now, started)) return true;
    if (Button()) return true;
    if (!getShowGlobalNow()) return true;
    // The other cooperative work of the main thread gets its turn.
    time::sleepTicks(1);
    return false;
}

} // namespace

Boolean getShowGlobalNow() {
    return gGlobalViewShown || ngListOpen();
}

Boolean getShowGlobal_NGCellViewNow() {
    return getShowGlobalNow() || inspection::linePort().isWorldListEdit();
}

namespace q7n::globalview {

bool closeNGListWhenOpen() {
    if (!ngListOpen()) return false;
    globalViewPort().CloseNGListViewVuzo();
    return true;
}

void waitNextSignal(const HoldPlan& plan, UInt32 started) {
    if (plan.shortCut) return;
    UInt32 lastLanPoll = started;
    while (!passEnds(plan, started, &lastLanPoll)) {
    }
}

} // namespace q7n::globalview
