// The step machine with the real first-object phase, field order, stage moves, queues and end of
// the board on the simulated controller board, over a program of 3 × 3 fields taught on the
// generated board and judged by the run's own judgement; the end of the board is seen where the
// result display gets it, and the capture at a move point moves the simulated stage and counts a grab. Shown:
// the fields in list order and in a shortest tour, one field per tick, the end once; in high-speed mode the
// moves after the first start without waiting for the prompt, one unanswered move gives one "E" line and the
// run goes on, and a second stops the run with error 16 of list 128 and the pause button lit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "camera/field_capture.h"
#include "camera/shell_port.h"
#include "inspection/board_view_port.h"
#include "inspection/filtering.h"
#include "inspection/judgement_watchers.h"
#include "inspection/run/cell_order.h"
#include "inspection/run/check_basic.h"
#include "inspection/run/step_machine.h"
#include "inspection/run/tests/taught_board.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "machine/machine_hooks.h"
#include "machine/stage_moves.h"
#include "machine/tests/board_safety_fixture.h"
#include "model/model.h"
#include "model/objects/obj_judge_fields.h"
#include "model/objects/obj_lists.h"
#include "model/settings/sys_config.h"
#include "platform/system/memory_budget.h"
#include "platform/ui/alert_services.h"
#include "sim/stage_sim.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/pool_guard.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

class StepMachineSimTest : public TaughtBoardTest {
protected:
    q7n::test::CommandButtonsStandIn commandRow;
    void SetUp() override {
        TaughtBoardTest::SetUp();

        // The end of a board as the application's result display sees it.
        inspection::shellPort().showBoardEnd = [this](const inspection::BoardResult&) {
            calls.push_back("board end");
        };
        // A field the stage reached is recorded where the field capture reports it. A capture after a waiting
        // move reports the stage standing on its field; a move started ahead reports the field it left.
        camera::shellPort().addPostionCorrespondence = [this](LongPoint reached, LongPoint target) {
            if (reached.h != target.h || reached.v != target.v) return;
            ++grabs;
            if (afterFirstCapture) {
                afterFirstCapture();
                afterFirstCapture = nullptr;
            }
        };
        commandRow.onPause = [this] { ++pauseLit; };
        commandRow.onCommandJob = [this] { return short(pauseLit ? 8 : 6); };
    }
    // 3 × 3 fields 2,000 stage units apart, two parts each, listed row by row but with the
    // middle row reversed, so that list order and the shortest tour differ; taught, and the
    // teaching's own moves and grabs left out of what the tests count.
    std::vector<LongPoint> program() {
        std::vector<LongPoint> listed;
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < 3; ++i) {
                const int col = row == 1 ? 2 - i : i;
                const LongPoint p{36500 + 2000 * col, 1500 + 2000 * row};
                listed.push_back(p);
                for (int k = 0; k < 2; ++k) part(p, place(k));
            }
        teach();
        taughtLines = commands().size();
        grabs = 0;
        return listed;
    }
    // One tick with the command; notes the fields of the parts it judged.
    bool tick(short command) {
        std::vector<std::pair<OBJ**, int>> before;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) before.emplace_back(o, judgements(o));
        const bool goesOn = checkingObj(nullptr, command);
        tickFields.emplace_back();
        for (auto [o, n] : before)
            if (judgements(o) != n) tickFields.back().push_back(LongPoint{(**o).moveX, (**o).moveY});
        return goesOn;
    }
    // Ticks until the run has nothing more to do or the board has ended.
    int runToEnd(int limit = 40) {
        int n = 0;
        while (n < limit) {
            ++n;
            if (!tick(6) || !calls.empty()) break;
        }
        return n;
    }
    // The field of each tick that judged something; every tick judged one field only.
    std::vector<LongPoint> visited() const {
        std::vector<LongPoint> out;
        for (const auto& t : tickFields) {
            if (t.empty()) continue;
            for (const LongPoint& p : t) {
                EXPECT_EQ(p.h, t.front().h);
                EXPECT_EQ(p.v, t.front().v);
            }
            EXPECT_EQ(t.size(), 2u);
            out.push_back(t.front());
        }
        return out;
    }
    // The controller lines of the run, after the teaching's.
    std::vector<std::string> runLines() {
        const std::vector<std::string> all = commands();
        return std::vector<std::string>(all.begin() + long(std::min(taughtLines, all.size())), all.end());
    }
    std::vector<std::string> moveLines() {
        std::vector<std::string> out;
        for (const std::string& c : runLines())
            if (c.starts_with("J") || c.starts_with("D")) out.push_back(c);
        return out;
    }
    long linesEqualTo(const std::string& text) {
        const std::vector<std::string> all = runLines();
        return std::count(all.begin(), all.end(), text);
    }

    hooks::Hooks<inspection::ShellPort>::Scoped runShellScope;
    hooks::Hooks<machine::ShellHooks>::Scoped uiShellScope;
    hooks::Hooks<ui::AlertServices>::Scoped alertScope;
    // The moves hand their fields to the global views, as while a cell-image record is loaded.
    ScopedValue<bool> recordLoaded{camera::gCellImageRecordLoaded, true};
    ScopedValue<SInt16> contFlag{runContFlag, 0};
    ScopedValue<SInt32> brevanderCount{gBrevanderblockRunCount, 0};
    ScopedValue<SInt16> tries{gTryCount, 0}; // no retry pass unless a test asks for one
    ScopedValue<long> pendProm{gPendProm, 0};
    ScopedValue<SInt32> hiSpeed{myConfig[kConfigHiSpeed], 0};
    ScopedValue<SInt32> tour{myConfig[kConfigShortestTour], 0};

    std::vector<std::string> calls;
    std::vector<std::vector<LongPoint>> tickFields;
    std::function<void()> afterFirstCapture;
    int grabs = 0;
    std::size_t taughtLines = 0;
    // The move of an ended board to its put position.
    static constexpr std::size_t kPutMove = 1;
    int pauseLit = 0;
};

TEST_F(StepMachineSimTest, ListOrderVisitsTheFieldsAsListedOnePerTickThenEndsOnce) {
    const std::vector<LongPoint> listed = program();
    runToEnd();
    const std::vector<LongPoint> fields = visited();
    ASSERT_EQ(fields.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(fields[i].h, listed[i].h) << i;
        EXPECT_EQ(fields[i].v, listed[i].v) << i;
    }
    EXPECT_EQ(grabs, 9);
    EXPECT_EQ(moveLines().size(), 9u + kPutMove);
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) EXPECT_FALSE(isNG(o)) << "the taught board is good";
    // After the last field the board ends once.
    EXPECT_EQ(calls, (std::vector<std::string>{"board end"}));
}

// A window that watches the judgements is told of every object the run judges, with the world it
// was judged in, and of the board's end (the head object, no world), and is asked per object
// whether a stamp is being tried. A window that stopped watching is told and asked nothing.
TEST_F(StepMachineSimTest, AWatchingWindowIsToldOfEachJudgedObjectAndAStoppedOneOfNothing) {
    struct Watcher final : inspection::JudgementWatcher {
        bool debuggingStamp() override {
            ++asked;
            return false;
        }
        void judged(OBJ** obj, GWorldPtr world, Rect) override { told.emplace_back(obj, world != nullptr); }
        std::vector<std::pair<OBJ**, bool>> told;
        int asked = 0;
    };
    program();
    Watcher open, closed;
    inspection::watchJudgements(&closed);
    inspection::stopWatchingJudgements(&closed);
    inspection::watchJudgements(&open);
    runToEnd();
    inspection::stopWatchingJudgements(&open);
    ASSERT_EQ(calls, (std::vector<std::string>{"board end"}));

    std::vector<std::pair<OBJ**, bool>> expected;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        if (judgements(o) > 0) expected.emplace_back(o, true);
    ASSERT_EQ(expected.size(), 18u) << "nine fields of two parts";
    ASSERT_FALSE(open.told.empty());
    EXPECT_EQ(open.told.back(), std::make_pair(getHeadObj(), false)) << "the board's end comes last";
    std::vector<std::pair<OBJ**, bool>> objects(open.told.begin(), open.told.end() - 1);
    std::sort(objects.begin(), objects.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(objects, expected) << "each judged object once, with its world";
    EXPECT_GE(open.asked, 18);
    EXPECT_TRUE(closed.told.empty());
    EXPECT_EQ(closed.asked, 0);
}

TEST_F(StepMachineSimTest, PassWithoutInspectionMovesNothingAndEndsTheBoard) {
    program();
    prefs::write<SInt16>(1686, 1);
    EXPECT_EQ(runToEnd(), 1);
    EXPECT_EQ(moveLines().size(), kPutMove);
    EXPECT_EQ(grabs, 0);
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        EXPECT_EQ(UInt16((**o).ngCode), 0xFFFF);
        EXPECT_EQ(+(**o).inspected, 1);
    }
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "board end"), 1);
}

TEST_F(StepMachineSimTest, APausedRunWithEveryObjectFinishedEndsOnTheNextTick) {
    program();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(tick(6));
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) (**o).inspected = 1;
    tick(8);
    EXPECT_EQ(moveLines().size(), 3u + kPutMove);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "board end"), 1);
}

TEST_F(StepMachineSimTest, TheShortestTourVisitsEachFieldOnceStepByStepToANeighbour) {
    const std::vector<LongPoint> listed = program();
    myConfig[kConfigShortestTour] = 1;
    runToEnd();
    const std::vector<LongPoint> fields = visited();
    ASSERT_EQ(fields.size(), 9u);
    for (const LongPoint& p : listed)
        EXPECT_EQ(std::count_if(fields.begin(), fields.end(),
                                [&](LongPoint f) { return f.h == p.h && f.v == p.v; }),
                  1);
    // Every step goes to a neighbouring field: the tour's length is the least possible.
    for (std::size_t i = 1; i < fields.size(); ++i)
        EXPECT_EQ(std::abs(fields[i].h - fields[i - 1].h) + std::abs(fields[i].v - fields[i - 1].v), 2000)
            << i;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "board end"), 1);
}

TEST_F(StepMachineSimTest, HighSpeedMovesStartWithoutWaitingAndOneMissedPromptIsRetriedOnce) {
    const std::vector<LongPoint> listed = program();
    myConfig[kConfigHiSpeed] = 1;
    // The first pipelined move is never answered.
    afterFirstCapture = [this] { stage->dropMoveAnswers(1); };
    runToEnd();
    const std::vector<LongPoint> fields = visited();
    ASSERT_EQ(fields.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(fields[i].h, listed[i].h) << i;
        EXPECT_EQ(fields[i].v, listed[i].v) << i;
    }
    // Only the first field is reached by a waiting move; the others were started ahead.
    EXPECT_EQ(grabs, 1);
    EXPECT_EQ(linesEqualTo("E"), 1);
    // Nine fields and the one re-issued move.
    EXPECT_EQ(moveLines().size(), 10u + kPutMove);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "board end"), 1);
    EXPECT_EQ(pauseLit, 0);
}

TEST_F(StepMachineSimTest, HighSpeedStopsTheRunWhenTheRetriedMoveMissesItsPromptToo) {
    program();
    myConfig[kConfigHiSpeed] = 1;
    runContFlag = 1;
    afterFirstCapture = [this] { stage->dropMoveAnswers(2); };
    runToEnd(3);
    EXPECT_EQ(linesEqualTo("E"), 1);
    EXPECT_EQ(runContFlag, 0);
    EXPECT_GE(pauseLit, 1);
    ASSERT_FALSE(up.alerts.empty());
    EXPECT_NE(up.alerts.back().find("did not reach"), std::string::npos) << up.alerts.back();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "board end"), 0);
}

// One field of 70 parts, every tenth missing and one with another layer's filter, captured without
// noise and judged by the run's own loop with the pool closed and with four tasks, once to the end of the
// board and once stopping at the first NG as the step mode does: the same parts judged with the same
// verdicts, and those after the stop left as they were.
TEST_F(StepMachineSimTest, AFieldJudgedOnFourTasksEndsAsOnOneAlsoWhenTheRunStopsAtTheFirstNG) {
    std::set<OBJ**> missing;
    const std::vector<OBJ**> parts = fieldParts(70, 5, missing);
    // One part before the first NG has the gradation filter of another layer, so that its check is
    // not computed ahead: the parts after it are, once it has been judged.
    constexpr std::size_t kGradedPart = 2;
    (**parts[kGradedPart]).flags |= inspection::kObjFilterGrade;
    teach();
    // The two runs capture the field each: without noise their frames are alike.
    noise_ = 0;
    showBoard(missing);
    ScopedValue<SInt32> ngPictures{myConfig[3], 0};
    ScopedValue<SInt32> stepMode{gRunMode, 0};

    auto board = [&](bool stopAtNG, std::size_t* taken) {
        for (OBJ** o : parts) {
            (**o).inspected = 0;
            (**o).flags &= ~kObjFlagNG;
            (**o).ngCode = 0;
            disposeErrPic(o);
            obj::set<SInt16>(o, kObjMeasureOffset, 0x0305);
            obj::set<SInt16>(o, obj::judge::kMeasuredAngle, 77);
            obj::set<UInt8>(o, obj::judge::kJudgeCounter, 0);
        }
        calls.clear();
        pauseLit = 0;
        stepMode.set(stopAtNG ? 1 : 0);
        const std::size_t takenBefore = inspection::basic::takenAhead();
        if (stopAtNG)
            tick(6);
        else
            runToEnd();
        *taken = inspection::basic::takenAhead() - takenBefore;
        std::vector<PartState> out;
        for (OBJ** o : parts) out.push_back(partState(o));
        return out;
    };

    for (const bool stopAtNG : {false, true}) {
        SCOPED_TRACE(stopAtNG ? "stopping at the first NG" : "to the end of the board");
        std::size_t taken = 0;
        std::vector<PartState> alone;
        {
            PoolOf none(1);
            alone = board(stopAtNG, &taken);
        }
        EXPECT_EQ(taken, 0u);
        std::vector<PartState> pooled;
        {
            PoolOf pool(4);
            pooled = board(stopAtNG, &taken);
        }
        const std::size_t firstNG = std::size_t(
            std::find_if(parts.begin(), parts.end(), [&](OBJ** o) { return missing.count(o) != 0; }) -
            parts.begin());
        // The turns up to the stop took what was computed ahead, all but the graded part's.
        EXPECT_EQ(taken, (stopAtNG ? firstNG + 1 : parts.size()) - 1);
        for (std::size_t k = 0; k < parts.size(); ++k) {
            EXPECT_EQ(pooled[k], alone[k]) << "part " << k;
            const bool judged = !stopAtNG || k <= firstNG;
            EXPECT_EQ(alone[k].inspected != 0, judged) << "part " << k << ": " << alone[k];
            if (judged) {
                EXPECT_EQ(alone[k].ng, missing.count(parts[k]) == 1) << "part " << k << ": " << alone[k];
            } else {
                EXPECT_EQ(alone[k].measureOffset, 0x0305) << "part " << k;
                EXPECT_EQ(alone[k].measuredAngle, 77) << "part " << k;
            }
        }
        if (stopAtNG) {
            EXPECT_GE(pauseLit, 1) << "the step mode stops the run at the NG";
        }
    }
}

} // namespace
} // namespace q7n::test
