// Opening a program from the recent list (the menu and a record) and by a board barcode, on real
// program files under a fresh folder. The operator's answers are scripted by button position;
// the error signal to the line is seen on a simulated controller board while the alert is shown.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/documents.h"
#include "app/idle_step.h"
#include "app/main_window_controller.h"
#include "app/main_window_functions.h"
#include "app/menu_dispatch.h"
#include "app/program_commands.h"
#include "app/tests/qt_application.h"
#include "app/unbuilt_port.h"
#include "files/barcode_change.h"
#include "files/file_hooks.h"
#include "files/recent_files.h"
#include "files/tests/program_fixture.h"
#include "machine/controller_flags.h"
#include "machine/loader_channel.h"
#include "machine/tests/controller_line_fixture.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/find_program_file.h"
#include "platform/log/message_strings.h"
#include "platform/system/alert_hook.h"
#include "platform/system/user_defaults.h"
#include "platform/toolbox/sound.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/control_utilities.h"
#include "sim/machine_sim.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

// The program search window as the operator answers it: the scripted button (1 OK, 2 Cancel),
// with the first row of the results selected when a file is to be chosen.
class AnsweredSearchWindow final : public cocoa::FindQ7NFileWindow {
public:
    AnsweredSearchWindow(int answer, bool chooseFirst) : answer_(answer), chooseFirst_(chooseFirst) {}
    void setTitleText(const std::string&) override {}
    void setDataSource(MyTableViewController*) override {}
    void reloadData() override {}
    int selectedRow() const override { return chooseFirst_ ? 0 : -1; }
    int runModal() override { return answer_; }
    void stopModal(int) override {}
    void orderOut() override {}

private:
    int answer_;
    bool chooseFirst_;
};

// Answers each alert with the button at the next scripted position (the first when none is left)
// and keeps every message.
class ScriptedAlerts {
public:
    ScriptedAlerts() {
        auto& alerts = hooks::Hooks<ui::AlertHooks>::get();
        alerts.runModal = [this](const ui::AlertPanel& panel, ui::ModalSession&) {
            messages.push_back(panel.message);
            if (whenShown) whenShown();
            std::size_t at = 0;
            if (!positions.empty()) {
                at = positions.front();
                positions.pop_front();
            }
            return panel.buttons.empty() ? 0 : panel.buttons.at(at).code;
        };
        alerts.runErrorWindow = [](ui::MyErrorWindow&, ui::ModalSession& session) { return session.code(); };
    }
    std::deque<std::size_t> positions;
    std::vector<std::string> messages;
    // Runs while each alert is shown.
    std::function<void()> whenShown;

private:
    hooks::Hooks<ui::AlertHooks>::Scoped restore_;
};

class RecentOpenTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        DisposeRecentListClass();
        app::registerProgramCommands();
        hooks::Hooks<WindowToolkitHooks>::get().windowTitle = [this](WindowRef) { return title; };
        hooks::Hooks<WindowToolkitHooks>::get().setWindowTitle = [this](WindowRef, std::string_view t) {
            title = t;
        };
        hooks::Hooks<SoundHooks>::get().playAlertSound = [this] { ++beeps; };
        // The operator picks the test's file in the platform's open dialog (nothing: cancels); the
        // dialog must offer it.
        hooks::Hooks<ui::UtilityHooks>::get().chooseFile =
            [this](const std::function<bool(const std::filesystem::path&)>& offered)
            -> std::optional<std::filesystem::path> {
            if (dialogChoice.name[0] == 0) return std::nullopt;
            const auto path = fm::pathOf(dialogChoice);
            EXPECT_TRUE(path && offered && offered(*path)) << "the open dialog does not offer the program";
            return path;
        };
        gIsDoubleSideModel = 0;
        gSide = 0;
    }
    void TearDown() override {
        DisposeRecentListClass();
        ProgramTest::TearDown();
    }
    FSSpec program(const std::string& name) { return writeFile(name, oneObjectProgram(), 0); }
    // A record of a program with its barcode number.
    static void remember(const FSSpec& file, const char* number) {
        AddRecentList(&file);
        files::setRecentNumber(FindRecentFNameNode(q7n::fromPascal(file.name).c_str()), number);
    }
    short openByBarcode(const char* code) {
        short wildcards = -1;
        return app::OpenFromBarcodeInput(nullptr, code, &wildcards);
    }

    ScriptedAlerts alerts;
    hooks::Hooks<app::BoardMapPort>::Scoped mapScope;
    hooks::Hooks<WindowToolkitHooks>::Scoped toolkitScope;
    hooks::Hooks<files::MainWindowFileHooks>::Scoped windowScope;
    hooks::Hooks<ui::UtilityHooks>::Scoped dialogScope;
    hooks::Hooks<files::InspectionFileHooks>::Scoped inspectionScope;
    hooks::Hooks<files::BoardViewFileHooks>::Scoped boardScope;
    hooks::Hooks<cocoa::DesktopHooks>::Scoped desktopScope;
    hooks::Hooks<SoundHooks>::Scoped soundScope;
    std::string title = "current";
    FSSpec dialogChoice{};
    int beeps = 0;
};

// The recent list as the start-up reads it from its file in the Preferences folder: once the idle
// step has passed 30 times, the last program is opened again when the preference asks for it, and
// only once.
TEST_F(RecentOpenTest, StartUpReopensTheFirstProgramOfTheRecentFile) {
    const struct {
        const char* name;
        UInt32 when;
    } records[] = {{"BoardA", 1000}, {"BoardB", 2000}, {"BoardC", 500}};
    // The list is read from this root's Preferences folder first (none there yet), as at start-up.
    OpenRecentList();
    // The settings record is there; the list is written as it is at the end of a session.
    usePreferenceRecord();
    for (const auto& r : records) {
        const FSSpec file = program(r.name);
        RecentParamStruct record{};
        set_node_fsspec(&record, &file);
        record.date_time = r.when;
        AddRecentList(&record);
    }
    ASSERT_TRUE(SaveRecentList());
    DisposeRecentListClass();
    OpenRecentList();
    // The first entry of the recent menu read back from the file is the program to reopen.
    std::vector<RecentMenuItem> entries;
    UpdateRecentListMenu("", entries);
    ASSERT_EQ(entries.size(), 3u);
    const std::string first = entries[0].text;
    FakeClock clock;
    clock.advanceSeconds(100);
    for (const SInt32 reopen : {0, 1}) {
        SCOPED_TRACE(reopen);
        prefs::write<SInt32>(kPrefReopenLastProgram, reopen);
        app::resetIdleStepState();
        gFs = FSSpec{};
        title = "untitled";
        gIdleCount = 29;
        app::CocoaMainWindowIdle();
        EXPECT_EQ(gIdleCount, 30);
        EXPECT_EQ(q7n::fromPascal(gFs.name), reopen ? first : "");
        EXPECT_EQ(count(kSideA), reopen ? 1 : 0);
    }
    // Later passes never open it again.
    gFs = FSSpec{};
    gIdleCount = 29;
    app::CocoaMainWindowIdle();
    EXPECT_EQ(q7n::fromPascal(gFs.name), "");
    gIdleCount = 0;
}

// A program named to the main window by its path (the document controller's way): an existing
// file opens, a path that names nothing leaves the program that is loaded.
TEST_F(RecentOpenTest, AFullPathOpensOnlyAnExistingProgram) {
    ensureApplication();
    app::WinQ7NController controller("VGA");
    ASSERT_TRUE(controller.loadWindowOnly());
    const ScopedValue<app::WinQ7NController*> mainController(myMainWinQ7N, &controller);
    const FSSpec board = program("Board");
    const auto path = fm::pathOf(board);
    ASSERT_TRUE(path);
    gFs = FSSpec{};
    app::myDocumentController documents;
    std::string error;
    EXPECT_NE(documents.openDocumentWithContentsOfURL("file://" + path->string(), true, &error), nullptr)
        << error;
    EXPECT_EQ(q7n::fromPascal(gFs.name), "Board");
    EXPECT_EQ(count(kSideA), 1);
    const std::string missing = (dir() / "NoSuchBoard").string();
    EXPECT_EQ(app::open_In_FullPath(missing.c_str()), 1);
    EXPECT_EQ(app::open_In_FullPath((dir() / "NoFolder" / "Board").string().c_str()), 1);
    EXPECT_EQ(q7n::fromPascal(gFs.name), "Board") << "the loaded program stays";
    EXPECT_EQ(count(kSideA), 1) << "nothing more was read";
}

TEST_F(RecentOpenTest, ABarcodeOpensItsProgramOnceAndAnswersThreeWhenItIsLoaded) {
    const FSSpec board = program("Board");
    remember(board, "12*");
    gFs = FSSpec{};
    EXPECT_EQ(openByBarcode("1234"), 1);
    EXPECT_EQ(title, "Board");
    EXPECT_EQ(q7n::fromPascal(gFs.name), "Board");
    EXPECT_EQ(count(kSideA), 1);
    EXPECT_TRUE(alerts.messages.empty());
    // The same code again selects the program that is loaded: nothing is read.
    EXPECT_EQ(openByBarcode("1299"), 3);
    EXPECT_TRUE(alerts.messages.empty()) << "no unknown-barcode alert, so no signal to the line";
}

TEST_F(RecentOpenTest, ChangedProgramIsOfferedForSavingUnlessThePreferenceSkipsIt) {
    Handle record = NewHandleClear(long(kPrefersSize));
    Handle saved = gPreH;
    gPreH = record;
    struct Case {
        UInt8 options; // preference byte 2046
        std::size_t questions;
    };
    remember(program("Board"), "12*");
    remember(program("Other"), "34*");
    const char* codes[] = {"1200", "3400"};
    int turn = 0;
    for (const Case c : {Case{0x1, 0}, Case{0x0, 1}}) {
        alerts.messages.clear();
        prefs::write<UInt8>(2046, c.options);
        upeddata = 1;
        // The question is declined: the changes go with the change of program.
        alerts.positions = {1};
        EXPECT_EQ(openByBarcode(codes[turn++ % 2]), 1);
        EXPECT_EQ(alerts.messages.size(), c.questions) << int(c.options);
        EXPECT_EQ(upeddata, 0);
    }
    gPreH = saved;
    DisposeHandle(record);
}

// What the simulated controller board (a THT machine with its error output wired) got: its lines
// and its error output (5), while the alert was shown and after it.
TEST_F(RecentOpenTest, AnUnknownBarcodeSignalsTheLineAroundTheAlertAndDeclinedAnswersTwo) {
    sim::MachineSimulator board{*sim::findBoardProfile("MMCB")};
    resetControllerLineState();
    machine::resetSerialDriverForTest();
    configureControllerPort("usbserial-FXLINEUP", board.slavePath());
    ASSERT_EQ(newModemPort(kModemBufferSize, 0), 0);
    ScopedValue<OSType> usbSerial{gIsUSBSerial, 0};
    ScopedValue<long> controller{gContType, 2};
    ScopedValue<SInt32> tht{gMMCBIsTHT, 1};
    ScopedValue<SInt32> inlineType{gVelkoraInlineType, 0};
    usePreferenceRecord();
    prefs::write<SInt32>(kPrefTHTOutputs, 1);
    auto lines = [&board] {
        std::vector<std::string> texts;
        for (const auto& l : board.received()) texts.push_back(l.text);
        return texts;
    };
    struct Case {
        SInt32 inlineType;
        std::vector<std::string> linesWhileShown;
        bool outputWhileShown;
    };
    const Case cases[] = {
        // The in-line conveyor gets the error event (and its loader frame) before the alert.
        {1,
         {"B05", "\x02"
                 "E"},
         false},
        // The controller's error output stays on while the alert is shown.
        {0, {"O5"}, true},
    };
    remember(program("Board"), "12*");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inlineType);
        board.clearRecord();
        alerts.messages.clear();
        gVelkoraInlineType = c.inlineType;
        std::vector<std::string> whileShown;
        bool outputWhileShown = false;
        alerts.whenShown = [&] {
            // A loader frame reaches the board on its own time after the command it follows.
            board.waitForLines(c.linesWhileShown.size(), std::chrono::seconds(2));
            whileShown = lines();
            outputWhileShown = board.output(5);
        };
        alerts.positions = {1};
        EXPECT_EQ(openByBarcode("99"), 2);
        EXPECT_EQ(whileShown, c.linesWhileShown);
        EXPECT_EQ(outputWhileShown, c.outputWhileShown);
        EXPECT_FALSE(board.output(5)) << "the output is off again after the alert";
        ASSERT_EQ(alerts.messages.size(), 1u);
        EXPECT_EQ(alerts.messages[0], getCStrings(129, 74));
    }
    alerts.whenShown = nullptr;
    EXPECT_EQ(title, "current");
    CloseModemPort();
    machine::resetSerialDriverForTest();
    resetControllerLineState();
}

TEST_F(RecentOpenTest, AnUnknownBarcodeTeachesTheChosenProgramItsNumber) {
    const FSSpec chosen = program("Other");
    AddRecentList(&chosen);
    dialogChoice = chosen;
    alerts.positions = {0};
    EXPECT_EQ(openByBarcode("ZX-9"), 1);
    EXPECT_EQ(title, "Other");
    ASSERT_NE(FindRecentFNameNode("Other"), nullptr);
    EXPECT_STREQ(FindRecentFNameNode("Other")->param.number, "ZX-9");
    EXPECT_TRUE(recentListChanged());
    // The next board with that code finds the program loaded.
    EXPECT_EQ(openByBarcode("ZX-9"), 3);

    // A program chosen that has no record yet is opened all the same.
    DisposeRecentListClass();
    dialogChoice = program("Third");
    alerts.positions = {0};
    EXPECT_EQ(openByBarcode("ZX-10"), 1);
    EXPECT_EQ(title, "Third");
    // The open dialog cancelled: nothing opened.
    dialogChoice = FSSpec{};
    alerts.positions = {0};
    EXPECT_EQ(openByBarcode("ZX-11"), 0);
    EXPECT_EQ(title, "Third");
}

TEST_F(RecentOpenTest, AMovedProgramIsSearchedDroppedOrLeftAsTheOperatorChooses) {
    struct Case {
        const char* name;
        std::size_t choice;    // button position: 0 leave it, 1 drop the record, 2 search
        short searchAnswer;    // the search window: 1 OK, 2 cancelled, 0 no window
        const char* foundName; // the file it chose (null: none)
        bool opened;
        bool recordKept;
    };
    const Case cases[] = {
        {"GoneA", 0, 2, nullptr, false, true}, {"GoneB", 1, 2, nullptr, false, false},
        {"GoneC", 2, 2, nullptr, false, true}, {"GoneF", 2, 1, nullptr, false, true},
        {"GoneG", 2, 0, nullptr, false, true}, {"GoneD", 2, 1, "goned", true, false},
        {"GoneE", 2, 1, "GoneE", true, true},
    };
    // The search walks the folder the programs moved to; the files there carry no Finder type and
    // are judged program files by their reader.
    std::filesystem::create_directories(dir() / "moved");
    UserDefaults::standard().set(cocoa::kProgramSearchFoldersKey,
                                 plist::Value(plist::Array{plist::Value((dir() / "moved").string())}));
    struct ForgetSearchFolders {
        ~ForgetSearchFolders() { UserDefaults::standard().remove(cocoa::kProgramSearchFoldersKey); }
    } forget;
    hooks::Hooks<cocoa::DesktopHooks>::get().programFileType = [](const std::filesystem::path&) {
        return FOUR_CHAR_CODE("Q7D6");
    };
    const FSSpec previous = program("Previous");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.messages.clear();
        const FSSpec gone = program(c.name);
        AddRecentList(&gone);
        if (c.foundName != nullptr)
            std::filesystem::rename(dir() / c.name, dir() / "moved" / c.foundName);
        else
            std::filesystem::remove(dir() / c.name);
        hooks::Hooks<cocoa::DesktopHooks>::get().loadFindQ7NFileWindow = [&c] {
            return c.searchAnswer == 0
                       ? std::unique_ptr<cocoa::FindQ7NFileWindow>()
                       : std::make_unique<AnsweredSearchWindow>(c.searchAnswer, c.foundName != nullptr);
        };
        gFs = previous;
        title = "Previous";
        alerts.positions = {c.choice};
        EXPECT_EQ(app::OpenFromRecentList({{c.name}}, 1, title), c.opened);
        // Only the offer is shown: no disk error for the file that is not there.
        ASSERT_EQ(alerts.messages.size(), 1u);
        EXPECT_NE(alerts.messages[0].find(c.name), std::string::npos);
        EXPECT_EQ(FindRecentFNameNode(c.name) != nullptr, c.recordKept);
        if (c.opened) {
            EXPECT_EQ(title, c.foundName);
            EXPECT_EQ(q7n::fromPascal(gFs.name), c.foundName);
            const RecentNode* now = FindRecentFNameNode(c.foundName);
            ASSERT_NE(now, nullptr);
            EXPECT_EQ(std::filesystem::path(now->param.fullPath).parent_path().filename(), "moved");
        } else {
            EXPECT_EQ(title, "Previous");
            EXPECT_EQ(q7n::fromPascal(gFs.name), "Previous");
        }
    }
}

TEST_F(RecentOpenTest, AFileThatIsThereButRefusedIsNotSearchedFor) {
    const FSSpec notes = writeFile("Notes", {'n', 'o', 't', 'e', 's'}, 0);
    AddRecentList(&notes);
    gFs = program("Previous");
    FSSpec asked = notes;
    EXPECT_FALSE(app::OpenFromRecentList(&asked));
    EXPECT_TRUE(alerts.messages.empty());
    EXPECT_NE(FindRecentFNameNode("Notes"), nullptr);
    EXPECT_EQ(q7n::fromPascal(asked.name), "Previous");
}

TEST_F(RecentOpenTest, TheMenuOpensByTheItemsOwnName) {
    const FSSpec dash = program("-Dash");
    const FSSpec dot = program(".Dot");
    AddRecentList(&dash);
    AddRecentList(&dot);
    std::vector<RecentMenuItem> items;
    UpdateRecentListMenu("", items);
    app::ScratchMenu menu;
    for (const RecentMenuItem& item : items)
        menu.push_back({item.text, item.enabled, item.checked, item.italic});
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].text, ".Dot");
    EXPECT_EQ(menu[1].text, ".-Dash");
    EXPECT_TRUE(app::OpenFromRecentList(menu, 2, title));
    EXPECT_EQ(title, "-Dash");
    EXPECT_TRUE(app::OpenFromRecentList(menu, 1, title));
    EXPECT_EQ(title, ".Dot");
    // The program shown is not opened again; an unknown one beeps.
    EXPECT_FALSE(app::OpenFromRecentList(menu, 1, title));
    EXPECT_FALSE(app::OpenFromRecentList({{"Unknown"}}, 1, title));
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(app::OpenFromRecentList(menu, 3, title));
    EXPECT_TRUE(alerts.messages.empty());
}

// The recent submenu and the deferred re-open at start-up open the chosen program; the one the
// window shows is not opened again.
TEST_F(RecentOpenTest, TheRecentMenuOpensTheChosenProgramUnlessItIsShown) {
    const FSSpec first = program("boardA");
    const FSSpec second = program("boardB");
    AddRecentList(&first);
    AddRecentList(&second);
    app::MenuItem item;
    item.title = "boardA";
    item.tag = app::kTagRecent;
    app::mainMenus().recentMenuAction(&item);
    EXPECT_EQ(q7n::fromPascal(gFs.name), "boardA");
    EXPECT_EQ(title, "boardA");

    gFs.name[0] = 0;
    app::mainMenus().recentMenuAction(&item); // shown already: not opened again
    EXPECT_EQ(gFs.name[0], 0);

    // Nil, as the deferred start-up asks: the newest record, here the program opened last.
    title = "current";
    app::mainMenus().recentMenuAction(nullptr);
    EXPECT_EQ(q7n::fromPascal(gFs.name), "boardA");
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(alerts.messages.empty());
}

} // namespace
} // namespace q7n::test
