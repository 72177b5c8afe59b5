// The mask painting view: its geometry and raster work as plain functions (fitting, rounding,
// anchors, turning, rendering, the colour swap and the mask world), and the view itself driven by
// mouse and key events headless: drawing, turning, resizing by an anchor, bringing a shape to the
// top, inverting, clearing, Delete and the pen-size menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include <cmath>
#include <numbers>
#include <set>
#include <utility>

#include "checks/stampkinds/panels/mask_edit_view.h"
#include "imaging/fill/image_regions.h"
#include "imaging/pixels/pixels.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::stampkinds;

constexpr double kPi = std::numbers::pi;

// An exact comparison is enough because a rendering holds just two values, which
// LayersPaintExactlyTheirPixels checks pixel by pixel. A blended edge colour would count here as
// not excluded.
bool isExcluded(const QImage& rendering, int x, int y) {
    return rendering.pixel(x, y) == kMaskExcluded;
}

// The excluded pixels of a rendering as (x, y) pairs.
std::set<std::pair<int, int>> excludedPixels(const QImage& rendering) {
    // Pixels are collected as a set, so two renderings can be compared by place alone, and a
    // failure shows stray pixels as well as missing ones.
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < rendering.height(); ++y)
        for (int x = 0; x < rendering.width(); ++x)
            if (isExcluded(rendering, x, y)) out.insert({x, y});
    return out;
}

// The edges are half-open: right and bottom are the first column and row outside. (10, 5, 30, 15)
// gives x 10 to 29 and y 5 to 14, 200 pixels, the same area as rectLayer({10, 5, 20, 10}), which
// takes a width and height instead.
std::set<std::pair<int, int>> pixelsOfRect(int left, int top, int right, int bottom) {
    std::set<std::pair<int, int>> out;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) out.insert({x, y});
    return out;
}

// The coordinates are picture pixels. Any mode other than the oval gets a rectangular path, and
// the pen size is fixed at 1.
MaskLayer rectLayer(const QRectF& r, int mode = kMaskToolRect) {
    QPainterPath path;
    if (mode == kMaskToolOval)
        path.addEllipse(r);
    else
        path.addRect(r);
    return MaskLayer{path, mode, 1};
}

// The path is open and has no area of its own, so what it covers comes from stroking it with the
// mode's caps and the pen size.
MaskLayer lineLayer(QPointF a, QPointF b, int mode, int penSize) {
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    return MaskLayer{path, mode, penSize};
}

// ---- Geometry --------------------------------------------------------------------------------

TEST(MaskViewGeometry, ThePictureFitsTheInsetBoundsCentredAndMayGrow) {
    // The margin is 8 on every side and the smaller of the two scales wins. For the tall case 216
    // x 416 leaves 200 x 400; a 100 x 400 picture fits at scale 1 and the 100 spare points are
    // halved, so it starts at 8 + 50 = 58.
    struct Case {
        QRectF bounds;
        QSizeF picture;
        QRectF shown;
    } cases[] = {
        {{0, 0, 416, 216}, {200, 100}, {8, 8, 400, 200}},   // enlarged twice
        {{0, 0, 416, 416}, {200, 100}, {8, 108, 400, 200}}, // wide: centred vertically
        {{0, 0, 216, 416}, {100, 400}, {58, 8, 100, 400}},  // tall: centred horizontally
        {{0, 0, 116, 66}, {400, 200}, {8, 8, 100, 50}},     // reduced
        {{0, 0, 16, 16}, {40, 40}, {}},                     // nothing left inside the margin
        {{0, 0, 300, 300}, {0, 40}, {}},                    // no picture
    };
    // Where there is no room or no picture the expected result is a default QRectF, so callers get
    // an empty rectangle instead of a division by zero.
    for (const Case& c : cases) EXPECT_EQ(maskImageRect(c.bounds, c.picture), c.shown) << c.bounds.width();
}

TEST(MaskViewGeometry, PictureRectanglesShowRoundedOutwardTwice) {
    // A picture x is shown at 8 + 1.5x. The rectangle is rounded outward once in picture pixels
    // and again on screen: (1, 1, 1, 1) runs from 9.5 to 11, which becomes 9 to 11, a width of 2.
    const QRectF shown(8, 8, 300, 150); // picture 200 x 100, scale 1.5
    const QSizeF picture(200, 100);
    struct Case {
        QRectF inPicture;
        QRectF onScreen;
    } cases[] = {
        {{10, 10, 20, 10}, {23, 23, 30, 15}},
        {{10.2, 10.7, 19.1, 9.2}, {23, 23, 30, 15}}, // pixels rounded outward first
        {{30, 20, -20, -10}, {23, 23, 30, 15}},      // a reversed drag is normalised
        {{1, 1, 1, 1}, {9, 9, 2, 2}},                // 1.5 points round outward to 2
        {{0, 0, 200, 100}, {8, 8, 300, 150}},
    };
    // In the fractional case 10.2 to 29.3 becomes 10 to 30 and 10.7 to 19.9 becomes 10 to 20, so
    // it must land exactly where the whole-pixel case does.
    for (const Case& c : cases) EXPECT_EQ(recalcurateRect(c.inPicture, shown, picture), c.onScreen);
    // The two flags choose the rounding direction for x and y separately: true takes 10.5 down to
    // 10, shown at 23, and false takes it up to 11, shown at 24.5. A point gets no second rounding
    // on screen.
    EXPECT_EQ(recalcuratePoint({10.5, 10.5}, true, false, shown, picture), QPointF(23, 24.5));
}

TEST(MaskViewGeometry, EachAnchorMovesItsOwnCornerOrEdge) {
    // The edges are left 100, top 50, right 140 and bottom 70, and an anchor moves just the edges
    // it touches. Top-left goes to (105, 47) while right and bottom stay, leaving 35 x 23. The
    // centre moves all four edges, so the size is kept.
    const QRectF r(100, 50, 40, 20);
    struct Case {
        int anchor;
        QRectF after; // moved by (5, -3)
    } cases[] = {
        {kMaskAnchorTopLeft, {105, 47, 35, 23}},     {kMaskAnchorTop, {100, 47, 40, 23}},
        {kMaskAnchorTopRight, {100, 47, 45, 23}},    {kMaskAnchorLeft, {105, 50, 35, 20}},
        {kMaskAnchorCentre, {105, 47, 40, 20}},      {kMaskAnchorRight, {100, 50, 45, 20}},
        {kMaskAnchorBottomLeft, {105, 50, 35, 17}},  {kMaskAnchorBottom, {100, 50, 40, 17}},
        {kMaskAnchorBottomRight, {100, 50, 45, 17}}, {kMaskAnchorNone, {100, 50, 40, 20}},
    };
    // In the check after this loop the right edge goes from 140 to 80, past the left edge at 100,
    // so the result must be reordered to run from 80 to 100 instead of having a negative width.
    for (const Case& c : cases) EXPECT_EQ(resizeRect(r, 5, -3, c.anchor), c.after) << c.anchor;
    // Dragged across the opposite side, the rectangle turns over and stays normal.
    EXPECT_EQ(resizeRect(r, -60, 0, kMaskAnchorRight), QRectF(80, 50, 20, 20));
}

TEST(MaskViewGeometry, AnchorsAreFoundOnCornersEdgesAndCentreOnly) {
    // The centre anchor is at (140, 120). A point 3 off in both directions still hits the corner,
    // while 5 off in both misses it, and (120, 110), halfway between corner and centre, belongs to
    // neither.
    const QRectF r(100, 100, 80, 40);
    struct Case {
        QPointF p;
        int anchor;
    } cases[] = {
        {{100, 100}, kMaskAnchorTopLeft},     {{103, 97}, kMaskAnchorTopLeft}, {{140, 100}, kMaskAnchorTop},
        {{180, 140}, kMaskAnchorBottomRight}, {{140, 120}, kMaskAnchorCentre}, {{100, 120}, kMaskAnchorLeft},
        {{120, 110}, kMaskAnchorNone},        {{95, 95}, kMaskAnchorNone},     {{300, 300}, kMaskAnchorNone},
    };
    for (const Case& c : cases) EXPECT_EQ(anchorAt(r, c.p), c.anchor) << c.p.x() << "," << c.p.y();
    // The point lies exactly on the corner of the empty rectangle, so distance alone would report
    // an anchor; an empty rectangle has to be ruled out first.
    EXPECT_EQ(anchorAt(QRectF(), QPointF(0, 0)), kMaskAnchorNone);
}

TEST(MaskViewGeometry, TheTurnFollowsTheMouseFromWhereTurningBegan) {
    // The angle is the direction from the click point to the current point, less the direction to
    // the kept point. With y pointing down, a positive turn is clockwise on screen. From (40, 20)
    // to (-20, 40) relative to the click is therefore a quarter turn.
    const QPointF click(100, 100);
    struct Case {
        QPointF kept, current;
        double previous, angle;
    } cases[] = {
        {{140, 120}, {140, 120}, 0, 0},          // no movement yet
        {{140, 100}, {100, 140}, 0, kPi / 2},    // a quarter turn, exact on the axes
        {{140, 100}, {60, 100}, 0, kPi},         //
        {{140, 100}, {100, 60}, 0, 3 * kPi / 2}, // brought into 0 to 2π
        {{140, 100}, {200, 100.5}, 0, 0},        // within 0.01 rad of the axis
        {{140, 100}, {100, 100}, 1.25, 1.25},    // on the click point: kept
        {{140, 120}, {80, 140}, 0, kPi / 2},     // the diagonal turned a quarter
    };
    // The tolerance is far below the 0.005 rad that (200, 100.5) is off the axis, so that case
    // passes only if the angle is really snapped to the axis. On the click point there is no
    // direction, and the previous angle has to come back unchanged.
    for (const Case& c : cases)
        EXPECT_NEAR(maskTurnAngle(click, c.kept, c.current, c.previous), c.angle, 1e-9)
            << c.current.x() << "," << c.current.y();
}

TEST(MaskViewGeometry, ATurnedRectangleKeepsItsCornerOnThePivot) {
    // About the pivot the 40 wide edge turns to point down and the 20 high edge to point left. The
    // bounds become x 80 to 100 and y 100 to 140, with width and height exchanged.
    const QPainterPath path = turnedRectPath(QRectF(100, 100, 40, 20), QPointF(100, 100), kPi / 2);
    const QRectF b = path.boundingRect();
    EXPECT_NEAR(b.left(), 80, 1e-9);
    EXPECT_NEAR(b.top(), 100, 1e-9);
    EXPECT_NEAR(b.width(), 20, 1e-9);
    EXPECT_NEAR(b.height(), 40, 1e-9);
}

// ---- Raster ----------------------------------------------------------------------------------

TEST(MaskViewRaster, LayersPaintExactlyTheirPixels) {
    const QSize picture(60, 40);
    struct Case {
        const char* name;
        std::vector<MaskLayer> layers;
        std::set<std::pair<int, int>> excluded;
    } cases[] = {
        {"rectangle", {rectLayer({10, 5, 20, 10})}, pixelsOfRect(10, 5, 30, 15)},
        {"two rectangles",
         {rectLayer({0, 0, 5, 5}), rectLayer({50, 30, 10, 10})},
         [] {
             // The two rectangles share no pixel, so the merged set holds 25 + 100 = 125 of them.
             auto s = pixelsOfRect(0, 0, 5, 5);
             s.merge(pixelsOfRect(50, 30, 60, 40));
             return s;
         }()},
        // A straight line 4 pixels wide with butt caps: exactly its own length.
        {"line", {lineLayer({10, 20}, {30, 20}, kMaskToolLine, 4)}, pixelsOfRect(10, 18, 30, 22)},
        // Pen size 0 is drawn 1 wide.
        {"line of size 0",
         {lineLayer({10, 20.5}, {30, 20.5}, kMaskToolLine, 0)},
         pixelsOfRect(10, 20, 30, 21)},
    };
    for (const Case& c : cases) {
        // There is no plane here and the polarity is true, so the layers alone decide what is
        // excluded. The line of size 0 lies on y 20.5 so that a stroke 1 wide fills row 20 exactly
        // instead of straddling two rows.
        const QImage r = renderMaskLayers(picture, nullptr, c.layers, true);
        ASSERT_FALSE(r.isNull()) << c.name;
        EXPECT_EQ(r.size(), picture);
        EXPECT_EQ(excludedPixels(r), c.excluded) << c.name;
        // Nothing but the two values.
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x)
                ASSERT_TRUE(r.pixel(x, y) == kMaskExcluded || r.pixel(x, y) == kMaskInspected) << c.name;
    }
}

TEST(MaskViewRaster, PenStrokesHaveRoundCapsAndLinesNone) {
    const QSize picture(80, 40);
    // Half the pen width is 5, so the round cap ends at x 65. Pixel (62, 20) has its centre about
    // 2.5 from the end point and is covered; (62, 15) is about 5.1 away and is not, though a
    // square cap would have covered it.
    const QImage pen =
        renderMaskLayers(picture, nullptr, {lineLayer({20, 20}, {60, 20}, kMaskToolPen, 10)}, true);
    const QImage line =
        renderMaskLayers(picture, nullptr, {lineLayer({20, 20}, {60, 20}, kMaskToolLine, 10)}, true);
    // Beyond the end point only the round cap reaches.
    EXPECT_TRUE(isExcluded(pen, 62, 20));
    EXPECT_FALSE(isExcluded(line, 62, 20));
    EXPECT_FALSE(isExcluded(pen, 62, 15));
    // Row 15 is the top row of the stroke, and x 59 is the last column before the end point, so
    // the line keeps its full width right up to its end.
    EXPECT_TRUE(isExcluded(line, 59, 15));
}

TEST(MaskViewRaster, PolarityZeroAndThePlaneAndNothingToRender) {
    const QSize picture(20, 10);
    const std::vector<MaskLayer> one{rectLayer({0, 0, 5, 10})};
    // With the polarity false the layer marks the part to inspect, and everything outside it
    // becomes excluded.
    const QImage swapped = renderMaskLayers(picture, nullptr, one, false);
    EXPECT_EQ(excludedPixels(swapped), pixelsOfRect(5, 0, 20, 10));

    // A plane of half the size covers the whole picture.
    QImage plane(10, 5, QImage::Format_ARGB32);
    // The fill comes first because a new QImage has undefined contents. The plane is then scaled
    // by 2 in both directions, so its one excluded pixel covers 2 x 2 picture pixels.
    plane.fill(kMaskInspected);
    plane.setPixel(0, 0, kMaskExcluded);
    const QImage withPlane = renderMaskLayers(picture, &plane, {}, true);
    EXPECT_EQ(excludedPixels(withPlane), pixelsOfRect(0, 0, 2, 2));

    // Without a plane and layers the result is a null image, not one that is inspected throughout.
    // Callers have to treat null as having no mask.
    EXPECT_TRUE(renderMaskLayers(picture, nullptr, {}, true).isNull());
    EXPECT_TRUE(renderMaskLayers(QSize(), nullptr, one, true).isNull());
}

// The swap is not symmetric: a pixel equal to the source becomes the destination, and any other
// value becomes the source. The output therefore holds two values whatever the input held, and
// swapping twice restores only an input that already had just those two.
TEST(MaskViewRaster, TheSwapTurnsTheSourceIntoTheDestinationAndAllElseIntoTheSource) {
    QImage in(3, 1, QImage::Format_ARGB32);
    in.setPixel(0, 0, kMaskExcluded);
    in.setPixel(1, 0, 0xFFFFFFFFu); // white: not the source, so it becomes the source
    in.setPixel(2, 0, 0x00000000u);
    const QImage out = maskColourSwap(in, kMaskExcluded, kMaskInspected);
    EXPECT_EQ(out.pixel(0, 0), kMaskInspected);
    EXPECT_EQ(out.pixel(1, 0), kMaskExcluded);
    EXPECT_EQ(out.pixel(2, 0), kMaskExcluded);
    EXPECT_TRUE(maskColourSwap(QImage(), kMaskExcluded, kMaskInspected).isNull());
}

TEST(MaskViewRaster, TheMaskWorldHoldsBlueWhereInspectedAndItsRegionIsThatPart) {
    // The top five rows are excluded, so rows 5 to 19 are inspected. The pixels read below, in
    // rows 2 and 12, lie on either side of that border.
    const QImage r = renderMaskLayers(QSize(30, 20), nullptr, {rectLayer({0, 0, 30, 5})}, true);
    GWorldPtr world = maskWorldOfRendering(r);
    ASSERT_NE(world, nullptr);
    PixMapHandle pm = GetGWorldPixMap(world);
    Rect bounds{};
    GetPortBounds(world, &bounds);
    EXPECT_EQ(bounds.right, 30);
    EXPECT_EQ(bounds.bottom, 20);
    EXPECT_EQ(load32(pixelAddress(pm, 3, 2)), 0u);
    EXPECT_EQ(load32(pixelAddress(pm, 3, 12)), kMaskWorldInspected);
    // Passing a colour selects the pixels that hold it, so the region covers the inspected part
    // and runs from top 5 to bottom 20, the bottom being the first row outside.
    RgnHandle region = myBitMapToRegion(pm, bounds, long(kMaskWorldInspected));
    ASSERT_NE(region, nullptr);
    Rect b{};
    GetRegionBounds(region, &b);
    EXPECT_EQ(b.top, 5);
    EXPECT_EQ(b.bottom, 20);
    EXPECT_TRUE(IsRegionRectangular(region));
    // The region and the world are separate allocations, and the caller has to dispose of both.
    DisposeRgn(region);
    DisposeGWorld(world);
    // A null rendering gives no world at all, so the result must be tested before its pixels are
    // used.
    EXPECT_EQ(maskWorldOfRendering(QImage()), nullptr);
}

TEST(MaskViewRaster, TheShownPictureIsTransparentWhereExcluded) {
    QImage picture(4, 2, QImage::Format_RGB32);
    picture.fill(qRgb(10, 20, 30));
    QImage rendering(4, 2, QImage::Format_ARGB32);
    rendering.fill(kMaskInspected);
    rendering.setPixel(1, 1, kMaskExcluded);
    const QImage shown = maskedPicture(picture, rendering);
    EXPECT_EQ(qAlpha(shown.pixel(1, 1)), 0);
    // qRgb carries full alpha, so this checks that an inspected pixel is opaque as well as that
    // its colour is kept.
    EXPECT_EQ(shown.pixel(0, 0), qRgb(10, 20, 30));
    const QImage hatch = maskHatchTile();
    EXPECT_EQ(qAlpha(hatch.pixel(2, 2)), 128);
    EXPECT_EQ(qAlpha(hatch.pixel(2, 1)), 0);
}

// ---- The view, driven ------------------------------------------------------------------------

class MaskViewTest : public ::testing::Test {
protected:
    // The pen size and the input state are shared by the whole process, so they are reset both
    // before and after each test; a test that stops halfway would otherwise pass its pen or held
    // key on to the next.
    void SetUp() override {
        ensureApplication();
        gPenSize = 1;
        input::inputState().allReleased();
        // A 200 x 100 picture shown at twice its size from (8, 8).
        view_.resize(416, 216);
        QImage picture(200, 100, QImage::Format_RGB32);
        picture.fill(qRgb(90, 120, 60));
        view_.setMyImage(picture);
        // The tests below depend on this placing: a view point is 8 + 2 times the picture point,
        // so (28, 28) means picture (10, 10). If it does not hold, their numbers mean nothing,
        // hence the ASSERT.
        ASSERT_EQ(view_.imageRect(), QRectF(8, 8, 400, 200));
    }
    void TearDown() override {
        gPenSize = 1;
        input::inputState().allReleased();
    }

    void send(QEvent::Type type, QPointF p, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {}) {
        // Qt reports no causing button for a move; the buttons still held travel in the separate
        // argument. That argument is what tells a drag from a hover.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, p, view_.mapToGlobal(p), button, buttons, mods);
        // sendEvent returns after the handler has run, so a test can check the view at once
        // without running an event loop.
        QApplication::sendEvent(&view_, &e);
    }
    void press(QPointF p) { send(QEvent::MouseButtonPress, p, Qt::LeftButton); }
    void dragTo(QPointF p, Qt::KeyboardModifiers mods = {}) {
        send(QEvent::MouseMove, p, Qt::LeftButton, mods);
    }
    void release(QPointF p) { send(QEvent::MouseButtonRelease, p, Qt::NoButton); }
    void hover(QPointF p) { send(QEvent::MouseMove, p, Qt::NoButton); }
    // A drag from a to b in view points (two moves, as the mouse reports them).
    void drag(QPointF a, QPointF b) {
        press(a);
        dragTo((a + b) / 2);
        dragTo(b);
        release(b);
    }
    void key(int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&view_, &e);
    }
    // The rendering has the size of the picture, not of the view, so its pixels are compared in
    // picture coordinates.
    QImage rendering() const { return view_.renderLayreArrayAndMaskToBitmap(); }

    // The fixture does not show the view; it gets its size from resize and its events directly.
    MaskEditView view_;
};

TEST_F(MaskViewTest, ARectangleDrawnIsExcludedAndInvertingExcludesEverythingElse) {
    drag({28, 28}, {68, 48}); // picture (10, 10) to (30, 20)
    ASSERT_EQ(view_.layers().size(), 1u);
    EXPECT_EQ(view_.layers()[0].mode, kMaskToolRect);
    EXPECT_EQ(view_.layers()[0].path.boundingRect(), QRectF(10, 10, 20, 10));
    EXPECT_EQ(excludedPixels(rendering()), pixelsOfRect(10, 10, 30, 20));

    // Inverting folds the drawn shapes into the mask plane: the layer list is emptied and the
    // plane holds the result, so the rectangle can no longer be picked or resized as a shape.
    view_.EditAction(kMaskActionInvertClear, kMaskCellInvert);
    EXPECT_TRUE(view_.layers().empty());
    EXPECT_TRUE(view_.maskPlaneEnable());
    const QImage inverted = rendering();
    EXPECT_FALSE(isExcluded(inverted, 15, 15));
    EXPECT_TRUE(isExcluded(inverted, 5, 5));
    EXPECT_TRUE(isExcluded(inverted, 199, 99));

    // With Option held the invert button switches the winding rule instead.
    input::inputState().keyPressed(0x3A);
    // EditAction receives no event, so the held key has to be in the input state before the call.
    // It is let go right afterwards so that later actions see a plain click.
    view_.EditAction(kMaskActionInvertClear, kMaskCellInvert);
    input::inputState().keyReleased(0x3A);
    EXPECT_EQ(view_.windingMode(), 1);
    // The winding rule has no effect on the picture here, because the layer list is empty and the
    // rendering comes from the plane alone.
    EXPECT_EQ(rendering(), inverted);
}

TEST_F(MaskViewTest, EachToolMakesItsLayerAndAClickAloneMakesNone) {
    // The last entry is a cell that belongs to no tool and has to fall back to the rectangle.
    struct Case {
        int cell;
        int mode;
    } cases[] = {{kMaskCellOval, kMaskToolOval},
                 {kMaskCellPen, kMaskToolPen},
                 {kMaskCellLine, kMaskToolLine},
                 {kMaskCellRect, kMaskToolRect},
                 {17, kMaskToolRect}};
    for (const Case& c : cases) {
        // The layer left by the previous case has to go first, or the check after the bare click
        // would find it.
        view_.pathArrayToTrush();
        view_.EditAction(kMaskActionTool, c.cell);
        EXPECT_EQ(view_.ToolMode(), c.mode);
        press({50, 50});
        release({50, 50});
        EXPECT_TRUE(view_.layers().empty()) << c.cell;
        drag({48, 48}, {88, 88});
        ASSERT_EQ(view_.layers().size(), 1u) << c.cell;
        EXPECT_EQ(view_.layers()[0].mode, c.mode);
        // Picture pixels (20, 20) to (40, 40) at either end.
        const QRectF b = view_.layers()[0].path.boundingRect();
        // The path holds the end points without the pen width, so the same bounds hold for all the
        // tools. They are compared with a tolerance because an oval's path is made of curves.
        EXPECT_NEAR(b.left(), 20, 1e-9) << c.cell;
        EXPECT_NEAR(b.bottom(), 40, 1e-9) << c.cell;
    }
}

TEST_F(MaskViewTest, DeleteRemovesTheNewestLayerAndClearLeavesNoMask) {
    key(Qt::Key_Backspace); // nothing to remove
    EXPECT_TRUE(view_.layers().empty());
    drag({28, 28}, {68, 48});
    view_.EditAction(kMaskActionTool, kMaskCellOval);
    drag({108, 108}, {148, 148});
    ASSERT_EQ(view_.layers().size(), 2u);
    // Delete goes by the order of drawing, so the oval drawn last is removed and the rectangle
    // beneath it stays.
    key(Qt::Key_Backspace);
    ASSERT_EQ(view_.layers().size(), 1u);
    EXPECT_EQ(view_.layers()[0].mode, kMaskToolRect);

    // Inverting first moves the rectangle into the plane, so the clear that follows has a plane to
    // drop and not just layers.
    view_.EditAction(kMaskActionInvertClear, kMaskCellInvert);
    view_.EditAction(kMaskActionInvertClear, kMaskCellClear);
    EXPECT_TRUE(view_.layers().empty());
    EXPECT_FALSE(view_.maskPlaneEnable());
    // A null world is how the view reports that there is no mask left to apply.
    EXPECT_EQ(view_.getMaskGWorld(), nullptr);
}

TEST_F(MaskViewTest, AQuarterTurnStoresATurnedRectangleAndAnAnchorResizeAPlainOne) {
    // From (108, 108) toward (148, 128), then turned with Option so that the diagonal points at
    // (88, 148): a quarter turn about the click point.
    press({108, 108});
    // The first move, without Option, sets the size: 40 x 20 view points, which is 20 x 10 picture
    // pixels.
    dragTo({148, 128});
    // The mouse stays where it is while Option goes down, so this move fixes the direction that
    // the turn is measured from. The next one goes from (40, 20) to (-20, 40) relative to the
    // click, a quarter turn.
    dragTo({148, 128}, Qt::AltModifier);
    dragTo({88, 148}, Qt::AltModifier);
    release({88, 148});
    ASSERT_EQ(view_.layers().size(), 1u);
    const MaskLayer& turned = view_.layers()[0];
    EXPECT_EQ(turned.mode, kMaskToolRect);
    // Picture pixels: the 20 x 10 rectangle at (50, 50) turned to 10 x 20 left of the pivot.
    const QRectF b = turned.path.boundingRect();
    EXPECT_NEAR(b.left(), 40, 1e-6);
    EXPECT_NEAR(b.top(), 50, 1e-6);
    EXPECT_NEAR(b.width(), 10, 1e-6);
    EXPECT_NEAR(b.height(), 20, 1e-6);
    EXPECT_EQ(excludedPixels(rendering()), pixelsOfRect(40, 50, 50, 70));

    // The bottom-right anchor of the shown rectangle (88, 108, 20, 40) dragged by (20, 10).
    hover({108, 148});
    EXPECT_EQ(view_.anchorLocation(), kMaskAnchorBottomRight);
    press({108, 148});
    dragTo({118, 153});
    dragTo({128, 158});
    release({128, 158});
    ASSERT_EQ(view_.layers().size(), 1u);
    EXPECT_EQ(view_.layers()[0].mode, kMaskToolRect);
    // The drag of (20, 10) view points is (10, 5) picture pixels, so 10 x 20 grows to 20 x 25 with
    // the top left corner fixed.
    EXPECT_EQ(view_.layers()[0].path.boundingRect(), QRectF(40, 50, 20, 25));
    QPainterPath plain;
    plain.addRect(QRectF(40, 50, 20, 25));
    // Equal bounds would also fit a path that is still turned, with its corners in another order.
    // Comparing the paths shows that the resize stored a plain rectangle.
    EXPECT_EQ(view_.layers()[0].path, plain);
}

TEST_F(MaskViewTest, AClickOnAnOlderShapeBringsItToTheTop) {
    drag({28, 28}, {68, 68}); // rectangle, picture (10, 10)-(30, 30)
    view_.EditAction(kMaskActionTool, kMaskCellOval);
    drag({208, 108}, {248, 148}); // oval, picture (100, 50)-(120, 70)
    ASSERT_EQ(view_.layers().size(), 2u);
    // Inside the rectangle, away from the oval's anchors: no drawing, the rectangle moves up.
    press({40, 40});
    dragTo({60, 60});
    release({60, 60});
    ASSERT_EQ(view_.layers().size(), 2u);
    EXPECT_EQ(view_.layers()[1].mode, kMaskToolRect);
    EXPECT_EQ(view_.layers()[0].mode, kMaskToolOval);
}

TEST_F(MaskViewTest, PenSize64StrokesSixtyFourPicturePixelsAtAnyScale) {
    QPushButton button;
    view_.setPenSizeButton(&button);
    EXPECT_EQ(button.text(), QStringLiteral("x1"));
    // The size menu, chosen from while it is up.
    QObject owner;
    // This is set up before the menu is opened, since the choice has to be made while the menu is
    // up. Returning false means that no menu is showing yet and the callback is to be tried again.
    whenReady(&owner, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return false;
        for (QAction* a : menu->actions())
            if (a->data().toInt() == 64) a->trigger();
        // Closing the menu explicitly ends it even if no entry carried 64; the check on the pen
        // size then fails instead of the test hanging.
        menu->close();
        return true;
    });
    view_.EditAction(kMaskActionPenSize, 0);
    EXPECT_EQ(gPenSize, 64);
    EXPECT_EQ(button.text(), QStringLiteral("x64"));
    // The layer keeps the size in picture pixels, while this width is in view points: 64 at scale
    // 2 is 128.
    EXPECT_DOUBLE_EQ(view_.getMyPenWidth(), 128.0);

    view_.EditAction(kMaskActionTool, kMaskCellLine);
    drag({48, 208 - 100}, {328, 208 - 100}); // picture (20, 50) to (160, 50)
    ASSERT_EQ(view_.layers().size(), 1u);
    EXPECT_EQ(view_.layers()[0].penSize, 64);
    const QImage r = rendering();
    int rows = 0;
    // Column 90 lies well between the ends at 20 and 160. The stroke reaches 32 to either side of
    // y 50, rows 18 to 81, so the picture's edge cuts nothing off the count.
    for (int y = 0; y < r.height(); ++y) rows += isExcluded(r, 90, y) ? 1 : 0;
    EXPECT_EQ(rows, 64);
    EXPECT_FALSE(isExcluded(r, 18, 50));

    // At another scale the same layer renders the same pixels.
    view_.resize(216, 116);
    // The view now shows the picture at scale 1 instead of 2. The rendering stays equal because
    // both path and pen size are stored in picture units.
    EXPECT_EQ(rendering(), r);
}

TEST_F(MaskViewTest, TheInitialMaskInspectsItsShapeAndANewPictureDropsEverything) {
    QImage mask(200, 100, QImage::Format_ARGB32);
    mask.fill(qRgb(255, 255, 255));
    for (int y = 20; y < 40; ++y)
        for (int x = 30; x < 70; ++x) mask.setPixel(x, y, qRgb(255, 0, 0));
    // This layer is there to be dropped: setting a mask replaces what was drawn before it.
    drag({28, 28}, {68, 48});
    view_.setMyMask(mask);
    EXPECT_TRUE(view_.layers().empty());
    const QImage r = rendering();
    // The red part is 40 x 20, so 800 of the 20000 pixels are inspected and the white remainder is
    // excluded.
    EXPECT_EQ(excludedPixels(r).size(), std::size_t(200 * 100 - 40 * 20));
    EXPECT_FALSE(isExcluded(r, 30, 20));
    EXPECT_TRUE(isExcluded(r, 29, 20));

    view_.switchPolarity();
    EXPECT_EQ(excludedPixels(rendering()), pixelsOfRect(30, 20, 70, 40));
    QImage other(50, 50, QImage::Format_RGB32);
    other.fill(0);
    // A new picture also puts the polarity back, undoing the switch made above; otherwise the
    // first shape drawn on it would mean the opposite.
    view_.setMyImage(other);
    EXPECT_TRUE(view_.polarity());
    EXPECT_FALSE(view_.maskPlaneEnable());
    EXPECT_TRUE(rendering().isNull());
    // Drawing shows without failing, whether a rendering exists or not.
    EXPECT_FALSE(view_.grab().isNull());
}

} // namespace
} // namespace q7n::test
