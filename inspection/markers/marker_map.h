// The placement checks of a side's fiducial markers and the four-corner marker map.
//
// The first two board markers must lie diagonally across the move area and a third in one of the
// remaining corners; checkMarkersPoints tests a layout and words its errors. With a third marker,
// or a second that asks for it, the board correction maps the board's nominal quadrilateral onto
// the measured one (stretch and shear followed) instead of shifting and turning it: the map is
// built per side after the markers were measured and maps points both ways.
#pragma once

#include <string>

#include "machine/position_aid.h" // MarkerMap, markerMap, aidDistortion_MapMode, CrossPoint
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Layout errors in checkMarkersPoints' flags: 8 plus a bit per marker outside every corner
// region, or the code of the misplaced marker.
enum MarkerLayoutError : long {
    kLayoutFirstOutside = 1,
    kLayoutSecondOutside = 2,
    kLayoutThirdOutside = 4,
    kLayoutOutside = 8,
    kLayoutSecondMisplaced = 200,
    kLayoutThirdMisplaced = 300,
};

namespace q7n::markers {
// The corner region (0-3) of a point in the area for a divisor, -1 when none.
int cornerRegion(const LongRect& area, long divisor, long x, long y);
// The corner index of the master marker at p with the second at s.
int masterCornerOf(LongPoint p, LongPoint s);
// Re-lists four corners from the one whose x and y both exceed those of the corners before it.
void topCornerScan(const LongPoint in[4], LongPoint out[4]);
} // namespace q7n::markers

// 1 when the layout is good; else 0 with *flags (0 without a move area). A negative divisor
// checks against the NC area last stored by checkMarkersPoints_forNCData.
short checkMarkersPoints(long firstX, long firstY, long secondX, long secondY, long thirdX, long thirdY,
                         long divisor, long* flags);
// Stores the NC area and checks the layout in it; shows the message when it is bad.
short checkMarkersPoints_forNCData(long firstX, long firstY, long secondX, long secondY, long thirdX,
                                   long thirdY, long divisor, LongRect ncArea);
// Shows the layout error of checkMarkersPoints' flags; 0 shows nothing.
void checkMarkersPointsErrorMessage(long flags);
// The message text of the flags (empty for 0).
std::string markerLayoutErrorText(long flags);
// -1 when the two marker objects lie closer than 25 mm (2,500 stage units) in x or in y, else 0.
short checkMarkersPoints_forSub(OBJ** first, OBJ** second);
// Widens a two-marker map to cover the move area.
void markerMapMapping();
// Builds the side's map from the measured markers (the second's pixel deviation, v and h); 1 when
// the map can be used.
short buildMarkerMap(OBJ** master, OBJ** second, OBJ** third, Point deviation);
// The marker editor's test of a picture-matched marker: its offset on the message line.
void testMachMarker(WindowRef window, GWorldPtr world, OBJ** object);
