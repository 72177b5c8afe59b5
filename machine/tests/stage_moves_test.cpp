// Stage moves: the move command each board takes (built without I/O), the simulated move time, the
// position read-back, the move-point history, and absolute moves against the simulated stage.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/board_parameters.h"
#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/loader_channel.h"
#include "machine/origin_return.h"
#include "machine/position_aid.h"
#include "machine/stage_distortion.h"
#include "machine/stage_moves.h"
#include "machine/stage_readback.h"
#include "machine/tests/board_safety_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/settings/robot_marker_prefs.h"
#include "platform/toolbox/memory.h"
#include "sim/sim_clock.h"
#include "sim/stage_sim.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

// Puts back the globals that the stage functions read and the tests change. It leaves gContType,
// the Prefers record, gZdeMovableLimit and needGotoOrigin as they are, so a test that sets one of
// those has to reset it itself or rely on its fixture.
void resetStageState() {
    realPos = gRealRobotPos = {0, 0};
    gMyPosition = 0;
    gRazuRuvOffsetX = gRazuRuvOffsetY = 0;
    mmcb_max_min_error_off = mmcb_max_min_error_result = 0;
    mmcb_max_X = mmcb_max_Y = mmcb_min_X = mmcb_min_Y = 0;
    gMMCBIsXAxisReversal = gMMCBIsXYAxisReversal = gInlineOrigin = 0;
    gMachineFlags = 0;
    gVelkoraInlineType = 0;
    gAptpNoWaitProm = 0;
    gPCBWidthSetMode = 0;
    SetMMCBStoredVersion(false);
    gMMCBVersion = 0;
    move_now_on = 0;
    move_end_time = 0;
    clearMovePointBuffer();
}

// Writes one 32-bit setting at a raw offset in the preferences record, so the fixture's SetUp has
// to have the record in place first.
void setPref(std::size_t offset, SInt32 v) {
    prefs::write<SInt32>(offset, v);
}

// The builder reads the controller type, the board flags and the record; it sends nothing.
class MoveBuilderTest : public ::testing::Test {
protected:
    // The record starts zeroed, so a setting a test doesn't write reads 0. The travel of 45000 by
    // 40000 is the base of the mirrored numbers below: board X = 45000 - X, and where Y is
    // mirrored, 40000 - Y.
    void SetUp() override {
        gPreH = NewHandleClear(sizeof(Prefers));
        resetStageState();
        setPref(kPrefStageTravelX, 45000);
        setPref(kPrefStageTravelY, 40000);
        // Keeps the text of each alert and answers 1 at once, so a refused move can't stop the
        // test at a dialog.
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            return 1;
        };
    }
    // gContType is cleared here because resetStageState() doesn't touch it. The handle is nulled
    // after disposal so that nothing later finds a stale one.
    void TearDown() override {
        resetStageState();
        gContType = 0;
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    hooks::Hooks<ui::AlertHooks>::Scoped alertHooks;
    // Alert texts in the order shown. Their count tells a loud refusal from a silent one.
    std::vector<std::string> alerts;
};

// Each row fixes the exact text for one combination of board, flags and settings. SDX divides by 5
// and drops the fraction: 1003 / 5 = 200.6 gives 200, and -2007 / 5 = -401.4 gives -401, not -402.
TEST_F(MoveBuilderTest, CommandTextPerBoardAndFlags) {
    struct Case {
        const char* name;
        long contType;
        std::function<void()> setup;
        // The start position matters only to rows with a speed field, which depends on the length
        // of the move; the target is in stage coordinates, before any mirroring.
        LongPoint realPos, target;
        const char* text;
    } cases[] = {
        {"SDX counts 50 um steps toward zero", 1, [] {}, {0, 0}, {1003, -2007}, "J200,-401\r\n"},
        {"in-line SDX mirrors Y", 3, [] {}, {0, 0}, {1000, 2000}, "J1000,38000\r\n"},
        {"in-line SDX with the far origin mirrors X too",
         3,
         [] { gInlineOrigin = 1; },
         {0, 0},
         {1000, 2000},
         "J44000,38000\r\n"},
        {"MMCB mirrors X", 2, [] {}, {0, 0}, {1000, 2000}, "J44000,2000\r\n"},
        {"MMCB with the X axis reversed",
         2,
         [] { gMMCBIsXAxisReversal = 1; },
         {0, 0},
         {1000, 2000},
         "J1000,2000\r\n"},
        {"in-line bit 4 mirrors Y",
         2,
         [] { gVelkoraInlineType = 4; },
         {0, 0},
         {1000, 2000},
         "J44000,38000\r\n"},
        {"in-line bits 4 and 0x10 cancel",
         2,
         [] { gVelkoraInlineType = 0x14; },
         {0, 0},
         {1000, 2000},
         "J44000,2000\r\n"},
        {"machine flag 0x10 mirrors Y",
         2,
         [] { gMachineFlags = 0x10; },
         {0, 0},
         {1000, 2000},
         "J44000,38000\r\n"},
        {"X/Y reversal carries Y first",
         2,
         [] { gMMCBIsXYAxisReversal = 1; },
         {0, 0},
         {1000, 2000},
         "J2000,44000\r\n"},
        {"D on a stored-version board",
         2,
         [] {
             // The D command needs both this setting and a stored-version board; the next row sets
             // the preference alone and gets J.
             setPref(1662, 1);
             SetMMCBStoredVersion(true);
         },
         {0, 0},
         {1000, 2000},
         "D44000,2000\r\n"},
        {"D asked but the board lacks it",
         2,
         [] { setPref(1662, 1); },
         {0, 0},
         {1000, 2000},
         "J44000,2000\r\n"},
        {"1000 units at 2000 get speed 502",
         2,
         [] {
             // 706 turns the speed field on and 1306 is the distance below which a move is slowed.
             // Start and target share Y 2000, so the move is 1000 along X, half the slow distance,
             // and gets 502.
             setPref(706, 1);
             setPref(1306, 2000);
             SetMMCBStoredVersion(true);
         },
         {0, 2000},
         {1000, 2000},
         "J44000,2000,,,502\r\n"},
        {"3000 units at 2000 get no speed",
         2,
         [] {
             setPref(706, 1);
             setPref(1306, 2000);
             SetMMCBStoredVersion(true);
         },
         {0, 2000},
         {3000, 2000},
         "J42000,2000\r\n"},
        {"slow distance 0 counts as 2000",
         2,
         [] {
             // 1306 stays at the 0 the loop wrote, and the text comes out the same as with 2000
             // set.
             setPref(706, 1);
             SetMMCBStoredVersion(true);
         },
         {0, 2000},
         {1000, 2000},
         "J44000,2000,,,502\r\n"},
        {"version bit 1 adds the zero field",
         2,
         [] {
             setPref(706, 1);
             setPref(1306, 2000);
             // 3 has bit 1 set, which appends ",0" after the speed.
             SetMMCBVersion(3);
         },
         {0, 2000},
         {1000, 2000},
         "J44000,2000,,,502,0\r\n"},
        {"no move: speed field 1005 is left out",
         2,
         [] {
             // Start and target are the same point. The zero length would give 1005, and the field
             // is dropped instead of being sent.
             setPref(706, 1);
             SetMMCBStoredVersion(true);
         },
         {1000, 2000},
         {1000, 2000},
         "J44000,2000\r\n"},
        {"clamp mode: the maximum becomes maximum - 1",
         2,
         [] {
             // Target X 1000 is 44000 on the board, exactly the maximum, and is already pulled in
             // to 43999. Without clamp mode a coordinate equal to the maximum is sent unchanged.
             mmcb_max_X = 44000;
             mmcb_max_Y = 40000;
             mmcb_min_X = mmcb_min_Y = -500;
             mmcb_max_min_error_off = 2;
         },
         {0, 0},
         {1000, 2000},
         "J43999,2000\r\n"},
        {"clamp mode keeps the speed field",
         2,
         [] {
             // Target X 0 is 45000 on the board, over the maximum of 44500, so 44499 is sent. The
             // speed is still the 502 of a 1000-unit move: it follows the requested length, not
             // the shortened one.
             mmcb_max_X = 44500;
             mmcb_max_Y = 40000;
             mmcb_min_X = mmcb_min_Y = -500;
             mmcb_max_min_error_off = 2;
             setPref(706, 1);
             SetMMCBStoredVersion(true);
         },
         {1000, 2000},
         {0, 2000},
         "J44499,2000,,,502\r\n"},
    };
    // The order counts: the reset clears the flags of the previous row but not the preferences, so
    // the three settings are zeroed by hand before setup runs. realPos comes after the reset,
    // which would set it back to 0,0.
    for (const Case& c : cases) {
        resetStageState();
        setPref(706, 0);
        setPref(1306, 0);
        setPref(1662, 0);
        gContType = c.contType;
        c.setup();
        realPos = c.realPos;
        const MoveCommand m = buildMoveCommand(c.target, 1);
        EXPECT_EQ(m.result, MoveBuild::Send) << c.name;
        EXPECT_EQ(m.text, c.text) << c.name;
    }
    // No row raises an alert, the clamped ones included: clamping changes the target without
    // telling the operator.
    EXPECT_TRUE(alerts.empty());
}

// Limits are checked on board coordinates, after mirroring, and the alert names the board's
// number, not the caller's. Y isn't mirrored here, so 40001 is reported as given.
TEST_F(MoveBuilderTest, BoardLimitsRefuseLoudlyOrSilently) {
    gContType = 2;
    mmcb_max_X = 44000;
    mmcb_max_Y = 40000;
    mmcb_min_X = mmcb_min_Y = -500;
    // X = 45000 - (-6000) on the board.
    EXPECT_EQ(buildMoveCommand({-6000, 0}, 1).result, MoveBuild::Refused);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "MMCB doesn't accept X=51000.");
    EXPECT_EQ(buildMoveCommand({1000, 40001}, 1).result, MoveBuild::Refused);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1], "MMCB doesn't accept Y=40001.");
    // At the limit itself the move is taken.
    EXPECT_EQ(buildMoveCommand({1000, 40000}, 1).text, "J44000,40000\r\n");

    // With 1 here the move is still refused, but the refusal shows in mmcb_max_min_error_result
    // and no third alert is added.
    mmcb_max_min_error_off = 1;
    EXPECT_EQ(buildMoveCommand({-6000, 0}, 1).result, MoveBuild::Refused);
    EXPECT_EQ(mmcb_max_min_error_result, 1);
    EXPECT_EQ(alerts.size(), 2u);
}

// The distance is divided by 100 first. 1000 gives 2 * 0.2 * sqrt(5 / 22.36) s, about 189 ms;
// 10000 gives 0.4 + (100 - 44.72) / 100 s, about 953 ms.
TEST_F(MoveBuilderTest, NoControllerSimulatesTheMoveTimeAndSendsNothing) {
    // v = 100, a = 0.2, w = sqrt(500): a short move is a triangle, a long one runs at speed.
    struct Case {
        double distance, ms;
    } cases[] = {
        {0, 0},
        {1000, 2 * 0.2 * std::sqrt(10 * 0.5 / std::sqrt(500.0)) * 1000},
        {10000, (0.4 + (100 - 2 * std::sqrt(500.0)) / 100) * 1000},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(simulatedMoveMillis(c.distance, 100, 2000, 0), c.ms, 1e-9) << c.distance;
    // With no distance only the settling time is left, given in tenths of a millisecond: 150
    // becomes 15 ms.
    EXPECT_DOUBLE_EQ(simulatedMoveMillis(0, 100, 2000, 150), 15.0);
    // A record without speed or acceleration gives the settling time, never a division by zero.
    EXPECT_DOUBLE_EQ(simulatedMoveMillis(10000, 0, 0, 150), 15.0);

    // The same speed and acceleration as above, now read from the record, must give the time of
    // the third row. The builder also marks the move as running and takes over the target
    // unmirrored, although there is no text to send.
    gContType = -1;
    setPref(kPrefSimulateMoveTime, 1);
    setPref(1846, 100);
    setPref(1850, 2000);
    const MoveCommand m = buildMoveCommand({10000, 0}, 1);
    EXPECT_EQ(m.result, MoveBuild::Simulated);
    EXPECT_TRUE(m.text.empty());
    EXPECT_NEAR(m.simulatedMs, cases[2].ms, 1e-9);
    EXPECT_EQ(move_now_on, 1);
    EXPECT_EQ(gRealRobotPos.h, 10000);

    // The simulation setting is still on, but controller type 0 neither simulates nor sends.
    gContType = 0;
    EXPECT_EQ(buildMoveCommand({0, 0}, 1).result, MoveBuild::Nothing);
}

// The margin widens the travel on each side. Setting 798 moves the lower X end: -300 - 500 = -800
// is still inside and -801 is not. In mode 1 the upper Y end comes from setting 52 instead of the
// travel: 1000 + 50 = 1050.
TEST_F(MoveBuilderTest, TravelLimitsAndWaitTime) {
    setPref(798, -300);
    struct Case {
        LongPoint p;
        long margin;
        int mode;
        bool inside;
    } cases[] = {
        {{-800, 0}, 500, 0, true},   {{-801, 0}, 500, 0, false}, {{45500, 40500}, 500, 0, true},
        {{45501, 0}, 500, 0, false}, {{0, -51}, 50, 0, false},   {{0, 40051}, 50, 0, false},
        {{0, 1051}, 50, 1, false},   {{0, 1050}, 50, 1, true},   {{0, 0}, 0, 0, true},
    };
    setPref(52, 1000);
    for (const Case& c : cases)
        EXPECT_EQ(checkMoveLimit(c.p, c.margin, c.mode), c.inside)
            << c.p.h << "," << c.p.v << " mode " << c.mode;
    // The offset is added before the check: 45401 + 100 = 45501, one past 45000 + 500.
    gRazuRuvOffsetX = 100;
    EXPECT_FALSE(checkMoveLimit({45401, 0}, 500, 0));

    // A lower value in 698 lengthens the wait on MMCB: 100 gives 180 ticks and 50 gives 280. On
    // SDX the setting has no effect; 50 is still stored and the wait is 180.
    gContType = 2;
    setPref(698, 100);
    EXPECT_EQ(getAptpWiatTime(), 180);
    setPref(698, 50);
    EXPECT_EQ(getAptpWiatTime(), 280);
    gContType = 1;
    EXPECT_EQ(getAptpWiatTime(), 180);
}

// Positive SDX counts come back times five, 7 as 35, while -3 gives -5, so the conversion is not a
// plain multiplication for negative counts.
TEST_F(MoveBuilderTest, PositionReplyPerBoard) {
    struct Case {
        long n, stage;
    } sdx[] = {{7, 35}, {-3, -5}, {8, 40}, {0, 0}};
    for (const Case& c : sdx) EXPECT_EQ(sdxReplyToStage(c.n), c.stage) << c.n;

    struct Reply {
        const char* name;
        long contType;
        std::function<void()> setup;
        long first, second;
        LongPoint pos;
    } replies[] = {
        {"SDX", 1, [] {}, 7, -3, {35, -5}},
        {"MMCB", 2, [] {}, 44000, 2000, {1000, 2000}},
        {"MMCB X reversed", 2, [] { gMMCBIsXAxisReversal = 1; }, 1000, 2000, {1000, 2000}},
        {"MMCB flag 0x10", 2, [] { gMachineFlags = 0x10; }, 44000, 38000, {1000, 2000}},
        {"MMCB X/Y reversed", 2, [] { gMMCBIsXYAxisReversal = 1; }, 2000, 44000, {1000, 2000}},
        {"in-line SDX", 3, [] {}, 1000, 38000, {1000, 2000}},
        {"in-line SDX far origin", 3, [] { gInlineOrigin = 1; }, 44000, 38000, {1000, 2000}},
    };
    // The reverse of the mirroring in buildMoveCommand(): each row must lead back to its stage
    // position, such as 45000 - 44000 = 1000. A flag handled in one direction only would make the
    // read-back disagree with the move. With X/Y reversal the first number is Y.
    for (const Reply& r : replies) {
        resetStageState();
        gContType = r.contType;
        r.setup();
        const LongPoint p = positionFromReply(r.first, r.second);
        EXPECT_EQ(p.h, r.pos.h) << r.name;
        EXPECT_EQ(p.v, r.pos.v) << r.name;
    }
}

// Settings 48 and 52 hold the put position, and a target equal to it leaves the count at 0.
TEST_F(MoveBuilderTest, MovePointHistory) {
    setPref(48, 500);
    setPref(52, 600);
    setMovePointBuffer({500, 600}); // the put position is never recorded
    EXPECT_EQ(movePointBufferCount(), 0);
    // The slots wrap after 24 while the count runs on. Point 25 lands in slot 0 as 250, point 26
    // in slot 1 as 260, and slot 2 still holds the third point, 30.
    for (int i = 1; i <= 26; ++i) setMovePointBuffer({i * 10, i});
    EXPECT_EQ(movePointBufferCount(), 26); // not capped
    EXPECT_EQ(movePointBufferEntry(0).h, 250);
    EXPECT_EQ(movePointBufferEntry(1).h, 260);
    EXPECT_EQ(movePointBufferEntry(2).h, 30);
    // Cutting takes back the newest point: the count drops by one and its slot, 1 here, is
    // cleared.
    cutMovePointBuffer();
    EXPECT_EQ(movePointBufferCount(), 25);
    EXPECT_EQ(movePointBufferEntry(1).h, 0);
    // Steps outside the history are refused without moving.
    EXPECT_FALSE(moveToPointBuffer(0));
    EXPECT_FALSE(moveToPointBuffer(-25));
    clearMovePointBuffer();
    EXPECT_FALSE(moveToPointBuffer(-1));
}

// The area is kept in board coordinates, and setZdeMovableLimit() uses the board limits, so those
// must be set before it runs. Setting 5000 becomes the lower X end as 45000 - 5000 = 40000.
TEST_F(MoveBuilderTest, ZMovableArea) {
    const LongPoint p{100, 100};
    gZdeMovableLimit = 0;
    needGotoOrigin = 1;
    EXPECT_TRUE(checkMovableZAxis(&p)); // not in force: everywhere
    gZdeMovableLimit = 1;
    EXPECT_FALSE(checkMovableZAxis(&p)); // origin return pending: nowhere
    needGotoOrigin = 0;
    mmcb_max_X = 44000;
    mmcb_max_Y = 40000;
    mmcb_min_X = mmcb_min_Y = -500;
    setPref(2094, 5000);  // c
    setPref(2098, 0);     // d: the board limit
    setPref(2102, 50000); // a: lowered to the board maximum
    setPref(2106, 1000);  // b
    setZdeMovableLimit();
    EXPECT_EQ(zaxis_movable_min_X, 40000);
    EXPECT_EQ(zaxis_movable_max_X, 44000);
    EXPECT_EQ(zaxis_movable_max_Y, 40000);
    EXPECT_EQ(zaxis_movable_min_Y, 1000);
    // Both points are already in board coordinates; 39999 lies one unit below the lower X end.
    const LongPoint in{42000, 2000}, out{39999, 2000};
    EXPECT_TRUE(checkMovableZAxis(&in));
    EXPECT_FALSE(checkMovableZAxis(&out));
    realPos = {3000, 2000}; // 42000 on the board
    EXPECT_TRUE(checkMovableZAxisAtRealPos());
    // resetStageState() doesn't clear this flag, so it would stay in force for later tests.
    gZdeMovableLimit = 0;
}

// Absolute moves against the simulated stage of an MMCB board.
class StageOnBoardTest : public BoardSafetyTest {
protected:
    // The base SetUp comes first because the stage is built on its sim. Board position 45000,0 is
    // stage position 0,0 once X is mirrored, so the simulated stage starts where realPos says it
    // is.
    void SetUp() override {
        BoardSafetyTest::SetUp();
        resetStageState();
        gContType = 2;
        setPref(kPrefStageTravelX, 45000);
        setPref(kPrefStageTravelY, 40000);
        stage = std::make_unique<sim::SimStage>(sim, sim::StagePoint{45000, 0});
    }
    void TearDown() override {
        resetStageState();
        BoardSafetyTest::TearDown();
    }
    // Keeps only the J and D commands, so other traffic on the line doesn't disturb the counts
    // that show whether a move was sent, resent or held back.
    std::vector<std::string> moveLines() {
        std::vector<std::string> out;
        for (const std::string& c : commands())
            if (c.starts_with("J") || c.starts_with("D")) out.push_back(c);
        return out;
    }
    std::unique_ptr<sim::SimStage> stage;
};

TEST_F(StageOnBoardTest, AptpReturnsAfterTheStageArrivedAndReadsBack) {
    ASSERT_TRUE(Aptp(1000, 2000));
    // Taken right after the return, before anything else can use up time, so that it can be
    // compared with the simulated arrival.
    const std::int64_t returned = sim::monotonicMicros();
    EXPECT_EQ(moveLines(), (std::vector<std::string>{"J44000,2000"}));
    const std::vector<sim::StageMove> moves = stage->moves();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_GE(returned, moves[0].end);
    // Wiped so that the values checked below can only come from the board's reply, not from what
    // Aptp() left behind.
    realPos = {0, 0};
    ASSERT_TRUE(getRobotPosition(false));
    EXPECT_EQ(realPos.h, 1000);
    EXPECT_EQ(realPos.v, 2000);

    // The smallest 32-bit value keeps X.
    ASSERT_TRUE(Aptp(kKeepCoordinate, 500));
    EXPECT_EQ(moveLines().back(), "J44000,500");
}

TEST_F(StageOnBoardTest, PositionAidAndDistortionCorrectionShiftTheTarget) {
    // Side A's main aid shifts every target 100 in x.
    ScopedValue<long> side{gSide, 0};
    ScopedValue<AidParam> aid{mainAid[0], AidParam{1, {100, 0, 0, 0}, {}}};
    // Corner tables whose measured corners lie 10 further in y than the nominal ones: each target
    // goes 10 further, each position read back comes 10 nearer. A side of 8192 keeps the tables'
    // fractions exact.
    const machine::FloatCorner nominal[4] = {{8192, 8192}, {0, 8192}, {0, 0}, {8192, 0}};
    // The four measured corners are moved by the same amount, so the correction is a plain shift
    // with no scaling or skew.
    for (int k = 0; k < 4; ++k) {
        machine::setRobotCorner(kPrefRobotNominal, k, nominal[k]);
        machine::setRobotCorner(kPrefRobotMeasured, k, {nominal[k].x, nominal[k].y + 10});
    }
    setPref(kPrefDistortionValid, 1);
    ASSERT_TRUE(Aptp(1000, 2000));
    // X: 1000 + 100 for the aid = 1100, and 45000 - 1100 = 43900. Y: 2000 + 10 for the distortion
    // = 2010.
    EXPECT_EQ(moveLines().back(), "J43900,2010");
    EXPECT_EQ(movePointBufferEntry(0).h, 1000); // the history keeps the board position
    ASSERT_TRUE(getRobotPosition(false));
    // Reading back undoes the distortion, 2010 to 2000, but not the aid, so X stays 1100 rather
    // than the 1000 that was asked for.
    EXPECT_EQ(realPos.h, 1100);
    EXPECT_EQ(realPos.v, 2000);
    // Without the position aid; the distortion correction stays.
    ASSERT_TRUE(AptpNoAid(2000, 2000, nullptr));
    EXPECT_EQ(moveLines().back(), "J43000,2010");
}

TEST_F(StageOnBoardTest, LeavingThePutPosition) {
    gMachineFlags = 0x40; // a door machine
    // One point in both systems: 45000 - 1000 = 44000. The value 4 in gMyPosition marks the stage
    // as standing at the put position.
    realPos = {1000, 2000};
    gRealRobotPos = {44000, 2000};
    gMyPosition = 4;
    // A move to where the stage stands marks it as left, without asking.
    ASSERT_TRUE(Aptp(1000, 2000));
    EXPECT_EQ(gMyPosition, 9);
    EXPECT_TRUE(up.alerts.empty());
    // The move command goes out even though the stage already stands there.
    EXPECT_EQ(moveLines().size(), 1u);

    // Elsewhere the operator is asked; a refusal sends nothing and keeps the command position.
    gMyPosition = 4;
    up.answer = 2;
    EXPECT_FALSE(Aptp(3000, 2000));
    EXPECT_EQ(up.alerts.size(), 1u);
    EXPECT_EQ(moveLines().size(), 1u);
    EXPECT_EQ(getRealCommandPos().h, 44000);
    // After a refusal the stage still counts as being at the put position.
    EXPECT_EQ(gMyPosition, 4);
}

TEST_F(StageOnBoardTest, StepsBackThroughTheMoveHistory) {
    // The first step back goes to 3000, the newest record, where the stage already stands; only
    // the second step really moves it.
    for (const long x : {1000, 2000, 3000}) ASSERT_TRUE(Aptp(x, 100));
    // Each step goes one recorded target further back, newest first.
    for (const char* line : {"J42000,100", "J43000,100", "J44000,100"}) {
        ASSERT_TRUE(moveToPointBuffer(-1)) << line;
        EXPECT_EQ(moveLines().back(), line);
    }
    EXPECT_EQ(movePointBufferCount(), 3); // the steps back record nothing
    EXPECT_FALSE(moveToPointBuffer(-1));  // the entry before the first is empty
    // Three moves and three steps back; the refused step sent nothing.
    EXPECT_EQ(moveLines().size(), 6u);
}

TEST_F(StageOnBoardTest, LongMoveTakesTheStagesProfileTime) {
    ASSERT_TRUE(Aptp(1000, 2000));
    ASSERT_TRUE(Aptp(31000, 2000));
    const std::int64_t returned = sim::monotonicMicros();
    const sim::StageMove m = stage->moves().back();
    // Only X changes, by 31000 - 1000 = 30000, so the time is that of a single axis.
    EXPECT_EQ(m.end - m.start, sim::axisMoveMicros(30000, 200000, 500000));
    EXPECT_GE(returned, m.end);
    EXPECT_EQ(stage->position(), (sim::StagePoint{14000, 2000}));
}

TEST_F(StageOnBoardTest, UnansweredMoveWaitsResendsOnceThenReports) {
    // Two answers are dropped so that the resend fails as well; with one, the second try would
    // succeed.
    stage->dropMoveAnswers(2);
    up.answer = 2; // "See an order"
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Aptp(1000, 2000));
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string err = testing::internal::GetCapturedStderr();
    // 180 ticks, 120 more, then the resend's 60.
    EXPECT_GE(took, std::chrono::milliseconds(6000 - 100));
    EXPECT_EQ(moveLines(), (std::vector<std::string>{"J44000,2000", "J44000,2000"}));
    EXPECT_NE(err.find("Couldn't be moved:"), std::string::npos) << err;
    EXPECT_NE(err.find("J44000,2000"), std::string::npos) << err;
    ASSERT_FALSE(up.alerts.empty());
    EXPECT_NE(up.alerts.back().find("J44000,2000"), std::string::npos);
    // realPos holds the target although the move failed, so after a false result it doesn't prove
    // where the stage is.
    EXPECT_EQ(realPos.h, 1000);
}

TEST_F(StageOnBoardTest, StepOutMidMoveFailsTheMoveWithTheErrorText) {
    stage->stepOutNextMove(1, 0.5);
    EXPECT_FALSE(Aptp(1000, 2000));
    // Looks through the whole list, so the test doesn't depend on how many alerts appear or in
    // which order.
    bool shown = false;
    for (const std::string& a : up.alerts)
        shown = shown || a.find("X axis stepped out while moving") != std::string::npos;
    EXPECT_TRUE(shown) << (up.alerts.empty() ? "" : up.alerts.front());
    EXPECT_EQ(moveLines().size(), 1u); // no resend after an error report
}

TEST_F(StageOnBoardTest, MoveOutsideTheTravelSendsNothing) {
    EXPECT_FALSE(Aptp(46000, 0));
    EXPECT_TRUE(moveLines().empty());
    // A relative move past the travel end is ignored and reports success.
    realPos = {45000, 0};
    // True here doesn't mean that the stage moved: 45000 + 100 is past the end and no command goes
    // out.
    EXPECT_TRUE(Iptp(100, 0));
    EXPECT_TRUE(moveLines().empty());
}

TEST_F(StageOnBoardTest, NoWaitMoveIsFalseWhenNothingWentOut) {
    mmcb_max_X = 44000;
    mmcb_max_Y = 40000;
    mmcb_min_X = mmcb_min_Y = -500;
    // Refuses without an alert, so the return value and the flag below are what tell the caller.
    mmcb_max_min_error_off = 1;
    EXPECT_FALSE(AptpNoWaitProm(0, 0)); // 45000 on the board: refused by the board's limit
    // The flag is raised only once a command is out; raised after a refusal, it would stand for a
    // prompt that no command will bring.
    EXPECT_EQ(gAptpNoWaitProm, 0);
    EXPECT_TRUE(AptpNoWaitProm(1000, 0));
    EXPECT_EQ(gAptpNoWaitProm, 1);
    // The position is taken over at once, before the stage has been waited for.
    EXPECT_EQ(realPos.h, 1000);
}

} // namespace
} // namespace q7n::test
