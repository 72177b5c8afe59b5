// Whether a result view is on screen, and the wait that holds it there until the next signal.
//
// The result views are the global view window (open while gGlobalViewShown is set, from its set-up
// to its end) and the review side's NG list view (asked of the global view's port). The wait is a
// modal loop on the main thread: each pass services the controller line, one event of the
// application's loop, the barcode reader and the LAN link, in that order, and gives the other
// cooperative work one tick. The windows that open and close around it are the panels'
// (editor/globalview/panels/global_view_flow.h).
#pragma once

#include "editor/globalview/display_flow.h"
#include "platform/base/mac_types.h"

// A global view window or the NG list view is open.
Boolean getShowGlobalNow();
// The same, or the overlay world-list editor is on.
Boolean getShowGlobal_NGCellViewNow();

namespace q7n::globalview {

// Closes the NG list view when it is open; whether it was.
bool closeNGListWhenOpen();
// Waits for the signal that ends a hold begun at the tick started: a controller line (with the
// hold, the stop line alone), a lone byte (discarded after a tick), a click or key, a barcode, the
// LAN key, the run's 180 ticks, the button, or the views gone.
void waitNextSignal(const HoldPlan& plan, UInt32 started);

} // namespace q7n::globalview
