/*
 * Keeps the size that updateMarker later hands to the marker edit panel.
 */
#include "inspection/markers/marker_buttons.h"

#include "inspection/markers/marker_objects.h"

Boolean markerButton(WindowRef, Point, GWorldPtr, SInt16 size) {
    gForNewMarkerCm = size;
    return false;
}
