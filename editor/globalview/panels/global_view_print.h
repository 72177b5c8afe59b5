// The global view on paper and in the overlay window application's map: the whole picture with its
// marks scaled onto a page below the page header, and a map excerpt of the picture with one object
// marked.
//
// The map excerpt keeps one map image and the key it was made for (side, rectangle, picture bounds
// and the main window's title); a call with the same key draws from it without copying the picture
// again. Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// The page routine of the board view's printing: prints on the print record's page through
// printGlovalView2 with the window's display mode (the main window's when none is open). 1.
long printGlovalView(WindowRef window, Handle printRecord, long k);
// Prints the current side's picture with its marks on the page in the current port (k printer
// pixels per screen pixel): with options 0 the whole picture whatever the window's zoom, which is
// put back after. Without a picture, error 128/26 and nothing printed.
void printGlovalView2(WindowRef window, Rect* page, long k, long options);

// The centre of the object's mark mapped into r, where the map of the current side's picture is
// fitted (drawn into out over r when out is given); with mark, a red circle of ±5 pixels around
// it. (0, 0) and nothing drawn without a picture.
Point DrawCellInMapForWorldList(GWorldPtr out, Rect r, OBJ** obj, unsigned char mark);
// Tests: how often the map was made from the picture.
long mapWorldMadeCount();
