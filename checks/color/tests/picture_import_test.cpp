// Picture import: picture files and clipping files become a world of the picture's own size at
// the screen depth; anything else is refused without a world.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "checks/color/picture_import.h"
#include "files/version_resource.h"
#include "platform/services/machine_info.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/test_support.h"

namespace {

// A 10 x 6 picture, red on its left half and blue on its right.
std::vector<std::uint8_t> piHalvesPng() {
    q7n::codec::ArgbImage image(10, 6);
    for (long y = 0; y < 6; ++y)
        for (long x = 0; x < 10; ++x) {
            std::uint8_t* p = image.row(y) + x * 4;
            p[0] = 255;
            p[1] = x < 5 ? 255 : 0;
            p[3] = x < 5 ? 0 : 255;
        }
    return *q7n::codec::encodePng(image);
}

// Whether the world's pixel is pure red (true) or pure blue (false); 16- and 32-bit worlds.
bool piIsRed(GWorldPtr world, int h, int v) {
    PixMapHandle pm = GetGWorldPixMap(world);
    const auto* row = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) + long(v) * GetPixRowBytes(pm);
    if (GetPixDepth(pm) == 16) return ((row[h * 2] << 8 | row[h * 2 + 1]) & 0x7FFF) == 0x7C00;
    return row[h * 4 + 1] == 255 && row[h * 4 + 3] == 0;
}

struct PictureImportTest : ::testing::Test {
    q7n::test::TempRoot root;
    FSSpec write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto file = root.path() / name;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        FSSpec spec{};
        EXPECT_EQ(q7n::fm::makeSpec(file, &spec), noErr);
        return spec;
    }
    // An empty file of Finder type 'clpp' whose fork holds the resources; false where the file
    // system keeps no resource forks.
    bool clipping(const std::string& name, const std::vector<q7n::files::ForkResource>& resources,
                  FSSpec* spec) {
        *spec = write(name, {});
        EXPECT_EQ(
            q7n::fm::writeFinderCodes(root.path() / name, FOUR_CHAR_CODE("clpp"), FOUR_CHAR_CODE("MACS")),
            noErr);
        return q7n::fm::writeResourceFork(*spec, q7n::files::buildResourceFork(resources)) == noErr;
    }
};

TEST_F(PictureImportTest, APictureFileBecomesAWorldOfItsOwnSizeAtTheScreenDepth) {
    const FSSpec spec = write("board.png", piHalvesPng());
    GWorldPtr world = nullptr;
    ASSERT_EQ(ImportGWorldToFile(&spec, &world), noErr);
    ASSERT_NE(world, nullptr);
    Rect bounds{};
    GetPortBounds(world, &bounds);
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.top, 0);
    EXPECT_EQ(bounds.right, 10);
    EXPECT_EQ(bounds.bottom, 6);
    EXPECT_EQ(GetPixDepth(GetGWorldPixMap(world)), getColorDepth());
    EXPECT_TRUE(piIsRed(world, 4, 5));
    EXPECT_FALSE(piIsRed(world, 5, 0));
    DisposeGWorld(world);
}

TEST_F(PictureImportTest, AClippingGivesTheFirstPictureOfItsFork) {
    FSSpec spec{};
    const std::vector<std::uint8_t> png = q7n::codec::withPngMarkRoom(piHalvesPng());
    if (!clipping(
            "board.clipping",
            {{FOUR_CHAR_CODE("TEXT"), 256, 0, "", {'h', 'i'}}, {FOUR_CHAR_CODE("PICT"), 256, 0, "", png}},
            &spec))
        GTEST_SKIP() << "no extended attributes here";
    GWorldPtr world = nullptr;
    ASSERT_EQ(ImportGWorldToFile(&spec, &world), noErr);
    ASSERT_NE(world, nullptr);
    Rect bounds{};
    GetPortBounds(world, &bounds);
    EXPECT_EQ(bounds.right, 10);
    EXPECT_EQ(bounds.bottom, 6);
    EXPECT_TRUE(piIsRed(world, 0, 0));
    EXPECT_FALSE(piIsRed(world, 9, 5));
    DisposeGWorld(world);

    // A clipping of text only: done, but no world.
    ASSERT_TRUE(clipping("note.clipping", {{FOUR_CHAR_CODE("TEXT"), 256, 0, "", {'h', 'i'}}}, &spec));
    world = nullptr;
    EXPECT_EQ(ImportGWorldToFile(&spec, &world), noErr);
    EXPECT_EQ(world, nullptr);
}

TEST_F(PictureImportTest, AnythingElseIsRefusedWithoutAWorld) {
    std::vector<std::uint8_t> cut = piHalvesPng();
    cut.resize(cut.size() / 2);
    const FSSpec text = write("notes.png", {'n', 'o', 't', 'e'});
    const FSSpec broken = write("cut.png", cut);
    FSSpec missing{};
    q7n::fm::makeSpec(root.path() / "gone.png", &missing);
    const struct {
        const char* what;
        const FSSpec* spec;
        OSErr status;
    } cases[] = {
        {"text", &text, 1}, {"cut short", &broken, 1}, {"missing", &missing, 1}, {"no file", nullptr, -50}};
    for (const auto& c : cases) {
        GWorldPtr world = nullptr;
        EXPECT_EQ(ImportGWorldToFile(c.spec, &world), c.status) << c.what;
        EXPECT_EQ(world, nullptr) << c.what;
    }
    EXPECT_EQ(ImportGWorldToFile(&text, nullptr), -50);
}

} // namespace
