/*
 * Searches textured pictures for a part of known position and checks both the place and the match
 * value that FindPic returns. NewFindPic takes the image, the picture's world, the search area,
 * the picture's rectangle, the step and whether to refine. Find then starts from the rectangle
 * passed in, moves it to the best place and returns 100 for a perfect match or -1 when there is no
 * candidate. The mask, the turn and the picture change need NewFindPic to have run before. Many
 * tests repeat the search in 16 and 32 bits, and some with gHasSSE off and on, since these must
 * agree on the place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "checks/matching/find_pic.h"
#include "checks/matching/tests/block_texture_world.h"
#include "imaging/pixels/pixels.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/port_scopes.h"

namespace {

// A textured world of 4 × 4 blocks, 160 × 120 unless given.
struct FpWorld : q7n::test::BlockTextureWorld {
    // The rectangle is in the order top, left, bottom, right, so the default is 120 rows of 160
    // columns.
    FpWorld(short bits, unsigned seed, Rect bounds = Rect{0, 0, 120, 160})
        : BlockTextureWorld(bits, seed, bounds) {}
};

// Turns a Pascal string into a std::string: the first byte is the length and the characters follow
// without a terminator being needed. The message checked below has 23 characters after its length
// byte.
std::string pstr(const unsigned char* s) {
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

bool sameRect(Rect a, Rect b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// Restores the vector switch a test changed.
struct SseSwitch {
    // The old value is stored before the body overwrites the global, and the destructor puts it
    // back however the scope is left.
    explicit SseSwitch(UInt8 v) : kept(gHasSSE) { gHasSSE = v; }
    ~SseSwitch() { gHasSSE = kept; }
    UInt8 kept;
};

TEST(FindPic, FindsAtTheStartAndTellsWhatDoesNotFit) {
    struct Case {
        const char* name;
        short depth;
        Rect search, picture;
        double value; // -1: nothing found, place unchanged
    } cases[] = {
        {"identical at the start, 16 bits", 16, {10, 10, 110, 150}, {40, 50, 72, 82}, 100},
        {"identical at the start, 32 bits", 32, {10, 10, 110, 150}, {40, 50, 72, 82}, 100},
        {"as large as the search area", 16, {40, 50, 72, 82}, {40, 50, 72, 82}, 100},
        {"as large as the search area, 32 bits", 32, {40, 50, 72, 82}, {40, 50, 72, 82}, 100},
        {"one column wider than the area", 16, {40, 50, 72, 81}, {40, 50, 72, 82}, -1},
        {"one row higher than the area", 32, {41, 50, 72, 82}, {40, 50, 72, 82}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (UInt8 sse : {UInt8(0), UInt8(1)}) {
            SseSwitch sw(sse);
            FpWorld image(c.depth, 7);
            FindPic f;
            // Image and picture are the same world, so the picture's own rectangle matches with no
            // difference at all.
            f.NewFindPic(image.w, image.w, c.search, c.picture, 1, 0);
            Rect place = c.picture;
            // When nothing can be found the start is moved 3 right and 2 down, so that an
            // untouched rectangle can be told from one set to the picture's place.
            if (c.value < 0) OffsetRect(&place, 3, 2);
            const Rect before = place;
            EXPECT_DOUBLE_EQ(f.Find(&place), c.value);
            EXPECT_TRUE(sameRect(place, c.value < 0 ? before : c.picture));
        }
    }
}

// The last place where the picture still fits, against the area's far edge, is a place like any
// other: a part lying there is found, not the best place one pixel short of it.
TEST(FindPic, FindsAgainstTheFarEdgeOfTheArea) {
    struct Case {
        const char* name;
        // The last place in the large area is where 32 more pixels just reach its edge: top 110 -
        // 32 = 78, left 150 - 32 = 118. In the area 33 columns wide the only lefts are 50 and 51,
        // and the truth is the second.
        Rect search, truth;
    } cases[] = {
        {"the far corner of a large area", {10, 10, 110, 150}, {78, 118, 110, 150}},
        {"one column right in an area one column wider", {40, 50, 72, 83}, {40, 51, 72, 83}},
        {"one row down in an area one row higher", {40, 50, 73, 82}, {41, 50, 73, 82}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (short depth : {short(16), short(32)}) {
            for (UInt8 sse : {UInt8(0), UInt8(1)}) {
                SseSwitch sw(sse);
                FpWorld image(depth, 7);
                FindPic f;
                f.NewFindPic(image.w, image.w, c.search, c.truth, 1, 0);
                // The start differs from the truth in every case, so returning it unchanged fails.
                Rect place{40, 50, 72, 82};
                EXPECT_DOUBLE_EQ(f.Find(&place), 100) << depth << " bits, vector " << int(sse);
                EXPECT_TRUE(sameRect(place, c.truth)) << depth << " bits, vector " << int(sse);
            }
        }
    }
}

TEST(FindPic, EqualSumsGoToTheNearerRingThenTheEarlierClockwise) {
    struct Case {
        const char* name;
        // With the start at (50, 50) the ring is the larger of the two distances: (48, 48) and
        // (52, 52) are both on ring 2, (50, 53) on ring 3. Within a ring the order goes from the
        // top-left corner along the top, down the right side, back along the bottom and up the
        // left side. In the third case the copies share a row, so each top from 49 to 52 matches,
        // and the bottom-left corner comes first.
        Point a, b; // top-lefts (v, h) of two equal copies of the picture
        Point expected;
    } cases[] = {
        {"top-left corner before bottom-right", {48, 48}, {52, 52}, {48, 48}},
        {"top-right before bottom-left", {48, 52}, {52, 48}, {48, 52}},
        {"bottom-left before the left edge upward", {49, 48}, {52, 48}, {52, 48}},
        {"ring 2 before ring 3", {50, 53}, {52, 48}, {52, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (short depth : {short(16), short(32)}) {
            FpWorld image(depth, 3);
            // The whole search area is made flat first, so that the texture cannot take part and
            // only the painted copies match the plain 4 × 4 picture exactly.
            image.fill(Rect{30, 30, 80, 80}, 0x1234);
            FpWorld picture(depth, 4);
            picture.fill(Rect{0, 0, 4, 4}, 0x5A5A);
            image.fill(Rect{c.a.v, c.a.h, short(c.a.v + 4), short(c.a.h + 4)}, 0x5A5A);
            image.fill(Rect{c.b.v, c.b.h, short(c.b.v + 4), short(c.b.h + 4)}, 0x5A5A);
            FindPic f;
            f.NewFindPic(image.w, picture.w, Rect{30, 30, 80, 80}, Rect{0, 0, 4, 4}, 1, 0);
            Rect place{50, 50, 54, 54};
            EXPECT_DOUBLE_EQ(f.Find(&place), 100);
            EXPECT_EQ(place.top, c.expected.v);
            EXPECT_EQ(place.left, c.expected.h);
        }
    }
}

TEST(FindPic, InvalidAreasAreSkippedAndTheCallersPixelsStay) {
    for (short depth : {short(16), short(32)}) {
        SCOPED_TRACE(depth);
        FpWorld image(depth, 11);
        // Kept to show that leaving out invalid areas does not write any marks into the image the
        // caller owns.
        const std::vector<UInt8> captured = image.bytes();
        const Rect picture{40, 60, 64, 84};
        struct Case {
            const char* name;
            Rect search;
            short step;
            unsigned char refine;
        } cases[] = {
            {"full pass", {10, 10, 110, 150}, 1, 0},
            {"coarse pass refined", {10, 10, 110, 150}, 4, 1},
            {"only candidate", {40, 60, 64, 84}, 1, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            FindPic f;
            f.NewFindPic(image.w, image.w, c.search, picture, c.step, c.refine);
            // The invalid area lies inside the picture's true place, so the one perfect candidate
            // drops out, although the search starts exactly there.
            f.AddInvalRect(Rect{50, 70, 52, 72});
            Rect place = picture;
            const double value = f.Find(&place);
            // Here the search area is no larger than the picture. Its single candidate touches the
            // invalid area, so nothing is left and the rectangle must stay as it was.
            if (sameRect(c.search, picture)) {
                EXPECT_EQ(value, -1);
                EXPECT_TRUE(sameRect(place, picture));
            } else {
                EXPECT_FALSE(sameRect(place, picture));
                EXPECT_LT(value, 100);
                Rect hit{};
                const Rect invalid{50, 70, 52, 72};
                // A place is ruled out by any overlap with the invalid area, not only by covering
                // it whole; SectRect is true as soon as the two share a pixel.
                EXPECT_FALSE(SectRect(&place, &invalid, &hit));
            }
            EXPECT_EQ(image.bytes(), captured);
        }
    }
}

TEST(FindPic, StepsAndCells) {
    FpWorld image(16, 5);
    {
        SCOPED_TRACE("step 4 without refinement lands on the coarse grid");
        FindPic f;
        const Rect search{10, 10, 110, 150};
        // The true place is off the grid on purpose: left 57 - 10 = 47 and top 43 - 10 = 33 are no
        // multiples of 4. Without refinement the answer has to be a grid point near it.
        f.NewFindPic(image.w, image.w, search, Rect{43, 57, 75, 89}, 4, 0);
        Rect place{40, 50, 72, 82};
        EXPECT_GT(f.Find(&place), -1);
        EXPECT_EQ((place.left - search.left) % 4, 0);
        EXPECT_EQ((place.top - search.top) % 4, 0);
    }
    {
        SCOPED_TRACE("step 4 refined finds the exact place");
        FindPic f;
        // This place is on the coarse grid, as 58 - 10 = 48 and 42 - 10 = 32, so the coarse pass
        // has it among its candidates and the refinement must end on it with a full match.
        f.NewFindPic(image.w, image.w, Rect{10, 10, 110, 150}, Rect{42, 58, 74, 90}, 4, 1);
        Rect place{37, 51, 69, 83};
        EXPECT_DOUBLE_EQ(f.Find(&place), 100);
        EXPECT_TRUE(sameRect(place, Rect{42, 58, 74, 90}));
        EXPECT_EQ(f.step, 1); // the refinement leaves a full-size finder
    }
    {
        SCOPED_TRACE("a step of 8 on a 20-pixel-wide picture");
        FindPic f;
        f.NewFindPic(image.w, image.w, Rect{10, 10, 110, 150}, Rect{20, 20, 60, 40}, 8, 1);
        // The two steps are limited separately by the size of the picture: the width of 20 brings
        // 8 down to 5, while the height of 40 lets 8 stand.
        EXPECT_EQ(f.hStep, 5);
        EXPECT_EQ(f.vStep, 8);
    }
    for (short size : {short(0), short(-3)}) {
        SCOPED_TRACE("cell size " + std::to_string(size));
        FindPic f;
        // The cell size is set before NewFindPic, which works out the cells. A size of 0 or below
        // gives a single cell, and the search still works.
        f.SetReso(size);
        f.NewFindPic(image.w, image.w, Rect{10, 10, 110, 150}, Rect{20, 20, 60, 40}, 1, 0);
        EXPECT_EQ(f.cellCount, 1);
        Rect place{20, 20, 60, 40};
        EXPECT_DOUBLE_EQ(f.Find(&place), 100);
    }
    {
        SCOPED_TRACE("a place larger than the picture is read as far as the picture");
        FindPic f;
        f.NewFindPic(image.w, image.w, Rect{10, 10, 110, 150}, Rect{20, 20, 60, 40}, 1, 0);
        // The rectangle is 50 × 30 but the picture only 40 × 20. Reading beyond the picture would
        // compare unrelated pixels and could not give 100.
        EXPECT_DOUBLE_EQ(f.FindMostBadDiff(Rect{20, 20, 70, 50}), 100);
    }
}

TEST(FindPic, TurnAndSetUpOrder) {
    FpWorld image(16, 9);
    {
        FindPic f;
        f.NewFindPic(image.w, image.w, Rect{10, 10, 110, 150}, Rect{30, 40, 70, 60}, 1, 0);
        f.SetLocalRect(Rect{20, 20, 90, 90});
        f.AddInvalRect(Rect{0, 0, 5, 5});
        f.SetColorValue(2);
        // The turn exchanges the sides, 40 high and 20 wide becoming 20 high and 40 wide. The
        // local rectangle and the invalid areas are dropped by it and have to be set again
        // afterwards, while the colour weight is kept.
        f.TurnFindPic(90);
        const Rect b = (**GetGWorldPixMap(f.GetPicWorld())).bounds;
        EXPECT_EQ(b.bottom - b.top, 20);
        EXPECT_EQ(b.right - b.left, 40);
        EXPECT_TRUE(EmptyRect(&f.localRect));
        EXPECT_EQ(f.invalidCount, 0);
        EXPECT_TRUE(f.invalidRects.empty());
        EXPECT_EQ(f.colorWeight, 2);
    }
    struct Case {
        const char* name;
        // One signature for all three calls lets them share the loop; the turn has no use for the
        // world it is given.
        void (*call)(FindPic&, GWorldPtr);
    } cases[] = {
        {"ChangeFindPic", [](FindPic& f, GWorldPtr w) { f.ChangeFindPic(w); }},
        {"SetMask", [](FindPic& f, GWorldPtr w) { f.SetMask(w); }},
        {"TurnFindPic", [](FindPic& f, GWorldPtr) { f.TurnFindPic(90); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FindPic f;
        try {
            c.call(f, image.w);
            ADD_FAILURE() << "no throw";
        } catch (const unsigned char* message) {
            EXPECT_EQ(pstr(message), " Not yet maked picworld");
        }
    }
}

TEST(FindPic, VectorAndPlainSumsAgree) {
    FpWorld image(16, 21), picture(16, 22);
    // The picture is the image's place with a little noise, so every sum differs from zero.
    std::mt19937 rng(5);
    for (int v = 30; v < 60; ++v)
        for (int h = 40; h < 70; ++h) {
            const UInt16 p = load16(image.at(h, v));
            // The exclusive or with 0, 1 or 2 changes at most the two lowest bits, which belong to
            // blue, so the true place stays by far the best without being perfect.
            store16(picture.at(h, v), UInt16(p ^ (rng() % 3)));
        }
    double values[2];
    Rect places[2];
    for (UInt8 sse : {UInt8(0), UInt8(1)}) {
        SseSwitch sw(sse);
        FindPic f;
        f.NewFindPic(image.w, picture.w, Rect{10, 10, 110, 150}, Rect{30, 40, 60, 70}, 1, 0);
        places[sse] = Rect{35, 44, 65, 74};
        values[sse] = f.Find(&places[sse]);
    }
    // The match values are compared exactly, without a tolerance: the vector code has to reach the
    // same result as the plain code, not just one close to it.
    EXPECT_EQ(values[0], values[1]);
    EXPECT_TRUE(sameRect(places[0], places[1]));
    EXPECT_TRUE(sameRect(places[0], Rect{30, 40, 60, 70}));
}

} // namespace

namespace {

// A smooth texture of crossing waves (channel values 0-255), so that reduced copies keep its shape.
UInt8 wave(int h, int v, int channel) {
    // The three terms are at most 1, 0.6 and 0.4 in size, so a stays within ±2 and the result
    // within 127.5 ± 124, from 3.5 to 251.5. It fits a byte without clamping.
    const double a = std::sin(h * 0.21 + channel) * std::cos(v * 0.17 - channel * 0.5) +
                     0.6 * std::sin((h + v) * 0.093 + channel * 1.3) + 0.4 * std::cos((h - 2 * v) * 0.051);
    return UInt8(std::lround(127.5 + 62 * a));
}

// Paints the waves into a rectangle, with dh and dv shifting the texture. The value depends on the
// world's coordinates, so the same rectangle painted in two worlds agrees apart from the noise.
// The seed makes that noise repeatable.
void paint(const FpWorld& w, Rect r, int dh, int dv, int noise, unsigned seed) {
    std::mt19937 rng(seed);
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            int c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = std::clamp(
                    wave(h + dh, v + dv, k) + (noise ? int(rng() % (2 * noise + 1)) - noise : 0), 0, 255);
            if (w.depth == 16)
                store16(w.at(h, v), UInt16((c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3)));
            else
                w.set(h, v, UInt32(c[0] << 16 | c[1] << 8 | c[2]));
        }
}

// The picture (64 × 64, with noise of ±2) is found at 20 places of a textured image, edges
// included, by a full pass and by coarse passes of step 2 and 4 with refinement, from a start a
// few pixels off.
TEST(FindPic, FindsTexturedPicturesAtTwentyPlaces) {
    const Rect bounds{0, 0, 200, 260};
    for (short depth : {short(16), short(32)}) {
        FpWorld image(depth, 1, bounds);
        paint(image, bounds, 0, 0, 0, 0);
        std::mt19937 rng(77);
        for (int i = 0; i < 20; ++i) {
            // The first four sit in the corners. A candidate whose picture touches the search
            // area's right or bottom edge is tried only when it is the only one, and a reduced pass
            // loses the last step or so before that edge, so the far corners lie 8 pixels in.
            const short left = i < 4 ? short(i % 2 ? 260 - 72 : 0) : short(rng() % (260 - 72));
            const short top = i < 4 ? short(i / 2 ? 200 - 72 : 0) : short(rng() % (200 - 72));
            const Rect truth{top, left, short(top + 64), short(left + 64)};
            FpWorld picture(depth, 2, bounds);
            paint(picture, truth, 0, 0, 2, unsigned(i));
            // The area goes 12 pixels beyond the truth on each side and is then cut to the world,
            // so in a corner the truth touches the area's own edge.
            Rect search = truth;
            InsetRect(&search, -12, -12);
            SectRect(&search, &bounds, &search);
            for (short step : {short(1), short(2), short(4)}) {
                SCOPED_TRACE(::testing::Message() << depth << " bits, place " << i << ", step " << step);
                FindPic f;
                f.NewFindPic(image.w, picture.w, search, truth, step, 1);
                Rect place = truth;
                // The start is 5 columns and 3 rows off, towards the top left where there is room
                // and otherwise the other way, so that it does not leave the world at 0.
                OffsetRect(&place, short(left > 5 ? -5 : 5), short(top > 3 ? -3 : 3));
                // The noise rules out a full match, so only a clearly good value is asked for; the
                // place is what counts here.
                EXPECT_GT(f.Find(&place), 50);
                // The refinement reaches step / 2 + 1 up and left but, the touching candidate
                // left out, only step / 2 down and right: a coarse hit on the far grid point may
                // leave step 4 one pixel short.
                const int slack = step == 4 ? 1 : 0;
                EXPECT_LE(std::abs(place.top - top), slack) << place.top << " for " << top;
                EXPECT_LE(std::abs(place.left - left), slack) << place.left << " for " << left;
                EXPECT_EQ(place.bottom - place.top, 64);
                EXPECT_EQ(place.right - place.left, 64);
            }
        }
    }
}

} // namespace

namespace {

// A block of the picture that differs from the image is left out by the mask (black compared,
// anything else ignored); the 16-bit match value leaves it out as well.
TEST(FindPic, MaskLeavesOutWhatItDoesNotCover) {
    struct Case {
        const char* name;
        short depth;
        bool masked;
        bool perfect; // match value 100
    } cases[] = {
        {"16 bits, masked", 16, true, true},
        {"16 bits, unmasked", 16, false, false},
        {"32 bits, masked (the match value reads every pixel)", 32, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FpWorld image(c.depth, 31), picture(c.depth, 32);
        const Rect truth{40, 50, 72, 82};
        for (int v = truth.top; v < truth.bottom; ++v)
            for (int h = truth.left; h < truth.right; ++h)
                std::memcpy(picture.at(h, v), image.at(h, v), c.depth / 8);
        picture.fill(Rect{40, 50, 48, 58}, 0x0F0F0F);
        FpWorld mask(c.depth, 33, Rect{0, 0, 32, 32});
        mask.fill(Rect{0, 0, 32, 32}, 0);
        // The mask has the picture's size and its own origin, so its block at 0, 0 lies over the
        // picture's block at 40, 50 that has just been changed.
        mask.fill(Rect{0, 0, 8, 8}, 0x7FFF);
        FindPic f;
        f.NewFindPic(image.w, picture.w, Rect{20, 20, 100, 120}, truth, 1, 0);
        // The mask can only be set once NewFindPic has made the picture.
        if (c.masked) f.SetMask(mask.w);
        Rect place{43, 47, 75, 79};
        const double value = f.Find(&place);
        // Without the mask only the lower value is checked, not the place. With it the place must
        // be right in both depths, even where the match value still counts the masked block.
        if (c.masked) {
            EXPECT_TRUE(sameRect(place, truth));
        }
        if (c.perfect) {
            EXPECT_DOUBLE_EQ(value, 100);
        } else {
            EXPECT_LT(value, 100);
        }
    }
}

// A half turn of the picture finds the image's half-turned place.
TEST(FindPic, HalfTurnFindsTheTurnedPlace) {
    for (short depth : {short(16), short(32)}) {
        SCOPED_TRACE(depth);
        FpWorld image(depth, 41), picture(depth, 42);
        const Rect truth{30, 40, 70, 60};
        for (int v = truth.top; v < truth.bottom; ++v)
            for (int h = truth.left; h < truth.right; ++h)
                std::memcpy(
                    picture.at(truth.right - 1 - (h - truth.left), truth.bottom - 1 - (v - truth.top)),
                    image.at(h, v), depth / 8);
        FindPic f;
        f.NewFindPic(image.w, picture.w, Rect{10, 10, 110, 150}, truth, 1, 0);
        Rect place = truth;
        // Before the turn the picture must not match anywhere, or the full match after it would
        // prove nothing.
        EXPECT_LT(f.Find(&place), 100);
        f.TurnFindPic(180);
        // The first search has moved the rectangle, so it is set again, 4 columns and 3 rows off
        // the truth. A half turn keeps the sides, so the size is still right.
        place = Rect{33, 44, 73, 64};
        EXPECT_DOUBLE_EQ(f.Find(&place), 100);
        EXPECT_TRUE(sameRect(place, truth));
    }
}

} // namespace

namespace {

// The cell picture: a red oval round a cell below the limit, a pink dot at the centre of a
// computed cell that passes.
TEST(FindPic, PaintResultMarksTheBadCells) {
    FpWorld image(32, 51), picture(32, 52);
    const Rect truth{20, 20, 36, 36};
    for (int v = truth.top; v < truth.bottom; ++v)
        for (int h = truth.left; h < truth.right; ++h) std::memcpy(picture.at(h, v), image.at(h, v), 4);
    picture.fill(Rect{20, 20, 24, 24}, 0xFFFFFF); // the top-left cell differs
    FindPic f;
    f.NewFindPic(image.w, picture.w, Rect{10, 10, 50, 50}, truth, 1, 0);
    Rect place = truth;
    EXPECT_LT(f.Find(&place), 100);
    // The painted cells only make sense at this place: anywhere else the differing block would not
    // be the only bad one, so the test stops here if it fails.
    ASSERT_TRUE(sameRect(place, truth));
    FpWorld canvas(32, 53, Rect{0, 0, 40, 40});
    canvas.fill(Rect{0, 0, 40, 40}, 0);
    {
        const q7n::qd::SavedGWorld saved;
        // PaintResult is given no world and draws into the current one, so the canvas is made
        // current first. The saved world comes back at the end of this block.
        SetGWorld(canvas.w, nullptr);
        // The target is 16 × 16 like the picture, so one picture pixel is one canvas pixel and the
        // differing block falls on 10 to 13 both ways.
        f.PaintResult(Rect{10, 10, 26, 26}, 100);
    }
    bool red = false;
    for (int v = 10; v < 14; ++v)
        for (int h = 10; h < 14; ++h) {
            const UInt8* p = canvas.at(h, v);
            // The oval covers only some of the block's pixels, so a single pure red one is enough.
            red = red || (p[1] == 255 && p[2] == 0 && p[3] == 0);
        }
    EXPECT_TRUE(red) << "no oval round the differing cell";
    // Counting in blocks of four from 10, this point is in the middle of the second block along
    // both axes, 14 to 17, where picture and image agree.
    const UInt8* dot = canvas.at(16, 16);
    EXPECT_EQ(dot[1], 255);
    EXPECT_EQ(dot[2], 128);
    EXPECT_EQ(dot[3], 128);
    const UInt8* outside = canvas.at(30, 30);
    // The three channels joined by or are 0 only when each of them is, so nothing may be drawn at
    // this point outside the target rectangle.
    EXPECT_EQ(outside[1] | outside[2] | outside[3], 0);
}

} // namespace
