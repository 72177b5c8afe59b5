// The stage moves of the inspection run against the simulated controller board: a three-cell
// board run with and without pipelined moves, a pipelined move whose prompt is withheld once
// (one "E" line, one re-issue, the run goes on) and twice (error 16 of list 128, pause button
// lit, the run stopped), the settle time of a prompt already seen, and the answers when nothing
// is left. The fields are grabbed from the simulated camera.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "camera/camera_kind.h"
#include "camera/live_capture.h"
#include "camera/shell_port.h"
#include "camera/tests/sim_camera_path.h"
#include "inspection/board_view_port.h"
#include "inspection/run/cell_order.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "machine/command_channel.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/stage_moves.h"
#include "machine/tests/board_safety_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "model/settings/sys_config.h"
#include "platform/cocoa/small_controls.h"
#include "platform/ui/alert_services.h"
#include "sim/camera_sim.h"
#include "sim/sim_clock.h"
#include "sim/stage_sim.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

constexpr std::size_t kPrefSpeedPercent = 698;

class CellMovesTest : public BoardSafetyTest {
protected:
    void SetUp() override {
        BoardSafetyTest::SetUp();
        // The starting live view the camera path opens on: 320 x 240 at (20, 20).
        ::tvRect = Rect{20, 20, 260, 340};
        model::resetProgramState();
        realPos = gRealRobotPos = {0, 0};
        gAptpNoWaitProm = 0;
        gContType = 2;
        prefs::write<SInt32>(kPrefStageTravelX, 45000);
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        prefs::write<SInt32>(kPrefSpeedPercent, 100); // the prompt is awaited 180 ticks
        stage = std::make_unique<sim::SimStage>(sim, sim::StagePoint{45000, 0});

        // The field capture grabs from the simulated camera; the capture reports each field the
        // stage reached.
        static int n = 0;
        socket = (std::filesystem::temp_directory_path() /
                  ("q7n-cellmoves-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".sock"))
                     .string();
        sim::SimCameraOptions options;
        options.socketPath = socket;
        options.format = 0;
        fieldCamera = std::make_unique<sim::SimCamera>(sim, *stage, options);
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
        ASSERT_TRUE(cameraPathOpen());
        q7n::camera::shellPort().addPostionCorrespondence = [this](LongPoint, LongPoint target) {
            captures.push_back(target);
            // The prompts withheld are those of the moves after this capture's.
            if (withhold > 0) stage->dropMoveAnswers(std::exchange(withhold, 0));
        };
        commandRow.onPause = [this] { up.calls.push_back("pause lit"); };
        commandRow.onCommandJob = [this] { return runCommand; };
        // Three cells along X; the first two hold two objects each.
        for (const LongPoint p : {LongPoint{1000, 2000}, LongPoint{1000, 2000}, LongPoint{5000, 2000},
                                  LongPoint{9000, 2000}, LongPoint{5000, 2000}}) {
            OBJ** o = newObj();
            (**o).moveX = p.h;
            (**o).moveY = p.v;
            objs.push_back(o);
        }
    }
    void TearDown() override {
        closeSimulatedCameraPath();
        fieldCamera.reset();
        model::resetProgramState();
        realPos = gRealRobotPos = {0, 0};
        gAptpNoWaitProm = 0;
        BoardSafetyTest::TearDown();
    }

    // One cell of the run: moveToCell, then every object of the cell finished.
    signed char step(LongPoint* cell) {
        OBJ** cellObj = nullptr;
        const signed char r = moveToCell(nullptr, nullptr, getHeadObj(), &cellObj, cell);
        for (OBJ** o : objs)
            if ((**o).moveX == cell->h && (**o).moveY == cell->v) (**o).inspected = 1;
        return r;
    }
    std::vector<std::string> lines(const char* prefix) {
        std::vector<std::string> out;
        for (const std::string& c : commands())
            if (c.starts_with(prefix)) out.push_back(c);
        return out;
    }
    // A run stopped by a failed move: the error alert, the pause button, the start mode cleared.
    void expectStopped() {
        ASSERT_EQ(up.alerts.size(), 1u);
        EXPECT_NE(up.alerts[0].find("did not reach its position"), std::string::npos) << up.alerts[0];
        EXPECT_EQ(std::count(up.calls.begin(), up.calls.end(), "pause lit"), 1);
        EXPECT_EQ(runContFlag, 0);
    }

    std::unique_ptr<sim::SimStage> stage;
    std::vector<OBJ**> objs;
    std::vector<LongPoint> captures;
    int withhold = 0;
    std::string socket;
    std::unique_ptr<sim::SimCamera> fieldCamera;
    hooks::Hooks<q7n::camera::ShellPort>::Scoped cameraShell;
    q7n::test::ScopedValue<Rect> liveViewScope{::tvRect, ::tvRect};
    hooks::Hooks<inspection::BoardViewPort>::Scoped viewHooksPort;
    hooks::Hooks<inspection::ShellPort>::Scoped runShellHooks;
    hooks::Hooks<machine::ShellHooks>::Scoped uiShellHooks;
    hooks::Hooks<ui::AlertServices>::Scoped alertHooks;
    ScopedValue<SInt32> tour{myConfig[kConfigShortestTour], 0};
    ScopedValue<SInt32> extraCapture{myConfig[49], 0};
    ScopedValue<SInt32> turbo{turboSw, 0};
    ScopedValue<long> pending{gPendProm, 0};
    ScopedValue<SInt16> contFlag{runContFlag, 2};
    // The moves hand their fields to the global views, as while a cell-image record is loaded.
    ScopedValue<bool> recordLoaded{camera::gCellImageRecordLoaded, true};
};

TEST_F(CellMovesTest, EachCellIsMovedToAndCapturedOnceInListOrderThenByShortestTour) {
    for (const SInt32 shortest : {0, 1}) {
        SCOPED_TRACE(shortest);
        tour.set(shortest);
        for (OBJ** o : objs) (**o).inspected = 0;
        captures.clear();
        // The stage starts at the far end: the shortest tour begins there, list order does not.
        ASSERT_TRUE(Aptp(9000, 2000));
        std::vector<SInt32> visited;
        LongPoint cell;
        while (step(&cell) == 1) visited.push_back(cell.h);
        EXPECT_EQ(cell.h, -1);
        EXPECT_EQ(visited, shortest ? (std::vector<SInt32>{9000, 5000, 1000})
                                    : (std::vector<SInt32>{1000, 5000, 9000}));
        ASSERT_EQ(captures.size(), 3u);
        EXPECT_EQ(gPendProm, 0);
    }
}

TEST_F(CellMovesTest, PipelinedMovesLeaveWithoutWaitingAndSettleOnTheNextCell) {
    hooks::Hooks<camera::ShellPort>::Scoped moveHooks;
    std::vector<std::pair<SInt32, SInt32>> pairs; // (where the stage stood, where it went) in X
    // The captures report the field the stage stands on; a move started ahead, the field it left.
    auto capture = camera::shellPort().addPostionCorrespondence;
    camera::shellPort().addPostionCorrespondence = [&, capture](LongPoint real, LongPoint move) {
        if (real.h == move.h && real.v == move.v)
            capture(real, move);
        else
            pairs.emplace_back(real.h, move.h);
    };
    turboSw = 1;
    LongPoint cell;
    ASSERT_EQ(step(&cell), 1);
    EXPECT_EQ(cell.h, 1000);
    // The move to the next cell went out and the call returned before the stage arrived.
    const std::int64_t returned = sim::monotonicMicros();
    EXPECT_EQ(gPendProm, '>');
    EXPECT_EQ(gNextNearRecoveryPoint.h, 5000);
    ASSERT_TRUE(stage->waitForMoves(2, std::chrono::seconds(5)));
    EXPECT_LT(returned, stage->moves().back().end);

    ASSERT_EQ(step(&cell), 1);
    EXPECT_EQ(cell.h, 5000);
    EXPECT_EQ(gNextNearRecoveryPoint.h, 9000);
    ASSERT_EQ(step(&cell), 1);
    EXPECT_EQ(cell.h, 9000);
    EXPECT_EQ(gPendProm, 0) << "no cell left: nothing pending";
    EXPECT_EQ(captures.size(), 1u) << "only the first cell waits for its move";
    EXPECT_EQ(lines("J").size(), 3u);
    EXPECT_TRUE(lines("E").empty());
    EXPECT_EQ(step(&cell), 0);
    EXPECT_EQ(runContFlag, 2);
    EXPECT_EQ(pairs, (std::vector<std::pair<SInt32, SInt32>>{{1000, 5000}, {5000, 9000}}));
}

TEST_F(CellMovesTest, AWithheldPromptGetsOneELineAndOneReissueAndTheRunGoesOn) {
    turboSw = 1;
    LongPoint cell;
    withhold = 1; // the pipelined move to the second cell
    ASSERT_EQ(step(&cell), 1);
    ASSERT_EQ(step(&cell), 1);
    EXPECT_EQ(cell.h, 5000);
    ASSERT_TRUE(stage->waitForMoves(4, std::chrono::seconds(5)));
    EXPECT_EQ(lines("E"), std::vector<std::string>{"E"});
    const std::vector<std::string> moves = lines("J");
    ASSERT_EQ(moves.size(), 4u); // first cell, second cell twice, third cell
    EXPECT_EQ(moves[1], moves[2]);
    // The re-issue came 12 ticks after the "E" line.
    std::int64_t eAt = -1, reissueAt = -1;
    int movesSeen = 0;
    for (const sim::ReceivedLine& l : sim.received()) {
        if (l.text == "E") eAt = l.micros;
        if (l.text.starts_with("J") && ++movesSeen == 3) reissueAt = l.micros;
    }
    ASSERT_GE(eAt, 0);
    EXPECT_GE(reissueAt - eAt, std::int64_t(12 * 1000000 / 60) - 20000);
    EXPECT_TRUE(up.alerts.empty());
    EXPECT_EQ(runContFlag, 2);
    EXPECT_EQ(gPendProm, '>');
}

TEST_F(CellMovesTest, AWithheldRetryPromptStopsTheRunUnlessItWasPaused) {
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused);
        for (OBJ** o : objs) (**o).inspected = 0;
        up.alerts.clear();
        up.calls.clear();
        runContFlag = 2;
        runCommand = paused ? 8 : 0;
        gPendProm = 0;
        turboSw = 1;
        LongPoint cell;
        withhold = 2; // the pipelined move and its re-issue
        ASSERT_EQ(step(&cell), 1);
        ASSERT_EQ(step(&cell), 0);
        EXPECT_EQ(lines("E").size(), paused ? 2u : 1u);
        if (paused) {
            EXPECT_TRUE(up.alerts.empty()) << "the operator had paused: no error";
            EXPECT_EQ(runContFlag, 2);
        } else {
            expectStopped();
        }
        // The stage stands; the next run starts with a waited move.
        gPendProm = 0;
    }
}

TEST_F(CellMovesTest, APromptAlreadySeenWaitsOnlyTheRestOfTheSettleTime) {
    ScopedValue<UInt8> fireWire{isFWVideo, UInt8(1)};
    for (OBJ** o : objs) (**o).inspected = (**o).moveX != 5000;
    ASSERT_TRUE(Aptp(5000, 2000));
    gNextNearRecoveryPoint = {5000, 2000};
    gPendProm = '<';
    gMoveStartTime = q7n::time::microseconds();
    const auto start = std::chrono::steady_clock::now();
    LongPoint cell;
    ASSERT_EQ(step(&cell), 1);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(90));
    EXPECT_EQ(cell.h, 5000);
    EXPECT_EQ(gPendProm, 0);
    EXPECT_EQ(lines("J").size(), 1u) << "no move of its own";
}

TEST_F(CellMovesTest, NothingLeftAnswersZeroOrMinusOneInStepModeWithoutAMove) {
    for (OBJ** o : objs) (**o).inspected = 1;
    (**objs[2]).flags |= kObjFlagSelected | kObjFlagNG;
    LongPoint cell{7, 7};
    OBJ** cellObj = objs[0];
    EXPECT_EQ(moveToCell(nullptr, nullptr, getHeadObj(), &cellObj, &cell), 0);
    EXPECT_EQ(cell.h, -1);
    EXPECT_EQ(cellObj, nullptr);
    EXPECT_NE((**objs[2]).flags & kObjFlagSelected, 0u);
    ScopedValue<SInt32> stepMode{gRunMode, 1};
    EXPECT_EQ(moveToCell(nullptr, nullptr, getHeadObj(), &cellObj, &cell), -1);
    EXPECT_EQ((**objs[2]).flags & kObjFlagSelected, 0u) << "the NG selection is dropped";
    EXPECT_TRUE(lines("J").empty());
    EXPECT_TRUE(captures.empty());
}

// The extra captures of a cell, counted as frames the simulated camera delivered.
class CellCapturesTest : public CellMovesTest {
protected:
    // Frames grabbed while moveToCell takes the next cell.
    std::uint32_t framesOfNextCell() {
        const std::uint32_t before = fieldCamera->deliveredFrames();
        LongPoint cell;
        EXPECT_EQ(step(&cell), 1);
        return fieldCamera->deliveredFrames() - before;
    }
};

TEST_F(CellCapturesTest, ConfigurationOrACellAidObjectAddCaptures) {
    // The live video's resume once the stage arrived grabs twice before the field's own grabs.
    constexpr std::uint32_t kResume = 2;
    EXPECT_EQ(framesOfNextCell(), kResume + 1) << "the field capture grabs the plain cell once";
    extraCapture.set(1);
    EXPECT_EQ(framesOfNextCell(), kResume + 2);
    extraCapture.set(0);
    (**objs[3]).kind = kKindCELLA;
    (**objs[3]).flags204 = kCellAidExtraCaptures;
    EXPECT_EQ(framesOfNextCell(), kResume + 3);
}

} // namespace
} // namespace q7n::test
