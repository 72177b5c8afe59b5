// The first-version lead-gap check and its image operations on lead rows drawn by hand: the blob
// outline with its 500-step limit, the filling of enclosed dark stretches, the blue marking, the
// binarisation level taken from the gap level, and a working image that cannot be made.
#include <gtest/gtest.h>

#include "checks/chip/tests/lead_gap_pixels.h"
#include "model/objects/obj_memory.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"

using leadgap_test::Gap1;
using leadgap_test::GapObject;
using leadgap_test::GapWorld;

namespace {

constexpr UInt16 kV1White = 0x7fff;

// A bright one-pixel line of 301 pixels with one pixel hanging below its second pixel: the outline
// runs right along the line (300 steps), back left (298), down to the hanging pixel and home: 600
// steps. The hanging pixel is reached only at step 599.
TEST(LeadGap1Outline, LongOutlineGetsTheBoxOfItsFirst500Pixels) {
    GapWorld w(16, Rect{0, 0, 20, 320});
    w.paint(Rect{0, 0, 20, 320}, 0);
    w.paint(Rect{10, 5, 11, 306}, 31);
    w.paint(Rect{11, 6, 12, 7}, 31);
    Gap1 gap;
    Rect r{0, 0, 20, 320};
    EXPECT_EQ(gap.findWhiteLeadBlock(w.pm, &r, kV1White), 500);
    EXPECT_EQ(r, (Rect{10, 5, 11, 306})) << "the hanging pixel lies beyond the first 500";
}

TEST(LeadGap1Outline, ClosedOutlineAndNoBlob) {
    GapWorld w(16, Rect{0, 0, 20, 20});
    w.paint(Rect{0, 0, 20, 20}, 0);
    Gap1 gap;
    Rect r{0, 0, 20, 20};
    EXPECT_EQ(gap.findWhiteLeadBlock(w.pm, &r, kV1White), 0);
    EXPECT_EQ(r, (Rect{0, 0, 20, 20})) << "no blob: the rectangle stays";

    w.paint(Rect{4, 6, 7, 9}, 31);   // a 3 x 3 blob
    w.paint(Rect{12, 2, 14, 4}, 31); // a second blob, later in row order
    EXPECT_EQ(gap.findWhiteLeadBlock(w.pm, &r, kV1White), 8);
    EXPECT_EQ(r, (Rect{4, 6, 7, 9}));
}

// Dark stretches closed by white on both sides are filled, rows first, then columns; stretches
// open at an edge stay dark.
TEST(LeadGap1Anaume, FillsEnclosedDarkStretchesOnly) {
    GapWorld w(16, Rect{0, 0, 10, 10});
    w.paint(Rect{0, 0, 10, 10}, 0);
    w.paint(Rect{2, 1, 3, 2}, 31); // row 2: white at 1 and 5, dark between
    w.paint(Rect{2, 5, 3, 6}, 31);
    w.paint(Rect{2, 8, 3, 9}, 31); // ... and dark from 9 to the edge
    w.paint(Rect{5, 7, 6, 8}, 31); // column 7: white at 5 and 8
    w.paint(Rect{8, 7, 9, 8}, 31);
    Gap1 gap;
    gap.anaume(w.pm, Rect{0, 0, 10, 10}, kV1White);
    for (int h = 1; h <= 5; ++h) EXPECT_FALSE(w.isBlack(h, 2)) << h;
    EXPECT_TRUE(w.isBlack(0, 2));
    EXPECT_TRUE(w.isBlack(9, 2));
    for (int v = 5; v <= 8; ++v) EXPECT_FALSE(w.isBlack(7, v)) << v;
    EXPECT_TRUE(w.isBlack(7, 9));
    // Column passes see the rows' fillings: column 2 now has white at row 2 only.
    EXPECT_TRUE(w.isBlack(2, 3));
}

TEST(LeadGap1Blue, MarksWhereTheSecondMapIsNotBlack) {
    GapWorld a(16, Rect{0, 0, 4, 4}), b(16, Rect{0, 0, 4, 4});
    b.paint(Rect{0, 0, 4, 4}, 0);
    b.paint(Rect{1, 1, 2, 3}, 31);
    Gap1 gap;
    gap.wwdIsBlue(a.pm, b.pm, Rect{0, 0, 4, 4});
    EXPECT_EQ(a.at(1, 1), 0x001Fu);
    EXPECT_EQ(a.at(2, 1), 0x001Fu);
    EXPECT_EQ(a.at(0, 0), 0x7FFFu);
    EXPECT_EQ(a.at(3, 1), 0x7FFFu);
}

// A 32-bit lead row: leads 6 px bright, gaps 4 px dark, pitch 10, inside the lead rectangle
// (10, 10) - (40, 90); the third gap is bridged near its top by grey solder (level 20 of 31).
struct V1Row {
    GapWorld image{32, Rect{0, 0, 60, 100}};
    GapObject object{Rect{10, 10, 40, 90}};

    V1Row() {
        image.paint(Rect{0, 0, 60, 100}, 0);
        for (int x = 10; x < 90; ++x)
            if ((x - 10) % 10 < 6) image.paint(Rect{10, short(x), 40, short(x + 1)}, 31);
        image.paint(Rect{12, 36, 15, 40}, 20);
    }
};

// The tracing binarisation level is 100 - gapLevel x 100 / 32: at gap level 0 (level 100) the grey
// solder is dark and every gap open; at gap level 16 (level 50) it is bright and bridges its gap.
TEST(LeadGap1Check, GapLevelSetsTheTracingLevel) {
    {
        V1Row row;
        (**row.object.obj).filterParam72 = 0;
        Gap1 gap;
        EXPECT_EQ(gap.checkLegShort(nullptr, row.image.world, row.object.obj), 0);
        EXPECT_TRUE(row.object.shortPoints().empty());
    }
    V1Row row;
    (**row.object.obj).filterParam72 = 16;
    Gap1 gap;
    EXPECT_EQ(gap.checkLegShort(nullptr, row.image.world, row.object.obj), 1);
    const auto points = row.object.shortPoints();
    ASSERT_EQ(points.size(), 1u);
    // One row below the lowest dark pixel reached above the solder, on the gap's middle column
    // (the gap's run reaches from the last lead pixel, 35, to 39).
    EXPECT_EQ(points[0].rect, (Rect{12, 37, 0, 0}));

    // A second check starts from an empty list.
    EXPECT_EQ(gap.checkLegShort(nullptr, row.image.world, row.object.obj), 1);
    EXPECT_EQ(row.object.shortPoints().size(), 1u);
}

// A lead missing its gap doubles one pitch: above 1.5 x the mean pitch it is a fault at the centre
// of its two gaps' runs, and every gap still traces open.
TEST(LeadGap1Check, IrregularPitchIsAFault) {
    V1Row row;
    row.image.paint(Rect{10, 36, 40, 40}, 0);  // no solder
    row.image.paint(Rect{10, 56, 40, 60}, 31); // the gap after the lead at 50 is gone
    Gap1 gap;
    EXPECT_EQ(gap.checkLegShort(nullptr, row.image.world, row.object.obj), 1);
    const auto points = row.object.shortPoints();
    ASSERT_EQ(points.size(), 1u);
    // Pitches 10, 10, 10, 20, 10: mean 12, limits 6 and 18; runs 45..49 and 65..69.
    EXPECT_EQ(points[0].rect, (Rect{25, 57, 0, 0}));
}

// No gap along the middle line: 0x7fff, and nothing is traced.
TEST(LeadGap1Check, NoGapIsNoUsableRow) {
    GapWorld image(32, Rect{0, 0, 60, 100});
    GapObject object(Rect{10, 10, 40, 90});
    Gap1 gap;
    EXPECT_EQ(gap.checkLegShort(nullptr, image.world, object.obj), 0x7fff);
    EXPECT_TRUE(object.shortPoints().empty());
}

// A damaged object whose rectangle is turned inside out cannot have its working image: the check
// fails (the run marks the object NG 10) instead of passing a row it never looked at.
TEST(LeadGap1Check, WorkingImageThatCannotBeMadeFails) {
    q7n::test::ScopedValue quit(gQuit, short(0));
    V1Row row;
    (**row.object.obj).rect = Rect{40, 90, 10, 10};
    Gap1 gap;
    EXPECT_EQ(gap.checkLegShort(nullptr, row.image.world, row.object.obj), -1);
}

// The shading copy is binarised at 65 - 5 x level: a dim lead (level 14 of 31) counts as a blob at
// shade level 5 (binarised at 40) and is copied back bright; at shade level 1 (at 60) it stays dark
// in the copy and the image keeps its grey.
TEST(LeadGap1Shade, ShadeLevelSetsTheBlobLevel) {
    for (short shade : {short(5), short(1)}) {
        GapWorld w(16, Rect{0, 0, 40, 40});
        w.paint(Rect{0, 0, 40, 40}, 0);
        w.paint(Rect{10, 10, 30, 30}, 14);
        Gap1 gap;
        EXPECT_EQ(gap.shadeLead(w.world, Rect{0, 0, 40, 40}, shade), 0);
        EXPECT_EQ(w.at(20, 20), shade == 5 ? w.grey(31) : w.grey(14)) << shade;
    }
}

TEST(LeadGap1Shade, LevelZeroLeavesTheImage) {
    V1Row row;
    const UInt32 before = row.image.at(37, 13);
    Gap1 gap;
    EXPECT_EQ(gap.shadeLead(row.image.world, Rect{10, 10, 40, 90}, 0), 0);
    EXPECT_EQ(row.image.at(37, 13), before);
}

} // namespace
