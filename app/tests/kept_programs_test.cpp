// Switching between programs kept in memory through the programs menu's own path: the menu's
// choice, the main window's title and flush, and the counters and undo state put back after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_row.h"
#include "app/menu_dispatch.h"
#include "app/program_commands.h"
#include "app/recent_file_window.h"
#include "app/tests/qt_application.h"
#include "app/unbuilt_port.h"
#include "files/file_hooks.h"
#include "files/panels/program_list_monitor.h"
#include "files/program_list.h"
#include "files/tests/program_fixture.h"
#include "model/objects/undo.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/window_toolkit.h"
#include "ui/main_window.h"

namespace q7n::test {
namespace {

constexpr int kOptionKeyCode = 58;

class KeptProgramSwitchTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        usePreferenceRecord();
        prefs::write<SInt32>(kPrefProgramsInMemory, 1);
        app::registerProgramCommands();
        hooks::Hooks<WindowToolkitHooks>::get().windowTitle = [this](WindowRef) { return title; };
        hooks::Hooks<WindowToolkitHooks>::get().setWindowTitle = [this](WindowRef, std::string_view t) {
            title = std::string(t);
        };
        hooks::Hooks<files::ProgListHooks>::get().flushMainWindow = [](WindowRef w) { app::doFlush(w); };
        OpenProgListClass(true);
    }
    void TearDown() override {
        DisposeProgListClass();
        prefs::write<SInt32>(kPrefProgramsInMemory, 0);
        undoJob = kUndoNone;
        undoswitch = 0;
        ProgramTest::TearDown();
    }

    // A program of `objects` objects on side A, shown on `side`, with unsaved changes and an undo
    // job when `modified`; kept under its name.
    void makeProgram(const std::string& name, int objects, long side, bool modified) {
        SaveAndClear(gMainWin);
        {
            SideScope scope(kSideA);
            for (int i = 0; i < objects; ++i) newObj();
        }
        title = name;
        toPascal(name, gFs.name, 63);
        gSide = side;
        upeddata = modified ? 4 : 0;
        upedconfig = modified ? 1 : 0;
        undoJob = modified ? kUndoStagePosition : kUndoNone;
        undoswitch = modified ? 1 : 0;
        undoRobotPosition = LongPoint{modified ? 1200 : 0, modified ? 3400 : 0};
        SaveProg(name.c_str());
    }
    void chooseKept(const std::string& name) {
        std::vector<RecentMenuItem> built;
        ASSERT_EQ(UpdateProgListMenu(gMainWin, &built), 1);
        app::CocoaSwicth_RAM_File({app::ScratchMenuItem{name}}, 1, name, gMainWin);
    }

    std::string title;
    RecordingPresenter presenter;
    hooks::Hooks<app::BoardMapPort>::Scoped mapScope;
    hooks::Hooks<WindowToolkitHooks>::Scoped toolkitScope;
    hooks::Hooks<files::MainWindowFileHooks>::Scoped windowScope;
    hooks::Hooks<files::InspectionFileHooks>::Scoped inspectionScope;
    hooks::Hooks<files::BoardViewFileHooks>::Scoped boardScope;
    hooks::Hooks<files::ProgListHooks>::Scoped listScope;
};

TEST_F(KeptProgramSwitchTest, SwitchingABAByTheMenuKeepsEachProgramsStateThroughTheFlush) {
    makeProgram("A", 3, kSideB, true);
    OBJ** headA = getHeadObjSide(kSideA);
    makeProgram("B", 1, kSideA, false);
    OBJ** headB = getHeadObjSide(kSideA);

    for (int round = 0; round < 2; ++round) {
        chooseKept("A");
        EXPECT_EQ(title, "A");
        EXPECT_EQ(getHeadObjSide(kSideA), headA);
        EXPECT_EQ(count(kSideA), 3);
        EXPECT_EQ(gSide, kSideB);
        EXPECT_EQ(upeddata, 4);
        EXPECT_EQ(upedconfig, 1);
        EXPECT_EQ(undoJob, kUndoStagePosition);
        EXPECT_EQ(undoswitch, 1);
        EXPECT_EQ(undoRobotPosition.h, 1200);
        EXPECT_EQ(gNowTool, 0); // the flush ran

        chooseKept("B");
        EXPECT_EQ(title, "B");
        EXPECT_EQ(getHeadObjSide(kSideA), headB);
        EXPECT_EQ(count(kSideA), 1);
        EXPECT_EQ(gSide, kSideA);
        EXPECT_EQ(upeddata, 0);
        EXPECT_EQ(undoJob, kUndoNone);
    }
    // The menu marks the shown program.
    title = "B";
    std::vector<RecentMenuItem> built;
    UpdateProgListMenu(gMainWin, &built);
    ASSERT_EQ(built.size(), 2u);
    EXPECT_TRUE(built[0].checked);
}

// Quitting as the shell does: the main window's end offers every modified kept program for
// saving and empties the list, the list is disposed and the board cleared; every object of every
// kept program is freed exactly once (the fixture counts the handles).
TEST_F(KeptProgramSwitchTest, QuittingOffersTheModifiedProgramsAndFreesEveryKeptOne) {
    std::vector<std::string> offered;
    hooks::Hooks<files::ProgListHooks>::get().offerSave = [&](WindowRef) {
        offered.push_back(title);
        return short(2);
    };
    makeProgram("A", 2, kSideA, true);
    makeProgram("B", 1, kSideB, false);
    makeProgram("C", 3, kSideA, true);
    gMainWindowClass = new ui::CMainWindow;
    delete gMainWindowClass;
    EXPECT_EQ(gMainWindowClass, nullptr);
    ASSERT_NE(gProgList, nullptr);
    EXPECT_EQ(gProgList->GetNumOfNode(), 0);
    EXPECT_EQ(offered, (std::vector<std::string>{"C", "A"}));
    DisposeProgListClass();
    files::plainClearAllObj();
    EXPECT_EQ(count(kSideA), 0);
}

// The operator's recent-file item opens the kept programs' monitor when Option is held and
// programs are kept in memory.
TEST_F(KeptProgramSwitchTest, OptionOpensTheMonitorInPlaceOfTheRecentFileList) {
    ensureApplication();
    struct Case {
        bool option, inMemory, opens;
    };
    // Where the recent-file list window opens instead, its close box ends it at once.
    app::FileUsedRecently* recentWindow = app::FileUsedRecently::getSharedController();
    recentWindow->whenShown = [recentWindow] { recentWindow->close(); };
    for (const Case c : {Case{false, true, false}, Case{true, false, false}, Case{true, true, true}}) {
        if (c.option)
            input::inputState().keyPressed(kOptionKeyCode);
        else
            input::inputState().keyReleased(kOptionKeyCode);
        prefs::write<SInt32>(kPrefProgramsInMemory, c.inMemory ? 1 : 0);
        app::workerAction(6);
        EXPECT_EQ(gPLList != nullptr, c.opens) << c.option << c.inMemory;
        ClosePLList();
    }
    recentWindow->whenShown = nullptr;
    input::inputState().keyReleased(kOptionKeyCode);
}

} // namespace
} // namespace q7n::test
