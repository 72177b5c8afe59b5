// Small operations of the board view that other parts of the system call: the selected objects
// moved pixel by pixel by the arrow keys, a new frame given to an object with its shape following,
// the main window printed by the configured print mode, an object made the side check of its side,
// the NG marks of an object's pictures cleared, and the block of the stored field on view.
// Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// Arrow key codes.
enum : char { kArrowLeft = 28, kArrowRight = 29, kArrowUp = 30, kArrowDown = 31 };

// Moves every selected, shown object of the current side one pixel the arrow's way; an object
// that would leave the usable picture stays. True when every one moved.
Boolean moveRectMinimalPichByArrowKey(char key);
// Gives the object a new frame in its own picture; its mask region or polygon follows.
void reNewObjRect(OBJ** obj, Rect* frame);
// Prints the window by the configured print mode: 0 the NG shapes, 1 the global view (both through
// the page printer, flag handed to the printout), anything else on the roll paper.
void doPrint(WindowRef window, unsigned char flag);
// Makes the object the side check of the current side; false when refused (one per side, no
// fiducial marker, a block member only when the operator agrees).
Boolean changeToSideCheck(OBJ** obj);
// Clears the NG mark of every picture of the object.
void rejectNGPicture(OBJ** obj);
// The block of the stored field on view; 0 while no stored field is shown.
short getNowScreenBlockNo();

// Fills the slots of the layers below that the keyboard moves and small object operations answer.
void registerKeyMoves();

} // namespace q7n::boardview
