// The image information panel's levels and reference list: frames of the live camera's depths
// measured whole and over an object's rectangle, the text as the panel shows it, and the list file
// in the application-support folder kept across closing and reopening.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/params/image_info.h"
#include "imaging/pixels/pixels.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/test_support.h"

using namespace q7n::params;

namespace {

// A live frame of the depth painted with one colour (8-bit components); 16-bit frames keep the
// top five bits.
struct Frame {
    // Owned by this struct: the destructor disposes it, and copying is deleted so that two Frames
    // cannot dispose the same world.
    GWorldPtr w = nullptr;
    Frame(short depth, UInt8 r, UInt8 g, UInt8 b, short width = 160, short height = 120) {
        // Rect takes top, left, bottom, right, which is why the height stands before the width.
        const Rect bounds{0, 0, height, width};
        EXPECT_EQ(NewGWorld(&w, depth, &bounds, nullptr, nullptr, 0), noErr);
        paint(Rect{0, 0, height, width}, r, g, b);
    }
    ~Frame() { DisposeGWorld(w); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    // Fills the rows and columns up to, but not including, bottom and right. Nothing is clipped,
    // so the area must lie inside the frame.
    void paint(Rect area, UInt8 r, UInt8 g, UInt8 b) {
        PixMapHandle pm = GetGWorldPixMap(w);
        const int depth = (**pm).pixelSize;
        for (int v = area.top; v < area.bottom; ++v)
            for (int h = area.left; h < area.right; ++h) {
                UInt8* p = pixelAddress(pm, h, v);
                if (depth == 32) {
                    // A 32-bit pixel is one byte without colour followed by red, green and blue.
                    p[0] = 0xFF, p[1] = r, p[2] = g, p[3] = b;
                } else {
                    // Five bits per channel with red highest: 255 >> 3 is 31, so white becomes
                    // 0x7FFF. The high byte is stored first, whatever the byte order of the
                    // machine.
                    const int word = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
                    p[0] = UInt8(word >> 8), p[1] = UInt8(word);
                }
            }
    }
};

// The default Frame size, 120 rows by 160 columns, so it covers a default frame exactly.
const Rect kWhole{0, 0, 120, 160};

} // namespace

// White and black are the two ends of the scale, and white must read the same at both depths. Full
// scale is 31 steps of 3.2258, or 99.9998, which the text shows as 99.9% and does not round up to
// 100.0%. A grey has no hue, and the expected text then shows -50.
TEST(ImageInfoLevels, UniformFramesReadTheirChannels) {
    struct Case {
        const char* what;
        short depth;
        UInt8 r, g, b;
        const char* text;
    };
    const Case cases[] = {
        {"white, 32 bits", 32, 255, 255, 255,
         "Red\t\t\t99.9%\rGreen\t\t99.9%\rBlue\t\t\t99.9%\rLightness\t\t99.9%\rSaturation\t\t0%\rHue\t\t\t-"
         "50\r"
         "Noise\t\t0.0%"},
        {"white, 16 bits", 16, 255, 255, 255,
         "Red\t\t\t99.9%\rGreen\t\t99.9%\rBlue\t\t\t99.9%\rLightness\t\t99.9%\rSaturation\t\t0%\rHue\t\t\t-"
         "50\r"
         "Noise\t\t0.0%"},
        {"black", 32, 0, 0, 0,
         "Red\t\t\t0.0%\rGreen\t\t0.0%\rBlue\t\t\t0.0%\rLightness\t\t0.0%\rSaturation\t\t0%\rHue\t\t\t-50\r"
         "Noise\t\t0.0%"},
    };
    for (const Case& c : cases) {
        Frame f(c.depth, c.r, c.g, c.b);
        EXPECT_EQ(imageLevelText(measureImageLevels(f.w, kWhole), false), c.text) << c.what;
    }
    Frame white(32, 255, 255, 255);
    // With the second argument true the text is the lightness line alone, and it ends in a
    // carriage return, which the last line of the full text does not have.
    EXPECT_EQ(imageLevelText(measureImageLevels(white.w, kWhole), true), "Lightness\t\t99.9%\r");
}

TEST(ImageInfoLevels, TheAreaIsTheObjectsRectangle) {
    // a red pad on a dark green board: the pad's rectangle reads red alone
    Frame f(32, 0, 64, 0);
    // 40 rows by 60 columns, 2400 of the frame's 19200 pixels. Over the whole frame the pad's red
    // is therefore thinned out to about an eighth.
    const Rect pad{40, 50, 80, 110};
    f.paint(pad, 248, 0, 0);
    const ImageLevels inPad = measureImageLevels(f.w, pad);
    // 248 is the smallest component that reaches the top step: 248 >> 3 is 31.
    EXPECT_NEAR(inPad.red, 31 * 3.2258, 1e-9);
    EXPECT_EQ(inPad.green, 0.0);
    EXPECT_EQ(inPad.noise, 0.0) << "a uniform area has no edges";
    const ImageLevels whole = measureImageLevels(f.w, kWhole);
    EXPECT_LT(whole.red, inPad.red);
    EXPECT_GT(whole.green, 0.0);
    EXPECT_GT(whole.noise, 0.0) << "the pad's edges";
    // an area off the frame measures nothing
    const ImageLevels off = measureImageLevels(f.w, Rect{200, 200, 240, 240});
    EXPECT_EQ(off.red, 0.0);
    // A null frame must give zero levels as well, with no pixel read.
    EXPECT_EQ(measureImageLevels(nullptr, kWhole).red, 0.0);
}

// The first call is due at whatever tick it comes; after that 15 ticks must pass since the last
// refresh. From 100 this gives 115, 130 and 145, and the next, 160, lies beyond the loop.
TEST(ImageInfoLevels, TheTextIsRefreshedEveryFifteenTicks) {
    ImageInfoTimer timer;
    std::vector<UInt32> written;
    for (UInt32 tick = 100; tick < 150; ++tick)
        if (timer.due(tick)) written.push_back(tick);
    EXPECT_EQ(written, (std::vector<UInt32>{100, 115, 130, 145}));
}

TEST(ImageInfoList, ClosingWritesTheListAndReopeningReadsItInOrder) {
    q7n::test::TempRoot root;
    const std::filesystem::path file = imageInfoListPath();
    EXPECT_EQ(file.filename(), "ImageInfo");
    EXPECT_EQ(file.parent_path().filename(), "velkora_AOI");
    EXPECT_TRUE(loadImageInfoList(file).empty()) << "no file yet: an empty list";

    // The refused duplicate must leave the list as it was, so three entries remain in the order
    // they were added. The comparison after loading checks that order too, and the last path has a
    // space in its name.
    std::vector<std::string> list;
    const std::string pads = (root.path() / "pads.tiff").string();
    EXPECT_TRUE(addImageInfoEntry(list, (root.path() / "lamp.pict").string()));
    EXPECT_TRUE(addImageInfoEntry(list, pads));
    EXPECT_FALSE(addImageInfoEntry(list, pads)) << "the same saved frame twice keeps one entry";
    EXPECT_TRUE(addImageInfoEntry(list, (root.path() / "after service.jpg").string()));
    ASSERT_TRUE(saveImageInfoList(file, list));
    EXPECT_EQ(loadImageInfoList(file), list);

    // the stored form: an array of dictionaries with the key "image"
    const auto stored = q7n::plist::readFile(file);
    ASSERT_TRUE(stored.has_value());
    // get_if gives null when the top value is not an array; the assertions stop the test before
    // the null pointer or a missing entry is used.
    const auto* entries = std::get_if<q7n::plist::Array>(&stored->storage());
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->size(), 3u);
    ASSERT_NE((*entries)[1].find("image"), nullptr);
}

TEST(ImageInfoList, ADamagedFileOpensEmptyAndIsRewrittenWhole) {
    q7n::test::TempRoot root;
    const std::filesystem::path file = imageInfoListPath();
    // Opening an output stream creates the file but not its folders.
    std::filesystem::create_directories(file.parent_path());
    // The text breaks off inside a key, as after an interrupted write. The unnamed stream is
    // destroyed at the end of the statement, so the bytes are in the file before it is loaded.
    std::ofstream(file, std::ios::binary) << "<?xml version=\"1.0\"?><plist><array><dict><key>ima";
    EXPECT_TRUE(loadImageInfoList(file).empty());
    const std::vector<std::string> list{(root.path() / "a.tif").string()};
    ASSERT_TRUE(saveImageInfoList(file, list));
    EXPECT_EQ(loadImageInfoList(file), list);
    // an entry without a path is passed over
    q7n::plist::Array odd{q7n::plist::Value(q7n::plist::Dict{{"name", q7n::plist::Value(std::string("x"))}}),
                          q7n::plist::Value(q7n::plist::Dict{{"image", q7n::plist::Value(list[0])}})};
    ASSERT_TRUE(q7n::plist::writeFile(file, q7n::plist::Value(odd)));
    // The first dictionary has only a "name" key. Skipping it must not end the reading, since the
    // valid entry comes after it.
    EXPECT_EQ(loadImageInfoList(file), list);
}
