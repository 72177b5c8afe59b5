// Planning a whole-board map: the grid over a program's move area, where fields lie in the map,
// and the size rules that choose memory, a file, or a refusal before the stage moves.
#include "editor/globalview/map_making.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "editor/globalview/vr_screen.h"
#include "files/program_file.h"
#include "files/tests/program_fixture.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/controller_flags.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/system/memory_budget.h"
#include "platform/toolbox/file_manager.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using globalview::MapGrid;

// The grid and memory tests place parts by stage position, while the large-file test sets the size
// globals directly. The fixture pins what the answers depend on: the resolution preference, the
// current side and the process memory, which comes from an installed callback instead of the
// machine running the tests. isBigVirtualMap leaves its result in gBigFileSize, and
// isBigVirtualMap_Over2GMessage starts from gBigFileSize and gIsBig, so these globals carry state
// between calls and TearDown clears them.
class MapPlanning : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        usePreferenceRecord();
        prefs::write<SInt32>(kPrefResolution, 200);
        gSide = kSideA;
        residentMiB(100);
    }
    // Runs even when an ASSERT ends a test halfway, so a head-fixed flag or file size set by one
    // case does not reach the next test.
    void TearDown() override {
        q7n::fm::setFreeSpaceQuery({});
        gBigFileSize = 0;
        gIsBig = false;
        gIsHeadFixedType = 0;
        ProgramTest::TearDown();
    }
    // A part placed in the camera field whose stage position is (x, y).
    static OBJ** part(SInt32 x, SInt32 y) {
        OBJ** o = newObj();
        (**o).kind = 1;
        (**o).rect = Rect{100, 100, 140, 160};
        (**o).moveX = x;
        (**o).moveY = y;
        return o;
    }
    // The callback runs after this function has returned, so it captures mib by value. Both memory
    // figures get the same number, and the shift turns MiB into bytes in 64 bits.
    static void residentMiB(std::uint64_t mib) {
        q7n::memory::setMemorySource([mib] {
            return std::optional<q7n::memory::ProcessMemory>(
                q7n::memory::ProcessMemory{mib << 20, mib << 20});
        });
    }
    // The path is ignored, so the answer is the same whichever volume is asked about.
    static void freeDisk(std::uint64_t bytes) {
        q7n::fm::setFreeSpaceQuery(
            [bytes](const std::filesystem::path&) { return std::optional<std::uint64_t>(bytes); });
    }
};

TEST_F(MapPlanning, TheGridCoversTheMoveAreaGrownByAFieldWithTwoMore) {
    struct Case {
        const char* name;
        SInt32 headFixed;
        // Columns are the whole fields in the span plus three: 10000 / 3200 gives 3, so 6 columns,
        // and rows are 5000 / 2400 = 2, so 5. The area starts one field before the smallest
        // position, 10000 - 3200 = 6800, and ends at 6800 + 6 * 3200 = 26000. Head-fixed, it
        // starts at the smallest position itself and nothing is added.
        long frameW, frameH;
        LongRect area;
        long columns, rows;
    };
    // Frames of 640 × 480 pixels at resolution 200 are fields of 3200 × 2400 stage units.
    const Case cases[] = {
        {"two fields apart", 0, 640, 480, {6800, 7600, 26000, 19600}, 6, 5},
        {"head-fixed: exactly one field", 1, 640, 480, {10000, 10000, 13200, 12400}, 1, 1},
        {"a frame of 320 × 240", 0, 320, 240, {8400, 8800, 22800, 17200}, 9, 7},
    };
    part(10000, 10000);
    part(20000, 15000);
    part(15000, 12000)[0]->flags |= kObjFlagHidden; // hidden parts do not count
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gIsHeadFixedType = c.headFixed;
        MapGrid g;
        ASSERT_TRUE(globalview::planMapGrid(c.frameW, c.frameH, &g));
        EXPECT_EQ(g.columns, c.columns);
        EXPECT_EQ(g.rows, c.rows);
        EXPECT_EQ(g.area.left, c.area.left);
        EXPECT_EQ(g.area.top, c.area.top);
        EXPECT_EQ(g.area.right, c.area.right);
        EXPECT_EQ(g.area.bottom, c.area.bottom);
        EXPECT_EQ(g.width, c.columns * c.frameW);
        EXPECT_EQ(g.height, c.rows * c.frameH);
        // Together these three checks allow one value only: two bytes per pixel, rounded up to the
        // next multiple of 16. For 3840 pixels that is 7680, already a multiple.
        EXPECT_EQ(g.rowBytes % 16, 0);
        EXPECT_GE(g.rowBytes, g.width * 2);
        EXPECT_LT(g.rowBytes, g.width * 2 + 16);
        EXPECT_EQ(g.bytes, g.rowBytes * g.height);
    }
}

// The map is 3840 by 2400 pixels and Rect lists top, left, bottom, right. Higher columns move left
// and higher rows move up, so field (0, 0) has its left edge at 3840 - 640 = 3200 and field (5, 4)
// ends at the origin.
TEST_F(MapPlanning, TheFirstFieldIsTheMapsBottomRightCorner) {
    part(10000, 10000);
    part(20000, 15000);
    MapGrid g;
    ASSERT_TRUE(globalview::planMapGrid(640, 480, &g));
    EXPECT_EQ(globalview::mapFieldRect(g, 0, 0), (Rect{1920, 3200, 2400, 3840}));
    EXPECT_EQ(globalview::mapFieldRect(g, 1, 0), (Rect{1920, 2560, 2400, 3200}));
    EXPECT_EQ(globalview::mapFieldRect(g, 5, 4), (Rect{0, 0, 480, 640}));
}

TEST_F(MapPlanning, WithoutMovePointsThereIsNoMap) {
    MapGrid g;
    EXPECT_FALSE(globalview::planMapGrid(640, 480, &g));
    EXPECT_EQ(virtualMapSize(), 0);
    EXPECT_FALSE(isBigVirtualMap());
    EXPECT_EQ(gBigFileSize, 0);
}

TEST_F(MapPlanning, SizeRulesChooseMemoryOrAFile) {
    Rect bounds{0, 0, 480, 640};
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, 16, &bounds, nullptr, nullptr, 0), noErr);
    ScopedValue<GWorldPtr> board(gWorld, world);
    struct Case {
        const char* name;
        SInt32 right, bottom; // the far part's move point; the near one is at (10000, 10000)
        std::uint64_t resident;
        bool big;
    };
    // A span of 44 fields makes 47 columns, 47 * 640 = 30080 pixels; 43 make 46 columns, 29440
    // pixels. Both maps stay far below the memory limit, so width alone decides. In the last two
    // cases the sums are 2000 and 1999 MiB, and reaching 2000 already selects a file.
    const Case cases[] = {
        {"small", 20000, 15000, 100, false},
        // 30,000 pixels wide is 46.875 frames: 47 columns pass the limit.
        {"47 columns", 10000 + 3200 * 44, 15000, 100, true},
        {"46 columns", 10000 + 3200 * 43, 15000, 100, false},
        // A small map (17 MiB), but the process already holds most of the memory: 17 + 250 + resident.
        {"resident memory", 20000, 15000, 1733, true},
        {"just below the memory limit", 20000, 15000, 1732, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parts of the previous case would otherwise stay in the list, and the 47-column far point
        // would widen every later grid.
        model::resetProgramState();
        part(10000, 10000);
        part(c.right, c.bottom);
        residentMiB(c.resident);
        EXPECT_EQ(isBigVirtualMap() != 0, c.big);
        MapGrid g;
        ASSERT_TRUE(globalview::planMapGrid(&g));
        EXPECT_EQ(virtualMapSize(), g.bytes);
        // A file-backed map needs 196 bytes for the header in front of its pixel rows; a map kept
        // in memory leaves the file size at 0.
        EXPECT_EQ(gBigFileSize, c.big ? g.bytes + 196 : 0);
    }
    DisposeGWorld(world);
}

TEST_F(MapPlanning, HugeFilesAreRefusedUnlessTheDiskHoldsThem) {
    struct Case {
        const char* name;
        SInt64 fileSize;
        Boolean allow2G;
        std::uint64_t freeBytes;
        bool refused;
        const char* alert;
    };
    constexpr SInt64 kLimit = 0x7FFF0000;
    // The first case passes with no free disk space at all, so free space matters only above the
    // limit. Without gAllow2G a larger file is refused even when the disk could hold it twice.
    const Case cases[] = {
        {"at the limit", kLimit, true, 0, false, nullptr},
        {"over the limit, disk large enough", kLimit + 1, true, std::uint64_t(kLimit) * 2, false, nullptr},
        {"over the limit, disk too small", std::int64_t(5) << 30, true, std::uint64_t(1) << 30, true,
         "Huge map making memory"},
        {"over the limit, no large files", kLimit + 1, false, std::uint64_t(kLimit) * 2, true,
         "2G Byte exceeded."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter.messages.clear();
        freeDisk(c.freeBytes);
        gBigFileSize = c.fileSize;
        gIsBig = true;
        gAllow2G = c.allow2G;
        EXPECT_EQ(isBigVirtualMap_Over2GMessage() != 0, c.refused);
        // A refusal also clears the plan, so later code finds neither a file size nor a
        // file-backed map.
        EXPECT_EQ(gBigFileSize, c.refused ? 0 : c.fileSize);
        EXPECT_EQ(gIsBig != 0, !c.refused);
        if (c.alert) {
            ASSERT_EQ(presenter.messages.size(), 1u);
            EXPECT_NE(presenter.messages[0].find(c.alert), std::string::npos) << presenter.messages[0];
        } else {
            EXPECT_TRUE(presenter.messages.empty());
        }
    }
}

TEST_F(MapPlanning, ASetNameIsRefusedWhenItsFirstMapNameReaches32Characters) {
    struct Case {
        std::size_t length;
        bool jpeg;
        bool refused;
    };
    // The longest accepted names show what the first map's name adds: 4 characters normally (27 +
    // 4 = 31) and 8 for JPEG (23 + 8 = 31). One more character reaches 32 and is refused.
    const Case cases[] = {{27, false, false}, {28, false, true}, {23, true, false}, {24, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << (c.jpeg ? " jpeg" : ""));
        presenter.messages.clear();
        EXPECT_EQ(globalview::mapSetNameRefused(std::string(c.length, 'b'), c.jpeg), c.refused);
        EXPECT_EQ(alerts("A file name is too long!"), c.refused ? 1 : 0);
    }
}

} // namespace
} // namespace q7n::test
