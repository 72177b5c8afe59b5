// The faults a controller line shows, each put on the simulated board while it runs a board's
// command sequence: what the operator is told, that nothing stalls, that a move's wait ends only
// when the stage has arrived, and that the next board's sequence runs as on a clean line.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "machine/command_channel.h"
#include "machine/machine_events.h"
#include "machine/stage_moves.h"
#include "machine/stage_readback.h"
#include "machine/tests/simulated_board_fixture.h"
#include "sim/sim_clock.h"
#include "sim/stage_sim.h"

namespace q7n::test {
namespace {

using namespace std::chrono_literals;

// Noise of letters and signs: a number it runs into cannot take it as digits of its own (a burst of
// digits inside a number is a number still, which no reader can tell).
constexpr const char* kNoDigits = "abcdefghijklmnopqrstuvwxyz#$%&*";

// The lines one board sends: the board's start (event 6), leave the put position (event 9), two
// cells, the stage position read back, the good-board output (event 1), leave for the put position
// (event 10) and stand there (event 4).
const std::vector<std::string> kBoardCommands = {"B06", "O-4", "O7", "J44000,2000", "J42000,2000", "E",
                                                 "B01", "B08", "O7", "O4",          "O-7"};

// kBoardCommands with `command` (the first one of that text from `from` on) sent once more right
// after itself, and the `dropped` commands after it left out.
std::vector<std::string> boardCommandsWith(const std::string& command, std::size_t from,
                                           std::size_t dropped) {
    std::vector<std::string> lines = kBoardCommands;
    auto at = std::find(lines.begin() + std::ptrdiff_t(from), lines.end(), command);
    EXPECT_NE(at, lines.end()) << command;
    at = lines.insert(at + 1, command) + 1;
    lines.erase(at, at + std::ptrdiff_t(dropped));
    return lines;
}

// How one board went.
struct BoardRun {
    bool ok = true;               // every output and move succeeded
    bool movesEndedEarly = false; // a move's wait ended before the stage arrived
    bool positionRead = false;    // the read-back gave a position
    bool positionWrong = false;   // ... and it was not where the stage stands
};

class LineFaultsTest : public SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        resetStage();
        openLine();
    }
    void TearDown() override {
        stage.reset();
        resetStage();
        SimulatedBoardTest::TearDown();
    }

    static void resetStage() {
        realPos = gRealRobotPos = {0, 0};
        gMyPosition = 0;
        gRazuRuvOffsetX = gRazuRuvOffsetY = 0;
        gAptpNoWaitProm = 0;
        gPendProm = 0;
    }

    // The controller line's device node: a link to the board's pseudo-terminal, which stays where it
    // is when the board behind it goes and comes back.
    std::filesystem::path devicePath() const { return root.path() / "dev" / "tty.usbserial-FXLINEUP"; }

    // A board (again) on a line of its own, as the machine's start-up opens it.
    void openLine() {
        stage.reset();
        start("MMCB", devicePath());
        gContType = 2;
        prefs::write<SInt32>(kPrefStageTravelX, 45000);
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        stage = std::make_unique<sim::SimStage>(*board, sim::StagePoint{45000, 0});
    }

    bool move(long x, long y, BoardRun& run) {
        const std::size_t before = stage->moves().size();
        const bool ok = Aptp(x, y);
        const std::int64_t returned = sim::monotonicMicros();
        const std::vector<sim::StageMove> moves = stage->moves();
        if (ok && moves.size() > before && returned < moves.back().end) run.movesEndedEarly = true;
        return ok;
    }

    // beforeEvent, when given, is called with each machine event's number just before it runs.
    BoardRun runBoard(const std::function<void(long)>& beforeEvent = {}) {
        BoardRun run;
        auto event = [&](long e) {
            if (beforeEvent) beforeEvent(e);
            return eventOut(e) == 1;
        };
        run.ok = event(6) && run.ok;
        run.ok = event(9) && run.ok;
        run.ok = move(1000, 2000, run) && run.ok;
        run.ok = move(3000, 2000, run) && run.ok;
        realPos = {0, 0};
        run.positionRead = getRobotPosition(false);
        run.positionWrong = run.positionRead && (realPos.h != 3000 || realPos.v != 2000);
        realPos = {3000, 2000};
        run.ok = event(1) && run.ok;
        run.ok = event(10) && run.ok;
        run.ok = event(4) && run.ok;
        return run;
    }

    // The next board on the line as it is now: every command answered, in order, no alert. A line
    // opened again first asks the board who it is (before, the lines it sends ahead of the board's).
    void expectCleanBoard(const std::vector<std::string>& before = {}) {
        board->waitSent(2s);
        board->clearRecord();
        alerts.clear();
        const BoardRun run = runBoard();
        EXPECT_TRUE(run.ok);
        EXPECT_FALSE(run.movesEndedEarly);
        EXPECT_TRUE(run.positionRead);
        EXPECT_FALSE(run.positionWrong);
        std::vector<std::string> expected = before;
        expected.insert(expected.end(), kBoardCommands.begin(), kBoardCommands.end());
        EXPECT_EQ(sent(), expected);
        EXPECT_TRUE(alerts.empty()) << alerts.front();
    }

    // The board is plugged back in behind the same device node; the system's side is untouched.
    void plugBack() {
        stage.reset();
        plugBoardBack("MMCB", devicePath());
        stage = std::make_unique<sim::SimStage>(*board, sim::StagePoint{45000, 0});
    }

    // The operator's notice of the cut line: it names the line and says what to check.
    bool isLineCutNotice(const std::string& alert) const {
        return alert.find("The controller line usbserial-FXLINEUP (" + devicePath().string() + ") hung up") !=
                   std::string::npos &&
               alert.find("cable") != std::string::npos;
    }
    std::size_t lineCutNotices() const {
        return std::size_t(std::count_if(alerts.begin(), alerts.end(),
                                         [this](const std::string& a) { return isLineCutNotice(a); }));
    }
    std::string lineCutLog() const {
        return "[ModemLine] the controller line usbserial-FXLINEUP (" + devicePath().string() + ") hung up";
    }

    // Every alert shown says something.
    void expectAlertsWithText() {
        for (const std::string& a : alerts) EXPECT_FALSE(a.empty());
    }

    std::unique_ptr<sim::SimStage> stage;
};

struct NoiseCase {
    const char* name;
    bool ownLine;
    bool positionRead; // noise run into the position line spoils it: refused, never misread
};

TEST_F(LineFaultsTest, NoiseBetweenRepliesAndGarbageLinesLeaveTheBoardRunning) {
    const NoiseCase cases[] = {
        {"noise run into each answer", false, false},
        // A garbage line comes at the start of each move too, long before the stage arrives.
        {"a garbage line before each answer", true, true},
    };
    for (const NoiseCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::LineNoise noise;
        noise.where = sim::LineNoise::Where::Between;
        noise.ownLine = c.ownLine;
        noise.alphabet = kNoDigits;
        noise.minBytes = 3;
        noise.maxBytes = 12;
        board->setNoise(noise);
        board->clearRecord();
        alerts.clear();
        const BoardRun run = runBoard();
        EXPECT_TRUE(run.ok);
        EXPECT_FALSE(run.movesEndedEarly);
        EXPECT_EQ(run.positionRead, c.positionRead);
        EXPECT_FALSE(run.positionWrong);
        EXPECT_EQ(sent(), kBoardCommands);
        EXPECT_TRUE(alerts.empty());
        board->setNoise(std::nullopt);
        expectCleanBoard();
    }
}

TEST_F(LineFaultsTest, NoiseInsideAReplyIsRefusedNeverTakenForAPosition) {
    sim::LineNoise noise;
    noise.where = sim::LineNoise::Where::Inside;
    noise.alphabet = kNoDigits;
    noise.minBytes = 1;
    noise.maxBytes = 4;
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        noise.seed = seed;
        board->setNoise(noise);
        realPos = {0, 0};
        EXPECT_FALSE(getRobotPosition(false)) << seed;
        EXPECT_EQ(realPos.h, 0) << seed;
    }
    board->setNoise(std::nullopt);
    expectCleanBoard();
}

// A prompt fault put on the line just before one machine event runs: it hits the answer of that
// event's first command.
struct PromptFault {
    const char* name;
    std::function<void(sim::MachineSimulator&)> inject;
};

const PromptFault kWithheld{"withheld", [](sim::MachineSimulator& b) { b.withholdPrompts(1); }};
const PromptFault kLate{"1.5 s late", [](sim::MachineSimulator& b) { b.delayPrompts(1500ms, 1); }};
const PromptFault kLost{"lost on the line", [](sim::MachineSimulator& b) {
                            b.setByteFaults(sim::ByteFaults{sim::ByteFaults::Kind::Drop, 1.0, 1, 0, ">", 1});
                        }};
const PromptFault kGarbled{
    "flipped on the line", [](sim::MachineSimulator& b) {
        b.setByteFaults(sim::ByteFaults{sim::ByteFaults::Kind::Flip, 1.0, 1, 0, ">", 3});
    }};

struct FaultedOutput {
    const char* command; // the command whose prompt the fault hits
    long event;          // the machine event that sends it first
    std::size_t from;    // where in kBoardCommands that event's commands begin
    PromptFault fault;
};

TEST_F(LineFaultsTest, LostOrGarbledPromptAfterAnOutputThatSetsAStateIsSentOnceMoreAndTheBoardGoesOn) {
    const FaultedOutput cases[] = {
        {"B06", 6, 0, kWithheld},  {"B06", 6, 0, kGarbled}, {"O-4", 9, 1, kWithheld},
        {"B08", 10, 7, kWithheld}, {"B08", 10, 7, kLost},   {"O4", 4, 9, kWithheld},
    };
    for (const FaultedOutput& c : cases) {
        SCOPED_TRACE(std::string(c.command) + ", " + c.fault.name);
        board->clearRecord();
        alerts.clear();
        const BoardRun run = runBoard([&](long event) {
            if (event == c.event) c.fault.inject(*board);
        });
        EXPECT_TRUE(run.ok);
        EXPECT_FALSE(run.movesEndedEarly);
        EXPECT_TRUE(run.positionRead);
        EXPECT_FALSE(run.positionWrong);
        EXPECT_TRUE(alerts.empty()) << alerts.front();
        EXPECT_EQ(sent(), boardCommandsWith(c.command, c.from, 0));
        const std::string log = readLog();
        EXPECT_NE(
            log.find("[EventOut] no prompt for " + std::string(c.command) + ": the output is sent once more"),
            std::string::npos);
        EXPECT_EQ(log.find("[EventOut] event " + std::to_string(c.event) + " failed"), std::string::npos);
        board->setByteFaults(std::nullopt);
        EXPECT_TRUE(board->waitIdle(5s));
        expectCleanBoard();
    }
}

struct AlertedOutput {
    const char* command;
    long event;
    std::size_t from;
    std::size_t dropped; // with two copies: commands of the event after them that are not sent
    int copies;          // how often the failed command goes out
    PromptFault fault;
};

TEST_F(LineFaultsTest, MissingPromptOfAResultOutputOrOfTwoCopiesIsNamedToTheOperator) {
    const PromptFault twice{"withheld twice", [](sim::MachineSimulator& b) { b.withholdPrompts(2); }};
    const AlertedOutput cases[] = {
        // The good-board output reports one board to the line: it is never sent twice.
        {"B01", 1, 6, 0, 1, kWithheld},
        {"B01", 1, 6, 0, 1, kLate},
        {"B01", 1, 6, 0, 1, kLost},
        {"B01", 1, 6, 0, 1, kGarbled},
        // An output that sets a state is sent once more, not again and again.
        {"B08", 10, 7, 1, 2, twice},
    };
    // The operator reads the message before pressing OK: a prompt that comes late arrives meanwhile
    // (the board has put everything it was going to send on the line before OK is pressed).
    hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel, ui::ModalSession&) {
        alerts.push_back(panel.message);
        EXPECT_TRUE(board->waitIdle(5s));
        return panel.buttons.empty() ? 1 : panel.buttons.front().code;
    };
    for (const AlertedOutput& c : cases) {
        SCOPED_TRACE(std::string(c.command) + ", " + c.fault.name);
        board->clearRecord();
        alerts.clear();
        const BoardRun run = runBoard([&](long event) {
            if (event == c.event) c.fault.inject(*board);
        });
        EXPECT_FALSE(run.ok);
        EXPECT_FALSE(run.movesEndedEarly);
        EXPECT_TRUE(run.positionRead);
        EXPECT_FALSE(run.positionWrong);
        ASSERT_EQ(alerts.size(), 1u);
        const std::string named = "did not answer the command " + std::string(c.command) +
                                  " (machine output " + std::to_string(c.event) + ")";
        EXPECT_NE(alerts[0].find(named), std::string::npos) << alerts[0];
        EXPECT_NE(alerts[0].find("cable"), std::string::npos) << alerts[0];
        EXPECT_NE(readLog().find("[EventOut] event " + std::to_string(c.event) + " failed: the command " +
                                 std::string(c.command) + " got no prompt within 60 ticks"),
                  std::string::npos);
        // The output stopped at its failed command; the rest of the board went on in step.
        EXPECT_EQ(sent(), c.copies == 2 ? boardCommandsWith(c.command, c.from, c.dropped) : kBoardCommands);
        board->setByteFaults(std::nullopt);
        expectCleanBoard();
    }
}

TEST_F(LineFaultsTest, BytesLostOrFlippedAnywhereNeverStallTheBoard) {
    const sim::ByteFaults cases[] = {
        {sim::ByteFaults::Kind::Drop, 0.3, 3, 0, "", 5},
        {sim::ByteFaults::Kind::Flip, 0.3, 3, 0, "", 5},
    };
    for (const sim::ByteFaults& faults : cases) {
        SCOPED_TRACE(faults.kind == sim::ByteFaults::Kind::Drop ? "lost" : "flipped");
        alerts.clear();
        board->setByteFaults(faults);
        const auto begun = std::chrono::steady_clock::now();
        const BoardRun run = runBoard();
        // Each wait has its limit: a move at most its wait, the extra wait and the resend's.
        EXPECT_LT(std::chrono::steady_clock::now() - begun, 40s);
        EXPECT_GT(board->byteFaultsDone(), 0u);
        EXPECT_FALSE(run.movesEndedEarly);
        expectAlertsWithText();
        board->setByteFaults(std::nullopt);
        expectCleanBoard();
    }
}

// How the controller line comes back after a hang-up.
struct LineBack {
    const char* name;
    std::vector<std::string> before; // what the line sends before the next board's commands
    bool reopenedByItself;
};

TEST_F(LineFaultsTest, HangUpFailsAtOnceWithItsCauseAndTheLineOpenedAgainRunsTheNextBoard) {
    const LineBack cases[] = {
        // The cable is plugged back in: the next board's first command opens the line again, which
        // first asks the board who it is.
        {"the board is back behind the device", {"VER"}, true},
        {"the start-up opens the line again", {}, false},
    };
    for (const LineBack& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        board->hangUp();
        const auto begun = std::chrono::steady_clock::now();
        const BoardRun run = runBoard();
        // Nothing can be written, so nothing is awaited for its full time.
        EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s);
        EXPECT_FALSE(run.ok);
        // The line's own notice comes once, naming the line and what to check; the port layer's
        // alert of a failed write is not shown for it. Each output names its command.
        EXPECT_EQ(lineCutNotices(), 1u);
        bool named = false;
        for (const std::string& a : alerts) {
            EXPECT_EQ(a.find("Serial write error"), std::string::npos) << a;
            named =
                named || (a.find("did not answer the command B06 (machine output 6)") != std::string::npos &&
                          a.find("cable") != std::string::npos);
        }
        EXPECT_TRUE(named);
        expectAlertsWithText();
        const std::string log = readLog();
        EXPECT_NE(log.find(lineCutLog()), std::string::npos);
        EXPECT_NE(log.find("the command B06 could not be sent: the controller line is closed or cut"),
                  std::string::npos);

        if (c.reopenedByItself) {
            plugBack();
        } else {
            CloseModemPort();
            machine::resetSerialDriverForTest();
            openLine();
        }
        expectCleanBoard(c.before);
        if (c.reopenedByItself) {
            EXPECT_NE(readLog().find("[ModemLine] the controller line usbserial-FXLINEUP (" +
                                     devicePath().string() + ") is open again"),
                      std::string::npos);
        }
    }
}

// Where the machine is when the line hangs up.
enum class HangUpMoment { MoveAwaitsItsPrompt, Idle };

TEST_F(LineFaultsTest, HangUpMidBoardOrIdleIsNamedAtOnceWithoutSpinningAndTheNextBoardRunsOnceTheLineIsBack) {
    const std::pair<const char*, HangUpMoment> cases[] = {
        {"a move awaits its prompt", HangUpMoment::MoveAwaitsItsPrompt},
        {"the machine stands idle, reading the line", HangUpMoment::Idle},
    };
    std::vector<std::chrono::steady_clock::time_point> noticed;
    hooks::Hooks<ui::AlertHooks>::get().runModal = [&](const ui::AlertPanel& panel, ui::ModalSession&) {
        alerts.push_back(panel.message);
        if (isLineCutNotice(panel.message)) noticed.push_back(std::chrono::steady_clock::now());
        return panel.buttons.empty() ? 1 : panel.buttons.front().code;
    };
    for (const auto& [name, moment] : cases) {
        SCOPED_TRACE(name);
        alerts.clear();
        noticed.clear();
        board->clearRecord();
        std::atomic<std::int64_t> hungAt{0};
        auto hangUpNow = [&] {
            hungAt = std::chrono::steady_clock::now().time_since_epoch().count();
            board->hangUp();
        };
        if (moment == HangUpMoment::MoveAwaitsItsPrompt) {
            // The first move never ends; the line goes while its wait runs.
            board->addCommand(
                "J44000,2000",
                [](std::string_view) {
                    return sim::Answer{{}, false};
                },
                true);
            std::thread hand([&] {
                if (board->waitForLines(4, 20s)) hangUpNow();
            });
            const auto begun = std::chrono::steady_clock::now();
            const BoardRun run = runBoard();
            hand.join();
            EXPECT_LT(std::chrono::steady_clock::now() - begun, 15s);
            EXPECT_FALSE(run.ok);
            EXPECT_EQ(sent(), (std::vector<std::string>{"B06", "O-4", "O7", "J44000,2000"}));
        } else {
            hangUpNow();
            char line[ModemLine::kBytes];
            const auto until = std::chrono::steady_clock::now() + 5s;
            while (noticed.empty() && std::chrono::steady_clock::now() < until) {
                GetModemLine(line);
                machine::waitModemInput();
            }
            // A dead line is not polled: each pass of the idle reading waits its millisecond.
            int passes = 0;
            const auto spin = std::chrono::steady_clock::now() + 300ms;
            for (; std::chrono::steady_clock::now() < spin; ++passes) {
                GetModemLine(line);
                machine::waitModemInput();
            }
            EXPECT_LT(passes, 1000);
        }
        ASSERT_EQ(noticed.size(), 1u);
        const auto hung =
            std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(hungAt.load()));
        EXPECT_LT(noticed[0] - hung, 2s);
        EXPECT_EQ(lineCutNotices(), 1u);
        EXPECT_NE(readLog().find(lineCutLog()), std::string::npos);

        plugBack();
        expectCleanBoard({"VER"});
    }
}

TEST_F(LineFaultsTest, ReplyOf256CharactersIsReadWholeAndALongerOneRefused) {
    const std::string longest(ModemLine::capacity(), 'L');
    board->addCommand(
        "LONG",
        [&](std::string_view) {
            return sim::Answer{{longest}, true};
        },
        true);
    board->addCommand(
        "LONGER",
        [&](std::string_view) {
            return sim::Answer{{longest + "+"}, true};
        },
        true);
    ModemLine line;
    ASSERT_TRUE(sendDatas("LONG\r\n"));
    EXPECT_EQ(waitProm(line, 60, delayProm), 1);
    EXPECT_EQ(line.view(), longest);
    EXPECT_EQ(waitProm(line, 10, delayProm), 1);
    EXPECT_EQ(line.view(), ">");

    // One character more cannot be held: the line is dropped and the prompt behind it ends the wait.
    ASSERT_TRUE(sendDatas("LONGER\r\n"));
    EXPECT_EQ(waitProm(line, 60, delayProm), 1);
    EXPECT_EQ(line.view(), ">");
    EXPECT_NE(readLog().find("[ModemLine] dropped 258 bytes"), std::string::npos);

    // A command that wants only its prompt passes over the longest line and takes its prompt.
    EXPECT_EQ(sendToRobot("LONG\r\n"), 1);
    EXPECT_EQ(machine::modemUnreadLength(), 0u);
    expectCleanBoard();
}

} // namespace
} // namespace q7n::test
