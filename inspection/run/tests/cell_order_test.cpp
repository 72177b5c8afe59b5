// The next-cell choice of the inspection run on small generated boards: which objects are
// candidates, the integer rules of the shortest-tour choice (equal scores, the Y weight, bad marks
// first, the border rule, its look-ahead and its 64-bit limit, far positions), list order, and
// the distance comparison.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "inspection/run/cell_order.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

// One object of a generated board; `label` names it in the expectations.
struct Placed {
    SInt32 x = 0;
    SInt32 y = 0;
    SInt16 kind = 0;
    UInt32 flags = 0;
    UInt8 finished = 0;
    UInt16 block = 0;
    UInt8 machine = 0;
};

class CellOrderTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        // Separated inspection on, this is machine 1: objects of machine 2 are not ours.
        prefs::write<UInt8>(kPrefSeparatedFlags, 0x2);
        prefs::write<UInt8>(kPrefMachineNumber, 1);
    }
    void TearDown() override {
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }
    std::vector<OBJ**> place(const std::vector<Placed>& board) {
        std::vector<OBJ**> v;
        for (const Placed& p : board) {
            OBJ** o = newObj();
            (**o).moveX = p.x;
            (**o).moveY = p.y;
            (**o).kind = p.kind;
            (**o).flags = p.flags;
            (**o).inspected = p.finished;
            (**o).blockFlags = SInt16(p.block);
            (**o).machineNo = p.machine;
            v.push_back(o);
        }
        return v;
    }
    static int indexOf(const std::vector<OBJ**>& v, OBJ** o) {
        for (std::size_t i = 0; i < v.size(); ++i)
            if (v[i] == o) return int(i);
        return -1;
    }

    ScopedValue<SInt32> factor{gSidePriorityFactor, 1};
};

struct TourCase {
    const char* name;
    int factor;
    LongPoint from;
    LongPoint last; // the cell just inspected
    std::vector<Placed> board;
    int chosen; // index into board, -1 for none
    long score;
};

const SInt32 kOwnZ = SInt32(kOwnZBlockObject);

// Nine candidates in a row, the ninth at the left border of what is left; the row spans a tall
// region (objects far above and below) so that only the X border is near.
std::vector<Placed> rowWithBorderBeyondLookAhead() {
    std::vector<Placed> b;
    for (int k = 10; k <= 17; ++k) b.push_back({8 * k, 0});
    b.push_back({-144, 0});
    // Distinct far scores, so that equal scores drop none of the bounds.
    b.push_back({0, 8000});
    b.push_back({0, -8008});
    b.push_back({8016, 0});
    return b;
}

const std::vector<TourCase>& tourCases() {
    static const std::vector<TourCase> cases = {
        {"NoObjectsNoCell", 1, {0, 0}, {-1, -1}, {}, -1, kNoCell},
        {"OnlyObjectsThatAreNotCandidates",
         1,
         {0, 0},
         {40, 40},
         {{8, 0, 0, kObjFlagHidden},
          {16, 0, 0, 0, 1},
          {24, 0, 0, 0, 0, kObjBlockHidden},
          {32, 0, 0, 0, 0, kObjBlockPending},
          {32, 8, 0, 0, 0, kObjBlockSkipped},
          {40, 40},
          {48, 0, 0, 0, 0, 0, 2},
          {56, 0, kKindBADM, 0, 1}},
         -1,
         kNoCell},
        // Its own-Z block bit and machine number 1 or 0 keep an object a candidate.
        {"CandidatesPastTheExcludedOnes",
         1,
         {0, 0},
         {8, 0},
         {{8, 0}, {16, 0, 0, kObjFlagHidden}, {800, 0, 0, 0, 0, UInt16(kOwnZ), 1}},
         2,
         10000},
        {"EqualScoresCollapseToTheEarliestInListOrder",
         1,
         {0, 0},
         {-1, -1},
         {{0, 80}, {80, 0}, {-80, 0}},
         0,
         100},
        {"WithFactorFourTheXNeighbourPrecedesTheYNeighbour", 4, {0, 0}, {-1, -1}, {{0, 80}, {80, 0}}, 1, 100},
        {"WithFactorOneTheyTieAndListOrderDecides", 1, {0, 0}, {-1, -1}, {{0, 80}, {80, 0}}, 0, 100},
        {"ABadMarkCandidateComesFirst",
         1,
         {0, 0},
         {-1, -1},
         {{8, 0}, {8000, 8000, kKindBADM}, {16, 0}},
         1,
         2000000},
        {"ALoneCandidateIsTakenWhateverItsCost", 1, {0, 0}, {-1, -1}, {{80000, 40000}}, 0, 125000000},
        // Beyond the square root of the score's range the score stays just below "none".
        {"AFarPositionKeepsTheLargestScore", 1, {0, 0}, {-1, -1}, {{800000, 0}}, 0, kNoCell - 1},
        {"GarbledPositionsDoNotWrap",
         4,
         {2147483647, 2147483647},
         {-1, -1},
         {{-2147483647 - 1, 0}, {0, 0}},
         0,
         kNoCell - 1},
        {"BestScoreZeroGivesTheFirstEntry", 1, {0, 0}, {-1, -1}, {{96, 0}, {3, 5}, {-96, 8}}, 1, 0},
        {"ABorderFieldBeatsANearerOne",
         1,
         {0, 0},
         {-1, -1},
         {{88, 0}, {-104, 0}, {800, 800}, {-200, -800}, {0, -800}},
         1,
         169},
        {"OnlyTheFirstEightDistinctScoresAreWeighed",
         1,
         {0, 0},
         {-1, -1},
         rowWithBorderBeyondLookAhead(),
         0,
         100},
        {"TheNinthWinsOnceOneBeforeItIsAnEqualScore",
         1,
         {0, 0},
         {-1, -1},
         [] {
             auto b = rowWithBorderBeyondLookAhead();
             b[1] = {-80, 0}; // same score as the first: dropped, the border entry moves up
             return b;
         }(),
         8,
         324},
        // Five times the best score passes 32 bits: the border entry must still be weighed.
        {"FiveTimesALargeBestScoreIsComparedIn64Bits",
         1,
         {0, 0},
         {-1, -1},
         {{168000, 0}, {-168008, 0}, {0, 320000}, {0, -320008}, {336000, 0}},
         1,
         441042001},
    };
    return cases;
}

TEST_F(CellOrderTest, ShortestTourChoiceFollowsItsIntegerRules) {
    for (const TourCase& c : tourCases()) {
        SCOPED_TRACE(c.name);
        model::resetProgramState();
        gSidePriorityFactor = c.factor;
        const std::vector<OBJ**> objs = place(c.board);
        LongPoint cell = c.last;
        OBJ** cellObj = nullptr;
        const long score = getNextInspectPos_TSP(getHeadObj(), &cell, &cellObj, c.from);
        EXPECT_EQ(score, c.score);
        EXPECT_EQ(indexOf(objs, cellObj), c.chosen);
        if (c.chosen < 0) {
            EXPECT_EQ(cell.h, c.last.h) << "nothing chosen leaves the last cell";
            EXPECT_EQ(cell.v, c.last.v);
        } else {
            EXPECT_EQ(cell.h, c.board[std::size_t(c.chosen)].x);
            EXPECT_EQ(cell.v, c.board[std::size_t(c.chosen)].y);
        }
    }
    model::resetProgramState();
}

// Visiting a whole board cell by cell from the last chosen cell: every cell once, none left out,
// and no cell chosen twice although several objects share it.
TEST_F(CellOrderTest, ATourFromCellToCellVisitsEveryCellOnce) {
    std::vector<Placed> board;
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 7; ++col)
            for (int twin = 0; twin < 2; ++twin) board.push_back({col * 4000, row * 3000});
    const std::vector<OBJ**> objs = place(board);
    std::vector<int> visits(board.size() / 2, 0);
    LongPoint cell{-1, -1};
    for (int step = 0; step < 100; ++step) {
        OBJ** cellObj = nullptr;
        if (getInspectAutoPendPos(getHeadObj(), &cell, &cellObj) == kNoCell) break;
        ASSERT_NE(cellObj, nullptr);
        for (OBJ** o : objs)
            if ((**o).moveX == cell.h && (**o).moveY == cell.v) (**o).inspected = 1;
        ++visits[std::size_t(indexOf(objs, cellObj) / 2)];
    }
    for (std::size_t i = 0; i < visits.size(); ++i) EXPECT_EQ(visits[i], 1) << "cell " << i;
}

TEST_F(CellOrderTest, ListOrderTakesTheFirstObjectStillToInspect) {
    const std::vector<OBJ**> objs = place({{8, 0, 0, 0, 1},
                                           {16, 0, 0, kObjFlagHidden},
                                           {24, 0, 0, 0, 0, kObjBlockSkipped},
                                           {800, 0},
                                           {900, 0},
                                           {800, 0}});
    LongPoint cell{-1, -1};
    OBJ** cellObj = nullptr;
    EXPECT_EQ(getNextInspectPos2(getHeadObj(), &cell, &cellObj), 1);
    EXPECT_EQ(cellObj, objs[3]);
    EXPECT_EQ(cell.h, 800);
    // The pending move's choice skips the cell just taken, and only that.
    EXPECT_EQ(getInspectManuPendPos(getHeadObj(), &cell, &cellObj), 1);
    EXPECT_EQ(cellObj, objs[4]);
    EXPECT_EQ(getNoInspectArea(), objs[3]);
    for (OBJ** o : objs) (**o).inspected = 1;
    EXPECT_EQ(getNextInspectPos2(getHeadObj(), &cell, &cellObj), kNoCell);
    EXPECT_EQ(getNoInspectArea(), nullptr);
}

TEST_F(CellOrderTest, TheNoInspectAreaIsAnObjectOfThisMachine) {
    const std::vector<OBJ**> objs = place({{8, 0, 0, 0, 0, 0, 2}, {16, 0, 0, 0, 0, 0, 1}});
    EXPECT_EQ(getNoInspectArea(), objs[1]);
    prefs::write<UInt8>(kPrefSeparatedFlags, 0);
    EXPECT_EQ(getNoInspectArea(), objs[0]) << "without separated inspection every object is ours";
}

TEST_F(CellOrderTest, ComparisonsOrderByScoreThenListOrderAndByTruncatedDistance) {
    struct EntryCase {
        TSPEntry a, b;
        int sign;
    } entries[] = {
        {{0, 0, 0, 5, 2}, {0, 0, 0, 7, 1}, -1},          {{0, 0, 0, 7, 1}, {0, 0, 0, 5, 2}, 1},
        {{0, 0, 0, 5, 1}, {0, 0, 0, 5, 2}, -1},          {{0, 0, 0, 5, 2}, {0, 0, 0, 5, 2}, 0},
        {{0, 0, 0, 2147483646, 1}, {0, 0, 0, -5, 1}, 1},
    };
    for (const auto& e : entries) EXPECT_EQ(TSPsort(&e.a, &e.b), e.sign) << e.a.score << " " << e.b.score;

    ScopedValue<LongPoint> stage{realPos, LongPoint{100, 100}};
    // 5.83 and 5.0 are both 5 once truncated; 7.07 is farther.
    const std::vector<OBJ**> objs = place({{105, 103}, {105, 100}, {95, 95}});
    EXPECT_EQ(xysort(&objs[0], &objs[1]), 0);
    EXPECT_EQ(xysort(&objs[1], &objs[2]), -1);
    EXPECT_EQ(xysort(&objs[2], &objs[0]), 1);
    std::vector<OBJ**> sorted{objs[2], objs[0], objs[1]};
    std::qsort(sorted.data(), sorted.size(), sizeof(OBJ**), xysort);
    EXPECT_EQ(sorted.back(), objs[2]);
}

} // namespace
} // namespace q7n::test
