/*
 * Answers both marker calls with zero results, written only through the pointers the caller
 * actually passes.
 */
#include "inspection/cellaid/cell_aid_marker.h"

#include "platform/base/not_yet.h"

short cellAidForMarker(GWorldPtr, OBJ**, short, short, Rect, long* score) {
    Q7N_NOT_YET("cellAidForMarker");
    if (score) *score = 0;
    return 0;
}

void getCellOffsetXY(Point* offset) {
    Q7N_NOT_YET("getCellOffsetXY");
    if (offset) *offset = Point{0, 0};
}
