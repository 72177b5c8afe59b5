// The type-1 board's distortion tables and point program, refused by other boards, and the
// stage's scale error.
#include "sim/sim.h"

#include "pty_client.h"

#include <gtest/gtest.h>

#include <string>

namespace q7n::sim {
namespace {

using test::PtyClient;

// Drives a simulated board over its slave path as a serial client would, then checks what the
// attached SimDistortion or SimStage holds. Each test attaches that object before the client sends
// its first command. A bare ">" means the command was accepted, and a refusal puts an error line
// before it. An unknown profile name fails the test but still yields a default profile, so a null
// pointer is not dereferenced.
BoardProfile profile(const char* name) {
    const BoardProfile* p = findBoardProfile(name);
    EXPECT_NE(p, nullptr) << name;
    return p ? *p : BoardProfile{};
}

TEST(SimDistortion, TypeOneBoardKeepsTablesAndProgram) {
    MachineSimulator board(profile("SDX"));
    SimDistortion tables(board);
    ASSERT_TRUE(tables.typeOne());
    PtyClient client(board.slavePath());
    EXPECT_EQ(client.command("M654 1000,800,100,801,99,100,1001,99\r\n"), ">");
    EXPECT_EQ(client.command("M655 1000,800,100,800,100,100,1000,100\r\n"), ">");
    ASSERT_TRUE(tables.measured());
    // The two tables differ at both places checked (801 against 800, 99 against 100), so swapped
    // tables would fail.
    EXPECT_EQ((*tables.measured())[3], 801);
    EXPECT_EQ((*tables.nominal())[7], 100);
    // A garbled table is refused and the stored one stays; the bare command clears it.
    EXPECT_EQ(client.command("M654 1,2,3\r\n"), errorLine(kBoardErrorCommand) + ">");
    EXPECT_EQ((*tables.measured())[0], 1000);
    EXPECT_EQ(client.command("M654\r\n"), ">");
    EXPECT_FALSE(tables.measured());

    // G-1 adds no program line; it is counted as the single run checked below.
    for (const char* line : {"M1 [J 200,160] W2 G2\r\n", "M5 G1\r\n", "G-1\r\n"})
        EXPECT_EQ(client.command(line), ">") << line;
    // The point lacks its Y, so the line is refused and the program keeps two lines.
    EXPECT_EQ(client.command("M2 [J 20,] W2 G3\r\n"), errorLine(kBoardErrorCommand) + ">");
    const std::vector<ProgramLine> program = tables.program();
    ASSERT_EQ(program.size(), 2u);
    EXPECT_TRUE(program[0].hasPoint);
    EXPECT_EQ(program[0].x, 200);
    EXPECT_EQ(program[0].y, 160);
    EXPECT_EQ(program[0].next, 2);
    EXPECT_FALSE(program[1].hasPoint);
    EXPECT_EQ(program[1].next, 1);
    EXPECT_EQ(tables.runs(), 1);
}

TEST(SimDistortion, OtherBoardsRefuseTheCommands) {
    for (const char* name : {"MMCB", "SDX-INLINE"}) {
        MachineSimulator board(profile(name));
        SimDistortion tables(board);
        EXPECT_FALSE(tables.typeOne()) << name;
        PtyClient client(board.slavePath());
        // The eight values are a complete table, so the refusal comes from the board type, not the
        // syntax.
        for (const char* line : {"M654 1,2,3,4,5,6,7,8\r\n", "M655\r\n", "M1 [J 1,2] W2 G2\r\n", "G-1\r\n"})
            EXPECT_EQ(client.command(line), errorLine(kBoardErrorCommand) + ">") << name << " " << line;
        EXPECT_FALSE(tables.measured());
        EXPECT_TRUE(tables.program().empty());
        EXPECT_EQ(tables.runs(), 0);
    }
}

TEST(SimStage, ScaleErrorMovesTheCarriageNotTheCount) {
    MachineSimulator board(profile("MMCB"));
    SimStage stage(board);
    stage.setScaleError(0.002, 0);
    PtyClient client(board.slavePath());
    ASSERT_EQ(client.command("J20000,10000\r"), ">");
    EXPECT_EQ(client.command("E\r"), "20000,10000\r\n>");
    // 20000 * 1.002 = 20040, while E still reports 20000; the zero second error leaves Y alone.
    EXPECT_EQ(stage.position(), (StagePoint{20040, 10000}));
}

} // namespace
} // namespace q7n::sim
