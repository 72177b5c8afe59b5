// The MMCB board's parameter lists against a simulated board: single values, the settings
// panel's record read and written, lists cut off halfway, and the speeds the board's resolution
// gives.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/camera_kind_flag.h"
#include "machine/tests/simulated_board_fixture.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

// Checks how parameters travel between the program and the controller board: GetMMCBValue picks
// one value from an axis's list, while readMMCBParam and writeMMCBParam move a whole MMCBParam
// record. A test first calls start with a board profile, then compares results, alerts and the
// commands in sent(). Tests with several rows call TearDown and SetUp between them, so that each
// row meets a fresh board. The two suites at the end need no board: they call the flag and speed
// calculations directly and put back the globals they change.
class BoardParametersTest : public SimulatedBoardTest {};

TEST_F(BoardParametersTest, SingleValuesOfEachAxis) {
    start("MMCB-INLINE");
    // Axes count from 0 here but from 1 on the board, and position 1 of the list is parameter 0.
    // That is why setParameter(1, 0, ...) further down changes what GetMMCBValue(0, 1) gives.
    EXPECT_EQ(GetMMCBValue(0, 1), 8) << "parameter 0 in hexadecimal";
    EXPECT_EQ(GetMMCBValue(0, 2), 100) << "the resolution's whole part";
    EXPECT_EQ(GetMMCBValue(0, 11), 45000);
    EXPECT_EQ(GetMMCBValue(1, 11), 40000);
    EXPECT_EQ(GetMMCBValue(3, 20), 0x0823);
    // A missing value reads as 0, as do an axis outside the board and a board that sends no list,
    // so a caller cannot tell these from a real zero.
    EXPECT_EQ(GetMMCBValue(0, 40), 0) << "beyond the list";
    EXPECT_EQ(readMMCBMoveLimit(1), 40000);
    EXPECT_EQ(GetMMCBValueFromBuffer(12), 500);
    board->setParameter(1, 0, std::to_string(0xA5));
    EXPECT_EQ(GetMMCBValue(0, 1), 0xA5);
}

TEST_F(BoardParametersTest, AxisOutsideTheBoardSendsNothing) {
    start("MMCB-198");
    EXPECT_EQ(GetMMCBValue(4, 1), 0);
    EXPECT_EQ(GetMMCBValue(-1, 1), 0);
    // The record is looked at only after this wait; checked at once, it could be empty merely
    // because a command was still on its way.
    ASSERT_TRUE(board->waitSent(std::chrono::seconds(1)));
    EXPECT_TRUE(sent().empty());
}

TEST_F(BoardParametersTest, NoListMeansZero) {
    start("SILENT");
    EXPECT_EQ(GetMMCBValue(0, 11), 0);
}

TEST_F(BoardParametersTest, PanelRecordIsReadFromBothAxes) {
    start("MMCB-198");
    // 0xA4 is 0x80 + 0x20 + 0x04: bit 7 comes out as sJi, bits 5 and 2 as the two phase-out
    // fields, and phase keeps the whole number.
    board->setParameter(1, 0, std::to_string(0xA4)); // sJi, phase-out while running and stopped
    board->setParameter(1, 4, "300000");
    board->setParameter(1, 21, "8");
    board->setParameter(2, 4, "250000");
    // Only opens the way to the Y axis: pps_y comes out as the board's 250000, not as this number.
    gMMCBMaxPPS_Y = 100000; // Y is read
    MMCBParam p;
    ASSERT_TRUE(readMMCBParam(&p));
    EXPECT_EQ(p.phase, 0xA4);
    EXPECT_EQ(p.sJi, 0x80);
    EXPECT_EQ(p.phaseOutRun, 1);
    EXPECT_EQ(p.phaseOutStop, 1);
    EXPECT_EQ(p.pps, 300000);
    EXPECT_EQ(p.cam, 8);
    EXPECT_EQ(p.pps_y, 250000);
    EXPECT_TRUE(alerts.empty());
}

struct CutCase {
    int count;    // lists cut (-1: every one)
    bool lineEnd; // the half line ends in CR LF
    bool read;    // the record is read
};

TEST_F(BoardParametersTest, ListCutOffHalfwayStoresNothing) {
    // With -1 the repeated request is cut as well and the read gives up with one alert. With 1
    // only the first list is cut, so the second request succeeds without an alert.
    const CutCase cases[] = {
        {-1, true, false}, {-1, false, false}, {1, true, true}, // asked once more, the second list is whole
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << (c.lineEnd ? " with" : " without") << " line end");
        start("MMCB-198");
        board->cutParameterLists(c.count, c.lineEnd);
        MMCBParam p;
        // Marks that a failed read must leave alone: no field may be filled from the half that did
        // arrive.
        p.phase = 0x1234;
        p.pps = 42;
        p.cam = 7;
        EXPECT_EQ(readMMCBParam(&p), c.read);
        if (c.read) {
            EXPECT_EQ(p.phase, 8);
            EXPECT_TRUE(alerts.empty());
        } else {
            EXPECT_EQ(p.phase, 0x1234);
            EXPECT_EQ(p.pps, 42);
            EXPECT_EQ(p.cam, 7);
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0], "Parameter acquisition error.");
        }
        TearDown();
        SetUp();
    }
}

struct WriteCase {
    const char* what;
    SInt32 is198;
    bool microStep;
    long captureKind;
    MMCBParam record;
    std::vector<std::string> golden;
};

TEST_F(BoardParametersTest, WrittenRecordLeavesItsCommandSequence) {
    // The flags add up as follows. First row: 0x08 from phase, 0x80 from sJi, 0x20 from a
    // phase-out field and 0x40 for capture kind 2 give E8H. Second row: 0xFF without bits 7, 5 and
    // 2 is 0x5B, and the other phase-out field puts 0x04 back, giving 5FH. The =99 commands come
    // after all values.
    const WriteCase cases[] = {
        {"micro-step board, Y follows X",
         0,
         true,
         2,
         {0x08, 0x80, 4, 1, 0, 300000, 0},
         {"/@19=0 E8H", "/@29=0 E8H", "/@19=4 300000", "/@29=4 300000", "/@19=21 4", "/@29=21 4", "/@19=99",
          "/@29=99"}},
        {"MMCB-198 board with its own Y speed",
         1,
         false,
         8,
         {0xFF, 0, 0, 0, 1, 200000, 150000},
         {"/@19=0 5FH", "/@29=0 5FH", "/@39=0 5FH", "/@19=4 200000", "/@29=4 150000", "/@39=4 150000",
          "/@19=99", "/@29=99", "/@39=99"}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        start("MMCB-198");
        gMMCBIs198 = c.is198;
        gIsMicroStepMMCB = c.microStep;
        ScopedValue<SInt32> kind{isPCIVideo, SInt32(c.captureKind)};
        EXPECT_TRUE(writeMMCBParam(&c.record));
        EXPECT_EQ(sent(), c.golden);
        // A pps_y of 0 means that Y follows X: in the first row axis 2 gets 300000.
        EXPECT_EQ(board->parameter(2, 4), std::to_string(c.record.pps_y > 0 ? c.record.pps_y : c.record.pps));
        TearDown();
        SetUp();
    }
}

struct FlagsCase {
    long phase;
    UInt8 sJi;
    long run, stop, kind, expected;
};

TEST(BoardParameterFlags, FlagsValue) {
    // Bits 7, 5 and 2 together are 0xA4, and 0xFF less 0xA4 leaves 0x5B. Capture kinds 2 and 4 add
    // 0x40, kinds 8 and 16 add nothing.
    const FlagsCase cases[] = {
        {0x08, 0, 0, 0, 0, 0x08},    {0xFF, 0, 0, 0, 0, 0x5B}, // bits 7, 5 and 2 come from their own fields
        {0x00, 0x80, 1, 1, 0, 0xA4}, {0x00, 0, 0, 0, 2, 0x40},  {0x00, 0, 0, 0, 4, 0x40},
        {0x00, 0, 0, 0, 8, 0x00},    {0x00, 0, 0, 0, 16, 0x00},
    };
    for (const FlagsCase& c : cases) {
        MMCBParam p;
        p.phase = c.phase;
        p.sJi = c.sJi;
        p.phaseOutRun = c.run;
        p.phaseOutStop = c.stop;
        EXPECT_EQ(mmcbFlagsValue(p, c.kind), c.expected) << c.phase << " kind " << c.kind;
    }
}

TEST(BoardParameterSpeeds, ResolutionGivesTheMicroStepSpeed) {
    const struct {
        float resolution;
        double pps;
    } cases[] = {
        {100.90f, 700000}, {100.60f, 1000000}, {100.18f, 350000}, {198.0f, 300000},
        {10.30f, 200000},  {100.36f, 200000},  {0.0f, 200000},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(microStepMaxPPS(c.resolution), c.pps) << c.resolution;

    // Saved by hand and put back at the end. The checks in between are EXPECT, which carry on
    // after a failure, so the restoring lines are still reached.
    const bool savedMicro = gIsMicroStepMMCB;
    const double savedX = gMMCBMaxPPS, savedY = gMMCBMaxPPS_Y;
    // Two positive stored speeds win over the resolution: 100.90 alone would give 700000, yet X
    // stays at 2000000.
    UseMMCBStoredMaxPPS(2000000, 1000000);
    SetMicroStepVersion(100.90f);
    EXPECT_DOUBLE_EQ(gMMCBMaxPPS, 2000000);
    EXPECT_DOUBLE_EQ(gMMCBMaxPPS_Y, 1000000);
    UseMMCBStoredMaxPPS(2000000, 0); // not both positive: no fixed speeds
    SetMicroStepVersion(100.90f);
    EXPECT_DOUBLE_EQ(gMMCBMaxPPS, 700000);
    EXPECT_TRUE(isMicroStepMMCB());
    gIsMicroStepMMCB = savedMicro;
    gMMCBMaxPPS = savedX;
    gMMCBMaxPPS_Y = savedY;

    const long savedVersion = gMMCBVersion;
    // 1 and then 2 leave both bits set, 3. Since the setter cannot take a bit away, the old
    // version is written back directly.
    SetMMCBVersion(1);
    SetMMCBVersion(2);
    EXPECT_EQ(GetMMCBVersion() & 3, 3) << "version bits only grow";
    gMMCBVersion = savedVersion;
}

} // namespace
} // namespace q7n::test
