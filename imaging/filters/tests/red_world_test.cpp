/*
 * Checks the edge count, the maximum filter, the two-tone conversion and the choice of the redder
 * of two worlds on small pictures with known pixels. The edge count and the maximum filter run in
 * vector and plain form on the same input and must agree. The live-view tests put a frame and its
 * view into the camera globals and play the camera through a capture hook, so one GetRedWorld call
 * keeps the old pair, grabs and then chooses. Globals and hook are shared state and are therefore
 * set through scoped holders.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/filters/red_world.h"
#include "imaging/filters/template_search.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/side_led.h"
#include "imaging/pixels/tests/noise_world.h"
#include "platform/system/system_globals.h"
#include "tests/support/scoped_value.h"

using q7n::test::NoiseWorld;
using q7n::test::ScopedValue;

namespace {

// The world's depth picks the store, and at 16 bits the upper half of value is dropped, so one
// UInt32 serves both depths.
void rwFill(const NoiseWorld& w, UInt32 value) {
    const int bpp = GetPixDepth(w.pm()) / 8;
    for (int v = w.bounds().top; v < w.bounds().bottom; ++v)
        for (int h = w.bounds().left; h < w.bounds().right; ++h)
            bpp == 2 ? store16(w.at(h, v), UInt16(value)) : store32(w.at(h, v), value);
}

// Rect lists top, left, bottom, right. A block takes in two rows, so n rows give n - 1 rows of
// blocks: the four rows of bounds expect 3 × 31, two rows expect 31 and a single row expects 0.
TEST(EdgeCount, UniformStepsAndShortRectangles) {
    const Rect bounds{0, 0, 4, 8};
    struct Case {
        const char* name;
        UInt16 left, right;
        Rect r;
        long expected;
    } cases[] = {
        {"uniform", 0x1234, 0x1234, bounds, 0},
        {"black to pure red: 3 rows of straddling blocks", 0, 0x7C00, bounds, 3 * 31},
        {"marked black is still black", 0x8000, 0x7C00, bounds, 3 * 31},
        {"marks alone are no edge", 0x8000, 0x0000, bounds, 0},
        // A small step: g = 2 × 2² = 8, 3 × 8 / 32 = 0 per block.
        {"a step of 2 in blue counts nothing", 0, 0x0002, bounds, 0},
        {"one row", 0, 0x7C00, Rect{1, 0, 2, 8}, 0},
        {"two rows", 0, 0x7C00, Rect{1, 0, 3, 8}, 31},
        {"beyond the world", 0, 0x7C00, Rect{-5, -5, 50, 50}, 3 * 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoiseWorld w(16, bounds);
        // The step lies between columns 3 and 4, so one block in a row of blocks straddles it and
        // the others see a single colour.
        for (int v = 0; v < 4; ++v)
            for (int h = 0; h < 8; ++h) store16(w.at(h, v), h < 4 ? c.left : c.right);
        // Both settings are held to the same worked-out count; comparing them with each other
        // alone would miss an error they share.
        for (UInt8 sse : {UInt8(0), UInt8(1)}) {
            ScopedValue s(gHasSSE, sse);
            EXPECT_EQ(SSE_EdgeCount16(w.w, c.r), c.expected);
        }
    }
}

TEST(EdgeCount, VectorAndPlainAgree) {
    // A 128-bit register holds eight 16-bit pixels, so widths 2 to 33 cover rows shorter than one
    // register, exact multiples of it and leftovers of differing length.
    for (int width = 2; width <= 33; ++width) {
        const Rect bounds{0, 0, 5, short(width)};
        NoiseWorld w(16, bounds, unsigned(width));
        // Marks on some pixels too.
        for (int h = 0; h < width; h += 2) store16(w.at(h, 1), UInt16(load16(w.at(h, 1)) | 0x8000));
        long plain, vector;
        {
            ScopedValue s(gHasSSE, UInt8(0));
            plain = SSE_EdgeCount16(w.w, bounds);
        }
        {
            ScopedValue s(gHasSSE, UInt8(1));
            vector = SSE_EdgeCount16(w.w, bounds);
        }
        EXPECT_EQ(plain, vector) << "width " << width;
    }
}

TEST(MaxColor, VectorAndPlainAgreeAndTakeTheMaximum) {
    const Rect bounds{0, 0, 20, 37};
    for (short size : {short(1), short(3), short(9)}) {
        // The same third argument gives the same noise, so any difference after filtering comes
        // from the two code paths.
        NoiseWorld a(16, bounds, 7), b(16, bounds, 7);
        {
            ScopedValue s(gHasSSE, UInt8(1));
            MaxColor16(a.w, Rect{1, 2, 19, 36}, size);
        }
        CPUMaxColor16(b.w, Rect{1, 2, 19, 36}, size);
        // Whole worlds are compared, so a write outside the inset rectangle by one of the paths
        // would show as well.
        EXPECT_EQ(a.bytes(), b.bytes()) << "size " << size;
    }
    // One bright pixel spreads over its neighbourhood, channel by channel; radius capped at 7.
    NoiseWorld w(16, bounds);
    // 0x0421 is 1 in red, green and blue. The blue 1 surviving in 0x7FE1 shows that the channels
    // are taken apart and not compared as whole words.
    rwFill(w, 0x0421);
    store16(w.at(18, 10), 0x7C00);
    store16(w.at(19, 10), 0x03E0);
    MaxColor16(w.w, bounds, 20);
    EXPECT_EQ(load16(w.at(12, 10)), 0x7FE1); // both within 7: red and green maxima, blue of the rest
    EXPECT_EQ(load16(w.at(7, 7)), 0x0421);   // outside the shrunk rectangle: unchanged
    // A size of 0 must leave the picture as it was, which the twin made from the same noise
    // proves.
    NoiseWorld unchanged(16, bounds, 3), copy(16, bounds, 3);
    MaxColor16(unchanged.w, bounds, 0);
    EXPECT_EQ(unchanged.bytes(), copy.bytes());
}

// Half of 31 gives the 16-bit limit 15 and half of 255 the 32-bit limit 127. The cases sit right
// beside it: channels 15, 15 and 16 add up to 46, mean 15, and go black, while three 16s go white.
TEST(TwoTone, ThresholdOnTheChannelMean) {
    struct Case {
        short depth;
        UInt32 pixel;
        short percent;
        UInt32 expected;
    } cases[] = {
        {16, 0x7FFF, 50, 0x7FFF},                 // mean 31 > 15
        {16, (15 << 10) | (15 << 5) | 16, 50, 0}, // mean 15, not above 15
        {16, (16 << 10) | (16 << 5) | 16, 50, 0x7FFF},
        {32, 0xFF808080, 50, 0x00FFFFFF}, // 128 > 127: white with alpha 0
        {32, 0xFF7F7F7F, 50, 0},
    };
    for (const Case& c : cases) {
        NoiseWorld w(c.depth, Rect{0, 0, 2, 2});
        rwFill(w, c.pixel);
        BW(w.w, Rect{0, 0, 2, 2}, c.percent);
        const UInt32 got = c.depth == 16 ? load16(w.at(1, 1)) : load32(w.at(1, 1));
        EXPECT_EQ(got, c.expected) << std::hex << c.pixel;
    }
}

// Equal worlds must yield the second one, so a must be strictly stronger to win. With blue LEDs
// the blue channel decides: 0x4000 has red 16 against 15 in 0x3C01, yet loses because its blue is
// 0 against 1.
TEST(RedWorld, RedderOfTwoWorlds) {
    const Rect bounds{0, 0, 4, 6};
    struct Case {
        const char* name;
        short depth;
        UInt32 a, b;
        SInt32 blueLeds;
        bool expectA;
    } cases[] = {
        {"identical: the second", 16, 0x4210, 0x4210, 0, false},
        {"a redder", 16, 0x4000, 0x3C00, 0, true},
        {"a redder but b bluer, blue LEDs", 16, 0x4000, 0x3C01, 1, false},
        {"a bluer, blue LEDs", 16, 0x0002, 0x7C01, 1, true},
        {"identical at 32 bits", 32, 0xFF808080, 0xFF808080, 0, false},
        {"a redder at 32 bits", 32, 0xFF810000, 0xFF80FFFF, 0, true},
        {"a bluer at 32 bits, blue LEDs", 32, 0xFF000081, 0xFFFF0080, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedValue led(gSideLedIsBlue, c.blueLeds);
        NoiseWorld a(c.depth, bounds), b(c.depth, bounds);
        rwFill(a, c.a);
        rwFill(b, c.b);
        // The answer is one of the two pointers passed in, so the worlds are compared by identity
        // and not by content.
        EXPECT_EQ(CPUGetRedWorld(a.w, b.w), c.expectA ? a.w : b.w);
        EXPECT_EQ(GetRedWorld(a.w, b.w), c.expectA ? a.w : b.w);
    }
}

// The live view of a test: a 16-bit frame twice the size of the view, shown at half scale.
class LiveRedWorld : public ::testing::Test {
protected:
    LiveRedWorld()
        : frame(16, Rect{0, 0, 8, 8}), view(16, Rect{0, 0, 4, 4}), vd(gVDWorld, frame.w), w(gWorld, view.w),
          vd2(gVDWorld2, nullptr), w2(gWorld2, nullptr), red(gRedWorldPtr, nullptr),
          zoom(gNowDZoom2, SInt16(0)) {
        rwFill(frame, 0x4210);
        rwFill(view, 0x4210);
    }
    // The second pair the red capture made goes as the camera lets it go with the live worlds.
    ~LiveRedWorld() override {
        // This body runs before the members are destroyed, so the globals still hold the worlds
        // made during the test. Once the scoped values have gone, these pointers could no longer
        // be reached.
        if (gVDWorld2) DisposeGWorld(gVDWorld2);
        if (gWorld2) DisposeGWorld(gWorld2);
    }
    // The worlds are declared before the scoped values and so are destroyed after them: the
    // globals stop pointing at frame and view before those are freed.
    NoiseWorld frame, view;
    ScopedValue<GWorldPtr> vd, w, vd2, w2, red;
    ScopedValue<SInt16> zoom;
    q7n::hooks::Hooks<q7n::filters::RedWorldHooks>::Scoped hooks;
};

// Both second worlds start out null, so the call has to create them, in the sizes of the view (4)
// and the frame (8). Without a new frame there is nothing to compare, and the kept frame is
// returned and recorded.
TEST_F(LiveRedWorld, WithoutACameraThePreviousFrameIsTheAnswer) {
    EXPECT_EQ(GetRedWorld(Boolean(true)), gVDWorld2);
    ASSERT_NE(gVDWorld2, nullptr);
    ASSERT_NE(gWorld2, nullptr);
    EXPECT_EQ(gRedWorldPtr, gVDWorld2);
    EXPECT_EQ((**GetGWorldPixMap(gWorld2)).bounds.right, 4);
    EXPECT_EQ((**GetGWorldPixMap(gVDWorld2)).bounds.right, 8);
}

// The second round builds on the first: the frame left at 0x7C00 becomes the kept copy, and the
// black grab then loses against it.
TEST_F(LiveRedWorld, ARedderNewFrameWins) {
    for (bool redder : {true, false}) {
        q7n::hooks::Hooks<q7n::filters::RedWorldHooks>::get().capture = [&] {
            rwFill(frame, redder ? 0x7C00 : 0x0000);
            return Boolean(true);
        };
        GWorldPtr got = GetRedWorld(Boolean(true));
        EXPECT_EQ(got, redder ? gVDWorld : gVDWorld2);
        EXPECT_EQ(gRedWorldPtr, got);
        // The kept copies hold the frame and view from before the grab.
        EXPECT_EQ(load16(reinterpret_cast<UInt8*>((**GetGWorldPixMap(gVDWorld2)).baseAddr)),
                  redder ? 0x4210 : 0x7C00);
        // The view must follow the grab even when the kept frame wins, as in the round that ends
        // in black.
        EXPECT_EQ(load16(view.at(1, 1)), redder ? 0x7C00 : 0x0000);
    }
}

TEST_F(LiveRedWorld, ObjectFormAnswersTheFrameOrItsView) {
    q7n::hooks::Hooks<q7n::filters::RedWorldHooks>::get().capture = [&] {
        rwFill(frame, 0x7C00);
        return Boolean(true);
    };
    // A raw record stands in for the object, with its flag word at byte 50. That offset is no
    // multiple of 4, so the word is written with memcpy and not through a UInt32 pointer.
    alignas(4) UInt8 record[64] = {};
    OBJ* obj = reinterpret_cast<OBJ*>(record);
    EXPECT_EQ(GetRedWorld(&obj), gWorld); // redder new frame, not zoomed: its view
    const UInt32 zoomed = 0x100000;
    std::memcpy(record + 50, &zoomed, sizeof zoomed);
    // Frame and view go back to the weaker red. Left at 0x7C00, the frame would equal the kept
    // copy after the next grab, and a tie goes to the kept one.
    rwFill(frame, 0x4210);
    rwFill(view, 0x4210);
    EXPECT_EQ(GetRedWorld(&obj), gVDWorld); // zoomed: the frame itself
    q7n::hooks::Hooks<q7n::filters::RedWorldHooks>::get().capture = [] { return Boolean(false); };
    EXPECT_EQ(GetRedWorld(&obj), gVDWorld2); // no new frame: the kept one
    // Clearing the flag word turns the same failed grab from the kept frame to the kept view.
    std::memset(record + 50, 0, 4);
    EXPECT_EQ(GetRedWorld(&obj), gWorld2);
}

} // namespace
