// JPEG to and from memory: round trips at both depths, clipping, and bad input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "imaging/formats/jpeg_memory.h"
#include "tests/support/test_support.h"

namespace {

struct World {
    GWorldPtr w = nullptr;
    World(short depth, short width, short height) {
        const Rect b{0, 0, height, width};
        EXPECT_EQ(NewGWorld(&w, depth, &b, nullptr, nullptr, 0), noErr);
    }
    ~World() {
        if (w) DisposeGWorld(w);
    }
    PixMapHandle pm() const { return GetGWorldPixMap(w); }
    UInt8* row(int y) const {
        return reinterpret_cast<UInt8*>(GetPixBaseAddr(pm())) + y * GetPixRowBytes(pm());
    }
};

// The colour of a smooth test image at (x, y).
void colourAt(int x, int y, UInt8* rgb) {
    rgb[0] = UInt8(x * 4);
    rgb[1] = UInt8(y * 6);
    rgb[2] = UInt8(128 + (x - y));
}

void paint(World& world, short depth, int width, int height) {
    for (int y = 0; y < height; ++y) {
        UInt8* p = world.row(y);
        for (int x = 0; x < width; ++x) {
            UInt8 c[3];
            colourAt(x, y, c);
            if (depth == 32) {
                p[4 * x] = 0x40;
                p[4 * x + 1] = c[0];
                p[4 * x + 2] = c[1];
                p[4 * x + 3] = c[2];
            } else {
                const unsigned v = ((c[0] & 0xF8u) << 7) | ((c[1] & 0xF8u) << 2) | (c[2] >> 3);
                p[2 * x] = UInt8(v >> 8);
                p[2 * x + 1] = UInt8(v);
            }
        }
    }
}

void readRgb(const World& world, short depth, int x, int y, int* rgb) {
    const UInt8* p = world.row(y);
    if (depth == 32) {
        EXPECT_EQ(p[4 * x], 0xFF) << "decoded pixels are opaque";
        for (int k = 0; k < 3; ++k) rgb[k] = p[4 * x + 1 + k];
        return;
    }
    const unsigned v = unsigned(p[2 * x]) << 8 | p[2 * x + 1];
    EXPECT_EQ(v & 0x8000u, 0u);
    rgb[0] = int((v >> 7) & 0xF8);
    rgb[1] = int((v >> 2) & 0xF8);
    rgb[2] = int((v << 3) & 0xF8);
}

class JpegRoundTrip : public ::testing::TestWithParam<short> {};

TEST_P(JpegRoundTrip, DecodedImageIsCloseToTheSource) {
    const short depth = GetParam();
    World src(depth, 40, 30);
    paint(src, depth, 40, 30);
    UInt32 length = 0;
    Ptr jpeg = IJG_GWorld2jpeg(src.w, Rect{0, 0, 30, 40}, 95, &length);
    ASSERT_NE(jpeg, nullptr);
    ASSERT_GT(length, 4u);
    EXPECT_EQ(UInt8(jpeg[0]), 0xFF);
    EXPECT_EQ(UInt8(jpeg[1]), 0xD8);

    GWorldPtr out = nullptr;
    ASSERT_EQ(Jpeg2Gworld(jpeg, long(length), &out, depth), noErr);
    World decoded(depth, 1, 1);
    DisposeGWorld(decoded.w);
    decoded.w = out;
    const Rect b = (**decoded.pm()).bounds;
    EXPECT_EQ(b.right, 40);
    EXPECT_EQ(b.bottom, 30);
    long error = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            int got[3];
            UInt8 want[3];
            readRgb(decoded, depth, x, y, got);
            colourAt(x, y, want);
            for (int k = 0; k < 3; ++k)
                error += std::abs(got[k] - (depth == 32 ? want[k] : (want[k] & 0xF8)));
        }
    EXPECT_LT(double(error) / (40 * 30 * 3), 6.0) << "mean absolute error per channel";
    DisposePtr(jpeg);
}

INSTANTIATE_TEST_SUITE_P(Depths, JpegRoundTrip, ::testing::Values(short(16), short(32)));

TEST(JpegMemory, RectangleIsClippedToTheWorld) {
    World src(32, 20, 10);
    paint(src, 32, 20, 10);
    UInt32 length = 0;
    Ptr jpeg = IJG_GWorld2jpeg(src.w, Rect{5, 12, 40, 60}, 50, &length);
    ASSERT_NE(jpeg, nullptr);
    GWorldPtr out = nullptr;
    ASSERT_EQ(Jpeg2Gworld(jpeg, long(length), &out, 32), noErr);
    const Rect b = (**GetGWorldPixMap(out)).bounds;
    EXPECT_EQ(b.right, 8);
    EXPECT_EQ(b.bottom, 5);
    DisposeGWorld(out);
    DisposePtr(jpeg);

    EXPECT_EQ(IJG_GWorld2jpeg(src.w, Rect{20, 0, 30, 10}, 50, &length), nullptr)
        << "nothing left after clipping";
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(IJG_GWorld2jpeg(nullptr, Rect{0, 0, 5, 5}, 50, &length), nullptr);
}

TEST(JpegMemory, BadInputFailsWithoutAWorld) {
    q7n::test::TempRoot root;
    GWorldPtr out = reinterpret_cast<GWorldPtr>(1);
    const char garbage[] = "this is no JPEG data at all";
    EXPECT_EQ(Jpeg2Gworld(garbage, sizeof garbage, &out, 32), paramErr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Jpeg2Gworld(garbage, sizeof garbage, &out, 8), paramErr);
    EXPECT_EQ(Jpeg2Gworld(nullptr, 10, &out, 16), paramErr);
}

TEST(JpegMemory, DataCutShortDecodesToTheFullSize) {
    q7n::test::TempRoot root;
    World src(32, 64, 64);
    paint(src, 32, 64, 64);
    UInt32 length = 0;
    Ptr jpeg = IJG_GWorld2jpeg(src.w, Rect{0, 0, 64, 64}, 90, &length);
    ASSERT_NE(jpeg, nullptr);
    GWorldPtr out = nullptr;
    ASSERT_EQ(Jpeg2Gworld(jpeg, long(length) / 2, &out, 32), noErr);
    const Rect b = (**GetGWorldPixMap(out)).bounds;
    EXPECT_EQ(b.right, 64);
    EXPECT_EQ(b.bottom, 64);
    DisposeGWorld(out);
    DisposePtr(jpeg);
}

} // namespace
