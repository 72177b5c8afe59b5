// Rendering of the solder-paste area objects: the pixels around each area object are taken from its
// lighting image, boosted and emphasised in the paste colour, the unmeasured components painted
// over, and the paint engine splits the paste into blocks. Also the scratch worlds this draws in
// and the region measures the taught values come from (pixel count, limit in pixels, gravity).
#pragma once

#include "imaging/fill/solder_paint.h"
#include "model/objects/obj_record.h"
#include "model/objects/universal_convert.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// The scratch worlds, made by OpenAreaMeasureWorlds at the system's drawing depth over the live
// frame's bounds (or the board world's when they are the same world). World 0 is the canvas of the
// shape comparison and of the editor's automatic object making, 1 renders objects of the reduced
// board image, 2 full-resolution objects, 9 is the canvas of the region measures.
extern GWorldPtr gAreaMeasureWorld0;
extern GWorldPtr gAreaMeasureWorld1;
extern GWorldPtr gAreaMeasureWorld2;
extern GWorldPtr gAreaMeasureWorld9;

// Inset of an object's rectangle before rendering: negative, so the rectangle grows by 16 pixels
// on each side (doubled for full-resolution objects).
extern SInt16 gLocalRenderingInSet;

// Makes the worlds that are missing; nothing when world 9 exists.
void OpenAreaMeasureWorlds();
// Frees the four worlds and clears them (area editor disposal, application exit).
void DisposeAreaMeasureWorlds();

// Renders every area object of the current side at obj's field position (unjudged ones only unless
// all) with the given full-resolution flag; returns the blocks touching their own masks, or none.
// The caller owns the handle (DisposePaintParamHandle).
PaintParamHandle areaRenderingEach(OBJ** obj, GrafPtr world, Rect* rejects, SInt32 rejectCount,
                                   SInt16 fullRes, UInt8 all);
// Renders one area object into world and appends its blocks that touch its mask to list (made when
// none). Returns the list, or none when nothing was appended and keep is 0.
PaintParamHandle areaRenderingEachObj(OBJ** obj, GrafPtr world, PaintParamHandle list, SInt16 level,
                                      Rect* rejects, SInt32 rejectCount, SInt16 fullRes, UInt8 keep);
// One retry rendering with the working record moved by step (1..6: +1, -1, +2, -2, +3, -3 on the
// sense in phase 1, on the level shift in phase 0; any other step changes nothing). The blocks
// touching the mask are united into found, their pixels summed into *dots and the gravity of
// found written to *centre (0 and (0, 0) when nothing was found). Returns the level shift used.
SInt32 areaRenderingRetry(OBJ** obj, GrafPtr world, Rect* rejects, SInt32 rejectCount, SInt16 fullRes,
                          SInt16 step, SInt16 phase, SolPasteParam work, RgnHandle found, SInt32* dots,
                          Point* centre);
// The recovery rendering of one object: at the stored level shift, then moved by -1, +1, -2, +2 ...
// -4, +4 until blocks are found; the stored level shift is always put back.
PaintParamHandle GetPaintParamHandle1(OBJ** obj, GrafPtr world);
// The automatic sensitivity search over 9 senses by 25 level shifts; the best match (first of
// equals) is stored in the object's record and rendered once more into found, *dots, *centre.
void areaAutoAdjust(OBJ** obj, GrafPtr world, Rect* rejects, SInt32 rejectCount, SInt16 fullRes,
                    SolPasteParam work, RgnHandle found, SInt32* dots, Point* centre);

// How well the found paste covers the taught mask, in percent (0..100, not truncated), drawn in
// world: the mask is moved onto the centre of the found region's bounds, the mismatch (moved mask
// XOR found) is painted black on the erased union of both bounds and its black pixels n counted
// inside the world; match = 100 - 100 * n / dots. A mask with no pixel (dots 0) matches 0. The
// mismatch region is left in work and the painted rectangle in *where, when given.
double areaShapeMatch(GWorldPtr world, RgnHandle mask, RgnHandle found, SInt32 dots, RgnHandle work,
                      Rect* where);

// The number of the region's pixels inside the measuring world; 0 for none.
SInt32 RegionDotCount(RgnHandle rgn);
// percent of the one-pixel ring just outside (positive) or just inside (negative) the object's
// mask, truncated toward zero; 0 for a percent of 0 or an object without mask.
SInt32 GetAreaLimitDot(OBJ** obj, SInt32 percent);
// The centre of gravity of the region's pixels into *point; the point is left alone for none.
void GetGravity(RgnHandle rgn, Point* point);
