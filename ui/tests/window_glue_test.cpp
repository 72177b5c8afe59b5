// The glue between the older code and the newer main window: the main window's stored and display
// titles through the toolkit's title calls, key-down events turned into the older key record or
// sent to the function-key handler, the pulsing frame on a fake clock, and a text handed to the
// desktop's editor (the opener replaced by a recording script at the process boundary).
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "imaging/quartz/quartz.h"
#include "model/shell_state.h"
#include "platform/cocoa/desktop_launch.h"
#include "platform/system/clock.h"
#include "platform/toolbox/tests/qd_test_world.h"
#include "platform/toolbox/window_toolkit.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/main_window.h"
#include "ui/qt_toolkit.h"
#include "ui/shell_port.h"
#include "ui/window_glue.h"

namespace q7n::ui {
namespace {

void ensureGlueApplication() {
    if (QApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "q7n_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

NSWindow* glueWindowOf(QWidget& widget) {
    return reinterpret_cast<NSWindow*>(&widget);
}

std::string pascalText(const Str255 title) {
    return std::string(reinterpret_cast<const char*>(title + 1), title[0]);
}

// The toolkit in place and a main window whose newer window is a plain widget.
class MainWindowTitles : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGlueApplication();
        registerQtToolkit();
        gMainWin = reinterpret_cast<WindowRef>(&mainToken_);
        NSMainWindow::defaultObject()->setWindow(glueWindowOf(shown_));
    }
    void TearDown() override {
        deallocMainWindow();
        unregisterQtToolkit();
    }
    std::string titleInTheWindowModel() {
        Str255 title{};
        xGetWTitle(gMainWin, title);
        return pascalText(title);
    }
    std::string cTitle(WindowRef window) {
        char buffer[256] = "untouched";
        return getWindowTitleWithCString(window, buffer, sizeof buffer);
    }

    int mainToken_ = 0;
    test::ScopedValue<WindowRef> mainWin_{gMainWin, nullptr};
    QWidget shown_;
};

TEST_F(MainWindowTitles, TheDisplayTitleWinsOnScreenWhileTheStoredTitleIsRead) {
    const Str255 program = "\x09"
                           "board.prg";
    xSetWTitle(gMainWin, program);
    EXPECT_EQ(shown_.windowTitle(), QString("board.prg"));

    NSMainWindow::defaultObject()->setDisplayTitle(std::string("board.prg [Variation 2]"));
    EXPECT_EQ(shown_.windowTitle(), QString("board.prg [Variation 2]"));
    // A new program title is stored, but the display title stays on screen.
    setWindowTitleWithCString(nullptr, "other.prg");
    EXPECT_EQ(shown_.windowTitle(), QString("board.prg [Variation 2]"));
    EXPECT_EQ(cTitle(nullptr), "other.prg");
    EXPECT_EQ(cTitle(gMainWin), "other.prg");
    EXPECT_EQ(titleInTheWindowModel(), "other.prg");

    // Without the display title the stored title shows again.
    NSMainWindow::defaultObject()->setDisplayTitle(std::nullopt);
    EXPECT_EQ(shown_.windowTitle(), QString("other.prg"));
}

TEST_F(MainWindowTitles, WithoutTheNewerWindowTheWindowModelShowsWhatWins) {
    NSMainWindow::defaultObject()->setWindow(nullptr);
    setWindowTitleWithCString(gMainWin, "board.prg");
    NSMainWindow::defaultObject()->setDisplayTitle(std::string("Variation 2"));
    EXPECT_EQ(ownWindowTitle(gMainWin), "Variation 2");
    EXPECT_EQ(titleInTheWindowModel(), "board.prg");
    EXPECT_TRUE(shown_.windowTitle().isEmpty());
}

TEST_F(MainWindowTitles, OtherWindowsKeepTheirOwnTitles) {
    int otherToken = 0;
    auto* other = reinterpret_cast<WindowRef>(&otherToken);
    NSMainWindow::defaultObject()->setDisplayTitle(std::string("Variation 2"));
    setWindowTitleWithCString(other, "Stamp list");
    setWindowTitleWithCString(gMainWin, "board.prg");
    EXPECT_EQ(cTitle(other), "Stamp list");
    EXPECT_EQ(ownWindowTitle(other), "Stamp list");
    EXPECT_EQ(cTitle(gMainWin), "board.prg");
}

TEST_F(MainWindowTitles, ReadingATitleNeverOverrunsNorSplitsACharacter) {
    // Before any title the buffer stays as it was.
    EXPECT_EQ(cTitle(nullptr), "untouched");
    setWindowTitleWithCString(nullptr, "ab\xE3\x81\x82"
                                       "c");
    char small[5] = "zzzz";
    getWindowTitleWithCString(nullptr, small, sizeof small);
    EXPECT_STREQ(small, "ab");
    char fits[6] = "zzzzz";
    getWindowTitleWithCString(nullptr, fits, sizeof fits);
    EXPECT_STREQ(fits, "ab\xE3\x81\x82");
    // An empty title is a title of length 0.
    setWindowTitleWithCString(nullptr, "");
    Str255 empty{3, 'x', 'y', 'z'};
    EXPECT_EQ(getWindowTitleWithPascalString(gMainWin, empty), 0);
}

TEST_F(MainWindowTitles, ReleasingTheGlueForgetsTheTitleAndLeavesTheWindowAlone) {
    setWindowTitleWithCString(nullptr, "board.prg");
    deallocMainWindow();
    EXPECT_EQ(NSMainWindow::sharedIfAny(), nullptr);
    EXPECT_EQ(cTitle(nullptr), "untouched");
    EXPECT_EQ(shown_.windowTitle(), QString("board.prg"));
    deallocMainWindow(); // nothing left to release
}

// The main window object records what reaches its key handling.
class KeyRecordingMainWindow : public CMainWindow {
public:
    Boolean HandleKeyDown(EventRecord& event) override {
        records.push_back(event);
        return answer;
    }
    std::vector<EventRecord> records;
    Boolean answer = true;
};

class MainWindowKeys : public ::testing::Test {
protected:
    void SetUp() override {
        gMainWindowClass = &main_;
        shellPort().functionKeyJob = [this](short code) { functionKeys_.push_back(code); };
    }
    void TearDown() override { gMainWindowClass = nullptr; }

    test::TempRoot root_; // the main window object saves the memory files when it goes
    test::FakeClock clock_;
    test::ScopedValue<WindowRef> mainWin_{gMainWin, nullptr};
    test::ScopedValue<CMainWindow*> mainClass_{gMainWindowClass, nullptr};
    hooks::Hooks<ShellPort>::Scoped shellScope_;
    KeyRecordingMainWindow main_;
    std::vector<short> functionKeys_;
};

TEST_F(MainWindowKeys, KeysReachTheMainWindowAsOlderKeyRecords) {
    struct Case {
        const char* name;
        NSKeyEvent event;
        UInt32 message;
        EventModifiers modifiers;
    };
    const Case cases[] = {
        {"up arrow", {126, u"\uF700", 0}, 0x7E1E, 0},
        {"down arrow", {125, u"\uF701", 0}, 0x7D1F, 0},
        {"left arrow", {123, u"\uF702", 0}, 0x7B1C, 0},
        {"right arrow", {124, u"\uF703", 0}, 0x7C1D, 0},
        {"forward delete", {117, u"\uF728", 0}, 0x757F, 0},
        {"shifted A", {0, u"A", kNSShiftKeyMask}, 0x0041, shiftKey},
        {"command-S", {1, u"s", kNSCommandKeyMask}, 0x0173, cmdKey},
        {"control-option-Z",
         {6, u"z", kNSControlKeyMask | kNSAlternateKeyMask},
         0x067A,
         controlKey | optionKey},
        {"return", {36, u"\r", 0}, 0x240D, 0},
        {"no characters", {50, u"", 0}, 0x3200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main_.records.clear();
        clock_.advanceSeconds(1);
        const UInt32 entry = time::ticks();
        EXPECT_TRUE(CocoaWindow_HandleKeyDownEvent(c.event));
        ASSERT_EQ(main_.records.size(), 1u);
        const EventRecord& r = main_.records.front();
        EXPECT_EQ(r.what, keyDown);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.modifiers, c.modifiers);
        EXPECT_EQ(r.when, entry);
    }
    EXPECT_TRUE(functionKeys_.empty());
    // The window's answer is the function's.
    main_.answer = false;
    EXPECT_FALSE(CocoaWindow_HandleKeyDownEvent({0, u"a", 0}));
}

TEST_F(MainWindowKeys, FunctionKeysGoOnlyToTheFunctionKeyHandler) {
    struct Case {
        char16_t character;
        UInt16 keyCode;
        short code;
    };
    const Case cases[] = {
        {0xF704, 122, 0x7A00}, {0xF705, 120, 0x7800}, {0xF706, 99, 0x6300},  {0xF707, 118, 0x7600},
        {0xF708, 96, 0x6000},  {0xF709, 97, 0x6100},  {0xF70A, 98, 0x6200},  {0xF70B, 100, 0x6400},
        {0xF70C, 101, 0x6500}, {0xF70D, 109, 0x6D00}, {0xF70E, 103, 0x6700}, {0xF70F, 111, 0x6F00},
        {0xF710, 105, 0x6900}, {0xF711, 107, 0x6B00}, {0xF712, 113, 0x7100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        functionKeys_.clear();
        EXPECT_FALSE(
            CocoaWindow_HandleKeyDownEvent({c.keyCode, std::u16string(1, c.character), kNSShiftKeyMask}));
        EXPECT_EQ(functionKeys_, std::vector<short>{c.code});
    }
    EXPECT_TRUE(main_.records.empty());
    // F16 is no function key of the handler: it reaches the window.
    EXPECT_TRUE(CocoaWindow_HandleKeyDownEvent({106, u"\uF713", 0}));
    EXPECT_EQ(main_.records.size(), 1u);
}

TEST_F(MainWindowKeys, WithoutAMainWindowObjectNothingIsHandled) {
    gMainWindowClass = nullptr;
    EXPECT_FALSE(CocoaWindow_HandleKeyDownEvent({126, u"\uF700", 0}));
    EXPECT_TRUE(main_.records.empty());
    // Function keys still reach their handler.
    EXPECT_FALSE(CocoaWindow_HandleKeyDownEvent({96, u"\uF708", 0}));
    EXPECT_EQ(functionKeys_, std::vector<short>{0x6000});
}

// The pulsing frame on a white world: the alpha each draw used is read back from the ink.
class PulsingFrame : public ::testing::Test {
protected:
    static void SetUpTestSuite() { quartz::registerQuartz(); }
    void SetUp() override { whiten(); }
    void whiten() {
        world_.forEach([&](int h, int v) { world_.setPx(h, v, world_.white()); });
    }
    // The alpha of the most inked pixel (red over white leaves green at 255 × (1 − alpha)); 0 when
    // nothing was drawn.
    double inkAlpha() const {
        int least = 255;
        world_.forEach([&](int h, int v) { least = std::min<int>(least, (world_.px(h, v) >> 8) & 0xFF); });
        return 1.0 - least / 255.0;
    }
    bool inkOutside(const Rect& r) const {
        bool any = false;
        world_.forEach(
            [&](int h, int v) { any |= !test::inRect(h, v, r) && world_.px(h, v) != world_.white(); });
        return any;
    }

    test::FakeClock clock_;
    test::TestWorld world_{32, Rect{0, 0, 60, 80}};
    const Rect frame_{10, 10, 50, 70};
};

TEST_F(PulsingFrame, AlphaRisesToOneFallsToTheMinimumAndTurns) {
    UTTranslucentFrame pulse(world_.world(), 1, 0, 0);
    const double expected[] = {0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 0.9, 0.8,
                               0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.3, 0.4};
    for (double alpha : expected) {
        SCOPED_TRACE(alpha);
        whiten();
        clock_.advanceSeconds(0.06);
        pulse.Draw(frame_);
        EXPECT_NEAR(inkAlpha(), alpha, 0.01);
        EXPECT_FALSE(inkOutside(frame_));
    }
}

TEST_F(PulsingFrame, DrawsAtMostOncePerInterval) {
    UTTranslucentFrame pulse(world_.world(), 1, 0, 0);
    pulse.Draw(frame_);
    EXPECT_NEAR(inkAlpha(), 0.5, 0.01);
    whiten();
    clock_.advanceSeconds(0.03);
    pulse.Draw(frame_);
    EXPECT_EQ(inkAlpha(), 0.0);
    // 0.06 s after the draw the next one comes, one step on.
    clock_.advanceSeconds(0.03);
    pulse.Draw(frame_);
    EXPECT_NEAR(inkAlpha(), 0.6, 0.01);
    // Init starts again at 0.5 and forgets the last draw.
    pulse.Init();
    whiten();
    pulse.Draw(frame_);
    EXPECT_NEAR(inkAlpha(), 0.5, 0.01);
    // A refresh (the live view's step, nothing without a camera) starts again too.
    clock_.advanceSeconds(0.06);
    pulse.Draw(frame_);
    test::ScopedValue<WindowRef> noMainWindow{gMainWin, nullptr};
    EXPECT_EQ(pulse.Refresh(), 0);
    whiten();
    pulse.Draw(frame_);
    EXPECT_NEAR(inkAlpha(), 0.5, 0.01);
}

// The desktop's opener replaced by a script that copies the document it is given.
class TextDocument : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path script = root_.path() / "opener.sh";
        std::ofstream(script) << "#!/bin/sh\ncp \"$1\" \"" << copy_.string() << ".part\" && mv \""
                              << copy_.string() << ".part\" \"" << copy_.string() << "\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        saved_ = cocoa::desktopTools();
        cocoa::desktopTools().opener = script.string();
    }
    void TearDown() override { cocoa::desktopTools() = saved_; }
    std::optional<std::string> openedDocument() {
        for (int i = 0; i < 400 && !std::filesystem::exists(copy_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!std::filesystem::exists(copy_)) return std::nullopt;
        std::ifstream in(copy_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    test::TempRoot root_;
    std::filesystem::path copy_ = root_.path() / "opened.txt";
    cocoa::DesktopTools saved_;
};

TEST_F(TextDocument, TitleAndTextReachTheDocumentUnchanged) {
    const char* title = "Stamps \"Not\" Converted \\ 2";
    const char* text = "C:\\stamps\\\"chip\"\nend tell\n\t\"";
    LaunchTextEditAndNewDocument(title, text);
    EXPECT_EQ(openedDocument(), std::string("< ") + title + " >\n\n" + text);
}

TEST_F(TextDocument, AnOpenerThatCannotStartIsOnlyLogged) {
    cocoa::desktopTools().opener = (root_.path() / "no-opener").string();
    LaunchTextEditAndNewDocument("title", "text");
    LaunchTextEditAndNewDocument(nullptr, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(copy_));
}

} // namespace
} // namespace q7n::ui
