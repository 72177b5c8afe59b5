// The marker shape check and the automatic black level on generated marker areas: dark and bright
// marks of known size in a 32-bit world.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "checks/matching/buffer_bridge.h"
#include "checks/matching/ic_image_ops.h"
#include "checks/matching/marker_shape.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// The level of the clean marks below: five above Otsu's. Otsu's level of a two-tone picture is
// its dark grey itself, which a dark mark must lie below.
constexpr int kMsLevel = 60;

// A 32-bit world of 100 × 100 pixels of one grey, the marker area at (10, 10)-(70, 70).
class MarkerShapeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const Rect bounds{0, 0, 100, 100};
        ASSERT_EQ(NewGWorld(&world_, 32, &bounds, nullptr, nullptr, 0), noErr);
        GWorld2vImage_Buffer(world_, bounds, &pixels_);
        fill(bounds, 200);
        gAutoCenter = DoublePoint{0, 0};
    }
    void TearDown() override {
        if (world_) DisposeGWorld(world_);
    }

    UInt8* at(int x, int y) const { return static_cast<UInt8*>(pixels_.data) + y * pixels_.rowBytes + x * 4; }
    void fill(Rect r, UInt8 grey) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                UInt8* p = at(x, y);
                p[0] = 255, p[1] = p[2] = p[3] = grey;
            }
    }
    void disc(double cx, double cy, double radius, UInt8 grey) {
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= radius * radius)
                    fill(Rect{SInt16(y), SInt16(x), SInt16(y + 1), SInt16(x + 1)}, grey);
    }
    // The area as its own buffer (a copy), for blackArea.
    std::vector<UInt8> areaCopy(vImage_Buffer* b) {
        std::vector<UInt8> bytes(60 * 60 * 4);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                for (int c = 0; c < 4; ++c) bytes[std::size_t((y * 60 + x) * 4 + c)] = at(10 + x, 10 + y)[c];
        *b = vImage_Buffer{bytes.data(), 60, 60, 240};
        return bytes;
    }
    int redPixels() const {
        int n = 0;
        for (int y = 10; y < 70; ++y)
            for (int x = 10; x < 70; ++x) {
                const UInt8* p = at(x, y);
                n += p[1] == 255 && p[2] == 0 && p[3] == 0 ? 1 : 0;
            }
        return n;
    }

    GWorldPtr world_ = nullptr;
    vImage_Buffer pixels_{nullptr, 0, 0, 0};
    Rect area_{10, 10, 70, 70};
};

// A ramp of greys across the area: the dark mark is every column below the cut, so its size tells
// the cut. Level 50 cuts at Otsu's level, 70 ten above it, 30 ten below.
TEST_F(MarkerShapeTest, TheLevelMovesTheCutByHalfItsDistanceFromFifty) {
    for (int x = 15; x < 65; ++x) fill(Rect{15, SInt16(x), 65, SInt16(x + 1)}, UInt8(20 + 4 * (x - 15)));
    vImage_Buffer b;
    auto bytes = areaCopy(&b);
    const int otsu = OtsuThreshold(&b);
    for (int level : {50, 70, 30, 71}) {
        auto copy = areaCopy(&b);
        int count = -1;
        const auto region = blackArea(&b, level, 1, &count);
        int darker = 0;
        for (int x = 15; x < 65; ++x) darker += 20 + 4 * (x - 15) < otsu + (level - 50) / 2 ? 1 : 0;
        ASSERT_TRUE(region.has_value()) << level;
        EXPECT_EQ(count, 50 * darker) << "level " << level << " otsu " << otsu;
    }
}

// A dark 30 × 30 square with the no-blur flag: found whole inside the area, not when it touches
// the area's edge; a blob of 324 pixels is noise, one of 325 a mark.
TEST_F(MarkerShapeTest, DarkMarksAreFoundInsideTheBorderAndAboveTheNoiseLimit) {
    struct Case {
        const char* what;
        Rect mark;
        Rect extra; // a further pixel or row of the mark
        bool found;
        int count;
    };
    const Case cases[] = {
        {"30 x 30 inside", {25, 25, 55, 55}, {0, 0, 0, 0}, true, 900},
        {"30 x 30 on the left edge", {25, 10, 55, 40}, {0, 0, 0, 0}, false, 0},
        {"30 x 30 on the bottom edge", {40, 25, 70, 55}, {0, 0, 0, 0}, false, 0},
        {"one pixel in from the edge", {11, 11, 41, 41}, {0, 0, 0, 0}, true, 900},
        {"18 x 18 = 324", {30, 30, 48, 48}, {0, 0, 0, 0}, false, 0},
        {"18 x 18 and one = 325", {30, 30, 48, 48}, {48, 30, 49, 31}, true, 325},
    };
    for (const Case& c : cases) {
        fill(Rect{0, 0, 100, 100}, 200);
        fill(c.mark, 40);
        fill(c.extra, 40);
        vImage_Buffer b;
        auto bytes = areaCopy(&b);
        int count = 0;
        const auto region = blackArea(&b, kMsLevel, 1, &count);
        EXPECT_EQ(region.has_value(), c.found) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
        if (!region) continue;
        int white = 0;
        for (std::size_t i = 0; i < bytes.size(); i += 4)
            white += bytes[i + 1] == 255 && bytes[i + 2] == 255 ? 1 : 0;
        EXPECT_EQ(white, c.count) << c.what << ": only the mark stays white";
    }
}

// A bright mark without the flag is blurred first and found at about its size; the same picture
// with the flag looks for a dark mark and finds none inside (the ground touches the edge).
TEST_F(MarkerShapeTest, WithoutTheFlagABrightMarkIsFound) {
    fill(Rect{0, 0, 100, 100}, 40);
    fill(Rect{25, 25, 55, 55}, 220);
    vImage_Buffer b;
    auto bytes = areaCopy(&b);
    int count = 0;
    ASSERT_TRUE(blackArea(&b, 50, 0, &count).has_value());
    // The blur spreads the mark by up to one pixel all round.
    EXPECT_GE(count, 900);
    EXPECT_LE(count, 32 * 32);
    auto dark = areaCopy(&b);
    EXPECT_FALSE(blackArea(&b, kMsLevel, 1, &count).has_value());
}

// The automatic black level for a square mark: a square gives its centre in the image's
// coordinates and shows red; a 30 × 40 rectangle is no square; no mark leaves the centre at 0.
TEST_F(MarkerShapeTest, TheSquareMarksCentreIsFoundOnlyForASquare) {
    struct Case {
        const char* what;
        Rect mark;
        bool found;
    };
    const Case cases[] = {
        {"30 x 30", {25, 25, 55, 55}, true},  {"32 x 32 near the corner", {13, 14, 45, 46}, true},
        {"30 x 40", {20, 25, 50, 65}, false}, {"40 x 30", {15, 25, 55, 55}, false},
        {"no mark", {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        fill(Rect{0, 0, 100, 100}, 200);
        fill(c.mark, 40);
        int count = -1;
        Point centre{-1, -1};
        const bool found = autoBWLevel_ForBlack(nullptr, world_, &area_, kMsLevel, 1, 1, &count, &centre);
        EXPECT_EQ(found, c.found) << c.what;
        if (c.found) {
            const double cv = (c.mark.top + c.mark.bottom - 1) / 2.0,
                         ch = (c.mark.left + c.mark.right - 1) / 2.0;
            EXPECT_NEAR(gAutoCenter.v, cv, 0.01) << c.what;
            EXPECT_NEAR(gAutoCenter.h, ch, 0.01) << c.what;
            EXPECT_EQ(centre.v, SInt16(std::lround(cv))) << c.what;
            EXPECT_EQ(centre.h, SInt16(std::lround(ch))) << c.what;
            EXPECT_EQ(count, 0) << c.what << ": the square's pixels are red by then";
        } else {
            EXPECT_EQ(gAutoCenter.v, 0.0) << c.what;
            EXPECT_EQ(gAutoCenter.h, 0.0) << c.what;
            EXPECT_EQ(centre.v, 0) << c.what;
            EXPECT_EQ(centre.h, 0) << c.what;
        }
        const int area = (c.mark.bottom - c.mark.top) * (c.mark.right - c.mark.left);
        EXPECT_EQ(redPixels(), area) << c.what << ": the mark shows red in the caller's image";
    }
}

// A round mark: the level sweep finds a circle and the centre is the disc's; the shape check
// tells a square from a disc.
TEST_F(MarkerShapeTest, ARoundMarkIsFoundByTheLevelSweepAndTheShapeCheckTellsItFromASquare) {
    disc(40.0, 38.0, 15.0, 40);
    int count = 0;
    EXPECT_TRUE(markerShapeOrderCheck(GetGWorldPixMap(world_), &area_, kMsLevel, 1, 1, &count));
    EXPECT_FALSE(markerShapeOrderCheck(GetGWorldPixMap(world_), &area_, kMsLevel, 1, 0, &count));
    EXPECT_NEAR(count, M_PI * 15 * 15, 30);
    const DoublePoint c =
        autoBWLevel_ForBlackOval_ForSlider(GetGWorldPixMap(world_), &area_, kMsLevel, 1, 0, &count);
    EXPECT_NEAR(c.v, 37.5, 1.0);
    EXPECT_NEAR(c.h, 39.5, 1.0);
    EXPECT_GT(count, 600);

    fill(Rect{0, 0, 100, 100}, 200);
    fill(Rect{25, 25, 55, 55}, 40);
    EXPECT_TRUE(markerShapeOrderCheck(GetGWorldPixMap(world_), &area_, kMsLevel, 1, 0, &count));
    EXPECT_EQ(count, 900);
    EXPECT_FALSE(markerShapeOrderCheck(GetGWorldPixMap(world_), &area_, kMsLevel, 1, 1, &count));
    EXPECT_EQ(isSquareMarker(nullptr, 0), 1);
}

// The drawn result: with drawing style 1 the target is filled white and crossed in red.
TEST_F(MarkerShapeTest, TheResultCentreIsDrawnAsTheMarkersStyleAsks) {
    fill(Rect{0, 0, 100, 100}, 0);
    fill(Rect{30, 20, 50, 44}, 255);
    MarkerRec record{};
    for (SInt16 style : {SInt16(0), SInt16(1)}) {
        fill(Rect{30, 20, 50, 44}, 255);
        record.words24[2] = style; // byte 28
        const Rect r = autoBWLevel_DrawResultCenter(&record, world_, &area_);
        EXPECT_EQ(r.top, 30);
        EXPECT_EQ(r.left, 20);
        EXPECT_EQ(r.bottom, 50);
        EXPECT_EQ(r.right, 44);
        EXPECT_GT(redPixels(), 20) << "the cross";
        const UInt8* corner = at(21, 31);
        EXPECT_EQ(corner[1] == 255 && corner[2] == 0, style == 1) << "a diagonal at style " << style;
    }
}

} // namespace
