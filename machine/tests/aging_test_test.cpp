// The aging test: its stored record (byte order, repairs, a damaged file), the texts its window
// shows, and whole runs on the simulated board with a fast stage, the loader and a door.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/aging_test.h"
#include "machine/controller_flags.h"
#include "machine/doors_signals.h"
#include "machine/machine_hooks.h"
#include "machine/machine_registration.h"
#include "machine/stage_moves.h"
#include "machine/tests/loader_fixture.h"
#include "model/settings/preference_files.h"
#include "model/settings/prefers.h"
#include "model/settings/settings_hooks.h"
#include "platform/log/debug_log.h"
#include "platform/system/folders.h"
#include "platform/toolbox/memory.h"
#include "sim/stage_sim.h"

namespace q7n::test {
namespace {

using machine::AgingRecord;
using machine::CAgingPanel;

// Checks the aging test at two levels. The record tests need no board: they write or damage the
// preference file, build a CAgingPanel, which loads that file, and compare single words by their
// offset. The run tests start the panel with controlHit(1) and then repeat AgingInterval, with the
// line read between passes, until a move count or a state is reached. Both levels work on global
// preferences and on gCAgingPanel, so each tear-down drops the panel before the things it works
// with.
std::filesystem::path agingFilePath() {
    return folders::path(folders::Folder::Preferences) / "MQ7NAgingPrefer";
}

// A missing file gives an empty vector, so callers must check the size before they read words by
// offset.
std::vector<std::uint8_t> agingReadFile() {
    std::ifstream in(agingFilePath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Truncates first, so a shorter array leaves no tail of the old file behind.
void agingWriteFile(const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(agingFilePath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The most significant byte comes first: 00 01 E2 40 reads as 123456. The caller must make sure
// that at + 3 lies inside the vector.
std::uint32_t agingBigEndianAt(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 |
           b[at + 3];
}

// The least significant byte comes first: 40 E2 01 00 reads as 123456.
std::uint32_t agingLittleEndianAt(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at + 3]) << 24 | std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 1]) << 8 |
           b[at];
}

// Gives the bit pattern of the float, so that it can be compared with a word taken from the file.
// Copying the bytes avoids reading a float through a pointer of another type.
std::uint32_t agingBits(float f) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// The record and the window texts, without a board (its move-limit queries run out on a fake
// clock): the test object is made over a fresh preference folder, the converter registered as the
// machine layer registers it.
class AgingRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock.advanceOnRead(1000);
        // Closes a log that an earlier test may have left open, so that this test's lines can go
        // to its own root folder, where readLog looks.
        Debug_Close();
        gPreH = NewHandleClear(kPrefersSize);
        prefs::write<SInt32>(kPrefStageTravelX, 45000);
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        hooks::Hooks<model::SettingsHooks>::get().agingPaneEndianConvert = [](Handle h) {
            return machine::AgingPaneENDIAN_Convert(h);
        };
        machine::agingHooks().Open_AgingPane = [] { return true; };
    }
    void TearDown() override {
        // The panel goes while the preference handle still exists, and the log is closed before
        // the temporary root is removed.
        machine::gCAgingPanel.reset();
        DisposeHandle(gPreH);
        gPreH = nullptr;
        Debug_Close();
    }
    // The log is closed first so that lines still held in its buffer are in the file when it is
    // read.
    std::string readLog() {
        Debug_Close();
        std::ifstream in(root.path() / "Library/Logs/LogQ7N.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Members are destroyed in reverse order, so declaring the root first keeps the folder in
    // place until the hook scopes and the clock are gone.
    TempRoot root;
    FakeClock clock;
    hooks::Hooks<model::SettingsHooks>::Scoped settings;
    hooks::Hooks<machine::AgingHooks>::Scoped aging;
};

TEST_F(AgingRecordTest, RecordRoundTripsByteForByteWithItsTwoByteOrders) {
    CAgingPanel first;
    AgingRecord& rec = first.record();
    // Every word distinct, the tail bytes too, so that a swapped or shifted word shows.
    machine::agingPut<SInt32>(rec, machine::kAgingMoves, 123456);
    machine::agingPut(rec, machine::kAgingTime, 98765.5f);
    machine::agingPut(rec, machine::kAgingDistX, 1.5e6f);
    machine::agingPut(rec, machine::kAgingDistY, 2.25e6f);
    machine::agingPut<SInt32>(rec, machine::kAgingDiffMaxX, -37);
    machine::agingPut<SInt32>(rec, machine::kAgingDiffMaxY, 12);
    machine::agingPut(rec, machine::kAgingTimeLimit, 3.0e8f);
    machine::agingPut(rec, machine::kAgingDistLimitX, 4.0e8f);
    machine::agingPut(rec, machine::kAgingDistLimitY, 5.0e8f);
    machine::agingPut<SInt32>(rec, machine::kAgingLoaderCount, 7);
    machine::agingPut<SInt32>(rec, machine::kAgingDoorCount, 9);
    machine::agingPut<SInt32>(rec, machine::kAgingDoorRepeats, 4);
    machine::agingPut(rec, machine::kAgingDistZ, 6000.0f);
    machine::agingPut<SInt32>(rec, machine::kAgingReserved, 5);
    machine::agingPut<SInt32>(rec, machine::kAgingZMoves, 321);
    machine::agingPut<SInt32>(rec, machine::kAgingZInterval, 2);
    // The factor 7 gives neighbouring tail bytes different values. Byte 100 gets 700, which is cut
    // to 188, the value looked for in the file below.
    for (std::size_t i = 64; i < machine::kAgingRecordSize; ++i) rec[i] = std::uint8_t(i * 7);
    // A copy, because rec refers to the panel's own record and would follow any change that save
    // made to it.
    const AgingRecord written = rec;
    prefs::write<SInt32>(kPrefUpdateFlag, 0); // no pending preference change: the totals still go out
    ASSERT_TRUE(first.save());
    EXPECT_EQ(prefs::read<SInt32>(kPrefUpdateFlag), 0) << "the preference record's mark is kept";

    const std::vector<std::uint8_t> file = agingReadFile();
    ASSERT_EQ(file.size(), machine::kAgingRecordSize);
    // The words checked up to offset 44 are big-endian and those from 48 on little-endian, so a
    // converter that swaps one word too many or too few fails here. The -37 at offset 16 stands in
    // the file as FF FF FF DB.
    EXPECT_EQ(agingBigEndianAt(file, 0), 123456u);
    EXPECT_EQ(agingBigEndianAt(file, 4), agingBits(98765.5f));
    EXPECT_EQ(agingBigEndianAt(file, 16), std::uint32_t(-37));
    EXPECT_EQ(agingBigEndianAt(file, 44), 4u);
    EXPECT_EQ(agingLittleEndianAt(file, 48), agingBits(6000.0f));
    EXPECT_EQ(agingLittleEndianAt(file, 56), 321u);
    EXPECT_EQ(agingLittleEndianAt(file, 60), 2u);
    EXPECT_EQ(file[100], std::uint8_t(700));

    // A second object can know these values only from the file, so this proves the way back from
    // disk. The stored -37 is shown in hundredths, as -0.37.
    CAgingPanel second;
    EXPECT_EQ(second.record(), written);
    EXPECT_EQ(second.itemText(8), "123456");
    EXPECT_EQ(second.itemText(6), "-0.37");
    // Written again unchanged, the file is the same bytes.
    ASSERT_TRUE(second.save());
    EXPECT_EQ(agingReadFile(), file);
}

TEST_F(AgingRecordTest, LoadRepairsLimitsAndCountsAndAShortFileLeavesTheDefaults) {
    std::vector<std::uint8_t> bytes(machine::kAgingRecordSize, 0);
    // Limits 0 and negative, door repeats 0, reserved negative, Z interval -1; moves 42.
    bytes[3] = 42;
    const std::uint32_t negative = agingBits(-5.0f);
    // Writes the float with its high byte first, as the file keeps this word: -5.0 is C0 A0 00 00.
    // Offset 28 is the X distance limit; the time limit stays 0, so both kinds of bad limit are
    // covered.
    for (int k = 0; k < 4; ++k) bytes[28 + std::size_t(k)] = std::uint8_t(negative >> (24 - 8 * k));
    // Four FF bytes are -1 in either byte order, so these two words need no swapping.
    std::memset(bytes.data() + 52, 0xFF, 4);
    std::memset(bytes.data() + 60, 0xFF, 4);
    agingWriteFile(bytes);
    {
        CAgingPanel panel;
        const AgingRecord& rec = panel.record();
        // The good move count must survive the repairs: only the words out of range are replaced,
        // not the whole record.
        EXPECT_EQ(machine::agingGet<SInt32>(rec, machine::kAgingMoves), 42);
        EXPECT_EQ(machine::agingGet<float>(rec, machine::kAgingTimeLimit), machine::kAgingDefaultLimit);
        EXPECT_EQ(machine::agingGet<float>(rec, machine::kAgingDistLimitX), machine::kAgingDefaultLimit);
        EXPECT_EQ(machine::agingGet<SInt32>(rec, machine::kAgingDoorRepeats), 3);
        EXPECT_EQ(machine::agingGet<SInt32>(rec, machine::kAgingReserved), 0);
        EXPECT_EQ(machine::agingGet<SInt32>(rec, machine::kAgingZInterval), 3);
    }

    // A file cut short is no record: the defaults, and the log says why.
    bytes.resize(40);
    // The 40 bytes still hold the moves of 42 and the bad limit, so the comparison below fails if
    // any part of a short file is taken over.
    agingWriteFile(bytes);
    CAgingPanel panel;
    EXPECT_EQ(panel.record(), machine::agingDefaultRecord());
    EXPECT_NE(readLog().find("Aging file MQ7NAgingPrefer unreadable (40 bytes): defaults used"),
              std::string::npos);
}

TEST_F(AgingRecordTest, TheMachineRegistersTheConverter) {
    machine::registerServices();

    // Whole words inside the handle are swapped, the rest untouched; a cut handle is never read
    // or written past its end.
    Handle h = NewHandle(10);
    // Ten bytes make two whole words and two bytes over; 9 and 10 must stay where they are.
    const std::uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::memcpy(*h, bytes, 10);
    EXPECT_TRUE(hooks::Hooks<model::SettingsHooks>::get().agingPaneEndianConvert(h));
    const std::uint8_t swapped[10] = {4, 3, 2, 1, 8, 7, 6, 5, 9, 10};
    EXPECT_EQ(std::memcmp(*h, swapped, 10), 0);
    DisposeHandle(h);
    // A null handle must be answered with false and not be followed.
    EXPECT_FALSE(machine::AgingPaneENDIAN_Convert(static_cast<char**>(nullptr)));
}

TEST_F(AgingRecordTest, DisplayedTimesAndDistances) {
    // Times are in milliseconds: 3,723,999 is 3,723 whole seconds, which is 1 hour, 2 minutes and
    // 3 seconds. Distances are in hundredths of a millimetre: 99,999 is 999.99 mm and rounds to
    // 1000mm, while one unit more switches to metres. The 150 is 1.5 mm and shows as 2mm.
    struct Case {
        float value;
        bool time;
        const char* text;
    } cases[] = {
        {360'000'000.0f, true, "100:00:00"}, // 100 hours, not wrapped at 24
        {3'723'999.0f, true, "01:02:03"},    // truncated to whole seconds
        {0.0f, true, "00:00:00"},
        {100'000.0f, false, "1.0m"},
        {99'999.0f, false, "1000mm"},
        {0.0f, false, "0"},
        {150.0f, false, "2mm"},
        {250'000'000.0f, false, "2.5km"},
    };
    for (const Case& c : cases) {
        const std::string got =
            c.time ? machine::agingTimeText(c.value) : machine::agingDistanceText(c.value);
        EXPECT_EQ(got, c.text) << c.value;
    }
}

TEST_F(AgingRecordTest, ButtonsNeedTheWindowAndLimitsEnteredAsZeroComeBackAsTen) {
    machine::agingHooks().Open_AgingPane = [] { return false; };
    machine::NewCAgingPanel();
    // The refused window and, after the close, the absent object must both give the same result,
    // so a button press is harmless in either case.
    EXPECT_EQ(machine::ButtonAgingPanel(1), CAgingPanel::kNoWindow);
    machine::CloseCAgingPanel();
    EXPECT_EQ(machine::gAgingRunning, 0);
    EXPECT_EQ(machine::ButtonAgingPanel(1), CAgingPanel::kNoWindow) << "no test object";

    machine::agingHooks().Open_AgingPane = [] { return true; };
    CAgingPanel panel;
    EXPECT_EQ(panel.controlHit(1, false), CAgingPanel::kNoWindow) << "not a push button";
    CAgingPanel::Params p = panel.setUpAgingParam();
    EXPECT_DOUBLE_EQ(p.timeLimit, 10.0);
    // The two zeros among the limits and repeats are replaced at once, by 10 and 3. The 2.5 must
    // come back exactly, which shows that a valid entry is stored and read with the same scale.
    p.xLimit = 0;
    p.yLimit = 2.5;
    p.doorRepeats = 0;
    p.zInterval = 0;
    EXPECT_EQ(panel.setAgingParam(p), 0);
    const CAgingPanel::Params back = panel.setUpAgingParam();
    EXPECT_DOUBLE_EQ(back.xLimit, 10.0);
    EXPECT_DOUBLE_EQ(back.yLimit, 2.5);
    EXPECT_EQ(back.doorRepeats, 3);
    // Zero is kept here although the load test above sees an interval of -1 turned into 3.
    EXPECT_EQ(back.zInterval, 0) << "taken as entered until the next load";
}

// Whole runs on the simulated MMCB-198 board with its loader, a stage that moves at once and the
// linear encoder. The window is there (its opening slot answers yes); the line is read between
// interval passes as the main window's idle step reads it.
class AgingRunTest : public LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        hooks::Hooks<model::SettingsHooks>::get().agingPaneEndianConvert = [](Handle h) {
            return machine::AgingPaneENDIAN_Convert(h);
        };
        machine::agingHooks().Open_AgingPane = [] { return true; };
        // The next board takes its time to come in, as behind a real line.
        start(std::chrono::milliseconds(400));
        for (int axis = 1; axis <= 2; ++axis) {
            board->setParameter(axis, 4, "100000000"); // a fast stage: every move ends at once
            board->setParameter(axis, 7, "100000000");
            board->setParameter(axis, 10, "46000");
            board->setParameter(axis, 11, "46000"); // the move limit the test reads as well
        }
        // The stage's X of 44000 and the system's X of 1000 add up to the travel of 45000 set
        // below, and Y is 2000 in both. Change these values together, or the board and realPos no
        // longer describe the same place.
        stage = std::make_unique<sim::SimStage>(*board, sim::StagePoint{44000, 2000});
        encoder = std::make_unique<sim::SimEncoder>(*board, stage.get());
        gContType = 2;
        prefs::write<SInt32>(kPrefStageTravelX, 45000);
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        prefs::write<SInt32>(kPrefBoardPutX, 1000);
        prefs::write<SInt32>(kPrefBoardPutY, 2000);
        prefs::write<SInt32>(1694, 1);
        // Both positions are set to the board put position written above, so the run begins with
        // the stage there.
        realPos = gRealRobotPos = {1000, 2000};
        gMyPosition = 0;
    }
    void TearDown() override {
        machine::gCAgingPanel.reset();
        machine::gAgingRunning = 0;
        gMachineFlags = 0;
        gContType = 0;
        gMyPosition = 0;
        // The encoder was given a pointer to the stage, so it goes first; both were built on the
        // board and must go before the base class tears down.
        encoder.reset();
        stage.reset();
        LoaderTest::TearDown();
    }

    // Interval passes, with the line read between them, until done() holds or the time is up.
    template <class Done> bool run(Done done, std::chrono::seconds timeout = std::chrono::seconds(120)) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            machine::AgingInterval();
            // The 0.1 s timer: the idle step reads the line between passes.
            const bool waiting = machine::gCAgingPanel->state() == CAgingPanel::kExchange;
            // The condition given to pump never holds, so the line is read for the full time: 100
            // ms while a board is exchanged, 2 ms otherwise to keep hundreds of moves quick.
            pump([] { return false; }, std::chrono::milliseconds(waiting ? 100 : 2));
        }
        return true;
    }
    // Needs a live gCAgingPanel; the tests call it only after NewCAgingPanel.
    long moves() const {
        return machine::agingGet<SInt32>(machine::gCAgingPanel->record(), machine::kAgingMoves);
    }
    std::string readLogText() {
        Debug_Close();
        std::ifstream in(root.path() / "Library/Logs/LogQ7N.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::size_t count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    hooks::Hooks<model::SettingsHooks>::Scoped settings;
    hooks::Hooks<machine::AgingHooks>::Scoped aging;
    std::unique_ptr<sim::SimStage> stage;
};

TEST_F(AgingRunTest, TwoHundredFiftyMovesWithTheLoaderReportTwiceAndExchangeOnce) {
    gVelkoraInlineType = 0x1;
    loader->queueBoards(true);
    loader->feedBoard();
    // Waits until the loader's board is in before the panel is made, so that the first pass after
    // the start finds it waiting.
    ASSERT_TRUE(pump([] { return gInCommandForAging == 2; }));
    machine::NewCAgingPanel();
    CAgingPanel& panel = *machine::gCAgingPanel;
    EXPECT_EQ(panel.moveArea().h, 45500) << "the board's limits less 500";
    EXPECT_EQ(panel.moveArea().v, 45500);
    ASSERT_EQ(panel.controlHit(1), 0);
    EXPECT_EQ(panel.state(), CAgingPanel::kExchange) << "the first pass takes the board just arrived";
    // A stop also ends the loop, so a failed run shows up at once and not after 120 seconds. The
    // 250 moves lie beyond the first exchange, which the jam test meets at move 201, and short of
    // a third report at 300.
    ASSERT_TRUE(run([&] { return moves() >= 250 || panel.state() == CAgingPanel::kStopped; }));
    EXPECT_EQ(moves(), 250);
    EXPECT_EQ(panel.state(), CAgingPanel::kMoving);
    EXPECT_EQ(machine::gAgingRunning, 1);
    EXPECT_EQ(machine::agingGet<SInt32>(panel.record(), machine::kAgingLoaderCount), 1);
    const std::vector<std::string> words = loader->words();
    EXPECT_EQ(std::count(words.begin(), words.end(), "C0"), 1);
    const std::string log = readLogText();
    // Counting the shared beginning catches an extra report; the two searches below then tie the
    // reports to moves 100 and 200.
    EXPECT_EQ(count(log, "Aging report count "), 2u) << log;
    EXPECT_NE(log.find("Aging report count 100 time "), std::string::npos);
    EXPECT_NE(log.find("Aging report count 200 time "), std::string::npos);
    EXPECT_EQ(panel.itemText(8), "250");
    EXPECT_EQ(panel.stateLabel(), "軸移動稼働中");
    EXPECT_EQ(panel.defaultButton(), 2);
    EXPECT_GT(machine::agingGet<float>(panel.record(), machine::kAgingDistX), 0.0f);

    // Stop writes the totals; the next test object reads them back.
    ASSERT_EQ(panel.controlHit(2), 0);
    // Copied before the reset, which destroys the record that panel refers to.
    const AgingRecord kept = panel.record();
    machine::gCAgingPanel.reset();
    CAgingPanel again;
    EXPECT_EQ(again.record(), kept);
}

TEST_F(AgingRunTest, LoaderJamStopsTheTestWithTheLoadersError) {
    gVelkoraInlineType = 0x1;
    loader->queueBoards(true);
    loader->feedBoard();
    ASSERT_TRUE(pump([] { return gInCommandForAging == 2; }));
    machine::NewCAgingPanel();
    CAgingPanel& panel = *machine::gCAgingPanel;
    ASSERT_EQ(panel.controlHit(1), 0);
    // Set after the start, so the board already in is taken normally and the jam meets the next
    // one, at the exchange.
    loader->jamNextBoard(107);
    ASSERT_TRUE(run([&] { return panel.state() == CAgingPanel::kStopped; }));
    EXPECT_EQ(moves(), 201) << "stopped at the first exchange";
    EXPECT_EQ(panel.state(), CAgingPanel::kStopped);
    EXPECT_EQ(machine::gAgingRunning, 0);
    EXPECT_EQ(panel.stateLabel(), "停止中");
    EXPECT_EQ(alerts, std::vector<std::string>{"Loader Error 107"});
    // Nothing moves while it stands.
    const std::size_t before = stage->moves().size();
    for (int i = 0; i < 5; ++i) machine::AgingInterval();
    EXPECT_EQ(stage->moves().size(), before);
}

TEST_F(AgingRunTest, DoorCycleOpensAndClosesAsOftenAsItsRepeats) {
    gMachineFlags = 0x40;
    machine::NewCAgingPanel();
    CAgingPanel& panel = *machine::gCAgingPanel;
    ASSERT_EQ(panel.controlHit(1), 0);
    ASSERT_EQ(panel.state(), CAgingPanel::kMoving);
    // Drops what the start sent to the board, so that only door commands of the cycle itself are
    // counted below.
    board->clearRecord();
    // The stuck-door test stops at move 51, where the cycle begins. Reaching 52 therefore means
    // that the whole cycle has ended and the axes move again.
    ASSERT_TRUE(run([&] { return moves() >= 52 || panel.state() == CAgingPanel::kStopped; }));
    EXPECT_EQ(moves(), 52);
    EXPECT_EQ(panel.state(), CAgingPanel::kMoving) << "back to moving after the last close";
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    // The record is fresh, so the door repeats have their default of 3; the counter and the open
    // and close commands must all agree with it.
    EXPECT_EQ(machine::agingGet<SInt32>(panel.record(), machine::kAgingDoorCount), 3);
    std::size_t opens = 0, closes = 0;
    for (const sim::ReceivedLine& l : board->received()) {
        // The comparison adds 1 or 0, and it takes the whole line, so longer commands that merely
        // contain the text are not counted.
        opens += l.text == "mc11";
        closes += l.text == "mc10";
    }
    EXPECT_EQ(opens, 3u);
    EXPECT_EQ(closes, 3u);
    EXPECT_FALSE(board->doorOpen());
}

TEST_F(AgingRunTest, DoorThatNeverOpensStopsTheTestWithDoorOpenError) {
    gMachineFlags = 0x40;
    // Stuck before the start, which still succeeds because the door is closed at that point; the
    // fault shows only when the cycle tries to open it.
    board->setDoorStuck(true);
    machine::NewCAgingPanel();
    CAgingPanel& panel = *machine::gCAgingPanel;
    ASSERT_EQ(panel.controlHit(1), 0);
    ASSERT_EQ(panel.state(), CAgingPanel::kMoving) << "the door closed at the put position";
    // The loop ends after the first pass that leaves the moving state. Finding kStopped below thus
    // shows that the failed opening and the stop fall within that single pass.
    ASSERT_TRUE(run([&] { return panel.state() != CAgingPanel::kMoving; }));
    EXPECT_EQ(moves(), 51);
    EXPECT_EQ(panel.state(), CAgingPanel::kStopped);
    EXPECT_EQ(alerts, std::vector<std::string>{"Door open error"});
    EXPECT_NE(readLogText().find("Door open error"), std::string::npos);
    // The attempt is counted although the door did not open, and no second one follows.
    EXPECT_EQ(machine::agingGet<SInt32>(panel.record(), machine::kAgingDoorCount), 1);
    EXPECT_EQ(panel.stateLabel(), "停止中");
}

} // namespace
} // namespace q7n::test
