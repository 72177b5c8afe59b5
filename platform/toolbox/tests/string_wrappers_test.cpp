// Pascal strings, string resources and fonts.
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "platform/base/pascal_strings.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/string_wrappers.h"
#include "tests/support/test_support.h"

namespace {

// Runs the string, resource and font wrappers on small inputs and compares the bytes or numbers
// they return. The conversion tests need no setup. The resource tests point the resource folder at
// JSON files in a temporary root and reset it afterwards. The font measuring test draws on a
// GWorld of its own and puts the earlier port back at the end.
TEST(StringWrappers, CopyCStringToPascalNeverSplitsACharacter) {
    struct Case {
        std::string text;
        std::size_t expectedLength;
    };
    const std::string kana = "\xE3\x81\x82"; // one 3-byte character
    const Case cases[] = {
        {std::string(255, 'a'), 255},
        {std::string(300, 'a'), 255},
        {std::string(254, 'a') + kana, 254},                // the character would end at byte 257
        {std::string(253, 'a') + kana, 253},                // ... at byte 256
        {std::string(252, 'a') + kana, 255},                // ends exactly at the limit
        {std::string(254, 'a') + "\xC3\xA9", 254},          // a 2-byte character across the limit
        {std::string(251, 'a') + "\xF0\x9F\x98\x80x", 255}, // a 4-byte one that fits
        {std::string(252, 'a') + "\xF0\x9F\x98\x80", 252},  // ... and one that does not
        {"", 0},
    };
    for (const Case& c : cases) {
        Str255 out{};
        xCopyCStringToPascal(c.text.c_str(), out);
        // Byte 0 holds the length, so 255 bytes of text is the most a Str255 can carry.
        EXPECT_EQ(out[0], c.expectedLength) << c.text.size();
        EXPECT_EQ(q7n::fromPascal(out), c.text.substr(0, c.expectedLength));
    }
}

TEST(StringWrappers, InPlaceConversionsRoundTrip) {
    char buf[300] = {};
    std::strcpy(buf, "Q7N \xE3\x81\x82");
    StringPtr p = _c2pstr(buf);
    // The result must be the same memory: the text moves up one byte to make room for the length,
    // and _p2cstr moves it back.
    ASSERT_EQ(reinterpret_cast<char*>(p), buf);
    EXPECT_EQ(p[0], 7);
    EXPECT_EQ(std::memcmp(p + 1, "Q7N \xE3\x81\x82", 7), 0);
    char* c = _p2cstr(p);
    EXPECT_STREQ(c, "Q7N \xE3\x81\x82");
    // A C string longer than a Pascal string can hold is cut to 255 bytes.
    std::memset(buf, 'x', 280);
    // The terminator sits at 280, well past the 255-byte limit.
    buf[280] = 0;
    EXPECT_EQ(_c2pstr(buf)[0], 255);
    // Works on what the line before left in buf, so the two calls must stay in this order.
    EXPECT_EQ(std::strlen(_p2cstr(reinterpret_cast<unsigned char*>(buf))), 255u);
}

class StringResourcesTest : public ::testing::Test {
protected:
    // A resource lives at type/id.json under the folder. A STR# file is an array of strings and a
    // STR file is a single string.
    void SetUp() override {
        const auto res = root_.path() / "resources";
        std::filesystem::create_directories(res / "STR#");
        std::filesystem::create_directories(res / "STR");
        std::ofstream(res / "STR#" / "140.json") << R"(["No disk space on %s", "Second", ""])";
        std::ofstream(res / "STR" / "200.json") << R"("Single string")";
        q7n::res::setFolder(res);
    }
    // Runs before root_ is destroyed, so the resource code is not left pointing at a folder that
    // is gone.
    void TearDown() override { q7n::res::setFolder({}); }
    q7n::test::TempRoot root_;
};

TEST_F(StringResourcesTest, IndexedStringsFromAResourceFolder) {
    struct Case {
        short list, index;
        const char* text;
    };
    // Indexes count from 1. An empty entry, an index past the end, index 0 and an absent list all
    // give an empty string.
    for (const Case c : {Case{140, 1, "No disk space on %s"}, Case{140, 2, "Second"}, Case{140, 3, ""},
                         Case{140, 4, ""}, Case{140, 0, ""}, Case{141, 1, ""}}) {
        Str255 out;
        // The fill makes an untouched buffer visible: its length byte would read 0x55, or 85.
        std::memset(out, 0x55, sizeof out);
        xGetIndString(out, c.list, c.index);
        EXPECT_EQ(q7n::fromPascal(out), c.text) << c.list << "/" << c.index;
    }
    q7n::UniqueHandle h(reinterpret_cast<Handle>(xGetString(200)));
    ASSERT_TRUE(h);
    EXPECT_EQ(q7n::fromPascal(reinterpret_cast<unsigned char*>(*h.get())), "Single string");
    // One length byte and 13 characters, with no terminator or padding.
    EXPECT_EQ(GetHandleSize(h.get()), Size(1 + 13));
    EXPECT_EQ(xGetString(201), nullptr);
}

TEST(StringWrappers, FontTable) {
    struct Case {
        const char* name;
        short number;
    };
    // Names match without regard to case. An unknown name gives 0, the same number as the system
    // font.
    for (const Case c :
         {Case{"Geneva", 3}, Case{"geneva", 3}, Case{"Monaco", 4}, Case{"Helvetica", 21}, Case{"Times", 20},
          Case{"Courier", 22}, Case{"System Font", 0}, Case{"Unknown", 0}}) {
        Str255 name{};
        q7n::toPascal(c.name, name);
        // Starting from -1 shows that a 0 was really written.
        short n = -1;
        xGetFNum(name, &n);
        EXPECT_EQ(n, c.number) << c.name;
    }
    Str255 out{};
    xGetFontName(4, out);
    EXPECT_EQ(q7n::fromPascal(out), "Monaco");
    xGetFontName(applFont, out);
    EXPECT_EQ(q7n::fromPascal(out), "Geneva");
    xGetFontName(999, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(xGetSysFont(), 0);
}

TEST(StringWrappers, FontNumberBoundToAFileMeasuresWithThatFile) {
    CGrafPtr saved = nullptr;
    GDHandle device = nullptr;
    // The current port and device are saved here and restored before the world is disposed of, so
    // the current port is not one that has been freed.
    GetGWorld(&saved, &device);
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, 8, 8};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    SetGWorld(world, nullptr);
    constexpr short kBound = 3100;
    // Measures in the current port, so the result depends on the font and size set below.
    auto width = [](const char* text) {
        Str255 s{};
        q7n::toPascal(text, s);
        return StringWidth(s);
    };
    TextFont(kBound);
    // At 2048 pixels to the em a width is the font file's own advance in font units: the shipped
    // sans face's "W" and "i".
    TextSize(2048);
    // Taken before any registration, as the baseline that the refused files must not change.
    const short before = width("W");
    const std::string shipped = (q7n::res::folder() / "fonts" / "DejaVuSans.ttf").string();
    const std::string notAFont = (q7n::res::folder() / "fonts" / "README.md").string();
    EXPECT_FALSE(RegisterFontFile(kBound, "/nonexistent/font.ttf"));
    EXPECT_FALSE(RegisterFontFile(kBound, notAFont.c_str()));
    EXPECT_FALSE(RegisterFontFile(kBound, nullptr));
    EXPECT_EQ(width("W"), before); // still the installed family
    // The font is already selected, so the registration must take effect without another TextFont
    // call.
    ASSERT_TRUE(RegisterFontFile(kBound, shipped.c_str()));
    EXPECT_EQ(width("W"), 2025);
    EXPECT_EQ(width("i"), 569);
    SetGWorld(saved, device);
    DisposeGWorld(world);
}

} // namespace
