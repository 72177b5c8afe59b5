/*
 * Checks the float worlds, which hold three 32-bit floats per pixel, through their converters,
 * reductions, colour transforms and colour arrays. The tests fill small worlds with known values
 * or seeded noise, convert them, often there and back, and compare bytes or channels. Float pixels
 * are reached through OwnedFloatWorld and integer ones through NoiseWorld, and both dispose their
 * world at scope end. Rectangles given to the converters count image pixels, not the doubled
 * columns a float world reports.
 */
#include "imaging/pixels/float_worlds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/pixels/tests/noise_world.h"
#include "platform/toolbox/memory.h"

using q7n::test::NoiseWorld;

namespace {

// Twelve bytes in the order red, green, blue, as they lie in pixel memory.
struct FloatPixel {
    float r, g, b;
};

// Owns a float world sized in image pixels; copying is disabled so that no world is disposed
// twice. A failed allocation is recorded as a test failure but does not stop the constructor.
struct OwnedFloatWorld {
    explicit OwnedFloatWorld(Rect image) { EXPECT_EQ(NewFloatGWorld(&w, &image), noErr); }
    ~OwnedFloatWorld() { DisposeGWorld(w); }
    OwnedFloatWorld(const OwnedFloatWorld&) = delete;
    OwnedFloatWorld& operator=(const OwnedFloatWorld&) = delete;
    PixMapHandle pm() const { return GetGWorldPixMap(w); }
    // Coordinates count from the first byte of pixel memory, not from the bounds, so x = 1 is 12
    // bytes in. The pixel map's own depth of 48 bits would give only 6, which is why the 12 is
    // written out.
    UInt8* at(int x, int y) const {
        return reinterpret_cast<UInt8*>((**pm()).baseAddr) + std::ptrdiff_t(y) * (**pm()).rowBytes + 12 * x;
    }
    FloatPixel get(int x, int y) const {
        FloatPixel f;
        std::memcpy(&f, at(x, y), 12);
        return f;
    }
    void set(int x, int y, FloatPixel f) const { std::memcpy(at(x, y), &f, 12); }
    GWorldPtr w = nullptr;
};

} // namespace

// A 12-byte float pixel is described as two neighbouring 48-bit pixels, so 5 image columns become
// bounds 10 wide and a row needs at least 60 bytes.
TEST(FloatWorlds, WorldIsTwiceAsWideAt48Bits) {
    OwnedFloatWorld f(Rect{0, 0, 3, 5});
    ASSERT_NE(f.w, nullptr);
    const PixMap& m = **f.pm();
    EXPECT_EQ(m.pixelSize, 48);
    EXPECT_EQ(m.pixelFormat, k48RGBPixelFormat);
    EXPECT_EQ(m.bounds.right - m.bounds.left, 10);
    EXPECT_GE(m.rowBytes, 5 * 12);
}

// Single pixels through each converter: the 16-bit word sits big-endian in its world.
TEST(FloatWorlds, ConverterTable) {
    NoiseWorld w16(16, Rect{0, 0, 1, 1}), w32(32, Rect{0, 0, 1, 1});
    OwnedFloatWorld f(Rect{0, 0, 1, 1});
    Rect one{0, 0, 1, 1};
    struct Case {
        unsigned word;
        FloatPixel floats;
    };
    // Full channels become 1.0, since 31 / 31 = 1; 0x0421 has the value 1 in every channel and so
    // gives 1 / 31 three times.
    for (const Case& c : {Case{0x7C00, {1, 0, 0}}, Case{0x03E0, {0, 1, 0}}, Case{0x001F, {0, 0, 1}},
                          Case{0x0421, {1 / 31.0f, 1 / 31.0f, 1 / 31.0f}}}) {
        w16.at(0, 0)[0] = UInt8(c.word >> 8);
        w16.at(0, 0)[1] = UInt8(c.word);
        CopyPixMap16toFloat(w16.pm(), f.pm(), &one);
        const FloatPixel got = f.get(0, 0);
        EXPECT_FLOAT_EQ(got.r, c.floats.r) << std::hex << c.word;
        EXPECT_FLOAT_EQ(got.g, c.floats.g) << std::hex << c.word;
        EXPECT_FLOAT_EQ(got.b, c.floats.b) << std::hex << c.word;
        std::memset(w16.at(0, 0), 0, 2);
        CopyPixMapFloatto16(f.pm(), w16.pm(), &one);
        EXPECT_EQ(unsigned(w16.at(0, 0)[0] << 8 | w16.at(0, 0)[1]), c.word);
    }
    // At 32 bits a half becomes 127, because 0.5 * 255 = 127.5 is cut and not rounded, and the
    // alpha byte is set to 255.
    f.set(0, 0, FloatPixel{1, 0.5f, 0});
    CopyPixMapFloatto32(f.pm(), w32.pm(), &one);
    EXPECT_EQ(std::vector<UInt8>(w32.at(0, 0), w32.at(0, 0) + 4), (std::vector<UInt8>{255, 255, 127, 0}));
    // Out-of-range floats are clipped rather than spilling into the neighbouring channel.
    f.set(0, 0, FloatPixel{2.0f, -1.0f, 1.0f});
    // 2.0 is held at 31, -1.0 at 0, and 1.0 gives 31, so the word is 31 << 10 | 31 = 0x7C1F.
    CopyPixMapFloatto16(f.pm(), w16.pm(), &one);
    EXPECT_EQ(unsigned(w16.at(0, 0)[0] << 8 | w16.at(0, 0)[1]), 0x7C1Fu);
}

// Round trips over whole noise worlds, including odd widths.
TEST(FloatWorlds, RoundTripsAreIdentities) {
    for (Rect b : {Rect{0, 0, 7, 13}, Rect{0, 0, 16, 16}, Rect{0, 0, 1, 33}}) {
        // Different seeds make the target differ from the source beforehand, so equality has to
        // come from the copy.
        NoiseWorld src(16, b, 3), back(16, b, 4);
        OwnedFloatWorld f(b);
        CopyGWorld16toFloat(src.w, f.w);
        CopyGWorldFloatto16(f.w, back.w);
        EXPECT_EQ(src.pixels(), back.pixels());
        // The same through the typed copy.
        back.fill(9);
        CopyGWorldWithType(src.w, f.w, 2);
        CopyGWorldWithType(f.w, back.w, 0);
        EXPECT_EQ(src.pixels(), back.pixels());

        // 16 -> 48 -> 16 and 32 -> 48 -> 32 (alpha becomes 255).
        NoiseWorld s32(32, b, 5), b32(32, b, 6);
        GWorldPtr w48 = nullptr;
        ASSERT_EQ(NewGWorld(&w48, 48, &b, nullptr, nullptr, 0), noErr);
        Rect r = b;
        back.fill(10);
        CopyPixMap16to48(src.pm(), GetGWorldPixMap(w48), &r);
        CopyPixMap48to16(GetGWorldPixMap(w48), back.pm(), &r);
        EXPECT_EQ(src.pixels(), back.pixels());
        CopyPixMap24to48(s32.pm(), GetGWorldPixMap(w48), &r);
        CopyPixMap48to24(GetGWorldPixMap(w48), b32.pm(), &r);
        std::vector<UInt8> want = s32.pixels();
        // Alpha is the first byte of each four; its noise does not survive the 48-bit world, which
        // holds three channels only.
        for (std::size_t i = 0; i < want.size(); i += 4) want[i] = 255;
        EXPECT_EQ(b32.pixels(), want);
        DisposeGWorld(w48);
    }
}

TEST(FloatWorlds, SignedValuesBetweenFloatAnd48) {
    Rect b{0, 0, 1, 1};
    GWorldPtr w48 = nullptr;
    ASSERT_EQ(NewGWorld(&w48, 48, &b, nullptr, nullptr, 0), noErr);
    OwnedFloatWorld f(b);
    f.set(0, 0, FloatPixel{-3.7f, 1234.9f, 40000.0f});
    // The float map is the source and the 48-bit map the target, read here as signed 16-bit
    // channels. Fractions are cut towards zero, so -3.7 gives -3, and 40000 stops at 32767.
    ConvertPixMapRGB48ToFloat48(f.pm(), GetGWorldPixMap(w48), &b);
    std::int16_t v[3];
    std::memcpy(v, (**GetGWorldPixMap(w48)).baseAddr, 6);
    EXPECT_EQ(v[0], -3);
    EXPECT_EQ(v[1], 1234);
    EXPECT_EQ(v[2], 32767);
    ConvertPixMapFloat48ToRGB48(GetGWorldPixMap(w48), f.pm(), &b);
    EXPECT_FLOAT_EQ(f.get(0, 0).r, -3.0f);
    DisposeGWorld(w48);
}

TEST(FloatWorlds, ReductionsAverageTwoByTwoBlocks) {
    NoiseWorld w(32, Rect{10, 20, 12, 24}, 7);
    GWorldPtr half = ReduceImage(w.w);
    ASSERT_NE(half, nullptr);
    const Rect hb = (**GetGWorldPixMap(half)).bounds;
    EXPECT_EQ(hb.top, 0);
    EXPECT_EQ(hb.left, 0);
    EXPECT_EQ(hb.bottom, 1);
    EXPECT_EQ(hb.right, 2);
    auto* out = reinterpret_cast<UInt8*>((**GetGWorldPixMap(half)).baseAddr);
    for (int x = 0; x < 2; ++x) {
        EXPECT_EQ(out[4 * x], 0);
        for (int k = 1; k < 4; ++k) {
            const int sum = w.at(20 + 2 * x, 10)[k] + w.at(21 + 2 * x, 10)[k] + w.at(20 + 2 * x, 11)[k] +
                            w.at(21 + 2 * x, 11)[k];
            EXPECT_EQ(out[4 * x + k], sum / 4);
        }
    }
    DisposeGWorld(half);
    NoiseWorld w16(16, Rect{0, 0, 4, 4});
    EXPECT_EQ(ReduceImage(w16.w), nullptr);
    EXPECT_EQ(ReduceImage(nullptr), nullptr);

    OwnedFloatWorld f(Rect{0, 0, 3, 5});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) f.set(x, y, FloatPixel{float(x), float(y), float(x * y)});
    // From 5 by 3 image pixels only two whole blocks remain; the last column and row are left out.
    GWorldPtr fh = ReduceFloatImage(f.w);
    ASSERT_NE(fh, nullptr);
    EXPECT_EQ((**GetGWorldPixMap(fh)).pixelSize, 48);
    EXPECT_EQ((**GetGWorldPixMap(fh)).bounds.right, 4); // two image pixels
    FloatPixel p;
    // Byte 12 is the second float pixel, from columns 2 and 3 of rows 0 and 1: red (2 + 3 + 2 + 3)
    // / 4 = 2.5, green 0.5, blue 1.25.
    std::memcpy(&p, reinterpret_cast<UInt8*>((**GetGWorldPixMap(fh)).baseAddr) + 12, 12);
    EXPECT_FLOAT_EQ(p.r, 2.5f);
    EXPECT_FLOAT_EQ(p.g, 0.5f);
    EXPECT_FLOAT_EQ(p.b, 0.25f * (0 + 0 + 2 + 3));
    DisposeGWorld(fh);
}

TEST(FloatWorlds, FillValue16WritesTheBigEndianWord) {
    NoiseWorld w(16, Rect{5, 5, 8, 9});
    // 31 << 10 | 1 << 5 | 2 = 0x7C22, stored high byte first.
    FillGWorldValue16(w.w, 31, 1, 2);
    for (int v = 5; v < 8; ++v)
        for (int h = 5; h < 9; ++h) {
            EXPECT_EQ(w.at(h, v)[0], 0x7C);
            EXPECT_EQ(w.at(h, v)[1], 0x22);
        }
}

// Direction 1 replaces red, green and blue in place by hue, chroma and luminance, and 0 goes back.
// The first colour has luminance 30 + 118 + 33 = 181.
TEST(FloatWorlds, LuminanceChromaHueTransform) {
    OwnedFloatWorld f(Rect{0, 0, 1, 4});
    const FloatPixel colours[4] = {{100, 200, 300}, {65535, 0, 0}, {0, 65535, 30000}, {5000, 5000, 5000}};
    for (int x = 0; x < 4; ++x) f.set(x, 0, colours[x]);
    ASSERT_TRUE(ConvertGWorldRGBHSL(f.w, 1));
    EXPECT_FLOAT_EQ(f.get(3, 0).g, 0.0f); // grey has no chroma
    EXPECT_FLOAT_EQ(f.get(3, 0).r, 0.0f);
    EXPECT_NEAR(f.get(0, 0).b, 0.3 * 100 + 0.59 * 200 + 0.11 * 300, 1e-3);
    ASSERT_TRUE(ConvertGWorldRGBHSL(f.w, 0));
    for (int x = 0; x < 4; ++x) {
        EXPECT_NEAR(f.get(x, 0).r, colours[x].r, 0.5) << x;
        EXPECT_NEAR(f.get(x, 0).g, colours[x].g, 0.5) << x;
        EXPECT_NEAR(f.get(x, 0).b, colours[x].b, 0.5) << x;
    }
    // Without chroma the inverse gives grey of the luminance, whatever the hue.
    for (float h : {0.0f, 12345.0f, -30000.0f}) {
        f.set(0, 0, FloatPixel{h, 0, 777});
        ConvertGWorldRGBHSL(f.w, 0);
        EXPECT_FLOAT_EQ(f.get(0, 0).r, 777);
        EXPECT_FLOAT_EQ(f.get(0, 0).g, 777);
        EXPECT_FLOAT_EQ(f.get(0, 0).b, 777);
    }
    // Results are limited to 0..65535.
    f.set(0, 0, FloatPixel{0, 60000, 60000});
    ConvertGWorldRGBHSL(f.w, 0);
    for (float v : {f.get(0, 0).r, f.get(0, 0).g, f.get(0, 0).b}) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 65535.0f);
    }
    // Other depths are left alone; no world is false.
    NoiseWorld w32(32, Rect{0, 0, 2, 2});
    const auto before = w32.bytes();
    EXPECT_TRUE(ConvertGWorldRGBHSL(w32.w, 1));
    EXPECT_EQ(w32.bytes(), before);
    EXPECT_FALSE(ConvertGWorldRGBHSL(nullptr, 1));
}

TEST(FloatWorlds, ColourArrays) {
    NoiseWorld w(32, Rect{0, 0, 3, 5}, 11);
    CMColor* colours = nullptr;
    unsigned long n = 99;
    ASSERT_TRUE(MakeRGBArray(w.w, &colours, &n));
    ASSERT_EQ(n, 15u);
    // The array runs row by row, so entry 6 is row 1, column 1 of a world 5 wide (1 * 5 + 1). An
    // 8-bit channel lands in the high byte.
    EXPECT_EQ(colours[6].rgb.red, w.at(1, 1)[1] << 8);
    EXPECT_EQ(colours[6].rgb.blue, w.at(1, 1)[3] << 8);

    // Too few entries: false and the world unchanged.
    const auto before = w.bytes();
    EXPECT_FALSE(MakeRGBGWorldFromRGBArray(w.w, colours, 14));
    EXPECT_EQ(w.bytes(), before);
    EXPECT_FALSE(MakeRGBGWorldFromRGBArray(w.w, nullptr, 15));
    ASSERT_TRUE(MakeRGBGWorldFromRGBArray(w.w, colours, 15));
    EXPECT_EQ(w.at(4, 2)[0], 255);
    DisposePtr(reinterpret_cast<Ptr>(colours));

    unsigned long zero = 5;
    EXPECT_FALSE(MakeRGBArray(nullptr, &colours, &zero));
    EXPECT_EQ(zero, 0u);
}

// RGB -> HSV -> RGB gives the colours back; known hues land where a full turn is 65536.
TEST(FloatWorlds, HSVConversions) {
    struct Case {
        UInt8 r, g, b;
        unsigned hue;
    };
    // A third of a turn is 65536 / 3 = 21845 and a sixth 10923. The world keeps the high byte in
    // its red slot, so green gives 21845 >> 8 = 85.
    const Case cases[] = {{255, 0, 0, 0}, {0, 255, 0, 21845}, {0, 0, 255, 43691}, {255, 255, 0, 10923}};
    NoiseWorld w(32, Rect{0, 0, 1, 4});
    for (int x = 0; x < 4; ++x) {
        w.at(x, 0)[1] = cases[x].r;
        w.at(x, 0)[2] = cases[x].g;
        w.at(x, 0)[3] = cases[x].b;
    }
    ASSERT_TRUE(ConvertHSVGWorldFromRGBGWorld(w.w));
    for (int x = 0; x < 4; ++x) EXPECT_NEAR(w.at(x, 0)[1], cases[x].hue >> 8, 1) << x;

    NoiseWorld noise(32, Rect{0, 0, 9, 9}, 12);
    const auto original = noise.pixels();
    ASSERT_TRUE(ConvertHSVGWorldFromRGBGWorld(noise.w));
    CMColor* c = nullptr;
    unsigned long n = 0;
    // Through the arrays at 16-bit precision the colours come back within one level.
    NoiseWorld again(32, Rect{0, 0, 9, 9}, 12);
    // The same seed and size reproduce the pixels kept in original, which the conversion above has
    // already overwritten in noise.
    ASSERT_TRUE(MakeHSVArray(again.w, &c, &n));
    ASSERT_TRUE(MakeRGBGWorldFromHSVArray(again.w, c, n));
    DisposePtr(reinterpret_cast<Ptr>(c));
    auto px = again.pixels();
    for (std::size_t i = 0; i < px.size(); ++i)
        if (i % 4) {
            EXPECT_NEAR(px[i], original[i], 1) << i;
        }
}
