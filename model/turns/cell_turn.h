// Turning and flipping the cell (the objects of the current side whose cell flag is set: one
// circuit of a multi-circuit board) as one unit: the move points turn or flip about the centre of
// the cell, and each object turns or flips within its camera view. A positive angle turns
// clockwise on the screen. Both are undoable; a refusal or failure undoes everything done so far.
#pragma once

// The board view's answers (the object's clip, GetVDClip; the move points, the unit conversions,
// the progress cursor and the marker placement) are asked of DupHooks
// (model/objects/dup_hooks.h). The offscreen work world is made at the camera frame of the small
// controls' bag; a failure to make it, or to turn an object's pictures, undoes the whole job.

#include "model/objects/obj_record.h"

// Turns the cell by 180, 90 or -90 degrees; 1 when turned, 0 when there is no cell or the job was
// refused or failed (and undone).
short doRollCell(short degrees);
// Flips the cell left to right (code 0) or top to bottom (1); 1 when every object was flipped.
// Packs and histogram stamps in the cell are named in an alert, flipped or not.
short doMirrorCell(short code);
