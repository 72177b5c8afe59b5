// The bubble check of an LED package lying across the board (its picture stored turned upright),
// judged against the side's average picture, and the cleaning of a terminal's edge picture down to
// its large edge blobs for the terminal corner search.
#pragma once

#include <cstdint>

#include "model/objects/obj_record.h"
#include "platform/toolbox/vimage_buffer.h"

// The bubble threshold T on the 0..255 grey scale (168 until the reference sets it): candidates are
// binarised at eight levels from T - 20 to T + 8.
extern int32_t _bubbleCheckThreshold;
// How many times the batch evaluation has set the threshold; while 0 the LED window derives it.
extern int32_t _bubbleCheckThreshold_count;

// Ring-shaped blobs in the LED area (ledArea pure red) of the picture that differs from the average
// by more than 30 grey levels somewhere; answers their number. With an object, its size limits
// (+372 outer, +370 inner; else 24 and 8 stage units) apply and, when bubbles are found, its point
// memory is replaced by one bubble record per bubble box (at most 99, overlapping boxes once). The
// three buffers have one size; the picture is only read.
int32_t bubbleCheck_for_horizontal_LED(OBJ** obj, const vImage_Buffer* picture, const vImage_Buffer* average,
                                       const vImage_Buffer* ledArea);

// Replaces the terminal picture in place by its binary edge picture (white edges on black, alpha
// 255) keeping only the edge blobs of at least half the largest one's pixel count. side 5 is the
// upper terminal, 6 the lower one.
void eraseDust(vImage_Buffer* terminal, int side);
