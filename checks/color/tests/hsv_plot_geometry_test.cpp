// The reference-colour plots' arithmetic without their window: how spuits are read (the older
// "color" and numeric "group" forms too), where their rectangles lie and wrap, what the pointer is
// on, the smallest-area hit, drags held inside the view, and the values a released rectangle writes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "checks/color/color.h"

// A namespace of its own: the colour tests are compiled together in batches.
namespace hsv_plot_geometry_test {
namespace {

using namespace q7n::color;
namespace plist = q7n::plist;

// Lays a 32-bit word out low byte first, the order wordOf() reads back. 0x1E140A00 becomes the
// bytes 00 0A 14 1E, so in a hex constant the first byte of the data stands at the right.
plist::Data word(UInt32 w) {
    return plist::Data{{UInt8(w), UInt8(w >> 8), UInt8(w >> 16), UInt8(w >> 24)}};
}

// The inverse of word(), used to read back what a store or a rewrite left in the spuit. The key
// must be present and hold data, not a number.
UInt32 wordOf(const plist::Dict& spuit, const char* key) {
    const auto& b = spuit.at(key).data()->bytes;
    EXPECT_EQ(b.size(), 4u) << key;
    return UInt32(b[0]) | UInt32(b[1]) << 8 | UInt32(b[2]) << 16 | UInt32(b[3]) << 24;
}

// Packs three ten-bit fields above two low bits that stay 0: hue in bits 2 to 11, saturation in 12
// to 21, brightness in 22 to 31. The fields are thousandths, hue of a full turn, so 1000 still
// fits below 1024 and hue 250 means 90 degrees.
UInt32 hsvWord(int hue, int saturation, int brightness) {
    return UInt32(hue) << 2 | UInt32(saturation) << 12 | UInt32(brightness) << 22;
}

// Compares exactly, without a tolerance. A spuit that is left out of a plot has to give the zero
// rectangle itself, not just a very small one.
bool sameRect(NSRect a, NSRect b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

std::string text(NSRect r) {
    return "{" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " +
           std::to_string(r.size.width) + ", " + std::to_string(r.size.height) + "}";
}

// The sizes keep the expected numbers easy to check: across, one point is one degree of hue;
// upwards, one point is 0.005 of saturation or brightness, which is also one unit of tolerance.
const NSRect kBounds = NSMakeRect(0, 0, 360, 200);

TEST(HSVPlotGeometry, SpuitColourFromItsWordOrItsOlderColour) {
    struct Case {
        const char* name;
        plist::Dict spuit;
        double hue;
        float saturation, brightness;
    };
    // The older colour's bytes are alpha, red, green, blue, so 0x00FF00FF is stored as FF 00 FF 00
    // and reads as green. In the second case the colour alone would be magenta, hue 300 at full
    // saturation; the expected white shows that the word was used instead.
    const Case cases[] = {
        {"word", {{"hsv_color", word(hsvWord(250, 500, 1000))}}, 90, 0.5f, 1},
        {"word wins over colour",
         {{"hsv_color", word(hsvWord(0, 0, 1000))}, {"color", word(0xFF00FF00u)}},
         0,
         0,
         1},
        {"older colour, pure green", {{"color", word(0x00FF00FFu)}}, 120, 1, 1},
        {"older colour as a number", {{"color", plist::Value(0x0000FFFF)}}, 0, 1, 1},
        {"short word falls to the colour",
         {{"hsv_color", plist::Data{{1, 2}}}, {"color", word(0xFF0000FFu)}},
         240,
         1,
         1},
        {"nothing", {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const HSVPlotColour colour = hsvPlotColourOf(c.spuit);
        EXPECT_NEAR(colour.hue, c.hue, 1e-4) << c.name;
        EXPECT_NEAR(colour.saturation, c.saturation, 1e-6) << c.name;
        EXPECT_NEAR(colour.brightness, c.brightness, 1e-6) << c.name;
    }
}

TEST(HSVPlotGeometry, TolerancesFromTheGroupAndTheOlderNumberRewritten) {
    struct Case {
        const char* name;
        plist::Dict spuit;
        HSVPlotTolerances expected;
        bool rewritten; // "group" is 4-byte data of expected afterwards
    };
    // In the data form byte 0 is not a tolerance; bytes 1, 2 and 3 are hue, saturation and
    // brightness, here 0A, 14 and 1E. An older number gives one value for the three of them, cut
    // to its low byte: 0x1FF becomes 255.
    const Case cases[] = {
        {"data", {{"group", word(0x1E140A00u)}}, {10, 20, 30}, false},
        {"number 20", {{"group", plist::Value(20)}}, {20, 20, 20}, true},
        {"number's low byte", {{"group", plist::Value(0x1FF)}}, {255, 255, 255}, true},
        {"missing keeps the caller's", {}, {7, 8, 9}, false},
        {"text keeps the caller's", {{"group", plist::Value("20")}}, {7, 8, 9}, false},
    };
    // The case is copied because reading the tolerances can rewrite the spuit's "group", and the
    // table is const.
    for (Case c : cases) {
        const HSVPlotTolerances t = hsvPlotTolerancesOf(c.spuit, {7, 8, 9});
        EXPECT_EQ(t.hue, c.expected.hue) << c.name;
        EXPECT_EQ(t.saturation, c.expected.saturation) << c.name;
        EXPECT_EQ(t.brightness, c.expected.brightness) << c.name;
        // A rewritten group has equal tolerances, so the hue stands for each of the three bytes.
        // The low byte must come out as 0.
        if (c.rewritten) {
            EXPECT_EQ(wordOf(c.spuit, "group"), UInt32(c.expected.hue) << 8 | UInt32(c.expected.hue) << 16 |
                                                    UInt32(c.expected.hue) << 24)
                << c.name;
        }
    }
}

TEST(HSVPlotGeometry, ViewAngleKeepsTheSelectedHueWithinSixtyDegreesOfTheMiddle) {
    struct Case {
        double hue;
        float view, edge;
    };
    // There are three views, centred on 0, 120 and 240 degrees, and the left edge lies half a turn
    // from the centre. A boundary hue belongs to the next view: 59.9 still gives 0, while 60 gives
    // 120, and from 300 on the view is 0 again.
    const Case cases[] = {{0, 0, 180},      {59.9, 0, 180},    {60, 120, 300},
                          {120, 120, 300},  {179.9, 120, 300}, {180, 240, 60},
                          {299.9, 240, 60}, {300, 0, 180},     {359.9, 0, 180}};
    for (const Case& c : cases) {
        EXPECT_EQ(hsvPlotViewAngle(c.hue), c.view) << c.hue;
        EXPECT_EQ(hsvPlotEdgeAngle(hsvPlotViewAngle(c.hue)), c.edge) << c.hue;
        // The middle of the plot shows the view angle.
        EXPECT_NEAR(hsvPlotPosition(c.view, c.edge), 0.5, 1e-9) << c.hue;
        // A sixth of the width is the farthest a selected hue may lie from the middle. Hue 60
        // reaches that limit: with the edge at 300 it lies at 120/360, a third of the way across.
        // The small allowance is for rounding there.
        EXPECT_LE(std::fabs(hsvPlotPosition(c.hue, c.edge) - 0.5), 60.0 / 360 + 1e-9) << c.hue;
    }
}

TEST(HSVPlotGeometry, FrameRectanglesOfBothPlotsAndTheModesTheyLeaveOut) {
    // Saturation 0.25 puts the centre at height 50 in the hue plane and brightness 0.75 puts it at
    // 150 in the other plot. A tolerance counts in 1/200 of the span to each side, so 10 reaches
    // 10 points up and down. In the brightness plot the rectangle runs from 0.1 to 0.9 of the
    // width whatever the hue.
    const HSVPlotColour colour{90, 0.25f, 0.75f};
    struct Case {
        const char* name;
        bool brightness;
        int mode;
        HSVPlotTolerances t;
        NSRect expected;
    };
    // Left edge 0 degrees: hue 90 at a quarter of the width; tolerance 20 reaches 0.1 to each side.
    const Case cases[] = {
        {"hue/saturation", false, 0, {20, 10, 0}, NSMakeRect(90 - 36, 50 - 10, 72, 20)},
        {"hue/saturation without brightness", false, 1, {20, 10, 0}, NSMakeRect(54, 40, 72, 20)},
        {"grey is not in the hue plane", false, 2, {20, 10, 0}, NSRect{}},
        {"zero tolerances stay 6 across", false, 0, {0, 0, 0}, NSMakeRect(87, 47, 6, 6)},
        {"brightness", true, 0, {0, 0, 30}, NSMakeRect(36, 150 - 30, 288, 60)},
        {"brightness of grey", true, 2, {0, 0, 1}, NSMakeRect(36, 147, 288, 6)},
        {"colour without brightness is not in the brightness plot", true, 1, {0, 0, 30}, NSRect{}},
    };
    for (const Case& c : cases) {
        const NSRect r = hsvPlotFrameRect(kBounds, c.brightness, 0, c.mode, colour, c.t);
        EXPECT_TRUE(sameRect(r, c.expected)) << c.name << " " << text(r);
    }
}

TEST(HSVPlotGeometry, AHueBesideTheSelectedSectorWrapsAroundTheLeftEdge) {
    // Hue 120 selected: the left edge shows 300 degrees. Hue 350 with hue tolerance 40 lies at 50/360
    // of the width and reaches 0.2 of it to each side, past the left edge.
    const float edge = hsvPlotEdgeAngle(hsvPlotViewAngle(120));
    // The positions below hold only for this edge, so the test stops here if the view angle is
    // another one.
    ASSERT_EQ(edge, 300);
    // The centre is at 50 and the half width is 0.2 x 360 = 72, so the rectangle runs from -22 to
    // 122. The part left of 0 has to show at the right, which the copy moved by 360 does.
    const NSRect r = hsvPlotFrameRect(kBounds, false, edge, 0, {350, 0.5f, 1}, {40, 10, 10});
    EXPECT_EQ(NSMidX(r), 50);
    EXPECT_EQ(NSWidth(r), 144);
    // Room for the largest answer: the rectangle itself and one copy for each side it sticks out
    // of.
    NSRect copies[3];
    // The count must be asserted before copies[1] is read, since only that many entries are
    // promised to be filled.
    ASSERT_EQ(hsvPlotWrappedCopies(r, kBounds, false, copies), 2);
    EXPECT_TRUE(sameRect(copies[1], NSOffsetRect(r, 360, 0)));
    // Past the right edge it comes back from the left; the brightness plot never wraps; one wider
    // than the view sticks out on both sides.
    const NSRect right = NSMakeRect(340, 10, 40, 10);
    ASSERT_EQ(hsvPlotWrappedCopies(right, kBounds, false, copies), 2);
    EXPECT_TRUE(sameRect(copies[1], NSOffsetRect(right, -360, 0)));
    EXPECT_EQ(hsvPlotWrappedCopies(NSMakeRect(-10, 0, 30, 10), kBounds, true, copies), 1);
    // From -10 to 390 the rectangle passes both edges, so it needs a copy on either side.
    EXPECT_EQ(hsvPlotWrappedCopies(NSMakeRect(-10, 0, 400, 10), kBounds, false, copies), 3);
}

TEST(HSVPlotGeometry, ExtraDotsLieAtTheirColour) {
    // Hue 90 with the left edge at 0: a quarter across; the brightness plot squeezes it into 0.1..0.9.
    const plist::Value dot = word(hsvWord(250, 500, 250));
    const auto hue = hsvPlotDotPoint(dot, kBounds, false, 0);
    // The point is optional and is dereferenced below, so a missing one must end the test.
    ASSERT_TRUE(hue);
    EXPECT_FLOAT_EQ(hue->x, 90);
    EXPECT_FLOAT_EQ(hue->y, 100);
    const auto brightness = hsvPlotDotPoint(dot, kBounds, true, 0);
    ASSERT_TRUE(brightness);
    // Brightness 0.25 of the height gives 50. Across, the hue's quarter is taken of the 288 points
    // between 36 and 324, which adds 72 to 36.
    EXPECT_FLOAT_EQ(brightness->x, 36 + 72);
    EXPECT_FLOAT_EQ(brightness->y, 50);
    // A dot that is a number, or data of other than four bytes, has no colour word and so gives no
    // point.
    EXPECT_FALSE(hsvPlotDotPoint(plist::Value(7), kBounds, false, 0));
    EXPECT_FALSE(hsvPlotDotPoint(plist::Data{{1, 2, 3}}, kBounds, false, 0));
}

TEST(HSVPlotGeometry, WhatThePointerIsOn) {
    const NSRect r = NSMakeRect(100, 50, 40, 30); // inner band edges at 102..138 and 52..78
    struct Case {
        float x, y;
        int hue, brightness;
    };
    // Heights grow upwards, so y 79 is at the top. A corner is the sum of its two edge parts. The
    // brightness plot has no side parts: near the left or right edge, corners included, the
    // pointer counts as inside, and a drag from there moves the rectangle.
    const Case cases[] = {
        {120, 65, kHSVPartInside, kHSVPartInside},
        {120, 79, kHSVPartTop, kHSVPartTop},
        {120, 80.5f, kHSVPartTop, kHSVPartTop}, // the grown band outside the rectangle
        {120, 50, kHSVPartBottom, kHSVPartBottom},
        {100, 65, kHSVPartLeft, kHSVPartInside},
        {139, 65, kHSVPartRight, kHSVPartInside},
        {101, 79, kHSVPartTop + kHSVPartLeft, kHSVPartInside},
        {101, 51, kHSVPartBottom + kHSVPartLeft, kHSVPartInside},
        {139, 79, kHSVPartTop + kHSVPartRight, kHSVPartInside},
        {139, 51, kHSVPartBottom + kHSVPartRight, kHSVPartInside},
        {90, 65, kHSVPartNone, kHSVPartNone},
        {120, 90, kHSVPartNone, kHSVPartNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hsvPlotWhichParts(r, {c.x, c.y}, false), c.hue) << c.x << "," << c.y;
        EXPECT_EQ(hsvPlotWhichParts(r, {c.x, c.y}, true), c.brightness) << c.x << "," << c.y;
    }
    // The zero rectangle of a spuit that is not in the plot must not answer at the view's corner,
    // even though the grown band would reach the point (0, 0).
    EXPECT_EQ(hsvPlotWhichParts(NSRect{}, {0, 0}, false), kHSVPartNone);
}

TEST(HSVPlotGeometry, AClickPicksTheSmallestRectangleUnderIt) {
    // The answer is an index into this list, so the empty rectangle keeps its place and the later
    // ones keep their numbers. At (50, 50) the rectangles 2 and 3 both have area 400, and the
    // earlier one wins; (50, 80) lies above rectangle 2 and leaves 3.
    const std::vector<NSRect> rects = {
        NSMakeRect(0, 0, 100, 100), // large
        NSRect{},                   // a spuit not in this plot
        NSMakeRect(40, 40, 20, 20), // small, inside the large one
        NSMakeRect(45, 45, 10, 40), // same area as the small one, later
        NSMakeRect(200, 0, 10, 10),
    };
    EXPECT_EQ(hsvPlotHitTest(rects, {50, 50}), 2);
    EXPECT_EQ(hsvPlotHitTest(rects, {50, 80}), 3);
    EXPECT_EQ(hsvPlotHitTest(rects, {10, 10}), 0);
    EXPECT_EQ(hsvPlotHitTest(rects, {150, 50}), -1);
    EXPECT_EQ(hsvPlotHitTest({}, {0, 0}), -1);
}

TEST(HSVPlotGeometry, DragsStayInsideTheView) {
    struct Case {
        const char* name;
        int parts;
        bool brightness;
        NSPoint pointer; // the drag starts at (120, 65)
        NSRect rect;
        NSPoint last;
    };
    const NSRect start = NSMakeRect(100, 50, 40, 30);
    // "last" is the pointer position the rectangle has really followed, so when the rectangle is
    // held it stays behind the pointer. Moving to x 400 asks for 280 points, but only 220 are
    // free, so last.x is 120 + 220 = 340. A resized rectangle stays at least 6 across: the left
    // edge stops at 134, 34 points on, and last.x is 154.
    const Case cases[] = {
        {"move", kHSVPartInside, false, {130, 60}, NSMakeRect(110, 45, 40, 30), {130, 60}},
        {"move past the right edge",
         kHSVPartInside,
         false,
         {400, 65},
         NSMakeRect(320, 50, 40, 30),
         {340, 65}},
        {"move past the bottom", kHSVPartInside, false, {120, 0}, NSMakeRect(100, 0, 40, 30), {120, 15}},
        {"brightness moves only up and down",
         kHSVPartInside,
         true,
         {200, 75},
         NSMakeRect(100, 60, 40, 30),
         {200, 75}},
        {"top above the view stops at its top",
         kHSVPartTop,
         false,
         {120, 300},
         NSMakeRect(100, 50, 40, 150),
         {120, 185}},
        {"bottom below the view stops at its bottom",
         kHSVPartBottom,
         false,
         {120, -40},
         NSMakeRect(100, 0, 40, 80),
         {120, 15}},
        {"left past the view's left", kHSVPartLeft, false, {-50, 65}, NSMakeRect(0, 50, 140, 30), {20, 65}},
        {"right past the view's right",
         kHSVPartRight,
         false,
         {500, 65},
         NSMakeRect(100, 50, 260, 30),
         {340, 65}},
        {"corner", kHSVPartTop + kHSVPartRight, false, {130, 75}, NSMakeRect(100, 50, 50, 40), {130, 75}},
        {"left past the right edge stops short of it",
         kHSVPartLeft,
         false,
         {300, 65},
         NSMakeRect(134, 50, 6, 30),
         {154, 65}},
        {"bottom past the top stops short of it",
         kHSVPartBottom,
         false,
         {120, 200},
         NSMakeRect(100, 74, 40, 6),
         {120, 89}},
    };
    for (const Case& c : cases) {
        const HSVPlotDrag d = hsvPlotDragStep({start, {120, 65}}, c.pointer, c.parts, c.brightness, kBounds);
        EXPECT_TRUE(sameRect(d.rect, c.rect)) << c.name << " " << text(d.rect);
        EXPECT_EQ(d.last.x, c.last.x) << c.name;
        EXPECT_EQ(d.last.y, c.last.y) << c.name;
    }
    // Held at the top, the drag moves the edge again as soon as the pointer comes back down.
    HSVPlotDrag d = hsvPlotDragStep({start, {120, 65}}, {120, 300}, kHSVPartTop, false, kBounds);
    // The first step stopped at the view's top with last.y at 185. Coming down to 175 is therefore
    // a move of -10, from 200 to 190. Had the pointer's own 300 been kept, the edge would have
    // jumped down by 125.
    d = hsvPlotDragStep(d, {120, 175}, kHSVPartTop, false, kBounds);
    EXPECT_EQ(NSMaxY(d.rect), 190);
}

TEST(HSVPlotGeometry, ReleasedRectanglesWriteTheirColourAndTolerances) {
    // The values differ from what the rectangles give, so a field that should have stayed but was
    // overwritten shows up.
    const HSVPlotValues current{{200, 0.3f, 0.6f}, {11, 12, 13}};
    // Brightness: the centre's height and the half height in the 0..200 scale; the rest stays.
    const HSVPlotValues b = hsvPlotReleasedValues(NSMakeRect(36, 100, 288, 100), kBounds, true, 300, current);
    EXPECT_FLOAT_EQ(b.colour.brightness, 0.75f);
    EXPECT_EQ(b.tolerances.brightness, 50);
    EXPECT_EQ(b.colour.hue, 200);
    EXPECT_EQ(b.tolerances.hue, 11);
    EXPECT_EQ(b.tolerances.saturation, 12);
    // Hue/saturation: the hue counted from the left edge's angle; brightness stays.
    const HSVPlotValues h = hsvPlotReleasedValues(NSMakeRect(54, 40, 72, 20), kBounds, false, 300, current);
    // The centre at 90 points is 90 degrees past the edge at 300. The sum is not brought below 360
    // here; that happens when the values are stored.
    EXPECT_DOUBLE_EQ(h.colour.hue, 390);
    EXPECT_FLOAT_EQ(h.colour.saturation, 0.25f);
    EXPECT_EQ(h.tolerances.hue, 20);
    EXPECT_EQ(h.tolerances.saturation, 10);
    EXPECT_FLOAT_EQ(h.colour.brightness, 0.6f);
    EXPECT_EQ(h.tolerances.brightness, 13);

    // A view without size would mean dividing by zero, so the current values come back unchanged.
    const HSVPlotValues none = hsvPlotReleasedValues(NSMakeRect(0, 0, 6, 6), NSRect{}, false, 0, current);
    EXPECT_EQ(none.colour.hue, 200);
    EXPECT_EQ(none.tolerances.hue, 11);

    // The spuit starts with the older number as its group, which the store must replace by four
    // bytes, and with a key that the store must leave alone.
    plist::Dict spuit{{"group", plist::Value(5)}, {"color_gray", plist::Value(0)}};
    hsvPlotStoreValues(spuit, h);
    // Hue 390 is 30 degrees: 83 thousandths of a turn.
    EXPECT_EQ(wordOf(spuit, "hsv_color"), hsvWord(83, 250, 600));
    EXPECT_EQ(wordOf(spuit, "group"), 20u << 8 | 10u << 16 | 13u << 24);
    EXPECT_EQ(spuit.at("image").data()->bytes.size(),
              std::size_t(SpuitSwatch::kWidth * SpuitSwatch::kHeight * 4));
    EXPECT_EQ(spuit.at("color_gray"), plist::Value(0));

    // A tolerance above 255 is held at 255, so the bytes never overlap.
    hsvPlotStoreValues(spuit, {{0, 1, 1}, {300, 0, 256}});
    // Unheld, 300 << 8 is 0x12C00, whose highest bit falls into the saturation byte and would turn
    // its 0 into 1.
    EXPECT_EQ(wordOf(spuit, "group"), 255u << 8 | 255u << 24);
    EXPECT_EQ(wordOf(spuit, "hsv_color"), hsvWord(0, 1000, 1000));
}

TEST(HSVPlotGeometry, SwatchDataIsAlphaRedGreenBlue) {
    const plist::Data data = spuitSwatchData(makeSpuitColorImage(255, 128, 0));
    // The offset of row 9, column 16 at four bytes a pixel, with the rows following each other
    // without padding.
    const std::size_t centre = (std::size_t(9) * SpuitSwatch::kWidth + 16) * 4;
    EXPECT_EQ(data.bytes[centre + 0], 0xFF);
    EXPECT_EQ(data.bytes[centre + 1], 255);
    EXPECT_EQ(data.bytes[centre + 2], 128);
    EXPECT_EQ(data.bytes[centre + 3], 0);
}

TEST(HSVPlotGeometry, BackgroundRunsFromHalfGreyAtTheBottomToFullColourAtTheTop) {
    const NSSize size{360, 200};
    struct Case {
        float x, y;
        q7n::cocoa::Color expected;
    };
    // Left edge 300 degrees (hue 120 selected): green in the middle.
    const Case cases[] = {
        {180, 200, {0, 1, 0, 1}}, {180, 0, {0.5f, 0.5f, 0.5f, 1}},        {0, 200, {1, 0, 1, 1}},
        {60, 200, {1, 0, 0, 1}},  {300, 100, {0.375f, 0.375f, 0.75f, 1}},
    };
    for (const Case& c : cases) {
        const q7n::cocoa::Color got = hsvPlotBackgroundColour(c.x, c.y, size, 300);
        EXPECT_NEAR(got.red, c.expected.red, 1e-5) << c.x << "," << c.y;
        EXPECT_NEAR(got.green, c.expected.green, 1e-5) << c.x << "," << c.y;
        EXPECT_NEAR(got.blue, c.expected.blue, 1e-5) << c.x << "," << c.y;
    }
}

} // namespace
} // namespace hsv_plot_geometry_test
