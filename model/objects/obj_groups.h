// Group instances: the run of consecutive records of one side list that share a group number
// (+116, not 0) and a group sub-number (+118): the search for an object's instance and the instance's
// union rectangle.
#pragma once

#include "model/objects/obj_record.h"

// Rebuilds the previous links of the current side, then GetGroupObj2.
long GetGroupObj(OBJ** obj, OBJ*** first, OBJ*** last);
// The instance of obj without rebuilding links: back through the previous links while the group
// number stays (stopping at a record whose sub-number differs), then forward while both numbers
// equal obj's, marking each member's +88 with 1. The member count; first and last get the first
// and last member (null and 0 for a null obj).
long GetGroupObj2(OBJ** obj, OBJ*** first, OBJ*** last);
// The union of the rectangles (+10) of the members of obj's instance on the current side; an
// empty rectangle (0, 0, 0, 0) for an object without a group number.
Rect GetGroupObjRect(OBJ** obj);
// GetGroupObj on the stamp side: rebuilds the stamp side's previous links; gSide is restored.
long GetGroupObjStamp(OBJ** stamp, OBJ*** first, OBJ*** last);
// Copies the find area of one member to another of the same group: the extent (+144, +146) and
// bits 6 and 11 of +172. 1 when done, 0 when the two are not members of one group.
short CopyGroupAntenna(OBJ** from, OBJ** to);
