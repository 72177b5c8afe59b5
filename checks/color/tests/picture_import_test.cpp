// Picture import: picture files and clipping files become a world of the picture's own size at
// the screen depth; anything else is refused without a world.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "checks/color/picture_import.h"
#include "files/version_resource.h"
#include "imaging/formats/argb_images.h"
#include "platform/services/machine_info.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/test_support.h"

namespace {

// A 10 x 6 picture, red on its left half and blue on its right.
q7n::codec::ArgbImage piHalves() {
    // The halves meet between columns 4 and 5, so a mirrored import would swap the colours at the
    // sampled points.
    q7n::codec::ArgbImage image(10, 6);
    for (long y = 0; y < 6; ++y)
        for (long x = 0; x < 10; ++x) {
            std::uint8_t* p = image.row(y) + x * 4;
            // Bytes run alpha, red, green, blue. Green is not written here.
            p[0] = 255;
            p[1] = x < 5 ? 255 : 0;
            p[3] = x < 5 ? 0 : 255;
        }
    return image;
}
std::vector<std::uint8_t> piHalvesPng() {
    return *q7n::codec::encodePng(piHalves());
}
std::vector<std::uint8_t> piHalvesJpeg() {
    return *q7n::codec::encodeJpeg(piHalves(), 100);
}
// The picture as a TIFF file, written the way the system writes its own TIFF files.
std::vector<std::uint8_t> piHalvesTiff(const std::filesystem::path& scratch) {
    // A named copy is needed because the buffer below points into its pixels, which must stay
    // alive until the file is written.
    q7n::codec::ArgbImage image = piHalves();
    // vImage_Buffer takes its height before its width: 6 rows of 10 pixels, at 10 * 4 = 40 bytes a
    // row.
    const vImage_Buffer buffer{image.pixels.data(), 6, 10, 40};
    // An expectation rather than an assertion, since gtest's fatal assertions return without a
    // value and cannot stand in a function that returns one.
    EXPECT_EQ(vImageToTiffFile(&buffer, scratch.c_str(), false, true), 0);
    std::ifstream in(scratch, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Whether the world's pixel is red (true) or blue (false) within a small tolerance for lossy
// files; 16- and 32-bit worlds.
bool piIsRed(GWorldPtr world, int h, int v) {
    PixMapHandle pm = GetGWorldPixMap(world);
    // The row stride comes from the pixmap, because a row may be longer than its pixels.
    const auto* row = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) + long(v) * GetPixRowBytes(pm);
    if (GetPixDepth(pm) == 16) {
        // The 16-bit pixel is put together high byte first, so the result does not depend on the
        // byte order of the host.
        const int x = row[h * 2] << 8 | row[h * 2 + 1];
        // The limits match those of the 32-bit branch: 240 >> 3 is 30 and 15 >> 3 is 1.
        return ((x >> 10) & 31) >= 30 && (x & 31) <= 1;
    }
    return row[h * 4 + 1] >= 240 && row[h * 4 + 3] <= 15;
}

struct PictureImportTest : ::testing::Test {
    // Every file a test makes goes under this root, including the scratch TIFF.
    q7n::test::TempRoot root;
    FSSpec write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto file = root.path() / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before makeSpec or an import looks at the file. Empty bytes still create the file.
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
        // The data fork stays empty, so the Finder type and the resource fork are all the importer
        // has to recognise a clipping by.
        EXPECT_EQ(
            q7n::fm::writeFinderCodes(root.path() / name, FOUR_CHAR_CODE("clpp"), FOUR_CHAR_CODE("MACS")),
            noErr);
        // Failure is returned instead of reported, which lets the caller skip on a volume without
        // resource forks.
        return q7n::fm::writeResourceFork(*spec, q7n::files::buildResourceFork(resources)) == noErr;
    }
};

TEST_F(PictureImportTest, APictureFileBecomesAWorldOfItsOwnSizeAtTheScreenDepth) {
    // The three formats hold the same picture, so one set of checks serves them all. The TIFF is
    // first written to a scratch file and its bytes then go through write like the others.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {{"board.png", piHalvesPng()},
                 {"board.tiff", piHalvesTiff(root.path() / "scratch.tiff")},
                 {"board.jpg", piHalvesJpeg()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An encoder that produced nothing would otherwise show up as an import failure.
        ASSERT_FALSE(c.bytes.empty());
        const FSSpec spec = write(c.name, c.bytes);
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
        // The points lie at least three columns from the line between the halves, where lossy
        // compression can mix red and blue, and they touch the first and last rows.
        EXPECT_TRUE(piIsRed(world, 0, 0));
        EXPECT_TRUE(piIsRed(world, 1, 5));
        EXPECT_FALSE(piIsRed(world, 8, 0));
        EXPECT_FALSE(piIsRed(world, 9, 5));
        // The caller owns the imported world and has to dispose it, once for each file.
        DisposeGWorld(world);
    }
}

TEST_F(PictureImportTest, AClippingGivesTheFirstPictureOfItsFork) {
    FSSpec spec{};
    const std::vector<std::uint8_t> png = q7n::codec::withPngMarkRoom(piHalvesPng());
    // The text resource comes first in the fork, so the importer has to look for the PICT type and
    // cannot take the first resource it meets.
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
    // The pointer still holds the world disposed above. Clearing it lets the null check below tell
    // that no new world was stored.
    world = nullptr;
    // noErr alone does not promise a world, so callers have to test the pointer as well.
    EXPECT_EQ(ImportGWorldToFile(&spec, &world), noErr);
    EXPECT_EQ(world, nullptr);
}

TEST_F(PictureImportTest, AnythingElseIsRefusedWithoutAWorld) {
    // Half of the PNG keeps a valid signature but loses the end of the data, so recognising the
    // format is not enough to accept the file.
    std::vector<std::uint8_t> cut = piHalvesPng();
    cut.resize(cut.size() / 2);
    // The name ends in .png but the content is plain text; the extension must not get it accepted.
    const FSSpec text = write("notes.png", {'n', 'o', 't', 'e'});
    const FSSpec broken = write("cut.png", cut);
    FSSpec missing{};
    // The result is not checked, since the file does not exist; the spec is wanted just for naming
    // it.
    q7n::fm::makeSpec(root.path() / "gone.png", &missing);
    // Two kinds of refusal are told apart: status 1 for a file that yields no picture, and -50,
    // the toolbox's parameter error, for a null argument.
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
    // A null place for the result is refused with the parameter error, even though the file itself
    // would have given status 1.
    EXPECT_EQ(ImportGWorldToFile(&text, nullptr), -50);
}

} // namespace
