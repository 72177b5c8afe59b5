// Picture search and candidate ranking: where an object's stamp pictures lie around its place
// (FindObjNew, through the picture finder), which of several candidate pictures differs least from
// the captured picture (PicMatchRank on copies of at most 32 × 32 pixels, PicMatchRankPlus with a
// small sliding search), and a plain search of 16-bit worlds (NoVecFind16).
//
// Worlds are 16-bit (big-endian 1-5-5-5, 5-bit channels) or 32-bit (A, R, G, B bytes, 8-bit
// channels); rectangles are in the worlds' own coordinates.
#pragma once

#include "imaging/pixels/pixels.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw.h"

// One candidate of a ranking.
struct PicMatchRankEntry {
    SInt32 difference;
    GWorldPtr world;
    PicHandle picture;
    SInt16 index;
};

// Pyramid levels of the finder for an object's rectangle: from the preference findLevelSize
// (raised to 6 in the record when below) and findLevelDrop with the object's flag bit 16.
short FindObjLevels(OBJ** obj, const Rect& r);
// Where the finder looks for an object placed at `given`: its own search margins (low byte
// horizontal, high byte vertical), else the find-area scale of the preferences, within the world.
Rect FindObjSearchArea(OBJ** obj, const Rect& given, GWorldPtr world);
// The finders' mask for an object placed at `given`: its mask region, with the inner rectangle of a
// colour replacement cut out (the ring alone when there is no mask region). None when neither is
// there; the caller disposes of it.
RgnHandle FindObjSearchMask(OBJ** obj, const Rect& given);

// Searches the count pictures of pictures around *r; each picture is read at *r in its own
// coordinates, so it is a world laid over the searched one at the object's place. On return *count
// holds the best picture's index, *r its found rectangle (unchanged when nothing scored above 0),
// *angle 0; offsets[i] (v = found top - top, h = found left - left) is written for every picture
// scoring above level. Answers the best score.
long FindObjNew(OBJ** obj, GWorldPtr world, GWorldPtr* pictures, Point* offsets, short* count, Rect* r,
                long level, short* angle);

// Orders the count candidates by their difference from world over area (reduced to fit 32 × 32),
// least first; the three arrays are rewritten in that order. Answers count.
short PicMatchRank(GWorldPtr world, GWorldPtr* worlds, PicHandle* pictures, short* indices, Rect area,
                   short count);
// As PicMatchRank, each candidate's difference being the least over the positions of the reduced
// area inside the reduced search area. Answers 0 with an error alert when a reduced rectangle is
// empty.
short PicMatchRankPlus(GWorldPtr world, GWorldPtr* worlds, PicHandle* pictures, short* indices, Rect area,
                       Rect search, short count);

// Searches each picture of the null-terminated array for pattern's place inside search in world.
// points[i] becomes the best corner minus pattern's top-left corner; a point of (-1, -1) on entry
// compares the pattern's own place only. *best is the first picture with the least cost. Answers
// 0..100.
short NoVecFind16(GWorldPtr world, GWorldPtr* pictures, Rect search, Rect pattern, Point* points,
                  short* best);

// Sum over r (clipped to both maps) of |ΔR| + |ΔG| + |ΔB| between two maps of the same depth.
long GetDiffWorld(PixBases* a, PixBases* b, Rect r);
// Sets every pixel of r (clipped to the map) to 0.
void VectorBlackWorld(PixBases* pb, Rect r);
// Ascending order of difference, for qsort.
int sortPicMatchRankList(const void* a, const void* b);
