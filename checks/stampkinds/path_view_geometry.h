// The geometry of the path image view: where the image sits in a view, how view points and
// rectangles map into the logical square, which path and which part of it the pointer hits, the
// shapes a drag makes, the polygon vertex edits, the arrow-key moves and the magnifier. The Qt view
// only feeds events into these and draws what they answer, so every decision here is testable
// without a window.
//
// View coordinates have y upward from the view's lower-left corner, as the logical square has.
//
// Pure functions over their arguments, no state of their own.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "checks/stampkinds/path_commands.h"
#include "checks/stampkinds/path_record.h"
#include "platform/cocoa/cocoa_types.h"

namespace q7n::stampkinds {

// Tools of the view.
inline constexpr int kPathViewToolRect = 0;
inline constexpr int kPathViewToolOval = 1;
inline constexpr int kPathViewToolFrame = 2;
inline constexpr int kPathViewToolLine = 3;

// Anchors of the hit test: 0 body, 1 edge, 2 to 9 handles (kRectPart numbers), 100 + i vertex i.
// An edge hit with the control key down answers kPathAnchorAddPoint (the view then keeps 1).
inline constexpr int kPathAnchorBody = 0;
inline constexpr int kPathAnchorEdge = 1;
inline constexpr int kPathAnchorVertex = 100;
inline constexpr int kPathAnchorAddPoint = -1;

// The grey bezel insets the view rectangle by this on every side.
inline constexpr int kPathViewGreyBezelStyle = 2;
inline constexpr float kPathViewBezelInset = 8;
// A press hits a path within this of its view rectangle.
inline constexpr float kPathHitSlop = 4;
// Half the side of a vertex's hit square; the half width of an edge band.
inline constexpr float kPathVertexHalf = 4;
inline constexpr float kPathEdgeBand = 2;
// An oval's edge band: grown by 2 outside, shrunk by 6 inside.
inline constexpr float kPathOvalOuter = 2;
inline constexpr float kPathOvalInner = 6;
// A release acts only after this long (seconds) and a new shape must be wider and higher than this
// (view units); a drag released within these distances of the press does nothing.
inline constexpr double kPathMinimumPressSeconds = 0.2;
inline constexpr float kPathMinimumNewSize = 3;
inline constexpr float kPathDuplicateStay = 2;
inline constexpr float kPathMoveStay = 1;
// The magnifier: fraction limits, the wheel's scale, and the close box at the top-left corner.
inline constexpr float kMagnifierMaxFraction = 0.5f;
inline constexpr float kMagnifierMinFraction = 0.05f;
inline constexpr float kMagnifierWheelScale = -500.0f;
inline constexpr float kMagnifierCloseBox = 16;
// Arrow keys' codes.
inline constexpr int kPathKeyLeft = 123;
inline constexpr int kPathKeyRight = 124;
inline constexpr int kPathKeyDown = 125;
inline constexpr int kPathKeyUp = 126;

// ---- Frames and conversions ----

struct PathViewFrames {
    NSRect viewRect{};  // the view's frame, inset for the grey bezel
    NSRect imageRect{}; // (0, 0, image size)
    NSRect drawRect{};  // the image fitted into viewRect, proportions kept, centred, enlarged
};
// The frames of a view of this frame showing an image of that size with the owner's frame style.
PathViewFrames getViewRect(NSRect viewFrame, NSSize imageSize, int frameStyle);

// View rectangle to logical units (clipped to the logical square) and back; points likewise
// (points are not clipped).
NSRect view2ImageRect(NSRect r, NSRect drawRect);
NSRect ImageRect2view(NSRect r, NSRect drawRect);
NSPoint view2ImagePoint(NSPoint p, NSRect drawRect);
NSPoint Image2viewPoint(NSPoint p, NSRect drawRect);
// A path's rectangle in the view.
NSRect pathViewRect(const plist::Dict& path, NSRect drawRect);
// A path's polygon vertices in the view (empty without points).
std::vector<NSPoint> pathViewPoints(const plist::Dict& path, NSRect drawRect);

// A rectangle with a negative width or height made positive (the origin moved by it).
NSRect positiveRect(NSRect r);
bool rectIsEmpty(NSRect r);

// ---- Hit test ----

// Whether p lies in the band of the edge a → b: 2 units to either side, ends slanted at 45°.
bool edgeBandContains(NSPoint a, NSPoint b, NSPoint p);
// Whether the closed polygon contains p (even-odd).
bool polygonContains(std::span<const NSPoint> polygon, NSPoint p);
// Whether the ellipse inscribed in r contains p.
bool ovalContains(NSRect r, NSPoint p);

struct PathHit {
    std::optional<std::size_t> index; // the path hit, in list order
    int anchor = kPathAnchorBody;     // as the hit test answers it (kPathAnchorAddPoint possible)
};
// The hit test over the list at the view point: a non-zero anchor ends the scan, a body hit is
// remembered and a later body hit replaces it. A miss, an oval's near miss too, keeps it.
PathHit hitTestPaths(std::span<const PathRef> paths, NSPoint p, NSRect drawRect, bool control);
// The path of smallest area (width × height of its view rectangle) whose view rectangle contains
// p; the first of equal areas.
std::optional<std::size_t> smallestPathAt(std::span<const PathRef> paths, NSPoint p, NSRect drawRect);

// Cursors the view shows.
enum class PathCursor {
    Arrow,
    Crosshair,
    ResizeDiagonal135, // handles 2 and 6
    ResizeUpDown,      // handles 3 and 7
    ResizeDiagonal45,  // handles 4 and 8
    ResizeLeftRight,   // handles 5 and 9
    ArrowPlus,         // insert a vertex
    ArrowMinus,        // remove a vertex
    FreeResize,        // move a vertex
    Vanish,            // released here, the path goes
    CopyArrow,         // option-drag of duplicates
    OpenHand,
    ClosedHand,
};
// The cursor for an anchor (vertexCount: the grabbed polygon's vertices, 0 for none).
PathCursor cursorForAnchor(int anchor, bool control, int vertexCount);

// ---- Drags ----

// The pointer held to a horizontal or vertical line through the press (shift key).
NSPoint constrainDrag(NSPoint press, NSPoint q);
// The shape of a new path being drawn: tool 1 a circle about the press with radius |q − press|,
// other tools the rectangle from the press to q (not yet made positive).
NSRect newShapeRect(int tool, NSPoint press, NSPoint q);
// The corners top-left, top-right, bottom-right, bottom-left.
std::vector<NSPoint> rectCorners(NSRect r);
// The vertex a rectangle handle becomes when vertex editing starts on it (anchor / 2 + 99).
int handleToVertexAnchor(int anchor);
// The vertices with vertex (anchor − 100) moved by d.
std::vector<NSPoint> movedVertex(std::span<const NSPoint> vertices, int anchor, NSPoint d);
// The effective tool of the tracking feedback.
int feedbackTool(int viewTool, const plist::Dict* grabbed);
// Indexes of the paths whose view rectangle lies inside the outline (the selection frame).
std::vector<std::size_t> pathsInsideOutline(std::span<const PathRef> paths, NSRect outline, NSRect drawRect);

// ---- Releases ----

bool releaseActs(double elapsedSeconds, int tool);
// Whether |a − b| is within the distance on both axes.
bool withinDistance(NSPoint a, NSPoint b, float distance);
// Whether width or height differ by 1 logical unit or more.
bool sizeChanged(NSRect trackRect, NSRect rect);
// Whether a new shape of this logical rectangle is more than 3 view units wide and high.
bool newShapeBigEnough(NSRect trackRect, NSRect drawRect);
// The record of a new path drawn with the tool.
plist::Dict drawnPathRecord(NSRect trackRect, int tool);
// Puts a path moved live back to the geometry saved at the press and forgets the saved copy;
// false when nothing was saved.
bool restoreSavedGeometry(plist::Dict& path);

// ---- Polygon editing ----

// Vertex count.
int PolyPoints(const plist::Dict& path);
// The points mapped from the path's "rect" into r ("rect" is left to the caller).
void PolyMap_toRect(plist::Dict& path, NSRect r);
// The edge whose band holds the view point first (i for edge i → i + 1), or nothing.
std::optional<int> polyEdgeAt(const plist::Dict& path, NSPoint viewPoint, NSRect drawRect);
// Inserts the view point as vertex edge + 1 and recomputes "rect".
void insertPolyPoint(plist::Dict& path, int edge, NSPoint viewPoint, NSRect drawRect);
// Whether vertex (anchor − 100) may go (at least 4 vertices), and removing it ("rect" recomputed).
bool canRemovePolyPoint(const plist::Dict& path, int anchor);
void removePolyPoint(plist::Dict& path, int anchor);
// "rect" = the bounding box of the points.
void MakePolyBox(plist::Dict& path);
// View vertices stored as the path's points in logical units.
void setPathViewPoints(plist::Dict& path, std::span<const NSPoint> viewPoints, NSRect drawRect);

// ---- Arrow keys ----

// The one-view-unit move of a key (zero for other keys).
NSPoint arrowKeyOffset(int keyCode);
// The path's logical rectangle after its view rectangle moves by d (clipped to the square).
NSRect arrowMovedRect(const plist::Dict& path, NSPoint d, NSRect drawRect);

// ---- Magnifier ----

// Shared by every view of the program.
struct MagnifierState {
    float fraction = kMagnifierMaxFraction;
    NSRect rect{};      // logical units; empty at start
    NSRect dragStart{}; // the rectangle at the press of a drag
};
// A wheel step: the new fraction, the magnifier switched on (rectangle centred on the pointer,
// mapped from the view's bounds into the logical square) or off past 0.5, clamped at 0.05.
// hidePath is the magnifier's on flag.
void magnifierScroll(MagnifierState& m, int& hidePath, float deltaY, NSPoint pointer, NSRect viewBounds);
// Whether the press is in the close box at the top-left corner of the view rectangle.
bool inMagnifierCloseBox(NSPoint p, NSRect viewRect);
// The rectangle of a hand drag: the start moved by (press − pointer) × 100 / image size, kept
// inside the logical square.
NSRect magnifierDrag(NSRect start, NSPoint press, NSPoint pointer, NSSize imageSize);
// The part of the image (image units) the magnifier shows so that it fills the view rectangle.
NSRect magnifierSourceRect(NSRect magnification, const PathViewFrames& frames);

} // namespace q7n::stampkinds
