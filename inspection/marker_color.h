// Marker colour analysis and the cross-marker centre: the colour-match binarisation of a search
// window, the cleaning of the marker blob and the finders of its centre. Pixel maps are 16-bit
// (1-5-5-5 big-endian) or 32-bit (A, R, G, B); windows are in the map's coordinates; a colour is
// a 16-bit value (widened with _16to32 for 32-bit maps).
#pragma once

#include "checks/matching/marker_shape.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

// The last colour analysis' error: 0 none, 1 a cross centre is being established (and was not),
// 6 marker pixels in a corner zone of a cross's bounding box.
extern short gMarkerErrorType;
short GetMarkerErrorType();
void ClearMarkerErrorType();
// The machine type; only 313 matters here (its pixels carry marks that must be cleared first).
// The machine set-up sets it.
extern SInt32 mType;

// Binarises the window against the ground colour of its top-left 8 x 8 pixels (of the window
// before its widening by inset: a negative inset has grown it): a pixel whose three channels all
// differ from the ground by less than level x 31 / 100 (16 bits) or level x 255 / 100 - 8 (32
// bits) becomes black, every other pixel white; pixels outside the unwidened window black. Then
// the largest white area is kept and its gaps filled (mySeedCFill), noise removed (cutNoiseDot 4)
// and the centre found: shape 3 by the cross finder, others by the centre of gravity after
// repairing a damaged quarter and reshaping. tolerance is not used.
DoublePoint myMachColor(PixMapHandle map, Rect* window, long level, long tolerance, short inset, short shape);
// Centre of a cross of the colour in the window; 1 found, 0 not (see gMarkerErrorType).
short GetCrossMarkerCenter(PixMapHandle map, Rect* window, long colour, DoublePoint* centre);
// Holes filled, the blob made symmetric, then the mean midpoint of the first run of the colour
// longer than 5 pixels of each row (x) and of each column (y); an axis without such runs is 0.
DoublePoint reShapeMarker(PixMapHandle map, Rect* window, short colour);
// Repairs one damaged quarter of a circular marker of the colour from its best quarter, mirrored.
// 1 when the area criterion was used.
short Recovery14(PixMapHandle map, Rect* window, long colour);
// Keeps the largest white area of the window (every other pixel black) and fills its gaps. 0.
short mySeedCFill(PixMapHandle map, Rect* window);

namespace q7n::inspection {
// Registers the marker analysis with the image layer's colour-marker search (GetRGBMarker). The
// application does it at start-up; toBandWhite makes sure of it too.
void installMarkerAnalysis();
} // namespace q7n::inspection
