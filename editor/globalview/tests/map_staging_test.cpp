// The file of a file-backed map while it is scanned: made at its full size, and every frame row in
// its place whether it goes straight to the file or through the staging area.
#include "editor/globalview/map_staging.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor/globalview/vr_screen.h"
#include "files/tests/program_fixture.h"
#include "platform/toolbox/file_manager.h"

namespace q7n::test {
namespace {

namespace fs = std::filesystem;
using globalview::MapStaging;

// Tests here share the globals gIsBig, gBigFileSize and gGVTempRef, through which the open file's
// size and reference pass. They outlive a test, so each one is put back to zero before the base
// fixture's own teardown.
class BigMapFile : public ProgramTest {
protected:
    void TearDown() override {
        // Zero stands for no open file; a test that closes the file itself must zero the reference
        // too, or it would be closed twice.
        if (gGVTempRef != 0) FSClose(gGVTempRef);
        gGVTempRef = 0;
        gIsBig = false;
        gBigFileSize = 0;
        ProgramTest::TearDown();
    }
    FSSpec open(const fs::path& file, std::int64_t rowBytes, std::int64_t height) {
        FSSpec spec{};
        fm::makeSpec(file, &spec);
        gIsBig = true;
        // Both globals are set before OpenBigFile, which is given only the file spec. For 1296
        // bytes by 960 rows the size is 196 + 1244160 = 1244356.
        gBigFileSize = globalview::kMapDataOffset + rowBytes * height;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(OpenBigFile(&spec), noErr);
        return spec;
    }
    static std::vector<std::uint8_t> bytesOf(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>());
    }
};

TEST_F(BigMapFile, TheFileIsMadeAtItsFullSizeWithItsType) {
    fs::create_directories(dir());
    const fs::path file = dir() / "board_vs1";
    // The short older file must be replaced, not merely reopened: the size check below would fail
    // if its length stayed.
    std::ofstream(file) << "an older map";
    open(file, 1296, 960);
    ASSERT_NE(gGVTempRef, 0);
    EXPECT_EQ(fs::file_size(file), 196u + 1296u * 960u);
    OSType type = 0, creator = 0;
    fm::readFinderCodes(file, &type, &creator);
    EXPECT_EQ(type, kVRBigFileType);
}

TEST_F(BigMapFile, RowsLandInTheirPlaceStagedOrDirect) {
    fs::create_directories(dir());
    // Two fields of 4 × 3 pixels side by side, one row of fields: the map is 8 × 3 pixels.
    constexpr std::int64_t kRowBytes = 16, kHeight = 3;
    std::vector<std::vector<std::uint8_t>> files;
    for (bool staging : {true, false}) {
        SCOPED_TRACE(staging ? "staged" : "direct");
        const fs::path file = dir() / (staging ? "staged_vs1" : "direct_vs1");
        open(file, kRowBytes, kHeight);
        {
            // The block ends the life of rows before the file is closed and read back.
            MapStaging rows(gGVTempRef, kRowBytes, kHeight, staging);
            EXPECT_EQ(rows.staged(), staging);
            for (int field = 0; field < 2; ++field)
                for (int y = 0; y < 3; ++y) {
                    std::uint8_t row[8];
                    // Values tell field, row and byte apart within a field: field 0, row 2, byte 7
                    // gives 16 + 16 + 7 = 39.
                    for (int i = 0; i < 8; ++i) row[i] = std::uint8_t(0x10 * (field + 1) + y * 8 + i);
                    // The first field is the map's right half.
                    ASSERT_TRUE(rows.putRow(y, (1 - field) * 4, row, sizeof row));
                }
            EXPECT_FALSE(rows.putRow(3, 0, "xx", 2)) << "past the map";
            EXPECT_EQ(rows.finish(), 0);
        }
        FSClose(gGVTempRef);
        gGVTempRef = 0;
        files.push_back(bytesOf(file));
        ASSERT_EQ(files.back().size(), 196u + 48u);
        EXPECT_EQ(files.back()[196 + 8], 0x10) << "first field, top row, at the right";
        EXPECT_EQ(files.back()[196 + 0], 0x20);
        EXPECT_EQ(files.back()[196 + 2 * 16 + 8 + 7], 0x10 + 16 + 7);
    }
    EXPECT_EQ(files[0], files[1]);
    EXPECT_FALSE(fs::exists("/dev/shm/nameForSM." + std::to_string(::getpid()))) << "the area is unlinked";
}

TEST_F(BigMapFile, AStopWhileTheAreaIsWrittenEndsTheScan) {
    fs::create_directories(dir());
    const std::int64_t rowBytes = 4096, height = 12000; // 46.875 MiB: three pieces
    open(dir() / "big_vs1", rowBytes, height);
    MapStaging rows(gGVTempRef, rowBytes, height, true);
    ASSERT_TRUE(rows.staged());
    std::vector<int> seen;
    EXPECT_EQ(rows.finish([&](int piece, int pieces) {
        // Piece and total are packed into one number, counted from 1: 13 is piece 1 of 3.
        // Returning false at piece 2 makes finish answer -27, and piece 3 is never announced.
        seen.push_back(piece * 10 + pieces);
        return piece < 2;
    }),
              -27);
    EXPECT_EQ(seen, (std::vector<int>{13, 23}));
}

} // namespace
} // namespace q7n::test
