// Pen patterns from the resource files, pattern masks of buffers, and the text attributes of the
// face bits.
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "platform/qd/tests/gport_test_world.h"
#include "platform/resources/resources.h"
#include "tests/support/test_support.h"

namespace {

// Checks the eight-byte pen patterns read from raw resource files, the masking of a pixel buffer
// by a pattern, and the translation of a port's face bits, size and colour into a text style. The
// pattern tests share state that lives outside the fixture, namely the resource folder and the
// patterns already read, so both are put back between tests. Patterns are compared as arrays
// copied by value, which stay valid whatever happens to the stored bytes later. The text tests
// either fill in a port by hand or measure strings through the current port.
std::array<UInt8, 8> bytesOf(short n) {
    std::array<UInt8, 8> a{};
    const UInt8* p = get_QDPattern(n);
    std::copy(p, p + 8, a.begin());
    return a;
}

class PatternTest : public ::testing::Test {
protected:
    void SetUp() override { q7n::qd::forgetPatterns(); }
    // The folder is changed back before the patterns are forgotten, so nothing read from a test's
    // temporary folder can answer a lookup in the next test.
    void TearDown() override {
        q7n::res::setFolder({});
        q7n::qd::forgetPatterns();
    }
};

TEST_F(PatternTest, ShippedPatternsUnknownNumbersAreSolid) {
    // Byte y is row y and the high bit is the left column: 0x01 sets column 7 of row 0, 0x80 sets
    // column 0 of row 7.
    EXPECT_EQ(bytesOf(25), (std::array<UInt8, 8>{0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}));
    for (short n : {15, 16, 17, 18, 19, 26, 128, 129, 130, 131})
        EXPECT_NE(bytesOf(n), (std::array<UInt8, 8>{})) << "pattern " << n << " is missing";
    for (short n : {20, 9, 0, -1, 132})
        EXPECT_EQ(bytesOf(n), (std::array<UInt8, 8>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))
            << "pattern " << n;
}

TEST_F(PatternTest, MissingFilesGiveEmptyPatternsAndShortFilesWhatTheyHave) {
    q7n::test::TempRoot root;
    const auto dir = root.path() / "resources";
    std::filesystem::create_directories(dir);
    // The ninth byte, 0x99, must not show up in the pattern: only the first eight count.
    std::ofstream(dir / "Pattern_15.dat", std::ios::binary) << "\x11\x22\x33\x44\x55\x66\x77\x88\x99";
    std::ofstream(dir / "Pattern_16.dat", std::ios::binary) << "\x12\x34";
    q7n::res::setFolder(dir);
    EXPECT_EQ(bytesOf(15), (std::array<UInt8, 8>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    EXPECT_EQ(bytesOf(16), (std::array<UInt8, 8>{0x12, 0x34, 0, 0, 0, 0, 0, 0}));
    // A known number whose file is absent gives all zeros, unlike an unknown number, which is
    // solid. This lookup also stores the empty result that the last check relies on.
    EXPECT_EQ(bytesOf(25), (std::array<UInt8, 8>{}));
    EXPECT_EQ(bytesOf(20)[0], 0xFF);
    // Read once: a file that appears later is not seen until the patterns are forgotten.
    std::ofstream(dir / "Pattern_25.dat", std::ios::binary) << "\x01\x01\x01\x01\x01\x01\x01\x01";
    EXPECT_EQ(bytesOf(25), (std::array<UInt8, 8>{}));
}

TEST_F(PatternTest, RawFileNamesStayInsideTheFolder) {
    EXPECT_TRUE(q7n::res::rawFile("Pattern_15.dat").has_value());
    EXPECT_FALSE(q7n::res::rawFile("../CMakeLists.txt").has_value());
    EXPECT_FALSE(q7n::res::rawFile("").has_value());
    EXPECT_FALSE(q7n::res::rawFile("Pattern_1.dat").has_value());
}

TEST_F(PatternTest, PatternMaskClearsAlphaWhereTheBitIsZero) {
    vImage_Buffer b{};
    // Ten columns and nine rows go past the 8 by 8 pattern, so its repetition is tested both ways.
    ASSERT_EQ(makeVimage_Buffer(10, 9, &b, 32), 1);
    auto* px = static_cast<unsigned char*>(b.data);
    std::fill(px, px + b.rowBytes * b.height, 0xEE);
    SetPenMode_RgnVim(&b, 25); // rising diagonal: row y has bit y set, i.e. column 7 - y
    for (std::size_t y = 0; y < 9; ++y)
        for (std::size_t x = 0; x < 10; ++x) {
            const unsigned char* p = px + y * b.rowBytes + x * 4;
            // In row 6 the set columns are 1 and 9; row 8 repeats row 0 with column 7.
            const bool set = x % 8 == 7 - y % 8;
            EXPECT_EQ(p[0], set ? 0xEE : 0) << x << "," << y;
            EXPECT_EQ(p[1], 0xEE);
        }
    SetPenMode_RgnVim(nullptr, 25);
    std::free(b.data);
}

struct FaceCase {
    UInt8 face;
    bool bold;
    float oblique;
    bool underline;
    float stroke;
    bool shadow;
    int strike;
};

// One row for each single bit, then combinations: 0x60 sets both strike bits and expects 9, the
// value of 0x40 alone.
const FaceCase kFaces[] = {
    {0x00, false, 0, false, 0, false, 0},    {0x01, true, 0, false, 0, false, 0},
    {0x02, false, 0.3f, false, 0, false, 0}, {0x04, false, 0, true, 0, false, 0},
    {0x08, false, 0, false, 3, false, 0},    {0x10, false, 0, false, 0, true, 0},
    {0x20, false, 0, false, 0, false, 1},    {0x40, false, 0, false, 0, false, 9},
    {0x60, false, 0, false, 0, false, 9},    {0x7F, true, 0.3f, true, 3, true, 9},
};

TEST(GPortText, FaceBitsGiveTheTextAttributes) {
    for (const FaceCase& c : kFaces) {
        GPort port{};
        port.txFace = c.face;
        port.txSize = 18;
        port.rgbFgColor = RGBColor{0xFFFF, 0, 0x8000};
        const q7n::cg::TextStyle st = q7n::qd::setTextAttribute(port);
        SCOPED_TRACE(testing::Message() << "face " << int(c.face));
        EXPECT_EQ(st.bold, c.bold);
        EXPECT_FLOAT_EQ(st.obliqueness, c.oblique);
        EXPECT_EQ(st.underline, c.underline);
        EXPECT_FLOAT_EQ(st.strokeWidth, c.stroke);
        EXPECT_EQ(st.shadow, c.shadow);
        EXPECT_EQ(st.strikethrough, c.strike);
        EXPECT_FLOAT_EQ(st.size, 18);
        EXPECT_FLOAT_EQ(st.rgba[0], 1);
        // 0x8000 / 0xFFFF is slightly more than 0.5, hence the tolerance.
        EXPECT_NEAR(st.rgba[2], 0.5, 0.001);
        EXPECT_FLOAT_EQ(st.rgba[3], 1);
    }
}

TEST(GPortText, SizesFollowTheTextSizeAndBoldIsWider) {
    q7n::qd::resetPorts();
    _NewPort();
    const unsigned char text[] = "\x05Hello";
    _TextSize(12);
    const CGSize small = _StringSize(text);
    _TextSize(24);
    const CGSize big = _StringSize(text);
    EXPECT_GT(small.width, 10);
    EXPECT_NEAR(big.width, 2 * small.width, 2);
    EXPECT_GT(big.height, small.height);
    _TextFace(0x01);
    EXPECT_GT(_StringSize(text).width, big.width);
    // The width is the measured size cut to a whole number, not rounded.
    EXPECT_EQ(_StringWidth(text), short(_StringSize(text).width));
    q7n::qd::resetPorts();
}

} // namespace
