// The solder-ball image measures: which highlights of a main-light picture survive and how they
// are left in the highlight image, the tolerance rows by blob size, circularity of discs, bars and
// outlines too long to trace, the edge and highlight levels over rectangles, the removal of used
// highlights, and the synthetic display image from the camera's main-light world.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "camera/doal_worlds.h"
#include "checks/measure/solder_ball_measures.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/lighting_state.h"
#include "platform/toolbox/quickdraw.h"

namespace {

using q7n::measure::HighlightBlobs;

// An A, R, G, B picture with padded rows, filled with a dim board texture.
struct SbPicture {
    SbPicture(long w, long h)
        : rowBytes(std::size_t(w) * 4 + 8),
          bytes(rowBytes * std::size_t(h), 0), buffer{bytes.data(), vImagePixelCount(h), vImagePixelCount(w),
                                                      rowBytes} {
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x)
                set(x, y, 255, UInt8(40 + (x * 7 + y * 13) % 50), UInt8(90 + (x * y) % 30), 60);
    }
    UInt8* at(long x, long y) { return bytes.data() + std::size_t(y) * rowBytes + std::size_t(x) * 4; }
    void set(long x, long y, UInt8 a, UInt8 r, UInt8 g, UInt8 b) {
        UInt8* p = at(x, y);
        p[0] = a, p[1] = r, p[2] = g, p[3] = b;
    }
    void bright(long x, long y) { set(x, y, 255, 250, 245, 240); }
    void brightRect(long left, long top, long w, long h) {
        for (long y = top; y < top + h; ++y)
            for (long x = left; x < left + w; ++x) bright(x, y);
    }
    void brightDisc(double cx, double cy, double r) {
        for (long y = 0; y < long(buffer.height); ++y)
            for (long x = 0; x < long(buffer.width); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) bright(x, y);
    }
    bool isHighlight(long x, long y) {
        const UInt8* p = at(x, y);
        return p[0] == 254 && p[1] == 255 && p[2] == 255 && p[3] == 255;
    }
    bool isBlack(long x, long y) {
        const UInt8* p = at(x, y);
        return p[0] == 255 && p[1] == 0 && p[2] == 0 && p[3] == 0;
    }
    int highlightCount() {
        int n = 0;
        for (long y = 0; y < long(buffer.height); ++y)
            for (long x = 0; x < long(buffer.width); ++x) n += isHighlight(x, y);
        return n;
    }

    std::size_t rowBytes;
    std::vector<UInt8> bytes;
    vImage_Buffer buffer;
};

constexpr int kSbWhiteLevel = 128;

TEST(SolderBallMeasures, ToleranceRowsBySize) {
    struct Case {
        int mode, count;
        double area, aspect;
    };
    const Case cases[] = {
        {1, 100, 0.3, 0.45}, {1, 101, 0.25, 0.35}, {1, 150, 0.25, 0.35},  {1, 151, 0.2, 0.25},
        {1, 200, 0.2, 0.25}, {1, 201, 0.15, 0.15}, {2, 1, 0.4, 0.5},      {2, 101, 0.35, 0.4},
        {0, 200, 0.3, 0.3},  {0, 201, 0.25, 0.2},  {-1, 5000, 0.25, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.count));
        const auto t = q7n::measure::highlightTolerance(c.mode, c.count);
        EXPECT_NEAR(t.area, c.area, 1e-6);
        EXPECT_NEAR(t.aspect, c.aspect, 1e-6);
    }
}

// A 16 × 13 bright block less some corner pixels: aspect 1.23, inside the third row's 1 +- 0.3 but
// outside the fourth row's 1 +- 0.2, and a fill the fourth row accepts. With 200 pixels it is a
// highlight, with 201 it is not.
TEST(SolderBallMeasures, TwoHundredPixelsUseTheThirdRowTwoHundredAndOneTheFourth) {
    for (const int mode : {0, 2}) {
        for (const int pixels : {200, 201}) {
            SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(pixels));
            SbPicture H(60, 50);
            H.brightRect(20, 15, 16, 13);
            const long corners[8][2] = {{20, 15}, {21, 15}, {35, 15}, {34, 15},
                                        {20, 27}, {21, 27}, {35, 27}, {34, 27}};
            for (int i = 0; i < 8 - (pixels - 200); ++i) H.set(corners[i][0], corners[i][1], 255, 10, 10, 10);
            const HighlightBlobs blobs = q7n::measure::MainHighlightImage(&H.buffer, 30, kSbWhiteLevel, mode);
            if (pixels == 200) {
                ASSERT_EQ(blobs.size(), 1u);
                EXPECT_EQ(blobs[0].count, 200);
                EXPECT_EQ(H.highlightCount(), 200);
            } else {
                EXPECT_TRUE(blobs.empty());
                EXPECT_EQ(H.highlightCount(), 0);
            }
        }
    }
}

// Each kind of bright spot on one board: only the round, symmetric, small enough one is a
// highlight, and afterwards the image holds nothing else.
TEST(SolderBallMeasures, HighlightsThatSurvive) {
    for (const int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        SbPicture H(200, 120);
        H.brightDisc(30, 30, 6);         // a ball's highlight: kept
        H.brightRect(60, 20, 2, 2);      // a speck of 4 pixels: dropped by the labelling
        H.brightRect(80, 10, 30, 3);     // a bar: out of proportion
        H.brightDisc(150, 40, 20);       // a disc wider than the limit
        H.brightRect(20, 70, 12, 20);    // a flag: a block ...
        H.brightRect(32, 79, 8, 2);      // ... with a thin pole: mirrored left-right it is lopsided
        H.brightDisc(100, 90, 7);        // round again, but its pixels sit just at the level
        for (long y = 80; y <= 100; ++y) // of the binarisation: not above it, so not white
            for (long x = 90; x <= 110; ++x)
                if (H.at(x, y)[1] == 250) H.set(x, y, 255, 128, 128, 130);
        const HighlightBlobs blobs = q7n::measure::MainHighlightImage(&H.buffer, 30, kSbWhiteLevel, mode);
        ASSERT_EQ(blobs.size(), 1u);
        EXPECT_EQ(blobs[0].rect.origin.x, 24);
        EXPECT_EQ(blobs[0].rect.origin.y, 24);
        EXPECT_EQ(blobs[0].rect.size.width, 13);
        EXPECT_EQ(blobs[0].count, H.highlightCount());
        EXPECT_NE(blobs[0].labelNum, 0);
        const std::pair<long, long> blackSpots[] = {{61, 21}, {90, 11}, {150, 40},
                                                    {25, 75}, {36, 80}, {0, 0}};
        for (const auto& [x, y] : blackSpots) EXPECT_TRUE(H.isBlack(x, y)) << x << "," << y;
        EXPECT_TRUE(H.isHighlight(30, 30));
    }
}

// Circularity: a disc near 1, a bar far below, nothing measurable gives 0, and an outline too
// long to trace gives 0 with its message.
TEST(SolderBallMeasures, Circularity) {
    struct Case {
        const char* name;
        long w, h;
        int shape; // 0 disc of radius r, 1 bar, 2 square of side r
        double r;
        double low, high; // expected range
        const char* says;
    };
    const Case cases[] = {
        {"disc", 60, 60, 0, 12, 0.9, 1.0, ""},
        {"small disc", 30, 30, 0, 5, 0.8, 1.0, ""},
        {"bar", 80, 20, 1, 0, 0.0, 0.4, ""},
        {"single pixel", 10, 10, 2, 1, 0.0, 0.0, ""},
        {"2 x 2 block", 10, 10, 2, 2, 0.0, 0.0, ""},
        {"outline over 1,024 points", 460, 460, 0, 220, 0.0, 0.0, "SloderBallCheck TraceOutline Error!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UInt16> labels(std::size_t(c.w * c.h), 0);
        long left = c.w, top = c.h, right = 0, bottom = 0;
        for (long y = 0; y < c.h; ++y)
            for (long x = 0; x < c.w; ++x) {
                const double dx = x - c.w / 2.0, dy = y - c.h / 2.0;
                const bool in = c.shape == 0   ? dx * dx + dy * dy <= c.r * c.r
                                : c.shape == 1 ? x >= 5 && x < 75 && y >= 8 && y < 12
                                               : x >= 3 && x < 3 + long(c.r) && y >= 3 && y < 3 + long(c.r);
                if (!in) continue;
                labels[std::size_t(y * c.w + x)] = 3;
                left = std::min(left, x), top = std::min(top, y);
                right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
            }
        std::vector<UInt8> pixels(std::size_t(c.w * c.h * 4), 255);
        const vImage_Buffer image{pixels.data(), vImagePixelCount(c.h), vImagePixelCount(c.w),
                                  std::size_t(c.w) * 4};
        const Rect rect{SInt16(top), SInt16(left), SInt16(bottom), SInt16(right)};
        testing::internal::CaptureStdout();
        const float circularity = q7n::measure::isCircleCheck(&image, labels.data(), rect, 3);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.says);
        EXPECT_GE(circularity, c.low) << circularity;
        EXPECT_LE(circularity, c.high);
        EXPECT_EQ(q7n::measure::isCircleCheck(&image, labels.data(), rect, 4), 0.0f);
    }
}

TEST(SolderBallMeasures, EdgeLevelIsTheMeanGreyOverTheRectangle) {
    SbPicture E(20, 10);
    for (long y = 0; y < 10; ++y)
        for (long x = 0; x < 20; ++x) E.set(x, y, 0, x < 10 ? 51 : 1, x < 10 ? 51 : 1, x < 10 ? 51 : 2);
    struct Case {
        Rect r;
        double level;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, 51 / 255.0}, {{0, 10, 10, 20}, 1 / 255.0}, // (1 + 1 + 2) / 3 is 1 in whole numbers
        {{0, 5, 10, 15}, 26 / 255.0}, {{-5, -5, 5, 5}, 51 / 255.0}, // clipped to the picture
        {{3, 3, 3, 9}, 0.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(q7n::measure::has_edge_level(&E.buffer, c.r), c.level, 1e-6);
}

// Highlight pixels are counted inside the rectangle less a quarter of its smaller side all round,
// or less 1 when that side is below 4.
TEST(SolderBallMeasures, HighlightCountOfTheInnerPart) {
    SbPicture H(40, 40);
    for (long y = 0; y < 40; ++y)
        for (long x = 0; x < 40; ++x) H.at(x, y)[0] = 254;
    struct Case {
        Rect r;
        int count;
    };
    const Case cases[] = {
        {{10, 10, 13, 30}, 1 * 18},                         // 3 high: 1 off each side
        {{10, 10, 14, 14}, 2 * 2},                          // 4: 1 off
        {{10, 10, 18, 26}, 4 * 12},                         // 8: 2 off
        {{10, 10, 30, 30}, 10 * 10},                        // 20: 5 off
        {{10, 10, 12, 12}, 0},       {{36, 36, 48, 48}, 1}, // shrunk to 39..45, clipped to the picture
    };
    for (const Case& c : cases) EXPECT_EQ(q7n::measure::includeMainHighlightImage(&H.buffer, c.r), c.count);
}

TEST(SolderBallMeasures, UsedHighlightsAreRemoved) {
    SbPicture H(80, 40);
    H.brightDisc(15, 15, 5);
    H.brightDisc(40, 15, 5);
    H.brightDisc(65, 15, 5);
    HighlightBlobs blobs = q7n::measure::MainHighlightImage(&H.buffer, 30, kSbWhiteLevel, 2);
    ASSERT_EQ(blobs.size(), 3u);
    const int each = blobs[0].count;
    // Meets the first blob; touches the second only along its left edge, which is no overlap.
    q7n::measure::invalidateHighlightedArea(blobs, &H.buffer, NSMakeRect(18, 12, 17, 4));
    EXPECT_EQ(blobs[0].count, 0);
    EXPECT_TRUE(NSIsEmptyRect(blobs[0].rect));
    EXPECT_NE(blobs[0].labelNum, 0);
    EXPECT_EQ(blobs[1].count, each);
    EXPECT_EQ(H.highlightCount(), 2 * each);
    EXPECT_TRUE(H.isBlack(15, 15));
    // A removed blob is never met again; the third one goes.
    q7n::measure::invalidateHighlightedArea(blobs, &H.buffer, NSMakeRect(0, 0, 12, 40));
    q7n::measure::invalidateHighlightedArea(blobs, &H.buffer, NSMakeRect(62, 14, 1, 1));
    EXPECT_EQ(blobs[1].count, each);
    EXPECT_EQ(blobs[2].count, 0);
    EXPECT_EQ(H.highlightCount(), each);
}

// The camera's main-light world becomes grey with its highlights in pure green; an image of
// another size is left alone.
TEST(SolderBallMeasures, SyntheticImageFromTheMainLightWorld) {
    const SInt32 savedDOAL = gHasDOAL;
    const GWorldPtr savedVD = gVDWorld;
    const Rect bounds{0, 0, 48, 64};
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    SbPicture main(64, 48);
    main.brightDisc(20, 20, 5);
    Ptr dst = GetPixBaseAddr(GetGWorldPixMap(world));
    const long worldRow = GetPixRowBytes(GetGWorldPixMap(world));
    for (long y = 0; y < 48; ++y) std::memcpy(dst + y * worldRow, main.at(0, y), 64 * 4);
    gHasDOAL = 0;
    gVDWorld = world;

    SbPicture out(64, 48);
    q7n::measure::SyntheticImage(&out.buffer, 30, kSbWhiteLevel, 2);
    const UInt8* centre = out.at(20, 20);
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[1], 0);
    EXPECT_EQ(centre[2], 255);
    EXPECT_EQ(centre[3], 0);
    const UInt8* board = out.at(50, 40);
    const UInt8* was = main.at(50, 40);
    const int grey = int(0.587 * was[2] + 0.299 * was[1] + 0.114 * was[3]);
    EXPECT_EQ(board[1], grey);
    EXPECT_EQ(board[2], grey);
    EXPECT_EQ(board[3], grey);

    SbPicture other(32, 48);
    const std::vector<UInt8> before = other.bytes;
    q7n::measure::SyntheticImage(&other.buffer, 30, kSbWhiteLevel, 2);
    EXPECT_EQ(other.bytes, before);

    gVDWorld = savedVD;
    gHasDOAL = savedDOAL;
    DisposeGWorld(world);
}

} // namespace
