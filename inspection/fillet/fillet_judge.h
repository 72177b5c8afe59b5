// The fillet judgement on the red world, its mask-area form and the inclusion check after an IC
// lead-gap check.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// True when the check ran to its end (good or NG in the object); false when it was broken off.
Boolean checkObjOneFillet(WindowRef window, GWorldPtr world, OBJ** obj);
// Judges each frame of the object's mask; false only when a work world cannot be made and the
// operator does not go on.
Boolean MaskObjToEachFrame(WindowRef window, GWorldPtr world, OBJ** obj);
// The fillet object covering a lead-gap object judged too; false when a judgement was broken off.
Boolean CheckIncudeFilletObj(WindowRef window, GWorldPtr world, OBJ** gap);
// The fine search by the picture finder used where the processor has no vector unit: each picture
// around *rect; on entry *best holds the number of pictures and points marks NG samples with
// (-1, -1); on return *best is the best picture, *rect its found rectangle and each point its
// offset when its score exceeds level. The highest score.
long FindFillet(OBJ** obj, GWorldPtr world, GWorldPtr* pictures, Point* points, short* best, Rect* rect,
                long level);
