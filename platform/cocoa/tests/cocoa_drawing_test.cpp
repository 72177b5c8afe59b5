/*
 * Runs the drawing functions against a painter that keeps a list of operations, then reads that
 * list back to check geometry, colour, mode and order. A painter reaches the functions in three
 * ways: as an argument, as the shared current painter, or through the port painters when a GWorld
 * is drawn into. The current painter and the port painters outlive a test, so a test that installs
 * one takes it out again. Several tests clear the list between steps, because recorded paths pile
 * up and are counted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/cocoa/cocoa_drawing.h"
#include "platform/cocoa/tests/recording_painter.h"
#include "platform/toolbox/quickdraw.h"

namespace {

using q7n::test::RecordingPainter;

// A recording painter made current for the test.
class CurrentPainter : public ::testing::Test {
protected:
    CurrentPainter() : painter(std::make_shared<RecordingPainter>()) {
        q7n::cocoa::setCurrentPainter(painter);
    }
    // The destructor runs even after a failed ASSERT, so a painter left current cannot leak into
    // the next test.
    ~CurrentPainter() override { q7n::cocoa::setCurrentPainter(nullptr); }
    std::shared_ptr<RecordingPainter> painter;
};

TEST(CocoaDrawing, RectToCGRectHangsDownFromTheTop) {
    // Rect lists top, left, bottom, right, so r is 20 wide and 20 high. Its top lies at 100 - 10 =
    // 90 measured from below, and the negative height makes it reach down to 70.
    Rect frame{0, 0, 100, 200}, r{10, 5, 30, 25};
    CGRect out;
    RectToCGRect(&frame, &r, &out);
    EXPECT_FLOAT_EQ(out.origin.x, 5);
    EXPECT_FLOAT_EQ(out.origin.y, 90);
    EXPECT_FLOAT_EQ(out.size.width, 20);
    EXPECT_FLOAT_EQ(out.size.height, -20);
}

TEST(CocoaDrawing, NothingToDrawIntoDrawsNothing) {
    // This test has no fixture, so it clears the shared painter itself. The next two calls find no
    // current painter, while drawLine and drawOval are handed a null one directly.
    q7n::cocoa::setCurrentPainter(nullptr);
    NSRoundPaintRect(NSMakeRect(0, 0, 10, 10), 3, true);
    NSDrawCorner(NSMakeRect(0, 0, 10, 10), q7n::cocoa::kWhite);
    Rect frame{0, 0, 10, 10};
    drawLine(nullptr, &frame, &frame, 1, 0, 0, 1, 1);
    drawOval(nullptr, NSMakeRect(0, 0, 5, 5), 1, 0, 0, 1, 1);
    EXPECT_EQ(q7n::cocoa::currentPainter(), nullptr);
    // Measuring also depends on a painter: without one even a non-empty string has size 0 x 0.
    NSSize s = sizeForStringDrawing("text", q7n::cocoa::TextStyle{}, 100);
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.height, 0);
}

TEST_F(CurrentPainter, RoundRectBorderFlags) {
    NSDrawRoundRectBorder(NSMakeRect(0, 0, 50, 30), 5, false, false);
    EXPECT_TRUE(painter->paths().empty());

    painter->ops.clear();
    NSDrawRoundRectBorder(NSMakeRect(0, 0, 50, 30), 5, false, true);
    auto paths = painter->paths();
    ASSERT_EQ(paths.size(), 2u); // white fill, then the stroke with the caller's colour
    EXPECT_EQ(paths[0].fill, q7n::cocoa::kWhite);
    EXPECT_EQ(paths[1].mode, q7n::cocoa::PathDrawingMode::Stroke);
    EXPECT_EQ(paths[1].path.segments().size(), 5u); // the square-cornered rect

    painter->ops.clear();
    NSDrawRoundRectBorder(NSMakeRect(0, 0, 50, 30), 5, true, true);
    paths = painter->paths();
    ASSERT_EQ(paths.size(), 2u);
    // The inset of 1 applies on both sides, so the width is 50 - 2 = 48.
    NSRect b = paths[0].path.bounds();
    EXPECT_NEAR(b.origin.x, 1, 1e-4); // the rect shrunk by 1
    EXPECT_NEAR(b.size.width, 48, 1e-4);
    // The stroke comes after the state that held the clip and shadow was restored.
    EXPECT_EQ(painter->ops.back().kind, "path");
    // Two recorded paths were asserted above, so there are at least two operations and this index
    // cannot wrap. Stroking after the restore keeps the clip and the shadow off the border line.
    EXPECT_EQ(painter->ops[painter->ops.size() - 2].kind, "restore");
    bool clipped = false, shadowed = false;
    // Clip and shadow may stand anywhere in the list, so the flags gather over the whole of it.
    // The shadow counts only when offset and blur match in the same operation.
    for (const auto& o : painter->ops) {
        clipped |= o.kind == "clip";
        shadowed |= o.kind == "shadow" && o.shadowOffset.width == 6 && o.shadowOffset.height == -4 &&
                    o.shadowBlur == 9;
    }
    EXPECT_TRUE(clipped);
    EXPECT_TRUE(shadowed);
}

TEST_F(CurrentPainter, HandlesAndCorners) {
    NSDrawCorner4(NSMakeRect(0, 0, 10, 10));
    auto paths = painter->paths();
    ASSERT_EQ(paths.size(), 1u);
    // The squares share one path, and a rect takes five segments, which gives 20.
    EXPECT_EQ(paths[0].path.segments().size(), 4u * 5u); // four squares

    painter->ops.clear();
    NSDrawCorner(NSMakeRect(0, 0, 10, 10), q7n::cocoa::Color{1, 0, 0, 1});
    paths = painter->paths();
    ASSERT_EQ(paths.size(), 16u); // shadow square and coloured square for each of eight handles
    EXPECT_EQ(paths[0].fill, q7n::cocoa::kControlDarkShadow);
    // The extra parentheses keep the preprocessor from splitting the braces at their commas into
    // further macro arguments.
    EXPECT_EQ(paths[1].fill, (q7n::cocoa::Color{1, 0, 0, 1}));
    // Paths alternate, shadow first, so the coloured square covers it and leaves a one-unit edge
    // showing. The first pair stands for the other seven.
    NSRect shadow = paths[0].path.bounds(), top = paths[1].path.bounds();
    EXPECT_FLOAT_EQ(top.origin.x, shadow.origin.x - 1);
    EXPECT_FLOAT_EQ(top.origin.y, shadow.origin.y - 1);
}

TEST(CocoaDrawing, ArrowHead) {
    RecordingPainter p;
    Rect frame{0, 0, 100, 100}, r{0, 0, 0, 50}; // from (0, 100) to (50, 100): pointing along +x
    drawArrowLine(&p, &frame, &r, 0, 0, 1, 2, 1);
    auto paths = p.paths();
    ASSERT_EQ(paths.size(), 1u);
    // The odd segments carry the outer ends: 1 and 3 belong to the two head strokes, 5 to the
    // shaft.
    const auto& s = paths[0].path.segments();
    ASSERT_EQ(s.size(), 6u);
    // Each head stroke leaves the end 12 units back along the shaft, 15 degrees off it, rounded.
    EXPECT_FLOAT_EQ(s[1].points[0].x, 50 - 12);
    // Twelve units at 15 degrees lie about 3.1 to the side, rounded to 3. The two strokes mirror
    // each other about the shaft at y = 100.
    EXPECT_FLOAT_EQ(s[1].points[0].y, 100 - 3);
    EXPECT_FLOAT_EQ(s[3].points[0].x, 50 - 12);
    EXPECT_FLOAT_EQ(s[3].points[0].y, 100 + 3);
    EXPECT_FLOAT_EQ(s[5].points[0].x, 0); // the shaft back to the start
    EXPECT_EQ(paths[0].mode, q7n::cocoa::PathDrawingMode::FillStroke);
    EXPECT_FLOAT_EQ(paths[0].lineWidth, 2);
}

TEST(CocoaDrawing, OvalsAndSelectionFrames) {
    RecordingPainter p;
    drawOval(&p, NSMakeRect(40, 30, -20, 10), 1, 0, 0, 0.5f, 0); // normalised to (20, 30, 20, 10)
    auto paths = p.paths();
    ASSERT_EQ(paths.size(), 1u);
    NSRect b = paths[0].path.bounds();
    EXPECT_NEAR(b.origin.x, 20, 1e-3);
    EXPECT_NEAR(b.origin.y, 30, 1e-3);
    EXPECT_NEAR(b.size.width, 20, 1e-3);
    EXPECT_NEAR(b.size.height, 10, 1e-3);
    EXPECT_FLOAT_EQ(paths[0].lineWidth, 2);
    EXPECT_FLOAT_EQ(paths[0].fill.alpha, 0);

    p.ops.clear();
    Point ext{4, 10}; // v, h
    drawSelectFrame(&p, NSMakeRect(0, 0, 20, 10), &ext, 0, 1, 0, 1, 1);
    paths = p.paths();
    ASSERT_EQ(paths.size(), 1u);
    NSRect e = paths[0].path.bounds(); // sides run on by h / 2 = 5 and v / 2 = 2
    // Half the extension is added at both ends, so the width is 20 + 2 * 5 = 30 and the height 10
    // + 2 * 2 = 14.
    EXPECT_FLOAT_EQ(e.origin.x, -5);
    EXPECT_FLOAT_EQ(e.size.width, 30);
    EXPECT_FLOAT_EQ(e.origin.y, -2);
    EXPECT_FLOAT_EQ(e.size.height, 14);
    EXPECT_FLOAT_EQ(paths[0].lineWidth, 0); // filled
    EXPECT_FLOAT_EQ(paths[0].fill.alpha, 1);

    p.ops.clear();
    // A single point makes no line, so nothing at all may be recorded, not even an empty path.
    CGPoint one{1, 1};
    drawPathList(&p, &one, 1, 0, 0, 0, 1, 1);
    EXPECT_TRUE(p.ops.empty());
    clearSelectFrame(&p, NSMakeRect(5, 5, 5, 5));
    ASSERT_EQ(p.ops.size(), 1u);
    // The recorded width is 640 although the rect passed in is 5 wide, so the cleared area does
    // not take its size from the argument.
    EXPECT_FLOAT_EQ(p.ops[0].rect.size.width, 640);
}

// A drawing layer that hands out one recording painter for any port.
class FakePortPainters : public q7n::cocoa::PortPainters {
public:
    std::shared_ptr<RecordingPainter> painter = std::make_shared<RecordingPainter>();
    // The port is ignored and 0 reports success. The painter is shared, so its list can still be
    // read after the layer has been taken out.
    OSStatus painterForPort(CGrafPtr, std::shared_ptr<q7n::cocoa::Painter>& out) override {
        out = painter;
        return 0;
    }
};

TEST(CocoaDrawing, PortDrawing) {
    GWorldPtr world = nullptr;
    Rect bounds{0, 0, 100, 200};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), 0);
    Rect r{10, 20, 30, 60};

    EXPECT_EQ(Set_NSGraphicsContext_form_port(world), nullptr); // no drawing layer yet
    DrawNSBezelRect(world, &r, 3);

    FakePortPainters layer;
    // The layer is registered by address and lives on this stack frame, so it has to be
    // unregistered before the test returns. No ASSERT stands between the two calls that could
    // leave early.
    q7n::cocoa::setPortPainters(&layer);
    DrawNSBezelRect(world, &r, 3);
    DrawNSBezelRect(world, &r, 7);
    DrawNSShadowRect(world, &r, 5);
    q7n::cocoa::setPortPainters(nullptr);
    EXPECT_EQ(q7n::cocoa::currentPainter(), nullptr); // the previous painter is current again

    const auto& ops = layer.painter->ops;
    // The list may hold other operations around the bezel, so it is looked up by kind instead of
    // by position.
    auto bezel = std::find_if(ops.begin(), ops.end(), [](const auto& o) { return o.kind == "bezel"; });
    ASSERT_NE(bezel, ops.end());
    EXPECT_EQ(bezel->bezel, 3);
    // The port is 100 high and the rect's bottom is 30, so its lower edge lies at 100 - 30 = 70.
    EXPECT_FLOAT_EQ(bezel->rect.origin.y, 70); // flipped in the port's height
    auto paths = layer.painter->paths();
    ASSERT_EQ(paths.size(), 2u); // the frame of kind 7 and the shadowed rect
    EXPECT_EQ(paths[0].mode, q7n::cocoa::PathDrawingMode::Stroke);
    EXPECT_EQ(paths[1].fill, q7n::cocoa::kBlack);
    DisposeGWorld(world);
}

} // namespace
