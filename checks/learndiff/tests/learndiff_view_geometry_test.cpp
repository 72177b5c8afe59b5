#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "checks/learndiff/learndiff.h"

namespace {

using namespace q7n::learndiff;

constexpr long kW = 200; // image width
constexpr long kH = 100; // image height

// One drag: the press, moves to every position but the last, the release at the last.
void drag(RectsSetupEdit& e, std::initializer_list<ImagePos> positions, ViewKeys keys = {},
          RectsSetupEdit::Pen pen = {}) {
    e.press();
    for (ImagePos p : positions) e.step(p, keys, kW, kH);
    e.release(pen);
}

RectsSetupEdit rectsEditor() {
    RectsSetupEdit e;
    e.editMode = kEditRects;
    e.setMatchingRect(Rect{10, 10, 50, 60});
    return e;
}

TEST(LearnDiffViewGeometry, ViewPointsFlipIntoImagePositions) {
    // An image of 200 x 100 drawn at (20, 10) twice its size: view y runs upwards.
    const NSRect drawn = NSMakeRect(20, 10, 400, 200);
    struct Case {
        NSPoint view;
        ImagePos image;
    } cases[] = {
        {{20, 210}, {0, 0}},     // the image's top-left is the drawn area's upper-left corner
        {{20, 10}, {0, 100}},    // the bottom edge
        {{420, 110}, {200, 50}}, // the right edge, half way up
        {{21.9F, 208}, {0, 1}},  // fractions truncate towards zero
        {{10, 220}, {-5, -5}},   // outside to the left and above
    };
    for (const Case& c : cases) {
        EXPECT_EQ(viewToImage(c.view, drawn, kW, kH), c.image) << c.view.x << "," << c.view.y;
    }
    EXPECT_EQ(viewToImage({5, 5}, NSMakeRect(0, 0, 0, 0), kW, kH), (ImagePos{0, 0}));
    EXPECT_TRUE(insideImage({200, 100}, kW, kH));
    EXPECT_FALSE(insideImage({201, 0}, kW, kH));
    EXPECT_FALSE(insideImage({0, -1}, kW, kH));
    EXPECT_EQ(clampToImage({-3, 250}, kW, kH), (ImagePos{0, 100}));
    EXPECT_EQ(clampToPixels({500, 100}, kW, kH), (ImagePos{199, 99}));
}

TEST(LearnDiffViewGeometry, LowHighPixelsAgainstTheWeightTotal) {
    struct Case {
        int r, g, b;
        unsigned total;
        std::uint8_t out[4];
    } cases[] = {
        {100, 100, 99, 300, {254, 0, 0, 255}},
        {100, 100, 100, 300, {255, 0, 0, 255}},
        {100, 100, 101, 300, {127, 127, 127, 255}},
        {0, 0, 0, 300, {0, 0, 0, 255}},
        {255, 255, 255, 500, {127, 127, 127, 255}},
        {50, 0, 0, 100, {127, 0, 0, 255}},
        // A total of 0 divides nothing: black stays black red, anything else is above it.
        {0, 0, 0, 0, {0, 0, 0, 255}},
        {0, 0, 1, 0, {127, 127, 127, 255}},
    };
    for (const Case& c : cases) {
        std::uint8_t out[4];
        lowHighPixel(c.r, c.g, c.b, c.total, out);
        EXPECT_EQ(std::memcmp(out, c.out, 4), 0) << c.r << " " << c.g << " " << c.b << " / " << c.total;
    }
    // The whole-image form gives the pixel form's bytes, over rows with padding.
    const long w = 37, h = 5, rowBytes = w * 4 + 12;
    std::vector<std::uint8_t> argb(std::size_t(rowBytes * h));
    std::mt19937 rng(7);
    for (auto& v : argb) v = std::uint8_t(rng());
    for (unsigned total : {0U, 1U, 300U, 765U}) {
        std::vector<std::uint8_t> rgba(std::size_t(w * h * 4));
        makeLowHighRGBA(argb.data(), rowBytes, w, h, total, rgba.data());
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x) {
                const std::uint8_t* s = &argb[std::size_t(y * rowBytes + x * 4)];
                std::uint8_t want[4];
                lowHighPixel(s[1], s[2], s[3], total, want);
                ASSERT_EQ(std::memcmp(&rgba[std::size_t((y * w + x) * 4)], want, 4), 0) << x << "," << y;
            }
    }
}

TEST(LearnDiffViewGeometry, InformationTexts) {
    EXPECT_EQ(positionText({12, -3}), "X:12 Y:-3");
    EXPECT_EQ(matchingWidthText(Point{9, 33}), "H:-16~+16 V:-4~+4");
    struct Case {
        short type;
        const char* text;
    } cases[] = {
        {0, "[Offset X:3 Y:-2] X:   5 Y:  17"},
        {1, "*[Offset X:3 Y:-2] X:   5 Y:  17"},
        {2, "**[Offset X:3 Y:-2] X:   5 Y:  17"},
        {-1, "**[Offset X:3 Y:-2] X:   5 Y:  17"},
    };
    for (const Case& c : cases) EXPECT_EQ(mouseInfoText(c.type, Point{-2, 3}, {5, 17}), c.text);
    EXPECT_EQ(pixelInfoText(1, 20, 255), "      R:  1 G: 20 B:255     R+G+B = 276");
    EXPECT_EQ(labelInfoText(LabelingRec{1, 2, 3, 4, 55, 9}), "Rect\t:[T:1 L:2 B:3 R:4]\tCount:55\n");
}

TEST(LearnDiffViewGeometry, BlobUnderTheMouseIsTheNewestHoldingIt) {
    LabelingRec older{10, 10, 20, 20, 30, 2};
    LabelingRec newer{15, 15, 25, 25, 40, 3};
    LabelingRec removed{0, 0, 100, 100, 0, 4};
    LabelInfoRec info[4] = {{&older, 0, 0, 0, 0, 0, 0, 0},
                            {&newer, 0, 0, 0, 0, 0, 0, 0},
                            {&removed, 0, 0, 0, 0, 0, 0, 0},
                            {nullptr, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(labelAt(info, 4, {16, 16}), &newer); // both hold it: the later entry wins
    EXPECT_EQ(labelAt(info, 4, {12, 12}), &older);
    EXPECT_EQ(labelAt(info, 4, {19, 12}), &older);
    EXPECT_EQ(labelAt(info, 4, {20, 12}), nullptr); // the right column is outside ...
    EXPECT_EQ(labelAt(info, 4, {12, 20}), nullptr); // ... and so is the bottom row
    EXPECT_EQ(labelAt(info, 4, {25, 16}), nullptr);
    EXPECT_EQ(labelAt(info, 4, {50, 50}), nullptr); // only the removed label covers it
}

TEST(LearnDiffViewGeometry, RectangleDragsAddReplaceAndDrop) {
    const ViewKeys command{false, false, true, false};
    const ViewKeys shift{false, true, false, false};
    {
        // Drags without Command replace every extra rectangle; corners come out in order.
        RectsSetupEdit e = rectsEditor();
        drag(e, {{80, 70}, {90, 75}, {70, 60}}, command);
        drag(e, {{80, 70}, {90, 75}, {70, 60}}, command);
        ASSERT_EQ(e.matchingRectNum, 3);
        drag(e, {{5, 5}, {500, 40}});
        ASSERT_EQ(e.matchingRectNum, 2);
        EXPECT_EQ(e.matchingRect[1].left, 5);
        EXPECT_EQ(e.matchingRect[1].right, 200); // clamped into the image
        EXPECT_EQ(e.matchingRect[1].bottom, 40);
        drag(e, {{90, 80}, {70, 60}}, command);
        EXPECT_EQ(e.matchingRect[2].top, 60);
        EXPECT_EQ(e.matchingRect[2].left, 70);
        EXPECT_EQ(e.matchingRect[2].bottom, 80);
        EXPECT_EQ(e.matchingRect[2].right, 90);
        // Shift takes the last rectangle up again.
        drag(e, {{0, 0}, {100, 95}}, shift);
        ASSERT_EQ(e.matchingRectNum, 3);
        EXPECT_EQ(e.matchingRect[2].bottom, 95);
        EXPECT_EQ(e.matchingRect[2].right, 100);
        // A click with Command leaves the list as it was; without it, the extras go.
        drag(e, {{30, 30}}, command);
        EXPECT_EQ(e.matchingRectNum, 3);
        drag(e, {{30, 30}});
        EXPECT_EQ(e.matchingRectNum, 1);
        EXPECT_EQ(e.matchingRect[0].bottom, 50);
    }
    {
        // 98 drags with Command reach 99 rectangles; the next replaces the last.
        RectsSetupEdit e = rectsEditor();
        for (int i = 0; i < 98; ++i) drag(e, {{i, 0}, {i + 1, 1}}, command);
        ASSERT_EQ(e.matchingRectNum, 99);
        drag(e, {{150, 50}, {160, 70}}, command);
        EXPECT_EQ(e.matchingRectNum, 99);
        EXPECT_EQ(e.matchingRect[98].left, 150);
        EXPECT_EQ(e.matchingRect[97].left, 96);
    }
    {
        // Shift let go during the drag starts a new rectangle at the next event.
        RectsSetupEdit e = rectsEditor();
        drag(e, {{20, 20}, {30, 30}});
        e.press();
        e.step({40, 40}, shift, kW, kH);
        e.step({60, 60}, {}, kW, kH);
        e.step({70, 65}, {}, kW, kH);
        e.release({});
        EXPECT_EQ(e.matchingRectNum, 2);
        EXPECT_EQ(e.matchingRect[1].top, 60);
        EXPECT_EQ(e.matchingRect[1].right, 70);
    }
}

TEST(LearnDiffViewGeometry, MatchingWidthFollowsTheLargerMovement) {
    const ViewKeys control{true, false, false, false};
    RectsSetupEdit e = rectsEditor();
    e.matchingWidth = Point{10, 10};
    e.press();
    EXPECT_EQ(*e.step({50, 50}, control, kW, kH).mouseInfo, "H:-5~+5 V:-5~+5");
    e.step({56, 52}, control, kW, kH); // across 6, down 2
    EXPECT_EQ(e.matchingWidth.h, 16);
    EXPECT_EQ(e.matchingWidth.v, 16);
    e.step({55, 43}, control, kW, kH); // up 9 is the larger, and shrinks both
    EXPECT_EQ(e.matchingWidth.h, 7);
    EXPECT_EQ(*e.step({300, 43}, control, kW, kH).mouseInfo, "H:-126~+126 V:-126~+126"); // not clamped
    e.step({0, 43}, control, kW, kH); // below 0 sets both to 0
    e.release({});
    EXPECT_EQ(e.matchingWidth.h, 0);
    EXPECT_EQ(e.matchingWidth.v, 0);
    EXPECT_EQ(e.matchingRectNum, 1); // no rectangle came of it

    e.matchingWidth = Point{10, 10};
    e.matchingWidthEditable = 0;
    drag(e, {{0, 0}, {50, 50}, {100, 100}}, control);
    EXPECT_EQ(e.matchingWidth.h, 10);
}

TEST(LearnDiffViewGeometry, MaskDragsBecomeShapesInOrder) {
    RectsSetupEdit e;
    const RectsSetupEdit::Pen pen{0.5F, 3.0F, 0};
    const ViewKeys shiftKey{false, true, false, false};

    e.selectPenMode = kToolPen;
    drag(e, {{1, 1}, {1, 1}, {2, 1}, {-4, 300}}, {}, pen);
    e.selectPenMode = kToolLine;
    drag(e, {{10, 10}, {40, 20}}, shiftKey, pen); // 30 right, 10 down: on the start's row
    e.selectPenMode = kToolRect;
    drag(e, {{-10, 5}, {250, 50}}, {}, RectsSetupEdit::Pen{1.0F, 1.0F, 1});
    e.selectPenMode = kToolRound;
    drag(e, {{-10, 5}, {250, -20}}, {}, pen);
    EXPECT_EQ(e.selectRect.bottom, 0); // cleared after each shape
    EXPECT_TRUE(e.pathList.empty());

    ULearnDiffMaskData* list = e.maskData.get();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetNumOfNode(), 4);
    // Index 0 is the newest.
    const UInt16 kinds[] = {kMaskRound, kMaskRect, kMaskLine, kMaskPen};
    for (long i = 0; i < 4; ++i) EXPECT_EQ(list->shape(i)->GetPenMode(), kinds[i]) << i;

    unsigned long n = 0;
    const CGPoint* pts = list->shape(3)->referPenData(&n);
    ASSERT_EQ(n, 3UL); // the repeated point is not kept; the stroke is bottom-up and clamped
    EXPECT_EQ(pts[0].y, 99.0F);
    EXPECT_EQ(pts[1].x, 2.0F);
    EXPECT_EQ(pts[2].x, 0.0F);
    EXPECT_EQ(pts[2].y, 0.0F);
    EXPECT_FLOAT_EQ(list->shape(3)->GetPenAlpha(), 0.5F);
    EXPECT_FLOAT_EQ(list->shape(3)->GetPenSize(), 3.0F);

    Rect r;
    list->shape(2)->GetRectData(&r);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.bottom, 10);
    EXPECT_EQ(r.right, 40);
    list->shape(1)->GetRectData(&r); // rectangles are clamped to the image
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 200);
    EXPECT_EQ(list->shape(1)->GetWriteMode(), 1);
    list->shape(0)->GetRectData(&r); // an oval's far corner stays outside
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 250);
    EXPECT_EQ(r.bottom, -20);
}

TEST(LearnDiffViewGeometry, PenStrokeKeepsItsFirstTenThousandPoints) {
    RectsSetupEdit e;
    e.press();
    for (int i = 0; i < kMaxPathPoints + 1; ++i) e.step({i % 200, (i / 200) % 100}, {}, kW, kH);
    EXPECT_EQ(long(e.pathList.size()), kMaxPathPoints);
    EXPECT_EQ(e.pathList.back().x, float((kMaxPathPoints - 1) % 200));
    e.release({});
    unsigned long n = 0;
    e.maskData->shape(0)->referPenData(&n);
    EXPECT_EQ(long(n), kMaxPathPoints);
}

} // namespace
