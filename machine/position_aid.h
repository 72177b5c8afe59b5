// The position aid as every stage move applies it: the correction from a nominal board position
// (stage units) to the machine position where that point of the real board lies.
//
// Each side (index 0 side A, 1 any other side) has a main aid for the board and a sub aid for the
// block whose markers were loaded; the sub aid applies on top of the main one. With a third
// marker, or a second that asks for it, the side's four-corner marker map takes the place of the
// main aid: it maps the board's nominal quadrilateral onto the measured one (stretch and shear
// followed) and maps points both ways.
//
// One writer: the marker measurement of the inspection layer (inspection/markers/position_aid.h,
// inspection/markers/marker_map.h) sets the aids and the maps; the stage moves only read them.
#pragma once

#include "model/markers/marker_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"

extern AidParam mainAid[2];
extern AidParam subAid[2];

#pragma pack(push, 2)
struct MarkerMap {
    UInt8 mapEnabled;             // +0   1 once the map of this board is complete
    UInt8 pad1[3];                // +1
    SInt32 masterCorner;          // +4   corner index 0-3 of the master marker
    SInt32 thirdCorner;           // +8   corner index of the third marker, -1 without one
    LongPoint nominalCorners[4];  // +12
    LongPoint measuredCorners[4]; // +44
    LongPoint nominalLimits[4];   // +76  nominal corners re-listed from the top corner
    LongPoint measuredLimits[4];  // +108 measured corners re-listed the same way
    UInt8 reserved[32];           // +140
};
#pragma pack(pop)
static_assert(sizeof(MarkerMap) == 172);

// One map per side: index 0 side A, 1 any other side. The map is used only while the side's main
// aid has state 2.
extern MarkerMap markerMap[2];

namespace q7n::markers {
// The table index of the current side.
int aidSide();
// Moves a rotated coordinate half a unit toward zero before it is truncated (both directions of
// an aid).
double halfTowardZero(double value);
// The side's marker map in place of its main aid: true when it mapped the point. The map's
// corner lists re-listed from the top corner are used, so that the sides of the measured
// quadrilateral have the same indices as those of the nominal one.
bool markerMapAid(LongPoint* p, bool inverse);
} // namespace q7n::markers

// Nominal to machine by one aid: rotated about its centre (state 2), then offset (state >= 1).
void aidPosoition2(LongPoint* p, const AidParam* aid);
// Nominal to machine by the current side's main aid (or its marker map), then its sub aid.
void aidPosoition(LongPoint* p);
// Maps the point from the source corners to the destination corners by the side's map; nonzero
// when it was mapped.
short aidDistortion_MapMode(LongPoint* p, const LongPoint* source, const LongPoint* destination);
// 1 with the crossing of lines ab and cd; 0 and (0, 0) when they are parallel.
short CrossPoint(LongPoint a, LongPoint b, LongPoint c, LongPoint d, LongPoint* out);
