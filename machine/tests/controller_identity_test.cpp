// Identification of the controller board on simulated boards: the type, the firmware version and
// its commands, the variants of the configuration words, and the ladder of a silent board.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/tests/simulated_board_fixture.h"
#include "model/settings/sys_config.h"
#include "model/settings/temp_gain_record.h"

namespace q7n::test {
namespace {

class ControllerIdentityTest : public SimulatedBoardTest {};

TEST_F(ControllerIdentityTest, LowerCaseGenerationThreeReplyIsUpperCasedAndParsed) {
    start("mmcb-t3-v1.05");
    EXPECT_EQ(getControlerType(), 2);
    EXPECT_FLOAT_EQ(CMMCB::singleton->getVers(), 1.05f);
    EXPECT_TRUE(CMMCB::singleton->isSupportCommand(CMMCB::kSupportEX));
    EXPECT_TRUE(CMMCB::singleton->isSupportCommand(CMMCB::kSupportCOM2));
    EXPECT_TRUE(CMMCB::singleton->isSupportCommand(CMMCB::kSupportTPWM));
    // The board reports the white-LED PWM extension, so the PWM defaults and a zero trigger set go
    // out; without an in-line loader the serial port 2 is left alone.
    EXPECT_EQ(gHasMMCB_WPWM, 1);
    EXPECT_TRUE(wasSent("SPWM 1 90"));
    EXPECT_TRUE(wasSent("SPWM 2 0"));
    EXPECT_FALSE(wasSent("SPWM 3 1")) << "only with the USB3 camera";
    EXPECT_TRUE(wasSent("TPWM 0,0,0,0,0,0,0,0"));
    EXPECT_FALSE(wasSent("COM2=01H"));
    EXPECT_NE(readLog().find("[VER]:MMCB-T3-V1.05"), std::string::npos);
    EXPECT_EQ(GetMMCBVersion(), 3);
    EXPECT_FALSE(GetMMCBStoredVersion()) << "a board without micro-steps loses the stored-version mark";
    // Resolution 100.90 of the simulated board: the micro-step speed and the origin slow speed.
    EXPECT_FALSE(isMicroStepMMCB()) << "no micro-steps without the in-line loader or word 24";
    EXPECT_DOUBLE_EQ(gMMCBMaxPPS, 14000);
    EXPECT_EQ(gOriginSlowSpeed, 3000);
    EXPECT_EQ(mmcb_max_X, 45000);
    EXPECT_EQ(mmcb_min_Y, -500);
}

struct FirmwareCase {
    const char* profile;
    float version;
    bool ex, com2, tpwm;
};

TEST_F(ControllerIdentityTest, FirmwareGenerationsDecideTheCommands) {
    const FirmwareCase cases[] = {
        {"MMCB-T5", 0.0f, true, true, true}, // above generation 3 every command counts
        {"MMCB-T3_T1", 0.20f, true, false, false},
        {"MMCB-T3_T2", 0.40f, true, true, false},
        {"MMCB", 0.0f, false, false, false}, // the older board has no generation mark
    };
    for (const FirmwareCase& c : cases) {
        SCOPED_TRACE(c.profile);
        start(c.profile);
        EXPECT_EQ(getControlerType(), 2);
        EXPECT_FLOAT_EQ(CMMCB::singleton->getVers(), c.version);
        EXPECT_EQ(CMMCB::singleton->isSupportCommand(CMMCB::kSupportEX), c.ex);
        EXPECT_EQ(CMMCB::singleton->isSupportCommand(CMMCB::kSupportCOM2), c.com2);
        EXPECT_EQ(CMMCB::singleton->isSupportCommand(CMMCB::kSupportTPWM), c.tpwm);
        TearDown();
        SetUp();
    }
}

TEST_F(ControllerIdentityTest, InlineSdxReplyGivesOriginAndMarkingKind) {
    start("SDX-INLINE");
    EXPECT_EQ(getControlerType(), 3);
    EXPECT_EQ(gInlineOrigin, 2);
    EXPECT_EQ(markingKinds, std::vector<long>{1});
    EXPECT_EQ(gContType, 0) << "identification does not store the type";
}

TEST_F(ControllerIdentityTest, SdxWithCompleteMacrosIsLeftAlone) {
    start("SDX");
    EXPECT_EQ(getControlerType(), 1);
    EXPECT_TRUE(wasSent("MR32"));
    EXPECT_FALSE(wasSent("SDXINI"));
    EXPECT_EQ(gContType, 0);
}

TEST_F(ControllerIdentityTest, SdxWithShortMacroLinesIsRepaired) {
    sim::BoardProfile p = *sim::findBoardProfile("SDX");
    p.macroListing[13] = "M13"; // line 14 shorter than five characters
    start(p);
    EXPECT_EQ(getControlerType(), 1);
    EXPECT_TRUE(wasSent("SDXINI"));
    EXPECT_EQ(gContType, 1);
    ASSERT_EQ(alerts.size(), 1u);
}

TEST_F(ControllerIdentityTest, ThtWordWithLowCostBitClearsTheDesktopBoardAgain) {
    start("MMCB-THT");
    EXPECT_EQ(getControlerType(), 2);
    EXPECT_EQ(gMMCBIsTHT, 1);
    EXPECT_EQ(gMMCBIsXYAxisReversal, 1);
    EXPECT_EQ(gMMCBIsMQ7NF, 0) << "the low-cost bit clears what the THT bit set";
    EXPECT_EQ(gIsLowCostModel, 1);
    EXPECT_EQ(gWLED_Sleep_PWM, 3) << "no stored sleep level";
    // X and Y are swapped: the board's Y limit becomes the stage's X limit.
    EXPECT_EQ(mmcb_max_X, 40000);
    EXPECT_EQ(mmcb_max_Y, 45000);
    // The low-cost model uses the desktop board's resolution.
    EXPECT_TRUE(isMicroStepMMCB());
    EXPECT_DOUBLE_EQ(gMMCBMaxPPS, 200000);
}

TEST_F(ControllerIdentityTest, InlineWordGivesTheInlineTypeAndSerialPortTwo) {
    start("MMCB-INLINE");
    EXPECT_EQ(getControlerType(), 2);
    EXPECT_EQ(GetVelkoraInlineType(), 0x823);
    EXPECT_EQ(gHasBarcodeReader, 1);
    EXPECT_EQ(upDown, 1);
    EXPECT_TRUE(isMicroStepMMCB());
    EXPECT_DOUBLE_EQ(gMMCBMaxPPS, 700000) << "resolution 100.90";
    EXPECT_TRUE(wasSent("COM2=01H"));
    EXPECT_EQ(gMachineFlags & 0x10, 0) << "bit 0x10 belongs to the in-line type here";
}

struct WordCase {
    std::uint32_t w20, w21;
    SInt32* flag;
    SInt32 expected;
    const char* what;
};

TEST_F(ControllerIdentityTest, ConfigurationWordBitsSetTheirFlags) {
    const WordCase cases[] = {
        {0x0008, 0, &gHasSideLamp, 1, "side lamp"},
        {0x0080, 0, &gHasDOAL2, 1, "second DOAL"},
        {0x0100, 0, &gMMCBIs198, 1, "MMCB-198"},
        {0x0200, 0, &gMMCBIs198_RGB, 1, "RGB side lighting"},
        {0x1000, 0, &gMMCBIsMQ7NF, 1, "MQ7NF"},
        {0x1000, 0, &gNoWaitForFastInline, 1, "MQ7NF: no wait"},
        {0x8000, 0, &gMMCBIsP2, 1, "P2"},
        {0x0040, 0, &gMachineFlags, 0x40, "door"},
        {0x0800, 0, &gIsOstrimDesktop, 1, "desktop without in-line"},
        {0, 0x02, &gMMCBIsLinearMotor, 1, "linear motor"},
        {0, 0x04, &gMMCBHasPCBCheckSensor, 1, "PCB-check sensor"},
        {0, 0x08, &gMMCBIsXAxisReversal, 1, "X reversed"},
        {0, 0x11, &gMMCBIs198, 0, "low cost clears MMCB-198"},
        {0x0100, 0x10, &gMMCBIs198, 0, "low cost clears MMCB-198 from word 20"},
        {0, 0x40, &gHasRedWhiteSideLED, 1, "red and white side LEDs"},
        {0, 0x200, &gHasDOAL, 1, "UV side lighting uses the DOAL"},
    };
    start("MMCB-198");
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.what);
        gMachineFlags = 0;
        machine::applyMMCBConfigurationWords(c.w20, c.w21);
        EXPECT_EQ(*c.flag, c.expected);
    }
    // The linear-motor stage uses fixed speeds and counts as a board under development.
    machine::applyMMCBConfigurationWords(0, 0x02);
    SetMicroStepVersion(100.90f);
    EXPECT_DOUBLE_EQ(gMMCBMaxPPS, 2000000);
    EXPECT_DOUBLE_EQ(gMMCBMaxPPS_Y, 1000000);
    EXPECT_TRUE(getIsUnderDevelopmentMMCB());
    // A later word without the bit leaves no stale flag behind.
    machine::applyMMCBConfigurationWords(0, 0);
    EXPECT_EQ(gMMCBIsLinearMotor, 0);
    SetMicroStepVersion(100.90f);
    EXPECT_DOUBLE_EQ(gMMCBMaxPPS, 700000);
}

TEST_F(ControllerIdentityTest, SilentBoardEndsWithoutControllerAfterCodesFourOneTen) {
    start("SILENT");
    EXPECT_EQ(getControlerType(), -1);
    EXPECT_EQ(getSerialBitRate(), 10);
    const std::string log = readLog();
    const std::size_t four = log.find("bit rate code 4");
    const std::size_t one = log.find("bit rate code 1");
    const std::size_t ten = log.find("bit rate code 10");
    ASSERT_NE(four, std::string::npos) << log;
    ASSERT_NE(one, std::string::npos) << log;
    ASSERT_NE(ten, std::string::npos) << log;
    EXPECT_LT(four, one);
    EXPECT_LT(one, ten);
    // VER goes out once and again after each of the three waits (as the log of writes shows).
    std::size_t writes = 0;
    for (std::size_t at = 0; (at = log.find("[W] VER", at)) != std::string::npos; ++at) ++writes;
    EXPECT_EQ(writes, 4u);
    EXPECT_TRUE(alerts.empty()) << "no event line came: nobody is asked";
}

struct EverCase {
    const char* what;
    const char* profile;
    bool readyOn;  // the ready output is on before the query
    bool failEver; // the board answers EVER with an error report
    bool expected;
    std::vector<std::string> after; // the commands that follow EVER
};

TEST_F(ControllerIdentityTest, ExtendedVersionQuery) {
    const EverCase cases[] = {
        {"extension reported", "MMCB-198", false, false, true, {}},
        {"older board: prompt only", "MMCB", false, false, false, {}},
        {"ready output put back", "MMCB-198", true, false, true, {"O4"}},
        {"error report stops the board", "MMCB-198", false, true, false, {"S"}},
        {"error report, ready put back", "MMCB-198", true, true, false, {"S", "O4"}},
    };
    for (const EverCase& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.profile);
        if (c.readyOn) {
            ASSERT_EQ(sendToRobot("O4\r\n", 60), 1);
        }
        if (c.failEver) board->failCommand("EVER", sim::kBoardErrorEmergency);
        board->clearRecord();
        EXPECT_EQ(CheckEVER(60), c.expected);
        std::vector<std::string> lines = sent();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "/@18=4");
        EXPECT_EQ(lines[1], "EVER");
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), c.after);
        EXPECT_EQ(board->output(4), c.readyOn);
        if (c.expected) {
            // The answer's prompt was taken with it: none is left to stand before the next command.
            EXPECT_EQ(sendToRobot("O5\r\n", 60), 1);
            EXPECT_EQ(readLog().find("earlier prompts dropped"), std::string::npos) << readLog();
        }
        TearDown();
        SetUp();
    }
}

TEST_F(ControllerIdentityTest, KnownTypeIsAnsweredWithoutAsking) {
    start("MMCB-198");
    for (long type : {-1L, 1L, 2L, 3L}) {
        gContType = type;
        EXPECT_EQ(getControlerType(), type);
    }
    ASSERT_TRUE(board->waitSent(std::chrono::seconds(1)));
    EXPECT_TRUE(sent().empty());
}

// ---- the firmware object without a line

struct VersionCase {
    const char* reply;
    float version;
    unsigned supported; // the bits among EX, TPWM, COM2
};

TEST(CMMCBTest, VersionMarksAndThresholds) {
    const VersionCase cases[] = {
        {"MMCB-T3-V1.05", 1.05f, CMMCB::kSupportEX | CMMCB::kSupportCOM2 | CMMCB::kSupportTPWM},
        {"MMCB-T3-V0.17", 0.17f, 0},
        {"MMCB-T3-V0.18", 0.18f, CMMCB::kSupportEX},
        {"MMCB-T3-V0.33", 0.33f, CMMCB::kSupportEX | CMMCB::kSupportCOM2},
        {"MMCB-T3_T2-V0.99", 0.99f, CMMCB::kSupportEX | CMMCB::kSupportCOM2},
        {"MMCB-T2-V5.00", 0.0f, 0}, // generation below 3: nothing
        {"MMCB-T3", 0.0f, 0},       // no mark with a version
        {"MMCB-4AS VER2.02I", 0.0f, 0},
        {"MMCB-T4-V0.01", 0.0f, CMMCB::kSupportEX | CMMCB::kSupportCOM2 | CMMCB::kSupportTPWM},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.reply);
        CMMCB m;
        m.setVersStr(c.reply);
        EXPECT_FLOAT_EQ(m.getVers(), c.version);
        for (unsigned bit :
             {unsigned(CMMCB::kSupportEX), unsigned(CMMCB::kSupportTPWM), unsigned(CMMCB::kSupportCOM2)})
            EXPECT_EQ(m.isSupportCommand(bit), (c.supported & bit) != 0) << bit;
    }
}

struct TPWMCase {
    int mode;
    bool rgb;
    SInt32 worldWord;   // myConfig word 20 of set mode - 3
    SInt32 triggerLong; // myConfig long 16 of set mode - 3
    std::array<unsigned, 8> expected;
};

TEST(CMMCBTest, TriggerSetsByModeAndBoard) {
    constexpr unsigned X = 77; // untouched
    const TPWMCase cases[] = {
        {0, true, 0, 0, {1, 0, 0, 1, 1, X, X, X}},       {0, false, 0, 0, {0, 0, 1, X, X, X, X, X}},
        {1, true, 0, 0, {3, 6, 0, 1, 1, 1, X, X}},       {1, false, 0, 0, {2, 6, 1, X, X, X, X, X}},
        {2, true, 0, 0, {X, X, X, X, X, X, X, X}},       {-1, false, 0, 0, {X, X, X, X, X, X, X, X}},
        {3, true, 0x000, 0, {1, 0, 0, 1, 1, 0, X, X}}, // no lamp bits: all on
        {3, true, 0x700, 0, {1, 0, 0, 1, 1, 0, X, X}}, // all lamp bits: all on
        {3, true, 0xF00, 0, {0, 1, 0, 0, 0, 1, X, X}}, // with 0x800: off, 2 and 6 on
        {3, true, 0x500, 0, {1, 0, 0, 0, 1, 0, X, X}}, // lamps one by one
        {3, false, 0, 0, {X, X, 1, X, X, X, X, X}},      {3, false, 0, 5, {1, 0, 1, X, X, X, X, X}},
        {3, false, 0x1000, 5, {1, 0, 0, X, X, X, X, X}}, // bit 0x10 of byte 21
    };
    const SInt32 savedRGB = gMMCBIs198_RGB, savedDOAL2 = gHasDOAL2;
    for (const TPWMCase& c : cases) {
        SCOPED_TRACE(c.mode);
        gMMCBIs198_RGB = gHasDOAL2 = c.rgb ? 1 : 0;
        std::memset(myConfig, 0, sizeof myConfig);
        q7n::config::set<SInt32>(kConfigCustomSets + kTempGainFlag, c.worldWord);
        q7n::config::set<SInt32>(kConfigCustomSets + kTempGainSideLamp, c.triggerLong);
        std::array<unsigned, 8> set;
        set.fill(X);
        CMMCB m;
        EXPECT_EQ(m.setupTPWMParam(set.data(), c.mode), set.data());
        EXPECT_EQ(set, c.expected);
    }
    // Modes above 10 use the first set; mode 4 the second.
    gMMCBIs198_RGB = gHasDOAL2 = 0;
    std::memset(myConfig, 0, sizeof myConfig);
    q7n::config::set<SInt32>(kConfigCustomSets + kTempGainSideLamp, 1);
    std::array<unsigned, 8> set{};
    CMMCB m;
    m.setupTPWMParam(set.data(), 11);
    EXPECT_EQ(set[0], 1u);
    set.fill(0);
    m.setupTPWMParam(set.data(), 4);
    EXPECT_EQ(set[0], 0u);
    std::memset(myConfig, 0, sizeof myConfig);
    gMMCBIs198_RGB = savedRGB;
    gHasDOAL2 = savedDOAL2;
}

} // namespace
} // namespace q7n::test
