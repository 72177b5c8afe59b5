// Cell order and stage moves of the inspection run.
//
// A cell is the camera's field of view at one stage position; every object carries the board
// position of its cell, and all objects at one position are judged from one capture. This file
// chooses the next cell of the board (list order, or the shortest-tour heuristic of configuration
// value 9), moves the stage there, brings the Z axis to the focus height and captures. In
// high-speed mode the move to the following cell is started before the current one is judged: the
// pending move (gPendProm, gNextNearRecoveryPoint) lives from the end of one moveToCell to the
// start of the next, and any path that needs a settled stage waits for the prompt and clears
// gPendProm first.
//
// Invariants of the shortest-tour choice (all integer, so that every machine picks the same cell):
//  - a candidate is not finished, not hidden, has none of block bits 0 to 2, is not at the last
//    inspected cell and is a target of this machine;
//  - dx, dy = |from - position| >> 3; score = dx^2 + (factor * dy)^2, saturated below kNoCell;
//  - entries are ordered by score, then by list order; equal scores keep only the earliest;
//  - of at most kTourLookAhead entries below 5 x the best score (64-bit), the lowest
//    edge + 12 sqrt(score) wins; none qualifies (best score 0) -> the nearest.
#pragma once

#include <cstdint>

#include "inspection/run_state.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

// The score of "no cell left".
inline constexpr long kNoCell = 2147483647L;
// How many of the nearest distinct scores the border rule looks at.
inline constexpr int kTourLookAhead = 8;
// Ceiling of the distance to the border of the region still to inspect.
inline constexpr long kTourEdgeCeiling = 123456789L;
// Weight of the distance against the border distance.
inline constexpr double kTourDistanceWeight = 12.0;
// The rest of this many microseconds after the start of a move is waited for a settled frame.
inline constexpr std::uint64_t kSettleMicros = 96000;
// Ticks waited after the "E" line before a missed move is issued again.
inline constexpr long kMoveRetryTicks = 12;
// Block bits (OBJ::blockFlags) that keep an object out of the cell walk, and the bit of an object
// inspected with its block's own Z height.
inline constexpr UInt16 kCellWalkExcluded = 0x7;
inline constexpr UInt16 kOwnZBlockObject = 0x8;
// Both bits of the cell-aid flags word that ask for two more captures.
inline constexpr UInt16 kCellAidExtraCaptures = 0x8001;

// One candidate cell of the shortest-tour choice: 20 bytes, as the temporary array holds them.
#pragma pack(push, 2)
struct TSPEntry {
    UInt32 obj; // object handle id
    SInt32 x;   // board position
    SInt32 y;
    SInt32 score; // distance score from the start point
    SInt32 seq;   // 1-based list order among the candidates
};
#pragma pack(pop)
static_assert(sizeof(TSPEntry) == 20);

// Weight of Y moves against X moves (4 on stages with linear motors); initially 1.
extern SInt32 gSidePriorityFactor;
// Cell-aid objects without a result in the next pipelined cell.
extern SInt32 gHasCellAid2;
// The board has objects judged in another lighting world, or fillet objects: the fillet-light
// outputs are set for every cell.
extern UInt8 gHasKindOfWorldObj;
extern UInt8 gHasFilletObj;

// Sets gSidePriorityFactor.
void setSidePriorityFastor(int factor);

// qsort comparison of two TSPEntry: by score, then by sequence number, ascending.
int TSPsort(const void* a, const void* b);
// qsort comparison of two object handles (OBJ**): the nearer to the stage's present position
// first, each Euclidean distance truncated to an integer.
int xysort(const void* a, const void* b);

// Shortest-tour choice from `from` (board coordinates) over the list at head: the chosen cell's
// score, or kNoCell when there is no candidate. Writes the chosen position into lastCell (whose
// incoming value is the cell not to choose again) and its object into cellObj.
long getNextInspectPos_TSP(OBJ** head, LongPoint* lastCell, OBJ*** cellObj, LongPoint from);
// The same from the stage's present position, in board coordinates.
long getNextInspectPos(OBJ** head, LongPoint* lastCell, OBJ*** cellObj);
// The same from lastCell itself.
long getInspectAutoPendPos(OBJ** head, LongPoint* lastCell, OBJ*** cellObj);
// List order: the first unfinished, unhidden, unexcluded object; 1, or kNoCell.
long getNextInspectPos2(OBJ** head, LongPoint* lastCell, OBJ*** cellObj);
// As getNextInspectPos2, skipping the objects at lastCell.
long getInspectManuPendPos(OBJ** head, LongPoint* lastCell, OBJ*** cellObj);

// The first object of the side still to inspect (not hidden, not excluded, a target of this
// machine, not finished), or none.
OBJ** getNoInspectArea();

// Chooses the next cell, moves and captures: non-zero when the cell has been captured (-1: step
// mode and nothing left, no move), 0 when no cell is left or a move failed. cellPos is first set
// to (-1, -1) and cellObj to none. loopCount is the loop-capture count (0 outside loop capture).
signed char moveToCell(WindowRef window, GWorldPtr world, OBJ** start, OBJ*** cellObj, LongPoint* cellPos,
                       unsigned long loopCount);
signed char moveToCell(WindowRef window, GWorldPtr world, OBJ** start, OBJ*** cellObj, LongPoint* cellPos);

// A click on the main window, handed to the marker buttons.
Boolean doAdjustMarker(WindowRef window, Point where);
