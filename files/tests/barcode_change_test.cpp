// Barcode pattern rules, the choice of a recent program by barcode, and the keyboard barcode
// input on a fake clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/barcode_change.h"
#include "files/file_hooks.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/alert_services.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using files::numberFits;
using files::selectsCode;

// Inside a pattern or at its start a '*' stands for exactly one character; at the end it takes one
// or more. So "12*" selects "123" and "12345" but not "12", and "*23" rejects "0123". A pattern
// without a star must equal the whole code, and an empty pattern selects just the empty code. A
// '*' in the code is an ordinary character: in "*2*" against "*234" the first star takes it and
// the last takes "34".
TEST(BarcodeRules, ProgramSelection) {
    struct Case {
        const char* pattern;
        const char* code;
        bool selects;
    };
    const Case cases[] = {
        {"12*4", "1234", true}, {"12*4", "1294", true}, {"12*4", "12345", false}, {"12*", "123", true},
        {"12*", "12345", true}, {"12*", "12", false},   {"*23", "123", true},     {"*23", "0123", false},
        {"*2*", "*234", true},  {"", "", true},         {"", "1", false},         {"1", "", false},
        {"123", "1234", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(selectsCode(c.pattern, c.code), c.selects) << c.pattern << " / " << c.code;
}

// A product number is a comma-separated list of pieces, and one fitting piece is enough. '?' takes
// one character. Unlike in program selection, a piece without a star may match just the start of
// the code, so "A" fits "AB" and "?B" fits "XBZ". A piece with a star has to cover the whole code:
// "A*C" fits "ABC" but not "ABCD", and "XY*" needs at least one character after "XY".
TEST(BarcodeRules, ProductNumberCheck) {
    struct Case {
        const char* number;
        const char* code;
        bool fits;
    };
    const Case cases[] = {
        {"AB?D,XY*", "ABCD", true},
        {"AB?D,XY*", "XYZZY", true},
        {"AB?D,XY*", "XY", false},
        {"A", "AB", true},
        {"A*C", "ABC", true},
        {"A*C", "ABCD", false},
        {"A*", "A*B", true},
        {"?B", "XBZ", true},
        {"AB?D,XY*", "ABXE", false},
        // An empty piece names no number; it must not let every code fit.
        {"Q,", "ZZ", false},
        {"Q,,R", "ZZ", false},
        {"Q,,R", "R", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numberFits(c.number, c.code), c.fits) << c.number << " / " << c.code;
}

// The recent list outlives a single test, so it is disposed before and after each one. The scoped
// hook members are constructed before SetUp and destroyed after TearDown, which puts every hook
// change between them.
class BarcodeProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        DisposeRecentListClass();
        // The hook reads the member at each call, so a test switches the loaded program by
        // assigning it, without installing the hook again.
        hooks::Hooks<WindowToolkitHooks>::get().windowTitle = [this](WindowRef) { return loaded; };
    }
    void TearDown() override { DisposeRecentListClass(); }
    // The braces zero the fields not set here. strcpy checks no bounds, so both strings must fit
    // the record's arrays.
    static void add(const char* name, const char* number) {
        RecentParamStruct r{};
        std::strcpy(r.fullPath, name);
        std::strcpy(r.number, number);
        AddRecentList(&r);
    }
    std::string loaded;
    hooks::Hooks<files::MainWindowFileHooks>::Scoped restore;
    hooks::Hooks<WindowToolkitHooks>::Scoped restoreToolkit;
};

// Exact is added last and is therefore the newest. Both patterns select "1234", and Exact is
// returned; "1299" fits just "12*", so the search goes on to Wide.
TEST_F(BarcodeProgramTest, FirstSelectingRecordFromTheNewestWins) {
    add("/p/Wide", "12*");
    add("/p/Exact", "1234");
    // Starting at -1 shows that the 0 expected for the exact number was really written by the
    // call.
    int wildcards = -1;
    RecentNode* node = GetRecentNodeFromBarcode("1234", &wildcards);
    // ASSERT ends the test here on null, before the node is dereferenced.
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->param.fullPath, "/p/Exact");
    EXPECT_EQ(wildcards, 0);
    node = GetRecentNodeFromBarcode("1299", &wildcards);
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->param.fullPath, "/p/Wide");
    EXPECT_EQ(wildcards, 1);
    EXPECT_EQ(GetRecentNodeFromBarcode("99", &wildcards), nullptr);

    loaded = "Wide";
    // "1299" selects the record of the loaded program itself and gives 3. "1234" selects the other
    // record and "99" selects none; both give 0.
    EXPECT_EQ(NeedChangeProgramFromBarcode(nullptr, "1299"), 3);
    EXPECT_EQ(NeedChangeProgramFromBarcode(nullptr, "1234"), 0);
    EXPECT_EQ(NeedChangeProgramFromBarcode(nullptr, "99"), 0);
    EXPECT_TRUE(hasNumberOfFile());
    // The loaded program's record is found by the window title. A record with an empty number and
    // a title without any record both count as having no number.
    add("/p/Plain", "");
    loaded = "Plain";
    EXPECT_FALSE(hasNumberOfFile());
    loaded = "Unknown";
    EXPECT_FALSE(hasNumberOfFile());
}

// Feeds single keys with fake-clock times to the keyboard reader and collects what comes out: the
// board barcode, the block barcodes and the message line.
class BarcodeKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        record = NewHandleClear(long(kPrefersSize));
        saved = gPreH;
        // The test works on its own zeroed preference record, so words it does not write read as 0
        // and the real settings stay untouched.
        gPreH = record;
        // 0x9 turns the keyboard reader on. Tests that write 0x1 instead clear bit 3, and keys are
        // then no longer consumed.
        prefs::write<SInt32>(1530, 0x9);
        // Keys collected by an earlier test would otherwise become the start of this test's first
        // code.
        files::resetBarcodeKeyboard();
        auto& in = hooks::Hooks<files::BarcodeInputHooks>::get();
        in.setBoardBarcode = [this](const std::string& c) { board = c; };
        in.addBlockBarcode = [this](const std::string& c) { blocks.push_back(c); };
        hooks::Hooks<files::MainWindowFileHooks>::get().showMessageLine = [this](std::string_view t) {
            messages.emplace_back(t);
        };
    }
    void TearDown() override {
        // The saved record goes back before the handle is disposed, so the global does not point
        // to freed memory.
        gPreH = saved;
        DisposeHandle(record);
        files::resetBarcodeKeyboard();
    }
    // Types the text, each key `gap` ticks after the previous; the consumed flags.
    std::vector<bool> type(const std::string& text, int gap) {
        std::vector<bool> consumed;
        for (char c : text) {
            // A tick is a sixtieth of a second, so a gap of 2 advances the clock by 33,333
            // microseconds and a gap of 12 by 200,000. The first key is delayed as well, which
            // lets one call continue or miss the code begun by the call before it.
            clock.advanceMicros(std::int64_t(gap) * 1'000'000 / 60);
            // The cast keeps a byte such as 0xC1 at 193 where char is signed; without it the key
            // code would be negative.
            consumed.push_back(SetBarCodeKeyCode(std::uint8_t(c), time::ticks()));
        }
        return consumed;
    }

    FakeClock clock;
    Handle record = nullptr;
    Handle saved = nullptr;
    // "none" tells apart a board barcode that was not set at all from one that was set to the
    // empty string, the mark of a refused code.
    std::string board = "none";
    std::vector<std::string> blocks;
    std::vector<std::string> messages;
    hooks::Hooks<files::BarcodeInputHooks>::Scoped restoreInput;
    hooks::Hooks<files::MainWindowFileHooks>::Scoped restoreWindow;
    hooks::Hooks<WindowToolkitHooks>::Scoped restoreWindowToolkit;
};

// All six keys are consumed, the Return included, but the Return ends the code and is not part of
// it. The code goes to the board and to the block list, and afterwards neither keys nor a menu
// shortcut are left.
TEST_F(BarcodeKeyboardTest, FastKeysMakeOneCodeEndedByReturn) {
    EXPECT_EQ(type("AB123\r", 2), std::vector<bool>(6, true));
    EXPECT_EQ(board, "AB123");
    EXPECT_EQ(blocks, std::vector<std::string>{"AB123"});
    EXPECT_EQ(BarCodeKeyCount(), 0);
    EXPECT_EQ(getMenuShortcutKey(), 0);
}

TEST_F(BarcodeKeyboardTest, SlowKeysStartANewCodeEach) {
    type("12", 2);
    type("3", 12);
    // The 12-tick pause exceeds what one code allows, so "3" replaces the pending "12" instead of
    // making "123".
    EXPECT_STREQ(gGetBarCodeKeyUSBStr_(), "3");
    type("4", 12);
    EXPECT_STREQ(gGetBarCodeKeyUSBStr_(), "4");
    EXPECT_EQ(BarCodeKeyCount(), 1);
    // A Return too late for the code is not consumed, and the hand-typed text is dropped.
    EXPECT_EQ(type("\r", 12), std::vector<bool>{false});
    EXPECT_EQ(BarCodeKeyCount(), 0);
    EXPECT_EQ(board, "none");
}

// With this setting five characters are accepted while four and six are refused. Codes of one or
// two characters skip the length check and reach the board.
TEST_F(BarcodeKeyboardTest, AllowedLengthsOnlyCheckCodesOfThreeOrMore) {
    prefs::write<SInt32>(1978, 0x4);
    struct Case {
        const char* code;
        const char* board;
    };
    const Case cases[] = {
        {"1234\r", ""}, {"12345\r", "12345"}, {"123456\r", ""}, {"12\r", "12"}, {"1\r", "1"}};
    for (const Case& c : cases) {
        messages.clear();
        type(c.code, 2);
        EXPECT_EQ(board, c.board) << c.code;
        // An empty expected board marks a refused case. The size test comes before front(), which
        // must not be called on an empty vector.
        const bool refused = std::string(c.board).empty();
        EXPECT_EQ(!messages.empty() && messages.front() == kCharacterLengthMismatch, refused) << c.code;
        // The pause keeps the next case's first key from following closely on this one.
        clock.advanceSeconds(1);
    }
}

// One digit typed alone can still be the start of a barcode, so it is held back until the key gap
// has run out. Then 5, 1 and 7 come out as shortcuts, while 8 and 9 give 0.
TEST_F(BarcodeKeyboardTest, LoneDigitIsAMenuShortcutOnce) {
    struct Case {
        char key;
        char shortcut;
    };
    for (const Case c : {Case{'5', '5'}, Case{'1', '1'}, Case{'7', '7'}, Case{'8', 0}, Case{'9', 0}}) {
        clock.advanceSeconds(1);
        type(std::string(1, c.key), 1);
        EXPECT_EQ(getMenuShortcutKey(), 0) << "still possibly a barcode: " << c.key;
        // Eleven ticks, 183,333 microseconds, are enough for the digit to stop counting as a
        // possible barcode.
        clock.advanceMicros(11 * 1'000'000 / 60);
        EXPECT_EQ(getMenuShortcutKey(), c.shortcut) << c.key;
        // Reading the shortcut uses it up, so one key press cannot trigger a menu twice.
        EXPECT_EQ(getMenuShortcutKey(), 0) << "only once: " << c.key;
    }
}

// A refusal sets the board barcode to empty, but the block list still receives the code. It does
// not block later codes: "GOOD" is accepted a second later.
TEST_F(BarcodeKeyboardTest, ACodeTheMesRefusesLeavesNoBoardBarcode) {
    hooks::Hooks<files::BarcodeInputHooks>::get().mesAccepts = [](const std::string& c) {
        return c != "BAD";
    };
    type("BAD\r", 2);
    EXPECT_EQ(board, "");
    EXPECT_EQ(blocks, std::vector<std::string>{"BAD"});
    clock.advanceSeconds(1);
    type("GOOD\r", 2);
    EXPECT_EQ(board, "GOOD");
}

TEST_F(BarcodeKeyboardTest, ReaderKeysSwitchTheKeyboardToRoman) {
    input::inputState().keyboardScriptChanged(1);
    type("7", 2);
    EXPECT_EQ(input::inputState().keyboardScript(), 0);
    // Without the keyboard reader the operator's script is left alone.
    prefs::write<SInt32>(1530, 0x1);
    input::inputState().keyboardScriptChanged(1);
    type("7", 2);
    EXPECT_EQ(input::inputState().keyboardScript(), 1);
    // The input state is shared and no scoped member restores it, so the script is put back by
    // hand.
    input::inputState().keyboardScriptChanged(0);
}

TEST_F(BarcodeKeyboardTest, NothingIsConsumedWithoutTheKeyboardReader) {
    prefs::write<SInt32>(1530, 0x1);
    EXPECT_EQ(type("12\r", 2), std::vector<bool>(3, false));
    EXPECT_EQ(board, "none");
    // Even with the reader on, a byte outside ASCII is not taken as a barcode key.
    prefs::write<SInt32>(1530, 0x9);
    EXPECT_EQ(type("\xC1", 2), std::vector<bool>{false});
}

// Checks scanned codes against one program with the number "AB?D,XY*". The flags and the verdict
// are members read at call time, so each test picks its mode by assignment.
class ProductCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        DisposeRecentListClass();
        RecentParamStruct r{};
        std::strcpy(r.fullPath, "/p/Board");
        std::strcpy(r.number, "AB?D,XY*");
        AddRecentList(&r);
        hooks::Hooks<WindowToolkitHooks>::get().windowTitle = [](WindowRef) { return std::string("Board"); };
        auto& line = hooks::Hooks<files::ProductCheckHooks>::get();
        line.verifyMode = [this] { return verify; };
        line.jmMode = [this] { return jm; };
        // The conveyor follows the same flag, so jm turns on both conditions together.
        line.inlineConveyor = [this] { return jm; };
        line.inlineLinkActive = [] { return true; };
        // Each frame with the number of alerts shown before it.
        hooks::Hooks<ui::AlertServices>::get().sendLoaderFrame = [this](const char* f) {
            frames.emplace_back(std::string(f), presenter.messages.size());
            return true;
        };
        // The stub returns at once and keeps the requested seconds, so the timeout can be checked
        // without waiting.
        line.waitVerdict = [this](int seconds) {
            waited = seconds;
            return verdict;
        };
        line.patrolLight = [this](bool on) { light.push_back(on); };
    }
    void TearDown() override { DisposeRecentListClass(); }

    bool verify = false;
    bool jm = false;
    int verdict = 0;
    int waited = 0;
    std::vector<std::pair<std::string, std::size_t>> frames;
    std::vector<bool> light;
    FakeClock clock;
    hooks::Hooks<files::MainWindowFileHooks>::Scoped restoreWindow;
    hooks::Hooks<WindowToolkitHooks>::Scoped restoreWindowToolkit;
    hooks::Hooks<files::ProductCheckHooks>::Scoped restoreLine;
    hooks::Hooks<ui::AlertServices>::Scoped restoreLoader;
    RecordingPresenter presenter;
};

TEST_F(ProductCheckTest, FittingCodesAndProgramsWithoutNumberPass) {
    EXPECT_EQ(MatchNumberOfFile("ABCD"), 0);
    EXPECT_EQ(MatchNumberOfFile("XYZZY"), 0);
    // The number is emptied in the list's own record. A program without a number accepts any code,
    // so "anything" passes.
    std::strcpy(FindRecentFNameNode("Board")->param.number, "");
    EXPECT_EQ(MatchNumberOfFile("anything"), 0);
    EXPECT_TRUE(presenter.messages.empty());
    EXPECT_TRUE(frames.empty());
}

// Answer 1 stops with -1 and answer 2 ignores the mismatch with 1. "XY" fits neither piece, and
// the alert names both the code and the number.
TEST_F(ProductCheckTest, MismatchOffersStopAndIgnore) {
    struct Case {
        int answer;
        short result;
    };
    for (const Case c : {Case{1, -1}, Case{2, 1}}) {
        presenter.messages.clear();
        presenter.answer = c.answer;
        EXPECT_EQ(MatchNumberOfFile("XY"), c.result);
        ASSERT_EQ(presenter.messages.size(), 1u);
        EXPECT_NE(presenter.messages[0].find("XY"), std::string::npos);
        EXPECT_NE(presenter.messages[0].find("AB?D,XY*"), std::string::npos);
    }
    // Two mismatches, each switching the light on and then off again.
    EXPECT_EQ(light, (std::vector<bool>{true, false, true, false}));
    // The presenter would still answer 2, Ignore, yet the call with 0 returns -1.
    EXPECT_EQ(MatchNumberOfFile2("XY", 0), -1);
    EXPECT_TRUE(frames.empty());
}

TEST_F(ProductCheckTest, JmModeMismatchStopsTheLineAroundTheAlert) {
    jm = true;
    presenter.answer = 2;
    // Answer 2 gives 1 outside this mode; here the mismatch remains -1 whatever the operator
    // chose.
    EXPECT_EQ(MatchNumberOfFile("ZZZZ"), -1);
    using Frames = std::vector<std::pair<std::string, std::size_t>>;
    // The counts show the order: two frames go out before the alert, the third after it. The
    // literals are split after \x02 because a hex escape takes every hex digit that follows, so
    // the E and the 1 would become part of it.
    EXPECT_EQ(frames, (Frames{{"\x02"
                               "E1\r\n",
                               0},
                              {"\x02"
                               "RRB\r\n",
                               0},
                              {"\x02"
                               "RR0\r\n",
                               1}}));
}

// "ABCD" fits, so FILEOK is sent and the line's verdict decides. 0 and 3 pass without an alert; 1
// and 2 turn the fitting code into -1, each with its own message.
TEST_F(ProductCheckTest, VerifyModeReportsToTheLineAndShowsItsVerdict) {
    verify = true;
    struct Case {
        int verdict;
        short result;
        const char* message;
    };
    const Case cases[] = {{0, 0, nullptr},
                          {3, 0, nullptr},
                          {1, -1, "product number check error"},
                          {2, -1, "product number check timeout"}};
    for (const Case& c : cases) {
        frames.clear();
        presenter.messages.clear();
        verdict = c.verdict;
        EXPECT_EQ(MatchNumberOfFile("ABCD"), c.result) << c.verdict;
        EXPECT_EQ(waited, 10);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].first, "\x02"
                                   "FILEOK\r\n");
        // The passing verdicts must show no alert at all, the others exactly one.
        ASSERT_EQ(presenter.messages.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_NE(presenter.messages[0].find(c.message), std::string::npos);
        }
    }

    // A mismatch: FILENG and the Stop alert; an empty code is a read error.
    frames.clear();
    presenter.messages.clear();
    EXPECT_EQ(MatchNumberOfFile(""), -1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].first, "\x02"
                               "FILENG\r\n");
    ASSERT_EQ(presenter.messages.size(), 1u);
    EXPECT_NE(presenter.messages[0].find("Read Error"), std::string::npos);

    // Without notification a mismatch is still a mismatch, and the line is never told FILEOK.
    frames.clear();
    EXPECT_EQ(MatchNumberOfFile2("ZZZZ", 0), -1);
    EXPECT_TRUE(frames.empty());
}

// Reading a board barcode by the configured path, with the QDM permission and the exchange
// folder's check.
class BarcodeReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        record = NewHandleClear(long(kPrefersSize));
        saved = gPreH;
        gPreH = record;
        auto& in = hooks::Hooks<files::BarcodeInputHooks>::get();
        in.boardBarcode = [this] { return board; };
        in.setBoardBarcode = [this](const std::string& c) { board = c; };
        // The stub stores the code on the board itself and returns just whether there was one, so
        // the code is read back through the boardBarcode hook.
        in.readSerialBarcode = [this] {
            calls.push_back("serial");
            board = serial;
            return !serial.empty();
        };
        in.qdmAvailable = [this] { return qdm; };
        // Logging the board's content shows that the code was already in place when the permission
        // was requested.
        in.qdmRequestPermission = [this] { calls.push_back("permission " + board); };
        in.exchangeFileFor = [this](const std::string& c) {
            calls.push_back("exchange " + c);
            return c == "HAS-FILE";
        };
    }
    void TearDown() override {
        gPreH = saved;
        DisposeHandle(record);
    }
    Handle record = nullptr;
    Handle saved = nullptr;
    std::string board;
    std::string serial;
    bool qdm = false;
    std::vector<std::string> calls;
    hooks::Hooks<files::BarcodeInputHooks>::Scoped restoreInput;
};

// Word 1530 picks the path: 0x0 reads nothing and leaves the board alone, 0x1 reads the serial
// port, 0x9 takes the typed code and does not fall back to serial when it is empty. The exchange
// check needs 0x200 in that word as well as 1 in word 2122; if the file is missing, the result is
// 0 and the board is emptied. An empty serial read asks for no permission.
TEST_F(BarcodeReadTest, ByPathWithPermissionAndExchangeCheck) {
    struct Case {
        SInt32 reading; // preference word 1530
        SInt32 check;   // preference word 2122
        const char* typed;
        const char* serial;
        bool qdm;
        short result;
        const char* board;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0x0, 0, "K1", "S1", true, 0, "K1", {}},
        {0x9, 0, "K1", "S1", false, 1, "K1", {}},
        {0x9, 0, "", "S1", false, 0, "", {}},
        {0x1, 0, "", "S1", true, 1, "S1", {"serial", "permission S1"}},
        {0x1, 0, "", "", true, 0, "", {"serial"}},
        // Both bits of the exchange check: a code without its file is dropped.
        {0x201, 1, "", "NO-FILE", false, 0, "", {"serial", "exchange NO-FILE"}},
        {0x201, 1, "", "HAS-FILE", false, 1, "HAS-FILE", {"serial", "exchange HAS-FILE"}},
        {0x201, 0, "", "NO-FILE", false, 1, "NO-FILE", {"serial"}},
        {0x209, 1, "NO-FILE", "", false, 0, "", {"exchange NO-FILE"}},
    };
    for (const Case& c : cases) {
        prefs::write<SInt32>(1530, c.reading);
        prefs::write<SInt32>(2122, c.check);
        board = c.typed;
        serial = c.serial;
        qdm = c.qdm;
        calls.clear();
        EXPECT_EQ(GetBarCode(), c.result) << c.reading << " " << c.typed << " " << c.serial;
        EXPECT_EQ(board, c.board) << c.reading << " " << c.typed << " " << c.serial;
        // Comparing the whole list checks the order of the calls and that no other logged call was
        // made.
        EXPECT_EQ(calls, c.calls) << c.reading << " " << c.typed << " " << c.serial;
    }
}

// The customer display on the fake clock: the opened program's note for three minutes, drawn
// once, ended by its button or an inspection start.
class CustomerDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        record = NewHandleClear(long(kPrefersSize));
        saved = gPreH;
        gPreH = record;
        // With 0x3 the note is shown and drawn with the option; writing 0x0 switches the display
        // off.
        prefs::write<SInt32>(1586, 0x3);
        DisposeRecentListClass();
        RecentParamStruct r{};
        std::strcpy(r.fullPath, "/p/Board");
        std::strcpy(r.note, "Use the blue fixture");
        AddRecentList(&r);
        // The same record is added again under a new path, with its note cut to an empty string by
        // the leading zero.
        std::strcpy(r.fullPath, "/p/Silent");
        r.note[0] = 0;
        AddRecentList(&r);
        hooks::Hooks<WindowToolkitHooks>::get().windowTitle = [this](WindowRef) { return loaded; };
        auto& d = hooks::Hooks<files::CustomerDisplayHooks>::get();
        // The option flag is folded into the text, so one comparison covers both.
        d.draw = [this](WindowRef, const std::string& message, bool option) {
            drawn.push_back(message + (option ? " +option" : ""));
        };
        d.buttonPressed = [this](WindowRef) { return pressed; };
        ResetFerrodineDisplay();
    }
    void TearDown() override {
        ResetFerrodineDisplay();
        DisposeRecentListClass();
        gPreH = saved;
        DisposeHandle(record);
    }
    // 600 ticks become exactly 10,000,000 microseconds. The 64-bit type keeps the product from
    // overflowing on long waits.
    void waitTicks(std::int64_t ticks) { clock.advanceMicros(ticks * 1'000'000 / 60); }

    FakeClock clock;
    Handle record = nullptr;
    Handle saved = nullptr;
    std::string loaded = "Board";
    bool pressed = false;
    std::vector<std::string> drawn;
    hooks::Hooks<files::MainWindowFileHooks>::Scoped restoreWindow;
    hooks::Hooks<WindowToolkitHooks>::Scoped restoreWindowToolkit;
    hooks::Hooks<files::CustomerDisplayHooks>::Scoped restoreDisplay;
};

// Fetching the message starts the time, and each display call returns the ticks left. Three
// minutes are 10,800 ticks, so 10,200 remain after 600. The second and later calls count down
// without drawing again.
TEST_F(CustomerDisplayTest, TheNoteShowsForThreeMinutesDrawnOnce) {
    EXPECT_EQ(GetFerrodineDisplayMessage(nullptr), 1);
    EXPECT_EQ(FerrodineDisplay(nullptr), long(kCustomerDisplayTicks));
    waitTicks(600);
    EXPECT_EQ(FerrodineDisplay(nullptr), long(kCustomerDisplayTicks) - 600);
    EXPECT_EQ(drawn, std::vector<std::string>{"Use the blue fixture +option"});
    // This wait lands exactly on the end, where the result is already 0; one tick more must not
    // make it negative.
    waitTicks(long(kCustomerDisplayTicks) - 600);
    EXPECT_EQ(FerrodineDisplay(nullptr), 0) << "the last tick";
    waitTicks(1);
    EXPECT_EQ(FerrodineDisplay(nullptr), 0);
    EXPECT_EQ(drawn.size(), 1u);
}

TEST_F(CustomerDisplayTest, TheButtonAnInspectionOrTheSwitchEndsIt) {
    GetFerrodineDisplayMessage(nullptr);
    pressed = true;
    EXPECT_EQ(FerrodineDisplay(nullptr), 0);
    pressed = false;
    // Releasing the button does not bring the note back: the press ended the display instead of
    // hiding it.
    EXPECT_EQ(FerrodineDisplay(nullptr), 0);

    GetFerrodineDisplayMessage(nullptr);
    ResetFerrodineDisplay();
    EXPECT_EQ(FerrodineDisplay(nullptr), 0);

    GetFerrodineDisplayMessage(nullptr);
    // Switching the preference off ends a note that is already running and also keeps a new one
    // from starting.
    prefs::write<SInt32>(1586, 0x0);
    EXPECT_EQ(FerrodineDisplay(nullptr), 0);
    EXPECT_EQ(GetFerrodineDisplayMessage(nullptr), 0);
    // The one drawing comes from the first round, where the note is drawn although the button is
    // already down. The other two rounds end before their first display call.
    EXPECT_EQ(drawn.size(), 1u);
}

// Silent has a record with an empty note, Unknown has no record. Neither starts the display, so
// the following call returns 0 as well.
TEST_F(CustomerDisplayTest, NoMessageWithoutANoteOrARecord) {
    for (const char* program : {"Silent", "Unknown"}) {
        loaded = program;
        EXPECT_EQ(GetFerrodineDisplayMessage(nullptr), 0) << program;
        EXPECT_EQ(FerrodineDisplay(nullptr), 0) << program;
    }
    EXPECT_TRUE(drawn.empty());
}

} // namespace
} // namespace q7n::test
