// The marking pen's lift-up stroke panel ("SetMarkPenLiftUpStroke"): how far the pen lifts above
// the board between marks, and for a marking object ("MKNG") the board block whose NG result it
// marks.
//
// This is the panel without its window: the stroke text (tag 3), the block pop-up's items (tag 5),
// what OK applies. Open_SetMarkPenLiftUpStroke creates the one panel, sets it up for the object and
// has the window run it modally; only OK (1) applies. The stroke is written to the marking unit only
// when the typed value differs from the one read at opening. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

struct OBJ;

namespace q7n::machine {

enum : short {
    kLiftUpOK = 1,
    kLiftUpCancel = 2,
    kLiftUpStroke = 3,
    kLiftUpBlock = 5,
    kLiftUpBoundary = 6, // the panel ends above it for objects other than marking objects
};

// The panel's window. Until it registers the panel answers Cancel.
struct PenLiftUpHooks {
    static constexpr const char* kHookBag = "machine.penLiftUp";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Shows gSetMarkPenLiftUpStroke and runs it modally; the modal result (1 OK, 2 Cancel).
    Slot<int()> runPenLiftUpPanel{"runPenLiftUpPanel", [] { return int(kLiftUpCancel); }};
};

class SetMarkPenLiftUpStroke {
public:
    OBJ** selobj = nullptr;
    long value = 0;        // the stroke read at opening, 0.1 mm
    SInt16 blockNoMem = 0; // the chosen block, 0 for none

    // Tag 3's text (millimetres) as shown or typed.
    std::string strokeText;
    // Tag 5's menu titled "stroke": "Non" then the block numbers; empty when the board has no
    // blocks (the pop-up gets no menu).
    std::vector<std::string> blockMenu;
    // The marked item of the menu (-1: none).
    int markedItem = -1;
    // The panel shows everything (a marking object with a block menu), or ends above tag 6.
    bool fullHeight = false;
    bool markingObject = false;

    // The panel for the object: its block and menu, the stroke read from the marking unit.
    void setUp(OBJ** obj);
    // A button: 1 and 2 end the modal run with that code; other tags do nothing (0).
    int myAction(short tag);
    // The chosen item's title as a decimal number ("Non" gives 0).
    void blockSelectAction(const std::string& title);
    // OK: the stroke written when changed, the block stored.
    void okJob();
};

extern SetMarkPenLiftUpStroke* gSetMarkPenLiftUpStroke;
void disposeSetMarkPenLiftUpStroke();

// Creates the panel on first use, runs it for the object; true when OK applied it.
Boolean Open_SetMarkPenLiftUpStroke(OBJ** obj);

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::PenLiftUpHooks>;
