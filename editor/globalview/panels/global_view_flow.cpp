// The result views' opening, hold and closing; see the header.
//
// Invariant: at most one global view window exists and gCGlobalView names it; every path that ends
// a view goes through eraseGlobalDp or closeGlobalDp, so that a busy window (moving the stage,
// remaking its picture) is never deleted under its own feet except when the application ends.
#include "editor/globalview/panels/global_view_flow.h"

#include <algorithm>
#include <cstring>

#include "editor/boardview/panels/ng_list_view.h"
#include "editor/boardview/position_export.h"
#include "editor/globalview/display_flow.h"
#include "editor/globalview/global_view.h"
#include "editor/globalview/global_view_port.h"
#include "editor/globalview/global_view_scan.h"
#include "editor/globalview/panels/global_view_dialog.h"
#include "editor/globalview/panels/whole_view.h"
#include "editor/globalview/result_hold.h"
#include "editor/params/panels/export_stamp_info.h"
#include "inspection/run_state.h"
#include "machine/controller_events.h"
#include "machine/loader_channel.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/base/not_yet.h"
#include "platform/log/message_strings.h"
#include "platform/qd/view_ports.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/toolbox/port_scopes.h"
#include "ui/dialog_filter.h"
#include "ui/panels/my_ditl.h"

using namespace q7n;
using namespace q7n::globalview;

namespace {

// The message that the machine's resolution is not set.
constexpr short kResolutionErrorList = 128;
constexpr short kNoResolutionIndex = 5;
// The run in progress (getContRun), and the option word whose two low bits keep the window shut
// during a run.
constexpr SInt16 kRunning = 2;
constexpr std::size_t kPrefRunViewOptions = 1974;
// Both bits have to be set: a word ending in 1 or 2 alone still lets the window open during a run.
constexpr SInt32 kNoWindowDuringRun = 3;
// The pop-up's items as the display flow reads them.
constexpr short kPopUpGlobalView = 1;
constexpr short kPopUpNGList = 2;
constexpr short kPopUpOverlay = 3;
constexpr short kPopUpSettings = 5;

GlobalViewPort& port() {
    return globalViewPort();
}

// Microseconds become seconds with the fraction kept, so 2,500,000 gives 2.5; overlayPopUpDue
// takes its time in this unit.
double secondsNow() {
    return double(time::microseconds()) / 1e6;
}

// A loader frame after the gap, when the loader is (still) in use.
void loaderFrame(const char* frame) {
    // The loader type is asked for again at each frame, so a hold that began with a loader sends
    // no resume frame if the type has gone to 0 meanwhile.
    if (GetVelkoraInlineType() != 0) machine::sendLoaderFrame(frame);
}

// The overlay window application opened or closed.
void overlayApplication(bool open) {
    if (open)
        port().openOverLayWinQ7N_Window();
    else
        port().CloseOverLayWinQ7N();
}

} // namespace

// Works as a loop over the display mode: each pass shows the view the mode names, and an answer of
// 0 or 5 from it starts another pass with the mode read afresh. Any other answer goes back to the
// caller.
short doGlobalView(WindowRef w, const unsigned char* title, unsigned char again) {
    // A new board starts from the whole picture and the top of the list memory; on the button the
    // operator's zoom and scroll place are kept.
    if (again == 0) {
        clearGVsubScale();
        boardview::clearViewNGListMem();
    }
    for (;;) {
        const SInt32 mode = globalDisplayMode();
        if (mode == kDisplayGlobalView) {
            if (prefs::read<SInt32>(kPrefResolution) == 0) {
                doError(kResolutionErrorList, kNoResolutionIndex);
                return 0;
            }
            short r = 1;
            if (getGVGWorldPtr() != nullptr) {
                // The previous board's view has to be held and closed first, because viewGlobal
                // opens nothing while gCGlobalView is set.
                if (again == 0) dialogWaitNextSignal();
                viewGlobal(w, title, again != 0 ? globalZoomMemory().optionMem : 0);
            } else {
                r = makeGlobalView(w);
                RestSentGlobal(gSide);
                // A scan that ended without a picture is not asked again.
                if (r == 0 && getGVGWorldPtr() == nullptr) return 0;
            }
            if (again != 0 && ui::CGKey(4)) {
                switch (doPopUpMenu_MENU172(1)) {
                case kPopUpSettings:
                    return short(ui::doGVResultSet());
                case kPopUpOverlay:
                    dialogWaitNextSignal();
                    setGlobalDisplayMode(kDisplayWorldList);
                    overlayApplication(true);
                    return r;
                case kPopUpNGList:
                    overlayApplication(false);
                    setGlobalDisplayMode(kDisplayNGList);
                    return r;
                default:
                    break;
                }
            }
            // When makeGlobalView answers 0 but a picture exists by now, the next pass finds it
            // and opens it through viewGlobal, leaving r at 1.
            if (r == 0 || r == 5) continue;
            return r;
        }
        if (mode == kDisplayNGList) {
            if (again == 0) dialogWaitNextSignal();
            const short r = port().viewNGList2(w, title);
            if (r == 0 || r == 5) continue;
            return r;
        }
        // The overlay world list.
        if (again == 0 || !port().openedOverLayWinQ7N()) return port().OpenWorldListEdit();
        if (overlayPopUpDue(secondsNow())) {
            // The argument is the item the menu opens at, from the same numbering as the answer.
            const short choice = doPopUpMenu_MENU172(kPopUpOverlay);
            switch (choice) {
            case kPopUpSettings:
                ui::doGVResultSet();
                break;
            case kPopUpNGList:
            case kPopUpGlobalView:
                overlayApplication(false);
                setGlobalDisplayMode(choice == kPopUpNGList ? kDisplayNGList : kDisplayGlobalView);
                break;
            default:
                break;
            }
        }
        // A mode chosen above is not shown in this call; it takes effect when doGlobalView is next
        // asked.
        return 0;
    }
}

short doGlobalView() {
    // An empty Pascal string: its length byte is 0.
    const unsigned char none[1] = {0};
    return doGlobalView(gMainWin, none, 1);
}

// The answer is 1 on every path, so it does not tell the caller whether a window was opened. With
// a window already open, the new title and mode are dropped.
long viewGlobal(WindowRef w, const unsigned char* title, long mode) {
    if (gCGlobalView != nullptr) return 1;
    const bool running = getContRun() == kRunning;
    if (running && (prefs::read<SInt32>(kPrefRunViewOptions) & kNoWindowDuringRun) == kNoWindowDuringRun)
        return 1;
    auto* view = new CGlobalView();
    // Stored before SetUp, so that gCGlobalView already names this window while SetUp runs.
    gCGlobalView = view;
    view->SetUp(w, title, SInt32(mode));
    // During a run the window is drawn at once with an empty event. The pointers are compared
    // first, without touching the view, in case gCGlobalView no longer names it after SetUp.
    if (running && gCGlobalView == view) {
        EventRecord none{};
        view->Update(none);
    }
    return 1;
}

short dialogWaitNextSignal() {
    if (!getShowGlobalNow()) return 0;
    // Taken before the title and the loader frames, so the start handed to waitNextSignal includes
    // the time they use.
    const UInt32 started = time::ticks();
    const qd::SavedPort keepPort;
    writeHoldViewTitle();
    // Kept unsigned, so a tick count that wraps between the two readings still gives the true
    // span: 0x10 less 0xFFFFFFF0 is 32.
    const UInt32 worked = getWorkingTick2() - getWorkingTick2s();
    const HoldPlan plan = planHold(getGVNoErase(nullptr), worked, GetVelkoraInlineType());
    if (plan.loader) {
        loaderFrame(kHoldFrameStop);
        loaderFrame(kHoldFramePause);
    }
    // Has to come before the wait: input left from the finished board could otherwise be taken for
    // the next signal.
    clearModemBuffer();
    waitNextSignal(plan, started);
    eraseGlobalDp();
    closeNGListWhenOpen();
    // Discards the queued events, so that the key or click that ended the hold is not acted on a
    // second time by the main loop.
    FlushEvents(everyEvent, 0);
    // Sent after the views are closed, to pair with the stop and pause frames above.
    if (plan.loader) loaderFrame(kHoldFrameResume);
    return 0;
}

void writeHoldViewTitle() {
    const char* text = getCStrings(kHoldTitleList, kHoldTitleIndex);
    Str255 title{};
    // A Str255 holds one length byte and 255 characters, so a text of 300 bytes is cut to 255 and
    // the copy stays inside the array.
    const std::size_t n = std::min<std::size_t>(std::strlen(text), 255);
    title[0] = static_cast<unsigned char>(n);
    std::memcpy(title + 1, text, n);
    if (gCGlobalView != nullptr && gCGlobalView->GetClassWindow() != nullptr)
        SetWTitle_ForWholeView(gCGlobalView->GetClassWindow(), title);
}

Boolean eraseGlobalDp() {
    Boolean open = 0;
    if (gCGlobalView != nullptr) {
        // Set even when the window is busy and stays: the answer means that a view was open, not
        // that it is gone.
        open = 1;
        if (!gCGlobalView->busy()) delete gCGlobalView;
    }
    if (closeNGListWhenOpen()) open = 1;
    return open;
}

void closeGlobalDp() {
    // Unlike eraseGlobalDp this does not ask busy(), so it belongs to the application's end; with
    // no window the delete does nothing.
    delete gCGlobalView;
    closeNGListWhenOpen();
}

short NewGlobalPicture() {
    if (gCGlobalView == nullptr) return 0;
    gCGlobalView->HandleItemHit(kGlobalViewNew);
    // A window still busy after the remake stays open, and the answer is 1 all the same.
    eraseGlobalDp();
    return 1;
}

WindowRef getClassWindow() {
    if (gCGlobalView != nullptr) return gCGlobalView->GetClassWindow();
    return port().GetNGListViewClassWindowVuzo();
}

void clearGVsubScale() {
    GlobalZoomMemory& kept = globalZoomMemory();
    kept.subScale = 1.0;
    // Emptied first, so that without a picture the rectangle stays empty instead of keeping the
    // last picture's bounds.
    kept.getVrRect = Rect{};
    if (GWorldPtr world = getGVGWorldPtr()) GetPortBounds(world, &kept.getVrRect);
    kept.memVrRect = Rect{};
}

void resetGlobalViewMems() {
    clearGVsubScale();
    boardview::clearViewNGListMem();
}

void ExportDatas(WindowRef window, GlobalView* view, long pastIndex, short kind) {
    switch (kind) {
    case 1:
        port().doSaveInfoData(window, view, pastIndex);
        break;
    case 2:
        boardview::doSavePositionData(window);
        break;
    case 3:
        port().WritePastFile(window);
        break;
    case 4:
        Open_ExportStampInfo();
        break;
    default:
        break;
    }
}

void ExportDatas(short kind) {
    ExportDatas(gMainWin, getNowGVPtr(), 0, kind);
}
