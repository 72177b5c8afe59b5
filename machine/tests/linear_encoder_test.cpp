// The linear encoder: camera offsets from a measured position, the reply read from the simulated
// board with other text handed back to the line buffer, and the operator's question after nine
// failed readings.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/camera_kind_flag.h"
#include "machine/tests/loader_fixture.h"
#include "platform/log/message_strings.h"
#include "sim/stage_sim.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

// Turns a measured stage position into a camera window offset, first as plain arithmetic, then
// through readings over the simulated serial line. The tests set preferences and globals, call the
// encoder functions and compare the offsets, the encoder switch and the error count left in
// globals. Where a reply is needed, start() comes first, because the simulated encoder is built on
// the board. gRealRobotPos then holds the commanded position that the reading is compared with.
struct OffsetCase {
    const char* name;
    LongPoint encoder; // stage units; resolution 200: 5 units a pixel
    bool screenOver;
    long inlineType;
    bool apply;
    SInt16 width;
    SInt16 height;
};

// The centre is 8; X adds the measured minus the commanded pixels and Y subtracts them. 10015
// against 10000 gives 15 / 5 = 3, so 8 + 3 = 11; 19990 against 20000 gives -10 / 5 = -2, so 8 + 2
// = 10. Without screen-over the X result is held within 0 to 16, which turns 28 into 16 and -12
// into 0.
TEST_F(LoaderTest, CameraOffsetFromTheMeasuredPosition) {
    const LongPoint machine = {10000, 20000};
    const OffsetCase cases[] = {
        {"3 px right", {10015, 20000}, true, 0, true, 11, 8},
        {"20 px right", {10100, 20000}, true, 0, true, 28, 8},
        {"20 px right without screen-over", {10100, 20000}, false, 0, true, 16, 8},
        {"20 px left", {9900, 20000}, true, 0, true, -12, 8},
        {"20 px left without screen-over", {9900, 20000}, false, 0, true, 0, 8},
        {"Y below the command", {10000, 19990}, true, 0, true, 8, 10},
        {"Y mirrored by the loader", {10000, 19990}, true, 0x10, true, 8, 6},
        {"Y mirrored by bit 2", {10000, 19990}, true, 0x4, true, 8, 6},
        {"not applied", {10100, 19990}, true, 0, false, 8, 8},
    };
    for (const OffsetCase& c : cases) {
        gAllowTeliScreenOver = c.screenOver ? 1 : 0;
        gVelkoraInlineType = SInt32(c.inlineType);
        // Zero is not the centre, so the "not applied" case shows that 8, 8 is really written.
        gCamWidthOffset = gCamHeightOffset = 0;
        EXPECT_TRUE(SetCameraOffset(machine, c.encoder, c.apply)) << c.name;
        EXPECT_EQ(gCamWidthOffset, c.width) << c.name;
        EXPECT_EQ(gCamHeightOffset, c.height) << c.name;
    }
    isHasEncoder = 0;
    EXPECT_FALSE(SetCameraOffset(machine, machine, true)) << "without encoder nothing is set";
}

// Scaling needs controller type 2 or 3 together with bit 0x2 of preference 1694: 100 * 1.5 = 150
// in X, 100 * 0.5 = 50 in Y. The last two cases each miss one condition and keep 100.
TEST_F(LoaderTest, ScaleFactorsOnlyWhereSwitchedOn) {
    prefs::write<float>(1698, 1.5f);
    prefs::write<float>(1702, 0.5f);
    const struct {
        long contType;
        SInt32 flags;
        long x, y;
    } cases[] = {{2, 0x3, 150, 50}, {3, 0x3, 150, 50}, {1, 0x3, 100, 100}, {2, 0x1, 100, 100}};
    for (const auto& c : cases) {
        gContType = c.contType;
        prefs::write<SInt32>(1694, c.flags);
        EXPECT_EQ(EncoderScalableX(100), c.x) << c.contType << "/" << c.flags;
        EXPECT_EQ(EncoderScalableY(100), c.y) << c.contType << "/" << c.flags;
    }
}

TEST_F(LoaderTest, EncoderReplyFromTheBoardAndForeignTextHandedBack) {
    start();
    encoder = std::make_unique<sim::SimEncoder>(*board, nullptr);
    // With no stage attached, the reported position is this error alone.
    encoder->setError(-25, 40);
    encoder->setExtraText(" OK");
    encoder->setForeignLine("RDY");
    prefs::write<SInt32>(1694, 1);
    gRealRobotPos = {-25, 0};
    LongPoint p{1, 1};
    EXPECT_TRUE(GetEncoderValue(&p, false));
    EXPECT_EQ(p.h, -25);
    EXPECT_EQ(p.v, 40);
    EXPECT_EQ(gEncoderWait, 0);
    // The text that was not the reply comes back to the next reader, line by line.
    char line[257];
    EXPECT_TRUE(GetModemLine(line));
    EXPECT_STREQ(line, " OK");
    EXPECT_TRUE(GetModemLine(line));
    EXPECT_STREQ(line, "RDY");
    // The usual order after a move: request, grab, read.
    EXPECT_TRUE(WriteEncoderCommand());
    EXPECT_TRUE(SetCameraOffsetWithReading(true));
    EXPECT_EQ(gCamWidthOffset, 8);
    EXPECT_EQ(gCamHeightOffset, 0) << "40 units (8 px) above the command";
    // GetEncoderValue sent one request and WriteEncoderCommand the other; the reading itself uses
    // the reply already asked for.
    EXPECT_EQ(encoder->requests(), 2);
}

TEST_F(LoaderTest, EncoderMeasuresTheSimulatedStage) {
    start();
    sim::SimStage stage(*board, {1200, 3400});
    encoder = std::make_unique<sim::SimEncoder>(*board, &stage);
    // The error is added to the stage position, so the reading is 1215, 3395.
    encoder->setError(15, -5);
    prefs::write<SInt32>(1694, 1);
    gRealRobotPos = {1200, 3400};
    EXPECT_TRUE(WriteEncoderCommand());
    EXPECT_TRUE(SetCameraOffsetWithReading(true));
    EXPECT_EQ(gCamWidthOffset, 11) << "3 px right of the command";
    EXPECT_EQ(gCamHeightOffset, 9) << "1 px below";
    // The encoder belongs to the fixture but points at the local stage, so it has to go before the
    // stage leaves scope.
    encoder.reset();
}

TEST_F(LoaderTest, ReplyLineWithoutThreeCommasIsNoReply) {
    start();
    prefs::write<SInt32>(1694, 1);
    board->addCommand(
        "f",
        [](std::string_view) {
            return sim::Answer{{"BUSY", "1,2,3"}, true};
        },
        true);
    LongPoint p{};
    EXPECT_FALSE(GetEncoderValue(&p, false));
    EXPECT_EQ(gEncoderErrorCount, 1);
    // Both lines come back to the next reader (behind the prompt still waiting).
    std::string back;
    char line[257];
    while (GetModemLine(line)) back += std::string(line) + "|";
    // The prompt has no line end of its own, so it runs into the first line returned.
    EXPECT_EQ(back, ">BUSY|1,2,3|");
}

TEST_F(LoaderTest, NineFailuresAskWhetherToStopTheEncoder) {
    // No line is open: every reading fails at once on the fake clock.
    FakeClock clock;
    clock.advanceSeconds(10);
    const std::pair<short, UInt8> answers[] = {{1, 0}, {2, 1}};
    for (const auto& [answer, encoderAfter] : answers) {
        alerts.clear();
        alertAnswer = answer;
        isHasEncoder = 1;
        gEncoderErrorCount = 0;
        LongPoint p{};
        // One failure short of the limit must stay silent; the next call asks. Answer 1 switches
        // the encoder off, answer 2 keeps it, and both restart the count.
        for (int i = 1; i < kEncoderFailuresAsked; ++i) EXPECT_FALSE(ReadEncoderValue(&p)) << i;
        EXPECT_TRUE(alerts.empty());
        EXPECT_FALSE(ReadEncoderValue(&p));
        ASSERT_EQ(alerts.size(), 1u) << answer;
        EXPECT_NE(alerts[0].find(getCStrings(129, 82)), std::string::npos) << answer;
        EXPECT_EQ(isHasEncoder, encoderAfter) << answer;
        EXPECT_EQ(gEncoderErrorCount, 0) << answer;
    }
}

TEST_F(LoaderTest, WithoutControllerTheReadingIsZero) {
    gContType = -1;
    // Nonzero start values show that the zeros are written.
    LongPoint p{7, 7};
    EXPECT_TRUE(ReadEncoderValue(&p));
    EXPECT_EQ(p.h, 0);
    EXPECT_EQ(p.v, 0);
}

TEST_F(LoaderTest, EncoderSwitch) {
    prefs::write<SInt32>(1694, 0);
    EXPECT_FALSE(WriteEncoderCommand()) << "the preference switch is off";
    EXPECT_EQ(isHasEncoder, 0);
    gCamWidthOffset = 3;
    EXPECT_FALSE(WriteEncoderCommand());
    EXPECT_EQ(gCamWidthOffset, 8) << "without encoder the window is centred";
    EXPECT_FALSE(linearEncoder(true)) << "no capture board or USB3 camera";
    // The camera condition holds until the end of the test, when the old value is restored.
    ScopedValue<SInt32> usb3{isUSB3Video, 1};
    prefs::write<SInt32>(1694, 1);
    EXPECT_TRUE(linearEncoder(true));
    EXPECT_EQ(isHasEncoder, 1);
    EXPECT_TRUE(linearEncoder(false));
    EXPECT_EQ(isHasEncoder, 0);
    EXPECT_FALSE(AdjustPositionWithEncoder());
}

// Just the commas are counted, so ",,," passes with empty fields, while two or four commas give 0.
TEST(EncoderReplyTest, ThreeCommasExactly) {
    const std::pair<const char*, short> cases[] = {
        {"1,2,3,4", 3}, {"1,2,3", 0}, {"1,2,3,4,5", 0}, {"", 0}, {",,,", 3},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(checkComma3(text), expected) << text;
    EXPECT_EQ(checkComma3(nullptr), 0);
}

} // namespace
} // namespace q7n::test
