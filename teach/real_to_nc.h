// Bringing the move points of a program's cells into register with the board's NC placement data,
// without windows: the cell entries registered from the objects of the side, the frames piled
// inside larger ones dropped, the NC points mirrored and turned, each NC point paired with the
// nearest free cell entry, and one move-point correction per cell from the pairs' offsets. All
// values are stage units. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

namespace q7n::teach {

// A pair is made only while both coordinate differences are below this (strictly); a cell whose
// unpaired entry has an NC point that near is not reliable.
constexpr float kRealToNCPairRange = 100.0f;
// A cell that is not reliable borrows the correction of a reliable cell closer than this.
constexpr float kRealToNCBorrowRange = 5000.0f;

struct RealToNCPoint {
    float x = 0, y = 0;
};

// One registered object.
struct RealToNCCell {
    RealToNCPoint pt;      // the object's stage position
    RealToNCPoint size;    // its frame in stage units
    std::int32_t area = 0; // size.x * size.y, truncated
    RealToNCPoint cellPt;  // its move point
    std::uint32_t cellID = 0;
    OBJ** oh = nullptr;
    bool invalid = false;
    // Conversion results.
    bool flag = false;
    bool notFind = true;
    bool noConvert = false;
    bool hitMiss = false;
    RealToNCPoint p2Offset;
    RealToNCPoint cellPt2Offset;
    RealToNCPoint cellCenter;
};

struct RealToNCPoint2 {
    RealToNCPoint pt;
    bool notFind = true;
    bool add = false;
};

// The cell identifier of a move point: the 32-bit FNV-1a hash of the text "%ld%ld" of its X and Y,
// so equal move points give equal identifiers.
std::uint32_t realToNCCellID(long x, long y);
// The cell entry of an object of the current side.
RealToNCCell realToNCEntry(OBJ** obj);

// Drops every entry whose frame lies inside a larger entry's frame (equal areas never); the number
// dropped. The entries come out in descending area order.
long rejectChildTortoise(std::vector<RealToNCCell>& cells);

// Mirrors Y, mirrors X and turns the NC points by 90 degrees about the centre of their bounds, in
// this order (appendOnly: only the points marked "add").
void realToNCTransform(std::vector<RealToNCPoint2>& points, bool mirrorY, bool mirrorX, bool roll,
                       bool appendOnly);
// The bounds of the 6 x 6 squares centred on the points; none (all 0) without points.
struct RealToNCRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};
RealToNCRect realToNCRectOfNC(const std::vector<RealToNCPoint2>& points);
RealToNCRect realToNCRectOfCells(const std::vector<RealToNCCell>& cells);

// Pairs each NC point, shifted by shift, with the nearest free cell entry (the first in order on a
// tie) when it lies within the pair range; the entries' offsets and marks, the points' marks. Uses
// a grid of the entries, so that it takes time in proportion to the points.
void realToNCPair(std::vector<RealToNCCell>& cells, std::vector<RealToNCPoint2>& points, RealToNCPoint shift);
// The same by the plain search over every free entry: the reference of the grid's result.
void realToNCPairPlain(std::vector<RealToNCCell>& cells, std::vector<RealToNCPoint2>& points,
                       RealToNCPoint shift);
// The whole conversion: the entries (sorted by cell identifier) paired, each cell's correction,
// and the borrowing of unreliable cells. ncOffset is the operator's drag in the view's mirrored
// orientation.
void p2_offset_NewPt_vs_NC(std::vector<RealToNCCell>& cells, std::vector<RealToNCPoint2>& points,
                           RealToNCPoint ncOffset);
// OK: every object of the current side at an entry's move point moves by its cell's correction,
// once; objects of unreliable cells are marked NG for review; pack children follow their pack.
void realToNCApply(const std::vector<RealToNCCell>& cells);

// ---- The views' geometry --------------------------------------------------------------------

// View units per stage unit of a scale slider value: the value to the fourth power.
double realToNCViewScale(double sliderValue);
// The slider value after a wheel turn of delta (the wheel's vertical delta), kept in range.
double realToNCSliderAfterWheel(double value, double delta, double minimum, double maximum);
// The scale the document is shown at for a requested one: never smaller than the fit of the cells'
// bounds into the clip view with a 16-point margin (when the document at the requested scale
// would be smaller than the clip view both ways, the fit).
double realToNCShownScale(double requested, double clipWidth, double clipHeight, double boundsWidth,
                          double boundsHeight);
// The scroll origin that keeps the board point at the centre of the visible rectangle there after
// a scale change: the visible rectangle (x, y, width, height) of the old document size, the old and
// new document sizes.
RealToNCPoint realToNCScrollAfterScale(RealToNCRect visible, RealToNCPoint oldSize, RealToNCPoint newSize);

} // namespace q7n::teach
