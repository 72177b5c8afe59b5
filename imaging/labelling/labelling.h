// Blob labelling and the bump judgement.
//
// vImage_Fill floods one 8-connected blob of bright pixels of a 32-bit ARGB buffer into a 16-bit
// label map (0 not visited, 1 background, 2 and up blobs). A pixel is bright (foreground) when
// any of its red, green or blue bytes is at least the threshold.
//
// labeling (buffer) labels every blob, erases blobs that are too small from the buffer, and
// either teaches a reference list with its zone map or matches a new image's blobs to it.
// labeling (world) is the whole bump judgement of one object.
//
// Limits: a fill keeps at most 49,151 pending seeds (a blob that needs more ends with its
// overflow mark and is rejected); maskByOtherFrame keeps at most 255 rectangles. Label numbers
// are 16-bit: once 32,767 is used up no further blob is labelled.
//
// Main thread only: the colour sums, the mode flag and the mask list are globals.
#pragma once

#include <cstdint>

#include "imaging/labelling/blob_entry.h"
#include "imaging/labelling/bump_objects.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

constexpr long kMaxPendingSeeds = 49151;
constexpr int kMaxMaskRects = 255;

// Sums of red, green and blue over the pixels of the last filled blob.
extern long redCount;
extern long greenCount;
extern long blueCount;
// 1 while the object under check is a board without bumps (pattern mode), 0 for a bump board.
extern int noBumpPCB;

// Fills the blob around (x, y) with label; with paint set, its pixels take the colour's bytes
// 3, 2, 1 as red, green, blue. Returns the blob's box.
q7n::labelling::BlobRect vImage_Fill(const vImage_Buffer* buffer, SInt16* labels, SInt16 label, long x,
                                     long y, int threshold, UInt32 colour, bool paint, long* count,
                                     int* overflow);

// Teaching (references null) or inspection (references given) of every blob of the buffer.
// area: the bump disc's area in pixels (teaching); minCount: smallest accepted blob (4 when 0).
q7n::labelling::BlobArray labeling(const vImage_Buffer* buffer, const vImage_Buffer* second, int threshold,
                                   q7n::labelling::BlobArray* references, SInt16* zoneMap, long area,
                                   long minCount);
// The blobs of a gold-pattern image; with paintFirst the first accepted blob is painted blue
// and not listed.
q7n::labelling::BlobArray labeling_goldpat(const vImage_Buffer* buffer, int threshold, long minCount,
                                           bool paintFirst);
// The bump judgement of the object in rectangle r of the world: sets the object's result,
// NG count, NG flag, NG picture and result message. Returns the blobs that matched no reference.
q7n::labelling::BlobArray labeling(GWorldPtr world, Rect r, int threshold,
                                   q7n::labelling::BlobArray* references, SInt16* zoneMap, OBJ** obj,
                                   const q7n::labelling::BlobArray* extras);
// Marks the findings in the working world, darkens everything unmarked, and makes the result
// the object's NG picture.
void labeling_ng_picture(GWorldPtr world, Rect r, OBJ** obj, const q7n::labelling::BlobArray* references,
                         const q7n::labelling::BlobArray* bumps, const q7n::labelling::BlobArray* gold,
                         const q7n::labelling::BlobArray* extras);
// The bump labelling of a picture drawn into a world of the rectangle's size.
q7n::labelling::BlobArray labeling(PicHandle picture, Rect r, int threshold,
                                   q7n::labelling::BlobArray* references, SInt16* zoneMap, OBJ** obj);
// Stretches the contrast of the buffer in place; 0.
int labeling_filter(vImage_Buffer* buffer, int unused);
// The object's bump area in its image coordinates; false when it has none.
Boolean getC4BumpArea(OBJ** obj, Rect* area);
void appendBumpArray(q7n::labelling::BlobArray* destination, const q7n::labelling::BlobArray* source);
// Collects (count -1) the rectangles of the other objects of the frame and paints them black
// into the worlds, or paints the first count rectangles of the last collection again.
// Returns the number of rectangles painted.
int maskByOtherFrame(OBJ** obj, GWorldPtr first, GWorldPtr second, GWorldPtr third, Rect frame, Rect objRect,
                     int count);

namespace q7n::labelling {
// Areas of the judgement for a diameter in stage units: pi * (L / 10 * 0.5)^2 / (T / P).
double discArea(double diameter, bool zoomed);
// The radius of the circle marks in pixels: d / 10 * P / T.
double markRadius(double diameter, bool zoomed);
// The NG and OK texts of the judgement.
inline const char* resultKey(bool ng, bool pattern) {
    return ng ? (pattern ? "Pattern NG" : "Bump NG") : (pattern ? "Pattern OK" : "Bump OK");
}
} // namespace q7n::labelling

#include "imaging/labelling/gold_pattern.h"
#include "imaging/labelling/work_world.h"
