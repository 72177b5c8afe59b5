// The marking settings: the entry that opens the bad-marking settings panel of the machine layer,
// the answers the panel's test marking gets from the inspection run, and the older dialog form of
// the same settings, whose loop and event filter keep the machine usable while it is up (the camera
// view still jogs the stage on a click, the camera keeps grabbing, the marking thread keeps
// running and its end closes the dialog).
//
// Both loops run on the main thread and step the cooperative marking thread at every idle pass;
// the marking's end flag is the only state they share with it.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw_types.h"

// Items the settings dialog's loop and filter answer besides the dialog's own items.
enum : short {
    kBadMarkingSetOK = 1,            // Return, Enter or the close box
    kBadMarkingSetCancel = 2,        // Escape
    kBadMarkingSetUpdate = -1,       // the dialog's window needs an update
    kBadMarkingSetDragged = -2,      // the dialog was dragged
    kBadMarkingSetJogged = -3,       // a click in the camera view jogged the stage
    kBadMarkingSetMarkingEnded = -4, // the marking thread ended (or the application's event 14)
    kBadMarkingSetJogMargin = 20,    // the camera rectangle is grown by this much for a jog click
    kBadMarkingSetCameraWindowKind = 2000,
};

// The reference value of the settings dialog's window, by which the filter knows its updates.
inline constexpr UInt32 kBadMarkingSetRefCon = FOUR_CHAR_CODE("ILMK");

// Opens the bad-marking settings panel; true when it is shown.
Boolean badMarkingSetting(WindowRef window);

// Runs the dialog until an item is chosen; the item.
short BadMarkingSetModalDialog(DialogRef dialog);

// The filter of the same dialog run by the dialog toolkit's modal call: true when it set the item.
Boolean MyInlineSetFilter(DialogRef dialog, EventRecord* event, short* item);

namespace q7n::marking {

// The test marking of the bad-marking settings panel answered by the inspection run: its NG places,
// the marker cap, the marking thread and its end flag. Called by the application's start-up.
void registerTestMarking();

} // namespace q7n::marking
