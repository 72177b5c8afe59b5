// The full-automatic repositioning panel offscreen: its progress line as the run writes it, Start
// and Stop pressed by tag, and the close box.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "checks/matching/boardview_port.h"
#include "checks/matching/change_pic.h"
#include "editor/boardview/panels/boardview_panels_registration.h"
#include "editor/boardview/panels/full_auto_repos.h"
#include "editor/boardview/result_banner.h"
#include "imaging/cache/sleep_queue.h"
#include "inspection/markers/marker_picture.h"
#include "inspection/run_state.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "tests/support/command_buttons_stand_in.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;

// Collects the Run and Stop switching in calls, in order, so that tests can compare the whole
// sequence. Closing only hides the panel and the object lives on into the next test, so no test
// may count on gFullAutoRePos being null at its start.
class FullAutoRePosTest : public StoreTest {
protected:
    q7n::test::CommandButtonsStandIn commandRow;
    void SetUp() override {
        StoreTest::SetUp();
        ensureApplication();
        // A zeroed preference block of the test's own, freed again in TearDown.
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        commandRow.onRun = [this] { calls.push_back("Run on"); };
        commandRow.onStop = [this] { calls.push_back("Stop on"); };
    }
    void TearDown() override {
        // The panel is closed while the preferences still exist.
        if (gFullAutoRePos) gFullAutoRePos->close();
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }
    // Finds a button by its tag rather than its caption, so texts can change freely; null when no
    // button has the tag.
    static QPushButton* button(int tag) {
        for (auto* b : gFullAutoRePos->_window()->findChildren<QPushButton*>())
            if (b->property("tag").toInt() == tag) return b;
        return nullptr;
    }
    static QString shownMessage() { return gFullAutoRePos->message()->text(); }
    static int shownValue() { return gFullAutoRePos->progress()->value(); }
    static int shownMax() { return gFullAutoRePos->progress()->maximum(); }

    std::vector<std::string> calls;
    // These guards put the hook tables back after each test, so that what one test registers does
    // not reach the next.
    hooks::Hooks<markers::MarkerSearchHooks>::Scoped savedMarkerSearch;
    hooks::Hooks<cache::SleepHooks>::Scoped savedSleep;
    hooks::Hooks<matching::BoardViewPort>::Scoped savedMatching;
};

TEST_F(FullAutoRePosTest, ProgressReachesThePanelOnlyWhileItIsVisible) {
    // An earlier test may have left the panel object behind; closing it gives both cases the same
    // start.
    if (gFullAutoRePos) gFullAutoRePos->close();
    EXPECT_FALSE(isOpen_FullAutoRePos());
    EXPECT_FALSE(_DrawProgress_FullAutoRePos(3, 10, "Normal setups"));

    ASSERT_EQ(Open_FullAutoRePos(), 1);
    ASSERT_NE(gFullAutoRePos, nullptr);
    EXPECT_TRUE(isOpen_FullAutoRePos());
    EXPECT_EQ(shownMessage(), QStringLiteral("Begin position alignment by a \"Start\""));
    EXPECT_EQ(shownValue(), 0);

    EXPECT_TRUE(_DrawProgress_FullAutoRePos(3, 10, "Normal setups"));
    EXPECT_EQ(shownMessage(), QStringLiteral("Normal setups"));
    // Compares the ratio, because the scale of the bar is the panel's own affair: 3 of 10 and 30
    // of 100 both give 0.3.
    EXPECT_EQ(double(shownValue()) / shownMax(), 0.3);
    // A side without objects is no division by zero and no busy bar.
    EXPECT_TRUE(_DrawProgress_FullAutoRePos(0, 0, ""));
    // Qt shows the busy indicator when minimum and maximum are both 0, so the maximum has to stay
    // above the value even for 0 of 0.
    EXPECT_GT(shownMax(), shownValue());

    // Hidden again, the line keeps what it showed.
    EXPECT_TRUE(_DrawProgress_FullAutoRePos(7, 10, "Lighting 2"));
    gFullAutoRePos->close();
    EXPECT_FALSE(_DrawProgress_FullAutoRePos(9, 10, "Lighting 3"));
    // The refused call must not touch the widgets: text and ratio are still those of 7 of 10, not
    // of 9 of 10.
    EXPECT_EQ(shownMessage(), QStringLiteral("Lighting 2"));
    EXPECT_EQ(double(shownValue()) / shownMax(), 0.7);
    // Opened again, the panel is the same one, set up afresh.
    FullAutoRePos* first = gFullAutoRePos;
    EXPECT_EQ(Open_FullAutoRePos(), 1);
    EXPECT_EQ(gFullAutoRePos, first);
    EXPECT_EQ(shownValue(), 0);
}

TEST_F(FullAutoRePosTest, StartResetsTheProgressAndEndsAStandingBanner) {
    ASSERT_EQ(Open_FullAutoRePos(), 1);
    // Gives the bar and the text something to lose, as a fresh panel would already stand at 0.
    _DrawProgress_FullAutoRePos(5, 8, "Lighting 1");
    // Both globals start opposite to what Start should leave, so the checks below cannot pass by
    // chance.
    abortOKNGScreen = false;
    clearFinshed = 4;
    ASSERT_NE(button(kFullAutoRePosStart), nullptr);
    QTest::mouseClick(button(kFullAutoRePosStart), Qt::LeftButton);
    EXPECT_TRUE(abortOKNGScreen);
    EXPECT_EQ(clearFinshed, 0);
    EXPECT_EQ(shownValue(), 0);
    EXPECT_TRUE(shownMessage().isEmpty());
    // Run lights first; the run, armed without a board to take, refuses and lights Stop again.
    EXPECT_EQ(calls, (std::vector<std::string>{"Run on", "Stop on"}));
    // The run goes on in the full-automatic mode: the panel stays.
    EXPECT_TRUE(isOpen_FullAutoRePos());
    // The flag is global and would otherwise stay set for later tests.
    abortOKNGScreen = false;
}

TEST_F(FullAutoRePosTest, StopAndTheCloseBoxBothHideButOnlyStopSwitchesTheStopButton) {
    ASSERT_EQ(Open_FullAutoRePos(), 1);
    // Started by hand, so that the check after closing shows the timer being stopped and not
    // merely never started.
    gFullAutoRePos->timerOpen();
    EXPECT_TRUE(gFullAutoRePos->timerRunning());
    EXPECT_TRUE(gFullAutoRePos->_window()->close());
    EXPECT_FALSE(isOpen_FullAutoRePos());
    EXPECT_FALSE(gFullAutoRePos->timerRunning());
    // The close box hides the panel without the stop switching; the button further down gives
    // exactly one "Stop on".
    EXPECT_TRUE(calls.empty());

    ASSERT_EQ(Open_FullAutoRePos(), 1);
    QTest::mouseClick(button(kFullAutoRePosStop), Qt::LeftButton);
    EXPECT_FALSE(isOpen_FullAutoRePos());
    EXPECT_EQ(calls, (std::vector<std::string>{"Stop on"}));
}

TEST_F(FullAutoRePosTest, TheRunReachesThePanelThroughTheMatchingChecksPort) {
    // Fills the port that the calls below go through; the test never opens the panel directly.
    registerBoardViewPanels();
    auto& port = matching::boardViewPort();
    if (gFullAutoRePos) gFullAutoRePos->close();
    // A closed panel reads as 0, and opening through the port turns the reading into the
    // full-automatic value.
    EXPECT_EQ(GetCChangePicClass(), 0u);
    port.Open_FullAutoRePos();
    EXPECT_EQ(GetCChangePicClass(), matching::kChangePicFullAutoRePos);
    port._DrawProgress_FullAutoRePos(1, 4, "Normal setups");
    EXPECT_EQ(shownMessage(), QStringLiteral("Normal setups"));
}

TEST_F(FullAutoRePosTest, TheRunSeesThePanelOpenExactlyWhileItIsShown) {
    // However the window goes away, the run's reading follows it.
    struct Case {
        const char* how;
        // A plain function pointer is enough, since the lambdas capture nothing: button() is
        // static and the panel is a global.
        void (*hide)();
    };
    const Case cases[] = {
        {"Stop", [] { QTest::mouseClick(button(kFullAutoRePosStop), Qt::LeftButton); }},
        {"close box", [] { gFullAutoRePos->_window()->close(); }},
        {"hidden by the window system", [] { gFullAutoRePos->_window()->hide(); }},
    };
    for (const Case& c : cases) {
        // Each case opens the panel again, because the one before left it hidden.
        ASSERT_EQ(Open_FullAutoRePos(), 1) << c.how;
        EXPECT_TRUE(matching::gFullAutoRePosOpen) << c.how;
        c.hide();
        EXPECT_FALSE(isOpen_FullAutoRePos()) << c.how;
        // The matching side keeps a flag of its own; it has to fall together with the panel's
        // state, also when hide() bypasses both Stop and the close box.
        EXPECT_FALSE(matching::gFullAutoRePosOpen) << c.how;
    }
}

} // namespace
} // namespace q7n::test
