/*
 * Checks operators that change a pixel map in place: mirrors, selective hole filling and the hue
 * and saturation preview. Since they overwrite their input, most tests build a second map from the
 * same seed and use it as the picture before the call. Mirrors are compared pixel by pixel with
 * their index formula, hole filling with rows drawn as strings, and the preview with the HSL model
 * itself. The preview also reads the shared mouse state, which its fixture resets before and after
 * each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/filters/hole_filling.h"
#include "imaging/filters/hsl.h"
#include "imaging/filters/mirror.h"
#include "imaging/pixels/tests/noise_world.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/input_state.h"
#include "tests/support/scoped_value.h"

using q7n::test::NoiseWorld;
using q7n::test::ScopedValue;

namespace {

// A pixel map of any depth over its own noise-filled block (the offscreen worlds have no 8-bit
// form).
struct MrMap {
    // Equal depth, bounds and seed give equal bytes, which is how the tests get an untouched copy
    // to compare with.
    MrMap(short depth, Rect bounds, unsigned seed) {
        const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
        // Rounds each row up to a multiple of 16 bytes: 5 pixels of 8 bits need 5 bytes and get
        // 16. The padding holds noise too.
        rowBytes = (width * depth / 8 + 15) & ~15;
        // The extra byte after the last row is also noise, so comparing whole blocks reveals a
        // write just past the rows.
        bytes.resize(std::size_t(rowBytes) * std::size_t(height) + 1);
        std::mt19937 rng(seed);
        for (UInt8& b : bytes) b = UInt8(rng());
        pm.baseAddr = reinterpret_cast<Ptr>(bytes.data());
        pm.rowBytes = SInt16(rowBytes);
        pm.bounds = bounds;
        pm.pixelSize = depth;
    }
    // A copy would keep pointers into the first object: ptr refers to its pm, and baseAddr to its
    // bytes.
    MrMap(const MrMap&) = delete;
    MrMap& operator=(const MrMap&) = delete;
    PixMapHandle map() { return &ptr; }
    UInt8* at(int h, int v) { return pixelAddress(map(), h, v); }

    std::vector<UInt8> bytes;
    int rowBytes = 0;
    PixMap pm{};
    PixMap* ptr = &pm;
};

// The rectangle's pixels as byte strings, row by row.
std::vector<std::vector<UInt8>> mrPixels(MrMap& m, const Rect& r) {
    // Needs at least 8 bits per pixel. At 4 bits this would be 0 and every string empty, so the
    // 4-bit check further down compares raw bytes.
    const int bpp = m.pm.pixelSize / 8;
    std::vector<std::vector<UInt8>> out;
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) out.emplace_back(m.at(h, v), m.at(h, v) + bpp);
    return out;
}

TEST(Mirror, HorizontalMirrorByItsDefinition) {
    for (short depth : {short(8), short(16), short(32)})
        for (int width = 1; width <= 40; ++width)
            for (UInt8 sse : {UInt8(0), UInt8(1)}) {
                // Runs each width with the vector flag off and then on. Widths up to 40 cover rows
                // shorter than a 16-byte vector, exact multiples and leftovers at all three
                // depths.
                ScopedValue s(gHasSSE, sse);
                const Rect bounds{0, 0, 3, short(width + 3)};
                // Leaves row 0 free above, one column free on the left and two on the right, so a
                // mirror that strays has somewhere to show.
                Rect r{1, 1, 3, short(width + 1)};
                MrMap w(depth, bounds, unsigned(width)), original(depth, bounds, unsigned(width));
                EXPECT_EQ(reversHorizontal(w.map(), &r), 1);
                const auto before = mrPixels(original, r), after = mrPixels(w, r);
                for (int v = 0; v < 2; ++v)
                    for (int k = 0; k < width; ++k)
                        ASSERT_EQ(after[std::size_t(v * width + k)],
                                  before[std::size_t(v * width + width - 1 - k)])
                            << "depth " << depth << " width " << width << " sse " << int(sse);
                // Outside the rectangle nothing moves; twice restores everything.
                EXPECT_EQ(mrPixels(w, Rect{0, 0, 1, bounds.right}),
                          mrPixels(original, Rect{0, 0, 1, bounds.right}));
                reversHorizontal(w.map(), &r);
                // The whole block is compared, which takes in the columns beside the rectangle and
                // the row padding that the check of row 0 does not reach.
                EXPECT_EQ(w.bytes, original.bytes);
            }
}

TEST(Mirror, VerticalAndHalfTurn) {
    for (short depth : {short(8), short(16), short(32)}) {
        const Rect bounds{0, 0, 7, 5}, r{1, 1, 6, 4};
        MrMap w(depth, bounds, 3), original(depth, bounds, 3);
        Rect rr = r;
        reversVertical(w.map(), &rr);
        const auto before = mrPixels(original, r), after = mrPixels(w, r);
        // With five rows the middle one, v = 2, maps to itself, and rows 0 and 4 change places.
        for (int v = 0; v < 5; ++v)
            for (int h = 0; h < 3; ++h)
                EXPECT_EQ(after[std::size_t(v * 3 + h)], before[std::size_t((4 - v) * 3 + h)]);
        reversVertical(w.map(), &rr);
        EXPECT_EQ(w.bytes, original.bytes);

        // A half turn of 2 × 2 exchanges the diagonal pixels.
        MrMap t(depth, Rect{0, 0, 2, 2}, 8), o(depth, Rect{0, 0, 2, 2}, 8);
        Rect all{0, 0, 2, 2};
        // Success is 0 here, whereas reversHorizontal returns 1 above.
        EXPECT_EQ(turnPixMap180(t.map(), &all), 0);
        const auto a = mrPixels(o, all), b = mrPixels(t, all);
        // Pixels are numbered row by row, so 0 and 3 are one diagonal and 1 and 2 the other.
        EXPECT_EQ(b[0], a[3]);
        EXPECT_EQ(b[3], a[0]);
        EXPECT_EQ(b[1], a[2]);
        EXPECT_EQ(b[2], a[1]);
    }
}

TEST(Mirror, OnePixelWideAndOutsideRectanglesChangeNothing) {
    MrMap w(32, Rect{0, 0, 6, 6}, 2), original(32, Rect{0, 0, 6, 6}, 2);
    // In turn: a single column, a rectangle wholly outside the bounds, and one with no rows.
    for (Rect r : {Rect{0, 2, 6, 3}, Rect{10, 10, 20, 20}, Rect{3, 3, 3, 5}}) {
        reversHorizontal(w.map(), &r);
        EXPECT_EQ(w.bytes, original.bytes);
    }
    Rect oneRow{2, 0, 3, 6};
    reversVertical(w.map(), &oneRow);
    EXPECT_EQ(w.bytes, original.bytes);
    // Depths without a mirror are left alone.
    MrMap four(4, Rect{0, 0, 4, 8}, 5), fourOriginal(4, Rect{0, 0, 4, 8}, 5);
    Rect all{0, 0, 4, 8};
    reversHorizontal(four.map(), &all);
    reversVertical(four.map(), &all);
    EXPECT_EQ(four.bytes, fourOriginal.bytes);
}

// Selective hole filling on one row (the column pass has nothing to fill in a row of height 1).
TEST(HoleFilling, SelectiveFillOnARow) {
    // A gap is filled when it is shorter than maxGap and also shorter than the given percentage of
    // the two runs beside it added together. In the first case the runs are 2 + 2, and 100 percent
    // of that is 4. The right run must be closed by another pixel before the end of the row.
    struct Case {
        const char* row; // 'C' the colour, '.' another pixel
        long percent, maxGap;
        const char* expected;
        long filled;
    } cases[] = {
        {"CC...CC.", 100, 10, "CCCCCCC.", 3},   // 3 < min(10, 4)
        {"CC....CC.", 100, 10, "CC....CC.", 0}, // 4 is not below 4
        {"CC...CC", 100, 10, "CC...CC", 0},     // the right run reaches the end
        {"CC...CC.", 100, 3, "CC...CC.", 0},    // maxGap 3
        {"CC...CC.", 50, 10, "CC...CC.", 0},    // half of 4 is 2
        {"C.C.C.", 100, 10, "CCCCC.", 2},       // each right run opens the next gap
        {"..C.C...", 100, 10, "..CCC...", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const int n = int(std::strlen(c.row));
        for (short depth : {short(16), short(32)}) {
            NoiseWorld w(depth, Rect{0, 0, 1, short(n)});
            // Green with full alpha. The call below passes 0x0000FF00 without alpha, yet the check
            // compares all 32 bits, so filled pixels must come out opaque.
            const UInt32 colour = depth == 16 ? 0x7FFFu : 0xFF00FF00u;
            for (int i = 0; i < n; ++i) {
                const UInt32 p = c.row[i] == 'C' ? colour : (depth == 16 ? 0x0001u : 0xFF000001u);
                depth == 16 ? store16(w.at(i, 0), UInt16(p)) : store32(w.at(i, 0), p);
            }
            const Rect r{0, 0, 1, short(n)};
            const long filled = depth == 16 ? Anaume(w.pm(), r, short(0x7FFF), c.percent, c.maxGap)
                                            : Anaume32(w.pm(), r, 0x0000FF00ul, c.percent, c.maxGap);
            EXPECT_EQ(filled, c.filled);
            for (int i = 0; i < n; ++i) {
                const UInt32 p = depth == 16 ? load16(w.at(i, 0)) : load32(w.at(i, 0));
                EXPECT_EQ(p == colour, c.expected[i] == 'C') << "pixel " << i << " depth " << depth;
            }
        }
    }
}

TEST(HoleFilling, SelectiveFillAlongColumns) {
    NoiseWorld w(16, Rect{0, 0, 8, 1});
    const char* column = "CC...CC.";
    for (int i = 0; i < 8; ++i) store16(w.at(0, i), column[i] == 'C' ? 0x7FFF : 0);
    // The same pattern as the first row case, turned upright: one column wide, so only the pass
    // along columns can fill it.
    EXPECT_EQ(Anaume(w.pm(), Rect{0, 0, 8, 1}, short(0x7FFF), 100, 10), 3);
    EXPECT_EQ(load16(w.at(0, 3)), 0x7FFF);
    EXPECT_EQ(load16(w.at(0, 7)), 0);
}

class HuePreview : public ::testing::Test {
protected:
    // The input state is shared by the whole process, so a place or pump left by another test
    // would otherwise reach the preview.
    HuePreview() { q7n::input::inputState().reset(); }
    ~HuePreview() override { q7n::input::inputState().reset(); }

    static UInt32 roundTrip(UInt32 argb) {
        // Multiplying by 257 widens 8 bits to 16 so that 255 becomes 65535, and the shift by 8
        // below undoes it.
        RGBColor c{static_cast<unsigned short>(((argb >> 16) & 255) * 257),
                   static_cast<unsigned short>(((argb >> 8) & 255) * 257),
                   static_cast<unsigned short>((argb & 255) * 257)};
        HSLColor h;
        myRGB2HSL(&c, &h);
        myHSL2RGB(&h, &c);
        // Small losses in the model can lower a channel: 1 widens to 257, and anything under 256
        // coming back gives 0. The preview is therefore compared with this result and not with the
        // original pixel.
        return 0xFF000000u | UInt32(c.red >> 8) << 16 | UInt32(c.green >> 8) << 8 | (c.blue >> 8);
    }
};

TEST_F(HuePreview, NoShiftIsTheModelsRoundTrip) {
    NoiseWorld w(32, Rect{0, 0, 4, 6}, 11), original(32, Rect{0, 0, 4, 6}, 11);
    makeHueSatuPic(w.pm(), 0, 0);
    for (int v = 0; v < 4; ++v)
        for (int h = 0; h < 6; ++h) EXPECT_EQ(load32(w.at(h, v)), roundTrip(load32(original.at(h, v))));
}

TEST_F(HuePreview, SaturationDownOnTheLeftUpOnTheRight) {
    NoiseWorld w(16, Rect{0, 0, 2, 4});
    // A muted red with fields 20, 4 and 4, the same everywhere, so any difference between the two
    // sides comes from the preview.
    for (int v = 0; v < 2; ++v)
        for (int h = 0; h < 4; ++h) store16(w.at(h, v), 20 << 10 | 4 << 5 | 4);
    makeHueSatuPic(w.pm(), 0, 65535);
    const UInt16 left = load16(w.at(0, 0)), right = load16(w.at(3, 0));
    // Saturation 0: grey on the left; the right half keeps (at least) its colour.
    EXPECT_EQ((left >> 10) & 31, (left >> 5) & 31);
    EXPECT_EQ((left >> 5) & 31, left & 31);
    EXPECT_GT((right >> 10) & 31, (right >> 5) & 31);
}

// The preview stops at the start of a row once the mouse has moved more than 3 pixels sideways.
TEST_F(HuePreview, StopsWhenTheMouseMovesSideways) {
    // 3 is the largest move that still lets the preview run on; 4 in either direction ends it.
    for (short moved : {short(3), short(4), short(-4)}) {
        NoiseWorld w(32, Rect{0, 0, 4, 4}, 5), original(32, Rect{0, 0, 4, 4}, 5);
        int polls = 0;
        q7n::input::inputState().reset();
        q7n::input::inputState().mouseMoved(Point{50, 100});
        q7n::input::inputState().setPump([&] {
            // Poll 1 notes the place, poll 2 starts row 0, poll 3 row 1.
            if (++polls == 3) q7n::input::inputState().mouseMoved(Point{60, short(100 + moved)});
        });
        makeHueSatuPic(w.pm(), 20000, 0);
        const bool stopped = moved > 3 || moved < -3;
        // Row 0 is finished before the move, so it is changed in all three cases. Rows 1 and 3
        // keep their noise only when the preview stopped.
        EXPECT_NE(load32(w.at(0, 0)), load32(original.at(0, 0))) << moved;
        EXPECT_EQ(load32(w.at(0, 1)) == load32(original.at(0, 1)), stopped) << moved;
        EXPECT_EQ(load32(w.at(3, 3)) == load32(original.at(3, 3)), stopped) << moved;
    }
}

} // namespace
