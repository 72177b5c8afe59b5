// The loader panel's window on the simulated board and loader, driven by its controls' tags as the
// operator clicks them.
#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "machine/controller_flags.h"
#include "machine/loader_panel.h"
#include "machine/loader_width.h"
#include "machine/panels/loader_panel_window.h"
#include "machine/stage_moves.h"
#include "machine/tests/loader_fixture.h"
#include "platform/toolbox/input_state.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace std::chrono_literals;

// The window is a face on a LoaderPanel that the program owns: clicks go in by tag, and the
// panel's answers are read from the buttons, the preferences and the loader's words.
class LoaderPanelWindowTest : public LoaderTest {
protected:
    void SetUp() override {
        ensureApplication();
        LoaderTest::SetUp();
        gContType = 2;
        // Position 4 is the put position, where the idle pass enables pass mode.
        gMyPosition = 4;
        gCanMoveWidth = 0;
        gNowLoaderWidth = 0;
        gLastLoaderWidth = 0;
        // Widths are kept in hundredths: 15000 here is the "150.0" on the rail width button.
        q7n::prefs::write<SInt32>(kPrefConfigWord43, 15000);
        linePeers.onLineEvent = [this](unsigned long e) { lineEvents.push_back(long(e)); };
        start();
        SetVelkoraInlineType(0x3);
        panel = &machine::createLoaderPanel(0);
        window = std::make_unique<machine::LoaderPanelWindow>(*panel, nullptr);
        window->open_LoaderPanel();
    }
    // The panel as the first timer tick leaves it at the put position.
    void idleOnce() { panel->timerLoop(); }
    // The window was built on *panel, so it goes before the panel is disposed of. The globals are
    // set back so that the next test does not inherit a stage position or controller type.
    void TearDown() override {
        window.reset();
        machine::disposeLoaderPanel();
        input::inputState().reset();
        gContType = 0;
        gMyPosition = 0;
        gCanMoveWidth = 0;
        LoaderTest::TearDown();
    }

    // Gives null for a tag that is not a button, such as the counter label 10, which is therefore
    // cast to QLabel where it is used.
    QAbstractButton* button(int tag) const { return qobject_cast<QAbstractButton*>(window->control(tag)); }
    // Searches the whole log since the loader started, not just the newest words, so it suits
    // words that have not been sent earlier in the test.
    bool heard(const std::string& word) {
        return pump([&] {
            const auto w = loader->words();
            return std::find(w.begin(), w.end(), word) != w.end();
        });
    }

    machine::LoaderPanel* panel = nullptr;
    std::unique_ptr<machine::LoaderPanelWindow> window;
    std::vector<long> lineEvents;
};

TEST_F(LoaderPanelWindowTest, LayoutByFaceAndTheIdleTimer) {
    EXPECT_EQ(window->objectName(), "LoaderPanel");
    EXPECT_STREQ(machine::LoaderPanelWindow::layoutName(1), "LoaderPanel_VGA");
    EXPECT_STREQ(machine::LoaderPanelWindow::layoutName(2), "LoaderPanel_FHD2");
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    for (int tag = 1; tag <= 11; ++tag) EXPECT_NE(window->control(tag), nullptr) << tag;
    EXPECT_EQ(window->timer()->interval(), 100);
    EXPECT_TRUE(window->timer()->isActive());

    // The timer's idle pass follows the stage: pass mode only at the put position.
    EXPECT_FALSE(button(3)->isEnabled());
    // idleOnce() is not called in this test, so the change has to come from the window's own
    // timer; 2000 ms leaves room for many of its 100 ms ticks.
    QTRY_VERIFY_WITH_TIMEOUT(button(3)->isEnabled(), 2000);
    gMyPosition = 2;
    QTRY_VERIFY_WITH_TIMEOUT(!button(3)->isEnabled(), 2000);
    EXPECT_FALSE(button(5)->isEnabled());

    // Closing stops the timer and the window says it is closed.
    CloseCLoaderWindow();
    EXPECT_FALSE(window->timer()->isActive());
    EXPECT_FALSE(isLoaderWindowOpened());
}

TEST_F(LoaderPanelWindowTest, OptionStartShowsTheDemonstrationLabel) {
    idleOnce();
    EXPECT_FALSE(window->control(11)->isVisibleTo(window.get()));
    // The Option key is held just around the click, because the start handler looks at the key
    // state while it runs.
    input::inputState().keyPressed(0x3A);
    button(1)->click();
    input::inputState().keyReleased(0x3A);
    ASSERT_TRUE(heard("LD"));
    const auto w = loader->words();
    // Just the last three words are compared, so anything sent during start-up does not matter,
    // but the order of these three does.
    EXPECT_EQ(std::vector<std::string>(w.end() - 3, w.end()), (std::vector<std::string>{"L1", "LG", "LD"}));
    EXPECT_EQ(lineEvents, (std::vector<long>{12}));
    EXPECT_TRUE(button(1)->isChecked());
    EXPECT_TRUE(window->control(11)->isVisibleTo(window.get()));
}

TEST_F(LoaderPanelWindowTest, PassModeRefusedLeavesItsButtonOff) {
    idleOnce();
    ASSERT_TRUE(button(3)->isEnabled());
    gCanMoveWidth = 1;
    // The board is made to fail this command, so the click on pass mode cannot succeed. Neither
    // the button nor the stored mode may then claim that it is on.
    board->failCommand("J,,,", 5);
    button(3)->click();
    EXPECT_FALSE(button(3)->isChecked());
    EXPECT_EQ(q7n::prefs::read<SInt32>(kPrefInlinePassMode), 0);
    // The panel goes on: automatic start is taken.
    button(2)->click();
    EXPECT_TRUE(heard("A1"));
    EXPECT_TRUE(button(2)->isChecked());
}

TEST_F(LoaderPanelWindowTest, RailWidthButtonShowsWidthsInsideTheRails) {
    EXPECT_EQ(button(9)->text(), "150.0");
    panel->railWidthEntered(18.1);
    EXPECT_EQ(button(9)->text(), "18.1");
    // 18.0 is refused although 18.1 was taken, so the lower bound itself is outside the range.
    // Refused entries leave the last good width on the button.
    panel->railWidthEntered(18.0);
    panel->railWidthEntered(700.0);
    EXPECT_EQ(button(9)->text(), "18.1");
    // The program's width already in force: refused, clamp stored, the field shows it.
    EXPECT_FALSE(panel->SetLoaderWidth(15000, -60));
    EXPECT_EQ(q7n::prefs::read<SInt32>(kPrefConfigWord44), -60);
    EXPECT_EQ(button(9)->text(), "150.0");
}

TEST_F(LoaderPanelWindowTest, WidthMoveThatNeverEndsLeavesThePanelUsable) {
    idleOnce();
    loader->hangNextWidthMove();
    // The wanted and the reached width part here: the button shows 220.0, while gNowLoaderWidth
    // stays at 15000. That difference is what makes the start further down end in an alert.
    EXPECT_FALSE(panel->SetLoaderWidth(22000, -50));
    EXPECT_EQ(gNowLoaderWidth, 15000);
    EXPECT_EQ(button(9)->text(), "220.0");
    EXPECT_TRUE(button(6)->isEnabled());
    button(2)->click();
    EXPECT_TRUE(heard("A1"));
    // The loader is not started on rails that never reached the board's width.
    button(1)->click();
    EXPECT_FALSE(button(1)->isChecked());
    EXPECT_FALSE(alerts.empty());
}

TEST_F(LoaderPanelWindowTest, SpeedsAndCounterReachTheirControls) {
    q7n::prefs::write<SInt32>(kPrefInlineFlags, 2);
    q7n::prefs::write<SInt32>(kPrefInlineWord1274, 5);
    q7n::prefs::write<SInt32>(kPrefInlineWord1278, 600);
    SetVelkoraInlineLoaderSpeed();
    // Both stored speeds lie outside the limits: 5 is raised to 10 and 600 is cut to 590. The
    // corrected 590 is also written back to the preference.
    EXPECT_TRUE(heard("LS2=590"));
    EXPECT_EQ(loader->speed(1), 10);
    EXPECT_EQ(q7n::prefs::read<SInt32>(kPrefInlineWord1278), 590);

    q7n::prefs::write<SInt32>(kPrefInlineOptions, 3);
    q7n::prefs::write<SInt32>(kPrefInlineCounterLimit, 50);
    q7n::prefs::write<SInt32>(kPrefInlineCounter, 8);
    DrawLoaderWin();
    // The label counts down: the limit of 50 less the 8 already counted leaves 42.
    EXPECT_EQ(qobject_cast<QLabel*>(window->control(10))->text(), "42");
}

} // namespace
} // namespace q7n::test
