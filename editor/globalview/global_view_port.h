// What the global view asks of the subsystems above it: the NG review's re-check results and its
// NG list window, the review link's pictures, the printouts' page header, the past boards' store,
// and the global view window itself. Until the review side registers, an object has no re-check
// result and no NG list window is open, so nothing is closed; without a review link nothing is
// sent; without a store there are no past boards; without the window nothing is open. Main thread
// only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::globalview {

struct GlobalViewPort {
    static constexpr const char* kHookBag = "editor.globalView";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;
    // The object's re-check (verification) result; 0 when it has none.
    Slot<short(OBJ** obj)> Get_RealCheck_Result{"Get_RealCheck_Result", [](OBJ**) { return short(0); }};
    // Closes the NG list window when it is open.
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
};

inline GlobalViewPort& globalViewPort() {
    return q7n::hooks::Hooks<GlobalViewPort>::get();
}

} // namespace q7n::globalview

extern template class q7n::hooks::Hooks<q7n::globalview::GlobalViewPort>;
