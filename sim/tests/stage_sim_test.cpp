// The simulated stage driven over the line: moves in real time on each axis's profile, "E" while
// and after a move, travel limits and the injected faults.
#include "sim/sim.h"

#include "pty_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace q7n::sim {
namespace {

using namespace std::chrono_literals;
using test::PtyClient;

BoardProfile mmcb() {
    const BoardProfile* p = findBoardProfile("MMCB");
    EXPECT_NE(p, nullptr);
    return p ? *p : BoardProfile{};
}

TEST(StageProfile, TriangleAndTrapezoidTimes) {
    struct Case {
        double distance, speed, accel;
        std::int64_t micros;
    } cases[] = {
        {0, 1000, 1000, 0},
        {1000, 200000, 500000, 89443},    // triangle: 2 * sqrt(d / a)
        {-1000, 200000, 500000, 89443},   // either direction
        {30000, 200000, 500000, 489898},  // still a triangle: top speed needs 80,000 units
        {100000, 200000, 500000, 900000}, // trapezoid: 2 * 0.4 s ramps + 20,000 units at top speed
    };
    for (const Case& c : cases)
        EXPECT_EQ(axisMoveMicros(c.distance, c.speed, c.accel), c.micros) << c.distance;
    // The travelled distance is continuous and reaches the target at the profile's end.
    EXPECT_DOUBLE_EQ(axisTravelled(100000, 200000, 500000, 450000), 100000 / 2.0);
    EXPECT_NEAR(axisTravelled(30000, 200000, 500000, 489898 / 2), 15000, 1);
    EXPECT_EQ(axisTravelled(30000, 200000, 500000, 10'000'000), 30000);
    EXPECT_EQ(axisTravelled(30000, 200000, 500000, 0), 0);
}

TEST(SimStage, MoveEndsWithThePromptAfterItsProfileTimeAndEReadsWhereItIs) {
    MachineSimulator board(mmcb());
    SimStage stage(board);
    PtyClient client(board.slavePath());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(client.command("J30000,0\r"), ">");
    const auto took = std::chrono::steady_clock::now() - start;
    const std::vector<StageMove> moves = stage.moves();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].end - moves[0].start, axisMoveMicros(30000, 200000, 500000));
    EXPECT_GE(took, 480ms);
    EXPECT_EQ(client.command("E\r"), "30000,0\r\n>");
    EXPECT_EQ(stage.position(), (StagePoint{30000, 0}));

    // On the way back at 1 % speed (about 15 s) the position lies between the ends.
    ASSERT_TRUE(client.write("J0,0,,,10\r"));
    ASSERT_TRUE(stage.waitForMoves(2, 5s));
    std::this_thread::sleep_for(100ms);
    const std::string mid = client.command("E\r");
    const long x = std::strtol(mid.c_str(), nullptr, 10);
    EXPECT_GT(x, 0) << mid;
    EXPECT_LT(x, 30000) << mid;
}

TEST(SimStage, SpeedFieldSlowsTheMove) {
    MachineSimulator board(mmcb());
    SimStage stage(board);
    PtyClient client(board.slavePath());
    // Half speed turns a triangle of 0.566 s into a trapezoid of 0.6 s.
    ASSERT_EQ(client.command("J40000,0,,,500\r"), ">");
    const StageMove m = stage.moves().at(0);
    EXPECT_EQ(m.perMille, 500);
    EXPECT_EQ(m.end - m.start, 600000);
    EXPECT_EQ(axisMoveMicros(40000, 200000, 500000), 565685);
}

TEST(SimStage, TargetBeyondTravelIsRefusedAndTheStageStays) {
    MachineSimulator board(mmcb());
    SimStage stage(board, {100, 100});
    PtyClient client(board.slavePath());
    EXPECT_EQ(client.command("J45001,0\r"), errorLine(11) + ">");
    EXPECT_EQ(client.command("J0,-501\r"), errorLine(10) + ">");
    EXPECT_TRUE(stage.moves().empty());
    EXPECT_EQ(stage.position(), (StagePoint{100, 100}));
    stage.place({0, 0});
    EXPECT_EQ(client.command("E\r"), "0,0\r\n>");
}

TEST(SimStage, Faults) {
    MachineSimulator board(mmcb());
    SimStage stage(board);
    PtyClient client(board.slavePath());

    stage.stepOutNextMove(2, 0.5);
    EXPECT_EQ(client.command("J0,30000\r"), errorLine(6) + ">");
    StageMove m = stage.moves().back();
    EXPECT_EQ(m.fault, 6);
    EXPECT_GT(stage.position().y, 0);
    EXPECT_LT(stage.position().y, 30000);

    stage.emergencyStopNextMove(0.5);
    ASSERT_TRUE(client.write("J0,0\r"));
    EXPECT_EQ(client.readUntil("\n", 2s), errorLine(16));
    EXPECT_EQ(client.readUntil(">", 300ms), ""); // no prompt after the emergency stop

    stage.dropMoveAnswers(1);
    ASSERT_TRUE(client.write("J100,100\r"));
    EXPECT_EQ(client.readUntil(">", 500ms), "");
    const StageMove dropped = stage.moves().back();
    EXPECT_FALSE(dropped.answered);
    EXPECT_EQ(dropped.fault, 0);
    EXPECT_EQ(dropped.to, (StagePoint{100, 100})); // it runs all the same
    EXPECT_EQ(client.command("J0,0\r"), ">");      // the next move is answered
}

} // namespace
} // namespace q7n::sim
