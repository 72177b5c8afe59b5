// The service terminals on a simulated board: the program upload in blocks, the board that stops
// replying, the typed lines each terminal sends, what each shows of the line, and the controller
// tools chosen by keys and controller type.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "machine/controller_flags.h"
#include "machine/controller_tools.h"
#include "machine/loader_channel.h"
#include "machine/terminals.h"
#include "machine/tests/simulated_board_fixture.h"
#include "platform/toolbox/input_state.h"

namespace q7n::test {
namespace {

using machine::terminalHooks;

// A text view of plain bytes: positions are bytes (the tests type ASCII only).
class PlainTextView : public machine::TerminalTextView {
public:
    long caret() const override { return caret_; }
    long length() const override { return long(text_.size()); }
    // Clamped at both ends: with 5 bytes of text, -3 lands on 0 and 9 lands on 5, so a later
    // insert at the caret stays inside the string.
    void setCaret(long position) override { caret_ = std::clamp(position, 0L, length()); }
    std::string text(long from, long to) const override {
        // The range is half open, so text(0, 3) gives bytes 0 to 2. substr throws if from lies
        // beyond the end of the text.
        return text_.substr(std::size_t(from), std::size_t(to - from));
    }
    // The caret is left where it was. A replacement of another length therefore needs a setCaret
    // after it.
    void replace(long from, long to, std::string_view utf8) override {
        text_.replace(std::size_t(from), std::size_t(to - from), utf8);
    }
    long insertAtCaret(std::string_view utf8, std::uint32_t colour) override {
        text_.insert(std::size_t(caret_), utf8);
        caret_ += long(utf8.size());
        // One colour is recorded for each insertion, not for each byte, so colours.front() is the
        // colour of the first text a terminal showed. Characters put in through type() leave no
        // entry.
        colours.push_back(colour);
        return long(utf8.size());
    }
    // The operator types a character at the caret; the owner hears of the move.
    void type(machine::MyTextView& owner, char c) {
        // The owner may move the caret here, so the start of the typed range is read only
        // afterwards. Read before this call, it could still point into received text.
        owner.toLastAction();
        const long from = caret_;
        text_.insert(std::size_t(caret_), 1, c);
        ++caret_;
        owner.caretMoved(from, caret_);
    }
    void click(machine::MyTextView& owner, long position) {
        const long from = caret_;
        // No clamping is done here, so the caller has to pass a position inside the text.
        caret_ = position;
        owner.caretMoved(from, caret_);
    }
    const std::string& all() const { return text_; }
    std::vector<std::uint32_t> colours;

private:
    std::string text_;
    long caret_ = 0;
};

constexpr int kShiftKey = 56;
constexpr int kCommandKey = 55;
constexpr int kOptionKey = 58;
constexpr int kControlKey = 59;

// Holds the keys for the length of a block. The destructor releases every key, not just its own,
// so an inner HeldKeys would also end the keys of an outer one.
struct HeldKeys {
    explicit HeldKeys(const std::vector<int>& keys) {
        for (int k : keys) input::inputState().keyPressed(k);
    }
    ~HeldKeys() { input::inputState().allReleased(); }
};

class TerminalTest : public SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        // Keys, the monitor flag and the loader buffer are globals. They are cleared before and
        // after each test, so one that stops at a failed ASSERT leaves nothing held for the next.
        input::inputState().allReleased();
        gTTYCh2Enable = 0;
        gCh2Inport_buffer[0] = 0;
    }
    void TearDown() override {
        input::inputState().allReleased();
        gTTYCh2Enable = 0;
        gCh2Inport_buffer[0] = 0;
        SimulatedBoardTest::TearDown();
    }

    // A program file of n bytes of S-record-like text without the end-of-text byte.
    std::string programFile(std::size_t n) {
        const std::string path = (root.path() / "MMCB.ROM").string();
        std::ofstream out(path, std::ios::binary);
        // Every 40th byte is a newline in place of the digit 9. 512 bytes make 12 full lines (480
        // bytes) and 32 digits without a line end; 100 bytes make two lines and 20 digits. The
        // stream closes on return, so the file is complete when the caller gets its path.
        for (std::size_t i = 0; i < n; ++i) out.put(i % 40 == 39 ? '\n' : char('0' + i % 10));
        return path;
    }

    hooks::Hooks<machine::TerminalHooks>::Scoped terminalScope;
    hooks::Hooks<machine::ControllerToolHooks>::Scoped toolScope;
};

// 512 is exactly 2 x 256, so the upload has to end without a short last block. The next test
// covers the file that does have one.
TEST_F(TerminalTest, UploadSendsAFileOf512BytesInTwoBlocksOf256) {
    start("MMCB");
    machine::TTY_View tty;
    PlainTextView view;
    tty.attach(&view);
    tty.setUp();
    const std::string path = programFile(512);
    std::vector<std::string> titles;
    terminalHooks().chooseFileWithTitle = [&](std::string_view title) {
        titles.emplace_back(title);
        return path;
    };
    {
        HeldKeys keys({kOptionKey, kCommandKey});
        tty.SendMCBProgram();
    }
    EXPECT_EQ(titles, std::vector<std::string>{"Select MMCB.ROM DATA"});
    // "MMCB.ROM" has no TEXT extension: the question came and was confirmed.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], machine::kNoTextAttribute);
    // The upload can return before the simulated board has counted the last bytes. The loop gives
    // it up to 200 x 10 ms, two seconds, and stops early once all 512 are in.
    for (int i = 0; i < 200 && board->monitorBytes() < 512; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(board->monitorBytes(), 512u);
    EXPECT_EQ(board->monitorBlocks(), 2u);
    EXPECT_TRUE(wasSent("@MON"));
    EXPECT_TRUE(wasSent("U"));
    // The view mixes both directions in order: each command as it was sent, then the board's reply
    // to it, every line ended by a CR alone.
    EXPECT_EQ(view.all(), "@MON\rMMCB MONITOR\rU\rLOADING\r");
}

TEST_F(TerminalTest, UploadWithoutBothKeysOrWithoutAFileSendsNothing) {
    start("MMCB");
    machine::TTY_View tty;
    PlainTextView view;
    tty.attach(&view);
    const std::string path = programFile(100);
    int asked = 0;
    // An empty path stands for an operator who cancels the file dialog. The counter shows whether
    // the dialog was reached at all: Option alone is turned down before it, while both keys reach
    // it and the upload ends there.
    terminalHooks().chooseFileWithTitle = [&](std::string_view) {
        ++asked;
        return std::string();
    };
    {
        HeldKeys keys({kOptionKey});
        tty.SendMCBProgram();
    }
    EXPECT_EQ(asked, 0);
    {
        HeldKeys keys({kOptionKey, kCommandKey});
        tty.SendMCBProgram();
    }
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(wasSent("@MON"));
    // A short last block ends the upload; the board counts it when the line goes quiet.
    EXPECT_EQ(tty.sendProgramFile(path), 1);
    // sendProgramFile was called directly, without keys or dialog. The board has no full block to
    // go by here, so the loop waits for its uploading state to end, for two seconds at most,
    // before the counts are read.
    for (int i = 0; i < 200 && board->uploading(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(board->monitorBytes(), 100u);
    EXPECT_EQ(board->monitorBlocks(), 1u);
}

TEST_F(TerminalTest, BoardThatStopsReplyingCancelsTheUploadWithoutHanging) {
    start("MMCB");
    board->stopReplying(true);
    machine::TTY_View tty;
    PlainTextView view;
    tty.attach(&view);
    const auto began = std::chrono::steady_clock::now();
    // The result is 0 for a cancelled upload, against 1 for the one that went through above. The
    // file is good, so the silence of the board is the only cause.
    EXPECT_EQ(tty.sendProgramFile(programFile(512)), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    EXPECT_EQ(view.all(), std::string("@MON\r") + machine::kNotReply);
    EXPECT_TRUE(wasSent("@MON"));
    // The upload command goes out only after the monitor has answered "@MON". Without that answer
    // neither "U" nor a single program byte may reach the board.
    EXPECT_FALSE(wasSent("U"));
    EXPECT_EQ(board->monitorBytes(), 0u);
}

TEST_F(TerminalTest, ReturnOnAnEmptyLineSendsTheLineEndAloneOrAnEmptyLoaderFrame) {
    start("MMCB");
    machine::TTY_View tty;
    machine::TTYCh2 ch2;
    PlainTextView ttyView, ch2View;
    tty.attach(&ttyView);
    ch2.attach(&ch2View);
    ttyView.type(tty, '\n');
    ch2View.type(ch2, '\n');
    ASSERT_TRUE(board->waitForLines(2, std::chrono::seconds(5)));
    const auto lines = board->received();
    EXPECT_EQ(lines[0].text, "");
    EXPECT_FALSE(lines[0].loaderFrame);
    EXPECT_EQ(lines[1].text, "\x02");
    EXPECT_TRUE(lines[1].loaderFrame);
}

TEST_F(TerminalTest, TypedLinesGoOutAsEachTerminalFramesThem) {
    start("MMCB");
    machine::TTY_View tty;
    machine::TTYCh2 ch2;
    PlainTextView ttyView, ch2View;
    tty.attach(&ttyView);
    ch2.attach(&ch2View);
    ch2.setUp();
    // Each character goes through the owner as a caret move, and it is the newline that sends the
    // line.
    for (char c : std::string("ver\n")) ttyView.type(tty, c);
    for (char c : std::string("li=\n")) ch2View.type(ch2, c);
    ASSERT_TRUE(board->waitForLines(2, std::chrono::seconds(5)));
    const auto lines = board->received();
    EXPECT_EQ(lines[0].text, "ver");
    // The loader monitor upper-cases what is typed, in the view as on the line.
    EXPECT_EQ(lines[1].text, "\x02LI=");
    EXPECT_EQ(ch2View.all(), "LI=\n");
    // "LI=" and its newline are 4 bytes, so the start of the input line now stands behind what was
    // sent and the next line begins there.
    EXPECT_EQ(ch2.lineInRange(), 4);
}

TEST_F(TerminalTest, TypingIntoReceivedTextMovesTheCaretToTheEndFirst) {
    machine::TTY_View tty;
    PlainTextView view;
    tty.attach(&view);
    tty.addStr("VER\r");
    EXPECT_EQ(tty.lineInRange(), 4);
    // The click puts the caret at 1, inside the received "VER\r". The terminal only notes that a
    // jump is due; typing carries it out through toLastAction, so X lands at 4. Without the jump
    // the text would read "VXER\r".
    view.click(tty, 1);
    EXPECT_TRUE(tty.toLast());
    view.type(tty, 'X');
    EXPECT_EQ(view.all(), "VER\rX");
    EXPECT_FALSE(tty.toLast());
}

TEST(TypedCommandLine, TakesTheLastLineOfWhatWasTyped) {
    // One closing newline is dropped and the text after the newline before it is the line:
    // "A\nB\n" gives "B". A CR at the end is kept, but a last line that starts with a CR is
    // refused.
    struct Case {
        const char* typed;
        bool passed;
        const char* line;
    } cases[] = {
        {"\n", true, ""},         {"VER\n", true, "VER"}, {"A\nB\n", true, "B"},
        {"VER\r", true, "VER\r"}, {"\rVER\n", false, ""}, {"OLD\n\rX\n", false, ""},
    };
    for (const Case& c : cases) {
        // The starting text shows that the function really writes its result: for "\n" the line
        // has to become empty, not merely stay as it was.
        std::string line = "untouched";
        EXPECT_EQ(machine::typedCommandLine(c.typed, &line), c.passed) << c.typed;
        if (c.passed) {
            EXPECT_EQ(line, c.line) << c.typed;
        }
    }
}

TEST_F(TerminalTest, SimpleTerminalShowsThePortsBytesAndTheLoaderMonitorItsFrames) {
    start("MMCB");
    machine::TTY_View tty;
    PlainTextView view;
    tty.attach(&view);
    // Three kinds of line arrive: plain text, one led by byte 0x14 and one led by byte 0x02. The
    // simple terminal shows either control byte as "^" and each CR LF as a CR.
    board->send("OK\r\n\x14!5\r\n\x02IN\r\n");
    ASSERT_TRUE(board->waitSent(std::chrono::seconds(5)));
    for (int i = 0; i < 100 && view.all().size() < 12; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        tty.lineIn();
    }
    EXPECT_EQ(view.all(), "OK\r^!5\r^IN\r");
    EXPECT_EQ(view.colours.front(), machine::kTerminalBlue);

    machine::TTYCh2 ch2;
    PlainTextView ch2View;
    ch2.attach(&ch2View);
    ch2.setUp();
    EXPECT_EQ(gTTYCh2Enable, 1);
    // The text is handed to the loader channel directly, not through the board. Unlike the simple
    // terminal, the monitor shows the leading byte 0x02 unchanged.
    Ch2Inport("\x02OUT");
    ch2.lineIn();
    // The loader parser keeps each text's CR; the monitor adds the LF.
    EXPECT_EQ(ch2View.all(), "\x02OUT\r\n");
    EXPECT_EQ(ch2View.colours.front(), machine::kTerminalRed);
    ch2.closeJob();
    EXPECT_EQ(gTTYCh2Enable, 0);
}

TEST_F(TerminalTest, ReceivedTextThatConvertsInNoEncodingIsNotShown) {
    machine::TTY_View tty;
    PlainTextView view;
    tty.attach(&view);
    // Bytes that are neither text of the run's encoding nor UTF-8.
    EXPECT_FALSE(tty.addStr("\xFF\xFE"));
    EXPECT_EQ(view.all(), "");
    // Valid UTF-8 after a refused text is still taken, so one unreadable piece does not block what
    // follows.
    EXPECT_TRUE(tty.addStr("caf\xC3\xA9"));
    EXPECT_EQ(view.all(), "caf\xC3\xA9");
}

TEST_F(TerminalTest, BitRatePopUpFollowsTheCodeAndSetsIt) {
    start("MMCB");
    // The items run against the codes: code 10 is item 0, code 4 item 1 and code 1 item 2.
    // BitRateAction has to apply the same table backwards, as the two calls below check.
    struct Case {
        short code;
        int item;
    } cases[] = {{1, 2}, {4, 1}, {10, 0}};
    for (const Case& c : cases) {
        setSerialBitRate(c.code);
        EXPECT_EQ(machine::TTY_View::bitRateItem(), c.item) << c.code;
    }
    machine::TTY_View::BitRateAction(2);
    EXPECT_EQ(getSerialBitRate(), 1);
    machine::TTY_View::BitRateAction(1);
    EXPECT_EQ(getSerialBitRate(), 4);
}

TEST_F(TerminalTest, ControllerToolsAreChosenByKeysAndControllerType) {
    std::vector<std::string> opened;
    auto& t = terminalHooks();
    t.Open_MyTextView = [&]() -> machine::TTY_View* {
        opened.push_back("tty");
        return nullptr;
    };
    t.Open_TTYCh2 = [&]() -> machine::TTYCh2* {
        opened.push_back("ch2");
        return nullptr;
    };
    t.Open_LoaderPanel = [&] {
        opened.push_back("loader panel");
        return 1;
    };
    auto& tools = machine::controllerToolHooks();
    tools.openNewTTY = [&] { opened.push_back("new tty"); };
    tools.openBatchCommandWindow = [&] { opened.push_back("batch"); };
    struct Case {
        std::vector<int> keys;
        long contType;
        std::vector<std::string> expected;
    } cases[] = {
        {{kShiftKey, kCommandKey, kControlKey}, 2, {"new tty"}},
        {{kShiftKey, kCommandKey, kControlKey, kOptionKey}, 2, {"ch2", "loader panel"}},
        {{kShiftKey, kCommandKey}, 2, {"ch2", "loader panel"}},
        {{kShiftKey, kControlKey}, 2, {}}, // the serial port monitor: no driver library, no text
        {{kShiftKey}, 1, {"tty"}},
        {{}, 0, {"tty"}},
        {{}, 3, {"tty"}},
        {{}, 1, {}}, // the SDX board: a message
    };
    // Keys are judged before the controller type: Shift alone opens the simple terminal even on
    // type 1, which without keys opens nothing. The answer is true in every case, also where no
    // window opens.
    for (const Case& c : cases) {
        opened.clear();
        gContType = c.contType;
        HeldKeys keys(c.keys);
        EXPECT_TRUE(doSDXMacroEdit(nullptr));
        EXPECT_EQ(opened, c.expected) << c.contType;
    }
    // Type 0 without keys opened the simple terminal in the table, so a list that stays empty
    // below points to the busy line and not to the controller type.
    gContType = 0;
    // The simple terminal is not opened twice while one holds the line.
    opened.clear();
    t.gPassMainIdle = [] { return 1L; };
    doTTY();
    EXPECT_TRUE(opened.empty());
    // On the robot layout the robot's console opens instead.
    t.isRoboType = [] { return true; };
    // gPassMainIdle still answers 1 here, so a busy line does not hold back the robot's console.
    t.Open_TelnetView = [&] { opened.push_back("telnet"); };
    doTTY();
    EXPECT_EQ(opened, std::vector<std::string>{"telnet"});
}

TEST_F(TerminalTest, LoaderMonitorIsOpenedOnceAndThePanelKeptOnTheWideFace) {
    int monitors = 0, panels = 0;
    auto& t = terminalHooks();
    t.Open_TTYCh2 = [&]() -> machine::TTYCh2* {
        ++monitors;
        // The hook has to raise the flag as the monitor's own setUp does. The second call sees it
        // and opens no second monitor, while the panel is asked for each time.
        gTTYCh2Enable = 1;
        return nullptr;
    };
    t.Open_LoaderPanel = [&] { return ++panels; };
    OpenCh2EditorWindow();
    OpenCh2EditorWindow();
    EXPECT_EQ(monitors, 1);
    EXPECT_EQ(panels, 2);
    t.isRenewalWindowFace = [] { return 0x10L; };
    t.loaderPanelHasWindow = [] { return true; };
    OpenCh2EditorWindow();
    EXPECT_EQ(panels, 2);
}

TEST_F(TerminalTest, RebootAndShutDownAskTheSystemProcess) {
    std::vector<OSType> events;
    machine::controllerToolHooks().SendAppleEventToSystemProcess = [&](OSType id) {
        events.push_back(id);
        return OSErr(0);
    };
    EXPECT_TRUE(doReboot());
    EXPECT_TRUE(doShutDown());
    doShutDownNew();
    // Three calls but two events: doShutDownNew sends nothing through this hook.
    EXPECT_EQ(events, (std::vector<OSType>{FOUR_CHAR_CODE("rest"), FOUR_CHAR_CODE("shut")}));
    // An error from the system process has to come back to the caller as false.
    machine::controllerToolHooks().SendAppleEventToSystemProcess = [](OSType) { return OSErr(-600); };
    EXPECT_FALSE(doShutDown());
}

} // namespace
} // namespace q7n::test
