// The terminal windows driven by keys against the simulated board: the caret goes back to the end
// before typing into received text, Return on an empty line sends the terminal's line end, Command
// shortcuts other than Command-C do nothing, and closing gives the line back to the idle step.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>

#include <chrono>
#include <string>

#include "machine/loader_channel.h"
#include "machine/panels/terminal_windows.h"
#include "machine/tests/simulated_board_fixture.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace std::chrono_literals;

// Runs the terminal windows against the simulated board and keeps the main-idle flag in
// passMainIdle, so a test can read what opening and closing a window wrote to it.
class TerminalWindowTest : public SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        ensureApplication();
        machine::registerTerminalWindows();
        auto& t = machine::terminalHooks();
        // Both functions capture this fixture, so they may be called only while it lives; TearDown
        // therefore deletes the windows first.
        t.gPassMainIdle = [this] { return passMainIdle; };
        t.setPassMainIdle = [this](long on) { passMainIdle = on; };
        gTTYCh2Enable = 0;
    }
    void TearDown() override {
        // topLevelWidgets() returns a list by value, so deleting windows inside the loop does not
        // disturb the iteration. The windows go before the base class takes down its part.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<machine::TerminalWindow*>(w) != nullptr) delete w;
        gTTYCh2Enable = 0;
        gCh2Inport_buffer[0] = 0;
        SimulatedBoardTest::TearDown();
    }

    static machine::TerminalWindow* windowOf(const machine::MyTextView* model) {
        machine::TerminalWindow* window = machine::terminalWindowOf(model);
        // An ASSERT cannot be used in a function that returns a value, so a missing window is
        // reported here and the null still goes back to the caller.
        EXPECT_NE(window, nullptr);
        return window;
    }

    hooks::Hooks<machine::TerminalHooks>::Scoped terminalScope;
    long passMainIdle = 0;
};

// The received text is 8 characters and a line break, so the typed x belongs at position 9. Were
// it inserted at the caret, the text would read "MMxCB-4AS". The carriage return that was added
// shows up as a newline.
TEST_F(TerminalWindowTest, TypingIntoReceivedTextMovesTheCaretToTheEndFirst) {
    machine::TTY_View* tty = Open_MyTextView();
    ASSERT_NE(tty, nullptr);
    machine::TerminalWindow* window = windowOf(tty);
    EXPECT_EQ(window->windowTitle(), "Simple TTY");
    EXPECT_EQ(passMainIdle, 1);
    tty->addStr("MMCB-4AS\r");
    machine::TerminalTextEdit* edit = window->textView();
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(2); // the operator clicks into the board's answer
    // textCursor() hands out a copy, so the moved caret takes effect only when it is set back on
    // the editor. From then on toLast() answers true, until the key press has brought the caret to
    // the end.
    edit->setTextCursor(cursor);
    EXPECT_TRUE(tty->toLast());
    QTest::keyClick(edit, Qt::Key_X);
    EXPECT_EQ(edit->toPlainText(), "MMCB-4AS\nx");
    EXPECT_FALSE(tty->toLast());
}

TEST_F(TerminalWindowTest, ReturnOnAnEmptyLineSendsCrLfAndStxCrLf) {
    start("MMCB");
    machine::TTY_View* tty = Open_MyTextView();
    machine::TTYCh2* ch2 = _Open_TTYCh2();
    ASSERT_NE(tty, nullptr);
    ASSERT_NE(ch2, nullptr);
    EXPECT_EQ(windowOf(ch2)->windowTitle(), "MMCB CH2 Monitor");
    EXPECT_EQ(gTTYCh2Enable, 1);
    QTest::keyClick(windowOf(tty)->textView(), Qt::Key_Return);
    QTest::keyClick(windowOf(ch2)->textView(), Qt::Key_Return);
    // The lines arrive asynchronously, so the test waits up to five seconds for both; the ASSERT
    // also keeps the indexing below from running past a shorter list.
    ASSERT_TRUE(board->waitForLines(2, 5s));
    const auto lines = board->received();
    // The simple terminal's empty line arrives with no text and not as a loader frame, while the
    // channel 2 terminal puts STX (0x02) in front even when nothing was typed.
    EXPECT_EQ(lines[0].text, "");
    EXPECT_FALSE(lines[0].loaderFrame);
    EXPECT_EQ(lines[1].text, "\x02");
    EXPECT_TRUE(lines[1].loaderFrame);
}

TEST_F(TerminalWindowTest, TypedLoaderWordsAreUpperCasedUnlessTheBoxIsCleared) {
    start("MMCB");
    machine::TTYCh2* ch2 = _Open_TTYCh2();
    machine::TerminalWindow* window = windowOf(ch2);
    // Control 1 is the upper-case box in this window; in the simple terminal the same number is
    // the rate menu.
    auto* box = qobject_cast<QCheckBox*>(window->control(1));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    QTest::keyClicks(window->textView(), "li=");
    QTest::keyClick(window->textView(), Qt::Key_Return);
    box->setChecked(false);
    QTest::keyClicks(window->textView(), "ab");
    QTest::keyClick(window->textView(), Qt::Key_Return);
    ASSERT_TRUE(board->waitForLines(2, 5s));
    const auto lines = board->received();
    EXPECT_EQ(lines[0].text, "\x02LI=");
    // The literal is split because a and b are hexadecimal digits: written in one piece, the
    // escape would run on and swallow them. "\x02LI=" needs no split, as L is not such a digit.
    EXPECT_EQ(lines[1].text, "\x02"
                             "ab");
}

TEST_F(TerminalWindowTest, CommandShortcutsDoNothingButCopy) {
    machine::TTY_View* tty = Open_MyTextView();
    machine::TerminalTextEdit* edit = windowOf(tty)->textView();
    tty->addStr("VER");
    // The clipboard is filled first so that a paste would show in the text, and so that the later
    // copy has to replace PASTED with VER.
    QGuiApplication::clipboard()->setText("PASTED");
    // On macOS Qt reports the Command key as ControlModifier, so these are the Command shortcuts.
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit->toPlainText(), "VER");
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "VER");
}

TEST_F(TerminalWindowTest, OneSimpleTerminalHoldsTheLineUntilItCloses) {
    SimpleTTY();
    SimpleTTY();
    int terminals = 0;
    machine::TerminalWindow* window = nullptr;
    // Only visible terminals count, so a window that exists but is hidden does not upset the
    // result of one after two SimpleTTY calls.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<machine::TerminalWindow*>(w); t != nullptr && t->isVisible()) {
            ++terminals;
            window = t;
        }
    ASSERT_EQ(terminals, 1);
    auto* rate = qobject_cast<QComboBox*>(window->control(1));
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->count(), 3);
    EXPECT_NE(qobject_cast<QPushButton*>(window->control(2)), nullptr);
    EXPECT_TRUE(window->timer()->isActive());
    // Closing the window must set the flag back to 0, which lets the main idle step have the line
    // again.
    window->close();
    EXPECT_EQ(passMainIdle, 0);
}

TEST_F(TerminalWindowTest, TestTerminalShowsFiveLinesInTheReceivedColour) {
    MyTextViewTest();
    machine::TerminalWindow* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<machine::TerminalWindow*>(w); t != nullptr && t->isVisible()) window = t;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->textView()->toPlainText(), "TEST 0\nTEST 1\nTEST 2\nTEST 3\nTEST 4\n");
    QTextCursor cursor(window->textView()->document());
    // charFormat() describes the character before the cursor, so position 1 reads the colour of
    // the first T.
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(0, 0, 255));
}

} // namespace
} // namespace q7n::test
