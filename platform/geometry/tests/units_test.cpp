#include <gtest/gtest.h>

#include <string>

#include "platform/geometry/units.h"

namespace {

// Every test leaves the unit as it found it.
class Units : public ::testing::Test {
protected:
    void TearDown() override { gScaleType = kScaleMillimetre; }
    static std::string text(SInt32 value) {
        char b[kLengthTextSize];
        return robLong2Str(b, value);
    }
};

struct LengthCase {
    SInt16 scale;
    SInt32 units;
    const char* text;
};

TEST_F(Units, LengthsAsText) {
    const LengthCase cases[] = {
        {kScaleMillimetre, 12300, "123"},
        {kScaleMillimetre, 12345, "123.45"},
        {kScaleMillimetre, 0, "0"},
        {kScaleMillimetre, -5, "-0.05"},
        {kScaleMillimetre, 1000, "10"},
        {kScaleMillimetre, 1010, "10.1"},
        {kScaleInch, 2540, "1"},
        {kScaleInch, 1270, "0.5"},
        {kScaleInch, 1, "0"},
        {kScaleMil, 254, "100"},
        {kScaleMil, 1, "0.4"},
        {kScaleMil, -254, "-100"},
        {7, 150, "1.5"}, // an unknown unit counts as millimetres
    };
    for (const auto& c : cases) {
        gScaleType = c.scale;
        EXPECT_EQ(text(c.units), c.text) << c.scale << " " << c.units;
    }
}

TEST_F(Units, TypedLengthsTruncateTowardZero) {
    const LengthCase cases[] = {
        {kScaleMil, 2, "1"},
        {kScaleMillimetre, 1, "0.015"},
        {kScaleMillimetre, -1, "-0.015"},
        {kScaleInch, 2540, "1"},
        {kScaleInch, 3810, "1.5"},
        {kScaleMillimetre, 12345, "123.45"},
        {kScaleMillimetre, 29, "0.29"}, // 28.999999999999996 in binary: still 29 units
        {kScaleMillimetre, 0, "abc"},
    };
    for (const auto& c : cases) {
        gScaleType = c.scale;
        EXPECT_EQ(str2RobLong(c.text), c.units) << c.scale << " " << c.text;
    }
}

TEST_F(Units, MillimetreTextRoundTripsEveryLength) {
    // Every length shown in millimetres comes back unchanged when it is typed in again.
    gScaleType = kScaleMillimetre;
    for (SInt32 v = -20000; v <= 200000; ++v) {
        char b[kLengthTextSize];
        ASSERT_EQ(str2RobLong(robLong2Str(b, v)), v) << b;
    }
}

TEST_F(Units, MilTextRoundTrips) {
    // Mils are shown to a tenth (0.254 units), finer than a unit, so what is shown for a length
    // names it again when typed: 8 units show as 3.1 mil, which reads back as 7.874 -> 7 by the
    // truncation the system has always used. Lengths of whole fifty mils are exact both ways.
    gScaleType = kScaleMil;
    for (int mil = 0; mil <= 5000; mil += 50) {
        std::string typed = std::to_string(mil);
        SInt32 units = str2RobLong(typed.c_str());
        EXPECT_EQ(units, mil * 254 / 100);
        EXPECT_EQ(text(units), typed);
    }
    for (SInt32 v = 0; v <= 1000; ++v) {
        SInt32 back = str2RobLong(text(v).c_str());
        EXPECT_LE(back, v) << v;
        EXPECT_GE(back, v - 1) << v; // at most the truncation of the last tenth of a mil
    }
}

TEST(Hex, AtoxReadsUpToABlankOrH) {
    struct Case {
        const char* in;
        SInt32 value;
        const char* after;
    };
    const Case cases[] = {
        {"1f", 0x1F, "1F"},
        {"00ff H", 0xFF, "00FF H"},
        {"7fh", 0x7F, "7Fh"},
        {"", 0, ""},
        {"0", 0, "0"},
        {"1g2", 0x102, "1G2"}, // g counts as 0
        {"ABCDEF01", SInt32(0xABCDEF01), "ABCDEF01"},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(atox(s.data()), c.value) << c.in;
        EXPECT_EQ(s, c.after);
    }
}

struct FixCase {
    Fixed value;
    short digits;
    const char* text;
};

TEST(FixedText, Fix2Str) {
    const FixCase cases[] = {
        {0x14000, 2, "1.25"},  {0x20000, 2, "2"},     {-0x8000, 2, "-0.50"},
        {0x18000, 3, "1.500"}, {0x30000, 2, "3"},     {-0x18000, 2, "-1.50"},
        {0x18000, 0, "2"},     {-0x18000, 0, "-2"},   {0x10000 / 3, 4, "0.3333"},
        {1, 4, "0"},           {0x8000, 9, "0.5000"}, // digits above 4 count as 4
    };
    for (const auto& c : cases) {
        char b[kLengthTextSize];
        EXPECT_STREQ(Fix2Str(c.value, b, c.digits), c.text) << c.value << " " << c.digits;
    }
    EXPECT_EQ(FixToLong(0x18000, 0), 2);
    EXPECT_EQ(FixToLong(-0x18000, 0), -2); // half away from zero
    EXPECT_EQ(FixToLong(0x14000, 1), 13);
}

TEST(FixedText, Str2Fix) {
    struct Case {
        const char* text;
        Fixed value;
    };
    const Case cases[] = {
        {".5", 0x8000 + 6},    {"-1.5", -(0x18000 + 6)},    {"  3", 0x30000}, {"", 0}, {"   ", 0},
        {"2.25", 0x24000 + 6}, {"1.50000001", 0x18000 + 6}, // only four decimals are read
        {"7.", 0x70000},
    };
    for (const auto& c : cases) EXPECT_EQ(Str2Fix(c.text), c.value) << c.text;
    // Fixed text round trip: what Fix2Str shows, Str2Fix reads back within its 6/65536 bias.
    for (Fixed v = -0x40000; v <= 0x40000; v += 0x1999) {
        char b[kLengthTextSize];
        Fixed back = Str2Fix(Fix2Str(v, b, 4));
        EXPECT_NEAR(back, v, 11) << b; // half a 1/10000 step plus the bias
    }
}

} // namespace
