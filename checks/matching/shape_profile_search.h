// Blob shape classification and the edge-profile sampling of the position adjustment, as other
// parts of the system call them (each writes a log line and answers its failure result), and the
// correlation template search of 16-bit worlds.
#pragma once

#include "platform/toolbox/quickdraw.h"

// Classifies the blob of the colour in rect and writes its shape name; here an empty name and false.
Boolean WhatShape(PixMapHandle image, Rect rect, long colour, short flag, char* name);

// Sample the edge profiles of rectangle r along X or Y into the position-adjustment record pos.
OSErr GetAdjustPosSamplingX(GWorldPtr world, Rect r, void* pos);
OSErr GetAdjustPosSamplingY(GWorldPtr world, Rect r, void* pos);

// The correlation search of each picture of the list (ended by none) for the pattern rectangle
// inside searchRect (clipped to the world in place), on copies reduced so that the pattern's
// shorter side is about 16 pixels (none when that would be more than half size) and refined at full
// size around the best hit. offsets[i] = found place - the pattern's own place, (0, 0) below level
// 0.3; best = the index of the best picture. Returns the best level × 100 (truncated); -100 when
// nothing could be matched.
int cvVecFind16(GWorldPtr image, GWorldPtr* templates, Rect* searchRect, Rect* objectRect, Point* offsets,
                short* best);
