// The inspection step machine: one camera field per idle tick, the objects of the field, the
// steps after them, the deferred queues in their order and the end of the board.
//
// One tick (checkingObj, called by the central idle step with the toolbar's command) runs these
// phases; the globals named are the run's (inspection/run_state.h unless said otherwise):
//
//  Pause end    command 8 (pause) or the last tick's NG stop, with no object, block, retry,
//               gain or Brevander pass left: the board ends here (endOfInspects).
//               Sets gBrevanderblockRunCount to 1 and clears gFwGainIndex on entering the
//               Brevander pass.
//  Start        no program: the tick answers 0. Otherwise the first unfinished object of the
//               not-inspected area or of the block popped from the board view. Sets gZoomRect
//               (imaging/pixels/live_view_worlds.h) to the live view, turboSw to the high-speed mode
//               (cleared for a loop pass, a picture-change edit and the slow capture),
//               hasFirstMovePoint, and the DOAL check mode to 1 when the DOAL check by picture
//               is on. Clears the NG stop.
//  First object CheckFirstObject: markers, side checks, barcodes, bad marks before their block,
//               target frames (first_object.h). Its answer 4 ends the board, 2 goes on to the
//               field, 3 to the queues; any other answer is the tick's.
//  Pass         preference bit 1686.0: every visible object finished unjudged (inspected 1,
//               NG code 0xFFFF, the passed flag); with bit 2 the review words 874 and 1574 are
//               cleared too.
//  Field        moveToCell moves the stage and captures; the object loop judges each object of
//               the field (checkObjects), then its NG steps: the repeat pass (runContFlag 1 with
//               gNowReTry), bad marks, the step mode at NG, the NG cell list, loop capture and
//               the linked list. Clears the cell aid, the NG cell list and the linked list first.
//               A broken judgement clears runContFlag, gPendProm, lastViewCellRect and
//               lastCellIsBrevanderBlock and ends the tick. After the loop: the cell-aid retry
//               bits, one more pass of a field almost wholly NG under the DOAL check by
//               picture (the DOAL check mode set to 2 for it, or to 0 when below 2), the loop
//               capture of the same field (gRechekStart10 and gRechekStart20 set), the step mode
//               per field (NG stop), the view map's field (lastViewCellRect,
//               lastCellIsBrevanderBlock) and the progress line outside high speed.
//  Queues       once no object of the side is left in other fields: the bulk trigger's trigger
//               mode left, then the first queue that has work, in this order: Z focus, Z
//               autofocus, blocks, Z-focus blocks, retries (gTryCount set: clears gPendProm and
//               sets gRechekStart10/20), the OCR lighting put back, the gain indexes, the
//               Brevander blocks and the Brevander pass. A queue with work keeps the board open.
//  End          the area re-check (gTryCountForAreaCheck moved into gTryCount and
//               gTryTempCount, gFwGainIndex and gBrevanderblockRunCount cleared, the temporary
//               calibration reset) or the end of the board: gTryCountForAreaCheck, gTryTempCount
//               and gPendProm cleared, world 0 switched in, the calibration reset; in step mode
//               per field the board stays open for the operator's next tick.
//
//            +------------+  nothing left: board ended
//   tick --> | Pause end  |-----------------------------------------------> (ended)
//            +------------+
//                  | something left, or no pause
//                  v
//            +------------+  no start object
//            |   Start    |-------------------------------+
//            +------------+                               |
//                  |                                      v
//                  v                   answer 3      +--------+  a queue has work
//            +--------------+ -------------------->  | Queues |-------------------> (next tick)
//            | First object |                        +--------+
//            +--------------+ --> 4: End                 | nothing left
//                  |          --> other: the tick ends   v
//                  | answer 2                        +--------+  area re-check, or step
//                  v                                 |  End   |  mode per field
//            +--------------+  objects left in       +--------+-------------------> (next tick)
//            | Pass | Field |  other fields               | otherwise
//            +--------------+ -----------> (next tick)     v
//                  |                                   (ended)
//                  | broken judgement, NG stop,
//                  | operator's pause: the tick ends
//                  |
//                  | field done, none left elsewhere: Queues
//
// Main thread only, inside one idle step.
#pragma once

#include <cstddef>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

// The NG objects of the last field for the overlay's NG cell list, ended by a null entry, and the
// NG objects an IC lead-gap object is linked to. Neither is ever written past its size.
constexpr std::size_t kNGCellListMax = 255;
constexpr std::size_t kLinkedListMax = 1000;

// One idle step of a running inspection; command is the toolbar's (6 run, 7 stop, 8 pause). True
// while the run goes on next tick; false when it has nothing more to do (ended, stopped, broken).
// The current port is saved and restored.
Boolean checkingObj(WindowRef window, short command);
// One tick on the board world: the position of the field inspected goes to lastCell, *ngStop is
// set when step mode stopped the run. 0 nothing more this run, 1 go on next tick; other values
// are the first-object phase's answer.
unsigned char checkObj(WindowRef window, GWorldPtr world, LongPoint* lastCell, unsigned char* ngStop);
// Judges an object or its group: the object to carry on from, none when the run was broken.
OBJ** checkObjects(WindowRef window, GWorldPtr world, OBJ** obj);

// The NG cell list of the last field (kNGCellListMax entries at most, then a null entry).
OBJ** const* ngCellList();
std::size_t ngCellCount();
// The linked-object list of the last field.
std::size_t linkedObjectCount();
