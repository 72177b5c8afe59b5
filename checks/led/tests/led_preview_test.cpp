// The live preview's pixel steps on generated camera pictures: an LED area of known grey with
// camera noise round it, a mask with holes as the LED's dark spots leave them, and two live frames
// that differ by their noise.
#include <gtest/gtest.h>

#include <random>

#include "checks/led/led_preview.h"
#include "checks/led/led_settings.h"
#include "checks/led/tests/led_scene.h"
#include "model/objects/tests/store_fixture.h"

namespace q7n::test::ledpreview {
namespace {

using ledscene::LedWorld;

void paint(LedWorld& w, Rect r, int r8, int g8, int b8) {
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) w.put(h, v, r8, g8, b8);
}

bool red(LedWorld& w, int h, int v) {
    const UInt8* p = w.at(h, v);
    return p[1] == 255 && p[2] == 0 && p[3] == 0;
}

TEST(LedPreviewLevels, SliderToSideLampLevelAndLightnessText) {
    struct Level {
        double slider;
        long level;
    };
    for (const Level c : {Level{0.0, 0}, Level{1.0, 255}, Level{0.5, 128}, Level{0.2, 51}, Level{0.001, 0}})
        EXPECT_EQ(led::sideLampLevelFromSlider(c.slider), c.level) << c.slider;
    struct Text {
        int lightness;
        bool option;
        long stored;
        const char* text;
    };
    for (const Text c : {Text{128, false, 77, "50%"}, Text{255, false, 0, "100%"}, Text{0, false, 0, "0%"},
                         Text{128, true, 77, "77"}, Text{3, false, 0, "1%"}})
        EXPECT_EQ(led::lightnessText(c.lightness, c.option, c.stored), c.text) << c.lightness;
}

// Every LED-area pixel at R = G = B = 128 gives 128 (50%), whatever the board round it shows;
// the picture keeps only the LED area.
TEST(LedPreviewLightness, MeanOverTheLedAreaOnly) {
    LedWorld picture(80, 60, 3), mask(80, 60, 4);
    paint(mask, mask.bounds, 0, 0, 0);
    const Rect led{15, 20, 45, 60};
    paint(picture, led, 128, 128, 128);
    paint(mask, led, 255, 0, 0);
    EXPECT_EQ(led::ledLightness(picture.world, mask.world, picture.bounds), 128);
    EXPECT_EQ(led::lightnessText(128, false, 0), "50%");
    const UInt8* outside = picture.at(5, 5);
    EXPECT_EQ(outside[0] | outside[1] | outside[2] | outside[3], 0)
        << "board pixels become transparent black";
    EXPECT_EQ(picture.at(30, 30)[1], 128);

    LedWorld dark(20, 20, 5), none(20, 20, 6);
    paint(none, none.bounds, 0, 0, 0);
    EXPECT_EQ(led::ledLightness(dark.world, none.world, dark.bounds), 0) << "no LED pixel";
}

// Holes inside the LED area are filled; notches open to an edge of the rectangle, and the pixels
// of its first row and column that have no red before them, stay.
TEST(LedPreviewHoles, InnerHolesFilledOpenNotchesKept) {
    LedWorld mask(40, 30, 9);
    paint(mask, mask.bounds, 0, 0, 0);
    const Rect area{5, 5, 25, 35};
    paint(mask, area, 255, 0, 0);
    paint(mask, Rect{10, 10, 13, 14}, 0, 0, 0); // a hole inside
    paint(mask, Rect{15, 30, 18, 35}, 0, 0, 0); // a notch open to the right
    paint(mask, Rect{5, 20, 10, 22}, 0, 0, 0);  // a notch open at the top
    led::fillLedHoles(mask.world, mask.bounds);
    for (int v = 10; v < 13; ++v)
        for (int h = 10; h < 14; ++h) EXPECT_TRUE(red(mask, h, v)) << h << "," << v;
    EXPECT_FALSE(red(mask, 34, 16)) << "open to the right";
    EXPECT_FALSE(red(mask, 21, 5)) << "open at the top";
    EXPECT_FALSE(red(mask, 2, 2));

    // A hole touching the rectangle's first column has no red to its left within it.
    LedWorld edge(20, 10, 2);
    paint(edge, edge.bounds, 255, 0, 0);
    paint(edge, Rect{4, 0, 6, 1}, 0, 0, 0);
    paint(edge, Rect{4, 19, 6, 20}, 0, 0, 0);
    led::fillLedHoles(edge.world, edge.bounds);
    EXPECT_FALSE(red(edge, 0, 4)) << "the search left stops before the first column";
    EXPECT_FALSE(red(edge, 19, 4)) << "nothing to the right of the last column";
}

// Two live frames average to the truncated mean; outside the rectangle nothing changes.
TEST(LedPreviewAverage, TwoFramesTruncatedMean) {
    LedWorld world(30, 20, 1);
    const Rect r{5, 5, 15, 25};
    int frame = 0;
    std::mt19937 noise(3);
    const UInt8 before = world.at(1, 1)[1];
    led::averageTwoFrames(world.world, r, [&] {
        ++frame;
        // The camera gives 101 then 104 in red, noise in green.
        paint(world, world.bounds, frame == 1 ? 101 : 104, 50 + int(noise() % 3), 7);
    });
    EXPECT_EQ(frame, 2);
    EXPECT_EQ(world.at(10, 10)[1], 102) << "(101 + 104) / 2 truncated";
    EXPECT_EQ(world.at(10, 10)[3], 7);
    EXPECT_EQ(world.at(1, 1)[1], 104) << "outside: the last frame as it came";
    (void)before;
}

class LedPreviewObjects : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        led::resetLedSettings();
    }
    void TearDown() override {
        led::resetLedSettings();
        StoreTest::TearDown();
    }
};

TEST_F(LedPreviewObjects, HorizontalByCheckItemAndVariant) {
    OBJ** across = ledscene::ledObject(Rect{0, 0, 30, 80}, 5);
    OBJ** upright = ledscene::ledObject(Rect{0, 0, 80, 30}, 5);
    struct Case {
        int item, variant;
        OBJ** object;
        bool horizontal;
    };
    const Case cases[] = {
        {0, 0, across, true},  {0, 0, upright, false}, {1, 0, across, false},
        {1, 1, upright, true}, {0, 1, upright, true},  {0, 0, nullptr, false},
    };
    for (const Case& c : cases) {
        gBubbleCheckItem = c.item;
        gLEDItem = c.variant;
        EXPECT_EQ(led::previewIsHorizontal(c.object), c.horizontal) << c.item << " " << c.variant;
    }
}

TEST(LedPreviewMarks, CentredAboveTheBottomEdge) {
    const led::SizeMarks m = led::sizeMarks(200, 150, 40, 10);
    EXPECT_EQ(m.outerCircle.left, 80);
    EXPECT_EQ(m.outerCircle.right, 120);
    EXPECT_EQ(m.outerCircle.top, 150 - 64 - 20);
    EXPECT_EQ(m.outerCircle.bottom, 150 - 64 + 20);
    EXPECT_EQ(m.innerSquare.left, 95);
    EXPECT_EQ(m.innerSquare.bottom - m.innerSquare.top, 10);
    const led::SizeMarks none = led::sizeMarks(200, 150, 0, 0);
    EXPECT_TRUE(none.outerCircle.right == none.outerCircle.left);
    EXPECT_TRUE(none.innerSquare.bottom == none.innerSquare.top);
}

} // namespace
} // namespace q7n::test::ledpreview
