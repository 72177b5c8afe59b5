// Services of this subsystem that other parts of the system call and whose own work is not built
// yet: shape classification of blobs, profile sampling of the position adjustment, and the
// template search of 16-bit worlds. Each answers its failure result until it is built.
#pragma once

#include "platform/toolbox/quickdraw.h"

// Classifies the blob of the colour in rect and writes its shape name; false until built.
Boolean WhatShape(PixMapHandle image, Rect rect, long colour, short flag, char* name);

// Sample the edge profiles of rectangle r along X or Y into the position-adjustment record pos.
OSErr GetAdjustPosSamplingX(GWorldPtr world, Rect r, void* pos);
OSErr GetAdjustPosSamplingY(GWorldPtr world, Rect r, void* pos);

// Template search of a 16-bit world; 0 (nothing found) until built.
int cvVecFind16(GWorldPtr image, GWorldPtr* templates, Rect* searchRect, Rect* objectRect, Point* offsets,
                short* best);
