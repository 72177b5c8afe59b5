// What the global view asks of the subsystems above it: the NG review's re-check results and its
// NG list window, the review link's pictures, the printouts' page header, the past boards' store
// and its files, the overlay window application, the application's event loop, and the global
// view window itself. Until the review side registers, an object has no re-check result and no NG
// list window is open, so nothing is closed; without a review link nothing is sent; without a store
// there are no past boards and nothing is written; without the overlay application nothing opens;
// without the window nothing is open; without the show/hide panel none opens. Main thread only.
#pragma once

#include "files/program_records.h"
#include "model/objects/obj_record.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::globalview {

struct GlobalViewPort {
    static constexpr const char* kHookBag = "editor.globalView";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;
    // The object's re-check (verification) result; 0 when it has none.
    Slot<short(OBJ** obj)> Get_RealCheck_Result{"Get_RealCheck_Result", [](OBJ**) { return short(0); }};
    // The NG list window: whether it is open, its window, and closing it when it is open.
    Slot<bool()> isNGListView{"isNGListView", [] { return false; }};
    Slot<WindowRef()> GetNGListViewClassWindowVuzo{"GetNGListViewClassWindowVuzo",
                                                   [] { return WindowRef(nullptr); }};
    Slot<void()> CloseNGListViewVuzo{"CloseNGListViewVuzo", [] {}};
    // Sends the bounds of the world to the review side as a JPEG picture of the kind; 0 when sent.
    Slot<short(GWorldPtr world, Rect bounds, short kind)> SendJPEG{
        "SendJPEG", [](GWorldPtr, Rect, short) { return short(-1); }};
    // Sends a JPEG already encoded, with the board extent it covers in stage units; 0 when sent.
    Slot<short(char* data, long len, char* buf, long width, long height)> SendJPEG_6{
        "SendJPEG_6", [](char*, long, char*, long, long) { return short(-1); }};
    // Prints the page header at the pen in the current port.
    Slot<void()> printHeader{"printHeader", [] {}};
    // Pushes the global side's results into the past store; what it pushed (0: nothing).
    Slot<long()> pushNowPast{"pushNowPast", [] { return 0L; }};
    // Puts the results of a past board (0 the newest, -n the n-th before) on the global side.
    Slot<void(long index)> swapPast{"swapPast", [](long) {}};
    // The open global view window forgets its blink list and redraws; false when none is open.
    Slot<bool()> DisposeBlink{"DisposeBlink", [] { return false; }};

    // The NG list view of the result: opens it over the window with the title; what the display
    // flow does next (0 or 5: the view was made anew, ask again). Without it nothing opens.
    Slot<short(WindowRef window, const unsigned char* title)> viewNGList2{
        "viewNGList2", [](WindowRef, const unsigned char*) { return short(-1); }};
    // The past-setting dialog on the shown board's index; whether it changed a setting. Without it
    // the index stays.
    Slot<bool(long* pastIndex)> setPast{"setPast", [](long*) { return false; }};
    // The overlay window application: whether it is open, opening it, closing it, and its world
    // list editor opened for the result (what the display flow answers then). Without it nothing
    // is open and nothing opens.
    Slot<bool()> openedOverLayWinQ7N{"openedOverLayWinQ7N", [] { return false; }};
    Slot<void()> openOverLayWinQ7N_Window{"openOverLayWinQ7N_Window", [] {}};
    Slot<void()> CloseOverLayWinQ7N{"CloseOverLayWinQ7N", [] {}};
    Slot<short()> OpenWorldListEdit{"OpenWorldListEdit", [] { return short(0); }};
    // The information output of a board and the past-results file, written from the window.
    Slot<void(WindowRef window, GlobalView* view, long pastIndex)> doSaveInfoData{
        "doSaveInfoData", [](WindowRef, GlobalView*, long) { Q7N_NOT_YET("doSaveInfoData"); }};
    Slot<void(WindowRef window)> WritePastFile{"WritePastFile",
                                               [](WindowRef) { Q7N_NOT_YET("WritePastFile"); }};
    // The show/hide panel of the NG review's kind table: whether it is open, opening it, hiding it
    // and resetting it (1: every switch back to shown). Without the panel none is open and nothing
    // opens.
    Slot<bool()> Is_VuzoShowHide_OpenWin{"Is_VuzoShowHide_OpenWin", [] { return false; }};
    Slot<void()> Open_VuzoShowHide{"Open_VuzoShowHide", [] {}};
    Slot<void()> hide_VuzoShowHide_window{"hide_VuzoShowHide_window", [] {}};
    Slot<void(short mode)> reset_VuzoShowHide_window{"reset_VuzoShowHide_window", [](short) {}};
    // One pass of the application's event loop that leaves the serial line and the keys to the
    // caller; the kind of the event it took (nullEvent when none came). Without an application
    // loop the pass takes the next waiting event itself.
    Slot<EventKind()> EventLoop3{"EventLoop3", [] {
                                     EventRecord event{};
                                     return GetNextEvent(everyEvent, &event) ? event.what
                                                                             : EventKind(nullEvent);
                                 }};
};

inline GlobalViewPort& globalViewPort() {
    return q7n::hooks::Hooks<GlobalViewPort>::get();
}

} // namespace q7n::globalview

extern template class q7n::hooks::Hooks<q7n::globalview::GlobalViewPort>;
