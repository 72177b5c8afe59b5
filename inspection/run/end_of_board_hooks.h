// What the end of a board asks of the layers above the run and of the devices: the buttons and
// displays of the main window, the NG review and marking, the global view and the result banner,
// the partner machine, the loader and the board's moves out. The line, MES and printer calls go
// through the run's own ports (line_port.h, service_tools_port.h), and the result line, verdict and
// NG places of the board to the shell's port (shell_port.h: showBoardEnd).
//
// Until an owner registers, each slot answers as a machine without that feature: no window to
// redraw, no review companion, no global view, no up-down camera,
// no barcode reader; the device slots start as the machine's own functions. The tests put
// recorders in their place.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection {

struct EndOfBoardHooks {
    static constexpr const char* kHookBag = "inspection.endOfBoard";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Main window: the preview picture blanked and its area invalidated. (The run button is the
    // marker search's slot, markers/marker_picture.h; the stop button the sleep queue's,
    // imaging/cache/sleep_queue.h; the stamp list and inspection information windows follow the
    // board as board listeners, inspection/board_listeners.h.)
    Slot<void()> brankPreViewPic{"brankPreViewPic", [] {}};
    Slot<void()> invalidatePreview{"invalidatePreview", [] {}};
    // The hold view's title (the board stays at the inspection position).
    Slot<void()> writeHoldViewTitle{"writeHoldViewTitle", [] {}};

    // NG review and marking (the review and marking sequences are inspection/marking's, called
    // directly): the review server's image buffers sent; the false-NG window. (The NG tendency
    // count is the board listeners'.)
    Slot<void()> SendImageBuffer{"SendImageBuffer", [] {}};
    Slot<void(long overLimit)> Draw_FalseNG_final{"Draw_FalseNG_final", [](long) {}};

    // The A/B alternating sequence at the end of a board: the barcodes read on side A kept for the
    // side-B run of the same board (the wanted side is then advanced by the run itself,
    // ab_sequence.h; the A/B continuous check's side is the camera's ABContinuousCheckSide).
    // Asked only while the sequence keeps side A's barcodes (ab::keepsSideABarcodes). Without the
    // board view nothing is kept.
    Slot<void()> prepareABABBarcode{"prepareABABBarcode", [] {}};

    // Global view: shown with a text (whether it is shown, erasing and waking it are the board
    // counts' slots, board_counts.h).
    Slot<void(WindowRef window, const char* text, short mode)> doGlobalView{
        "doGlobalView", [](WindowRef, const char*, short) {}};
    // The board printout (the board view's).
    Slot<void(WindowRef window, short mode)> doPrint{"doPrint", [](WindowRef, short) {}};
};

inline EndOfBoardHooks& endOfBoardHooks() {
    return hooks::Hooks<EndOfBoardHooks>::get();
}

} // namespace q7n::inspection

extern template class q7n::hooks::Hooks<q7n::inspection::EndOfBoardHooks>;
