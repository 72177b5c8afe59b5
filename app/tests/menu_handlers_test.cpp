// The menu commands as the operator meets them: the menus of the definition file prepared as at
// start-up, items validated and chosen through the dispatcher. The
// parts of the machine that are not built, the camera and the operator's answers are the only
// things scripted.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/main_keys.h"
#include "app/main_window_controller.h"
#include "app/menu_dispatch.h"
#include "app/menu_handlers.h"
#include "app/menu_model.h"
#include "app/program_commands.h"
#include "app/start_up_list.h"
#include "app/tests/password_typing.h"
#include "app/tests/qt_application.h"
#include "app/unbuilt_port.h"
#include "camera/main_led_panel.h"
#include "checks/learndiff/hist_board.h"
#include "checks/led/panels/bubble_check_window.h"
#include "checks/measure/length_links.h"
#include "editor/boardview/nc_placement.h"
#include "editor/boardview/obj_selection.h"
#include "editor/params/panels/export_stamp_info.h"
#include "files/file_hooks.h"
#include "files/tests/program_fixture.h"
#include "imaging/pixels/pixels.h"
#include "machine/command_channel.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/settings/tests/cleared_preferences.h"
#include "model/settings/user_levels.h"
#include "model/shell_state.h"
#include "model/turns/turn_hooks.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/snapshot_files.h"
#include "platform/qd/view_ports.h"
#include "platform/resources/resources.h"
#include "platform/services/operator_files.h"
#include "platform/system/alert_hook.h"
#include "platform/system/user_defaults.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/sound.h"
#include "teach/nc_import.h"
#include "teach/teach_hooks.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/panels/frame_colour_window.h"
#include "ui/qt/about_window_impl.h"
#include "ui/qt/snapshot_panel_impl.h"
#include "ui/snapshot_panel.h"

namespace q7n::test {
namespace {

using app::MenuItem;

// The menus of the definition file, prepared as at start-up.
class PreparedMenus {
public:
    // A load failure is recorded but does not stop the test: the constructor returns early and no
    // menus are installed, so item() then answers with its fallback. The two localizing passes
    // work on the installed menus and therefore come after install().
    PreparedMenus() {
        std::string error;
        auto definitions = app::loadMenuDefinitions(&error);
        EXPECT_TRUE(definitions) << error;
        if (!definitions) return;
        menus().install(std::move(*definitions));
        menus().mainMenuLocalize();
        menus().mainMenuLocalize2();
    }
    // The menus belong to the program, not to this object, so they are emptied here and the next
    // test prepares its own.
    ~PreparedMenus() { menus().reset(); }
    PreparedMenus(const PreparedMenus&) = delete;
    PreparedMenus& operator=(const PreparedMenus&) = delete;

    // Hands out the program's shared menus, which is why the class cannot be copied: a second
    // owner's destructor would reset the menus while the first still uses them.
    static app::MainMenus& menus() { return app::mainMenus(); }
    // Finds an item by title in the main menu. With no menu or no such title it records a failure
    // that names the title and returns dummy_, so the caller still holds a valid reference and the
    // test runs on to its other checks.
    MenuItem& item(std::string_view title) {
        MenuItem* found = menus().mainMenu() ? app::findItem(*menus().mainMenu(), title) : nullptr;
        EXPECT_NE(found, nullptr) << title;
        return found ? *found : dummy_;
    }

private:
    MenuItem dummy_;
};

// --- Validation ---------------------------------------------------------------------------------

class MenuValidation : public ::testing::Test {
protected:
    // The level is read before it is overwritten, so that TearDown can give it back. The tests
    // start from level 2 with both change counters at 0, which makes "Save" a disabled item until
    // a test raises upeddata.
    void SetUp() override {
        ensureApplication();
        savedLevel = getUserLevel();
        setUserLevel(2);
        upeddata = 0;
        upedconfig = 0;
    }
    void TearDown() override {
        setUserLevel(savedLevel);
        upeddata = 0;
        upedconfig = 0;
    }

    // Declared before the menus on purpose: members are built in this order, so the menus are
    // prepared while the cleared preference record is already in place, and they are gone again
    // before the record is given back.
    ClearedPreferenceRecord preferences;
    PreparedMenus menus;
    long savedLevel = 0;
};

// One row of the validation table: the state to set up, the item to ask about and the answer
// expected. An empty state means that the row makes no claim about the check mark.
struct ValidationCase {
    const char* what;
    SInt32 layout;            // the next start's window layout
    long level;               // the user level
    short modified;           // the objects' change counter
    const char* title;        // the item validated
    bool enabled;             // the validator's answer
    std::optional<int> state; // the check mark, where it matters
};

// The layout is a set of bits, so several items can be marked at once: 5 is 1 + 4, which checks
// and disables both SXGA (1) and UXGA (4) and leaves FHD (8) free. VGA stands for no bit at all
// and is marked at 0. The levels in the rows are 0 supervisor, 1 operator and 2 programmer.
const ValidationCase kValidationCases[] = {
    {"an unchanged program", 0, 2, 0, "Save", false, {}},
    {"a changed program", 0, 2, 1, "Save", true, {}},
    {"Save As of an unchanged program", 0, 2, 0, "Save As...", true, {}},
    {"Save As of a changed program", 0, 2, 1, "Save As...", true, {}},
    {"layout 0", 0, 2, 0, "VGA", false, 1},
    {"layout 0", 0, 2, 0, "SXGA", true, 0},
    {"layout 0", 0, 2, 0, "QXGA", true, 0},
    {"layout 5", 5, 2, 0, "SXGA", false, 1},
    {"layout 5", 5, 2, 0, "UXGA", false, 1},
    {"layout 5", 5, 2, 0, "VGA", true, 0},
    {"layout 5", 5, 2, 0, "FHD", true, 0},
    {"layout 32", 32, 2, 0, "QXGA", false, 1},
    {"layout 32", 32, 2, 0, "5M", true, 0},
    {"operator level", 0, 1, 0, "Operator mode", false, 1},
    {"operator level", 0, 1, 0, "Programmer mode", true, 0},
    {"programmer level", 0, 2, 0, "Operator mode", true, 0},
    {"programmer level", 0, 2, 0, "Programmer mode", false, 1},
    {"supervisor level", 0, 0, 0, "Supervisor mode", false, 1},
};

// Each row writes the three inputs anew, so no row depends on what the one before it left behind.
TEST_F(MenuValidation, ItemsAreEnabledAndCheckedByTheProgramsState) {
    for (const ValidationCase& c : kValidationCases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.title);
        prefs::write<SInt32>(kPrefDisplayFlags, c.layout);
        setUserLevel(c.level);
        upeddata = c.modified;
        MenuItem& item = menus.item(c.title);
        // The expected marks are 0 or 1, so -1 shows up a validator that never wrote the mark;
        // without it a value left by an earlier row could pass.
        item.state = -1;
        EXPECT_EQ(menus.menus().validateMenuItem(item), c.enabled);
        if (c.state) {
            EXPECT_EQ(item.state, *c.state);
        }
    }
}

TEST_F(MenuValidation, ALayoutItemChoosesTheNextStartsLayoutAlone) {
    const std::pair<const char*, SInt32> layouts[] = {{"SXGA", 1},  {"UXGA", 4}, {"FHD", 8}, {"FHD2", 16},
                                                      {"QXGA", 32}, {"5M", 64},  {"VGA", 0}};
    // Starting from 5, with two layouts marked, tells replacing from combining: choosing SXGA must
    // leave exactly 1, where adding its bit would leave 5 and toggling it would leave 4. VGA comes
    // last in the list so that its 0 has to overwrite the 64 of 5M.
    prefs::write<SInt32>(kPrefDisplayFlags, 5);
    for (const auto& [title, value] : layouts) {
        menus.menus().mainMenuAction(menus.item(title));
        EXPECT_EQ(prefs::read<SInt32>(kPrefDisplayFlags), value) << title;
        // Chosen, the item is checked and disabled; every other layout item is enabled.
        for (const auto& [other, otherValue] : layouts) {
            // The item is validated right after the choice and without a new start, so the marks
            // must follow the stored preference and not the layout the program is running with.
            MenuItem& item = menus.item(other);
            EXPECT_EQ(menus.menus().validateMenuItem(item), otherValue != value)
                << title << " then " << other;
            EXPECT_EQ(item.state, otherValue == value ? 1 : 0) << title << " then " << other;
        }
    }
}

TEST_F(MenuValidation, TheTenMachineToolsAreNeverEnabled) {
    // Whatever the level and the machine, validation never enables them.
    for (long level : {0L, 1L, 2L}) {
        setUserLevel(level);
        for (const char* title :
             {"Calibrate Pixel/cm", "UpdateDistortion", "NewDistortion", "CheckDistortion",
              "Pixel/cm coarse setting", "Test Report", "AOI Configuration", "AOI Test Report",
              "Use Stamp Picture", "Conveyer operation"})
            EXPECT_FALSE(menus.menus().validateMenuItem(menus.item(title))) << title << " at level " << level;
    }
}

TEST_F(MenuValidation, TheOwnLevelIsCheckedAndDisabled) {
    setUserLevel(1);
    MenuItem& item = menus.item("Operator mode");
    EXPECT_FALSE(menus.menus().validateMenuItem(item));
    EXPECT_EQ(item.state, 1);
}

TEST_F(MenuValidation, ValidationPerformsNothing) {
    // Validating "Shut Down" neither quits nor asks; validating "Save" writes nothing.
    const SInt16 quit = gQuit;
    // "Save" is disabled for an unchanged program, so the counter is raised first. It must still
    // be 1 at the end, since a save carried out by mistake would be expected to change it.
    upeddata = 1;
    EXPECT_TRUE(menus.menus().validateMenuItem(menus.item("Shut Down")));
    EXPECT_TRUE(menus.menus().validateMenuItem(menus.item("Save")));
    EXPECT_EQ(gQuit, quit);
    EXPECT_EQ(upeddata, 1);
}

TEST_F(MenuValidation, MatrixCopyTitleFollowsTheSelection) {
    MenuItem& item = menus.item("Matrix Copy into Cells");
    EXPECT_FALSE(menus.menus().validateMenuItem(item)) << "no selection and no active cell";
    // The expected title is the localized text from the table, or the English one where the table
    // has no entry, so the test holds in either language.
    EXPECT_EQ(
        item.title,
        res::localizedString("Matrix Copy into Cells", "MainWinQ7N").value_or("Matrix Copy into Cells"));
}

TEST(MenuCommandTables, EveryTitleIsRoutedAndKnownToOneHandlerOnly) {
    // The titles the dispatcher routes are gathered from its three lists. A handler's row outside
    // this union could never be chosen, however complete its action is.
    std::set<std::string_view> routed(app::kHandledTitles.begin(), app::kHandledTitles.end());
    routed.insert(app::kEditTitles.begin(), app::kEditTitles.end());
    routed.insert(app::kSecondMenuTitles.begin(), app::kSecondMenuTitles.end());
    std::map<std::string_view, int> owner;
    for (int handler = 0; handler < 9; ++handler) {
        for (const app::MenuCommandRow& row : app::menuCommandTable(handler)) {
            EXPECT_TRUE(routed.count(row.title)) << row.title << " never reaches the dispatcher";
            // emplace keeps the first owner when the title is already present and reports fresh as
            // false, so the message can name both handlers that claim it.
            const auto [it, fresh] = owner.emplace(row.title, handler);
            EXPECT_TRUE(fresh) << row.title << " is known to handlers " << it->second << " and " << handler;
            EXPECT_NE(row.action, nullptr) << row.title;
        }
    }
    EXPECT_TRUE(app::menuCommandTable(8).empty()) << "the second menu's edit entries reach the edit handler";
    // Guards the loop above against passing for nothing: with every table empty no row would be
    // checked, and this line would fail.
    EXPECT_EQ(owner.count("QXGA"), 1u);
}

// Only the visible title is filled in here, and the nine handlers still decline the item. They
// must therefore recognise an item by something other than the title shown, which localizing may
// change.
TEST(MenuCommandTables, AnItemWithoutEnglishTitleIsRecognisedByNoHandler) {
    MenuItem item;
    item.title = "Save";
    for (auto* handler : {app::fileMenuAction, app::editMenuAction, app::settingMenuAction,
                          app::stampMenuAction, app::windowMenuAction, app::zoomMenuAction,
                          app::helpMenuAction, app::fileMenuAction2, app::editMenuAction2})
        EXPECT_FALSE(handler(item));
}

// --- Actions ------------------------------------------------------------------------------------

class MenuActions : public ProgramTest {
protected:
    // The order matters. Start-up registration fills the program's hooks first, and the test's
    // sound and camera hooks are set afterwards so that they stay in force. The menus are prepared
    // last, with the preference record and the hooks already in place.
    void SetUp() override {
        ProgramTest::SetUp();
        ensureApplication();
        usePreferenceRecord();
        app::registerStartUp();
        // Takes the place of the operator at the alerts: it collects the messages, and a test can
        // set the answer it gives.
        answers = std::make_unique<RecordingPresenter>();
        savedLevel = getUserLevel();
        hooks::Hooks<SoundHooks>::get().playAlertSound = [this] { ++beeps; };
        // The camera takes no pictures here; the view is a fixed 1000 x 1000 screen.
        model::turnHooks().captureObject = [](WindowPtr, OBJ**) { return true; };
        ::tvRect = Rect{0, 0, 1000, 1000};
        menus.emplace();
    }
    // Selection and undo are cleared before the base class takes the program down, because both
    // refer to its objects. The import mark goes back to 0 so that a test which set it does not
    // leave the next one with imports refused.
    void TearDown() override {
        menus.reset();
        boardview::resetSelObj();
        clearUndo(nullptr);
        myConfig[kConfigNCImport] = 0;
        setUserLevel(savedLevel);
        input::inputState().allReleased();
        answers.reset();
        ProgramTest::TearDown();
    }
    // Sends the item straight to the dispatcher without asking the validator first. A test that
    // cares whether the item is enabled calls validateMenuItem itself.
    void choose(std::string_view title) { app::mainMenus().mainMenuAction(menus->item(title)); }
    // Looks for the numbered alert text as a part of each recorded message, since a message may
    // carry more than that text. The pair must name an existing text: an empty one would be found
    // in whatever message was recorded.
    bool shown(short list, short index) const {
        const std::string text = alerts::numberedText(list, index);
        for (const std::string& m : answers->messages)
            if (m.find(text) != std::string::npos) return true;
        return false;
    }
    // An object of side A with a rectangle and a stamp number.
    static OBJ** place(Rect r, SInt16 stamp) {
        // The new object joins the list of the side that is current when newObj runs, so side A is
        // made current for the length of this function, whatever side the test is on.
        SideScope side(kSideA);
        OBJ** o = newObj();
        (**o).rect = r;
        (**o).stampNo = stamp;
        return o;
    }

    // These members exist before SetUp runs and are destroyed after TearDown, so they keep the
    // hooks as they were before the fixture changed them and put them back last.
    hooks::Hooks<app::LinePort>::Scoped lineScope;
    hooks::Hooks<SoundHooks>::Scoped soundScope;
    hooks::Hooks<model::TurnHooks>::Scoped turnScope;
    // Given its own present value, the rectangle does not change here; the member only remembers
    // it, and SetUp then writes the 1000 x 1000 screen. The main window's port below is kept in
    // the same way.
    q7n::test::ScopedValue<Rect> viewScope{::tvRect, ::tvRect};
    hooks::Hooks<files::PanelFileHooks>::Scoped panelScope;
    hooks::Hooks<qd::MainWindowHooks>::Scoped mainWindowScope;
    ScopedValue<qd::MainWindowPort> mainWindowPort{qd::gMainWindowPort, qd::gMainWindowPort};
    std::unique_ptr<RecordingPresenter> answers;
    // Optional because fixture members are built before SetUp, which is too early: the menus need
    // the registered hooks and the preference record. Until emplace() it is empty, so choose()
    // cannot be used before SetUp has finished.
    std::optional<PreparedMenus> menus;
    long savedLevel = 0;
    int beeps = 0;
};

TEST_F(MenuActions, RotateStampOnAnObjectOfNoStampBeepsAndClearsTheSelection) {
    OBJ** o = place(Rect{100, 100, 140, 180}, 0);
    boardview::selObj(o);
    ASSERT_EQ(gSelObj, o);
    const Rect before = (**o).rect;
    choose("Rotate Stamp");
    EXPECT_EQ(beeps, 1);
    // The selection is held in two places, the pointer and the object's own flag, and both must be
    // cleared.
    EXPECT_EQ(gSelObj, nullptr);
    EXPECT_EQ((**o).flags & kObjFlagSelected, 0u);
    EXPECT_EQ((**o).rect.right - (**o).rect.left, before.right - before.left) << "nothing turned";
}

TEST_F(MenuActions, RotateStampTurnsEveryObjectOfTheStamp) {
    // The objects placed below refer to their stamps by number, so stamps 1 and 2 must exist on
    // the stamp side before the command runs.
    for (SInt16 number : {SInt16(1), SInt16(2)}) {
        SideScope side(kSideStamp);
        OBJ** stamp = newObj();
        (**stamp).rect = Rect{0, 0, 40, 80};
        (**stamp).stampNo = number;
    }
    OBJ** a = place(Rect{100, 100, 140, 180}, 1);
    OBJ** b = place(Rect{300, 300, 320, 360}, 1);
    OBJ** other = place(Rect{500, 500, 520, 560}, 2);
    boardview::selObj(a);
    ASSERT_EQ(gSelObj, a);
    ASSERT_EQ((**a).stampNo, 1);
    choose("Rotate Stamp");
    EXPECT_TRUE(answers->messages.empty()) << "the turned objects stay in view";
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(gSelObj, nullptr);
    // 80 wide and 40 high turned to 40 wide and 80 high; the other stamp's object keeps its shape.
    EXPECT_EQ((**a).rect.right - (**a).rect.left, 40);
    // This object was never selected; it turns because it carries stamp number 1 like the selected
    // one. It was 60 wide and 20 high, so its width becomes 20.
    EXPECT_EQ((**b).rect.right - (**b).rect.left, 20);
    EXPECT_EQ((**other).rect.right - (**other).rect.left, 60);
}

TEST_F(MenuActions, ImportingOverUncombinedNCDataIsRefused) {
    // The operator picks a standard-palette file and confirms the position edit window: the
    // import arranges the cells itself, so the program is marked but the NC data stays
    // combinable.
    TempRoot importRoot;
    const std::filesystem::path file = importRoot.path() / "standard_palette_pos_1";
    {
        // Binary mode writes the bytes as they stand, and the lines of this file end in carriage
        // returns.
        std::ofstream out(file, std::ios::binary);
        out << "$PALETTE\rX1000Y2000\rX3000Y4000\r*\r";
    }
    int imports = 0;
    // The count goes up before the file is handed over, so it tells how often the command asked
    // for a file at all. A count of 0 after the first choice shows that the refusal comes before
    // the operator is asked for one.
    hooks::Hooks<files::PanelFileHooks>::get().selectFile = [&](FSSpec* chosen, short) {
        ++imports;
        return fm::makeSpec(file, chosen) == noErr;
    };
    hooks::Hooks<teach::TeachHooks>::Scoped windowScope;
    teach::teachHooks().open_NCPosEdit_Win = [](Handle) { return short(1); };
    // The mark of an import whose cells are not yet combined. While it is set the command must
    // show text 40 of list 128 and leave the change counter at 0.
    myConfig[kConfigNCImport] = 1;
    upeddata = 0;
    choose("Import Data File");
    EXPECT_TRUE(shown(128, 40));
    EXPECT_EQ(imports, 0);
    EXPECT_EQ(upeddata, 0);
    // Once the cells are combined the import runs and marks the program.
    myConfig[kConfigNCImport] = 0;
    choose("Import Data File");
    EXPECT_EQ(imports, 1);
    EXPECT_NE(upeddata, 0);
    EXPECT_EQ(myConfig[kConfigNCImport], 0) << "the palette arranged the cells itself";
    EXPECT_EQ(::gAutoDealed, 0) << "read and cleared by the command";
}

// After an import every chip sits in a field of its own; combining arranges a plain side and
// clears the import's mark, a side with an NC object left is offered the partial arrangement,
// and a side of NC objects only cannot be combined.
TEST_F(MenuActions, CombineCellsAfterImportArrangesThePlainSide) {
    // The expectations differ in what happens to the import mark. Arranging the plain side clears
    // it; the partial arrangement joins the other chips but keeps it, because an NC object is
    // still open; a side of NC objects only keeps it too and reports an error.
    struct Case {
        const char* what;
        int ncObjects; // of four chips, the first ones not joined to a stamp yet
        bool combined;
        std::size_t questions;
        bool error;
    } cases[] = {
        {"plain side", 0, true, 0, false},
        {"one NC object left: Ok arranges the others", 1, false, 1, false},
        {"NC objects only", 4, false, 0, true},
    };
    prefs::write<SInt32>(kPrefResolution, 500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset comes before the mark is set and the chips are placed, so each case has four
        // chips of its own and nothing from the case before.
        model::resetProgramState();
        answers->messages.clear();
        answers->answer = 1; // "Ok"
        myConfig[kConfigNCImport] = 1;
        std::vector<OBJ**> chips;
        // The chips share one rectangle but have moveX 20000, 20200, 20400 and 20600, so before
        // combining each has a field position of its own. The flag set on the first ncObjects
        // chips marks those not joined to a stamp yet.
        for (int i = 0; i < 4; ++i) {
            OBJ** o = place(Rect{480, 480, 500, 520}, SInt16(i + 1));
            (**o).moveX = 20000 + 200 * i;
            (**o).moveY = 30000;
            if (i < c.ncObjects) (**o).flags |= kObjFlagPlacementPoint;
            chips.push_back(o);
        }
        choose("Combine Cells After Import");
        // Collects the field positions of the unflagged chips. With one NC object the three others
        // start at 20200, 20400 and 20600 and must end in a single value; with four the set stays
        // empty, which is why the size is not checked then.
        std::set<long> points;
        for (OBJ** o : chips)
            if (!((**o).flags & kObjFlagPlacementPoint)) points.insert(long((**o).moveX));
        EXPECT_EQ(myConfig[kConfigNCImport], c.combined ? 0 : 1);
        if (c.ncObjects < 4) {
            EXPECT_EQ(points.size(), 1u) << "the placed chips share one field";
        }
        // The partial case and the refused case both end with exactly one message, 1 + 0 and 0 +
        // 1, so the count cannot tell them apart. The check for text 1 of list 128 below does.
        EXPECT_EQ(answers->messages.size(), c.questions + (c.error ? 1 : 0));
        EXPECT_EQ(shown(128, 1), c.error);
    }
}

// "Object Frame" opens the frame colour settings window through the board view's port; what
// the operator changes there reaches the preference record when he presses OK.
TEST_F(MenuActions, ObjectFrameOpensTheFrameColourWindow) {
    prefs::record()->framecolor.pensize = 2;
    const SInt32 counter = prefs::read<SInt32>(kPrefUpdateFlag);
    bool shown = false;
    // choose() does not return until the operator is done with the window, so the answer must come
    // from a timer started beforehand and served while the window is up. A tick that finds the
    // window hidden does nothing and waits for the next.
    QTimer operatorHand;
    operatorHand.setInterval(10);
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        QWidget* window = ui::sharedMyFColor()->window();
        if (!window->isVisible()) return;
        shown = true;
        // Stopped before the clicks, so that no later tick can press the buttons a second time.
        operatorHand.stop();
        // The order is that of the operator: tag 7 takes the pen size from 2 to 3, then tag 1 is
        // OK. Pressed the other way round, OK would come before the change.
        for (const int tag : {7, 1})
            for (auto* button : window->findChildren<QPushButton*>())
                if (button->property("tag").toInt() == tag) button->click();
    });
    operatorHand.start();
    choose("Object Frame");
    EXPECT_TRUE(shown);
    EXPECT_EQ(prefs::record()->framecolor.pensize, 3);
    EXPECT_EQ(prefs::read<SInt32>(kPrefUpdateFlag), counter + 1);
}

TEST_F(MenuActions, MainLEDControlWindowOpensTheMainLEDPanel) {
    const ScopedValue<UInt8> noSending(gSendCommand, 0);
    // Written before the panel opens, because the panel takes its starting level from this
    // preference; the 170 must come back from level() below.
    prefs::write<SInt32>(kPrefWLEDSysLevel, 170);
    choose("Main LED control window");
    ASSERT_TRUE(camera::isOpenMainLEDPanel());
    camera::VuzoMAIN_LED* panel = camera::VuzoMAIN_LED::sharedControllerIfMade();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->kindOfLED(), 0);
    EXPECT_EQ(panel->level(), 170);
    auto* window = dynamic_cast<QWidget*>(panel->mWindow());
    ASSERT_NE(window, nullptr) << "the running application makes the panel";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->objectName(), QStringLiteral("VuzoMAIN_LED"));
    // The panel is shared and would outlive the test, so it is released here and a later test does
    // not find it already open.
    camera::VuzoMAIN_LED::releaseSharedController();
}

TEST_F(MenuActions, LengthMeasurementSettingTogglesTheLinkEditModeAndItsCheckMark) {
    const ScopedValue<Boolean> mode(isLinkEdit, Boolean(false));
    constexpr std::string_view kTitle = "Length Measurement Setting";
    choose(kTitle);
    EXPECT_TRUE(isLinkEdit);
    // No validation has run since the choice, so the action itself must have set the check mark.
    EXPECT_EQ(menus->item(kTitle).state, 1);
    // The switch alone is not enough: the mode counts as active only while the main mode is 0. The
    // comparison holds for either main mode, so the test need not set one.
    EXPECT_EQ(isLinkEditMode(), GetMainMode() == 0) << "counted only in the main window's plain mode";
    choose(kTitle);
    EXPECT_FALSE(isLinkEdit);
    EXPECT_FALSE(isLinkEditMode());
    EXPECT_EQ(menus->item(kTitle).state, 0);
}

TEST_F(MenuActions, ActiveHistSamplingOnlySwitchesSamplingOn) {
    // Switching on clears the count of pool clears; an item that switches nothing keeps it.
    const ScopedValue<UInt8> sampling(learndiff::gHistSampling, UInt8(1));
    const ScopedValue<long> clears(learndiff::gHistSamplingCount, 3L);
    choose("Active Hist Sampling");
    EXPECT_EQ(learndiff::gHistSampling, 1);
    EXPECT_EQ(learndiff::gHistSamplingCount, 3) << "already on: not switched again";
    learndiff::gHistSampling = 0;
    choose("Active Hist Sampling");
    EXPECT_EQ(learndiff::gHistSampling, 1);
    EXPECT_EQ(learndiff::gHistSamplingCount, 0);
    // A count other than 0 is needed here, since after the clearing above a further clearing would
    // go unnoticed.
    learndiff::gHistSamplingCount = 5;
    choose("Active Hist Sampling");
    EXPECT_EQ(learndiff::gHistSampling, 1) << "chosen again it stays on";
    EXPECT_EQ(learndiff::gHistSamplingCount, 5);
}

TEST_F(MenuActions, ARefusedPasswordLeavesTheLevelButTheOperatorsWindowStaysFixed) {
    // No operator password is set up yet: entering operator mode asks for a new one, and the
    // operator cancels.
    const ScopedValue<std::filesystem::path> store(gProtectPasswordFile, dir() / "no-passwords");
    // The controller is declared before the scoped pointer to it, so the global pointer is put
    // back before the controller is destroyed.
    app::WinQ7NController controller("VGA");
    ASSERT_TRUE(controller.loadWindowOnly());
    const ScopedValue<app::WinQ7NController*> shownController(myMainWinQ7N, &controller);
    // Gives gMainWin an address that is not null and belongs to no window. The scoped value below
    // is declared after it and so lets go of the address first.
    char standIn = 0;
    const ScopedValue<WindowRef> window(gMainWin, reinterpret_cast<WindowRef>(&standIn));
    std::vector<SInt32> told;
    app::linePort().RemoteControl_SendPacketNoWait = [&](UInt16, SInt32 value, const void*, SInt32) {
        told.push_back(value);
        return OSErr(0);
    };
    struct Case {
        long level;
        bool movableAfter;
    };
    // In both cases the password is refused and the level stays, but the window ends up as the
    // level in force demands: fixed at level 1, movable at level 2. It is made movable before each
    // choice, so a fixed window afterwards is the command's work.
    for (const Case c : {Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.level);
        setUserLevel(c.level);
        controller.setMovable(true);
        PasswordOperator atThePanel;
        // The cancelled answer must be waiting before the item is chosen, because the prompt comes
        // up and is answered while the command runs.
        atThePanel.answer(1, nullptr);
        choose("Operator mode");
        EXPECT_EQ(atThePanel.prompts(), 1);
        EXPECT_EQ(getUserLevel(), c.level);
        EXPECT_EQ(controller.isMovable(), c.movableAfter);
    }
    EXPECT_TRUE(told.empty()) << "the remote link hears of no change";
}

TEST_F(MenuActions, TheLevelTitlesChangeLevelMenuBarAndWindowTogether) {
    // An operator password is set up: entering operator mode asks only the caution.
    const ScopedValue<std::filesystem::path> store(gProtectPasswordFile, dir() / "passwords");
    const TestMasterPassword master;
    ASSERT_EQ(putMyPassWord("operator-word", 1), 1);
    app::WinQ7NController controller("VGA");
    ASSERT_TRUE(controller.loadWindowOnly());
    const ScopedValue<app::WinQ7NController*> shownController(myMainWinQ7N, &controller);
    char standIn = 0;
    const ScopedValue<WindowRef> window(gMainWin, reinterpret_cast<WindowRef>(&standIn));
    std::vector<std::pair<UInt16, SInt32>> told;
    app::linePort().RemoteControl_SendPacketNoWait = [&](UInt16 type, SInt32 value, const void*, SInt32) {
        told.emplace_back(type, value);
        return OSErr(0);
    };
    setUserLevel(2);
    // Read after setUserLevel, so that the single step expected below is counted from the command
    // alone.
    const SInt32 changes = prefs::updateFlag();
    choose("Operator mode");
    EXPECT_TRUE(shown(129, 22));
    EXPECT_EQ(getUserLevel(), 1);
    // Holds the level that was left, 2, and not the one entered.
    EXPECT_EQ(gLastProtectMode, 2);
    EXPECT_FALSE(controller.isMovable());
    EXPECT_TRUE(app::mainMenus().menuBarHidden());
    EXPECT_EQ(prefs::updateFlag(), changes + 1);
    choose("Programmer mode");
    EXPECT_EQ(getUserLevel(), 2);
    EXPECT_TRUE(controller.isMovable());
    // One packet for each change, in the order of the choices: both of type 9, with value 10 for
    // the operator level and 11 for the programmer level.
    EXPECT_EQ(told, (std::vector<std::pair<UInt16, SInt32>>{{9, 10}, {9, 11}}));
    // The menu bar's state and the last level are not put back by name in the fixture's TearDown,
    // so the test restores them itself.
    app::mainMenus().SetMenuBar_Vuzo(0);
    gLastProtectMode = 0;
}

// The object has no stamp, which makes "Rotate Stamp" beep, yet "Rotate Right" turns it: 80 wide
// and 40 high becomes 40 wide.
TEST_F(MenuActions, RotateRightThenUndoRestoresTheObject) {
    OBJ** o = place(Rect{100, 100, 140, 180}, 0);
    boardview::selObj(o);
    const Rect before = (**o).rect;
    upeddata = 0;
    choose("Rotate Right");
    ASSERT_EQ((**o).rect.right - (**o).rect.left, 40) << "turned a quarter";
    EXPECT_TRUE(app::mainMenus().validateMenuItem(menus->item("Undo")));
    choose("Undo");
    // The object is fetched anew from the head of the list, because undo may put back another
    // object than the one o refers to.
    OBJ** restored = getHeadObj();
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ((**restored).rect.top, before.top);
    EXPECT_EQ((**restored).rect.left, before.left);
    EXPECT_EQ((**restored).rect.bottom, before.bottom);
    EXPECT_EQ((**restored).rect.right, before.right);
}

TEST_F(MenuActions, SaveImageWritesTheTVRectangleOfTheMainWindow) {
    // The main window's port: the TV rectangle's top-left pixel red, the rest white.
    const Rect portBounds{0, 0, 700, 1000};
    GWorldPtr port = nullptr;
    ASSERT_EQ(NewGWorld(&port, 32, &portBounds, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(port);
    for (int v = 0; v < 700; ++v)
        for (int h = 0; h < 1000; ++h) store32(pixelAddress(pm, h, v), 0xFFFFFFFFu);
    // Top 20, left 30, bottom 500 and right 670 make a picture 640 wide and 480 high, smaller than
    // the port, so saving the whole port would give the wrong size.
    const ScopedValue<Rect> tv(tvRect, Rect{20, 30, 500, 670});
    // The red pixel lies at column 30, row 20, which is the rectangle's corner and so pixel (0, 0)
    // of the file. Its white neighbour at (1, 0) shows that the cut is not off by a column.
    store32(pixelAddress(pm, 30, 20), 0xFFFF0000u);
    char standIn = 0;
    const ScopedValue<WindowRef> window(gMainWin, reinterpret_cast<WindowRef>(&standIn));
    qd::gMainWindowPort = qd::MainWindowPort{gMainWin, port};
    // The operator saves the picture as a PNG file (format 4) into the test's folder; the panel's
    // choices it remembers are given back afterwards.
    struct KeepSnapshotChoices {
        // Both choices are read when the struct is built, before the panel can change them. The
        // destructor writes an old value back, and removes the key where there was none, so the
        // absence of a choice is restored as well.
        std::optional<plist::Value> name = UserDefaults::standard().object(qd::kSnapFileNameKey);
        std::optional<plist::Value> type = UserDefaults::standard().object(qd::kSnapFileTypeKey);
        ~KeepSnapshotChoices() {
            for (const auto& [key, value] :
                 {std::pair{qd::kSnapFileNameKey, name}, std::pair{qd::kSnapFileTypeKey, type}})
                value ? UserDefaults::standard().set(key, *value) : UserDefaults::standard().remove(key);
        }
    } keepChoices;
    // The toolkit's save panel, as the application registers it at start-up.
    struct QtSnapshots {
        // True only when no save panel is registered yet. The destructor then takes back just what
        // this struct added and leaves an earlier registration alone.
        bool registered = !hooks::Hooks<qd::SnapshotHooks>::get().savePanel.isSet();
        QtSnapshots() {
            if (registered) ui::registerQtSnapshots();
        }
        ~QtSnapshots() {
            if (registered) ui::unregisterQtSnapshots();
        }
    } snapshots;
    const std::filesystem::path folder = root.path() / "pictures";
    std::filesystem::create_directories(folder);
    bool offered = false;
    // The save panel holds up choose() until it is answered, so the answer is scheduled first. If
    // no panel is open when the timer fires, offered stays false and the test fails at that check.
    QTimer operatorAnswers;
    operatorAnswers.setSingleShot(true);
    QObject::connect(&operatorAnswers, &QTimer::timeout, [&] {
        QFileDialog* dialog = ui::openSnapshotPanel();
        if (dialog == nullptr) return;
        offered = true;
        dialog->findChild<QComboBox*>("snapshotFormat")->setCurrentIndex(4);
        dialog->setDirectory(QString::fromStdString(folder.string()));
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QStringLiteral("view.png"));
        // QFileDialog keeps accept() protected, so it is called by name; the direct connection
        // runs it before this line returns.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    operatorAnswers.start(50);
    choose("Save image");
    // Done before the first ASSERT, which could leave the function early and leak the port. The
    // checks below read the saved file and no longer need it.
    DisposeGWorld(port);
    ASSERT_TRUE(offered);
    const QImage saved(QString::fromStdString((folder / "view.png").string()));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(640, 480));
    EXPECT_EQ(saved.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(saved.pixel(1, 0), qRgb(255, 255, 255));
}

TEST_F(MenuActions, AboutOpensTheAboutWindowAndAClickOnItClosesIt) {
    choose("About Q7N ...");
    ui::AboutVuzo* panel = ui::AboutVuzo::shared();
    ASSERT_NE(panel, nullptr);
    // The guarded pointer turns null when the window is destroyed, so the last check can tell a
    // deleted window from one that is merely hidden.
    QPointer<ui::AboutWindow> window = panel->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    QWidget* picture = window->childAt(QPoint(40, 40));
    ASSERT_NE(picture, nullptr);
    QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(ui::AboutVuzo::shared(), nullptr);
    // The shared pointer is cleared at once, but the window itself is only marked for deletion. No
    // event loop is running here, so the deferred deletion has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

TEST_F(MenuActions, LedCheckWindowOpensForTheSelectedLedPackageOnly) {
    // An object of another kind shows that a selection alone does not enable the item; its kind
    // decides. The same item is then validated again with the LED package selected.
    OBJ** other = newObj();
    (**other).kind = 25;
    OBJ** led = newObj();
    (**led).kind = kKindLEDPackage;
    (**led).rect = Rect{100, 100, 160, 130};
    MenuItem& item = menus->item("LED Check Window");
    boardview::selObj(other);
    EXPECT_FALSE(app::mainMenus().validateMenuItem(item));
    boardview::selObj(led);
    ASSERT_TRUE(app::mainMenus().validateMenuItem(item));
    choose("LED Check Window");
    led::BubbleCheckVuzo* window = led::BubbleCheckVuzo::sharedController();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->targetOh, led);
    // The window is shared and keeps the selected object as its target, so it is discarded before
    // TearDown takes the program's objects away.
    led::BubbleCheckVuzo::discardSharedController();
}

TEST_F(MenuActions, StampInformationOpensTheStampInformationWindow) {
    place(Rect{100, 100, 140, 180}, 0);
    {
        // The inner block ends the stamp side before the item is validated and chosen. The stamp
        // made here is the one row expected in the table; the object on side A adds none.
        SideScope side(kSideStamp);
        (**newObj()).stampNo = 4;
    }
    MenuItem& item = menus->item("Stamp information");
    ASSERT_TRUE(app::mainMenus().validateMenuItem(item));
    ASSERT_EQ(params::gExportStampInfo, nullptr);
    choose("Stamp information");
    QPointer<params::ExportStampInfo> window = params::gExportStampInfo;
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "information of stamps");
    EXPECT_EQ(window->tableView()->rowCount(), 1);
    window->close();
    // Closing clears the global pointer at once, so the item could open a new window straight
    // away. The old widget goes only when the deferred deletion below is delivered.
    EXPECT_EQ(params::gExportStampInfo, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

} // namespace
} // namespace q7n::test
