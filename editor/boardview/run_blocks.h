// The blocks of the inspection run: the pending and skipped marks through which the run takes a
// divided panel one block at a time, the bad-mark tests at the end of a board, and the manual
// marker adjustment.
//
// The marks live in the block flags of the objects of the current side; the object list is in
// block order, so the objects of one block follow each other and several operations walk only the
// consecutive objects of a block.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

OBJ** pushBlock(long block, Boolean on);
OBJ** popBlock();
OBJ** popZFocusWithBlock();
OBJ** getRemainBlock();
void pushNGBlock();
OBJ** popNGBlock(short block);
short ignoreThisBlock(short block, Boolean on);
void ignoreBlock(int block, Boolean on);
Boolean isBlockIgnored(int block);
short blockInMark(OBJ** obj);
short blockInMark2(OBJ** obj);

// The manual marker adjustment as a state machine on the input-state service: start() sets the
// live view up and puts where at the centre of the TV picture; each step() waits a tick, asks for
// the cross lines, lets the live view idle and reads the mouse, and answers the button pressed
// (6 OK, 7 cancel) once the operator clicks one, else 0; finish() puts the view back and, for
// button 6, moves where by the stage change in pixels.
class MarkerAdjustment {
public:
    MarkerAdjustment(WindowRef window, Point* where) : window_(window), where_(where) {}
    void start();
    short step();
    short finish(short button);

private:
    WindowRef window_;
    Point* where_;
    LongPoint startStage_{};
};
short manualAdjustMarker(WindowRef window, Point* where);

} // namespace q7n::boardview
