// The chip editor's table arithmetic and fillet preview: partners, the shown differences and their
// colours, the angle and shift judgement of the table, the level rounding and the preview's strips.
#include <gtest/gtest.h>

#include <cmath>

#include "checks/chip/chip.h"
#include "checks/chip/chip_pixels.h"

namespace q7n::test {
namespace {

using q7n::chip::chipPixel;
using q7n::chip::OwnedBuffer;

TEST(ChipEditorTables, LeftAndRightPartners) {
    // Region 0 pairs with 4 and 1 with 3, in both directions; the middle region 2 has no partner
    // and gives -1.
    const int expected[5] = {4, 3, -1, 1, 0};
    for (int region = 0; region < 5; ++region)
        EXPECT_EQ(q7n::chip::chipMirrorPartner(region), expected[region]) << region;
    // The indices just outside 0 to 4 also give -1, the same answer as for the middle region.
    EXPECT_EQ(q7n::chip::chipMirrorPartner(-1), -1);
    EXPECT_EQ(q7n::chip::chipMirrorPartner(5), -1);
}

// A limit of 0 never fails; the shift is judged by its whole percent, the angle by its degrees.
TEST(ChipEditorTables, AngleAndShiftColours) {
    // The percent is rounded before it is compared: 0.126 becomes 13 and fails a limit of 12,
    // while 0.124 becomes 12 and passes. 0.125 is exact in binary, so its 12.5 tests the half,
    // which goes down to 12. The comparison is signed, so -0.126 passes.
    struct Case {
        float shift;
        int limit;
        bool fails;
    } shifts[] = {{0.126f, 12, true}, {0.124f, 12, false}, {-0.126f, 12, false},
                  {0.9f, 0, false},   {0.125f, 12, false}, {0.13f, 12, true}};
    for (const Case& c : shifts)
        EXPECT_EQ(q7n::chip::chipEditorShiftFails(c.shift, c.limit), c.fails) << c.shift << " " << c.limit;
    EXPECT_FALSE(q7n::chip::chipEditorAngleFails(45.0f, 0));
    // Unlike the shift, the angle is judged by its magnitude, so -6.5 fails a limit of 6. An angle
    // equal to the limit passes.
    EXPECT_TRUE(q7n::chip::chipEditorAngleFails(-6.5f, 6));
    EXPECT_FALSE(q7n::chip::chipEditorAngleFails(6.0f, 6));

    Chip chip{};
    // A Point holds v before h, so the centres lie 10 rows and 100 columns apart, which is an
    // angle of about 5.71 degrees.
    chip.parts[kChipLeftElectrode].gravity = Point{20, 10};
    chip.parts[kChipRightElectrode].gravity = Point{30, 110};
    EXPECT_NEAR(q7n::chip::chipEditorAngle(chip), std::atan2(10.0, 100.0) * 180 / M_PI, 1e-4);
    // A chip seen the other way round folds into the quarter turn.
    chip.parts[kChipRightElectrode].gravity = Point{30, -90};
    // The columns now differ by -100, so atan2 gives about 174.29 degrees and the remainder after
    // 90 is 84.29.
    EXPECT_NEAR(q7n::chip::chipEditorAngle(chip), std::fmod(std::atan2(10.0, -100.0) * 180 / M_PI, 90.0),
                1e-4);
}

// A stored record with every region found, the measured one changed per case.
Chip tablesStoredChip() {
    Chip s{};
    initChipParam(&s);
    const Rect rects[5] = {
        {10, 0, 30, 10}, {8, 10, 32, 20}, {8, 20, 32, 60}, {8, 60, 32, 70}, {10, 70, 30, 80}};
    for (int r = 0; r < 5; ++r) {
        s.parts[r].rect = rects[r];
        // Each size is the full area of its rectangle, 200 for regions 0 and 4, 240 for 1 and 3,
        // and 960 for 2. An unchanged copy therefore differs by 0, and the sizes set in the cases
        // can be read as ratios to these.
        s.parts[r].size = UInt16((rects[r].bottom - rects[r].top) * (rects[r].right - rects[r].left));
        s.parts[r].color[1] = 100;
        s.parts[r].color[2] = 100;
        s.parts[r].color[3] = 100;
    }
    return s;
}

TEST(ChipEditorTables, RegionAgainstStored) {
    struct Case {
        const char* what;
        int region;
        // Takes both records because some cases change what was measured and others what was
        // stored or whether it is judged.
        void (*change)(Chip& working, Chip& stored);
        float colorLimit, shownSizeLimit;
        float colorDiff, sizeDiff;
        bool colorNG, sizeNG;
    } cases[] = {
        {"same", 1, [](Chip&, Chip&) {}, 0.1f, 0.3f, 0.0f, 0.0f, false, false},
        {"colour beyond its limit", 3,
         [](Chip& w, Chip&) {
             // The difference is taken on a scale of 255, so 51 / 255 gives the expected 0.2,
             // above the limit of 0.1.
             w.parts[3].color[1] = 100 + 51; // 0.2 in red
         },
         0.1f, 0.3f, 0.2f, 0.0f, true, false},
        {"colour beyond but not judged", 3,
         [](Chip& w, Chip& s) {
             w.parts[3].color[1] = 151;
             s.parts[3].colorEnable = 0;
         },
         0.1f, 0.3f, 0.2f, 0.0f, false, false},
        {"electrode larger: the inverse ratio", 1, [](Chip& w, Chip&) { w.parts[1].size = 480; }, 0.1f, 0.3f,
         0.0f, 0.5f, false, true},
        {"electrode smaller within the deviation", 1, [](Chip& w, Chip&) { w.parts[1].size = 180; }, 0.1f,
         0.3f, 0.0f, 0.25f, false, false},
        {"measured size 0", 3, [](Chip& w, Chip&) { w.parts[3].size = 0; }, 0.1f, 0.3f, 0.0f, 1.0f, false,
         true},
        {"fillet without stored area", 0,
         [](Chip& w, Chip& s) {
             // The rectangle has no height, so there is no area to divide by. The stored size is
             // still 200, yet the difference is expected to be the full 1.0: for a fillet the
             // rectangle's area counts.
             s.parts[0].rect = Rect{10, 0, 10, 10};
             s.parts[0].sizeEnable = 1;
             w.parts[0].size = 50;
         },
         0.1f, 0.3f, 0.0f, 1.0f, false, true},
        {"fillet fuller than its rectangle", 4,
         [](Chip& w, Chip& s) {
             s.parts[4].sizeEnable = 1;
             // The rectangle covers 200 pixels, so 400 is twice its area. An electrode of double
             // size shows 0.5 through the inverse ratio, but a fillet is capped at no difference.
             w.parts[4].size = 400;
         },
         0.1f, 0.3f, 0.0f, 0.0f, false, false},
        {"not found, nothing judged", 2,
         [](Chip& w, Chip& s) {
             // An empty rectangle means the region was not found. Both NG flags are then set even
             // though both judgements are switched off, while the differences shown stay 0.
             w.parts[2].rect = Rect{};
             s.parts[2].colorEnable = s.parts[2].sizeEnable = 0;
         },
         0.1f, 0.3f, 0.0f, 0.0f, true, true},
    };
    for (const Case& c : cases) {
        Chip stored = tablesStoredChip();
        // The copy is made before the change, so a case that edits only the stored record leaves
        // the working one as it was, and nothing carries over to the next case.
        Chip working = stored;
        c.change(working, stored);
        const q7n::chip::ChipRegionShown shown = q7n::chip::chipRegionAgainstStored(
            working, stored, nullptr, c.region, c.colorLimit, c.shownSizeLimit);
        EXPECT_NEAR(shown.colorDiff, c.colorDiff, 1e-3) << c.what;
        EXPECT_NEAR(shown.sizeDiff, c.sizeDiff, 1e-4) << c.what;
        EXPECT_EQ(shown.colorNG, c.colorNG) << c.what;
        EXPECT_EQ(shown.sizeNG, c.sizeNG) << c.what;
    }
}

// The body is compared with its further colours too: a matching further colour decides and its
// score is what the table shows.
TEST(ChipEditorTables, BodyTakesItsFurtherColours) {
    Chip stored = tablesStoredChip();
    Chip working = stored;
    working.parts[kChipBody].color[1] = 200;
    working.parts[kChipBody].color[2] = 40;
    working.parts[kChipBody].color[3] = 30;
    // The call leaves the body's score in the record passed as stored, in thousandths of the
    // figure shown. A separate copy keeps that result out of the record used for the second
    // comparison.
    Chip plain = stored;
    const auto far = q7n::chip::chipRegionAgainstStored(working, plain, nullptr, kChipBody, 0.1f, 0.3f);
    EXPECT_EQ(far.bodyEntry, -1);
    EXPECT_TRUE(far.colorNG);
    EXPECT_FLOAT_EQ(far.colorDiff, plain.result[kChipBody].color_match / 1000.0f);

    // The count makes entry 0 valid. It equals the working colour exactly, so the difference falls
    // to about 0 and bodyEntry names the entry that matched, where -1 meant none.
    stored.numOfBodyColor = 1;
    stored.bodyColor[0][1] = 200;
    stored.bodyColor[0][2] = 40;
    stored.bodyColor[0][3] = 30;
    const auto near = q7n::chip::chipRegionAgainstStored(working, stored, nullptr, kChipBody, 0.1f, 0.3f);
    EXPECT_EQ(near.bodyEntry, 0);
    EXPECT_FALSE(near.colorNG);
    EXPECT_LT(near.colorDiff, 0.01f);
}

TEST(ChipEditorTables, TypedLevelRoundsHalvesAway) {
    const struct {
        double typed;
        // Rounding halves to even would give 2 for 2.5 and 0 for -0.5, so these cases tell the two
        // roundings apart. A NaN gives level 0.
        int level;
    } cases[] = {{2.5, 3}, {-2.5, -3}, {2.4, 2}, {-0.5, -1}, {0.49, 0}, {20, 20}, {NAN, 0}};
    for (const auto& c : cases) EXPECT_EQ(q7n::chip::chipFilletLevelOf(c.typed), c.level) << c.typed;
}

TEST(ChipEditorTables, ToneTablesFollowTheLevel) {
    const auto zero = q7n::chip::chipFilletToneTables(0);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(zero.t1[i], i);
        EXPECT_EQ(zero.t2[i], i);
    }
    const auto up = q7n::chip::chipFilletToneTables(20), down = q7n::chip::chipFilletToneTables(-20);
    // Level 20 gives the exponent 1 / 1.2, which lifts 128 to 144.
    EXPECT_EQ(up.t1[128], UInt8(std::rint(std::pow(128 / 255.0, 1 / 1.2) * 255)));
    EXPECT_GT(up.t1[128], 128);
    EXPECT_LT(up.t2[128], 128);
    for (int i = 0; i < 256; ++i) {
        // The bounds allow equality because 0 and 255 are fixed points of a power curve on the
        // range 0 to 1.
        EXPECT_GE(up.t1[i], i);
        EXPECT_LE(up.t2[i], i);
        // Changing the sign of the level swaps the two tables.
        EXPECT_EQ(down.t1[i], up.t2[i]) << i;
        EXPECT_EQ(down.t2[i], up.t1[i]) << i;
    }
}

OwnedBuffer tablesFilled(int w, int h, UInt8 r, UInt8 g, UInt8 b) {
    OwnedBuffer o = q7n::chip::newChipBuffer(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = chipPixel(*o.get(), x, y);
            // The bytes of a pixel run alpha, red, green, blue, so the channel checks below start
            // at index 1.
            p[0] = 255;
            p[1] = r;
            p[2] = g;
            p[3] = b;
        }
    return o;
}

// The strips end one column inside each electrode's outer edge; the columns strictly between come
// from the ordinary image; only the strips are tone-mapped, the channels by the lighting.
TEST(ChipEditorTables, FilletPreviewJoinsAndMapsTheStrips) {
    Chip working{};
    // The electrodes span columns 20 to 30 and 70 to 80. The left strip is therefore columns 0 to
    // 20 and the right one 79 to 99, with 22 to 78 joined from the ordinary image.
    working.parts[kChipLeftElectrode].rect = Rect{5, 20, 15, 30};
    working.parts[kChipRightElectrode].rect = Rect{5, 70, 15, 80};
    const UInt8 r = 120, g = 90, b = 60;
    for (int level : {0, 20, -20}) {
        for (bool dual : {false, true}) {
            // The preview writes into its first image, so each combination needs a fresh one. The
            // ordinary image's 1, 2, 3 are far from 120, 90, 60, which shows where a pixel came
            // from.
            OwnedBuffer a = tablesFilled(100, 20, r, g, b);
            const OwnedBuffer ordinary = tablesFilled(100, 20, 1, 2, 3);
            q7n::chip::chipFilletPreview(a.get(), ordinary.get(), working, level, dual);
            const auto t = q7n::chip::chipFilletToneTables(level);
            // Green takes t2 in either lighting. Red and blue trade tables: t1 goes to red without
            // dual lighting and to blue with it.
            const UInt8 strip[3] = {dual ? t.t2[r] : t.t1[r], t.t2[g], dual ? t.t1[b] : t.t2[b]};
            for (int x : {0, 20, 79, 99}) {
                const std::uint8_t* p = chipPixel(*a.get(), x, 10);
                EXPECT_EQ(p[1], strip[0]) << level << " " << dual << " x " << x;
                EXPECT_EQ(p[2], strip[1]) << x;
                EXPECT_EQ(p[3], strip[2]) << x;
            }
            const std::uint8_t* edge = chipPixel(*a.get(), 21, 10);
            EXPECT_EQ(edge[1], r) << "the column at the strip's edge stays as it was";
            for (int x : {22, 50, 78}) {
                const std::uint8_t* p = chipPixel(*a.get(), x, 10);
                EXPECT_EQ(p[1], 1) << x;
                EXPECT_EQ(p[3], 3) << x;
            }
        }
    }
    // Red brightens at level 20 without dual lighting, green and blue darken.
    OwnedBuffer a = tablesFilled(100, 20, r, g, b);
    q7n::chip::chipFilletPreview(a.get(), nullptr, working, 20, false);
    EXPECT_GT(chipPixel(*a.get(), 5, 5)[1], r);
    EXPECT_LT(chipPixel(*a.get(), 5, 5)[2], g);
    EXPECT_EQ(chipPixel(*a.get(), 50, 5)[1], r) << "no ordinary image: nothing joined";

    // Without both electrodes the whole image is the left strip and nothing is joined.
    working.parts[kChipRightElectrode].rect = Rect{};
    OwnedBuffer whole = tablesFilled(100, 20, r, g, b);
    const OwnedBuffer ordinary = tablesFilled(100, 20, 1, 2, 3);
    q7n::chip::chipFilletPreview(whole.get(), ordinary.get(), working, 20, false);
    const auto t = q7n::chip::chipFilletToneTables(20);
    for (int x : {0, 50, 99}) EXPECT_EQ(chipPixel(*whole.get(), x, 3)[1], t.t1[r]) << x;
}

} // namespace
} // namespace q7n::test
