// The calibration meter on generated camera worlds: where it samples, what it reads, how its
// needles and hover boxes answer, and the colour picker's HSL values the calibration loops steer
// by.
#include <gtest/gtest.h>

#include <cstring>

#include "calibration/calib_meter.h"
#include "imaging/filters/hsl.h"
#include "imaging/pixels/live_view_worlds.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using calibration::CalibMeter;

// A world of the given depth filled with one colour (32-bit A,R,G,B; 16-bit 1-5-5-5 big-endian
// of the 8-bit channels' top five bits).
class World {
public:
    World(short width, short height, short depth, unsigned char r, unsigned char g, unsigned char b) {
        const Rect bounds{0, 0, height, width};
        EXPECT_EQ(NewGWorld(&world_, depth, &bounds, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(world_);
        for (int y = 0; y < height; ++y) {
            // Each row is reached through rowBytes, not width times pixel size, because a row in a
            // world may be padded at its end.
            auto* row =
                reinterpret_cast<unsigned char*>((*pm)->baseAddr) + std::ptrdiff_t(y) * (*pm)->rowBytes;
            for (int x = 0; x < width; ++x) {
                if (depth == 32) {
                    unsigned char* p = row + x * 4;
                    p[0] = 0xFF, p[1] = r, p[2] = g, p[3] = b;
                } else {
                    // For example 128, 255, 0 keeps 16, 31 and 0, which pack to 0x43E0; writing
                    // 0x43 and then 0xE0 by hand fixes the byte order whatever the host's is.
                    const unsigned v = unsigned(r >> 3) << 10 | unsigned(g >> 3) << 5 | unsigned(b >> 3);
                    row[x * 2] = static_cast<unsigned char>(v >> 8);
                    row[x * 2 + 1] = static_cast<unsigned char>(v);
                }
            }
        }
    }
    ~World() { DisposeGWorld(world_); }
    // Each world has one owner: a copy would hold the same pointer and dispose of it a second
    // time.
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    GWorldPtr get() const { return world_; }

private:
    GWorldPtr world_ = nullptr;
};

TEST(CalibMeter, MeasuresTheCentredSampleOfTheLiveWorld) {
    struct Case {
        const char* name;
        short width, height, depth;
        unsigned char r, g, b;
        float ratio;
        // In Rect order: top, left, bottom, right. A quarter of the 640 by 480 frame gives a 120
        // by 120 square around row 240, column 320, while half of the 480 by 640 frame gives 240
        // across and 320 down.
        Rect area;
        // Channels are on the 0 to 255 scale and lightness is the middle of the largest and
        // smallest one, widened: for 60, 90, 200 it is (60 + 200) * 257 / 2 = 33410, and over 256
        // that is 130.5078.
        float red, green, blue, lightness;
    };
    const Case cases[] = {
        {"grey 128 at a quarter",
         640,
         480,
         32,
         128,
         128,
         128,
         0.25f,
         {180, 260, 300, 380},
         128,
         128,
         128,
         128.5f},
        {"ratio 0 reads black", 640, 480, 32, 128, 128, 128, 0.0f, {240, 320, 240, 320}, 0, 0, 0, 0},
        {"a high frame samples its full width",
         480,
         640,
         32,
         60,
         90,
         200,
         0.5f,
         {160, 120, 480, 360},
         60,
         90,
         200,
         130.5078f},
        // 5-bit 16 widens to 16 * 8 + 16 / 4 = 132, 5-bit 31 to 255; lightness (255 * 257 / 2) / 256.
        {"16-bit pixels widen their channels",
         640,
         480,
         16,
         128,
         255,
         0,
         0.25f,
         {180, 260, 300, 380},
         132,
         255,
         0,
         128.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w(c.width, c.height, c.depth, c.r, c.g, c.b);
        // Declared after the world, so the global gets its old value back before the world it
        // points to is disposed of.
        ScopedValue<GWorldPtr> live{gVDWorld, w.get()};
        const Rect area = calibration::meterSampleArea({0, 0, c.height, c.width}, c.ratio);
        EXPECT_EQ(area.top, c.area.top);
        EXPECT_EQ(area.left, c.area.left);
        EXPECT_EQ(area.bottom, c.area.bottom);
        EXPECT_EQ(area.right, c.area.right);

        CalibMeter meter;
        meter._ratio = c.ratio;
        meter.getRGB_HSL();
        // Started at -1, which no case expects, so that an output left unwritten fails even where
        // the expected reading is 0.
        float red = -1, green = -1, blue = -1, hue = -1, saturation = -1, lightness = -1;
        meter.rgb_hsl(&red, &green, &blue, &hue, &saturation, &lightness);
        EXPECT_FLOAT_EQ(red, c.red);
        EXPECT_FLOAT_EQ(green, c.green);
        EXPECT_FLOAT_EQ(blue, c.blue);
        // The 16-bit lightness of the mean widened by 257, over 256.
        EXPECT_NEAR(lightness, c.lightness, 1.0 / 256);
        if (c.r == c.g && c.g == c.b) {
            EXPECT_EQ(saturation, 0.0f);
        }
    }
}

TEST(CalibMeter, TheBoardWorldServesFromRatioOneAndNoWorldReadsZero) {
    // The two worlds hold different greys, so the red mean alone tells which one was sampled: 200
    // for the board, 10 for the frame.
    World board(320, 240, 32, 200, 200, 200);
    World frame(640, 480, 32, 10, 10, 10);
    ScopedValue<GWorldPtr> b{gWorld, board.get()};
    ScopedValue<GWorldPtr> f{gVDWorld, frame.get()};
    CalibMeter meter;
    meter._ratio = 1.0f;
    meter.getRGB_HSL();
    EXPECT_FLOAT_EQ(meter._red, 200);
    meter._ratio = 0.5f;
    meter.getRGB_HSL();
    EXPECT_FLOAT_EQ(meter._red, 10);

    // The ratio is still 0.5 and the board world is still set, so this shows that a missing frame
    // world does not fall back to the board and that the earlier reading of 10 is cleared.
    ScopedValue<GWorldPtr> none{gVDWorld, nullptr};
    meter.getRGB_HSL();
    EXPECT_EQ(meter._red, 0.0f);
    EXPECT_EQ(meter._lightness, 0.0f);
}

TEST(CalibMeter, TheNeedleShowsTheLevelLessItsOffset) {
    struct Case {
        float level, offset, shown;
    };
    // The needle shows level - offset + 128, held within 0 to 255: 128 less 150 gives 106, 10 less
    // 200 would give -62 and stops at 0, and 250 less 100 would give 278 and stops at 255. Offset
    // 0 stands for no offset, so the level itself is shown, with 127.6 rounded to 128.
    const Case cases[] = {
        {128, 128, 128}, {128, 150, 106}, {128, 0, 128},   {127.6f, 0, 128},
        {10, 200, 0},    {250, 100, 255}, {128, 100, 156},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " offset " << c.offset);
        EXPECT_FLOAT_EQ(calibration::meterNeedleLevel(c.level, c.offset), c.shown);
    }
    // Level 0 points left, 128 straight up (top-down coordinates).
    const auto left = calibration::meterNeedleEnd(50, 35, 28, 0);
    // With the pivot at (50, 35) and a length of 28, the left end is at x = 50 - 28 = 22, and
    // straight up is y = 35 - 28 = 7 because y grows downwards.
    EXPECT_NEAR(left.x, 22, 1e-9);
    EXPECT_NEAR(left.y, 35, 1e-9);
    const auto up = calibration::meterNeedleEnd(50, 35, 28, 128);
    EXPECT_NEAR(up.x, 50, 1e-9);
    EXPECT_NEAR(up.y, 7, 1e-9);
}

TEST(CalibMeter, HoverBoxesAndClicksAnswerOnlyForAdjustableCameras) {
    struct Case {
        const char* name;
        int fwType;
        bool rgbBoard;
        double x, y;
        // Box 0 means no box is hit. A click there still answers item 4, which keeps it apart from
        // the 0 of no click at all.
        int box, item;
    };
    const Case cases[] = {
        {"colour box", 1, false, 50, 60, 1, 14},        {"lightness box", 1, false, 130, 100, 2, 13},
        {"between the boxes", 1, false, 95, 50, 0, 4},  {"another camera", 0, false, 50, 60, 0, 4},
        {"the RGB-LED board", 1, true, 130, 100, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalibMeter meter;
        meter._FWType = c.fwType;
        // clickItem takes no position, so the box under the pointer has to be stored in the meter
        // before the click is asked for.
        meter.calibItemPart = meter.hoverBox(c.x, c.y, c.rgbBoard);
        EXPECT_EQ(meter.calibItemPart, c.box);
        EXPECT_EQ(meter.clickItem(), 0); // no click pending
        meter.mouseDown();
        EXPECT_EQ(meter.clickItem(), c.item);
    }
}

// The calibration loops steer the lightness across 0x4000 and look for hues a third of a turn
// apart (21846): the colour picker's conversion is pinned at those points.
TEST(CalibMeter, ThePickersHSLAtTheCalibrationThresholds) {
    struct Case {
        unsigned short r, g, b;
        // All three run over 16 bits, with hue as a full turn: green lies at 21845 and blue at
        // 43690. A pure 0x8000 channel has lightness (0x8000 + 0) / 2 = 0x4000.
        unsigned short hue, saturation, lightness;
    };
    // The greys 0x4000 and 0x3FFF must come back unchanged, since a rounding error of one would
    // put a reading on the wrong side of the threshold.
    const Case cases[] = {
        {0x4000, 0x4000, 0x4000, 0, 0, 0x4000}, {0x3FFF, 0x3FFF, 0x3FFF, 0, 0, 0x3FFF},
        {0x8000, 0, 0, 0, 65535, 0x4000},       {0, 0x8000, 0, 21845, 65535, 0x4000},
        {0, 0, 0x8000, 43690, 65535, 0x4000},   {0x8080, 0x8080, 0x8080, 0, 0, 0x8080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        const RGBColor rgb{c.r, c.g, c.b};
        HSLColor hsl{};
        RGB2HSL(&rgb, &hsl);
        EXPECT_EQ(hsl.hue, c.hue);
        EXPECT_EQ(hsl.saturation, c.saturation);
        EXPECT_EQ(hsl.lightness, c.lightness);
    }
}

} // namespace
} // namespace q7n::test
