// The path image view's geometry without a window: where the image sits, which path and which part
// of it a point hits (overlaps, handles, vertices, edge bands, oval corners), the shapes a drag
// makes, the polygon edits, the arrow-key moves and the magnifier's limits.
#include <gtest/gtest.h>

#include <vector>

#include "checks/stampkinds/path_commands.h"
#include "checks/stampkinds/path_record.h"
#include "checks/stampkinds/path_view_geometry.h"
#include "platform/cocoa/cocoa_geometry.h"

namespace q7n::stampkinds {
namespace {

// A 200 × 200 view over a 100 × 100 image: the draw rectangle is the view, one logical unit two
// view units.
constexpr NSRect kDraw{{0, 0}, {200, 200}};

PathRef pvRect(NSRect r, int tool = kPathToolRect) {
    return makePathItem(drawnPathRecord(r, tool));
}

PathRef pvPoly(std::vector<NSPoint> points) {
    plist::Dict d = drawnPathRecord(pathPointsBounds(points), kPathToolRect);
    d[kPathPoints] = pathPointsData(points);
    return makePathItem(std::move(d));
}

void pvExpectRect(NSRect r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.origin.x, x, 1e-4);
    EXPECT_NEAR(r.origin.y, y, 1e-4);
    EXPECT_NEAR(r.size.width, w, 1e-4);
    EXPECT_NEAR(r.size.height, h, 1e-4);
}

TEST(PathViewGeometry, FramesFitTheImageAndConversionsClipToTheSquare) {
    // A wide image in a square view with the grey bezel: inset by 8, fitted, centred vertically.
    PathViewFrames f = getViewRect(NSMakeRect(0, 0, 216, 216), NSMakeSize(400, 200), kPathViewGreyBezelStyle);
    pvExpectRect(f.viewRect, 8, 8, 200, 200);
    pvExpectRect(f.imageRect, 0, 0, 400, 200);
    pvExpectRect(f.drawRect, 8, 58, 200, 100);
    // A small image is enlarged to fill the view.
    pvExpectRect(getViewRect(NSMakeRect(0, 0, 200, 200), NSMakeSize(20, 20), 0).drawRect, 0, 0, 200, 200);
    // No image: nothing to draw into, and nothing maps.
    EXPECT_TRUE(rectIsEmpty(getViewRect(NSMakeRect(0, 0, 200, 200), NSSize{}, 0).drawRect));

    pvExpectRect(view2ImageRect(NSMakeRect(20, 40, 60, 20), kDraw), 10, 20, 30, 10);
    pvExpectRect(ImageRect2view(NSMakeRect(10, 20, 30, 10), kDraw), 20, 40, 60, 20);
    // Half out of the image: clipped; wholly out: empty.
    pvExpectRect(view2ImageRect(NSMakeRect(180, 180, 40, 40), kDraw), 90, 90, 10, 10);
    EXPECT_TRUE(rectIsEmpty(view2ImageRect(NSMakeRect(300, 300, 40, 40), kDraw)));
    pvExpectRect(positiveRect(NSMakeRect(50, 50, -20, -10)), 30, 40, 20, 10);
}

TEST(PathViewGeometry, HitTestFindsHandlesVerticesEdgesAndBodies) {
    std::vector<PathRef> paths{pvRect(NSMakeRect(10, 10, 40, 40)),                // view (20, 20, 80, 80)
                               pvRect(NSMakeRect(60, 60, 30, 30), kPathToolOval), // view (120, 120, 60, 60)
                               pvPoly({{10, 70}, {40, 70}, {25, 95}})};           // triangle
    struct Case {
        NSPoint p;
        bool control;
        int index; // -1: nothing
        int anchor;
    } cases[] = {
        {{60, 60}, false, 0, kPathAnchorBody},        // inside the rectangle
        {{20, 100}, false, 0, kRectPartMinXMaxY},     // its top-left corner
        {{100, 60}, false, 0, kRectPartMaxXMid},      // middle of its right side
        {{100, 30}, false, 0, kRectPartMove},         // its right side away from a handle
        {{150, 150}, false, 1, kPathAnchorBody},      // the oval's centre
        {{126, 126}, false, -1, kPathAnchorBody},     // the oval's rectangle corner, outside the oval
        {{140, 121}, false, 1, kPathAnchorEdge},      // the oval's rim
        {{21, 141}, false, 2, kPathAnchorVertex},     // the triangle's first vertex
        {{50, 190}, false, 2, kPathAnchorVertex + 2}, // its apex
        {{50, 139}, false, 2, kPathAnchorEdge},       // its bottom edge
        {{50, 139}, true, 2, kPathAnchorAddPoint},    // the same with the control key
        {{50, 160}, false, 2, kPathAnchorBody},       // inside it
        {{195, 5}, false, -1, kPathAnchorBody},       // nowhere
    };
    for (const Case& c : cases) {
        PathHit hit = hitTestPaths(paths, c.p, kDraw, c.control);
        SCOPED_TRACE(testing::Message() << "at " << c.p.x << ", " << c.p.y);
        EXPECT_EQ(hit.index ? int(*hit.index) : -1, c.index);
        if (hit.index) {
            EXPECT_EQ(hit.anchor, c.anchor);
        }
    }
}

TEST(PathViewGeometry, OverlappingPathsGiveWayToTheSmallest) {
    PathRef small = pvRect(NSMakeRect(30, 30, 10, 10));
    PathRef big = pvRect(NSMakeRect(10, 10, 60, 60));
    PathRef equal = pvRect(NSMakeRect(30, 30, 10, 10));
    std::vector<PathRef> paths{small, big, equal};
    // The scan alone would keep the last body hit.
    EXPECT_EQ(*hitTestPaths(paths, {70, 70}, kDraw, false).index, 2u);
    // The smallest of those containing the point, the first of equal ones.
    EXPECT_EQ(*smallestPathAt(paths, {70, 70}, kDraw), 0u);
    EXPECT_EQ(*smallestPathAt(paths, {30, 30}, kDraw), 1u);
    EXPECT_FALSE(smallestPathAt(paths, {190, 190}, kDraw));
    // An oval's near miss keeps the earlier body hit under the pointer.
    std::vector<PathRef> withOval{big, pvRect(NSMakeRect(40, 40, 20, 20), kPathToolOval)};
    EXPECT_EQ(*hitTestPaths(withOval, {84, 84}, kDraw, false).index, 0u);
}

TEST(PathViewGeometry, CursorsFollowTheAnchor) {
    struct Case {
        int anchor;
        bool control;
        int vertices;
        PathCursor cursor;
    } cases[] = {
        {0, false, 0, PathCursor::Arrow},
        {1, false, 0, PathCursor::Crosshair},
        {2, false, 0, PathCursor::ResizeDiagonal135},
        {6, false, 0, PathCursor::ResizeDiagonal135},
        {3, false, 0, PathCursor::ResizeUpDown},
        {7, false, 0, PathCursor::ResizeUpDown},
        {4, false, 0, PathCursor::ResizeDiagonal45},
        {8, false, 0, PathCursor::ResizeDiagonal45},
        {5, false, 0, PathCursor::ResizeLeftRight},
        {9, false, 0, PathCursor::ResizeLeftRight},
        {kPathAnchorAddPoint, true, 3, PathCursor::ArrowPlus},
        {101, false, 4, PathCursor::FreeResize},
        {101, true, 4, PathCursor::ArrowMinus},
        {101, true, 3, PathCursor::FreeResize}, // a triangle keeps its vertices
    };
    for (const Case& c : cases)
        EXPECT_EQ(cursorForAnchor(c.anchor, c.control, c.vertices), c.cursor) << "anchor " << c.anchor;
}

TEST(PathViewGeometry, DragShapes) {
    EXPECT_EQ(constrainDrag({0, 0}, {10, 3}).y, 0);  // mostly horizontal
    EXPECT_EQ(constrainDrag({0, 0}, {-10, 3}).y, 0); // to the left too
    EXPECT_EQ(constrainDrag({0, 0}, {3, -10}).x, 0); // mostly vertical
    pvExpectRect(newShapeRect(kPathViewToolOval, {50, 50}, {53, 54}), 45, 45, 10, 10);
    pvExpectRect(newShapeRect(kPathViewToolRect, {50, 50}, {40, 70}), 50, 50, -10, 20);

    // Corner handles 2, 4, 6, 8 and side handles 3, 5, 7, 9 become the four corners in order
    // top-left, top-right, bottom-right, bottom-left.
    const int vertexOf[] = {100, 100, 101, 101, 102, 102, 103, 103};
    for (int handle = 2; handle <= 9; ++handle) EXPECT_EQ(handleToVertexAnchor(handle), vertexOf[handle - 2]);
    std::vector<NSPoint> corners = rectCorners(NSMakeRect(0, 0, 10, 20));
    std::vector<NSPoint> moved = movedVertex(corners, handleToVertexAnchor(kRectPartMaxXMaxY), {5, 1});
    EXPECT_EQ(moved[1].x, 15);
    EXPECT_EQ(moved[1].y, 21);
    EXPECT_EQ(moved[0].x, 0);
    pvExpectRect(pathPointsBounds(moved), 0, 0, 15, 21);

    std::vector<PathRef> paths{pvRect(NSMakeRect(10, 10, 10, 10)), pvRect(NSMakeRect(50, 50, 10, 10))};
    EXPECT_EQ(pathsInsideOutline(paths, NSMakeRect(10, 10, 50, 50), kDraw), (std::vector<std::size_t>{0}));

    EXPECT_EQ(feedbackTool(kPathViewToolFrame, &paths[0]->record), kPathViewToolFrame);
    EXPECT_EQ(feedbackTool(kPathViewToolRect, nullptr), kPathViewToolRect);
    plist::Dict oval = drawnPathRecord(NSMakeRect(0, 0, 5, 5), kPathToolOval);
    EXPECT_EQ(feedbackTool(kPathViewToolRect, &oval), kPathToolOval);
}

TEST(PathViewGeometry, ReleaseDecisions) {
    EXPECT_FALSE(releaseActs(0.15, kPathViewToolRect));
    EXPECT_FALSE(releaseActs(0.2, kPathViewToolRect));
    EXPECT_TRUE(releaseActs(0.21, kPathViewToolOval));
    EXPECT_FALSE(releaseActs(5, kPathViewToolFrame));
    // 3 view units (1.5 logical) is not enough; a little more is.
    EXPECT_FALSE(newShapeBigEnough(NSMakeRect(10, 10, 1.5f, 40), kDraw));
    EXPECT_TRUE(newShapeBigEnough(NSMakeRect(10, 10, 1.6f, 1.6f), kDraw));
    EXPECT_TRUE(sizeChanged(NSMakeRect(0, 0, 11, 10), NSMakeRect(5, 5, 10, 10)));
    EXPECT_FALSE(sizeChanged(NSMakeRect(0, 0, 10.5f, 10), NSMakeRect(5, 5, 10, 10)));
    EXPECT_TRUE(withinDistance({0, 0}, {2, -2}, 2));
    EXPECT_FALSE(withinDistance({0, 0}, {2.5f, 0}, 2));

    plist::Dict d = drawnPathRecord(NSMakeRect(10, 10, 10, 10), kPathToolRect);
    EXPECT_FALSE(restoreSavedGeometry(d));
    d[kPathPush] = 1;
    d[kPathRect2] = rectValue(NSMakeRect(1, 2, 3, 4));
    d[kPathRect] = rectValue(NSMakeRect(200, 200, 3, 4));
    EXPECT_TRUE(restoreSavedGeometry(d));
    pvExpectRect(*pathRectValue(d, kPathRect), 1, 2, 3, 4);
    EXPECT_EQ(pathNumber(d, kPathPush), 0);
}

TEST(PathViewGeometry, PolygonEditsKeepTheBoxAndAtLeastThreeVertices) {
    PathRef tri = pvPoly({{10, 10}, {50, 10}, {30, 50}});
    EXPECT_FALSE(canRemovePolyPoint(tri->record, kPathAnchorVertex));
    ASSERT_EQ(polyEdgeAt(tri->record, {60, 21}, kDraw), 0); // on the bottom edge, view units
    EXPECT_FALSE(polyEdgeAt(tri->record, {60, 60}, kDraw)); // inside, off every edge
    insertPolyPoint(tri->record, 0, {60, 10}, kDraw);       // a little below the edge
    std::vector<NSPoint> pts = pathPointsOf(tri->record);
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_EQ(pts[1].x, 30);
    EXPECT_EQ(pts[1].y, 5);
    pvExpectRect(*pathRectValue(tri->record, kPathRect), 10, 5, 40, 45);
    EXPECT_TRUE(canRemovePolyPoint(tri->record, kPathAnchorVertex + 1));
    EXPECT_FALSE(canRemovePolyPoint(tri->record, kPathAnchorVertex + 4));
    removePolyPoint(tri->record, kPathAnchorVertex + 1);
    EXPECT_EQ(PolyPoints(tri->record), 3);
    pvExpectRect(*pathRectValue(tri->record, kPathRect), 10, 10, 40, 40);

    // Points follow a new rectangle; view points dragged past the image stop at its edge.
    PolyMap_toRect(tri->record, NSMakeRect(10, 10, 80, 40));
    EXPECT_EQ(pathPointsOf(tri->record)[1].x, 90);
    setPathViewPoints(tri->record, std::vector<NSPoint>{{-20, 20}, {100, 250}, {60, 60}}, kDraw);
    pts = pathPointsOf(tri->record);
    EXPECT_EQ(pts[0].x, 0);
    EXPECT_EQ(pts[1].y, 100);
}

TEST(PathViewGeometry, ArrowKeysMoveOneViewUnit) {
    plist::Dict d = drawnPathRecord(NSMakeRect(10, 10, 10, 10), kPathToolRect);
    pvExpectRect(arrowMovedRect(d, arrowKeyOffset(kPathKeyRight), kDraw), 10.5f, 10, 10, 10);
    pvExpectRect(arrowMovedRect(d, arrowKeyOffset(kPathKeyDown), kDraw), 10, 9.5f, 10, 10);
    pvExpectRect(arrowMovedRect(d, arrowKeyOffset(kPathKeyUp), kDraw), 10, 10.5f, 10, 10);
    pvExpectRect(arrowMovedRect(d, arrowKeyOffset(kPathKeyLeft), kDraw), 9.5f, 10, 10, 10);
    EXPECT_EQ(arrowKeyOffset(0).x, 0);
}

TEST(PathViewGeometry, MagnifierStopsAtAHalfAndAtOneTwentieth) {
    MagnifierState m;
    int hide = 0;
    // Wheel up zooms in: the magnifier comes on about the pointer.
    magnifierScroll(m, hide, 10, {100, 100}, kDraw);
    EXPECT_EQ(hide, 1);
    EXPECT_NEAR(m.fraction, 0.48f, 1e-6);
    EXPECT_NEAR(NSMidX(m.rect), 50, 1e-4);
    EXPECT_NEAR(m.rect.size.width, 48, 1e-4);
    for (int i = 0; i < 100; ++i) magnifierScroll(m, hide, 10, {100, 100}, kDraw);
    EXPECT_FLOAT_EQ(m.fraction, kMagnifierMinFraction);
    EXPECT_EQ(hide, 1);
    for (int i = 0; i < 100; ++i) magnifierScroll(m, hide, -10, {100, 100}, kDraw);
    EXPECT_FLOAT_EQ(m.fraction, kMagnifierMaxFraction);
    EXPECT_EQ(hide, 0);

    EXPECT_TRUE(inMagnifierCloseBox({3, 195}, kDraw));
    EXPECT_FALSE(inMagnifierCloseBox({3, 180}, kDraw));
    // The hand drag moves the shown part against the pointer and keeps it in the square.
    pvExpectRect(magnifierDrag(NSMakeRect(40, 40, 20, 20), {100, 100}, {90, 100}, {100, 100}), 50, 40, 20,
                 20);
    pvExpectRect(magnifierDrag(NSMakeRect(40, 40, 20, 20), {100, 100}, {0, 100}, {100, 100}), 80, 40, 20, 20);
    // A view wider than the fitted image shows more of the image across.
    PathViewFrames f = getViewRect(NSMakeRect(0, 0, 400, 200), NSMakeSize(100, 100), 0);
    pvExpectRect(magnifierSourceRect(NSMakeRect(25, 25, 50, 50), f), 0, 25, 100, 50);
}

} // namespace
} // namespace q7n::stampkinds
