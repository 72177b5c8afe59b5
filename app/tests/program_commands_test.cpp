// The program commands on real program files under a fresh folder: new, open, the save question,
// the flush, opening from the Finder, and switching to a program kept in memory. The operator's
// answers are scripted; the calls to parts of the system the commands do not own are recorded.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/command_row.h"
#include "app/main_window_controller.h"
#include "app/main_window_functions.h"
#include "app/main_window_shell_steps.h"
#include "app/menu_dispatch.h"
#include "app/program_commands.h"
#include "app/start_up_areas.h"
#include "app/tests/qt_application.h"
#include "app/unbuilt_port.h"
#include "checks/color/replace_colour_edit.h"
#include "checks/measure/area_editor_bag.h"
#include "editor/boardview/zoom_attribute.h"
#include "editor/globalview/global_view_output.h"
#include "editor/globalview/global_view_window.h"
#include "editor/globalview/vr_screen.h"
#include "files/file_hooks.h"
#include "files/program_save.h"
#include "files/recent_files.h"
#include "files/tests/program_fixture.h"
#include "inspection/markers/marker_search.h"
#include "inspection/run_results.h"
#include "machine/barcode_reader.h"
#include "model/objects/undo.h"
#include "model/program_state.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_cursor.h"
#include "platform/log/debug_log.h"
#include "platform/log/message_strings.h"
#include "platform/system/folders.h"
#include "platform/toolbox/sound.h"
#include "platform/toolbox/window_toolkit.h"
#include "tests/support/scoped_value.h"
#include "ui/main_window.h"

namespace q7n::test {
namespace {

OSType code(const char* text) {
    return OSType(UInt8(text[0])) << 24 | OSType(UInt8(text[1])) << 16 | OSType(UInt8(text[2])) << 8 |
           UInt8(text[3]);
}

using app::Menu;

class ProgramCommandsTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        app::registerProgramCommands();
        hooks::Hooks<WindowToolkitHooks>::get().setWindowTitle = [this](WindowRef, std::string_view title) {
            titles.emplace_back(title);
            calls.push_back("title " + std::string(title));
        };
        hooks::Hooks<WindowToolkitHooks>::get().windowTitle = [](WindowRef) {
            return std::string("current");
        };
        gIsDoubleSideModel = 0;
        gSide = 0;
    }
    void TearDown() override {
        DisposeVRWorlds();
        gMainWindowClass = nullptr;
        mainWindow.reset();
        ProgramTest::TearDown();
    }

    FSSpec writeProgram(const std::string& name, std::uint32_t word, short version, OSType type = 0) {
        return writeFile(name, oneObjectProgram(word, version), type);
    }
    // The main window's object exists (the Finder opens programs only then).
    void openMainWindow() {
        mainWindow = std::make_unique<ui::CMainWindow>();
        gMainWindowClass = mainWindow.get();
    }
    static std::string logText() {
        DebugFlush();
        std::ifstream in(folders::path(folders::Folder::Logs) / kLogFileName);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool called(const std::string& call) const {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    RecordingPresenter presenter;
    hooks::Hooks<app::BoardMapPort>::Scoped mapScope;
    hooks::Hooks<WindowToolkitHooks>::Scoped toolkitScope;
    hooks::Hooks<files::MainWindowFileHooks>::Scoped windowScope;
    hooks::Hooks<files::PanelFileHooks>::Scoped panelScope;
    files::ScopedSaveWriteFault writeFault;
    hooks::Hooks<files::InspectionFileHooks>::Scoped inspectionScope;
    hooks::Hooks<files::BoardViewFileHooks>::Scoped boardScope;
    std::unique_ptr<ui::CMainWindow> mainWindow;
    std::vector<std::string> titles;
    std::vector<std::string> calls;
};

TEST_F(ProgramCommandsTest, ALoadTitlesTheWindowWithTheFileNameAndOldVersionsTheirMark) {
    struct Case {
        std::uint32_t word;
        short version;
        const char* title;
    };
    for (Case c :
         {Case{0x00040000, 4, "board"}, Case{0x00010000, 1, "board.V2"}, Case{0x00020000, 2, "board.V3"}}) {
        titles.clear();
        calls.clear();
        FSSpec spec = writeProgram("board", c.word, c.version);
        EXPECT_EQ(app::doOpen(nullptr, &spec), 1) << c.title;
        EXPECT_NE(logText().find("[File Operation] opened:board\n"), std::string::npos) << logText();
        ASSERT_FALSE(titles.empty());
        EXPECT_EQ(titles.front(), c.title);
        EXPECT_EQ(count(kSideA), 1);
        // Nothing unsaved: no save question (the loader may note what it repaired).
        for (const std::string& m : presenter.messages)
            EXPECT_EQ(m.find(getCStrings(129, 8)), std::string::npos) << m;
        EXPECT_EQ(upeddata, 0);
    }
}

TEST_F(ProgramCommandsTest, NewWithoutChangesAsksNothingAndWithChangesTheSecondAnswerSavesNothing) {
    for (bool changed : {false, true}) {
        presenter.messages.clear();
        titles.clear();
        {
            SideScope side(kSideA);
            makeList(2);
        }
        ASSERT_EQ(q7n::fm::makeSpec(dir() / "unsaved", &gFs), fnfErr);
        upeddata = changed ? 1 : 0;
        presenter.answer = 2;
        // A multi-block barcode read for the program left does not carry over.
        setMultiBarcodeToBuffer("PCB-1;PCB-2");
        app::doNew(nullptr);
        EXPECT_FALSE(hasMultiBarcode());
        EXPECT_EQ(presenter.messages.size(), changed ? 1u : 0u);
        EXPECT_FALSE(std::filesystem::exists(dir() / "unsaved"));
        EXPECT_EQ(gFs.name[0], 0);
        EXPECT_EQ(count(kSideA), 0);
        ASSERT_FALSE(titles.empty());
        EXPECT_EQ(titles.front(), getCStrings(131, 1));
    }
}

TEST_F(ProgramCommandsTest, AFailedSaveMakesOpenAnswerZeroWithNothingChanged) {
    {
        SideScope side(kSideA);
        makeList(3);
    }
    ASSERT_EQ(q7n::fm::makeSpec(dir() / "current", &gFs), fnfErr);
    const FSSpec current = gFs;
    upeddata = 2;
    upedconfig = 1;
    FSSpec other = writeProgram("other", 0x00040000, 4);
    writeFault.set([](std::uint64_t, std::size_t) { return OSErr(dskFulErr); });
    presenter.answer = 1; // save first
    EXPECT_EQ(app::doOpen(nullptr, &other), 0);
    EXPECT_NE(logText().find("[File Operation] not opened:other\n"), std::string::npos) << logText();
    EXPECT_EQ(count(kSideA), 3);
    EXPECT_EQ(upeddata, 2);
    EXPECT_EQ(upedconfig, 1);
    EXPECT_EQ(q7n::fromPascal(gFs.name), q7n::fromPascal(current.name));
    EXPECT_TRUE(titles.empty());
}

TEST_F(ProgramCommandsTest, OpenOnSideBAsksNoSaveQuestionUnlessBothSidesAreOneProgram) {
    for (SInt32 doubleSide : {0, 2}) {
        presenter.messages.clear();
        gIsDoubleSideModel = doubleSide;
        gSide = 1;
        upeddata = 1;
        presenter.answer = 2; // go on without saving
        FSSpec spec = writeProgram("board", 0x00040000, 4);
        EXPECT_EQ(app::doOpen(nullptr, &spec), 1);
        EXPECT_EQ(presenter.messages.size(), doubleSide == 2 ? 1u : 0u) << doubleSide;
        EXPECT_EQ(gSide, doubleSide == 2 ? 1 : 0) << doubleSide;
    }
}

TEST_F(ProgramCommandsTest, AFailedLoadGivesThePreviousFileBack) {
    struct Case {
        const char* what;
        bool chooseFile; // false: no file given and the operator cancels the open panel
        bool refused;    // the file given cannot be opened
    };
    for (Case c : {Case{"cancelled", false, false}, Case{"refused", true, true}}) {
        ASSERT_EQ(q7n::fm::makeSpec(dir() / "current", &gFs), fnfErr);
        const FSSpec current = gFs;
        {
            SideScope side(kSideA);
            makeList(1);
        }
        FSSpec missing{};
        q7n::fm::makeSpec(dir() / "missing", &missing);
        const UInt8 result = app::doOpen(nullptr, c.chooseFile ? &missing : nullptr);
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_EQ(q7n::fromPascal(gFs.name), "current") << c.what;
        EXPECT_EQ(count(kSideA), 1) << c.what;
        (void)current;
        SideScope side(kSideA);
        clearObjHiSpeed();
    }
}

TEST_F(ProgramCommandsTest, FlushZeroesTheCountersSelectsToolZeroAndTakesTheStampDatabaseChange) {
    hooks::Hooks<files::StampDatabaseHooks>::Scoped database;
    // The area measurement window, as its panel closes it.
    hooks::Hooks<measure::AreaEditorHooks>::Scoped areaEditor;
    int areaClosed = 0;
    measure::areaEditorHooks().CloseAreaMeasureClass = [&] { ++areaClosed; };
    // Without the stamp database nothing changed the stamps; with it, as it says.
    struct Case {
        bool registered;
        bool databaseChanged;
    };
    for (Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << c.registered << c.databaseChanged);
        const bool databaseChanged = c.databaseChanged;
        bool cleared = false;
        if (c.registered) {
            hooks::Hooks<files::StampDatabaseHooks>::get().checkDBUpdate = [databaseChanged] {
                return databaseChanged ? 1L : 0L;
            };
            hooks::Hooks<files::StampDatabaseHooks>::get().clearUpdatedFlag = [&] { cleared = true; };
        }
        {
            SideScope side(kSideA);
            gSelObj = makeList(1).front();
        }
        upeddata = 4;
        upedconfig = 2;
        gNowTool = 2;
        undoJob = kUndoHideShow;
        // A replace-colour editor left open on the program being left goes with it.
        color::gReplaceColorEditClass = new color::CReplaceColorEdit();
        // The global view's picture went to the review side on both sides, and was left zoomed.
        sentGlobalPictureA = sentGlobalPictureB = 1;
        globalview::globalZoomMemory().subScale = 2.0;
        app::doFlush(nullptr);
        EXPECT_EQ(sentGlobalPictureA, 0);
        EXPECT_EQ(sentGlobalPictureB, 0);
        EXPECT_EQ(globalview::globalZoomMemory().subScale, 1.0);
        EXPECT_EQ(color::gReplaceColorEditClass, nullptr);
        EXPECT_EQ(areaClosed, 1);
        areaClosed = 0;
        EXPECT_EQ(upedconfig, 0);
        EXPECT_EQ(upeddata, databaseChanged ? 1 : 0);
        EXPECT_EQ(cleared, databaseChanged);
        EXPECT_EQ(gNowTool, 0);
        EXPECT_EQ(gSelObj, nullptr);
        EXPECT_EQ(undoJob, kUndoNone);
    }
}

TEST_F(ProgramCommandsTest, FinderDocumentsByCreatorAndType) {
    if (!hasXattrs()) GTEST_SKIP() << "no extended attributes on this file system";
    struct Case {
        const char* creator;
        const char* type;
        bool opens;
        bool virtualScreen;
    };
    const Case cases[] = {
        {"Q7N4", "Q7D5", true, false}, {"Q7N2", "Q7D2", true, false},  {"VLKR", "Ispc", true, false},
        {"Q7N4", "Q7VR", false, true}, {"Q7N1", "Q7D5", false, false}, {"Q7N4", "TEXT", false, false},
    };
    openMainWindow();
    for (const Case& c : cases) {
        calls.clear();
        {
            SideScope side(kSideA);
            clearObjHiSpeed();
        }
        gFs = FSSpec{};
        FSSpec spec = writeProgram("finder", 0x00040000, 4);
        FInfo info{};
        info.fdCreator = code(c.creator);
        info.fdType = code(c.type);
        ASSERT_EQ(FSpSetFInfo(&spec, &info), noErr);
        mainWindow->setMainMode(3);
        DisposeVRWorlds();
        app::openFromFinder(nullptr, &spec);
        EXPECT_EQ(count(kSideA), c.opens ? 1 : 0) << c.creator << "/" << c.type;
        EXPECT_EQ(q7n::fromPascal(gFs.name), c.opens ? "finder" : "") << c.creator << "/" << c.type;
        EXPECT_EQ(mainWindow->mainMode(), c.opens ? 0 : 3) << c.creator << "/" << c.type;
        // The map loader took the file: a program's bytes are no map, so the current map it
        // leaves holds no picture.
        EXPECT_EQ(GetVRScreenPtr() != nullptr, c.virtualScreen) << c.creator << "/" << c.type;
    }
}

TEST_F(ProgramCommandsTest, FinderProgramsNeedTheMainWindowObject) {
    FSSpec spec = writeProgram("finder", 0x00040000, 4, kProgramTypeQ7D5);
    app::openFromFinder(nullptr, &spec);
    EXPECT_EQ(count(kSideA), 0);
}

// The switch itself, with the state each kept program brings, is the kept programs' test's.
TEST_F(ProgramCommandsTest, ASwitchThatDidNotHappenFlushesNothing) {
    upeddata = 5;
    gNowTool = 2;
    // No programs are kept: there is nothing to switch to.
    app::CocoaSwicth_RAM_File({{"kept"}}, 1, "kept", nullptr);
    EXPECT_EQ(upeddata, 5);
    EXPECT_EQ(gNowTool, 2);
    EXPECT_TRUE(titles.empty());
}

TEST_F(ProgramCommandsTest, OpeningFromTheRecentListFlushesOnlyWhenItOpened) {
    const FSSpec other = writeProgram("other", 0x00040000, 4);
    AddRecentList(&other);
    // The entry of the program shown ("current") opens nothing; another program's opens, its
    // changes not saved as the operator answers.
    presenter.answer = 2;
    for (const char* entry : {"current", "other"}) {
        SCOPED_TRACE(entry);
        const bool opens = std::string(entry) == "other";
        upeddata = 3;
        gNowTool = 2;
        EXPECT_EQ(app::CocoaOpenFromRecentList({{entry}}, 1, "current", nullptr), 1);
        EXPECT_EQ(gNowTool, opens ? 0 : 2);
        EXPECT_EQ(upeddata, opens ? 0 : 3);
        EXPECT_EQ(q7n::fromPascal(gFs.name), opens ? "other" : "");
    }
    DisposeRecentListClass();
}

TEST_F(ProgramCommandsTest, TheOneStampViewRunsUntilTheNextSideSwitch) {
    bool paletteVisible = true;
    // The palette window as the stamps see it.
    hooks::Hooks<model::StampPaletteHooks>::Scoped paletteWindow;
    hooks::Hooks<model::StampPaletteHooks>::get().exists = [] { return true; };
    hooks::Hooks<model::StampPaletteHooks>::get().visible = [&] { return paletteVisible; };
    hooks::Hooks<model::StampPaletteHooks>::get().show = [&] { paletteVisible = true; };
    hooks::Hooks<model::StampPaletteHooks>::get().hide = [&] { paletteVisible = false; };
    hooks::Hooks<SoundHooks>::Scoped sound;
    hooks::Hooks<SoundHooks>::get().playAlertSound = [this] { calls.push_back("beep"); };
    std::string error;
    auto definitions = app::loadMenuDefinitions(&error);
    ASSERT_TRUE(definitions) << error;
    app::mainMenus().install(std::move(*definitions));
    Menu* full = app::mainMenus().menuBar();
    // Nothing to show (no stamp): a beep and nothing changes.
    gSelObj = nullptr;
    EXPECT_FALSE(app::ShowOneStamp(nullptr));
    EXPECT_TRUE(called("beep"));
    EXPECT_EQ(gEditMode, 0);
    // Stamp 1 with an instance on side A and another object beside it; the view shows the
    // instance alone.
    {
        SideScope side(kSideStamp);
        OBJ** stamp = newObj();
        (**stamp).kind = kKindRECT;
        (**stamp).stampNo = 1;
    }
    OBJ** instance = nullptr;
    OBJ** other = nullptr;
    {
        SideScope side(kSideA);
        instance = newObj();
        (**instance).kind = kKindRECT;
        (**instance).stampNo = 1;
        other = newObj();
        (**other).kind = kKindRECT;
    }
    gSelObj = instance;
    openMainWindow();
    mainWindow->setMainMode(3); // pack editing refuses it
    EXPECT_FALSE(app::ShowOneStamp(nullptr));
    mainWindow->setMainMode(0);
    ASSERT_TRUE(app::ShowOneStamp(nullptr));
    auto hidden = [](OBJ** o) { return ((**o).flags & kObjFlagHidden) != 0; };
    EXPECT_FALSE(hidden(instance));
    EXPECT_TRUE(hidden(other));
    EXPECT_EQ(gEditMode, 1);
    EXPECT_EQ(app::mainMenus().menuBar(), app::mainMenus().mainMenu2());
    EXPECT_FALSE(paletteVisible);
    gSide = 1;
    app::SwitchSide();
    EXPECT_EQ(gEditMode, 0);
    EXPECT_FALSE(hidden(other)) << "the view's marks are cleared";
    EXPECT_EQ(app::mainMenus().menuBar(), full);
    EXPECT_TRUE(paletteVisible);
    EXPECT_EQ(gSide, 1);
    app::mainMenus().reset();
}

TEST_F(ProgramCommandsTest, ASideSwitchMakesThatSidesMarkersCurrent) {
    ScopedValue<MarkerRec*> current{mkp, mkp};
    for (short side : {1, 0, 1}) {
        gSide = side;
        app::SwitchSide2(side, 0);
        EXPECT_EQ(mkp, &::marker[2 * side]) << side;
    }
    gSide = 0;
}

TEST_F(ProgramCommandsTest, StampFilesAreRefusedInPackEditingAndWithoutArrangement) {
    // The stamp file chosen is a program whose stamp side holds one stamp.
    const FSSpec stamps = writeProgram("stamps", 0x00040000, 4);
    long dialogs = 0;
    hooks::Hooks<files::PanelFileHooks>::get().selectStampFile = [&](bool, FSSpec* chosen, bool* convert) {
        ++dialogs;
        *chosen = stamps;
        *convert = false;
        return true;
    };
    // An object not placed yet leaves the arrangement impossible.
    OBJ** unplaced = nullptr;
    {
        SideScope side(kSideA);
        unplaced = newObj();
    }
    openMainWindow();
    mainWindow->setMainMode(3);
    EXPECT_EQ(app::openStampFile(), 0);
    ASSERT_EQ(presenter.messages.size(), 1u);
    EXPECT_EQ(presenter.messages[0], getCStrings(128, 69));
    mainWindow->setMainMode(0);
    EXPECT_EQ(app::openStampFile(), 0);
    ASSERT_EQ(presenter.messages.size(), 2u);
    EXPECT_NE(presenter.messages[1].find("Loading stamp is not possible"), std::string::npos);
    EXPECT_EQ(dialogs, 0);
    (**unplaced).rect = Rect{10, 10, 20, 20};
    upeddata = 0;
    EXPECT_EQ(app::openStampFile(), 1);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(upeddata, 1);
}

TEST_F(ProgramCommandsTest, TheFileHooksTitleAndMarkTheWindowAfterASave) {
    {
        SideScope side(kSideA);
        makeList(1);
    }
    FSSpec spec{};
    ASSERT_EQ(q7n::fm::makeSpec(dir() / "saved", &spec), fnfErr);
    const WindowRef window = reinterpret_cast<WindowRef>(&spec); // only compared, never used
    ASSERT_EQ(doSave(window, &spec), 1);
    EXPECT_TRUE(called("title saved"));
}

// Zoom objects the view hid for the moment are shown again by a save and a load alike: no count
// of hidden objects outlives the objects it counted.
TEST_F(ProgramCommandsTest, SavesAndLoadsShowTheZoomObjectsTheViewHid) {
    hooks::Hooks<inspection::RunResultHooks>::Scoped resultsScope;
    app::registerMainWindowStartUp();
    for (const bool load : {false, true}) {
        std::vector<OBJ**> objects;
        {
            SideScope side(kSideA);
            objects = makeList(2);
        }
        (**objects[0]).flags |= kObjFlagZoomed;
        boardview::HideZoomObj(1);
        boardview::HideUnZoomObj(1);
        ASSERT_EQ(boardview::GetHidZoomObjs(), 1);
        ASSERT_EQ(boardview::GetHidUnZoomObjs(), 1);
        FSSpec spec = writeProgram("board", 0x00040000, 4);
        if (load) {
            ASSERT_EQ(app::doOpen(nullptr, &spec), 1);
        } else {
            const WindowRef window = reinterpret_cast<WindowRef>(&spec); // only compared, never used
            ASSERT_EQ(doSave(window, &spec), 1);
            for (OBJ** o : objects) EXPECT_FALSE((**o).flags & kObjFlagHidden);
        }
        EXPECT_EQ(boardview::GetHidZoomObjs(), 0) << (load ? "load" : "save");
        EXPECT_EQ(boardview::GetHidUnZoomObjs(), 0) << (load ? "load" : "save");
        model::resetProgramState();
    }
}

// The main window shows the program's file as its proxy: the file of a current-version program
// after a load or a save, none after an old version's load (saved under a new name) or New.
TEST_F(ProgramCommandsTest, TheMainWindowShowsTheProgramFileAsItsProxy) {
    ensureApplication();
    app::WinQ7NController controller("VGA");
    ASSERT_TRUE(controller.loadWindowOnly());
    const ScopedValue<app::WinQ7NController*> mainController(myMainWinQ7N, &controller);
    QWidget* window = app::getMainNSWindow();
    ASSERT_NE(window, nullptr);
    FSSpec spec = writeProgram("board", 0x00040000, 4);
    ASSERT_EQ(app::doOpen(gMainWin, &spec), 1);
    EXPECT_EQ(window->windowFilePath().toStdString(), (dir() / "board").string());
    EXPECT_FALSE(window->isWindowModified());
    spec = writeProgram("old", 0x00010000, 1);
    ASSERT_EQ(app::doOpen(gMainWin, &spec), 1);
    EXPECT_TRUE(window->windowFilePath().isEmpty());
    {
        SideScope side(kSideA);
        makeList(1);
    }
    ASSERT_EQ(q7n::fm::makeSpec(dir() / "saved", &spec), fnfErr);
    ASSERT_EQ(doSave(gMainWin, &spec), 1);
    EXPECT_EQ(window->windowFilePath().toStdString(), (dir() / "saved").string());
    upeddata = 0;
    app::doNew(gMainWin);
    EXPECT_TRUE(window->windowFilePath().isEmpty());
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

// The main window dragged by hand follows the mouse, its top never above the menu bar.
TEST(MainWindowDrag, FrameFollowsTheMouseBelowTheMenuBar) {
    struct Case {
        Point mouse;
        Point topLeft;
    };
    const Point frame{50, 100}; // v, h
    const Point start{200, 200};
    for (Case c : {Case{{180, 250}, {30, 150}}, Case{{200, 200}, {50, 100}}, Case{{150, 190}, {22, 90}},
                   Case{{-400, 0}, {22, -100}}}) {
        const Point p = app::dragFrameTopLeft(frame, start, c.mouse, 22);
        EXPECT_EQ(p.v, c.topLeft.v) << c.mouse.v << "," << c.mouse.h;
        EXPECT_EQ(p.h, c.topLeft.h) << c.mouse.v << "," << c.mouse.h;
    }
}

} // namespace
} // namespace q7n::test
