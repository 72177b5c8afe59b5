// The loader panel on the simulated controller board with its loader: what the operator's clicks
// send, what is stored, what is refused, and that every loader word keeps the 28 ms spacing.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/controller_flags.h"
#include "machine/loader_panel.h"
#include "machine/loader_sequencer.h"
#include "machine/loader_width.h"
#include "machine/machine_events.h"
#include "machine/stage_moves.h"
#include "machine/tests/loader_fixture.h"
#include "model/settings/sys_config.h"
#include "platform/log/message_strings.h"
#include "platform/toolbox/input_state.h"

namespace q7n::test {
namespace {

using namespace std::chrono_literals;
using Words = std::vector<std::string>;

constexpr int kLoaderPanelOptionKey = 0x3A;

class LoaderPanelTest : public LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        gContType = 2; // the MMCB board runs the machine events
        gMyPosition = 4;
        gCanMoveWidth = 0;
        gNowLoaderWidth = 0;
        gLastLoaderWidth = 0;
        q7n::prefs::write<SInt32>(kPrefConfigWord43, 15000);
        q7n::prefs::write<SInt32>(1322, 4200);
        linePeers.onLineEvent = [this](unsigned long e) { lineEvents.push_back(long(e)); };
        start();
        SetVelkoraInlineType(0x3);
    }
    void TearDown() override {
        machine::disposeLoaderPanel();
        input::inputState().reset();
        gContType = 0;
        gMyPosition = 0;
        gCanMoveWidth = 0;
        gNowLoaderWidth = 0;
        gLastLoaderWidth = 0;
        LoaderTest::TearDown();
    }

    // The panel opened at the put position as the window opens it.
    machine::LoaderPanel& open() {
        machine::LoaderPanel& p = machine::createLoaderPanel(0);
        p.setUp();
        p.setVisible(true);
        p.timerLoop();
        return p;
    }

    // The loader words received so far, without STX.
    Words frames() const { return loader->words(); }
    // Waits until the loader received `count` words.
    bool framesArrived(std::size_t count) {
        return pump([&] { return loader->words().size() >= count; }, 3s);
    }

    std::string readLog() {
        Debug_Close();
        std::ifstream in(root.path() / "Library/Logs/LogQ7N.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::vector<long> lineEvents;
};

TEST_F(LoaderPanelTest, OptionStartRunsTheDemonstrationAndReportsTheLine) {
    machine::LoaderPanel& panel = open();
    ASSERT_TRUE(framesArrived(2));
    EXPECT_EQ(frames(), (Words{"LC", "A0"}));
    EXPECT_FALSE(panel.control(11).shown);

    input::inputState().keyPressed(kLoaderPanelOptionKey);
    panel.clicked(1, 1);
    input::inputState().keyReleased(kLoaderPanelOptionKey);
    ASSERT_TRUE(framesArrived(5));
    EXPECT_EQ(frames(), (Words{"LC", "A0", "L1", "LG", "LD"}));
    EXPECT_EQ(lineEvents, (std::vector<long>{12}));
    EXPECT_TRUE(panel.demoMode());
    EXPECT_TRUE(isLoaderDemoMode());
    EXPECT_TRUE(panel.control(11).shown);

    // Switched off: LC, line event 10, the label goes.
    panel.clicked(1, 0);
    ASSERT_TRUE(framesArrived(6));
    EXPECT_EQ(frames().back(), "LC");
    EXPECT_EQ(lineEvents.back(), 10);
    EXPECT_FALSE(panel.control(11).shown);

    // Every loader word of the panel left at least 28 ms after the one before. The simulator
    // stamps a word when its reader gets the first byte, late by as much as the machine's load
    // delays that reader (a late stamp of one word shortens the next gap), so each gap is held to
    // well above what an ungated sender gives (well under 1 ms) and the whole run to the gate's
    // 28 ms per word.
    std::vector<std::int64_t> at;
    for (const sim::ReceivedLine& l : board->received())
        if (l.loaderFrame) at.push_back(l.micros);
    ASSERT_EQ(at.size(), 6u);
    for (std::size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], 5'000) << i;
    EXPECT_GE(at.back() - at.front(), std::int64_t(at.size() - 1) * 28'000 - 5'000);
}

TEST_F(LoaderPanelTest, PassModeRefusedByTheBoardReleaseStaysOff) {
    machine::LoaderPanel& panel = open();
    ASSERT_TRUE(panel.control(3).enabled);
    gCanMoveWidth = 1;
    board->failCommand("J,,,", 5);
    panel.clicked(3, 1);
    EXPECT_EQ(panel.control(3).state, 0);
    EXPECT_EQ(q7n::prefs::read<SInt32>(kPrefInlinePassMode), 0);
    EXPECT_NE(readLog().find("event:27 ret:0"), std::string::npos);
    EXPECT_TRUE(panel.control(2).enabled);

    // Accepted: L2 goes out, automatic start, eject and clamp are off limits, and it is stored.
    gLastLoaderWidth = 0;
    panel.clicked(3, 1);
    EXPECT_EQ(panel.control(3).state, 1);
    EXPECT_EQ(q7n::prefs::read<SInt32>(kPrefInlinePassMode), 1);
    ASSERT_TRUE(pump([&] {
        const Words w = frames();
        return std::find(w.begin(), w.end(), "L2") != w.end();
    }));
    EXPECT_FALSE(panel.control(2).enabled);
    EXPECT_FALSE(panel.control(4).enabled);
    EXPECT_FALSE(panel.control(6).enabled);
}

TEST_F(LoaderPanelTest, RailWidthFieldShowsOnlyWidthsInsideTheRails) {
    machine::LoaderPanel& panel = open();
    EXPECT_EQ(panel.getRailWidthStr(), "150.0");
    const struct {
        double mm;
        const char* shown;
    } cases[] = {{18.1, "18.1"}, {18.0, "18.1"}, {700.0, "18.1"}, {699.9, "699.9"}, {-5.0, "699.9"}};
    for (const auto& c : cases) {
        panel.railWidthEntered(c.mm);
        EXPECT_EQ(panel.getRailWidthStr(), c.shown) << c.mm;
    }
}

TEST_F(LoaderPanelTest, SpeedsAreBroughtIntoTheConveyorsRange) {
    open();
    q7n::prefs::write<SInt32>(kPrefInlineFlags, 2);
    q7n::prefs::write<SInt32>(kPrefInlineWord1274, 5);
    q7n::prefs::write<SInt32>(kPrefInlineWord1278, 600);
    SetVelkoraInlineLoaderSpeed();
    EXPECT_EQ(q7n::prefs::read<SInt32>(kPrefInlineWord1274), 10);
    EXPECT_EQ(q7n::prefs::read<SInt32>(kPrefInlineWord1278), 590);
    ASSERT_TRUE(pump([&] { return loader->speed(1) == 10 && loader->speed(2) == 590; }));
    const Words w = frames();
    EXPECT_EQ(Words(w.end() - 2, w.end()), (Words{"LS1=10", "LS2=590"}));
}

TEST_F(LoaderPanelTest, ProgramRailWidth) {
    machine::LoaderPanel& panel = open();
    // The width already in force: nothing moves, but the clamp is stored.
    EXPECT_FALSE(panel.SetLoaderWidth(15000, -70));
    EXPECT_EQ(q7n::prefs::read<SInt32>(kPrefConfigWord44), -70);
    EXPECT_EQ(loader->widthMoves(), 0);
    EXPECT_EQ(gNowLoaderWidth, 0);

    // A new width at the put position: the rails move there and the loader may start.
    myConfig[kConfigPrefCopy43] = 20000;
    myConfig[kConfigPrefCopy44] = -40;
    myConfig[kConfigPrefCopy46] = 0;
    q7n::prefs::write<SInt32>(kPrefConfigWord45, -160);
    EXPECT_TRUE(SetVelkoraInlineLoaderWidth(true));
    EXPECT_EQ(loader->railWidth(), -20000);
    EXPECT_EQ(myConfig[kConfigPrefCopy45], -160);
    EXPECT_EQ(q7n::prefs::read<SInt32>(kPrefConfigWord43), 20000);
    EXPECT_EQ(gNowLoaderWidth, 0);
    EXPECT_EQ(panel.getRailWidthStr(), "200.0");

    // Away from the put position: refused, the width stays pending and the loader will not start.
    gMyPosition = 1;
    alerts.clear();
    EXPECT_FALSE(panel.SetLoaderWidth(25000, -40));
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(gNowLoaderWidth, 20000);
    panel.clicked(1, 1);
    EXPECT_EQ(panel.control(1).state, 0);
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_NE(alerts.back().find("Now = 200.00  Requirement = 250.00"), std::string::npos) << alerts.back();
}

TEST_F(LoaderPanelTest, WidthMoveThatNeverEndsIsAnErrorAndThePanelGoesOn) {
    machine::LoaderPanel& panel = open();
    loader->hangNextWidthMove();
    EXPECT_FALSE(panel.SetLoaderWidth(22000, -50));
    EXPECT_NE(readLog().find("event:27 ret:0"), std::string::npos);
    EXPECT_NE(readLog().find("SetLoaderWidth:22000(-50):0"), std::string::npos);
    EXPECT_EQ(gNowLoaderWidth, 15000);

    // The panel still answers: automatic start goes out and is stored.
    const std::size_t before = frames().size();
    panel.clicked(2, 1);
    ASSERT_TRUE(framesArrived(before + 1));
    EXPECT_EQ(frames().back(), "A1");
    EXPECT_EQ(q7n::prefs::read<SInt32>(kPrefInlineLoaderBits) & 1, 1);
}

TEST_F(LoaderPanelTest, IdleRedrawsOnlyOnANewStagePosition) {
    machine::LoaderPanel& panel = open();
    const long draws = panel.drawCount();
    panel.timerLoop();
    UpDateLoaderButtons();
    EXPECT_EQ(panel.drawCount(), draws);
    gMyPosition = 2;
    UpDateLoaderButtons();
    EXPECT_EQ(panel.drawCount(), draws + 1);
    EXPECT_FALSE(panel.control(3).enabled);
    EXPECT_FALSE(panel.control(5).enabled);
}

TEST_F(LoaderPanelTest, EjectAndClampFollowTheirButtons) {
    machine::LoaderPanel& panel = open();
    // The loader's eject leaves the eject button as it found it; with the loader off only a note.
    doPCBEjectAuto();
    EXPECT_EQ(panel.control(4).state, 0);
    EXPECT_EQ(alerts.size(), 1u);
    SetLoaderButton(4, 1);
    doPCBEjectAuto();
    EXPECT_EQ(GetLoaderButton(4), 1);

    SetClinchStat(1);
    EXPECT_EQ(panel.control(6).state, 1);
    EXPECT_TRUE(panel.nowClinch());
    StopLoader();
    EXPECT_EQ(panel.control(1).state, 0);
}

TEST_F(LoaderPanelTest, StopsWarnTheOperatorAndTellTheReviewServer) {
    hooks::Hooks<machine::LoaderPanelHooks>::Scoped panelHooks;
    std::vector<std::string> seen;
    machine::loaderPanelHooks().LoaderPanel_OpenWarningMessage =
        [&seen](const std::string& text, long ticks) { seen.push_back(text + " @" + std::to_string(ticks)); };
    machine::loaderPanelHooks().Open_InLineOption = [&seen](bool flag) {
        seen.push_back("options " + std::to_string(flag));
        return short(1);
    };
    machine::loaderHooks().SendErrorStrings = [&seen](std::string_view text) { seen.emplace_back(text); };
    machine::LoaderPanel& panel = open();
    SetLoaderButton(1, 1);
    StopLoader(0);
    EXPECT_EQ(panel.control(1).state, 1); // kind 0: nothing at all
    StopLoader(2);
    EXPECT_EQ(panel.control(1).state, 0);
    StopLoader(3);
    StopLoaderMsg(2);
    StopLoaderMsg(0);
    const std::string limit = getCStrings(155, 16);
    EXPECT_EQ(seen, (Words{limit + " @2592000", "A problem happens for the LAN connection. @2592000",
                           limit + " " + programName}));
    ASSERT_TRUE(pump([&] {
        const Words w = loader->words();
        return std::count(w.begin(), w.end(), "LC") >= 3; // the start state's and both stops'
    }));

    // The options button opens the in-line options window once per single click.
    seen.clear();
    panel.clicked(8, 1);
    EXPECT_EQ(seen, (Words{"options 0"}));
}

TEST(LoaderPanelFaces, DisplayModeChoosesTheLayout) {
    EXPECT_EQ(machine::LoaderPanelFace(0x02), 0);
    EXPECT_EQ(machine::LoaderPanelFace(0x12), 0);
    EXPECT_EQ(machine::LoaderPanelFace(0x10), 2);
    EXPECT_EQ(machine::LoaderPanelFace(0x01), 1);
    EXPECT_EQ(machine::LoaderPanelFace(0), 1);
}

TEST(LoaderPanelAbsent, FunctionsDoNothingWithoutAPanel) {
    machine::disposeLoaderPanel();
    EXPECT_FALSE(SetVelkoraInlineLoaderWidth(true));
    EXPECT_EQ(GetLoaderButton(1), 0);
    EXPECT_FALSE(isLoaderWindowOpened());
    StopLoader(2);
    doPCBEjectAuto();
    EXPECT_EQ(editInlineExtra(false), 0);
}

} // namespace
} // namespace q7n::test
