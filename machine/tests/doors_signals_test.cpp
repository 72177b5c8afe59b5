// Doors, inputs, outputs, the buzzer and the loader width against a simulated board, and the
// doors and inputs of a board that never answers.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/loader_channel.h"
#include "machine/stage_readback.h"
#include "machine/tests/board_safety_fixture.h"

namespace q7n::test {
namespace {

using namespace std::chrono_literals;

// One row of the close-door table: the board flags and door input to set up, the permission given
// beforehand, then the exact commands the close may send and the door state it must leave.
struct CloseCase {
    const char* name;
    SInt32 flags;
    SInt32 is198;
    SInt32 isP2;
    int doorOpen;
    UInt8 allowed;
    std::vector<std::string> commands;
    bool doorOpenAfter;
};

TEST_F(BoardSafetyTest, CloseDoorFollowsTheBoardAndTheDoorInput) {
    // Bit 0x40 marks a machine with a door; without it the close sends nothing. Normally I6 is
    // read first and mc10 follows only when it gives 1. A 198 board sends mc10 even when the input
    // reads 0, but with the P2 flag also set the input is asked before mc10 and again after it.
    const CloseCase cases[] = {
        {"NoDoor", 0, 0, 0, 1, 1, {}, true},
        {"OpenDoorCloses", 0x40, 0, 0, 1, 1, {"I6", "mc10"}, false},
        {"ClosedDoorStays", 0x40, 0, 0, 0, 1, {"I6"}, false},
        {"Board198ClosesWithoutAsking", 0x40, 1, 0, 0, 1, {"mc10"}, false},
        {"P2BoardWaitsForTheDoor", 0x40, 1, 1, 1, 1, {"I6", "mc10", "I6"}, false},
        {"NotAllowed", 0x40, 0, 0, 1, 0, {}, true},
    };
    for (const CloseCase& c : cases) {
        // Every row sets all three flags, because nothing resets them between rows.
        gMachineFlags = c.flags;
        gMMCBIs198 = c.is198;
        gMMCBIsP2 = c.isP2;
        sim.setInput(sim::MachineSimulator::kDoorInput, c.doorOpen);
        // The permission given here carries over to the call without an argument: in the
        // NotAllowed row that later call leaves the open door alone. Clearing the record keeps
        // this first call out of the comparison.
        CloseDoor(c.allowed);
        sim.clearRecord();
        // Having nothing to do counts as success, so the rows without a door or without permission
        // also expect true.
        EXPECT_TRUE(CloseDoor()) << c.name;
        EXPECT_EQ(commands(), c.commands) << c.name;
        EXPECT_EQ(sim.doorOpen(), c.doorOpenAfter) << c.name;
        EXPECT_EQ(machine::modemUnreadLength(), 0u) << c.name;
    }
}

TEST_F(BoardSafetyTest, OpenDoorOnlyOnMachinesWithADoor) {
    sim.setInput(sim::MachineSimulator::kDoorInput, 0);
    EXPECT_TRUE(OpenDoor());
    EXPECT_TRUE(commands().empty());
    gMachineFlags = 0x40;
    EXPECT_TRUE(OpenDoor());
    EXPECT_EQ(commands(), std::vector<std::string>{"mc11"});
    EXPECT_TRUE(sim.doorOpen());
    // Opening while moving away sends without waiting and answers with the move; without a move
    // to make, the door alone.
    sim.clearRecord();
    // Neither call below has a move to make: the first one's target equals this position, and the
    // second passes 0 as its first argument although its target differs.
    realPos = {100, 200};
    EXPECT_TRUE(OpenDoor(1, LongPoint{100, 200}, nullptr));
    EXPECT_TRUE(OpenDoor(0, LongPoint{500, 600}, nullptr));
    // These sends do not wait for the board, so the lines must have arrived before the record is
    // compared.
    ASSERT_TRUE(sim.waitForLines(2, 2s));
    EXPECT_EQ(commands(), (std::vector<std::string>{"mc11", "mc11"}));
}

TEST_F(BoardSafetyTest, InputsReadTheValueAfterTheEqualsSign) {
    struct Case {
        const char* reply; // nullptr: the simulator's own answer to input 12 set to `value`
        int value;
        short read;
    };
    // A reply without a readable number after the equals sign reads as 1, and so does 99999, which
    // does not fit a short. Negative values such as -3 come through unchanged.
    for (const Case& c :
         {Case{nullptr, 0, 0}, Case{nullptr, 1, 1}, Case{nullptr, 7, 7}, Case{"I12=-3", 0, -3},
          Case{"I12", 0, 1}, Case{"I12=", 0, 1}, Case{"I12=x", 0, 1}, Case{"I12=99999", 0, 1}}) {
        if (c.reply) {
            sim.addCommand(
                "I12",
                [r = std::string(c.reply)](std::string_view) {
                    return sim::Answer{{r}, true};
                },
                true);
        } else {
            sim.setInput(kInputBoardSensor, c.value);
        }
        EXPECT_EQ(sensor_I(kInputBoardSensor), c.read) << (c.reply ? c.reply : "simulator");
        // The prompt is taken with the reply: nothing is left for the next command.
        EXPECT_EQ(machine::modemUnreadLength(), 0u);
    }
}

TEST_F(BoardSafetyTest, ReadyAndErrorOutputsOnlyWhereTheyAreWired) {
    EXPECT_FALSE(MMCBReadySignal(true)) << "not at the put position";
    gMyPosition = 4;
    EXPECT_TRUE(MMCBReadySignal(true));
    EXPECT_TRUE(sim.output(4));
    EXPECT_TRUE(MMCBReadySignal(false));
    EXPECT_FALSE(sim.output(4));

    EXPECT_FALSE(MMCBErrorSignal(true)) << "not the THT board";
    gMMCBIsTHT = 1;
    EXPECT_FALSE(MMCBErrorSignal(true)) << "outputs not wired";
    prefs::write<SInt32>(kPrefTHTOutputs, 1);
    EXPECT_TRUE(MMCBErrorSignal(true));
    EXPECT_TRUE(sim.output(5));
    EXPECT_TRUE(MMCBErrorSignal(false));
    EXPECT_FALSE(sim.output(5));
    // Exactly four commands: the three refused calls returned false without sending anything.
    EXPECT_EQ(commands(), (std::vector<std::string>{"O4", "O-4", "O5", "O-5"}));
    EXPECT_NE(readLog().find("[MMCBErrorSignal] onoff:1 res:1"), std::string::npos);
}

TEST_F(BoardSafetyTest, BuzzerFramesWithoutInlineLoader) {
    prefs::write<UInt8>(kPrefOperationLog, 2);
    PatrolLightBuzzerON();
    PatrolLightBuzzerOFF();
    ASSERT_TRUE(sim.waitForLines(2, 2s));
    gVelkoraInlineType = 1;
    PatrolLightBuzzerON();
    PatrolLightBuzzerOFF();
    // A frame that must not come cannot be waited for, so a wrongly sent one gets a short time to
    // arrive before the count is checked.
    std::this_thread::sleep_for(50ms);
    const auto lines = sim.received();
    ASSERT_EQ(lines.size(), 2u);
    // The literal is split because a hex escape takes every hex digit after it: joined, the B of
    // BZON would become part of the escape.
    EXPECT_EQ(lines[0].text, "\x02"
                             "BZON");
    EXPECT_EQ(lines[1].text, "\x02"
                             "BZOF");
    EXPECT_TRUE(lines[0].loaderFrame);
    EXPECT_NE(readLog().find("PatrolLightBuzzerOFF()"), std::string::npos);
}

TEST_F(BoardSafetyTest, LoaderWidthMovesOnceAndRemembersTheWidth) {
    // The offset is taken off the width in the command, so 3000 goes out as 2950, while the
    // remembered width stays 3000.
    prefs::write<SInt32>(kPrefLoaderWidthOffset, 50);
    EXPECT_TRUE(moveLoaderWidth(3000, true)) << "no in-line loader: nothing to move";
    EXPECT_TRUE(commands().empty());

    gVelkoraInlineType = 1;
    EXPECT_TRUE(moveLoaderWidth(3000, true));
    EXPECT_EQ(gLastLoaderWidth, 3000);
    // The same width again sends nothing; only after the memory is cleared does the next call move
    // the loader.
    EXPECT_TRUE(moveLoaderWidth(3000, true));
    ClearLastLoaderWidthMem();
    EXPECT_TRUE(moveLoaderWidth(3000, false));
    // The checked move asks the loader's board sensor first (no reply: no board).
    EXPECT_EQ(commands(), (std::vector<std::string>{"\x02LI=", "J,,,2950", "J,,,2950"}));
    EXPECT_EQ(gCallFromThread, 0);
}

TEST_F(BoardSafetyTest, LoaderWidthErrorIsStoredNeverShown) {
    gVelkoraInlineType = 1;
    // A failed move must leave the old width in memory. If 3000 were remembered, a retry would be
    // skipped as already done.
    gLastLoaderWidth = 2000;
    sim.failCommand("J", 12, 2);
    EXPECT_FALSE(moveLoaderWidth(3000, false));
    EXPECT_EQ(gLastLoaderWidth, 2000);
    EXPECT_STREQ(gSDXErrorBuf, "12 2");
    EXPECT_TRUE(up.alerts.empty());
    EXPECT_EQ(gCallFromThread, 0);
}

TEST_F(BoardSafetyTest, LoaderWidthToleranceAroundTheWantedWidth) {
    prefs::write<SInt32>(kPrefLoaderWidthOffset, -50);
    prefs::write<SInt32>(kPrefLoaderClampAllowance, 30);
    ASSERT_EQ(loaderWidthTolerance(), 180);
    struct Case {
        long current, wanted;
        bool ok;
    };
    // The limit is inclusive on both sides: 1180 and 820 are 180 away from 1000 and pass, 1181 and
    // 819 fail. The distance also holds across zero, from -5 to 175.
    for (const Case& c :
         {Case{1000, 1000, true}, Case{1000, 1180, true}, Case{1000, 1181, false}, Case{1000, 820, true},
          Case{1000, 819, false}, Case{-5, 175, true}, Case{0, 2147483647L, false}}) {
        EXPECT_EQ(checkLoaderWidthAt(c.current, c.wanted), c.ok) << c.current << " " << c.wanted;
    }
    EXPECT_NE(readLog().find("[Loader] checkLoaderWidth position 1000 != 1181 param={180,-50,30}"),
              std::string::npos);
}

TEST_F(BoardSafetyTest, RawPositionTakesOnlyTheNumbersSent) {
    struct Case {
        const char* reply;
        int count;
        std::vector<int> values;
    };
    // Reading stops at the first field that is not a number or does not fit an int, so "7,x,9"
    // gives one value and the overflowing reply none, although a 1 follows. A fifth number is
    // ignored.
    for (const Case& c : {Case{"100,-200,0,3000", 4, {100, -200, 0, 3000}}, Case{"12, 34", 2, {12, 34}},
                          Case{"7,x,9", 1, {7}}, Case{"", 0, {}}, Case{"1,2,3,4,5", 4, {1, 2, 3, 4}},
                          Case{"99999999999,1", 0, {}}}) {
        sim.addCommand(
            "E",
            [r = std::string(c.reply)](std::string_view) {
                // The empty row answers with no reply line at all, not with an empty line.
                return r.empty() ? sim::Answer{{}, true} : sim::Answer{{r}, true};
            },
            true);
        int values[4] = {-1, -1, -1, -1};
        EXPECT_EQ(readRawRoboPosition(values), c.count) << c.reply;
        for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(values[i], c.values[i]) << c.reply;
    }
    // The board answered, but with no number that fits: the pointers keep what they held.
    int x = 5, w = 6;
    // The overflowing reply of the last row is still registered for E here.
    EXPECT_TRUE(getRealRoboPosition(&x, nullptr, nullptr, &w));
    EXPECT_EQ(x, 5);
    EXPECT_EQ(w, 6);
    sim.addCommand(
        "E",
        [](std::string_view) {
            return sim::Answer{{"1,2,3,4"}, true};
        },
        true);
    // Null pointers are allowed for coordinates the caller does not want; the others still get
    // their own field, here the first and the fourth.
    EXPECT_TRUE(getRealRoboPosition(&x, nullptr, nullptr, &w));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(w, 4);
}

// A board that never answers, on a fake clock that each pass of the wait moves on.
class SilentBoardTest : public ControllerLineTest {
protected:
    void SetUp() override {
        ControllerLineTest::SetUp();
        resetSafetyState();
        // Time stands still on the fake clock unless something moves it. Each idle pass adds 50
        // ms, so a wait for the missing answer reaches its timeout.
        hooks::Hooks<machine::CameraKindHooks>::get().sgIdle = [this] { clock.advanceMicros(50'000); };
    }
    void TearDown() override {
        resetSafetyState();
        ControllerLineTest::TearDown();
    }
};

TEST_F(SilentBoardTest, InputWithoutAnswerReadsAsOne) {
    EXPECT_EQ(sensor_I(kInputDoor), 1);
    // One I6 and nothing more: the unanswered query is not repeated.
    EXPECT_EQ(board.received(), "I6\r\n");
}

TEST_F(SilentBoardTest, DoorsWithoutAnswerFail) {
    gMachineFlags = 0x40;
    EXPECT_FALSE(OpenDoor());
    EXPECT_EQ(board.received(), "mc11\r\n");
    // No answer reads as an open door, so the close is tried.
    EXPECT_FALSE(CloseDoor());
    // Reading the line at the first check drained mc11, so only the bytes of the close remain: the
    // query, then mc10, whose missing answer makes the close fail.
    EXPECT_EQ(board.received(), "I6\r\nmc10\r\n");
    EXPECT_FALSE(CloseDoor_noCheckSensor());
}

} // namespace
} // namespace q7n::test
