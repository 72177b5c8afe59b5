// Stage position read-back, the history of move targets and the Z-movable area.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"

// The area in which the up-down camera's Z axis may stand away from zero while the stage moves,
// in the controller's orientation; in force only with gZdeMovableLimit.
extern long zaxis_movable_min_X;
extern long zaxis_movable_max_X;
extern long zaxis_movable_min_Y;
extern long zaxis_movable_max_Y;

// Recomputes the Z-movable area from the board's travel limits and the preference record.
void setZdeMovableLimit();
// Whether the Z axis may stand away from zero at p: always when the area is not in force, never
// while an origin return is pending.
bool checkMovableZAxis(const LongPoint* p);
bool checkMovableZAxisAtRealPos();

// Reads the stage position ("E") into realPos (and gRealRobotPos) and classifies where the stage
// stands; with identify the controller is identified first. False when the board did not answer
// (the position is then unchanged).
bool getRobotPosition(bool identify);
// Converts one SDX coordinate of the position reply into stage units.
long sdxReplyToStage(long n);
// The position reply converted to system coordinates by the controller type and flags (machine
// and corner-reference offsets not yet removed).
LongPoint positionFromReply(long first, long second);

// Reads the controller's raw position reply ("E") into values: the comma-separated numbers in
// order (x, y, z, the loader-width axis), at most four. The count of numbers read, or -1 when the
// board did not answer. A field that is no number (a garbled reply) ends the list, so that no
// value is taken that was not sent.
int readRawRoboPosition(int values[4]);

// The same for non-null pointers; true when the board answered (a reply with fewer numbers leaves
// the other pointers untouched).
bool getRealRoboPosition(int* x, int* y, int* z, int* w);

// The history of the last 24 move targets, through which the operator steps back.
void setMovePointBuffer(LongPoint p);
void cutMovePointBuffer();
void clearMovePointBuffer();
// Moves to the target `step` entries back from the last step back (-1 the previous one); false
// outside the history, for an empty entry, or when the move failed.
bool moveToPointBuffer(long step);
// The history's fill count (not capped at 24) and entry i (0 to 23).
long movePointBufferCount();
LongPoint movePointBufferEntry(int i);
