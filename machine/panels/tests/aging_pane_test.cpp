// The aging window headless: opened through the service entry, driven through its tagged
// controls (Clear with its three-button caution, the parameter sheet, the close box), with the
// test object and its stored record read afterwards. No controller is connected: the board's
// move-limit queries run out on a fake clock.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/aging_test.h"
#include "machine/panels/aging_pane.h"
#include "model/settings/prefers.h"
#include "model/settings/settings_hooks.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "platform/system/folders.h"
#include "platform/toolbox/memory.h"
#include "tests/support/test_support.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using machine::AgingPane;
using machine::CAgingPanel;

// Labels and buttons are numbered separately: tag 1 is both the time label and the default button,
// hence one finder for each type. Both return null when the tag is absent, and the tests use the
// result unchecked.
QLabel* agingPaneItem(QWidget* window, int tag) {
    for (QLabel* l : window->findChildren<QLabel*>())
        if (ui::tagOf(l) == tag) return l;
    return nullptr;
}

QPushButton* agingPaneButton(QWidget* window, int tag) {
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (ui::tagOf(b) == tag) return b;
    return nullptr;
}

class AgingPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        // Each reading moves the clock on, so waits for the absent board run out without real time
        // passing. It must be set before a test opens the pane.
        clock.advanceOnRead(1000);
        Debug_Close();
        // The record starts zeroed, so a setting the fixture does not write reads as 0.
        gPreH = NewHandleClear(kPrefersSize);
        prefs::write<SInt32>(kPrefStageTravelX, 45000);
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        hooks::Hooks<model::SettingsHooks>::get().agingPaneEndianConvert = [](Handle h) {
            return machine::AgingPaneENDIAN_Convert(h);
        };
        // Stands in for the operator: answer is the button's number counted from 1, and the
        // button's code is returned. When the panel has fewer buttons than that, as with answer 3
        // on a one-button note, the result is 1.
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alertButtons.push_back(int(panel.buttons.size()));
            alerts.push_back(panel.message);
            return panel.buttons.size() >= std::size_t(answer) ? panel.buttons[std::size_t(answer - 1)].code
                                                               : 1;
        };
        machine::registerAgingPane();
    }
    void TearDown() override {
        // Closing comes first, while the preference record still exists. It can raise an alert,
        // which the stub still answers because the scoped hooks are members and outlive TearDown.
        if (AgingPane* pane = machine::sharedAgingPane()) pane->close();
        machine::gCAgingPanel.reset();
        DisposeHandle(gPreH);
        gPreH = nullptr;
        Debug_Close();
    }
    std::string readLog() {
        // The log is closed before reading so that everything written so far is in the file. Tests
        // may call this repeatedly with more logging in between.
        Debug_Close();
        std::ifstream in(root.path() / "Library/Logs/LogQ7N.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempRoot root;
    FakeClock clock;
    hooks::Hooks<model::SettingsHooks>::Scoped settings;
    hooks::Hooks<machine::AgingHooks>::Scoped aging;
    hooks::Hooks<ui::AlertHooks>::Scoped alertHooks;
    std::vector<std::string> alerts;
    std::vector<int> alertButtons;
    int answer = 1;
};

TEST_F(AgingPaneTest, OpensFloatingWithItsTimerAndShowsTheRecord) {
    machine::openAgingTest();
    ASSERT_NE(machine::gCAgingPanel, nullptr);
    AgingPane* pane = machine::sharedAgingPane();
    ASSERT_NE(pane, nullptr);
    QWidget* w = pane->_window();
    EXPECT_TRUE(machine::isOpen_AgingPane());
    EXPECT_TRUE(pane->timerRunning());
    EXPECT_EQ(w->objectName(), "AgingPane");
    EXPECT_EQ(agingPaneItem(w, 1)->text(), "00:00:00");
    EXPECT_EQ(agingPaneItem(w, 2)->text(), "0");
    EXPECT_EQ(agingPaneItem(w, 8)->text(), "0");
    // No in-line loader and no door on this machine: their items are dimmed.
    EXPECT_FALSE(agingPaneItem(w, 12)->isEnabled());
    EXPECT_FALSE(agingPaneItem(w, 13)->isEnabled());
    EXPECT_TRUE(agingPaneItem(w, 10)->isEnabled());
    // The text means "stopped": opening the pane does not start the test.
    EXPECT_EQ(agingPaneItem(w, 9)->text(), QString::fromUtf8("停止中"));
    EXPECT_TRUE(agingPaneButton(w, 1)->isDefault());
    // The timer runs the interval pass, which leaves the test's state for the rest of the system.
    machine::gAgingRunning = 5;
    QTRY_COMPARE_WITH_TIMEOUT(machine::gAgingRunning, 0, 2000);
    EXPECT_EQ(machine::gAgingRunning, 0);
    EXPECT_NE(readLog().find("Aging pane open"), std::string::npos);
}

TEST_F(AgingPaneTest, ClearAsksWithThreeButtonsAndTheAnswerChoosesWhatGoes) {
    machine::openAgingTest();
    QWidget* w = machine::sharedAgingPane()->_window();
    machine::AgingRecord& rec = machine::gCAgingPanel->record();
    // Refills the record before each case, because the case before may have emptied it.
    const auto fill = [&rec] {
        machine::agingPut<SInt32>(rec, machine::kAgingMoves, 500);
        machine::agingPut<SInt32>(rec, machine::kAgingDiffMaxX, -25);
        machine::agingPut<SInt32>(rec, machine::kAgingDiffMaxY, 40);
    };
    // Button 1 cancels and keeps everything, button 3 zeroes the largest differences but keeps the
    // 500 moves, and button 2 zeroes both.
    struct Case {
        int answer;
        SInt32 moves, diffX;
        const char* logged;
    } cases[] = {
        {1, 500, -25, "Aging clear:cancel"},
        {3, 500, 0, "Aging clear:diffMax"},
        {2, 0, 0, "Aging clear:all"},
    };
    for (const Case& c : cases) {
        fill();
        answer = c.answer;
        QTest::mouseClick(agingPaneButton(w, 3), Qt::LeftButton);
        EXPECT_EQ(machine::agingGet<SInt32>(rec, machine::kAgingMoves), c.moves) << c.logged;
        EXPECT_EQ(machine::agingGet<SInt32>(rec, machine::kAgingDiffMaxX), c.diffX) << c.logged;
        EXPECT_EQ(agingPaneItem(w, 8)->text().toStdString(), std::to_string(c.moves)) << c.logged;
        // The log grows from case to case, but the three texts differ, so an earlier case cannot
        // satisfy a later check.
        EXPECT_NE(readLog().find(c.logged), std::string::npos) << c.logged;
    }
    EXPECT_EQ(alertButtons, (std::vector<int>{3, 3, 3}));
    // Clear changes the record in memory only.
    EXPECT_FALSE(std::filesystem::exists(folders::path(folders::Folder::Preferences) / "MQ7NAgingPrefer"));
}

TEST_F(AgingPaneTest, ParameterSheetTakesKilometresAndMendsZeroLimits) {
    machine::openAgingTest();
    AgingPane* pane = machine::sharedAgingPane();
    QWidget* w = pane->_window();
    std::vector<QString> shown;
    // Set up before the click below, since the sheet is answered while that click is still being
    // handled. Returning false means the sheet is not up yet and the step should be tried again.
    whenReady(w, [&] {
        QDialog* sheet = pane->sheet();
        if (!sheet->isVisible()) return false;
        // Goes tag by tag because the order in which children are found need not be the order of
        // the tags, and the comparison below depends on it.
        for (int tag = 1; tag <= 5; ++tag)
            for (QLineEdit* e : sheet->findChildren<QLineEdit*>())
                if (ui::tagOf(e) == tag) shown.push_back(e->text());
        const char* entered[] = {"2", "0", "0.5", "0", "7"};
        // Tags start at 1 and the array at 0, so the field with tag 3 gets "0.5".
        for (QLineEdit* e : sheet->findChildren<QLineEdit*>()) e->setText(entered[ui::tagOf(e) - 1]);
        for (QPushButton* b : sheet->findChildren<QPushButton*>())
            if (ui::tagOf(b) == AgingPane::kSheetDoneTag) b->click();
        return true;
    });
    QTest::mouseClick(agingPaneButton(w, AgingPane::kParamButtonTag), Qt::LeftButton);
    EXPECT_EQ(shown, (std::vector<QString>{"10", "10", "10", "3", "3"}));
    const machine::AgingRecord& rec = machine::gCAgingPanel->record();
    // One kilometre is stored as 1.0e8: the 2 typed becomes 2.0e8 and 0.5 becomes 5.0e7. The zero
    // typed for the X limit is replaced by the default.
    EXPECT_FLOAT_EQ(machine::agingGet<float>(rec, machine::kAgingTimeLimit), 2.0e8f);
    EXPECT_FLOAT_EQ(machine::agingGet<float>(rec, machine::kAgingDistLimitX), machine::kAgingDefaultLimit);
    EXPECT_FLOAT_EQ(machine::agingGet<float>(rec, machine::kAgingDistLimitY), 5.0e7f);
    // A typed 0 becomes 3 here, the value the sheet first showed, while the 7 is kept as entered.
    // These two are whole numbers in the record, unlike the three limits above.
    EXPECT_EQ(machine::agingGet<SInt32>(rec, machine::kAgingDoorRepeats), 3);
    EXPECT_EQ(machine::agingGet<SInt32>(rec, machine::kAgingZInterval), 7);
    // Finishing the sheet stores the values but does not start the test.
    EXPECT_EQ(machine::gCAgingPanel->state(), CAgingPanel::kStopped);
}

TEST_F(AgingPaneTest, ClosingSavesTheTotalsAndEndsTheTest) {
    machine::openAgingTest();
    AgingPane* pane = machine::sharedAgingPane();
    // A value that a fresh record would not hold, so finding it again below proves that it was
    // saved.
    machine::agingPut<SInt32>(machine::gCAgingPanel->record(), machine::kAgingMoves, 77);
    machine::gAgingRunning = 1;
    pane->_window()->close();
    EXPECT_EQ(machine::gCAgingPanel, nullptr);
    EXPECT_FALSE(machine::isOpen_AgingPane());
    // The pane object outlives its window's closing, so it can still be asked about its timer,
    // whereas the test object is already gone.
    EXPECT_FALSE(pane->timerRunning());
    EXPECT_EQ(machine::gAgingRunning, 0);
    EXPECT_EQ(alerts.size(), 1u) << "the note that a new start needs a restart";
    // The next test object reads the totals back.
    CAgingPanel next;
    EXPECT_EQ(machine::agingGet<SInt32>(next.record(), machine::kAgingMoves), 77);
}

} // namespace
} // namespace q7n::test
