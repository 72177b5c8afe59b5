// The loader's manual windows driven through their controls against the simulated loader: typed
// speeds and lengths corrected, stored and sent, the speeds sent again on closing, the panel
// closing itself once an inspection runs, and a switch row chosen in the command table.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "machine/loader_panel.h"
#include "machine/loader_sequencer.h"
#include "machine/panels/loader_manual_window.h"
#include "machine/tests/loader_fixture.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/sound.h"
#include "tests/support/command_buttons_stand_in.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace std::chrono_literals;

// Each test starts the simulated loader, sets the inline type and then opens a window. Typing and
// clicking go through the real controls, and the results are read from the preferences, the fields
// and the loader's frames.
class LoaderManualWindowTest : public LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        ensureApplication();
        InitVelkoraInlineParam();
        // The alert sound is replaced by a counter, so a test can tell a correction with a beep
        // from a silent one.
        hooks::Hooks<SoundHooks>::get().playAlertSound = [this] { ++beeps; };
    }
    // Closing sends the speeds to the loader, so the panel is closed before the base class takes
    // the loader down. A panel that is already closed does no harm here: the call then returns 0.
    void TearDown() override {
        machine::Close_LoaderManu();
        LoaderTest::TearDown();
    }

    static QWidget* panelWindow() { return machine::sharedLoaderManu()->window(); }

    // Searches nested children too and returns the first with both the type and the tag, so the
    // type asked for matters where a tag is looked up as a QLineEdit or a QAbstractButton. A miss
    // is recorded as a failure and gives null.
    template <class T> static T* control(QWidget* window, int tag) {
        for (T* c : window->findChildren<T*>())
            if (ui::tagOf(c) == tag) return c;
        ADD_FAILURE() << "no control " << tag;
        return nullptr;
    }

    static void type(int tag, const char* text) {
        QLineEdit* edit = control<QLineEdit>(panelWindow(), tag);
        // The typing replaces the selected text, as the operator's does.
        edit->selectAll();
        // The keys arrive one by one and the panel reacts to each, so "600" is handled as 6, 60
        // and 600.
        QTest::keyClicks(edit, text);
    }

    // The loader's frames since `from`, once `last` has arrived.
    std::vector<std::string> wordsSince(std::size_t from, const std::string& last) {
        std::vector<std::string> words;
        // Waits at most 200 times 2 ms, about 0.4 s. The size test is needed because `last` may
        // already have been the newest word before the action. After a timeout the words so far
        // are returned, so the caller's comparison shows what is missing.
        for (int i = 0; i < 200; ++i) {
            words = loader->words();
            if (words.size() > from && words.back() == last) break;
            std::this_thread::sleep_for(2ms);
        }
        // The minimum keeps the start of the range from passing its end if the log is shorter than
        // `from`.
        return {words.begin() + long(std::min(from, words.size())), words.end()};
    }

    hooks::Hooks<SoundHooks>::Scoped sounds;
    int beeps = 0;
};

TEST_F(LoaderManualWindowTest, TypedSpeedIsLimitedStoredAndSentAtOnce) {
    start();
    gVelkoraInlineType = 0x3;
    // Set before the panel opens, because opening takes the speed from the loader and stores it in
    // the preferences.
    loader->setSpeed(1, 320);
    ASSERT_EQ(machine::Open_LoaderManu(), 1);
    EXPECT_EQ(machine::Is_LoaderManu(), 1);
    EXPECT_EQ(panelWindow()->objectName(), "LoaderManu");
    // The loader's own speed is what the field shows.
    EXPECT_EQ(control<QLineEdit>(panelWindow(), 3)->text(), "320");
    EXPECT_EQ(prefs::read<SInt32>(kPrefLoaderInSpeed), 320);

    const std::size_t before = loader->words().size();
    type(3, "600");
    // One frame for each key: 6 is raised to 10, 60 passes, 600 is cut to 590. The second frame is
    // 60 and not 100, so the raised value goes to the loader while the operator's own digit stays
    // in the field.
    EXPECT_EQ(wordsSince(before, "LS1=590"), (std::vector<std::string>{"LS1=10", "LS1=60", "LS1=590"}));
    EXPECT_EQ(prefs::read<SInt32>(kPrefLoaderInSpeed), 590);
    EXPECT_EQ(loader->speed(1), 590);
}

// One typed length and its outcome. `stored` is in hundredths of the unit shown in the field:
// thickness and clamp are stored negated, so 12 becomes -1200 and 0.3 becomes -30, while the pin
// drop keeps its sign, -42 becoming -4200.
struct LoaderManuLengthCase {
    const char* name;
    int tag;
    const char* typed;
    std::size_t offset;
    SInt32 stored;
    const char* shown;
    int beeps;
};

// The rows run in order on one open panel, so each starts from what the last one left. The
// thickness and pin drop limits come from the pin height of 4200, which is asserted first. A clamp
// above 5 is corrected without a beep, the other two with one.
TEST_F(LoaderManualWindowTest, LengthsOutOfRangeBeepAndAreCorrected) {
    const LoaderManuLengthCase cases[] = {
        // "5" is 0.05 mm and accepted; "50" is above the pin height.
        {"thickness above the pin height", 8, "50", kPrefLoaderBoardThickness, -4200, "42", 1},
        {"thickness within", 8, "12", kPrefLoaderBoardThickness, -1200, "12", 0},
        {"pin drop above 0", 9, "1", kPrefLoaderPinDrop, -4200, "-42", 1},
        {"pin drop at minus the pin height", 9, "-42", kPrefLoaderPinDrop, -4200, "-42", 0},
        {"clamp above 5 mm", 7, "6", kPrefLoaderClampAllowance, -500, "5", 0},
        {"clamp within", 7, "0.3", kPrefLoaderClampAllowance, -30, "0.3", 0},
    };
    start();
    gVelkoraInlineType = 0x3;
    ASSERT_EQ(prefs::read<SInt32>(kPrefLoaderPinHeight), 4200);
    ASSERT_EQ(machine::Open_LoaderManu(), 1);
    for (const LoaderManuLengthCase& c : cases) {
        beeps = 0;
        type(c.tag, c.typed);
        EXPECT_EQ(prefs::read<SInt32>(c.offset), c.stored) << c.name;
        EXPECT_EQ(control<QLineEdit>(panelWindow(), c.tag)->text(), c.shown) << c.name;
        EXPECT_EQ(beeps, c.beeps) << c.name;
    }
    // The plate goes to the stored thickness (pin height added on the wire).
    const std::size_t before = loader->words().size();
    // The second thickness row left -1200 stored, and 4200 - 1200 = 3000 gives the number in the
    // frame.
    control<QAbstractButton>(panelWindow(), 10)->click();
    EXPECT_EQ(wordsSince(before, "LB3000"), std::vector<std::string>{"LB3000"});
    EXPECT_TRUE(control<QAbstractButton>(panelWindow(), 10)->isChecked());
    EXPECT_FALSE(control<QAbstractButton>(panelWindow(), 11)->isChecked());
}

TEST_F(LoaderManualWindowTest, ClosingSendsBothSpeedsAgain) {
    start();
    // 0x1 lacks the bit 0x2 that the length test sets in order to use the controls from tag 8 on.
    gVelkoraInlineType = 0x1;
    ASSERT_EQ(machine::Open_LoaderManu(), 1);
    // Without a back-up plate its controls are off.
    for (int tag = 8; tag <= 12; ++tag)
        EXPECT_FALSE(control<QWidget>(panelWindow(), tag)->isEnabled()) << tag;
    // The loader panel's button that opened the manual panel.
    machine::LoaderPanel& loaderPanel = machine::createLoaderPanel(0);
    // The button is switched on by hand first; otherwise its state 0 at the end would prove
    // nothing.
    SetLoaderButton(7, 1);
    // Marked after opening, so the two frames below come from closing. Both speeds go out although
    // neither was edited.
    const std::size_t before = loader->words().size();
    control<QAbstractButton>(panelWindow(), 1)->click();
    EXPECT_EQ(machine::Is_LoaderManu(), 0);
    EXPECT_EQ(wordsSince(before, "LS2=200"), (std::vector<std::string>{"LS1=500", "LS2=200"}));
    EXPECT_EQ(loaderPanel.control(7).state, 0) << "the button goes off with the manual panel";
    machine::disposeLoaderPanel();
    EXPECT_EQ(machine::Close_LoaderManu(), 0) << "already closed";
}

TEST_F(LoaderManualWindowTest, StartingAnInspectionClosesThePanel) {
    start();
    gVelkoraInlineType = 0x3;
    ASSERT_EQ(machine::Open_LoaderManu(), 1);
    short command = 0;
    // The lambda reads `command` by reference, so assigning 6 further down is enough for the
    // panel's next timer tick to see it.
    commandRow.onCommandJob = [&] { return command; };
    // 250 ms spans two periods of the 100 ms timer, so the panel has had its chance to close and
    // stayed.
    QTest::qWait(250);
    EXPECT_EQ(machine::Is_LoaderManu(), 1) << "no inspection: the panel stays";
    EXPECT_EQ(machine::sharedLoaderManu()->timer()->interval(), 100);
    command = 6;
    const auto commandAt = std::chrono::steady_clock::now();
    // Events must be processed for the timer to fire. The five seconds just end the loop if the
    // panel never closes; the tighter limit of one second is checked afterwards.
    while (machine::Is_LoaderManu() != 0 && std::chrono::steady_clock::now() - commandAt < 5s)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(machine::Is_LoaderManu(), 0);
    // The timer's period bounds the delay; a loaded test machine may add to it, hence the margin.
    EXPECT_LT(std::chrono::steady_clock::now() - commandAt, 1s);
}

TEST_F(LoaderManualWindowTest, ChoosingASwitchRowInTheTableSendsIt) {
    start();
    gVelkoraInlineType = 0x1;
    machine::LoaderManualWindow* table = machine::getSharedController();
    ASSERT_NE(table, nullptr);
    std::size_t before = 0;
    std::vector<std::string> sent;
    bool plateTestShown = true;
    // Opening the table blocks until its run ends, so the operator's part is queued beforehand.
    // Returning false asks to be called again, which covers the time before the run starts.
    whenReady(table->window(), [&] {
        if (!table->running()) return false;
        QTableWidget* rows = table->table();
        int smema = -1;
        // The row is found by its text, so adding or moving rows in the table does not break the
        // test.
        for (int r = 0; r < rows->rowCount(); ++r)
            if (rows->item(r, 1)->text() == "SW1=5  Conveyer R->L, SMEMA") smema = r;
        if (smema < 0) return false;
        plateTestShown = !control<QWidget>(table->window(), 5)->isHidden();
        before = loader->words().size();
        // Ticking the box in column 0 is what sends the command; no further button is needed. The
        // frame is awaited before Cancel, so it cannot be a result of closing.
        rows->item(smema, 0)->setCheckState(Qt::Checked);
        sent = wordsSince(before, "SW1=5");
        control<QAbstractButton>(table->window(), 2)->click();
        return true;
    });
    EXPECT_EQ(machine::Open_LoaderManual_Win(), 2);
    EXPECT_EQ(table->window()->objectName(), "LoaderManual");
    EXPECT_FALSE(plateTestShown) << "row 0 (the in-feed speed) is selected";
    EXPECT_EQ(sent, std::vector<std::string>{"SW1=5"});
    EXPECT_EQ(loader->value("SW1"), 5);
    // Cancel: no file written.
    EXPECT_FALSE(std::filesystem::exists(machine::LoaderManual::dataPath()));
}

TEST_F(LoaderManualWindowTest, TheOptionKeyChoosesTheCommandTable) {
    start();
    gVelkoraInlineType = 0x1;
    constexpr int kOptionKeyCode = 58;
    machine::LoaderManualWindow* table = machine::getSharedController();
    ASSERT_NE(table, nullptr);
    bool tableRan = false;
    whenReady(table->window(), [&] {
        if (!table->running()) return false;
        tableRan = true;
        control<QAbstractButton>(table->window(), 2)->click();
        return true;
    });
    // The key must be down before the call, which picks the window from it, and stays down until
    // the modal run has returned. Left down, it would make the next call open the table again with
    // nobody there to end it.
    input::inputState().keyPressed(kOptionKeyCode);
    EXPECT_EQ(machine::OpenLoaderManualWindow(), 1);
    input::inputState().keyReleased(kOptionKeyCode);
    EXPECT_TRUE(tableRan);
    EXPECT_EQ(machine::GetLoaderManual(), 0);

    // Without the key the call returns 0 and leaves the manual panel open, so GetLoaderManual() is
    // 1 until it is closed. After the table it was 0, because that window had already ended.
    EXPECT_EQ(machine::OpenLoaderManualWindow(), 0);
    EXPECT_EQ(machine::GetLoaderManual(), 1);
    EXPECT_EQ(machine::CloseLoaderManualWindow(), 1);
    EXPECT_EQ(machine::GetLoaderManual(), 0);
}

} // namespace
} // namespace q7n::test
