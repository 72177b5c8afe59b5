#include "inspection/markers/marker_buttons.h"

#include "platform/base/not_yet.h"

Boolean markerButton(WindowRef, Point, GWorldPtr, SInt16) {
    Q7N_NOT_YET("markerButton");
    return false;
}
