// The robot layout's steps built from a program's objects: one row per cell in key order, NG
// marks, rows appended, dropped and rebuilt as the cells change, and the pictures kept across a
// reopening of the program.
#include "editor/globalview/robo_steps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/program_file.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {
namespace {

namespace fs = std::filesystem;
using globalview::RoboStepRow;
using globalview::RoboStepTable;

// Stands in for the window's table and keeps the arguments of each call in order, so that a test
// can compare the whole sequence of selections and scrolls and not just the last state.
struct RecordingView final : globalview::RoboStepView {
    void reloadData() override { ++reloads; }
    void showSelection(const std::vector<int>& rows) override { shown.push_back(rows); }
    void scrollToRow(int row) override { scrolled.push_back(row); }
    int reloads = 0;
    std::vector<std::vector<int>> shown;
    std::vector<int> scrolled;
};

// The table is given a bare pointer to the view. The view is declared after the table and so is
// destroyed before it, which is why TearDown resets the table while the view still exists.
class RoboStepsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        program = root.path() / "boards" / "board.q7n";
        fs::create_directories(program.parent_path());
        // The temporary stream closes at the end of the statement, so the file is on disk before
        // makeSpec is asked for it.
        std::ofstream(program) << "program";
        ASSERT_EQ(fm::makeSpec(program, &gFs), noErr);
        // Made after gFs names the program, because the table finds its database folder from that.
        // Being optional, it can be ended and made again within a test to act out a reopening.
        table.emplace();
        table->addView(&view);
    }
    void TearDown() override {
        table.reset();
        gFs = FSSpec{};
        // The board world is global and outlives the fixture. Left in place, it would be taken
        // over by the next test's first grab.
        if (gWorld != nullptr) {
            DisposeGWorld(gWorld);
            gWorld = nullptr;
        }
        StoreTest::TearDown();
    }

    // An object placed in the camera field whose stage position is (x, y), as the board view
    // places one.
    OBJ** place(SInt32 x, SInt32 y) {
        OBJ** o = newObj();
        (**o).kind = 1;
        (**o).rect = Rect{10, 10, 40, 60};
        (**o).moveX = x;
        (**o).moveY = y;
        return o;
    }
    // Joins step and name so that one comparison checks numbering, object count and position: "3
    // [2] 500,300" is step 3 with two objects in the cell at (500, 300).
    std::vector<std::string> names() const {
        std::vector<std::string> v;
        for (const RoboStepRow& r : table->rows()) v.push_back(std::to_string(r.step) + " " + r.name);
        return v;
    }
    // A board world of one grey level, as a grab leaves it.
    void grabbed(UInt8 level) {
        if (gWorld == nullptr) {
            Rect bounds{0, 0, 48, 64};
            ASSERT_EQ(NewGWorld(&gWorld, 32, &bounds, nullptr, nullptr, 0), noErr);
        }
        PixMapHandle pm = GetGWorldPixMap(gWorld);
        // The top two bits of a PixMap's rowBytes are flags and must be masked off before it
        // serves as a row length. Rows are then stepped by this length, which may exceed the 64 *
        // 4 = 256 bytes of pixels.
        const long rowBytes = (**pm).rowBytes & 0x3FFF;
        for (int y = 0; y < 48; ++y) {
            auto* p = reinterpret_cast<UInt8*>((**pm).baseAddr) + y * rowBytes;
            for (int x = 0; x < 64; ++x, p += 4) {
                // The 32-bit pixel holds alpha first, then red, green and blue; three equal
                // channels give a grey that can be checked from any one of them.
                p[0] = 0xFF;
                p[1] = p[2] = p[3] = level;
            }
        }
    }
    // Answers -1 when the row has no image or no bitmap, which no grey from 0 to 255 can equal.
    // Green stands for the grey, the test pictures having equal channels.
    static int centreGrey(const RoboStepRow& r) {
        auto bitmap = r.image ? r.image->lockFocusBitmap() : nullptr;
        if (!bitmap) return -1;
        std::uint8_t px[4];
        bitmap->rgbaAt(bitmap->pixelsWide() / 2, bitmap->pixelsHigh() / 2, px);
        return px[1];
    }

    fs::path program;
    std::optional<RoboStepTable> table;
    RecordingView view;
};

TEST_F(RoboStepsTest, OneRowPerCellInUnsignedKeyOrder) {
    place(500, 300);
    place(100, 200);
    place(500, 300);
    place(100, -50); // negative y: just below (100, 0)
    table->updateRoboTypeTable();
    // Four objects make three rows, the two at (500, 300) sharing one. The negative y has to come
    // before 200: a low half of 0xFFFFFFCE beside an unchanged x would sort after it.
    EXPECT_EQ(names(), (std::vector<std::string>{"1 [1] 100,-50", "2 [1] 100,200", "3 [2] 500,300"}));
    const RoboStepRow& shared = table->rows()[2];
    EXPECT_EQ(shared.stampName, "3:[2]");
    EXPECT_EQ(globalview::imageUID(shared), "3:[2]");
    EXPECT_EQ(shared.xy, globalview::cellKey(500, 300));
    EXPECT_EQ(shared.hasImage, 0);
    EXPECT_TRUE(table->selection().empty()) << "a first build appends to the empty table";
    EXPECT_TRUE(fs::is_directory(program.parent_path() / "board_DB"));
}

TEST_F(RoboStepsTest, ACellWithAnNGObjectIsMarkedAtTheNextBuild) {
    OBJ** good = place(100, 100);
    OBJ** first = place(200, 100);
    OBJ** second = place(200, 100);
    table->updateRoboTypeTable();
    struct Case {
        const char* name;
        OBJ** ng;
        int flag100, flag200;
    };
    const Case cases[] = {
        {"first object of the cell NG", first, 0, 2},
        {"last object of the cell NG", second, 0, 2},
        {"alone in its cell", good, 2, 0},
        {"nothing NG", nullptr, 0, 0},
    };
    // The cells stay the same throughout, so the update must refresh marks without a row being
    // added or dropped. The last case shows that a mark set by the case before is taken away
    // again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (OBJ** o : {good, first, second}) (**o).flags &= ~UInt32(kObjFlagNG);
        if (c.ng) (**c.ng).flags |= kObjFlagNG;
        table->updateRoboTypeTable();
        ASSERT_EQ(table->rows().size(), 2u);
        EXPECT_EQ(table->rows()[0].flag, c.flag100);
        // frameAtt follows the flag at half its value: 2 gives 1, 0 gives 0.
        EXPECT_EQ(table->rows()[0].frameAtt, c.flag100 / 2);
        EXPECT_EQ(table->rows()[1].flag, c.flag200);
        EXPECT_EQ(table->rows()[1].frameAtt, c.flag200 / 2);
    }
}

TEST_F(RoboStepsTest, NewCellsAreAppendedAndCellsGoneDropTheirRows) {
    for (int i = 1; i <= 5; ++i) place(i * 100, 0);
    table->updateRoboTypeTable();
    ASSERT_EQ(table->rows().size(), 5u);
    const int firstVersion = table->rows()[0].version;

    place(900, 0);
    place(50, 0); // sorts before every row, still appended
    table->updateRoboTypeTable();
    // The appended cells are in key order among themselves: 50 becomes step 6 and 900 step 7,
    // although 900 was placed first.
    EXPECT_EQ(names(), (std::vector<std::string>{"1 [1] 100,0", "2 [1] 200,0", "3 [1] 300,0", "4 [1] 400,0",
                                                 "5 [1] 500,0", "6 [1] 50,0", "7 [1] 900,0"}));
    EXPECT_EQ(table->rows()[0].version, firstVersion) << "kept rows are not made again";
    EXPECT_GT(table->rows()[5].version, firstVersion);

    // Hiding every object of a cell drops its row; the others keep their numbers.
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o))
        if ((**o).moveX == 300) (**o).flags |= kObjFlagHidden;
    table->updateRoboTypeTable();
    // Step 3 leaves a gap, so from here on a row's index and its step number differ: step 4 is at
    // index 2.
    EXPECT_EQ(names(), (std::vector<std::string>{"1 [1] 100,0", "2 [1] 200,0", "4 [1] 400,0", "5 [1] 500,0",
                                                 "6 [1] 50,0", "7 [1] 900,0"}));
    EXPECT_EQ(table->updateCheckArray().size(), 6u);

    // The same number of cells in other places rebuilds from 1.
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o))
        if ((**o).moveX == 900) (**o).moveX = 1000;
    table->updateRoboTypeTable();
    EXPECT_EQ(names(), (std::vector<std::string>{"1 [1] 50,0", "2 [1] 100,0", "3 [1] 200,0", "4 [1] 400,0",
                                                 "5 [1] 500,0", "6 [1] 1000,0"}));
    EXPECT_EQ(table->selection(), std::vector<int>{0});

    // No visible object empties the table.
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) (**o).flags |= kObjFlagHidden;
    table->updateRoboTypeTable();
    EXPECT_TRUE(table->rows().empty());
    EXPECT_TRUE(table->updateCheckArray().empty());
}

TEST_F(RoboStepsTest, SelectionByPositionAndByIndex) {
    place(100, 100);
    place(200, 100);
    place(300, 100);
    table->updateRoboTypeTable();
    // Forgets what the build itself reported, so the comparison below sees just the calls made
    // here.
    view.shown.clear();

    const LongPoint second{200, 100};
    table->selectRoboTypeTable(&second);
    EXPECT_EQ(table->selection(), std::vector<int>{1});
    EXPECT_EQ(view.scrolled.back(), 1);
    const LongPoint nowhere{250, 100};
    table->selectRoboTypeTable(&nowhere);
    EXPECT_EQ(table->selection(), std::vector<int>{1}) << "no row there: the selection stays";
    table->selectRoboTypeTable(nullptr);
    EXPECT_EQ(table->selection(), std::vector<int>{0});
    // Two entries for three calls: the position without a row did not reach the view at all.
    EXPECT_EQ(view.shown, (std::vector<std::vector<int>>{{1}, {0}}));
    // Three rows have the indices 0 to 2, so 3 is the first one refused.
    EXPECT_FALSE(table->selectRoboTypeTable_index(3));

    table->setSelection({2, 0, 7});
    EXPECT_EQ(table->selection(), (std::vector<int>{0, 2})) << "rows past the end are dropped";
}

TEST_F(RoboStepsTest, TheFirstGrabOfEachStepIsShownAgainAfterReopening) {
    place(100, 100);
    place(200, 100);
    place(300, 100);
    table->updateRoboTypeTable();
    const int placeholder = centreGrey(table->rows()[0]);
    EXPECT_EQ(placeholder, 0xD3);

    grabbed(0x40);
    // The head object is the first one placed, at (100, 100), so its grab goes to row 0. The
    // overload taking a position finds row 1 below.
    table->setRoboTypeImage(getHeadObj());
    grabbed(0x80);
    const LongPoint second{200, 100};
    table->setRoboTypeImage(&second);
    EXPECT_EQ(centreGrey(table->rows()[0]), 0x40);
    EXPECT_EQ(centreGrey(table->rows()[1]), 0x80);
    // A second visit before the next build shows the newer grab; the store keeps the first.
    grabbed(0xC0);
    table->setRoboTypeImage(getHeadObj());
    EXPECT_EQ(centreGrey(table->rows()[0]), 0xC0);

    // The program is reopened: the table closes the database with the program and builds again.
    table.reset();
    table.emplace();
    table->updateRoboTypeTable();
    ASSERT_EQ(table->rows().size(), 3u);
    EXPECT_EQ(table->rows()[0].hasImage, 1);
    EXPECT_EQ(centreGrey(table->rows()[0]), 0x40);
    EXPECT_EQ(table->rows()[1].hasImage, 1);
    EXPECT_EQ(centreGrey(table->rows()[1]), 0x80);
    EXPECT_EQ(table->rows()[2].hasImage, 0);
    EXPECT_EQ(centreGrey(table->rows()[2]), placeholder);
    // A step that has its stored picture keeps it on later visits.
    grabbed(0x20);
    // Unlike the second visit above, this row was built with hasImage 1, and that makes the table
    // ignore the new grab of 0x20.
    table->setRoboTypeImage(getHeadObj());
    EXPECT_EQ(centreGrey(table->rows()[0]), 0x40);
}

TEST_F(RoboStepsTest, AnotherProgramClosesTheDatabaseAndBuildsAtTheNextCall) {
    place(100, 100);
    grabbed(0x40);
    table->updateRoboTypeTable();
    table->setRoboTypeImage(getHeadObj());
    ASSERT_TRUE(table->store().isOpen());

    const fs::path other = program.parent_path() / "other.q7n";
    std::ofstream(other) << "program";
    ASSERT_EQ(fm::makeSpec(other, &gFs), noErr);
    // The first call after gFs changes just closes the old store and empties the rows; a second
    // call is needed to build. The objects are untouched, so the one cell comes back.
    table->updateRoboTypeTable();
    EXPECT_FALSE(table->store().isOpen());
    EXPECT_TRUE(table->rows().empty());
    table->updateRoboTypeTable();
    ASSERT_EQ(table->rows().size(), 1u);
    EXPECT_EQ(table->rows()[0].hasImage, 0) << "the other program's database has no picture";
    // The first program's pictures stay on disk in its own folder.
    EXPECT_TRUE(fs::is_regular_file(program.parent_path() / "board_DB" / globalview::kCellImageFileName));
}

TEST_F(RoboStepsTest, ADamagedDatabaseShowsPlaceholders) {
    place(100, 100);
    // The folder is made by hand so that the damaged file is in place before the table first opens
    // its database.
    fs::create_directories(program.parent_path() / "board_DB");
    const fs::path db = program.parent_path() / "board_DB" / globalview::kCellImageFileName;
    std::ofstream(db, std::ios::binary) << std::string(2048, '\x7f');
    table->updateRoboTypeTable();
    ASSERT_EQ(table->rows().size(), 1u);
    EXPECT_EQ(table->rows()[0].hasImage, 0);
    grabbed(0x40);
    table->setRoboTypeImage(getHeadObj());
    EXPECT_EQ(centreGrey(table->rows()[0]), 0x40) << "the grab is shown though it cannot be stored";
    // The unchanged size shows that the unreadable file was neither replaced by a new database nor
    // added to.
    EXPECT_EQ(fs::file_size(db), 2048u);
}

// The keyword may stand anywhere in the text, as "100,2" does inside "[2] 100,200". One longer
// than the text cannot match.
TEST(RoboStepSearch, KeywordMatchIgnoresCase) {
    EXPECT_TRUE(RoboStepTable::keywordMatchSearch("[2] 100,200", "100,2"));
    EXPECT_TRUE(RoboStepTable::keywordMatchSearch("Step Ten", "step t"));
    EXPECT_FALSE(RoboStepTable::keywordMatchSearch("Step", "steps"));
}

} // namespace
} // namespace q7n::test
