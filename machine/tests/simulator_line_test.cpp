// The controller line against the machine simulator on the real clock: the faults a real line
// shows (noise, a prompt that never comes, a hang-up) and the loader-frame spacing as the far end
// measures it.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/board_parameters.h"
#include "machine/tests/controller_line_fixture.h"
#include "sim/machine_sim.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace std::chrono_literals;

class SimulatorLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug_Close();
        resetControllerLineState();
        machine::resetSerialDriverForTest();
        configureControllerPort("usbserial-FXLINEUP", sim.slavePath());
        watchLoaderTexts();
        declineCautions(alerts);
        ASSERT_EQ(newModemPort(kModemBufferSize, 0), 0);
        gIsUSBSerial = 0; // a pseudo-terminal wants no extra CR after each command
    }
    void TearDown() override {
        CloseModemPort();
        machine::resetSerialDriverForTest();
        resetControllerLineState();
        Debug_Close();
    }

    std::string readLog() {
        Debug_Close();
        std::ifstream in(root.path() / "Library/Logs/LogQ7N.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Lines of one answer, read the way a caller reads a data reply, up to the prompt.
    std::vector<std::string> answerLines() {
        std::vector<std::string> lines;
        ModemLine line;
        while (waitProm(line, 60, delayProm) == 1) {
            if (line.view() == ">") break;
            lines.emplace_back(line.view());
        }
        return lines;
    }

    TempRoot root;
    sim::MachineSimulator sim{*sim::findBoardProfile("MMCB")};
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    std::vector<std::string> alerts;
};

TEST_F(SimulatorLineTest, NoiseBetweenRepliesLeavesTheLinesIntact) {
    sim::LineNoise noise;
    noise.where = sim::LineNoise::Where::Between;
    noise.ownLine = true;
    noise.minBytes = 3;
    noise.maxBytes = 40;
    sim.setNoise(noise);
    ASSERT_TRUE(sendDatas("VER\r\n"));
    std::vector<std::string> lines = answerLines();
    ASSERT_EQ(lines.size(), 2u) << "the noise and the reply, each a line of its own";
    EXPECT_EQ(lines[1], sim.profile().verReply);

    sim.setNoise(std::nullopt);
    EXPECT_EQ(sendToRobot("B01\r\n"), 1);
    ASSERT_TRUE(sim.waitForLines(2, 2s));
    EXPECT_EQ(sim.received().back().text, "B01");
    EXPECT_EQ(machine::modemUnreadLength(), 0u);
}

TEST_F(SimulatorLineTest, PromptThatNeverComesFailsAfterItsTicksAndTheNextCommandWorks) {
    sim.withholdPrompts(1);
    const std::uint32_t start = time::ticks();
    EXPECT_EQ(sendToRobot("O24\r"), 0);
    EXPECT_GE(time::ticks() - start, 60u);
    EXPECT_NE(readLog().find("[cmd] failed O24\r="), std::string::npos);
    EXPECT_EQ(sendToRobot("O25\r"), 1);
}

TEST_F(SimulatorLineTest, LatePromptWithinTheWaitStillCounts) {
    sim.delayPrompts(300ms, 1);
    EXPECT_EQ(sendToRobot("O24\r"), 1);
    EXPECT_EQ(sendToRobot("O25\r"), 1);
}

TEST_F(SimulatorLineTest, HangUpGivesFailureWithoutABusyLoop) {
    EXPECT_EQ(sendToRobot("O24\r"), 1);
    sim.hangUp();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(sendToRobot("O25\r"), 0);
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_LT(took, 5s);
    // Each pass of the wait gives the live video its 4 ms: a second of waiting is a few hundred
    // passes, where a spinning loop would make hundreds of thousands.
    EXPECT_LT(gCountWaitLoop, 1000);
    char line[257];
    EXPECT_FALSE(GetModemLine(line));
}

TEST_F(SimulatorLineTest, LoaderFramesKeepTheirGapAtTheFarEnd) {
    // The far end stamps a frame when its reader wakes. On a busy shared machine that reader can be
    // descheduled for a few milliseconds, which shortens the gap after a late stamp without any fault
    // of the sender. Such a wake-up disturbs a gap or two of a batch, never most of them: the median
    // gap of a batch stays at the gate's 28 ms, while a sender without the gate, or with a shorter
    // one, puts the median below it in every batch.
    std::int64_t bestMedian = 0;
    for (int batch = 0; batch < 6 && bestMedian < 28'000; ++batch) {
        sim.clearRecord();
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(machine::sendLoaderFrame("\x02"
                                                 "ST\r\n"));
        ASSERT_TRUE(sim.waitForLines(20, 5s));
        for (const auto& line : sim.received())
            EXPECT_EQ(line.text, "\x02"
                                 "ST");
        const auto median = sim.medianFrameGap();
        ASSERT_TRUE(median.has_value());
        bestMedian = std::max(bestMedian, *median);
    }
    EXPECT_GE(bestMedian, 28'000);
}

TEST_F(SimulatorLineTest, LoaderTextsAndErrorsArriveInsideACommandsWait) {
    ScopedValue<Boolean> microSteps{gIsMicroStepMMCB, Boolean(true)};
    sim.sendLoaderFrame("IN01");
    sim.sendError(5, 2);
    EXPECT_EQ(sendToRobot("O24\r", 120), 0);
    EXPECT_EQ(loaderTexts(), std::vector<std::string>{"\x02"
                                                      "IN01"});
    // The report's axis reaches the handler: on a micro-step board axis 2 makes code 5 a 6.
    EXPECT_EQ(handledErrorsIn(readLog()), std::vector<std::string>{"6[5]"});
}

TEST_F(SimulatorLineTest, OpenLoaderFrameIsClearedWhilePolling) {
    sim.sendOpenLoaderFrame("IN");
    ASSERT_TRUE(sim.waitSent(2s));
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (loaderTexts().empty() && std::chrono::steady_clock::now() < until) {
        GetModemLen();
        machine::waitModemInput();
    }
    EXPECT_EQ(loaderTexts(), std::vector<std::string>{kClearedCh2Notice});
    EXPECT_EQ(machine::modemUnreadLength(), 0u);
}

} // namespace
} // namespace q7n::test
