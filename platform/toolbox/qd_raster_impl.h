// Inner workings of the QuickDraw rasteriser, shared by the drawing, text and wrapper files.
//
// A shape is its bounding box and a function that gives the runs of any row inside that box.
// Shapes are asked for rows lazily and only inside the drawing window (portRect and pixel map
// bounds), so that a shape as wide as the coordinate space costs no more than the rows drawn.
#pragma once

#include <functional>
#include <vector>

#include "platform/toolbox/quickdraw.h"

namespace q7n::qd {

// The current port when it is a live port of this layer, else null.
GrafPtr currentPort();

// Fills the format fields of a direct (16, 32) or one-bit pixel map of the given depth.
void setPixMapFormat(PixMap& m, short depth);

// A run of pixels [h0, h1) on one row. Ints, so that a pen hanging off the edge of the 16-bit
// coordinate space does not wrap.
struct Run {
    int h0;
    int h1;
};
using Runs = std::vector<Run>;

struct IRect {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    bool empty() const { return bottom <= top || right <= left; }
};
IRect toIRect(const Rect& r);
IRect sect(const IRect& a, const IRect& b);

struct Shape {
    IRect box;
    // Appends the runs of row v (box.top <= v < box.bottom) in ascending order, not overlapping.
    std::function<void(int v, Runs& out)> row;
    // Every row of the box is the one run [box.left, box.right): drawn without asking for rows.
    bool rect = false;
};

Shape emptyShape();
Shape rectShape(const Rect& r);
Shape ovalShape(const Rect& r);
Shape roundRectShape(const Rect& r, int ovalWidth, int ovalHeight);
// The part of the shape inside the wedge of the arc, angles as FrameArc takes them.
Shape wedgeShape(Shape s, const Rect& r, int startAngle, int arcAngle);
Shape differenceShape(Shape a, Shape b);
// The inside of the closed outline through pts by the even-odd rule: a pixel is inside when its
// top-left corner is.
Shape polygonShape(const std::vector<Point>& pts);
// The region's rows inside window (rows outside it are never asked for).
Shape regionShape(RgnHandle rgn, const IRect& window);
// The region minus the region inset by (dh, dv): its frame drawn with a pen of that size.
Shape regionFrameShape(RgnHandle rgn, int dh, int dv, const IRect& window);
// The sweep of a pen of size pen.h x pen.v hanging below and right of each point of the line.
Shape lineShape(Point from, Point to, Point pen, const IRect& window);
Shape maskShape(const IRect& box, const std::function<bool(int h, int v)>& inside);

Runs intersectRuns(const Runs& a, const Runs& b);
// The same into out (cleared first; not a or b), reusing its memory.
void intersectRunsInto(const Runs& a, const Runs& b, Runs& out);
Runs subtractRuns(const Runs& a, const Runs& b);

// What a shape is drawn with.
struct Source {
    enum Kind { kPattern, kPixPat, kInvert, kBits } kind = kPattern;
    Pattern pat{};                          // kPattern
    PixPatHandle pixPat = nullptr;          // kPixPat
    std::function<bool(int h, int v)> bits; // kBits: fore colour where true, back where false
    short mode = patCopy;                   // transfer mode (source modes count as pattern modes)
};
Source penSource(GrafPtr port);
Source backSource(GrafPtr port);
Source patternSource(const Pattern& pat);
Source pixPatSource(PixPatHandle pp);
Source invertSource();

// The rectangle inside which drawing on the port can land: portRect and pixel map bounds; empty
// when the port has no pixels.
IRect drawWindow(GrafPtr port);
} // namespace q7n::qd

namespace q7n::rgn {
// Whether the region reads as a rectangle (or as the empty region) from its header alone, as a
// RowCursor made of it would: then true with its bounds, (0, 0, 0, 0) when empty, and QDError()
// noErr. False for any other shape (and a damaged region), without reading its scan lines.
bool rectangularBounds(RgnHandle rgn, Rect& bounds);
} // namespace q7n::rgn

namespace q7n::qd {
// Draws the shape on the port, clipped to its portRect, visRgn, clipRgn and pixel map.
void drawShape(GrafPtr port, const Shape& shape, const Source& src);

// Pixel values in host order at a depth (32: 0xAARRGGBB, 16: 0RRRRRGGGGGBBBBB, 1: 0 or 1).
UInt32 colourPixel(const RGBColor& c, int depth);

// The pen is visible (its level is not negative).
inline bool penVisible(GrafPtr port) {
    return port && port->pnVis >= 0;
}

// Outline recording between OpenRgn and CloseRgn.
bool recordingRegion(GrafPtr port);
void recordEdges(GrafPtr port, const std::vector<rgn::Edge>& edges);
// The outline edges of a shape's pixels (vertical edges of every run), for recording.
std::vector<rgn::Edge> shapeOutline(const Shape& shape);

} // namespace q7n::qd
