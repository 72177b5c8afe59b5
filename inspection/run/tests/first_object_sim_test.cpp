// Whole boards through the step machine and the first-object phase with the real field order and
// stage moves, queues and end of the board on the simulated controller board, the parts taught on
// the generated board and judged by the run's own judgement (an NG is a part missing from the
// board the camera shows). The block list of the board view is a recording double; every capture
// at a move point moves the simulated stage; the markers of a side, their search, the position aid, the
// target frames and the last board's results are the run's own. Shown: a board whose master marker is not
// found ends right after it; a board that shows its other side is inspected with that side's
// program; a board NG on both sides
// stops with the side it started on (or ends as NG when the preference asks); a bad mark found
// before its block skips the block and leaves no NG; 1,100 target-frame judges are all judged and
// the board ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "camera/field_capture.h"
#include "camera/shell_port.h"
#include "inspection/board_view_port.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/markers/marker_search.h"
#include "inspection/run/first_object.h"
#include "inspection/run/step_machine.h"
#include "inspection/run/tests/taught_board.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "machine/machine_hooks.h"
#include "machine/stage_moves.h"
#include "machine/tests/board_safety_fixture.h"
#include "model/model.h"
#include "model/objects/obj_lists.h"
#include "model/settings/sys_config.h"
#include "platform/system/memory_budget.h"
#include "sim/stage_sim.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

constexpr UInt32 kFirstSimNG = 0x8;

class FirstObjectSimTest : public TaughtBoardTest {
protected:
    q7n::test::CommandButtonsStandIn commandRow;
    void SetUp() override {
        TaughtBoardTest::SetUp();

        // The end of a board as the application's result display sees it.
        inspection::shellPort().showBoardEnd = [this](const inspection::BoardResult&) { ++ends; };
        // A field the stage reached is recorded where the field capture reports it.
        camera::shellPort().addPostionCorrespondence = [this](LongPoint, LongPoint target) {
            visited.push_back(target);
        };
        commandRow.onCommandJob = [] { return short(6); };
    }
    // A part of a side at its place k of the field (x, y).
    OBJ** add(long onSide, SInt16 kind, long x, long y, SInt16 block = 0, int k = 0) {
        SideScope s(onSide);
        OBJ** o = part(LongPoint{SInt32(x), SInt32(y)}, place(k));
        (**o).kind = kind;
        (**o).blockNo = block;
        return o;
    }
    // Teaches both sides on the good board, then shows the board with the parts given missing.
    void teachBoard(const std::set<OBJ**>& missing = {}) {
        teach(getHeadObjSide(kSideA));
        teach(getHeadObjSide(kSideB));
        visited.clear();
        showBoard(missing);
    }
    // Ticks until the run has nothing more to do or the board has ended; false when the limit was
    // reached first.
    bool runToEnd(int limit = 40) {
        for (int n = 0; n < limit; ++n)
            if (!checkingObj(nullptr, 6) || ends != 0) return true;
        return false;
    }
    static bool judgedAll(const std::vector<OBJ**>& objs) {
        return std::all_of(objs.begin(), objs.end(), [](OBJ** o) { return judgements(o) != 0; });
    }

    hooks::Hooks<inspection::ShellPort>::Scoped runShellScope;
    hooks::Hooks<machine::ShellHooks>::Scoped uiShellScope;
    // The moves hand their fields to the global views, as while a cell-image record is loaded.
    ScopedValue<bool> recordLoaded{camera::gCellImageRecordLoaded, true};
    ScopedValue<SInt16> contFlag{runContFlag, 1};
    ScopedValue<SInt32> brevanderCount{gBrevanderblockRunCount, 0};
    ScopedValue<SInt16> tries{gTryCount, 0};
    ScopedValue<long> pendProm{gPendProm, 0};
    ScopedValue<SInt32> hiSpeed{myConfig[kConfigHiSpeed], 0};
    ScopedValue<SInt32> tour{myConfig[kConfigShortestTour], 0};
    ScopedValue<long> side{gSide, kSideA};
    ScopedValue<SInt32> cleared{clearFinshed, 0};
    ScopedValue<MarkerRec*> currentMarkers{mkp, &::marker[0]};

    // The error alerts of the side check ("The board does not show side A." ...).
    std::vector<std::string> sideCheckAlerts() const {
        std::vector<std::string> out;
        for (const auto& a : up.alerts)
            if (a.starts_with("error: The board")) out.push_back(a);
        return out;
    }

    std::vector<LongPoint> visited;
    int ends = 0;
};

// The generated board shows no marker. With the preference that passes such a board over, the
// master's failed search makes the board NG, and it ends right after the master: the second marker
// is not sought and no field is judged.
TEST_F(FirstObjectSimTest, ABoardWhoseMasterIsNotFoundEndsRightAfterIt) {
    prefs::write<UInt16>(2066, 1);
    OBJ** master = add(kSideA, kKindMarker1, 2000, 2000);
    add(kSideA, kKindMarker2, 30000, 20000);
    {
        SideScope s(kSideA);
        ASSERT_NE(newBlockMarker(master), nullptr);
    }
    MarkerRec& rec = markers::blockMarkerOf(master)->marker;
    markers::setField<SInt32>(rec, kMarkerX, 2000);
    markers::setField<SInt32>(rec, kMarkerY, 2000);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(ends, 1);
    ASSERT_EQ(visited.size(), 1u);
    EXPECT_EQ(visited[0].h, 2000);
    EXPECT_TRUE((**master).flags & kFirstSimNG);
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) EXPECT_EQ(judgements(o), 0);
}

TEST_F(FirstObjectSimTest, AWrongSideFlipsAndTheOtherSidesProgramRuns) {
    OBJ** checkA = add(kSideA, 128, 36000, 1000);
    std::vector<OBJ**> sideA{add(kSideA, kKindRECT, 38000, 4000), add(kSideA, kKindRECT, 42000, 4000)};
    OBJ** checkB = add(kSideB, 129, 36500, 1500);
    std::vector<OBJ**> sideB{add(kSideB, kKindRECT, 39000, 5000), add(kSideB, kKindRECT, 43000, 5000),
                             add(kSideB, kKindRECT, 43000, 6500)};
    // The board shows its side B: side A's check finds nothing where it was taught.
    teachBoard({checkA});
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(gSide, kSideB);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(judgedAll(sideB));
    for (OBJ** o : sideA) EXPECT_EQ(judgements(o), 0);
    EXPECT_EQ(judgements(checkA), 1);
    EXPECT_EQ(judgements(checkB), 1);
    for (OBJ** o : sideB) EXPECT_FALSE(isNG(o)) << "side B is whole";
    EXPECT_EQ(visited.back().v, 6500) << "the stage went to side B's fields";
    EXPECT_TRUE(sideCheckAlerts().empty());
}

TEST_F(FirstObjectSimTest, NGOnBothSidesRestoresTheStartingSide) {
    struct Case {
        const char* name;
        SInt16 endAsNG;
        int ends;
        bool messageShown;
    } cases[] = {{"stop with the message", 0, 0, true}, {"end the board as NG", 0x20, 1, false}};
    for (const Case& c : cases) {
        model::resetProgramState();
        up.alerts.clear();
        ends = 0;
        gSide = kSideA;
        runContFlag = 1;
        prefs::write<SInt16>(2066, c.endAsNG);
        OBJ** checkA = add(kSideA, 128, 36000, 1000);
        OBJ** objA = add(kSideA, kKindRECT, 38000, 4000);
        OBJ** checkB = add(kSideB, 129, 36500, 1500);
        OBJ** objB = add(kSideB, kKindRECT, 39000, 5000);
        // Neither side's check finds its part: the board shows neither side.
        teachBoard({checkA, checkB});
        ASSERT_TRUE(runToEnd()) << c.name;
        EXPECT_EQ(gSide, kSideA) << c.name;
        EXPECT_EQ(runContFlag, 0) << c.name;
        EXPECT_EQ(ends, c.ends) << c.name;
        EXPECT_EQ(judgements(checkA), 1) << c.name;
        EXPECT_EQ(judgements(checkB), 1) << c.name;
        EXPECT_EQ(judgements(objA) + judgements(objB), 0) << c.name << ": no field was inspected";
        if (c.messageShown)
            EXPECT_EQ(up.alerts, (std::vector<std::string>{"error: The board does not show side A."}))
                << c.name;
        else
            EXPECT_TRUE(up.alerts.empty()) << c.name;
    }
}

TEST_F(FirstObjectSimTest, ABadMarkFoundSkipsItsBlockWithoutNG) {
    prefs::write<UInt8>(1826, 0x4);
    OBJ** mark = add(kSideA, kKindBADM, 37000, 3000, 7);
    add(kSideA, kKindMarker1, 37500, 3000, 7);
    std::vector<OBJ**> block{add(kSideA, kKindRECT, 40000, 3000, 7), add(kSideA, kKindRECT, 43000, 3000, 7)};
    // The mark is painted on this board where it was taught clear.
    teachBoard({mark});
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(judgements(mark), 1);
    for (OBJ** o : block) {
        EXPECT_EQ(judgements(o), 0) << "nothing of the block is judged";
        EXPECT_NE((**o).blockFlags & kObjBlockSkipped, 0) << "the block is skipped";
    }
    EXPECT_EQ((**mark).ngCode, 0);
    // Once the board is over the mark found shows as NG again, and nothing else does.
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) EXPECT_EQ(((**o).flags & kFirstSimNG) != 0, o == mark);
    ASSERT_FALSE(visited.empty());
    EXPECT_EQ(visited.front().h, 37000);
}

TEST_F(FirstObjectSimTest, EveryOneOfElevenHundredTargetFrameJudgesIsJudgedAndTheBoardEnds) {
    std::vector<OBJ**> judges;
    std::set<OBJ**> missing;
    for (int i = 0; i < 1100; ++i) {
        // Eleven positions, a hundred judges each, listed in turns.
        judges.push_back(add(kSideA, kKindB_NB, 36000 + 700 * (i % 11), 5000, 0, i / 11));
        obj::set<SInt16>(judges.back(), kObjBadBlockLink, 1);
        obj::set<UInt8>(judges.back(), kObjBadBlockLinkKept, 1);
        if (i % 250 == 0) missing.insert(judges.back());
    }
    // Some judges find their frames empty.
    teachBoard(missing);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(ends, 1);
    for (OBJ** o : judges) EXPECT_EQ(judgements(o), 1) << "each judge once";
    // The NG judges had their frames applied, which takes their NG code.
    for (OBJ** o : missing) EXPECT_EQ((**o).ngCode, 0);
    EXPECT_EQ(std::count(up.alerts.begin(), up.alerts.end(), "error: TargetFrame is max 1024"), 1);
    EXPECT_LE(visited.size(), 22u) << "one move per position and pass";
}

} // namespace
} // namespace q7n::test
