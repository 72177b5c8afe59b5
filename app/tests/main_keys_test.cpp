// The main window's keys, clicks and user levels on the VGA main window offscreen: the command
// row, the selection, the main mode, the user level, the preferences and the message line are the
// real ones; what the parts of the machine not built yet were asked is recorded.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/idle_step.h"
#include "app/idling.h"
#include "app/main_keys.h"
#include "app/message_line.h"
#include "app/ports_camera.h"
#include "app/ports_inspection.h"
#include "app/tests/command_row_fixture.h"
#include "app/tests/password_typing.h"
#include "camera/ab_continuous_check.h"
#include "camera/up_down_button.h"
#include "camera/up_down_cam.h"
#include "checks/learndiff/ep_check.h"
#include "checks/learndiff/ep_check_hooks.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/cell_capture.h"
#include "editor/boardview/editor_dispatch.h"
#include "files/barcode_change.h"
#include "files/file_hooks.h"
#include "files/program_file.h"
#include "files/tests/program_fixture.h"
#include "inspection/board_view_port.h"
#include "inspection/markers/robot_markers.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "machine/loader_channel.h"
#include "model/objects/obj_record.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/settings/user_levels.h"
#include "model/stamps/pack_links_impl.h"
#include "model/stamps/stamps.h"
#include "platform/qd/view_ports.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/sound.h"
#include "platform/ui/dialog_items.h"
#include "tests/support/scoped_value.h"
#include "ui/main_window.h"

namespace q7n::app {
namespace {

// The barcode reading word of the preferences: reading on, by a keyboard reader.
constexpr SInt32 kReadingOn = 0x1;
constexpr SInt32 kKeyboardReader = 0x8;
// A point of the window on no button and off the message line: the board.
constexpr Point kOnTheBoard{5, 5};

class MainKeysTest : public test::CommandRowFixture {
protected:
    void SetUp() override {
        CommandRowFixture::SetUp();
        resetMainClickState();
        gNowRun = 0;
        gPassMainIdle = 0;
        gLastProtectMode = 0;
        savedSelection = gSelObj;
        gSelObj = nullptr;
        savedMainWindow = gMainWindowClass;
        mainWindow = std::make_unique<ui::CMainWindow>();
        gMainWindowClass = mainWindow.get();
        savedMouse = input::inputState().mouse();
        // The object's editor, by its kind: the filter editor of a plain object, the Doughnut window,
        // the Extra Part object's parameter panel.
        auto& editors = boardview::editorDispatchPort();
        editors.doSetObjFilter = [this](WindowRef window, OBJ**, short thisOnly) {
            editorWindow = window;
            editorOptions = thisOnly;
            note("editObjectFilter with " + onText());
            return short(0);
        };
        editors.Open_Doughnut_Win = [this](OBJ**) {
            note("Open_Doughnut_Win");
            return short(1);
        };
        learndiff::epCheckHooks().ParamSetup = [this](learndiff::ULearnDiff*) {
            note("editObjectFilter with " + onText());
            return short(0);
        };
        linePort().ReConnectionLAN = [this](short i) { note("ReConnectionLAN " + std::to_string(i)); };
        // The information line, in blue when drawn with the groups of a program that holds packs.
        hooks::Hooks<model::ObjectEditHooks>::get().drawInfoLine = [this](WindowPtr, std::string_view,
                                                                          bool blue) {
            note(blue ? "info line in blue" : "info line");
        };
        serviceToolsPort().openSupervisorWindow = [this] { note("openSupervisorWindow"); };
        // A machine without up-down camera: the button test under the cross lock never hits.
        keptLiftType = getHasUpDownCam();
        setHasUpDownCam(0);
        calls.clear();
    }
    void TearDown() override {
        learndiff::disposeExtraPartList();
        if (objectHandle) DisposeHandle(objectHandle);
        setHasUpDownCam(keptLiftType);
        camera::resetUpDownButtonForTest();
        gSelObj = savedSelection;
        input::inputState().allReleased();
        input::inputState().mouseMoved(savedMouse);
        ClearBarCodeBuffer();
        gGridEnable = savedGrid;
        mainWindow.reset();
        gMainWindowClass = savedMainWindow;
        CommandRowFixture::TearDown();
    }

    void note(const std::string& call) { calls.push_back(call); }
    bool called(const std::string& call) const {
        for (const auto& c : calls)
            if (c == call) return true;
        return false;
    }
    // The buttons on now, as text.
    std::string onText() {
        std::string text;
        for (short n : onButtons()) text += (text.empty() ? "" : ",") + std::to_string(n);
        return text;
    }
    OBJ& select(SInt16 kind, UInt32 flags = 0) {
        if (objectHandle) DisposeHandle(objectHandle);
        objectHandle = NewHandleClear(long(sizeof(OBJ)));
        gSelObj = reinterpret_cast<OBJ**>(objectHandle);
        (*gSelObj)->kind = kind;
        (*gSelObj)->flags = flags;
        return **gSelObj;
    }
    static EventRecord key(char c, EventModifiers modifiers = 0, UInt8 virtualKey = 0) {
        EventRecord e{};
        e.what = keyDown;
        e.message = UInt32(UInt8(c)) | (UInt32(virtualKey) << 8);
        e.modifiers = modifiers;
        return e;
    }
    // The mouse over a point of the main window, as the window's port sees it.
    static Point mouseAt(Point local) {
        Point origin{0, 0};
        GlobalToLocal(&origin);
        const Point global{short(local.v - origin.v), short(local.h - origin.h)};
        input::inputState().mouseMoved(global);
        return global;
    }
    // The mouse over a point of the main window's own, read with the window's port current.
    static Point mouseInWindow(Point local) {
        const q7n::qd::SavedPort saved;
        SetPort(GetWindowPort(gMainWin));
        const Point global = mouseAt(local);
        return global;
    }
    // A click on a button of the row (0: on the board), after the row took it.
    void click(short button, short clicks = 0) {
        trackButton_item = button;
        const Point where = mouseAt(button == 0 ? kOnTheBoard : centreOf(button));
        // The up-down camera button's test is the first thing done under the cross lock: it
        // refreshes a stale hover state, which shows that the click was handled there.
        gPosUpDownCam_InButton = true;
        MainVuzoMouseDownMain(where, clicks);
        lockedWhileHandled = !gPosUpDownCam_InButton;
    }
    static std::string messageLine() {
        const char* text = getDrawMsgNamePtr();
        return text ? std::string(text) : std::string();
    }

    hooks::Hooks<BoardViewPort>::Scoped viewScope;
    hooks::Hooks<boardview::EditorDispatchPort>::Scoped editorsScope;
    hooks::Hooks<learndiff::EPCheckHooks>::Scoped epScope;
    WindowRef editorWindow = nullptr;
    short editorOptions = -1;
    hooks::Hooks<CameraPort>::Scoped cameraScope;
    hooks::Hooks<LinePort>::Scoped lineScope;
    hooks::Hooks<ServiceToolsPort>::Scoped toolsScope;
    hooks::Hooks<BoardMapPort>::Scoped mapScope;
    std::unique_ptr<ui::CMainWindow> mainWindow;
    ui::CMainWindow* savedMainWindow = nullptr;
    OBJ** savedSelection = nullptr;
    Point savedMouse{};
    UInt8 savedGrid = gGridEnable;
    bool lockedWhileHandled = false;
    long keptLiftType = 0;
    Handle objectHandle = nullptr;
};

// --- keys ---

TEST_F(MainKeysTest, BackspaceAndDeleteCutTheSelectedObjectUnlessItsKindHasTheTopBit) {
    struct Case {
        char key;
        SInt16 kind;
        bool cuts;
    } cases[] = {{8, 3, true}, {127, 3, true}, {8, SInt16(0x8001), false}, {127, -2, false}};
    for (const auto& c : cases) {
        // A selected object of the board, as the board view lists it; the preference record
        // does not ask before deleting.
        model::resetProgramState();
        gSelObj = newObj();
        (*gSelObj)->kind = c.kind;
        (*gSelObj)->flags = kObjFlagSelected;
        EventRecord e = key(c.key);
        EXPECT_EQ(MainVuzoKeyDownMain(&e), 0);
        const bool hidden = ((*getHeadObj())->flags & kObjFlagHidden) != 0;
        EXPECT_EQ(hidden, c.cuts) << int(c.key) << " kind " << c.kind;
        EXPECT_TRUE(e.modifiers & cmdKey) << "the key counts as a command key";
    }
    model::resetProgramState();
    gSelObj = nullptr;
}

TEST_F(MainKeysTest, ReturnOpensTheEditorByLevelAndKind) {
    struct Case {
        const char* what;
        long level;
        SInt16 kind;
        UInt32 flags;
        bool editor;
    } cases[] = {
        {"programmer", 2, 3, 0, true},
        {"supervisor", 0, 3, 0, true},
        {"operator", 1, 3, 0, false},
        {"hidden object", 2, 3, 1u << 0, false},
        {"EP with its NG flag lets it pass", 2, kKindEP, 1u << 3, false},
        {"EP without the NG flag opens the editor", 2, kKindEP, 0, true},
    };
    for (const auto& c : cases) {
        calls.clear();
        ::setUserLevel(c.level);
        select(c.kind, c.flags);
        EventRecord e = key(13);
        MainVuzoKeyDownMain(&e);
        EXPECT_EQ(called("editObjectFilter with 1"), c.editor) << c.what;
    }
}

// Return opens the selected object's own editor in the main window, for every object the
// selection holds (not this object alone).
TEST_F(MainKeysTest, ReturnOpensTheSelectedObjectsEditorInTheMainWindow) {
    ::setUserLevel(2);
    select(3);
    EventRecord e = key(13);
    MainVuzoKeyDownMain(&e);
    EXPECT_TRUE(called("editObjectFilter with 1"));
    EXPECT_EQ(editorWindow, gMainWin);
    EXPECT_EQ(editorOptions, 0);
    calls.clear();
    select(kKindDONUT);
    EventRecord again = key(13);
    MainVuzoKeyDownMain(&again);
    EXPECT_EQ(calls, std::vector<std::string>{"Open_Doughnut_Win"});
}

TEST_F(MainKeysTest, AReturnEndingACodeOfTheKeyboardReaderOpensNoEditor) {
    prefs::write<SInt32>(kPrefBarcodePort, kReadingOn | kKeyboardReader);
    select(3);
    EventRecord digit = key('4');
    digit.when = 100;
    MainVuzoKeyDownMain(&digit);
    ASSERT_EQ(BarCodeKeyCount(), 1) << "the reader took the digit";
    EventRecord e = key(13);
    e.when = 101;
    MainVuzoKeyDownMain(&e);
    EXPECT_FALSE(called("editObjectFilter with 1"));
}

TEST_F(MainKeysTest, CommandMSwitchesTheGridEitherWay) {
    const UInt8 before = gGridEnable;
    EventRecord e = key('m', cmdKey);
    MainVuzoKeyDownMain(&e);
    EXPECT_NE(gGridEnable, before);
    EventRecord upper = key('M', cmdKey);
    MainVuzoKeyDownMain(&upper);
    EXPECT_EQ(gGridEnable, before);
}

TEST_F(MainKeysTest, ReturnWithTheDrawingToolEditsUnderTheSelectionToolAndGivesTheToolBack) {
    select(3);
    onlyOn({2});
    EventRecord e = key(13);
    MainVuzoKeyDownMain(&e);
    EXPECT_EQ(calls, std::vector<std::string>{"editObjectFilter with 1"});
    EXPECT_EQ(onButtons(), std::vector<short>{2});
}

TEST_F(MainKeysTest, CommandAtSignStartsARunFromTheKeyboard) {
    // Once the run is armed, the run decides what the row and the selection show.
    struct Case {
        const char* what;
        short job;
        bool finishCleared;
        std::optional<bool> selectionKept;
    } cases[] = {
        {"already running", kButtonRun, false, true},
        {"from the selection tool the finish marks go and the run is armed", kButtonSelect, true,
         std::nullopt},
        {"from pause the selection goes", kButtonPause, false, false},
    };
    for (const auto& c : cases) {
        select(3);
        onlyOn({c.job});
        const long before = clearFinshed;
        EventRecord e = key('@', cmdKey);
        MainVuzoKeyDownMain(&e);
        EXPECT_EQ(clearFinshed - before, c.finishCleared ? 1 : 0) << c.what;
        if (c.selectionKept) {
            EXPECT_EQ(getHilite(kButtonRun), 1) << c.what;
            EXPECT_EQ(gSelObj != nullptr, *c.selectionKept) << c.what;
        }
    }
}

TEST_F(MainKeysTest, ShortCutKeysSwitchTheToolUnlessTheKeypadOrAFocusedControlHasTheKey) {
    struct Case {
        const char* what;
        UInt8 virtualKey;
        bool focused;
        short tool;
    } cases[] = {
        {"the digit 3 of the main keys", 0x14, false, kButtonMove},
        {"the keypad's 3", 0x55, false, kButtonSelect},
        {"a control with the keyboard focus", 0x14, true, kButtonSelect},
    };
    // A window of the older toolkit behind the front one, with a text field.
    WindowRef behind = ui::newWindow(Rect{100, 100, 200, 300});
    ControlRef field = ui::newControl(behind, kControlKindEditText, Rect{10, 10, 30, 200});
    WindowRef front = ui::newWindow(Rect{150, 150, 250, 350});
    for (const auto& c : cases) {
        onlyOn({kButtonSelect});
        behind->focus = c.focused ? field : nullptr;
        EventRecord e = key('3', 0, c.virtualKey);
        MainVuzoKeyDownMain(&e);
        EXPECT_EQ(onButtons(), std::vector<short>{c.tool}) << c.what;
    }
    ui::disposeWindow(front);
    ui::disposeWindow(behind);
}

// The anchor keys of the selected pack: Shift-Tab numbers its entries from the next parent on,
// Shift-Escape clears the numbers.
TEST_F(MainKeysTest, PackAnchorKeysNeedEveryCondition) {
    prefs::write<UInt8>(kPrefPackOptions, 2);
    OBJ** pack = nullptr;
    {
        SideScope side(kSideA);
        pack = newObj();
    }
    (**pack).kind = kKindPACK;
    (**pack).rect = Rect{100, 100, 140, 180};
    constexpr long kEntries = 2;
    auto* rec = reinterpret_cast<SymbolObjUni**>(NewHandleClear(pack::recordSize(kEntries)));
    (**rec).head.type = SymbolObjTypeUniversal;
    (**rec).head.version = 1;
    pack::setCount(rec, SInt32(kEntries));
    pack::setPackRect(rec, (**pack).rect);
    pack::setFlags(rec, 1); // the pack follows its parents
    addUniversalHandleTypes(pack, reinterpret_cast<UniObj**>(rec));
    gSelObj = pack;
    auto keys = [pack] {
        std::vector<long> k;
        for (long i = 0; i < kEntries; ++i) k.push_back(pack::anchorKey(pack::record(pack), i));
        return k;
    };
    const std::vector<long> numbered{1, 2}, cleared{0, 0};
    EventRecord tab = key(9, shiftKey);
    MainVuzoKeyDownMain(&tab);
    EXPECT_EQ(keys(), numbered);
    EventRecord esc = key(27, shiftKey);
    MainVuzoKeyDownMain(&esc);
    EXPECT_EQ(keys(), cleared);
    // Without Shift, at the operator level or without the anchor-key option nothing is numbered.
    EventRecord noShift = key(9);
    MainVuzoKeyDownMain(&noShift);
    ::setUserLevel(1);
    EventRecord operatorKey = key(9, shiftKey);
    MainVuzoKeyDownMain(&operatorKey);
    ::setUserLevel(2);
    prefs::write<UInt8>(kPrefPackOptions, 0);
    EventRecord optionOff = key(9, shiftKey);
    MainVuzoKeyDownMain(&optionOff);
    EXPECT_EQ(keys(), cleared);
    gSelObj = nullptr;
    model::resetProgramState();
}

TEST_F(MainKeysTest, MenuCommandsOfKeys) {
    struct Case {
        UInt16 key;
        UInt32 command;
    } cases[] = {{'A', FOUR_CHAR_CODE("sall")},
                 {'Q', FOUR_CHAR_CODE("quit")},
                 {'X', FOUR_CHAR_CODE("cut ")},
                 {'N', FOUR_CHAR_CODE("new ")},
                 {'Z', FOUR_CHAR_CODE("undo")},
                 {'B', 0},
                 {'a', 0},
                 {'q', 0},
                 {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(GetMenuCommandFromKey(c.key), c.command) << char(c.key);
}

TEST_F(MainKeysTest, NCTeachingTakesTheKeyInItsMode) {
    mainWindow->setMainMode(1);
    select(3);
    // Delete on a selected object: the ordinary handling would turn it into Command-Delete and
    // cut the object; the NC teaching leaves both alone.
    EventRecord e = key(8);
    EXPECT_EQ(MainVuzoKeyDownMain(&e), 0);
    EXPECT_EQ(e.modifiers & cmdKey, 0);
    EXPECT_TRUE(calls.empty());
}

// --- clicks ---

TEST_F(MainKeysTest, OperatorClicksReachOnlyTheOperatorsButtons) {
    ::setUserLevel(1);
    for (const test::OperatorButton& c : test::kOperatorButtons) {
        click(c.number);
        EXPECT_EQ(lockedWhileHandled, c.operatorMayClick) << c.number;
        EXPECT_EQ(aLockCross, 0);
    }
}

TEST_F(MainKeysTest, TheCrossLockIsClearAfterEveryKindOfClick) {
    // A double-sided model whose program has no other side: the side switch opens nothing.
    const test::ScopedValue<SInt32> doubleSided(gIsDoubleSideModel, 1);
    for (short button : {0, 4, 6, 7, 9, 10, 11, 19}) {
        click(button);
        EXPECT_TRUE(lockedWhileHandled) << button;
        EXPECT_EQ(aLockCross, 0) << button;
    }
    EXPECT_TRUE(called("ReConnectionLAN 19"));
}

// On a double-sided model the side switch opens the other side's program (folder B for a program
// in A) once it and its companion exist; without them nothing is opened.
TEST_F(MainKeysTest, TheSideSwitchOfADoubleSidedModelOpensTheOtherSidesProgram) {
    const test::ScopedValue<SInt32> doubleSided(gIsDoubleSideModel, 1);
    // The opened program's record in the recent list goes with the test.
    struct DropRecentList {
        ~DropRecentList() { DisposeRecentListClass(); }
    } dropRecentList;
    test::TempRoot root;
    const std::vector<std::uint8_t> bytes = test::oneObjectProgram();
    for (const char* side : {"A", "B"}) {
        std::filesystem::create_directories(root.path() / side);
        std::ofstream(root.path() / side / "board", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    FSSpec sideA{};
    ASSERT_EQ(q7n::fm::makeSpec(root.path() / "A" / "board", &sideA), noErr);
    const test::ScopedValue<FSSpec> program(gFs, sideA);
    const auto current = [] { return q7n::fm::pathOf(gFs).value_or(std::filesystem::path()); };
    click(kButtonSide);
    EXPECT_EQ(current(), root.path() / "A" / "board") << "the other side has no companion";
    std::ofstream(root.path() / "B" / "board_vs1") << "x";
    click(kButtonSide);
    EXPECT_EQ(current(), root.path() / "B" / "board");
    model::resetProgramState();
}

// With the A and B keys held, a click on the side button is the A/B continuous check's gesture:
// switching on asks first, switching off does not, and neither click switches the side.
TEST_F(MainKeysTest, TheSideButtonWithAAndBHeldSwitchesTheABContinuousCheck) {
    hooks::Hooks<camera::ABContinuousSideButtonHooks>::Scoped abButton;
    hooks::Hooks<ui::AlertHooks>::Scoped alerts;
    registerABContinuousCheck();
    std::vector<std::string> asked;
    hooks::Hooks<ui::AlertHooks>::get().runModal = [&asked](const ui::AlertPanel& panel, ui::ModalSession&) {
        asked.push_back(panel.message);
        return 1;
    };
    const test::ScopedValue<long> side(gSide, 0L);
    const UInt32 savedWord = prefs::read<UInt32>(kPrefABContinuousFlags);
    prefs::write<UInt32>(kPrefABContinuousFlags, 0);
    const auto hold = [](std::initializer_list<int> keys) {
        input::inputState().allReleased();
        for (int k : keys) input::inputState().keyPressed(k);
    };

    hold({camera::kABGestureKeyA, camera::kABGestureKeyB});
    const short lit = getHilite(kButtonSide);
    click(kButtonSide);
    EXPECT_EQ(asked, std::vector<std::string>{"Run side B immediately after side A?"});
    EXPECT_TRUE(IsABContinuousCheckMode());
    EXPECT_EQ(gSide, 0) << "the click was the gesture's";
    EXPECT_NE(getHilite(kButtonSide), lit) << "the button's state turned over";
    EXPECT_EQ(isSwitchSide_AB, 1);

    asked.clear();
    click(kButtonSide);
    EXPECT_TRUE(asked.empty()) << "switching off asks nothing";
    EXPECT_FALSE(IsABContinuousCheckMode());
    EXPECT_EQ(gSide, 0);

    hold({camera::kABGestureKeyA});
    click(kButtonSide);
    EXPECT_TRUE(asked.empty()) << "only A held: the click is the side switch's";
    EXPECT_FALSE(IsABContinuousCheckMode());
    input::inputState().allReleased();
    prefs::write<UInt32>(kPrefABContinuousFlags, savedWord);
}

// A click on the board while running, paused or stopped (where it jumps to no cell) beeps and
// gives the selection tool.
TEST_F(MainKeysTest, ABoardClickThatCannotEditBeepsAndGivesTheSelectionTool) {
    hooks::Hooks<SoundHooks>::Scoped sound;
    int beeps = 0;
    hooks::Hooks<SoundHooks>::get().playAlertSound = [&] { ++beeps; };
    for (short command : {kButtonRun, kButtonPause, kButtonStop}) {
        beeps = 0;
        onlyOn({command});
        click(0);
        EXPECT_EQ(beeps, 1) << command;
        EXPECT_EQ(onButtons(), std::vector<short>{kButtonSelect}) << command;
    }
}

// In marker editing a click goes to the marker editor, which asks the board view for the button
// under the click's point.
TEST_F(MainKeysTest, MarkerEditingHandsTheClickToTheMarkerEditor) {
    hooks::Hooks<inspection::BoardViewPort>::Scoped board;
    std::vector<Point> asked;
    inspection::boardViewPort().mainButtonAt = [&](Point p) {
        asked.push_back(p);
        return short(-1);
    };
    mainWindow->setMainMode(2);
    // The editor reads the mouse in the main window, whatever point the click came with.
    const Point where = mouseInWindow(Point{40, 50});
    MainVuzoMouseDownMain(where, 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].v, 40);
    EXPECT_EQ(asked[0].h, 50);
}

// With the application's own answer, Run and Stop of the main window's row are the robot-marker
// editor's buttons 6 and 7; a click elsewhere is none of them.
TEST_F(MainKeysTest, RunAndStopOfTheRowAreTheRobotMarkerEditorsButtons) {
    hooks::Hooks<inspection::BoardViewPort>::Scoped board;
    hooks::Hooks<inspection::ShellPort>::Scoped shell;
    hooks::Hooks<marking::MarkingHooks>::Scoped marking;
    registerInspectionPorts();
    mainWindow->setMainMode(2);
    const test::ScopedValue<SInt16> event(editRobotEvent, 0);
    const struct {
        short button;
        SInt16 event;
    } cases[] = {{kButtonRun, 1}, {kButtonStop, 2}, {kButtonSelect, 0}};
    for (const auto& c : cases) {
        editRobotEvent = 0;
        MainVuzoMouseDownMain(mouseInWindow(centreOf(c.button)), 0);
        EXPECT_EQ(editRobotEvent, c.event) << c.button;
    }
}

TEST_F(MainKeysTest, ThreeStopClicksInARowClearTheRunningMark) {
    // Each click on Stop under a command (the stop itself may light another button afterwards).
    auto stopClick = [this](short command) {
        onlyOn({command});
        click(kButtonStop);
    };
    gNowRun = 1;
    stopClick(kButtonStop);
    stopClick(kButtonStop);
    EXPECT_EQ(gNowRun, 1);
    stopClick(kButtonStop);
    EXPECT_EQ(gNowRun, 0);

    // A click under another command between them starts the count again.
    gNowRun = 1;
    stopClick(kButtonStop);
    stopClick(kButtonStop);
    stopClick(kButtonSelect);
    stopClick(kButtonStop);
    stopClick(kButtonStop);
    EXPECT_EQ(gNowRun, 1);
    stopClick(kButtonStop);
    EXPECT_EQ(gNowRun, 0);
}

TEST_F(MainKeysTest, MagnifierStepsOnlyFromItsIcon) {
    Rect line{};
    getButtonRect(kButtonMessageLine, &line);
    struct Case {
        SInt16 from;
        Point offset; // from the line's top left
        SInt16 to;
    } cases[] = {
        {1, {1, 1}, 2}, {2, {15, 15}, 0}, {0, {1, 1}, 0}, {1, {16, 1}, 1}, {1, {1, 16}, 1},
    };
    for (const auto& c : cases) {
        prefs::write<SInt16>(kPrefMagnifierMode, c.from);
        trackButton_item = kButtonMessageLine;
        MainVuzoMouseDownMain(mouseAt(Point{short(line.top + c.offset.v), short(line.left + c.offset.h)}), 0);
        EXPECT_EQ(prefs::read<SInt16>(kPrefMagnifierMode), c.to)
            << c.from << " at " << c.offset.v << "," << c.offset.h;
    }
}

TEST_F(MainKeysTest, ExtraBarcodeStepsThroughItsDisplays) {
    // The loader read an extra barcode.
    test::ScopedValue<UInt8> extraRead(gExtraBarcodeReaded, UInt8(1));
    std::snprintf(gExtraBarcodeStr, sizeof gExtraBarcodeStr, "%s", "LOT42");
    {
        // The program holds a pack, so that the line drawn with the groups shows in blue.
        SideScope side(kSideA);
        (**newObj()).kind = kKindPACK;
    }
    std::vector<std::string> lines;
    for (int i = 0; i < 4; ++i) {
        drawMsg("");
        click(9);
        lines.push_back(messageLine());
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"info line", "info line in blue", "info line", "info line",
                                               "info line in blue", "info line in blue"}));
    EXPECT_EQ(lines, (std::vector<std::string>{" LOT42", "", "", " LOT42"}));
    model::resetProgramState();
    gExtraBarcodeStr[0] = 0;
}

// The customer safety option is off, so a click on Run arms the run as the toolbar does: the finished board's
// results are cleared and the run counted.
TEST_F(MainKeysTest, RunArmsTheRunAsTheToolbarDoes) {
    {
        SideScope side(kSideA);
        (**newObj()).rect = Rect{100, 100, 140, 180};
    }
    onlyOn({1});
    clearFinshed = 1;
    const long runs = gRunCount;
    click(6);
    EXPECT_EQ(clearFinshed, 0);
    EXPECT_EQ(gRunCount, runs + 1);
}

// --- supervisor window and user levels ---

TEST_F(MainKeysTest, SupervisorWindowOpensWithTheKeysAndOtherwiseAsksThePassword) {
    struct Case {
        const char* what;
        std::vector<int> held;
        const char* typed; // at the panel, then Cancel; null: the panel must not ask
        bool opens;
    } cases[] = {
        {"control with 14 and 3", {59, 14, 3}, nullptr, true},
        {"control and shift with 14 and 3", {59, 56, 14, 3}, "not-the-master", false},
        {"control without 3", {59, 14}, "not-the-master", false},
        {"wrong password", {}, "not-the-master", false},
        {"the level's own password is not the master", {}, "level-word", false},
        {"master password", {}, test::kTestMasterPassword, true},
    };
    const test::TestMasterPassword master;
    char stored[256] = {};
    getMyPassWord(stored, 0); // makes the store of the passwords
    ASSERT_EQ(putMyPassWord("level-word", 0), 1);
    for (const auto& c : cases) {
        calls.clear();
        input::inputState().allReleased();
        for (int k : c.held) input::inputState().keyPressed(k);
        test::PasswordOperator atThePanel;
        const int promptsBefore = ui::sharedPassWordInput()->prompts();
        if (c.typed != nullptr) {
            // A word that is not the master password is refused; the panel is then cancelled.
            atThePanel.answer(1, c.typed);
            atThePanel.answer(2, nullptr);
        }
        EngineerMenuAction();
        EXPECT_EQ(called("openSupervisorWindow"), c.opens) << c.what;
        EXPECT_EQ(ui::sharedPassWordInput()->prompts() > promptsBefore, c.typed != nullptr) << c.what;
    }
    // Typing the master word to open the window clears no stored password.
    EXPECT_TRUE(getMyPassWord(stored, 0));
    EXPECT_STREQ(stored, "level-word");
    input::inputState().allReleased();
}

TEST_F(MainKeysTest, EnteringOperatorModeTwiceKeepsTheFirstRememberedLevel) {
    ::setUserLevel(0);
    onlyOn({3});
    const SInt32 flag = prefs::updateFlag();
    ChangeProtectMode(1);
    EXPECT_EQ(::getUserLevel(), 1);
    EXPECT_EQ(gLastProtectMode, 0);
    EXPECT_EQ(prefs::updateFlag(), flag + 1);
    EXPECT_EQ(onButtons(), std::vector<short>{1}) << "the operator starts with the selection tool";
    ChangeProtectMode(1);
    EXPECT_EQ(gLastProtectMode, 0);
    EXPECT_EQ(prefs::updateFlag(), flag + 1);
    EXPECT_FALSE(controller->isMovable()) << "the operator cannot move the main window";

    ChangeProtectMode(2);
    EXPECT_TRUE(controller->isMovable());
    EXPECT_EQ(::getUserLevel(), 2);
    EXPECT_EQ(prefs::updateFlag(), flag + 2);
}

TEST_F(MainKeysTest, LevelChangesOutsideOperatorMode) {
    struct Case {
        long from;
        short type;
        long to;
    } cases[] = {{2, 3, 0}, {0, 2, 2}, {0, 3, 0}, {2, 2, 2}, {2, 0, 2}, {2, 4, 2}};
    const SInt32 flag = prefs::updateFlag();
    controller->setMovable(false); // only leaving operator mode makes it movable
    for (const auto& c : cases) {
        ::setUserLevel(c.from);
        ChangeProtectMode(c.type);
        EXPECT_EQ(::getUserLevel(), c.to) << c.from << " type " << c.type;
    }
    EXPECT_EQ(prefs::updateFlag(), flag);
    EXPECT_FALSE(controller->isMovable());
}

} // namespace
} // namespace q7n::app
