// Blob shape classification and the edge-profile sampling of the position adjustment, as other
// parts of the system call them (each writes a log line and answers its failure result).
#pragma once

#include "platform/toolbox/quickdraw.h"

// Classifies the blob of the colour in rect and writes its shape name; here an empty name and false.
Boolean WhatShape(PixMapHandle image, Rect rect, long colour, short flag, char* name);

// Sample the edge profiles of rectangle r along X or Y into the position-adjustment record pos.
OSErr GetAdjustPosSamplingX(GWorldPtr world, Rect r, void* pos);
OSErr GetAdjustPosSamplingY(GWorldPtr world, Rect r, void* pos);
