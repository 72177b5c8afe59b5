// The inspection step machine: one camera field per idle tick, the objects of the field, the
// steps after them, the deferred queues in their order and the end of the board.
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

// Attaches the object's NG picture made from the world inside its rectangle.
Boolean registErrorPic2(OBJ** obj, GWorldPtr world);
// As registErrorPic2, but only when retries are off or the repeat pass runs (true otherwise).
Boolean registErrorPic(OBJ** obj, GWorldPtr world);
// As registErrorPic; a turned object's picture comes from an upright copy of the world.
Boolean registErrorPic_angle(OBJ** obj, GWorldPtr world);

// The NG cell list of the last field (kNGCellListMax entries at most, then a null entry).
OBJ** const* ngCellList();
std::size_t ngCellCount();
// The linked-object list of the last field.
std::size_t linkedObjectCount();
