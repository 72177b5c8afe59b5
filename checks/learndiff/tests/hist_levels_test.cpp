// The level tables and image aids of the histogram editor, on small generated worlds.

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "checks/learndiff/hist_levels.h"
#include "imaging/pixels/pixel_area.h"
#include "imaging/pixels/pixels.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/quickdraw.h"

namespace {

using q7n::hist::kBins;

// Checks the histogram editor's pixel routines on small in-memory worlds whose colours, and so
// whose counts, are known in advance. World owns one GWorld, starts it black and offers half-open
// fills and single-pixel reads. The table, hue and painting tests pair a picture World with a mask
// World and compare the results of one call. The auto-level tests work on the global histData
// instead and clear it first. The HistPreview fixture swaps the global gPreH for a zeroed block
// during a test and puts the old handle back afterwards.
struct World {
    GWorldPtr w = nullptr;
    World(int width, int height, int depth = 32) {
        Rect r{0, 0, short(height), short(width)};
        EXPECT_EQ(NewGWorld(&w, short(depth), &r, nullptr, nullptr, 0), noErr);
        fill(0, 0, width, height, 0, 0, 0);
    }
    ~World() { DisposeGWorld(w); }
    // A copy would dispose the same GWorld a second time.
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    q7n::px::PixelArea area() const {
        q7n::px::PixelArea a;
        EXPECT_TRUE(q7n::px::mapOf(GetGWorldPixMap(w), a));
        return a;
    }
    // Components in the world's own range (5 bits for 16-bit worlds).
    void fill(int left, int top, int right, int bottom, int r, int g, int b, int alpha = 255) const {
        // Right and bottom are excluded and nothing clips, so the caller keeps the rectangle
        // inside the world: fill(2, 3, 6, 5) touches 4 x 2 = 8 pixels.
        auto a = area();
        for (int v = top; v < bottom; ++v)
            for (int h = left; h < right; ++h) q7n::px::storeLevels(a.at(h, v), a.bytesPerPixel(), {r, g, b}, alpha);
    }
    q7n::px::Levels at(int h, int v) const {
        auto a = area();
        return q7n::px::levelsAt(a.at(h, v), a.bytesPerPixel());
    }
    // Byte 0 is alpha only in a 32-bit pixel, so this is for 32-bit worlds.
    UInt8 alpha(int h, int v) const { return area().at(h, v)[0]; }
    UInt32 word(int h, int v) const { return q7n::px::load32(area().at(h, v)); }
};

bool sameLevels(q7n::px::Levels a, q7n::px::Levels b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

TEST(HistLevelTables, AllBlackMaskLeavesZerosAndABlackWorld) {
    World world(8, 6), mask(8, 6);
    world.fill(0, 0, 8, 6, 200, 100, 50);
    std::array<SInt32, q7n::hist::kTableSize> table;
    // Stale sevens show that the call clears the table itself instead of adding to what it finds.
    table.fill(7);
    GetRGBLevelTable32(world.w, mask.w, Rect{0, 0, 6, 8}, table.data());
    for (SInt32 v : table) EXPECT_EQ(v, 0);
    for (int v = 0; v < 6; ++v)
        for (int h = 0; h < 8; ++h) {
            EXPECT_TRUE(sameLevels(world.at(h, v), {0, 0, 0}));
            EXPECT_EQ(world.alpha(h, v), 255) << "alpha stays";
        }
}

TEST(HistLevelTables, MaskedPixelsCountIntoTheirFiveBitBinsAndTheRestTurnBlack) {
    World world(10, 10), mask(10, 10);
    world.fill(0, 0, 10, 10, 255, 8, 100); // bins red 31, green 1, blue 12, grey (31+1+12)/3 = 14
    mask.fill(2, 3, 6, 5, 0, 0, 1);        // one colour byte is enough for the mask
    std::array<SInt32, q7n::hist::kTableSize> table{};
    GetRGBLevelTable32(world.w, mask.w, Rect{0, 0, 10, 10}, table.data());
    // The mask covers columns 2..5 of rows 3 and 4, 8 pixels, each counted once in each block:
    // grey, red, green, blue.
    EXPECT_EQ(table[14], 8);
    EXPECT_EQ(table[kBins + 31], 8);
    EXPECT_EQ(table[2 * kBins + 1], 8);
    EXPECT_EQ(table[3 * kBins + 12], 8);
    EXPECT_TRUE(sameLevels(world.at(2, 3), {255, 8, 100}));
    EXPECT_TRUE(sameLevels(world.at(6, 3), {0, 0, 0}));
    EXPECT_TRUE(sameLevels(world.at(0, 0), {0, 0, 0}));
}

TEST(HistLevelTables, TwoRectangleTableMatchesAcrossDepthsAndLeavesTheWorld) {
    // A 16-bit world and a 32-bit world of the same 5-bit colours give the same table; the mask's
    // rectangle may lie elsewhere in its world than the picture's.
    World w16(12, 12, 16), w32(12, 12, 32), mask(20, 20);
    w16.fill(0, 0, 12, 12, 31, 4, 9);
    w16.fill(0, 6, 12, 12, 2, 20, 30);
    // Times 8 puts a five-bit value in the top bits of a byte: 31 * 8 = 248, and 248 >> 3 is 31
    // again.
    w32.fill(0, 0, 12, 12, 31 * 8, 4 * 8, 9 * 8);
    w32.fill(0, 6, 12, 12, 2 * 8, 20 * 8, 30 * 8);
    mask.fill(5, 8, 13, 18, 255, 255, 255); // rows 3..12 and columns 0..7 of the picture rectangle
    std::array<SInt32, q7n::hist::kTableSize> t16{}, t32{};
    GetRGBLevelTable16(w16.w, mask.w, Rect{0, 0, 12, 12}, Rect{5, 5, 17, 17}, t16.data());
    GetRGBLevelTable16(w32.w, mask.w, Rect{0, 0, 12, 12}, Rect{5, 5, 17, 17}, t32.data());
    EXPECT_EQ(t16, t32);
    // The mask rectangle starts at (5, 5), so mask column 5 and row 8 meet picture column 0 and
    // row 3. Mask row 17 falls past the 12-row rectangle, which leaves rows 3..11, each 8 pixels
    // wide.
    EXPECT_EQ(t16[kBins + 31], 8 * 3);  // rows 3..5
    EXPECT_EQ(t16[kBins + 2], 8 * 6);   // rows 6..11
    EXPECT_EQ(t16[(2 + 20 + 30) / 3], 8 * 6);
    // An unmasked pixel keeps its colour here, where GetRGBLevelTable32 turns it black.
    EXPECT_TRUE(sameLevels(w32.at(11, 0), {31 * 8, 4 * 8, 9 * 8})) << "the world is not changed";
}

TEST(HistMaskBit, DrawnFrameSetsItsBitAndAnswersItsBounds) {
    World mask(16, 16), drawn(16, 16);
    drawn.fill(3, 4, 9, 7, 255, 255, 255);
    drawn.fill(12, 0, 13, 1, 255, 255, 0); // not all three colours: not drawn
    // Bounds come back half-open: white columns 3..8 and rows 4..6 give right 9 and bottom 7. The
    // yellow pixel would stretch them to right 13 and top 0 if it counted.
    Rect r = WhiteIsMaskBit(mask.w, drawn.w, Rect{0, 0, 16, 16}, 1u << 1);
    EXPECT_EQ(r.top, 4);
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.bottom, 7);
    EXPECT_EQ(r.right, 9);
    EXPECT_EQ(mask.word(3, 4) & 0x00FFFFFFu, 2u) << "the bit in big-endian order";
    EXPECT_EQ(mask.word(12, 0), 0xFF000000u);

    // A second frame's bit joins the first where they overlap.
    World second(16, 16);
    second.fill(5, 5, 6, 12, 255, 255, 255); // one pixel wide: bounds empty, bit set all the same
    Rect thin = WhiteIsMaskBit(mask.w, second.w, Rect{0, 0, 16, 16}, 1u << 2);
    EXPECT_EQ(thin.top | thin.left | thin.bottom | thin.right, 0);
    // (5, 5) lies in both frames, 2 | 4 = 6; (5, 10) lies only in the second.
    EXPECT_EQ(mask.word(5, 5) & 0x00FFFFFFu, 6u);
    EXPECT_EQ(mask.word(5, 10) & 0x00FFFFFFu, 4u);
}

TEST(HistAutoLevel, WindowsOfTheCornerCases) {
    struct Case {
        int bin; // -1: an empty histogram
        float lower, upper;
    };
    // A peak at either end must not push the window outside 0..1. Bin 31 gets 30 / 32 = 0.9375 as
    // its lower edge, and an empty histogram opens the whole range.
    for (Case c : {Case{0, 0.0f, 0.01f}, Case{31, 0.9375f, 1.0f}, Case{-1, 0.0f, 1.0f}}) {
        std::memset(histData, 0, sizeof(histData));
        const int channel = 2;
        if (c.bin >= 0) histData[channel * kBins + c.bin] = 500;
        float lower = -1, upper = -1;
        EXPECT_EQ(GetHistogramAutoLevel(50, &lower, &upper, channel), c.bin >= 0 ? 500 : 0);
        EXPECT_FLOAT_EQ(lower, c.lower) << c.bin;
        EXPECT_FLOAT_EQ(upper, c.upper) << c.bin;
    }
}

TEST(HistAutoLevel, GrowsTowardsTheHeavierSideUntilTheTargetIsHeld) {
    std::memset(histData, 0, sizeof(histData));
    histData[10] = 100;
    histData[9] = 60;
    histData[11] = 5;
    float lower = 0, upper = 0;
    // 90 is a percentage: bin 10 alone holds 100 / 165, about 61 %, so the window has to grow. Bin
    // 9 brings it to 160 / 165, about 97 %; bin 11 would reach only 64 %. The value returned is
    // the sum of all three bins.
    EXPECT_EQ(GetHistogramAutoLevel(90, &lower, &upper, 0), 165);
    EXPECT_LT(lower, 10 / 32.0f) << "the heavier lower side joined";
    float total = 0, inside = 0;
    EXPECT_GE(getInnerGray(histData, lower, upper, &total, &inside), 90);
    EXPECT_FLOAT_EQ(total, 165);
}

struct HueCase {
    int r, g, b; // 5-bit
    // 1 red, 2 green, 3 blue; 0 when none stands out, as in a grey or in {31, 28, 0}, where red
    // leads green by just 3.
    int dominant;
};

TEST(HistHueAngle, SixteenAndThirtyTwoBitWorldsAgree) {
    for (HueCase c : {HueCase{31, 2, 2, 1}, HueCase{3, 28, 5, 2}, HueCase{0, 4, 30, 3}, HueCase{20, 20, 20, 0},
                      HueCase{31, 28, 0, 0}}) {
        // A large world: its 16-bit sums overflowed when divided by an eighth of the count.
        World w16(300, 200, 16), w32(300, 200, 32), mask(300, 200);
        w16.fill(0, 0, 300, 200, c.r, c.g, c.b);
        w32.fill(0, 0, 300, 200, c.r * 8, c.g * 8, c.b * 8);
        mask.fill(0, 0, 300, 200, 255, 255, 255);
        const Rect r{0, 0, 200, 300};
        // Different start values keep the comparison of the two depths from passing if neither
        // call writes its outputs.
        float h16 = -1, s16 = -1, h32 = -2, s32 = -2;
        EXPECT_EQ(GetHueAngle(w16.w, mask.w, r, r, &h16, &s16), c.dominant) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(GetHueAngle(w32.w, mask.w, r, r, &h32, &s32), c.dominant);
        EXPECT_FLOAT_EQ(h16, h32);
        EXPECT_FLOAT_EQ(s16, s32);
        EXPECT_GE(s16, 0.0f);
        EXPECT_LE(s16, 1.0f);
    }
}

TEST(HistHueAngle, NoMaskedPixelLeavesTheOutputs) {
    World world(6, 6), mask(6, 6);
    world.fill(0, 0, 6, 6, 255, 0, 0);
    float hue = 7, sat = 8;
    EXPECT_EQ(GetHueAngle(world.w, mask.w, Rect{0, 0, 6, 6}, Rect{0, 0, 6, 6}, &hue, &sat), 0);
    EXPECT_EQ(hue, 7);
    EXPECT_EQ(sat, 8);
}

// The mask world is both input and output: its red byte sets the strength of the tint, and the
// finished picture replaces it. In row 4 the mean around an inner pixel is (6 * 100 + 3 * 250) / 9
// = 150, or 0.59, above the 0.5 limit.
TEST(HistPaintInnerGray, PaintsTheWindowTowardsYellowAndCopiesTheRest) {
    World world(10, 10), mask(10, 10);
    world.fill(0, 0, 10, 10, 100, 100, 100);
    world.fill(0, 5, 10, 10, 250, 250, 250);
    mask.fill(0, 0, 10, 10, 255, 255, 255);
    mask.fill(0, 0, 2, 10, 0, 0, 0); // columns 0 and 1 outside the frame
    mask.fill(9, 0, 10, 10, 128, 1, 1);
    const Rect r{0, 0, 10, 10};
    // Grey 100 / 255 ≈ 0.39 lies in the window; 250 does not, nor the mixed row next to it.
    long n = paintInnerGray(world.w, mask.w, r, r, nullptr, 0.3f, 0.5f, 0);
    // Rows 0..3 in full; row 4 only at the border column 9, taken as itself (its inner columns see
    // the bright row below in their 3 x 3 mean).
    EXPECT_EQ(n, 8 * 4 + 1);
    EXPECT_TRUE(sameLevels(mask.at(0, 0), {100, 100, 100})) << "outside the frame: the world";
    EXPECT_EQ(mask.alpha(0, 0), 255);
    EXPECT_TRUE(sameLevels(mask.at(4, 1), {255, 255, 0})) << "full red byte: yellow";
    // Red byte 128 leaves 127 parts of the picture: 100 * 127 / 255 = 49 in integers, giving {177,
    // 177, 49}.
    EXPECT_TRUE(sameLevels(mask.at(9, 1), {100 * 127 / 255 + 128, 100 * 127 / 255 + 128, 100 * 127 / 255}));
    EXPECT_TRUE(sameLevels(mask.at(4, 7), {250, 250, 250})) << "outside the window: the world";
}

class HistPreview : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = gPreH;
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        q7n::prefs::write<SInt32>(kPrefHistPreviewStrength, 75);
    }
    void TearDown() override {
        DisposeHandle(gPreH);
        gPreH = saved_;
    }
    Handle saved_ = nullptr;
};

TEST_F(HistPreview, ChannelsAtStrength75) {
    struct Case {
        int depth, channel;
        q7n::px::Levels in, out;
    };
    // For channels 1 to 3 the expected value is the channel's lead over the mean of the other two,
    // times 1.5, cut to the depth's range: {10, 60, 20} gives (60 - 15) * 1.5 = 67. Channel 0
    // expects the mean, 70 / 3 = 23.
    const Case cases[] = {
        {32, 1, {255, 0, 0}, {255, 0, 0}},     {32, 1, {90, 90, 90}, {0, 0, 0}},
        {32, 2, {10, 60, 20}, {0, 67, 0}},     {32, 3, {0, 0, 40}, {0, 0, 60}},
        {32, 0, {10, 20, 40}, {23, 23, 23}},   {32, 9, {10, 20, 40}, {10, 20, 40}},
        {16, 1, {31, 0, 0}, {31, 0, 0}},       {16, 3, {2, 2, 12}, {0, 0, 15}},
    };
    EXPECT_EQ(getHistDeRGBexpValue(), 75);
    for (const Case& c : cases) {
        World w(3, 2, c.depth);
        // Alpha starts at 0, so the check for 255 proves that the routine writes it, even for
        // channel 9, whose colours stay.
        w.fill(0, 0, 3, 2, c.in.r, c.in.g, c.in.b, 0);
        Hist_RGBPreView(w.w, c.channel);
        EXPECT_TRUE(sameLevels(w.at(2, 1), c.out)) << c.depth << " channel " << c.channel << " -> " << w.at(2, 1).r
                                                    << "," << w.at(2, 1).g << "," << w.at(2, 1).b;
        if (c.depth == 32) EXPECT_EQ(w.alpha(2, 1), 255);
    }
}

} // namespace
