// The extra-axis unit's function layer and axis objects against the simulated unit behind a
// simulated board: command forms, end of move, registration, parameter loading, error texts and
// the unit's faults.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "machine/controller_flags.h"
#include "machine/extra_axis_unit.h"
#include "machine/loader_sequencer.h"
#include "machine/machine_events.h"
#include "machine/tests/simulated_board_fixture.h"
#include "platform/log/debug_log.h"
#include "sim/extra_axis_sim.h"
#include "sim/wire_text.h"

namespace q7n::test {
namespace {

class ExtraAxisTest : public SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        machine::resetExtraAxesForTest();
        start("MMCB");
        unit = std::make_unique<sim::SimExtraAxisUnit>(*board);
    }
    void TearDown() override {
        machine::resetExtraAxesForTest();
        unit.reset();
        SimulatedBoardTest::TearDown();
    }

    std::unique_ptr<sim::SimExtraAxisUnit> unit;
};

TEST_F(ExtraAxisTest, MovesEndByTheEndLineAndAMoveAlreadyEndedSkipsTheWait) {
    unit->configureAxis(1, kExtraAxisKindZ);
    unit->place(1, 40);
    // Already at the target: the end line follows the prompt on the same line (">E1 40").
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ePI04M_Aptp(1, 40, 5.0), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    // A real move: prompt first, end line when the axis arrives.
    EXPECT_EQ(ePI04M_Iptp(1, 300, 5.0), 1);
    EXPECT_EQ(unit->position(1), 340);
    EXPECT_EQ(ePI04M_Origin(1, 1, 5.0), 1);
    EXPECT_EQ(unit->position(1), 0);
    const std::vector<std::string> expected = {"EX 1 3 40", "EX 1 2 300", "EX 1 1 1"};
    EXPECT_EQ(unit->commands(), expected);
}

TEST_F(ExtraAxisTest, UnitsBecomePulsesByTravelPerTurnAndTravelZeroGoesToPulseZero) {
    struct Case {
        int stepMode, travel, units, pulses;
    } cases[] = {
        {0, 100, 500, 1000}, // 200 pulses a turn
        {1, 100, 500, 2000}, // step mode 1: 400 pulses a turn
        {0, 300, 100, 66},   // truncated
        {0, 0, 500, 0},      // no travel per turn: pulse 0
    };
    for (const Case& c : cases) {
        machine::resetExtraAxesForTest();
        unit->configureAxis(0, kExtraAxisKindMarking);
        unit->setParameter(0, kAxisParamStepMode, c.stepMode);
        unit->setParameter(0, kAxisParamTravelPerTurn, c.travel);
        ePI04M_AddAxis(kExtraAxisKindMarking, 0);
        CAxis* pen = ePI04M_HasAxis(kExtraAxisKindMarking);
        ASSERT_NE(pen, nullptr);
        unit->clearCommands();
        EXPECT_TRUE(pen->Aptp(c.units)) << c.travel;
        ASSERT_FALSE(unit->commands().empty());
        EXPECT_EQ(unit->commands().back(), "EX 0 3 " + std::to_string(c.pulses)) << c.travel;
    }
}

TEST_F(ExtraAxisTest, RegistrationKeepsOneObjectPerKindAndIgnoresOtherKinds) {
    unit->configureAxis(1, kExtraAxisKindZ);
    unit->configureAxis(2, kExtraAxisKindMarking);
    ePI04M_AddAxis(kExtraAxisKindZ, 1);
    CAxis* z = ePI04M_HasAxis(kExtraAxisKindZ);
    ASSERT_NE(z, nullptr);
    EXPECT_STREQ(z->name(), "Z Axis");
    EXPECT_EQ(ePI04M_NumberOfAxis(), 1);

    ePI04M_AddAxis(kExtraAxisKindZ, 2); // the slot is filled
    ePI04M_AddAxis(0, 0);
    ePI04M_AddAxis(3, 0);
    EXPECT_EQ(ePI04M_HasAxis(kExtraAxisKindZ), z);
    EXPECT_EQ(z->axisNumber(), 1);
    EXPECT_EQ(ePI04M_NumberOfAxis(), 1);
    EXPECT_EQ(ePI04M_HasAxis(0), nullptr);
    EXPECT_EQ(ePI04M_HasAxis(3), nullptr);

    ePI04M_AddAxis(kExtraAxisKindMarking, 2);
    EXPECT_EQ(ePI04M_NumberOfAxis(), 2);
    EXPECT_STREQ(ePI04M_AxisObjOf(2)->name(), "Marking Unit");
    EXPECT_EQ(ePI04M_AxisObjOf(1), z);
    EXPECT_EQ(ePI04M_AxisObjOf(0), nullptr);
}

TEST_F(ExtraAxisTest, DetectionAsksAxesInOrderAndStopsAtTheFirstMatch) {
    unit->configureAxis(1, kExtraAxisKindZ);
    unit->configureAxis(2, kExtraAxisKindZ);
    EXPECT_EQ(ePI04M_DetectAxis(kExtraAxisKindZ), 1);
    const std::vector<std::string> asked = {"EX 0 99 31", "EX 1 99 31"};
    EXPECT_EQ(unit->commands(), asked);

    unit->clearCommands();
    EXPECT_EQ(ePI04M_DetectAxis(kExtraAxisKindMarking), -1);
    const std::vector<std::string> all = {"EX 0 99 31", "EX 1 99 31", "EX 2 99 31"};
    EXPECT_EQ(unit->commands(), all);
    EXPECT_EQ(ePI04M_NumberOfAxis(), 0);
}

// A machine without the unit asks every axis at start-up; its log says once, in plain words, that
// the kind is not there, with no line per axis that reads as a fault.
TEST_F(ExtraAxisTest, AKindFoundOnNoAxisIsToldOnceInTheLog) {
    struct Case {
        const char* name;
        bool withUnit;
        int kind;
        const char* told;
    } cases[] = {
        {"no unit on the board", false, kExtraAxisKindZ, "[ePI04M] no Z axis among the extra axes 0 to 2"},
        {"a unit of Z axes only", true, kExtraAxisKindMarking,
         "[ePI04M] no marking unit among the extra axes 0 to 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.withUnit) {
            if (!unit) unit = std::make_unique<sim::SimExtraAxisUnit>(*board);
            unit->configureAxis(1, kExtraAxisKindZ);
        } else {
            unit.reset();
        }
        const std::size_t before = readLog().size();
        EXPECT_EQ(ePI04M_DetectAxis(c.kind), -1);
        const std::string log = readLog().substr(before);
        std::size_t told = 0;
        for (std::size_t at = log.find(c.told); at != std::string::npos; at = log.find(c.told, at + 1))
            ++told;
        EXPECT_EQ(told, 1u) << log;
        EXPECT_EQ(log.find("[ePI04M] axis"), std::string::npos) << log;
        EXPECT_EQ(log.find("error"), std::string::npos) << log;
        // Nor is a prompt of the answers left to stand before the next command.
        EXPECT_EQ(sendToRobot("O5\r\n", 60), 1);
        EXPECT_EQ(readLog().find("earlier prompts dropped"), std::string::npos) << readLog();
    }
}

TEST_F(ExtraAxisTest, InitialListsGiveTheSoftwareLimitsOfEachKind) {
    // Unconfigured axes: the system writes the kind's list, then registers.
    EXPECT_TRUE(CZAxis::writeInitialParam(1));
    EXPECT_TRUE(CMarkingUnit::writeInitialParam(2));
    ePI04M_AddAxis(kExtraAxisKindZ, 1);
    ePI04M_AddAxis(kExtraAxisKindMarking, 2);
    EXPECT_EQ(unit->upperLimit(1), 6000); // 3000 x 200 / 100
    EXPECT_EQ(unit->lowerLimit(1), 0);
    EXPECT_EQ(unit->upperLimit(2), 800); // 3600 x 200 / 900
    CAxis* z = ePI04M_HasAxis(kExtraAxisKindZ);
    EXPECT_EQ(z->zeroPoint(), 2800);
    EXPECT_EQ(z->stroke(), 3000);
    EXPECT_EQ(z->moveTimeout(), 3.0);
    auto* pen = static_cast<CMarkingUnit*>(ePI04M_HasAxis(kExtraAxisKindMarking));
    EXPECT_EQ(pen->liftupStroke(), 3600 - 3150);
    // Eleven writes of parameter pairs each; the closing -1 pair is not sent.
    int writes = 0;
    for (const std::string& c : unit->commands())
        if (c.rfind("EX 1 99 ", 0) == 0 && c.size() > 10 && c.find(' ', 8) != std::string::npos) ++writes;
    EXPECT_EQ(writes, 11);
}

TEST_F(ExtraAxisTest, ParameterlessAxisKeepsItsConstructionValues) {
    unit->failCommands(1, sim::kUnitErrorNoReply, -1);
    ePI04M_AddAxis(kExtraAxisKindZ, 1);
    CAxis* z = ePI04M_HasAxis(kExtraAxisKindZ);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(ePI04M_NumberOfAxis(), 1);
    EXPECT_EQ(z->stroke(), 0);
    EXPECT_EQ(z->zeroPoint(), 0);
    EXPECT_EQ(z->pulsesPerTurn(), 200);
    EXPECT_EQ(z->travelPerTurn(), 100);
    EXPECT_EQ(z->originMode(), 1);
}

TEST_F(ExtraAxisTest, ReadsFillOnlyTheFieldsTheReplyCarries) {
    unit->configureAxis(0, kExtraAxisKindZ);
    int a = -1, b = -1;
    EXPECT_TRUE(ePI04M_getSpeed(0, &a, &b));
    EXPECT_EQ(a, 6000);
    EXPECT_EQ(b, 150);

    // A reply that only echoes the command: both outputs 0.
    board->addCommand(
        "EX 0 4",
        [](std::string_view) {
            return sim::Answer{{"EX 0 4"}, true};
        },
        true);
    a = b = -1;
    EXPECT_TRUE(ePI04M_getParam2(0, 4, &a, &b));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);

    // One parameter: the value, or 0 with a log line when the reply stops short.
    int v = -1;
    EXPECT_TRUE(ePI04M_getParamAtIndex(0, kAxisParamZeroPoint, &v));
    EXPECT_EQ(v, 2800);
    board->addCommand(
        "EX 0 99 7",
        [](std::string_view) {
            return sim::Answer{{"EX 0 99 7"}, true};
        },
        true);
    v = -1;
    EXPECT_TRUE(ePI04M_getParamAtIndex(0, 7, &v));
    EXPECT_EQ(v, 0);
    EXPECT_NE(readLog().find("[ePI04M] axis 0 gave no value for parameter 7"), std::string::npos);
}

TEST(ExtraAxisParse, ParameterListSkipsFourFieldsAndLeavesUnreachedSlots) {
    struct Case {
        const char* reply;
        int count;
        std::vector<int> expected;
    } cases[] = {
        {"EX 1 99 32 5 -6 +7", 5, {5, -6, 7, -1, -1}}, {"EX 1 99 32 1 2 3 4", 2, {1, 2, -1, -1, -1}},
        {"EX 1 99 32", 5, {-1, -1, -1, -1, -1}},       {"EX 1 99", 5, {-1, -1, -1, -1, -1}},
        {"EX 1 99 32  12x 4", 5, {12, 12, 4, -1, -1}}, // an empty field reads on
    };
    for (const Case& c : cases) {
        std::vector<int> values(5, -1);
        ePI04M_parseCommandParam(c.reply, values.data(), c.count);
        EXPECT_EQ(values, c.expected) << c.reply;
    }
    ePI04M_parseCommandParam(nullptr, nullptr, 5); // nothing to do, no crash
}

TEST_F(ExtraAxisTest, PositionIsTakenOnlyFromTheAxissOwnEndLine) {
    unit->configureAxis(1, kExtraAxisKindZ);
    ePI04M_AddAxis(kExtraAxisKindZ, 1);
    CAxis* z = ePI04M_HasAxis(kExtraAxisKindZ);
    unit->place(1, 800);
    EXPECT_EQ(z->currentPosition(1), 800);
    EXPECT_EQ(z->currentPosition(0), 2800 - 400); // 800 pulses are 400 units

    // A reply for another axis leaves the output: the height is then the zero point.
    board->addCommand(
        "EX 1 E",
        [](std::string_view) {
            return sim::Answer{{"E2 55"}, true};
        },
        true);
    EXPECT_EQ(z->currentPosition(0), 2800);
    int p = 7;
    EXPECT_TRUE(ePI04M_getPosition(1, &p));
    EXPECT_EQ(p, 7);
}

TEST_F(ExtraAxisTest, ZeroPointAndLiftUpStrokeFollowOnlyAcceptedWrites) {
    unit->configureAxis(2, kExtraAxisKindMarking);
    ePI04M_AddAxis(kExtraAxisKindMarking, 2);
    auto* pen = static_cast<CMarkingUnit*>(ePI04M_HasAxis(kExtraAxisKindMarking));
    EXPECT_TRUE(pen->setLiftupStroke(500));
    EXPECT_EQ(pen->zeroPoint(), 3100);
    EXPECT_EQ(unit->parameter(2, kAxisParamZeroPoint), 3100);

    board->withholdPrompts(-1);
    EXPECT_FALSE(pen->setLiftupStroke(900));
    EXPECT_FALSE(pen->setZeroPoint(10));
    EXPECT_EQ(pen->zeroPoint(), 3100);
    board->withholdPrompts(0);
}

TEST_F(ExtraAxisTest, ZAxisHeightsCountDownFromTheZeroPoint) {
    unit->configureAxis(1, kExtraAxisKindZ);
    ePI04M_AddAxis(kExtraAxisKindZ, 1);
    CAxis* z = ePI04M_HasAxis(kExtraAxisKindZ);
    unit->clearCommands();
    EXPECT_TRUE(z->Iptp(300)); // height 300: unit position 2500 units = 5000 pulses
    EXPECT_EQ(unit->commands().back(), "EX 1 3 5000");
    EXPECT_EQ(unit->position(1), 5000);
}

TEST_F(ExtraAxisTest, UnitErrorsReadWithTheAxisName) {
    unit->configureAxis(1, kExtraAxisKindZ);
    ePI04M_AddAxis(kExtraAxisKindZ, 1);
    struct Case {
        short code;
        const char* report;
        const char* text;
    } cases[] = {
        {100, "100 1", "Parameter Error"},
        {101, "101 1", "Received motion command while moving"},
        {102, "102 1", "No reply from Z Axis"},
        {103, "103 1", "Receive NACK from Z Axis"},
        {104, "104 1", "Receive BCC error from Z Axis"},
        {104, "104 2", "Receive BCC error from axis(2)"}, // no registered axis 2
        {104, "104", "Receive BCC error from axis(?)"},
        {103, "103 Z", "Receive NACK from axis(?)"},
    };
    for (const Case& c : cases) {
        char text[256] = "untouched";
        EXPECT_TRUE(ePI04M_ErrorMessage(c.code, text, sizeof text, c.report)) << c.code;
        EXPECT_STREQ(text, c.text) << c.report;
    }
    char text[8] = "keep";
    EXPECT_FALSE(ePI04M_ErrorMessage(99, text, sizeof text, "99 1"));
    EXPECT_FALSE(ePI04M_ErrorMessage(105, text, sizeof text, "105 1"));
    EXPECT_STREQ(text, "keep");
    // A small buffer gets a cut text, still terminated.
    EXPECT_TRUE(ePI04M_ErrorMessage(104, text, sizeof text, "104 1"));
    EXPECT_STREQ(text, "Receive");
}

// The unit's own faults, end to end: the board reports the unit's error while a move runs; the
// error report shows the axis's name and the move counts as failed.
TEST_F(ExtraAxisTest, BusErrorDuringAMoveFailsTheMoveAndShowsTheAxisName) {
    unit->configureAxis(1, kExtraAxisKindZ);
    ePI04M_AddAxis(kExtraAxisKindZ, 1);
    CAxis* z = ePI04M_HasAxis(kExtraAxisKindZ);
    unit->place(1, 5600);
    unit->failNextMove(1, sim::kUnitErrorBcc);
    alerts.clear();
    EXPECT_FALSE(z->Iptp(500));
    EXPECT_EQ(unit->position(1), 5600);
    bool shown = false;
    for (const std::string& a : alerts)
        shown = shown || a.find("Receive BCC error from Z Axis") != std::string::npos;
    EXPECT_TRUE(shown);
    // The next move goes out and ends.
    EXPECT_TRUE(z->Iptp(500));
    EXPECT_EQ(unit->position(1), 4600);
}

TEST_F(ExtraAxisTest, MoveThatNeverEndsTimesOutAndTheNextOneWorks) {
    unit->configureAxis(1, kExtraAxisKindZ);
    unit->setParameter(1, kAxisParamMoveTimeout, 3); // 0.3 s
    ePI04M_AddAxis(kExtraAxisKindZ, 1);
    CAxis* z = ePI04M_HasAxis(kExtraAxisKindZ);
    EXPECT_DOUBLE_EQ(z->moveTimeout(), 0.3);
    unit->hangMoves(1, 1);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ePI04M_Aptp(1, 100, z->moveTimeout()), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
    EXPECT_TRUE(z->Aptp(150));
    EXPECT_EQ(unit->position(1), 300);

    unit->hangMoves(1, 1);
    EXPECT_EQ(ePI04M_Origin(1, 1, 0.3), 255);
}

TEST_F(ExtraAxisTest, AnEventLineDuringAMoveEndsItAsFailed) {
    unit->configureAxis(1, kExtraAxisKindZ);
    unit->hangMoves(1, 1);
    // The board reports a key while the move runs: the move's end was never seen. The key goes
    // out once the unit holds the move, however late a busy machine sends it; a key that comes
    // before the move's prompt was taken is one the prompt's wait passes over, so the board
    // reports it again until the move has ended.
    unit->clearCommands();
    std::atomic<bool> moveEnded{false};
    std::thread key([this, &moveEnded] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (unit->commands().empty() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        while (!moveEnded && std::chrono::steady_clock::now() < giveUp) {
            board->play({sim::ScriptStep{std::chrono::milliseconds(0), sim::eventLine('S')}});
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ePI04M_Aptp(1, 100, 5.0), 0);
    moveEnded = true;
    key.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
    EXPECT_EQ(gSerialEvent, 0);
}

TEST_F(ExtraAxisTest, NoReplyFromTheUnitFailsCommandsWithoutTouchingOutputs) {
    unit->configureAxis(1, kExtraAxisKindZ);
    ePI04M_AddAxis(kExtraAxisKindZ, 1);
    unit->failCommands(1, sim::kUnitErrorNoReply, 1);
    EXPECT_EQ(ePI04M_Aptp(1, 100, 1.0), 0);
    const std::string code = std::to_string(sim::kUnitErrorNoReply);
    EXPECT_EQ(handledErrorsIn(readLog()), std::vector<std::string>{code + "[" + code + "]"});
    EXPECT_EQ(gIsSDXError, 1);
}

// The loader sequencer's Z operations use the unit's axis on a type-3 machine; an origin return
// that timed out is not taken for one that ended.
TEST_F(ExtraAxisTest, SequencerZOperationsGoThroughTheUnit) {
    hooks::Hooks<machine::CameraKindHooks>::get().getHasUpDownCam = [] { return 3L; };
    unit->configureAxis(1, kExtraAxisKindZ);
    ePI04M_AddAxis(kExtraAxisKindZ, 1);
    unit->clearCommands();
    EXPECT_EQ(moveZAxis(200, false), 1);
    EXPECT_EQ(unit->commands().back(), "EX 1 3 5200");
    EXPECT_EQ(getZAxisRelativePosition(), 200);
    EXPECT_TRUE(moveZAxisOrigin());
    unit->hangMoves(1, 1);
    unit->place(1, 100);
    EXPECT_FALSE(moveZAxisOriginWait());
}

// With a marking unit on the extra-axis unit the pen's machine events move it there; the board's
// own pen commands are never sent.
TEST_F(ExtraAxisTest, MarkingEventsMoveThePenOnTheUnit) {
    const long contType = gContType;
    gContType = 2;
    unit->configureAxis(0, kExtraAxisKindMarking);
    ePI04M_AddAxis(kExtraAxisKindMarking, 0);
    unit->clearCommands();
    EXPECT_EQ(eventOut(15), 1); // pen origin
    EXPECT_EQ(eventOut(11), 1); // stroke
    EXPECT_EQ(eventOut(22), 1); // short stroke
    const std::vector<std::string> commands = unit->commands();
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands.front().rfind("EX 0 1 ", 0), 0u) << commands.front();
    for (const char* pen : {"mc2", "mc3", "mc4"}) EXPECT_FALSE(wasSent(pen)) << pen;
    // A pen that never reaches its origin fails the event instead of being taken as home.
    unit->hangMoves(0, 1);
    unit->place(0, 100);
    EXPECT_EQ(eventOut(15), 0);
    gContType = contType;
}

// The controller identification of a type-3 machine with a marking unit finds both axes on a board
// that serves the EX commands, and registers them.
TEST_F(SimulatedBoardTest, IdentificationRegistersTheUnitsAxes) {
    machine::resetExtraAxesForTest();
    start(sim::mmcbProfile("MMCB-T3-Z", "MMCB-T3-V1.05", 0x4000, 0));
    sim::SimExtraAxisUnit unit(*board);
    unit.configureAxis(0, kExtraAxisKindMarking);
    unit.configureAxis(1, kExtraAxisKindZ);
    markingUnit = 1;
    EXPECT_EQ(getControlerType(), 2);
    EXPECT_EQ(upDown, 3);
    ASSERT_EQ(ePI04M_NumberOfAxis(), 2);
    EXPECT_EQ(ePI04M_HasAxis(kExtraAxisKindZ)->axisNumber(), 1);
    EXPECT_EQ(ePI04M_HasAxis(kExtraAxisKindMarking)->axisNumber(), 0);
    EXPECT_EQ(unit.upperLimit(1), 6000);
    machine::resetExtraAxesForTest();
}

} // namespace
} // namespace q7n::test
