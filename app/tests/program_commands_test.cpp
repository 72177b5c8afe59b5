// The program commands on real program files under a fresh folder: new, open, the save question,
// the flush, opening from the Finder, and switching to a program kept in memory. The operator's
// answers are scripted; the calls to parts of the system the commands do not own are recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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
#include "database/database.h"
#include "database/db_service.h"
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
    // The stamp database client's preferences: the update-check switch and, when given, the
    // package selected as "Line 3".
    static void writeStampDatabasePreference(bool checkUpdates, const std::string& package) {
        plist::Dict d{{"EXT_CheckDBUpdate_Switch", plist::Value(checkUpdates ? 1 : 0)}};
        if (!package.empty()) {
            d["dbFileArray"] = plist::Value(plist::Array{plist::Value(
                plist::Dict{{"fileTitle", plist::Value("Line 3")}, {"filePath", plist::Value(package)}})});
            d["selectedFileTitle"] = plist::Value("Line 3");
        }
        std::filesystem::create_directories(db::DBPreference::preferencePath().parent_path());
        ASSERT_TRUE(plist::writeFile(db::DBPreference::preferencePath(), plist::Value(std::move(d))));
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
    database::registerStampDatabase();
    // The area measurement window, as its panel closes it.
    hooks::Hooks<measure::AreaEditorHooks>::Scoped areaEditor;
    int areaClosed = 0;
    measure::areaEditorHooks().CloseAreaMeasureClass = [&] { ++areaClosed; };
    // The stamps changed only when the database updated them, whatever the update-check switch.
    struct Case {
        bool switchOn;
        bool databaseChanged;
    };
    for (Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << c.switchOn << c.databaseChanged);
        const bool databaseChanged = c.databaseChanged;
        writeStampDatabasePreference(c.switchOn, {});
        DB_ClearUpdatedFlag();
        if (databaseChanged) {
            EXPECT_FALSE(DB_UpdateStamps());
        }
        ASSERT_EQ(DB_IsUpdated(), databaseChanged);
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
        EXPECT_FALSE(DB_IsUpdated());
        EXPECT_EQ(gNowTool, 0);
        EXPECT_EQ(gSelObj, nullptr);
        EXPECT_EQ(undoJob, kUndoNone);
    }
}

// A package made by the stamp storage with one category whose newest stamp is of a known date.
struct CategoryPackage {
    std::string path;
    std::string category;
    double newest = 0; // seconds since 1970
};

CategoryPackage makeCategoryPackage(const std::filesystem::path& folder) {
    CategoryPackage p{(folder / "Line 3 Stamps").string(), {}, 1'700'000'000};
    sqlite3* db = nullptr;
    EXPECT_EQ(sql_open(Package_MakeDBPath(p.path), &db), SQLITE_OK);
    EXPECT_EQ(sql_attach(db, *Package_MakeIndexPath(p.path), db::kIndexSchema), SQLITE_OK);
    EXPECT_EQ(sql_create_favoritetable(db, db::kIndexSchema, db::kCategoryList, false), SQLITE_OK);
    plist::Array stamps, uuids;
    for (int i = 0; i < 3; ++i) {
        const std::string uuid = sql_createUUIDString("");
        stamps.emplace_back(
            plist::Dict{{"uuid", plist::Value(uuid)},
                        {"stampName", plist::Value("C" + std::to_string(1005 + i))},
                        {"M_Day", plist::Value(plist::Date{p.newest - 86'400.0 * i - db::kUnixTo2001})}});
        uuids.emplace_back(uuid);
    }
    EXPECT_EQ(sql_insert_DictStamps(db, db::kStampTable, stamps, false, db::kFormatFirst), SQLITE_DONE);
    const std::uint8_t id[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
    p.category = sql_tablenameFromUUID(id);
    EXPECT_EQ(sql_insert_favorite(db, "IndexDB.Favorite_Root", p.category, "Chips", true), SQLITE_DONE);
    long added = 0;
    sql_appendUUIDArray(db, db::kIndexSchema, p.category, uuids, added);
    sql_close(db);
    return p;
}

// A program saved bound to the package's category, loaded again: the database is asked only with
// the update check on, an older program takes the newer stamps once, and one without the
// database's names is told so.
TEST_F(ProgramCommandsTest, LoadingAProgramBoundToAStampDatabaseChecksItsCategoryWhenTheSwitchIsOn) {
    hooks::Hooks<files::StampDatabaseHooks>::Scoped database;
    database::registerStampDatabase();
    usePreferenceRecord();
    const CategoryPackage package = makeCategoryPackage(root.path());
    const std::string doSync = db::DBAlertMessageOf(11, nullptr, nullptr, nullptr).text;
    const std::string noInfo = db::DBAlertMessageOf(10, nullptr, nullptr, nullptr).text;
    struct Case {
        const char* what;
        bool switchOn;
        bool names;
        double storedAge; // seconds the program's time lies before the category's newest stamp
        bool synced;
        bool toldNoInfo;
    };
    const Case cases[] = {
        {"switch off", false, true, 3600, false, false},
        {"older program", true, true, 3600, true, false},
        {"program as new", true, true, 0, false, false},
        {"no database names", true, false, 3600, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeStampDatabasePreference(c.switchOn, package.path);
        {
            SideScope side(kSideA);
            clearObjHiSpeed();
            makeList(1);
        }
        DB_CurrentInfoClear();
        std::memset(config::bytes() + kConfigDBName, 0, kConfigTextSize);
        std::memset(config::bytes() + kConfigDBCategory, 0, kConfigTextSize);
        config::set<double>(kConfigDBTime, 0);
        if (c.names) DB_SetCurrentInfo("Line 3", package.category.c_str(), package.newest - c.storedAge);
        FSSpec spec{};
        q7n::fm::makeSpec(dir() / "bound", &spec);
        ASSERT_EQ(doSave(reinterpret_cast<WindowRef>(&spec), &spec), 1);

        DB_CurrentInfoClear();
        DB_ClearUpdatedFlag();
        presenter.messages.clear();
        upeddata = 0;
        ASSERT_EQ(app::doOpen(nullptr, &spec), 1);
        const auto shown = [&](const std::string& text) {
            return std::count(presenter.messages.begin(), presenter.messages.end(), text);
        };
        EXPECT_EQ(shown(doSync), c.synced ? 1 : 0);
        EXPECT_EQ(shown(noInfo), c.toldNoInfo ? 1 : 0);
        // The flush after the load took the update: the program changed once.
        EXPECT_EQ(upeddata, c.synced ? 1 : 0);
        EXPECT_FALSE(DB_IsUpdated());
        app::doFlush(nullptr);
        EXPECT_EQ(upeddata, 0);
        EXPECT_EQ(std::string(DB_CurrentDatabaseNamePointer()), c.switchOn && c.names ? "Line 3" : "");
    }
}

// A program loaded after one bound to a database does not carry that database into its save.
TEST_F(ProgramCommandsTest, AProgramLoadedAfterABoundOneSavesNoDatabaseOfItsOwn) {
    hooks::Hooks<files::StampDatabaseHooks>::Scoped database;
    database::registerStampDatabase();
    usePreferenceRecord();
    const CategoryPackage package = makeCategoryPackage(root.path());
    writeStampDatabasePreference(true, package.path);
    {
        SideScope side(kSideA);
        makeList(1);
    }
    DB_SetCurrentInfo("Line 3", package.category.c_str(), package.newest);
    FSSpec bound{};
    q7n::fm::makeSpec(dir() / "bound", &bound);
    ASSERT_EQ(doSave(reinterpret_cast<WindowRef>(&bound), &bound), 1);
    ASSERT_EQ(app::doOpen(nullptr, &bound), 1);
    ASSERT_EQ(std::string(DB_CurrentDatabaseNamePointer()), "Line 3");

    FSSpec plain = writeProgram("plain", 0x00040000, 4);
    ASSERT_EQ(app::doOpen(nullptr, &plain), 1);
    EXPECT_EQ(std::string(DB_CurrentDatabaseNamePointer()), "");
    EXPECT_EQ(DB_CurrentLatestUpdateTime(), 0.0);
    ASSERT_EQ(doSave(reinterpret_cast<WindowRef>(&plain), &plain), 1);
    EXPECT_EQ(config::bytes()[kConfigDBName], 0);
    EXPECT_EQ(config::get<double>(kConfigDBTime), 0.0);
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
