// What the inspection run asks of the line, MES, trace-system and remote-control links and the NG
// cell list editor, a subsystem not built yet. Until it answers, each slot answers as a machine
// without line links: no partner, no MES, no placement-line link, no customer result or trace-system
// server, no line server and no LAN link.
#pragma once

#include "model/objects/obj_record.h"
#include "model/shell_state.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection {

struct LinePort {
    static constexpr const char* kHookBag = "inspection.run.line";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    Slot<short()> BTQ_TCPInspectionEnd{"BTQ_TCPInspectionEnd", [] { return short(0); }};
    Slot<short()> BTQ_receiveInspectionResult{"BTQ_receiveInspectionResult", [] { return short(0); }};
    // The trace system's result exchange at the end of a board: 0 done, anything else ends the
    // board. Without the trace system there is nothing to exchange.
    Slot<short(bool ok)> BTQ_sendInspectionResult{"BTQ_sendInspectionResult", [](bool) { return short(0); }};
    // The per-block barcode reading made ready for the next board.
    Slot<void()> BarcodeReading_Reset{"BarcodeReading_Reset", [] {}};
    // The review-server LAN tested with the reply limit set: 0 when it answers.
    Slot<long(int mode)> CheckConnectionLAN{"CheckConnectionLAN", [](int) { return 0L; }};
    // The end of a board. The partner machine of a double-sided model: waiting for its result
    // (negative: refused) and its inspection state. Without a partner nothing waits and the state
    // is 0. (The Dova link's taking of the result, the board's barcode handed to the partner and
    // the MES's result are the board listeners', inspection/board_listeners.h.)
    Slot<short(long ng, short mode)> RemoteControl_WaitInspection{"RemoteControl_WaitInspection",
                                                                  [](long, short) { return short(0); }};
    // Closes the review-server LAN link.
    Slot<void()> RemoveLAN{"RemoveLAN", [] {}};
    // Sends a whole world to the review server; nothing without the LAN link.
    Slot<void(GWorldPtr world, Rect bounds)> SendGWorld{"SendGWorld", [](GWorldPtr, Rect) {}};
    Slot<short(short ng)> SetNewNGCellList{"SetNewNGCellList", [](short) { return short(0); }};
    Slot<void()> SetWorldListOK{"SetWorldListOK", [] {}};
    // The customer result server's interface takes its actions as a registered line peer
    // (platform/ui/line_peers.h; whether the interface exists is a line link, machine/line_links.h).
    // The MES questions (enabled, its mode, the checks of a barcode and the order ID) are the code
    // reading's (inspection/judge/code_reading.h); the line controller hears its events as a
    // registered line peer (platform/ui/line_peers.h).
    // The NG cell list (world-list) editor: on, empty, a new list entry (the editor's error state)
    // and a board marked OK. Off: nothing to enter.
    Slot<bool()> isWorldListEdit{"isWorldListEdit", [] { return false; }};
    Slot<bool()> isWorldListEditEmpty{"isWorldListEditEmpty", [] { return true; }};
    Slot<short()> remotePartnerInspectionState{"remotePartnerInspectionState", [] { return short(0); }};
    // The automatic start file written again.
    Slot<void()> xml_write_autostart{"xml_write_autostart", [] {}};
};

inline LinePort& linePort() {
    return hooks::Hooks<LinePort>::get();
}

} // namespace q7n::inspection

extern template class q7n::hooks::Hooks<q7n::inspection::LinePort>;
