// The cell buttons of the VGA main window, offscreen, drawing the real overview map and showing
// the real alerts to a scripted operator; what the subsystems not built yet were asked is recorded.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/cell_buttons.h"
#include "app/command_row.h"
#include "app/main_keys.h"
#include "app/main_my_view.h"
#include "app/main_window_controller.h"
#include "app/main_window_shell_steps.h"
#include "app/menu_bar.h"
#include "app/menu_dispatch.h"
#include "app/menu_model.h"
#include "app/ports_auto_deal.h"
#include "app/tests/qt_application.h"
#include "editor/boardview/cell_capture.h"
#include "editor/boardview/cell_map.h"
#include "editor/boardview/nc_placement.h"
#include "editor/tools/edit/auto_deal.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/obj_record.h"
#include "model/objects/undo.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "platform/log/model_access.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/pictures.h"
#include "platform/system/alert_hook.h"
#include "platform/system/memory_budget.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/handle_arena.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/tests/scripted_presenter.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/main_window.h"

namespace q7n::app {
namespace {

// Pressed only in the optimization test. TearDown releases it too, so a test that ends early
// cannot leave the key held for the next one.
constexpr int kOptionKeyCode = 58;
// Each colour is strong in one channel (200) and weak in the other two (48). The gap of 152 is far
// more than the tolerance of 24 used when previews are compared, so rounding in a 16-bit picture
// cannot make one colour pass for another.
const QColor kRed(200, 48, 48), kGreen(48, 200, 48), kBlue(48, 48, 200);

// While it lives the guarded allocations of the object store find no free memory: a budget with
// all of it resident, and no spare arena chunks to fall back on.
class NoFreeMemory {
public:
    NoFreeMemory() {
        HandleArena::releaseSpares();
        constexpr std::int64_t kBudget = std::int64_t(1) << 42;
        memory::setBudget(kBudget);
        memory::setMemorySource([] {
            return std::optional<memory::ProcessMemory>(
                memory::ProcessMemory{std::uint64_t(kBudget), std::uint64_t(kBudget)});
        });
    }
    ~NoFreeMemory() {
        memory::setMemorySource(nullptr);
        memory::setBudget(0);
    }
    NoFreeMemory(const NoFreeMemory&) = delete;
    NoFreeMemory& operator=(const NoFreeMemory&) = delete;
};

class CellButtonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApplication();
        model::resetProgramState();
        savedPrefs = gPreH;
        gPreH = NewHandleClear(long(kPrefersSize));
        prefs::write<SInt32>(kPrefResolution, 500);
        ::tvRect = Rect{0, 0, 480, 640};
        hooks::Hooks<ui::AlertHooks>::get().runModal = ui::headlessRunModal;
        savedFrame = dropsPicFrame;
        dropsPicFrame = Rect{10, 20, 110, 220};
        savedSelection = gSelObj;
        gSelObj = nullptr;
        savedBlend = stampBlendLevel();
        setStampBlendLevel(1);
        savedMouse = input::inputState().mouse();

        cameraPort().drawScreenMap = [this] { note("drawScreenMap"); };
        // The main window's mouse-down handling in NC teaching hands the click to the NC teaching:
        // there the click arrives as the main window received it.
        savedMainWindow = gMainWindowClass;
        mainWindow = std::make_unique<ui::CMainWindow>();
        gMainWindowClass = mainWindow.get();
        mainWindow->setMainMode(1);
        // The NC teaching asks first whether the main window is in front: here another window is
        // (opened below), so the click goes on to the window under it, at the point the main
        // window received it.
        boardview::ncModeHooks().selectClickedWindow = [this](Point where) {
            note("mouseDown block " + std::to_string(full_block_timer_idle));
            clickedAt = where;
        };
        savedUpeddata = upeddata;
        controller = std::make_unique<WinQ7NController>("VGA");
        ASSERT_TRUE(controller->loadWindowOnly());
        myMainWinQ7N = controller.get();
        inFront.reset(ui::newWindow(Rect{300, 300, 400, 500}));
        initButtons2();
        // The map's world exists from here on; markMap() shows whether it is drawn again.
        updateMap();
        ASSERT_NE(overviewMapWorld(), nullptr);
        markMap();
        calls.clear();
    }
    void TearDown() override {
        releaseButtons2();
        inFront.reset();
        controller.reset();
        myMainWinQ7N = nullptr;
        upeddata = savedUpeddata;
        gSelObj = savedSelection;
        setStampBlendLevel(savedBlend);
        input::inputState().mouseMoved(savedMouse);
        input::inputState().keyReleased(kOptionKeyCode);
        if (objectHandle) DisposeHandle(objectHandle);
        dropsPicFrame = savedFrame;
        // The map's world follows the frame: drawn at the frame put back, the world made for this
        // test's frame goes (or is made at the size it had).
        drawOverviewMap();
        model::resetProgramState();
        DisposeHandle(gPreH);
        gPreH = savedPrefs;
        mainWindow.reset();
        gMainWindowClass = savedMainWindow;
    }

    void note(const std::string& c) { calls.push_back(c); }
    bool called(const std::string& c) const {
        for (const auto& x : calls)
            if (x == c) return true;
        return false;
    }
    // Null when the registry has no such button, and also when what it finds is not a button of
    // Qt's, so tests that use the result directly depend on the layout having that number.
    QAbstractButton* button(short n) { return qobject_cast<QAbstractButton*>(getButton2(n)); }
    // A new object of the current side with a 40 x 30 picture of each colour, taken as the system
    // takes pictures (a 16-bit picture of the world).
    static OBJ** withPictures(const std::vector<QColor>& colours) {
        OBJ** o = newObj();
        // Top, left, bottom, right: 30 rows of 40 pixels, which the loops below must match.
        const Rect r{0, 0, 30, 40};
        for (const QColor& c : colours) {
            GWorldPtr world = nullptr;
            EXPECT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
            auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(GetGWorldPixMap(world)));
            const long rowBytes = GetPixRowBytes(GetGWorldPixMap(world));
            for (int v = 0; v < 30; ++v)
                for (int h = 0; h < 40; ++h) {
                    // Rows are rowBytes apart, which may be more than the 160 bytes that 40 pixels
                    // need. Within a pixel the bytes are alpha, red, green, blue; mapCorner() uses
                    // the same order.
                    UInt8* p = base + v * rowBytes + h * 4;
                    p[0] = 0xFF, p[1] = UInt8(c.red()), p[2] = UInt8(c.green()), p[3] = UInt8(c.blue());
                }
            // The picture is taken while the world still exists; the world is disposed only
            // afterwards and a new one is made for the next colour.
            EXPECT_TRUE(addPic(o, getWorldPicture(world, r)));
            DisposeGWorld(world);
        }
        return o;
    }
    // Makes a zero-filled object that is selected without going through newObj(), enough for tests
    // that only need something to be selected. objectHandle holds one handle for TearDown to
    // dispose, so call this once per test at most.
    OBJ** select() {
        objectHandle = NewHandleClear(long(sizeof(OBJ)));
        gSelObj = reinterpret_cast<OBJ**>(objectHandle);
        return gSelObj;
    }
    // The top-left pixel of the map's world, which every drawing of the map erases to white.
    static unsigned char* mapCorner() {
        PixMapHandle pm = GetGWorldPixMap(overviewMapWorld());
        return reinterpret_cast<unsigned char*>(GetPixBaseAddr(pm));
    }
    // Byte 1 is the red part of the corner pixel. White has 0xFF there, so 0x12 survives only as
    // long as the map is not drawn again.
    static void markMap() { mapCorner()[1] = 0x12; }
    // True when the map was drawn since the last mark (and marks it again).
    static bool mapDrawn() {
        // The answer covers the time since the previous mark only. After one drawing, a first call
        // gives true and a second call straight after it gives false.
        const bool drawn = mapCorner()[1] != 0x12;
        markMap();
        return drawn;
    }
    SInt32 prefsChanges() const { return prefs::updateFlag(); }
    // The menus of the definitions file, prepared as at start-up (the test resets them).
    static void installMenus() {
        // A failed assertion leaves only this function, not the test that called it. Callers wrap
        // the call in ASSERT_NO_FATAL_FAILURE so that they stop as well.
        std::string error;
        auto definitions = loadMenuDefinitions(&error);
        ASSERT_TRUE(definitions) << error;
        mainMenus().install(std::move(*definitions));
        mainMenus().mainMenuLocalize();
        mainMenus().mainMenuLocalize2();
        mainMenus().initToolMenu();
    }

    hooks::Hooks<StampEditorPort>::Scoped stampScope;
    hooks::Hooks<edit::AutoDealHooks>::Scoped autoDealScope;
    hooks::Hooks<boardview::CellCaptureHooks>::Scoped cellCaptureScope;
    hooks::Hooks<CameraPort>::Scoped cameraScope;
    hooks::Hooks<BoardMapPort>::Scoped mapScope;
    hooks::Hooks<BoardViewPort>::Scoped viewScope;
    hooks::Hooks<boardview::NCModeHooks>::Scoped ncModeScope;
    hooks::Hooks<ServiceToolsPort>::Scoped toolsScope;
    hooks::Hooks<MachinePort>::Scoped machineScope;
    hooks::Hooks<inspection::ShellPort>::Scoped inspectionScope;
    hooks::Hooks<boardview::CellMapHooks>::Scoped cellMapScope;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    hooks::Hooks<qd::CopyBitsWindowHooks>::Scoped tvScope;
    // Given its own value, so it changes nothing here; it only remembers the rectangle that SetUp
    // overwrites.
    q7n::test::ScopedValue<Rect> tvScopeTv{::tvRect, ::tvRect};
    test::FakeClock clock;
    // The main window's object, in NC teaching.
    std::unique_ptr<ui::CMainWindow> mainWindow;
    // A window in front of the main window.
    std::unique_ptr<OpaqueWindowPtr> inFront;
    ui::CMainWindow* savedMainWindow = nullptr;
    std::unique_ptr<WinQ7NController> controller;
    std::vector<std::string> calls;
    // The memory behind select()'s object; null in tests that do not call it, which TearDown
    // checks for.
    Handle objectHandle = nullptr;
    Handle savedPrefs = nullptr;
    OBJ** savedSelection = nullptr;
    Rect savedFrame{};
    Point savedMouse{};
    Point clickedAt{};
    long savedBlend = 0;
    short savedUpeddata = 0;
};

TEST_F(CellButtonsTest, TheRegistryFindsEveryCellButtonOfTheLayout) {
    // The layout has buttons 1 to 4 and 9 to 12. Tags are the number plus 200, so button 9 is
    // found under tag 209.
    for (short n : {1, 2, 3, 4, 9, 10, 11, 12}) {
        ASSERT_NE(button(n), nullptr) << n;
        EXPECT_EQ(getButtonByTag2(200 + n), button(n));
        Rect r{};
        getButton2Rect(n, &r);
        // One pixel inside the top left corner, with the vertical coordinate first, as Point has
        // it. The lookup by position must lead back to the same number.
        EXPECT_EQ(findButton2(Point{short(r.top + 1), short(r.left + 1)}), n);
    }
    EXPECT_EQ(getButton2(5), nullptr);
    // Four different values show that asking for a missing button leaves the caller's rectangle as
    // it was, rather than clearing it.
    Rect untouched{1, 2, 3, 4};
    getButton2Rect(5, &untouched);
    EXPECT_TRUE(untouched.top == 1 && untouched.left == 2 && untouched.bottom == 3 && untouched.right == 4);
    EXPECT_EQ(findButton2(Point{0, 0}), 0);

    // Another controller makes the registry find nothing.
    myMainWinQ7N = nullptr;
    EXPECT_EQ(getButton2(1), nullptr);
    EXPECT_FALSE(getEnabled2(1));
    EXPECT_FALSE(getButtonInactive(1));
}

TEST_F(CellButtonsTest, ButtonsFollowTheSelection) {
    // The two groups take turns: without a selection the picture buttons 1 to 4 are inactive and
    // the map buttons 9 to 12 show; with one, 1 to 4 are enabled, 9 to 12 are hidden and the
    // slider appears.
    button4Draw(nullptr);
    for (short n : {1, 2, 3, 4}) EXPECT_TRUE(getButtonInactive(n)) << n;
    for (short n : {9, 10, 11, 12}) EXPECT_FALSE(button(n)->isHidden()) << n;
    EXPECT_TRUE(gPreviewSlider.hidden);

    button4Draw(select());
    for (short n : {1, 2, 3, 4}) EXPECT_TRUE(getEnabled2(n)) << n;
    for (short n : {9, 10, 11, 12}) EXPECT_TRUE(button(n)->isHidden()) << n;
    EXPECT_FALSE(gPreviewSlider.hidden);
}

TEST_F(CellButtonsTest, GroupRulesOfTheClicks) {
    button4Draw(select());
    button(3)->click();
    EXPECT_FALSE(button(3)->isChecked()) << "picture buttons are off after their click";
    EXPECT_EQ(calls, std::vector<std::string>{"mouseDown block 1"});

    // The selection has hidden 10 and 11, but Qt's click() asks only whether a button is enabled,
    // so both can still be clicked here. Whichever is clicked last stays on and switches the other
    // off.
    button(10)->setChecked(true);
    button(11)->click();
    EXPECT_TRUE(button(11)->isChecked());
    EXPECT_FALSE(button(10)->isChecked());
    button(10)->click();
    EXPECT_TRUE(button(10)->isChecked());
    EXPECT_FALSE(button(11)->isChecked());

    calls.clear();
    button4Draw(nullptr);
    button(9)->click();
    EXPECT_TRUE(calls.empty()) << "the cell-edit menu does the work of its button";
    setButtonInactive(12, true);
    // The action is called directly because click() would already ignore a disabled button, and
    // the action's own check would then go untested.
    button2Action(button(12));
    EXPECT_TRUE(calls.empty()) << "a disabled button does nothing";
}

TEST_F(CellButtonsTest, ActiveItemsAreEnabledOnAndVisible) {
    button4Draw(select());
    EXPECT_EQ(getDropActiveItem(), 0);
    // With 2 and 3 both on, the lower number wins. Disabling 2 passes the answer on to 3, and
    // hiding 3 leaves none, which is 0. The group's highlighted item still finds 3, since it does
    // not look at visibility.
    button(2)->setChecked(true);
    button(3)->setChecked(true);
    EXPECT_EQ(getDropActiveItem(), 2);
    setButtonInactive(2, true);
    EXPECT_EQ(getDropActiveItem(), 3);
    button(3)->hide();
    EXPECT_EQ(getDropActiveItem(), 0);
    EXPECT_EQ(getCellEditGroupHiliteItem(), 3) << "hidden buttons still count for the group";

    Rect r{};
    getButton2Rect(4, &r);
    const Point onFour{short(r.top + 1), short(r.left + 1)};
    // The second argument is an exclusive limit on highlighting, not on finding. Button 4 is
    // returned both times, but goes down only with limit 5, because 4 is not below 4.
    EXPECT_EQ(dropHilite(onFour, 4), 4);
    EXPECT_FALSE(button(4)->isDown()) << "at the limit nothing is highlighted";
    EXPECT_EQ(dropHilite(onFour, 5), 4);
    EXPECT_TRUE(button(4)->isDown());
    EXPECT_FALSE(button(4)->isChecked()) << "the highlight is not the state";
}

TEST_F(CellButtonsTest, RobotLayoutRefreshesOnlyItsStepTable) {
    // The main window without a map view has the robot layout.
    delete controller->window()->findChild<MainMyView*>("mapView");
    controller->assignMY_View();
    ASSERT_TRUE(isRoboType());
    ASSERT_NE(globalview::RoboStepTable::current(), nullptr);
    OBJ** o = newObj();
    (**o).moveX = 1200;
    (**o).moveY = 800;
    updateMap();
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(mapDrawn());
    const auto& rows = globalview::RoboStepTable::current()->rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().name, "[1] 1200,800");
}

TEST_F(CellButtonsTest, SliderFollowsThePictureCount) {
    // From two pictures on, the maximum is the last index and there is one tick per picture: 5
    // pictures give 4 and 5. A single picture gives 0.01 instead of 0, and the ticks do not fall
    // below 1 even without pictures.
    struct Case {
        long pictures;
        double maximum;
        int ticks;
    } cases[] = {{1, 0.01, 1}, {0, 0, 1}, {2, 1, 2}, {5, 4, 5}};
    OBJ** object = select();
    for (const auto& c : cases) {
        (**object).picNum = SInt16(c.pictures);
        DrawPreviewPictureSlider(object, 0);
        EXPECT_DOUBLE_EQ(gPreviewSlider.maximum, c.maximum) << c.pictures;
        EXPECT_EQ(gPreviewSlider.tickMarks, c.ticks) << c.pictures;
    }
}

TEST_F(CellButtonsTest, RefreshClampsThePictureIndexBothWays) {
    OBJ** three = withPictures({kRed, kGreen, kBlue});
    OBJ** none = withPictures({});
    // An index past the end falls to the last picture (7 of three becomes 2), a negative one rises
    // to 0, a valid one stays, and an object without pictures gives 0 rather than -1.
    struct Case {
        SInt16 from;
        OBJ** object;
        SInt16 to;
    } cases[] = {{7, three, 2}, {-2, three, 0}, {2, three, 2}, {4, none, 0}};
    for (const auto& c : cases) {
        gSelObj = c.object;
        gSelPicNum = c.from;
        updateDropFrame(1);
        EXPECT_EQ(gSelPicNum, c.to) << c.from;
        EXPECT_DOUBLE_EQ(gPreviewSlider.value, c.to);
    }
    // The fixture does not save this index, so the test leaves it at 0 itself.
    gSelPicNum = 0;
}

// The selected object's current picture, drawn by the board view's preview into the main
// window's port, shows in the preview's view under the header band, on the light grey.
TEST_F(CellButtonsTest, ThePreviewViewShowsTheCurrentPicture) {
    controller->assignMY_View();
    MainMyView* view = controller->getMainMyView(4);
    ASSERT_NE(view, nullptr);
    const Rect savedArea = gPreviewRect;
    // The preview area is taken from the view, so the image the view receives must have exactly
    // this size. The fixture does not save the area; the test puts it back at its end.
    gPreviewRect = controller->NSRect2Rect(view);
    gSelObj = withPictures({kRed, kGreen});
    gSelPicNum = 1;
    updateDropFrame(1);
    EXPECT_EQ(gSelPicNum, 1);
    ASSERT_NE(view->cgImageRef_, nullptr);
    const QImage shown = qImageOf(view->cgImageRef_);
    const int width = gPreviewRect.right - gPreviewRect.left, height = gPreviewRect.bottom - gPreviewRect.top;
    ASSERT_EQ(shown.size(), QSize(width, height));
    // The picture is centred in the area under the 15-pixel header band.
    const QColor middle = shown.pixelColor(width / 2, (15 + height - 1) / 2);
    // The picture is stored with 16 bits per pixel, so a channel may come back slightly changed;
    // 200 and 48 are compared with a margin, not exactly.
    EXPECT_NEAR(middle.red(), kGreen.red(), 24);
    EXPECT_NEAR(middle.green(), kGreen.green(), 24);
    EXPECT_NEAR(middle.blue(), kGreen.blue(), 24);
    // Two pixels in from the bottom right corner, outside the centred picture. The mask drops the
    // alpha byte, which QImage::pixel() returns in the top eight bits.
    EXPECT_EQ(shown.pixel(width - 2, height - 2) & 0xFFFFFFu, qRgb(0xDE, 0xDE, 0xDE) & 0xFFFFFFu);

    gSelPicNum = 0;
    updateDropFrame(1);
    const QColor first = qImageOf(view->cgImageRef_).pixelColor(width / 2, (15 + height - 1) / 2);
    EXPECT_NEAR(first.red(), kRed.red(), 24) << "the other picture";
    EXPECT_NEAR(first.green(), kRed.green(), 24);
    gPreviewRect = savedArea;
    gSelPicNum = 0;
}

TEST_F(CellButtonsTest, RefreshUnderTheButtonLockDrawsNothing) {
    controller->assignMY_View();
    initButtons1();
    // Takes the button lock; the assertion after it makes sure that the lock is really held, or
    // the silence checked below would prove nothing.
    push_ButtonForRealCheck(0);
    ASSERT_TRUE(pushPopButtonFlag());
    select();
    updateDropFrame(1);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(mapDrawn());

    // The same refresh after the lock is released draws the map and calls the port once, so it was
    // the lock that held it back before.
    pop_ButtonForRealCheck(0);
    gSelObj = nullptr;
    updateDropFrame(1);
    EXPECT_TRUE(mapDrawn());
    EXPECT_EQ(calls, std::vector<std::string>{"drawScreenMap"});
    releaseButtons();
}

TEST_F(CellButtonsTest, BlendLevelOfTheMenusTitles) {
    // Titles are matched exactly: "no" in small letters, an unlisted percentage and an empty title
    // all give level 0, which is distinct from level 1 for "NO".
    struct Case {
        const char* title;
        long level;
    } cases[] = {{"NO", 1}, {"12%", 2}, {"50%", 5}, {"100%", 9}, {"33%", 0}, {"no", 0}, {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(blendLevelOfTitle(QString::fromLatin1(c.title)), c.level) << c.title;

    Menu menu;
    for (const char* title : {"NO", "50%", "odd"}) {
        MenuItem item;
        item.title = title;
        item.represented = title;
        menu.items.push_back(std::move(item));
    }
    // The references are taken only after the last push_back, since a growing vector may move its
    // items and leave earlier references dangling.
    MenuItem& none = menu.items[0];
    MenuItem& half = menu.items[1];
    half.state = 1;

    setStampBlendLevel(5);
    BlendLevelAction(menu, none);
    EXPECT_EQ(stampBlendLevel(), 1);
    EXPECT_EQ(none.state, 1);
    EXPECT_EQ(half.state, 0);
    EXPECT_EQ(prefsChanges(), 1);
    EXPECT_TRUE(mapDrawn());

    // An unlisted title is still a choice: the level becomes 0, the check mark leaves "NO", and
    // the change count rises from 1 to 2.
    BlendLevelAction(menu, menu.items[2]);
    EXPECT_EQ(stampBlendLevel(), 0);
    EXPECT_EQ(none.state, 0);
    EXPECT_EQ(prefsChanges(), 2);
}

// The pop-up and bar menus, filled from the menu definitions as the application fills them: a
// blend level and a cell edit chosen there reach the level, the preference's change count, the
// cell edits and the map.
TEST_F(CellButtonsTest, MenuBarChoicesReachTheBlendLevelAndTheCellEdits) {
    ASSERT_NO_FATAL_FAILURE(installMenus());
    QWidget window;
    MainMenuBar* bar = attachMainMenuBar(&window);
    ASSERT_NE(bar, nullptr);
    QMenu blend;
    bar->fill(&blend, *mainMenus().blendLevelMenu());
    QAction* chosen = nullptr;
    // The item is looked up by the data its action carries, not by its visible text, which the
    // localizing steps in installMenus() may have altered.
    for (QAction* a : blend.actions())
        if (a->data().toString() == QLatin1String("75%")) chosen = a;
    ASSERT_NE(chosen, nullptr);
    chosen->trigger();
    EXPECT_EQ(stampBlendLevel(), 7);
    EXPECT_EQ(prefsChanges(), 1);
    EXPECT_TRUE(mapDrawn());
    int checked = 0;
    // States are 0 or 1, so a sum of 1 means one checked item; a mark left on the earlier level
    // would make it 2.
    for (const MenuItem& item : mainMenus().blendLevelMenu()->items) checked += item.state;
    EXPECT_EQ(checked, 1) << "only the chosen level is checked";

    QMenu cells;
    bar->fill(&cells, *mainMenus().cellEditMenu());
    const short before = upeddata;
    for (QAction* a : cells.actions())
        if (a->data().toString() == QLatin1String("Turn +90 Cell")) a->trigger();
    EXPECT_EQ(upeddata - before, 1) << "the board view turned the cells";
    EXPECT_TRUE(mapDrawn());
    // The bar belongs to the local window, so it is detached before that window goes out of scope.
    // The menus are shared by the whole program and are reset for the next test.
    detachMainMenuBar();
    mainMenus().reset();
}

TEST_F(CellButtonsTest, CellEditMenu) {
    // The menu bar's items go to the board view's cell edits. The caution before a deletion: its
    // first button (1) deletes, the second (2) keeps. Without a global view nothing asks whether
    // it turns with the cells.
    struct Case {
        const char* what;
        // The scripted operator counts buttons from 0, while the caution's results count from 1. A
        // 0 here therefore presses the first button and deletes, and a 1 presses the second and
        // keeps the cells.
        int button;
        std::size_t cautions;
        // How far upeddata must rise. Only the difference is compared, because the counter carries
        // on from case to case.
        int changes;
    } cases[] = {
        {"Delete Cell", 1, 1, 0},        {"Delete Cell", 0, 1, 1},   {"Turn 180 Cell", 0, 0, 1},
        {"Flip Vertical Cell", 0, 0, 1}, {"Turn -90 Cell", 0, 0, 1}, {"unknown", 0, 0, 0},
    };
    for (const auto& c : cases) {
        // A fresh presenter for each case, so shown counts the alerts of that case alone.
        test::ScriptedAlertPresenter presenter(clock);
        presenter.answer(c.button);
        const short before = upeddata;
        CellMenuAction(QString::fromLatin1(c.what));
        EXPECT_EQ(presenter.shown.size(), c.cautions) << c.what << " button " << c.button;
        EXPECT_EQ(upeddata - before, c.changes) << c.what;
        EXPECT_TRUE(mapDrawn()) << c.what << ": the map follows every choice";
    }
}

// Chips taught one field each (100 pixels apart at resolution 500) are gathered into one field
// by the cell button; the NC-import entry is cleared once the cells are combined. With the option
// key held the cell optimiser arranges them instead, and it has no "nothing to arrange" answer.
// When the undo copy of the first moved chip finds no free memory, the low-memory stop shows once
// (its "Exit" button: the operation is abandoned) and every chip stays where it was.
TEST_F(CellButtonsTest, CellOptimization) {
    constexpr const char* kUndecided = "Because an undecided limit remains, I cannot carry it out.";
    constexpr const char* kLowMemory = "very little memory. Abort the operation and exit the application.";
    struct Case {
        const char* what;
        bool ncObject;   // an object not joined to a stamp yet is on the side
        bool sharedCell; // the chips already share one move point
        bool option;     // the option key is held
        bool lowMemory;  // no free memory left once the chips exist
        const char* message;
        std::size_t alerts;
        int changes;
        bool combined; // the chips share one move point afterwards and the import entry is cleared
    } cases[] = {
        {"impossible", true, false, false, false, kUndecided, 1, 0, false},
        {"nothing to arrange", false, true, false, false, nullptr, 1, 0, false},
        {"arranged", false, false, false, false, nullptr, 0, 1, true},
        {"out of memory for the undo copy", false, false, false, true, kLowMemory, 1, 0, false},
        {"impossible with the option key", true, false, true, false, kUndecided, 1, 0, false},
        {"optimised with the option key", false, false, true, false, nullptr, 0, 1, true},
        {"one field already, optimised with the option key", false, true, true, false, nullptr, 0, 1, true},
    };
    registerAutoDealPorts();
    q7n::test::ScopedValue<UInt8> undoOn{undoswitch, 1};
    q7n::test::ScopedValue<SInt16> quit{gQuit, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        model::resetProgramState();
        gQuit = 0;
        myConfig[kConfigNCImport] = 1;
        std::vector<OBJ**> chips;
        std::vector<LongPoint> movesBefore;
        for (int i = 0; i < 3; ++i) {
            OBJ** o = newObj();
            (**o).kind = kKindCHIP;
            (**o).stampNo = SInt16(i + 1);
            (**o).rect = Rect{230, 305, 250, 335};
            (**o).moveX = 20000 + (c.sharedCell ? 0 : 200 * i);
            (**o).moveY = 30000;
            (**o).flags = kObjFlagActiveCell | (c.ncObject && i == 2 ? UInt32(kObjFlagPlacementPoint) : 0u);
            chips.push_back(o);
            movesBefore.push_back(LongPoint{(**o).moveX, (**o).moveY});
        }
        test::ScriptedAlertPresenter presenter(clock);
        presenter.answer(c.lowMemory ? 1 : 0);
        if (c.option)
            input::inputState().keyPressed(kOptionKeyCode);
        else
            input::inputState().keyReleased(kOptionKeyCode);
        const short before = upeddata;
        {
            std::optional<NoFreeMemory> noMemory;
            if (c.lowMemory) noMemory.emplace();
            CellMenuAction(QStringLiteral("Cell optimization"));
        }
        input::inputState().keyReleased(kOptionKeyCode);
        ASSERT_EQ(presenter.shown.size(), c.alerts);
        if (c.message) {
            EXPECT_EQ(presenter.shown[0].message, c.message);
        }
        EXPECT_EQ(upeddata - before, c.changes);
        const bool shared = std::all_of(chips.begin(), chips.end(), [&](OBJ** o) {
            return (**o).moveX == (**chips[0]).moveX && (**o).moveY == (**chips[0]).moveY;
        });
        EXPECT_EQ(shared, c.combined || c.sharedCell);
        if (c.lowMemory) {
            for (std::size_t i = 0; i < chips.size(); ++i) {
                EXPECT_EQ((**chips[i]).moveX, movesBefore[i].h) << "chip " << i;
                EXPECT_EQ((**chips[i]).rect.left, 305) << "chip " << i;
            }
            EXPECT_EQ(gQuit, 1) << "the application quits at its next idle step";
        }
        EXPECT_EQ(myConfig[kConfigNCImport], c.combined ? 0 : 1);
        EXPECT_TRUE(mapDrawn());
    }
    myConfig[kConfigNCImport] = 0;
}

TEST_F(CellButtonsTest, ClicksHandedOverWithTheIdleBlockedMeanwhile) {
    struct Case {
        short clickCount;
        bool control;
        std::vector<std::string> calls;
    } cases[] = {
        {0, false, {"mouseDown block 1"}},
        {1, false, {"mouseDown block 1"}},
        {3, false, {"mouseDown block 1"}},
        {1, true, {}},
    };
    const SInt32 saved = full_block_timer_idle;
    // Started from 0 so that the 1 in the recorded text can only come from the hand-over itself,
    // and the 0 checked after each call shows that the block was lifted again, also when a control
    // kept the click.
    full_block_timer_idle = 0;
    input::inputState().mouseMoved(Point{40, 50});
    for (const auto& c : cases) {
        calls.clear();
        // Cleared so that the point of the previous case cannot satisfy the check below.
        clickedAt = Point{};
        // Stands in for a control under the mouse. When there is one, the click is not handed to
        // the main window; the click count makes no difference in the other cases.
        boardViewPort().carbonControlUnder = [&](Point) { return c.control; };
        send2gMainWin(c.clickCount);
        EXPECT_EQ(calls, c.calls) << c.clickCount;
        EXPECT_EQ(full_block_timer_idle, 0);
        if (!c.control) {
            EXPECT_TRUE(clickedAt.v == 40 && clickedAt.h == 50) << "at the mouse";
        }
    }
    full_block_timer_idle = saved;
}

TEST_F(CellButtonsTest, MapEditButtonPopsTheMenusOfItsButtons) {
    // The operation log on, written into a log folder of the test's own.
    test::TempRoot root;
    hooks::Hooks<log::ModelAccess>::Scoped logModel;
    log::modelAccess().operationLogOn = [] { return true; };
    // Closes a log that may already be open, so that the next entry opens one in the test's own
    // folder.
    Debug_Close();
    // The blend-level menu pops up with the current level checked; the operator takes its
    // seventh item.
    ASSERT_NO_FATAL_FAILURE(installMenus());
    // Queued before the button is pressed because the pop-up runs its own event loop inside
    // MapEditButton(). The timer fires in that loop and plays the operator; code placed after the
    // call would run too late.
    QTimer::singleShot(0, [this] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (popup == nullptr) return;
        const QList<QAction*> items = popup->actions();
        for (int i = 0; i < items.size(); ++i)
            if (items[i]->isChecked()) note("blendMenu " + std::to_string(i + 1));
        items.at(6)->trigger();
        // Triggering an action from code does not close its menu, so the menu is closed here to
        // let MapEditButton() return.
        popup->close();
    });
    boardview::cellMapHooks().popUpCellEditMenu = [this](Point, bool) {
        note("cellMenu");
        return short(0);
    };
    Rect r{};
    getButton2Rect(12, &r);
    EXPECT_TRUE(MapEditButton(Point{short(r.top + 2), short(r.left + 2)}));
    EXPECT_EQ(stampBlendLevel(), 7);
    EXPECT_EQ(prefsChanges(), 1);
    // The first item was checked, matching level 1 from SetUp, and no "cellMenu" appears: button
    // 12 opens the blend menu only.
    EXPECT_EQ(calls, (std::vector<std::string>{"blendMenu 1"}));
    EXPECT_TRUE(mapDrawn());
    EXPECT_FALSE(button(12)->isDown());

    calls.clear();
    // A point on no button returns false and neither opens a menu nor redraws the map, but it is
    // still logged, as item 0.
    EXPECT_FALSE(MapEditButton(Point{0, 0}));
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(mapDrawn());
    // Closed again before reading, so that both entries are in the file.
    Debug_Close();
    std::ifstream in(root.path() / "Library/Logs/LogQ7N.log");
    std::stringstream text;
    text << in.rdbuf();
    const std::string logged = text.str();
    const auto twelve = logged.find("       MapEditButton() item:12\n");
    const auto none = logged.find("       MapEditButton() item:0\n");
    EXPECT_NE(twelve, std::string::npos) << logged;
    EXPECT_NE(none, std::string::npos) << logged;
    EXPECT_LT(twelve, none);
    mainMenus().reset();
}

TEST_F(CellButtonsTest, PreviewPictureFitting) {
    // The preview area 200 wide and 165 high leaves a target of 196 x 147 from (2, 16).
    const Rect area{0, 0, 165, 200};
    // Shrinking keeps to the target: 392 x 294 is halved to 196 x 147. Enlarging ends 4 short in
    // each direction: 30 x 20 at 300 % is 90 x 60 and gives 86 x 56, while 120 x 100 is limited by
    // the height to a factor of 1.47, so 176 x 147 gives 172 x 143.
    struct Case {
        const char* what;
        Rect source;
        bool enlarge;
        short width, height;
    } cases[] = {
        {"small stays its size", {0, 0, 20, 30}, false, 30, 20},
        {"small enlarged at most 300 %", {0, 0, 20, 30}, true, 86, 56},
        {"a little small fills the target", {0, 0, 100, 120}, true, 172, 143},
        {"large shrinks keeping its shape", {0, 0, 294, 392}, false, 196, 147},
    };
    for (const auto& c : cases) {
        const Rect r = previewPictureRect(area, c.source, c.enlarge);
        EXPECT_EQ(r.right - r.left, c.width) << c.what;
        EXPECT_EQ(r.bottom - r.top, c.height) << c.what;
        EXPECT_GE(r.left, 2) << c.what;
        EXPECT_GE(r.top, 16) << c.what;
        EXPECT_LE(r.right, 198) << c.what;
        EXPECT_LE(r.bottom, 163) << c.what;
    }
}

TEST_F(CellButtonsTest, ImagePreviewOnLightGrey) {
    const Rect savedArea = gPreviewRect;
    gPreviewRect = Rect{100, 10, 265, 210};
    QImage red(30, 20, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    preViewPicWdPic(red);
    ASSERT_EQ(previewPictureWorld().size(), QSize(200, 165));
    // Held by reference, so the checks after the second call below look at the current world and
    // not at a copy of the first result.
    const QImage& world = previewPictureWorld();
    EXPECT_EQ(world.pixel(0, 0), qRgb(0xDE, 0xDE, 0xDE));
    EXPECT_EQ(world.pixel(199, 164), qRgb(0xDE, 0xDE, 0xDE));
    // Not enlarged: the image keeps its size, centred in the target below the title strip.
    const int left = 2 + (196 - 30) / 2, top = 16 + (147 - 20) / 2;
    // The corner works out as 2 + 83 = 85 across and 16 + 63 = 79 down. The image covers columns
    // 85 to 114 and rows 79 to 98, so column 115 is grey again.
    EXPECT_EQ(world.pixel(left, top), qRgb(255, 0, 0));
    EXPECT_EQ(world.pixel(left + 29, top + 19), qRgb(255, 0, 0));
    EXPECT_EQ(world.pixel(left + 30, top + 19), qRgb(0xDE, 0xDE, 0xDE));

    // In force until the test ends. The blue image below is then ignored, and the red one stays in
    // the world.
    test::ScopedValue<int> analysing{analyzeFromVuzo, 1};
    QImage blue(30, 20, QImage::Format_ARGB32_Premultiplied);
    blue.fill(Qt::blue);
    preViewPicWdPic(blue);
    EXPECT_EQ(world.pixel(left, top), qRgb(255, 0, 0)) << "nothing while the editor analyses a stamp";
    gPreviewRect = savedArea;
}

// A picture of 40 x 30 lands in the preview view's own image, fitted and centred on grey: the
// view shows what the preview drew.
TEST_F(CellButtonsTest, ImagePreviewLandsInThePreviewView) {
    controller->assignMY_View();
    MainMyView* view = controller->getMainMyView(4);
    ASSERT_NE(view, nullptr);
    const Rect savedArea = gPreviewRect;
    gPreviewRect = controller->NSRect2Rect(view);
    QImage picture(40, 30, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(0, 200, 0));
    preViewPicWdPic(picture);
    ASSERT_NE(view->cgImageRef_, nullptr);
    const QImage shown = qImageOf(view->cgImageRef_);
    const int width = gPreviewRect.right - gPreviewRect.left, height = gPreviewRect.bottom - gPreviewRect.top;
    ASSERT_EQ(shown.size(), QSize(width, height));
    // The expected place is worked out in the view's own coordinates, from 0, 0, because the image
    // starts there wherever the view lies in the window.
    const Rect fitted =
        previewPictureRect(Rect{0, 0, short(height), short(width)}, Rect{0, 0, 30, 40}, false);
    const QRgb grey = qRgb(0xDE, 0xDE, 0xDE), green = qRgb(0, 200, 0);
    // Right and bottom lie just outside a rectangle, so right - 1 and bottom - 1 are the last
    // green pixels. Probing on both sides of the edges catches a shift of a single pixel.
    struct Probe {
        int x, y;
        QRgb colour;
    } probes[] = {
        {0, 0, grey},
        {width - 1, height - 1, grey},
        {fitted.left, fitted.top, green},
        {fitted.right - 1, fitted.bottom - 1, green},
        {fitted.left - 1, fitted.top, grey},
        {fitted.right, fitted.bottom - 1, grey},
        {fitted.left, fitted.bottom, grey},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(shown.pixel(p.x, p.y) & 0xFFFFFFu, p.colour & 0xFFFFFFu) << p.x << "," << p.y;
    // Centred: as much grey on either side.
    EXPECT_LE(std::abs((fitted.left - 2) - (width - 2 - fitted.right)), 1);
    gPreviewRect = savedArea;
}

} // namespace
} // namespace q7n::app
