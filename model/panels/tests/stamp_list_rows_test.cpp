// The stamp list's rows and the only-selected-stamps mode on small boards of sides A and B.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/variation_menu.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/objects/undo.h"
#include "model/panels/stamp_list_rows.h"
#include "model/stamps/tests/stamp_fixture.h"

namespace q7n::test {
namespace {

using model::StampListRow;

class StampListRows : public StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        gSide = kSideA;
        gIsEuroOnlyStampMode = 0;
    }
    void TearDown() override {
        gIsEuroOnlyStampMode = 0;
        StampTest::TearDown();
    }
    static bool hidden(OBJ** o) { return ((**o).flags & kObjFlagHidden) != 0; }
    static bool modeMark(OBJ** o) { return ((**o).flags & kObjFlagHiddenForMoment) != 0; }
    static void group(std::initializer_list<OBJ**> members, SInt16 number) {
        for (OBJ** m : members) {
            (**m).groupNo = number;
            (**m).groupSubNo = 1;
        }
    }
};

TEST_F(StampListRows, TwoSelectedStampsShowOnlyTheirObjectsAndWholeGroups) {
    stamp(1, "R1");
    stamp(2, "R2");
    stamp(3, "R3");
    OBJ** a1 = placed(kSideA, 1);
    OBJ** a3 = placed(kSideA, 3);
    // A group instance on side A whose first member uses stamp 2.
    OBJ** g2 = placed(kSideA, 2);
    OBJ** g3 = placed(kSideA, 3);
    group({g2, g3}, 4);
    // Hidden before the mode; with undo off it is no deleted object waiting for undo.
    const UInt8 savedUndo = undoswitch;
    undoswitch = 0;
    OBJ** before = placed(kSideA, 3);
    (**before).flags |= kObjFlagHidden;
    OBJ** marker = placed(kSideA, 0, -1);
    OBJ** b1 = placed(kSideB, 1);
    OBJ** b3 = placed(kSideB, 3);

    auto rows = model::buildStampRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].ttl, 2); // the hidden one is left out when the panel opens
    int mapUpdates = 0;
    hooks::Hooks<files::VariationShellHooks>::Scoped restore;
    q7n::test::BoardDisplayRecorder boardDisplay;
    boardDisplay.onUpdateMap = [&] { ++mapUpdates; };

    const long shown = model::OnlySelectedStamp(rows, {0, 1});
    EXPECT_EQ(shown, 3); // a1, g2 and b1
    EXPECT_TRUE(rows[0].sel && rows[1].sel && !rows[2].sel);
    for (OBJ** o : {a1, g2, g3, b1, marker}) EXPECT_FALSE(hidden(o));
    for (OBJ** o : {a3, b3}) EXPECT_TRUE(hidden(o) && modeMark(o));
    EXPECT_TRUE(hidden(before));
    EXPECT_FALSE(modeMark(before));
    EXPECT_EQ(mapUpdates, 1);

    // Choosing the same rows again switches them off: everything the mode hid comes back.
    EXPECT_EQ(model::OnlySelectedStamp(rows, {0, 1}), 0);
    for (OBJ** o : {a1, a3, g2, g3, b1, b3}) EXPECT_FALSE(hidden(o) || modeMark(o));
    EXPECT_TRUE(hidden(before));
    EXPECT_FALSE(rows[0].sel || rows[1].sel);
    undoswitch = savedUndo;
}

TEST_F(StampListRows, AStampNobodyUsesShowsNothing) {
    stamp(1, "R1");
    stamp(2, "unused");
    OBJ** a1 = placed(kSideA, 1);
    auto rows = model::buildStampRows();
    EXPECT_EQ(rows[1].ttl, 0);
    EXPECT_EQ(model::OnlySelectedStamp(rows, {1}), 0);
    EXPECT_FALSE(rows[1].sel);
    EXPECT_FALSE(hidden(a1));
}

TEST_F(StampListRows, CountsAndTheNgColour) {
    stamp(1, "R1");
    std::vector<OBJ**> objs;
    for (int i = 0; i < 7; ++i) objs.push_back(placed(kSideA, 1));
    for (int i = 0; i < 6; ++i) (**objs[std::size_t(i)]).flags |= kObjFlagNG;
    (**objs[0]).flags |= kObjFlagHidden;
    placed(kSideB, 1); // another side does not count

    auto rows = model::buildStampRows();
    EXPECT_EQ(rows[0].ttl, 6);
    EXPECT_EQ(rows[0].ng, 5);
    model::recountStampRows(rows);
    EXPECT_EQ(rows[0].ttl, 7);
    EXPECT_EQ(rows[0].ng, 5); // a hidden NG object counts only while the mode is on
    gIsEuroOnlyStampMode = 1;
    model::recountStampRows(rows);
    EXPECT_EQ(rows[0].ng, 6);
    EXPECT_TRUE(model::stampRowNgIsRed(rows[0], model::kStampListDefaultNgLimit));
    EXPECT_FALSE(model::stampRowNgIsRed(rows[0], 9));
}

TEST_F(StampListRows, ASearchedNameIsRememberedOnce) {
    std::vector<std::string> recent;
    for (const char* name : {"R1", "R2", "R1"}) model::rememberSearch(recent, name);
    EXPECT_EQ(recent, (std::vector<std::string>{"R1", "R2"}));
}

TEST_F(StampListRows, PackRowsShowWhetherTheyFollowTheirParents) {
    OBJ** pack = stamp(1, "P", kKindPACK);
    setPackChildren(pack, {"R1"});
    stamp(2, "R1");
    auto rows = model::buildStampRows();
    EXPECT_EQ(rows[0].packFlag, 1);
    EXPECT_EQ(rows[0].type, "PACK");
    EXPECT_EQ(rows[1].packFlag, 0);
}

} // namespace
} // namespace q7n::test
