// The marker shape check and the automatic black level of fiducial markers: the mark's blob in a
// marker area (dark or bright), whether it is square or round, and the level of black that
// separates it from its ground, with the mark's centre.
//
// Every operation works on a 32-bit copy of the caller's area. Binary images hold white (all four
// bytes 255) for the mark and opaque black for the rest; a failed search paints the mark red. The
// regions of a binary image are labelled by the imaging layer's colour-group labeller
// (imaging/labelling/colour_groups.h).
#pragma once

#include <optional>

#include "imaging/vimage/vimage.h"
#include "model/markers/marker_record.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

// The centre (vertical, horizontal) of the last mark found; (0, 0) when none. Written by the
// automatic black level below and by the marker search's colour analysis; read by the marker
// alignment.
extern DoublePoint gAutoCenter;

namespace q7n::matching {

// One labelled region: its bounding rectangle (bottom and right exclusive, in the buffer's
// coordinates), its pixel count and its label in the label map.
struct LabelRegion {
    Rect rect{0, 0, 0, 0};
    SInt32 count = 0;
    SInt32 labelNum = 0;
};

// The smallest region a mark may be: regions of this many pixels or fewer are noise.
constexpr int kMarkerNoiseLimit = 324;

} // namespace q7n::matching

// The mark of a 32-bit buffer: without noBlur the buffer is blurred (3) and pixels at or above
// the cut level (Otsu's level + (level - 50) / 2) become white (a bright mark); with noBlur the
// pixels below it become white (a dark mark). Of the regions above the noise limit that do not
// touch the buffer's 1-pixel border, the largest (the first on a tie) wins: its pixel count goes
// to *count and the buffer keeps only its pixels white. None: no region is inside.
std::optional<q7n::matching::LabelRegion> blackArea(vImage_Buffer* buffer, int level, int noBlur, int* count);

// Whether the mark of the area has the expected shape: four corners for a square (round 0); for
// a round mark anything but four corners and a circle found. *count receives the mark's pixels.
bool markerShapeOrderCheck(PixMapHandle map, Rect* area, long level, int noBlur, int round, int* count);

// Always 1: every mark is taken as square.
int isSquareMarker(vImage_Buffer* buffer, UInt8 flag);

// The centre (vertical, horizontal, in the image's coordinates) of the square (shape 1) or round
// (any other shape) mark of the area, or (0, 0); the processed mark is drawn back into the area
// (red when nothing was found). *count: the white pixels left, 0 after a square.
DoublePoint autoBWLevel_ForBlackOval_ForSlider(PixMapHandle map, Rect* area, long level, int noBlur,
                                               int shape, int* count);

// The above on the world; the result goes to gAutoCenter and, rounded, to *centre. True when a
// centre was found. The marker record is not read.
bool autoBWLevel_ForBlack(MarkerRec* record, GWorldPtr world, Rect* area, int level, int noBlur, int shape,
                          int* count, Point* centre);

// The target of the area (the largest white region) marked in the image: with the record's
// drawing style 1 filled white with red diagonals, always with a red cross; its rectangle in the
// image's coordinates.
Rect autoBWLevel_DrawResultCenter(MarkerRec* record, GWorldPtr world, Rect* area);
