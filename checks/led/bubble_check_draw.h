// The stored NG picture of an LED package object drawn into a port at the package's found place:
// turned upright like the board for a wide package, turned by the package's angle for the check
// with terminals. No toolkit: plain QuickDraw worlds and ports.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// Draws the object's NG picture into port at destination moved by the package's found offset
// (halved unless the digital zoom level is 1). Nothing unless the object is an NG LED package
// (kind 136) with an NG picture and its picture mark.
void DrawBubbleCheck(OBJ** obj, Rect destination, GrafPtr port);
