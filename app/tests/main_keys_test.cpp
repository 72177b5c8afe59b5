// The main window's keys, clicks and user levels with every call outward recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/idle_step.h"
#include "app/idling.h"
#include "app/main_keys.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/memory.h"

namespace q7n::app {
namespace {

constexpr SInt16 kPackKind = 14;
constexpr SInt16 kEPKind = 206;

class MainKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetMainClickState();
        gNowRun = 0;
        gPassMainIdle = 0;
        gLastProtectMode = 0;
        auto& s = mainKeysServices();
        s.mainMode = [this] { return mode; };
        s.userLevel = [this] { return level; };
        s.setUserLevel = [this](long l) {
            level = l;
            note("setUserLevel " + std::to_string(l));
        };
        s.selectedObject = [this] { return selected; };
        s.findCommandJob = [this] { return job; };
        s.findCommandJobLast = [] { return short(0); };
        s.getHilite = [this](short n) { return short(n == hilited ? 1 : 0); };
        s.hiliteButton = [this](short n, short on) {
            note("hilite " + std::to_string(n) + "," + std::to_string(on));
        };
        s.hiliteGpButton = [this](short n, short on) {
            note("hiliteGp " + std::to_string(n) + "," + std::to_string(on));
        };
        s.findButton = [this](Point) {
            EXPECT_EQ(aLockCross, 1) << "the cross lines stay locked while the click is handled";
            return buttonUnderMouse;
        };
        s.workerClickButton = [this](Point) { return operatorMayClick(buttonUnderMouse); };
        s.globalToWindow = [](Point p) { return p; };
        s.mouseInWindow = [this] { return mouse; };
        s.trackButton = [](short) { return true; };
        s.getButtonRect = [](short, Rect* r) { *r = Rect{100, 200, 120, 600}; };
        s.modifiersNow = [] { return EventModifiers(0); };
        s.BarCodeKeyCount = [] { return 0L; };
        s.clearFinsh = [this] { return canClear; };
        s.setContRun = [this](short m) { note("setContRun " + std::to_string(m)); };
        s.resetSelObj = [this] { note("resetSelObj"); };
        s.doCut = [this](OBJ**) { note("doCut"); };
        s.editObjectFilter = [this](OBJ**) { note("editObjectFilter"); };
        s.shortCutKeys = [this](char c, UInt32) { note("shortCutKeys " + std::to_string(int(c))); };
        s.CommandOperationStopRunEject = [this](short b, short c) {
            note("operation " + std::to_string(b) + "," + std::to_string(c));
        };
        s.ReConnectionLAN = [this](short i) { note("ReConnectionLAN " + std::to_string(i)); };
        s.SwitchSideMain = [this](short) { note("SwitchSideMain"); };
        s.SetMenuBar_Vuzo = [this](short l) { note("menuBar " + std::to_string(l)); };
        s.setMainWindowMovable = [this](bool m) { note(m ? "movable" : "fixed"); };
        s.raisePrefsChange = [this] { ++prefsChanges; };
        s.magnifierMode = [this] { return magnifier; };
        s.setMagnifierMode = [this](long m) { magnifier = m; };
        s.dispInfo = [this](long i) { note("dispInfo " + std::to_string(i)); };
        s.extraBarcode = [this] { return barcode; };
        s.messageLine = [this](const char* t) { note(std::string("message") + t); };
        s.isSupervisorMode = [] { return false; };
        s.openSupervisorWindow = [this] { note("openSupervisorWindow"); };
        s.keyHeld = [this](int code) {
            for (int k : held)
                if (k == code) return true;
            return false;
        };
        s.masterPasswordTyped = [this] {
            note("askPassword");
            return masterTyped;
        };
    }
    void TearDown() override {
        if (objectHandle) DisposeHandle(objectHandle);
    }

    static bool operatorMayClick(short button) {
        for (short b : {6, 7, 9, 10, 11, 19})
            if (b == button) return true;
        return false;
    }
    void note(const std::string& call) { calls.push_back(call); }
    OBJ& select(SInt16 kind, UInt32 flags = 0) {
        objectHandle = NewHandleClear(long(sizeof(OBJ)));
        selected = reinterpret_cast<OBJ**>(objectHandle);
        (*selected)->kind = kind;
        (*selected)->flags = flags;
        return **selected;
    }
    EventRecord key(char c, EventModifiers modifiers = 0, UInt8 virtualKey = 0) {
        EventRecord e{};
        e.what = keyDown;
        e.message = UInt32(UInt8(c)) | (UInt32(virtualKey) << 8);
        e.modifiers = modifiers;
        return e;
    }
    void click(short button, short clicks = 0) {
        buttonUnderMouse = button;
        MainVuzoMouseDownMain(Point{300, 300}, clicks);
    }
    bool called(const std::string& call) const {
        for (const auto& c : calls)
            if (c == call) return true;
        return false;
    }

    hooks::Hooks<MainKeysServices>::Scoped scoped;
    std::vector<std::string> calls;
    long mode = 0;
    long level = 2;
    short job = 1;
    short hilited = 0;
    short buttonUnderMouse = 0;
    Point mouse{300, 300};
    bool canClear = true;
    long magnifier = 0;
    std::string barcode;
    std::vector<int> held;
    bool masterTyped = false;
    int prefsChanges = 0;
    Handle objectHandle = nullptr;
    OBJ** selected = nullptr;
};

// --- keys ---

TEST_F(MainKeysTest, BackspaceAndDeleteCutTheSelectedObjectUnlessItsKindHasTheTopBit) {
    struct Case {
        char key;
        SInt16 kind;
        bool cuts;
    } cases[] = {{8, 3, true}, {127, 3, true}, {8, SInt16(0x8001), false}, {127, -2, false}};
    for (const auto& c : cases) {
        calls.clear();
        if (objectHandle) DisposeHandle(objectHandle);
        select(c.kind);
        EventRecord e = key(c.key);
        EXPECT_EQ(MainVuzoKeyDownMain(&e), 0);
        EXPECT_EQ(called("doCut"), c.cuts) << int(c.key) << " kind " << c.kind;
        EXPECT_TRUE(e.modifiers & cmdKey) << "the key counts as a command key";
        EXPECT_FALSE(called("shortCutKeys 8") || called("shortCutKeys 127"));
    }
}

TEST_F(MainKeysTest, ReturnOpensTheEditorByLevelAndKind) {
    struct Case {
        const char* what;
        long level;
        SInt16 kind;
        UInt32 flags;
        bool editor;
        bool shortcut;
    } cases[] = {
        {"programmer", 2, 3, 0, true, false},
        {"supervisor", 0, 3, 0, true, false},
        {"operator goes on to the short-cut keys", 1, 3, 0, false, true},
        {"hidden object goes on", 2, 3, 1u << 0, false, true},
        {"EP with its NG flag lets it pass", 2, kEPKind, 1u << 3, false, true},
        {"EP without the NG flag opens the editor", 2, kEPKind, 0, true, false},
    };
    for (const auto& c : cases) {
        calls.clear();
        if (objectHandle) DisposeHandle(objectHandle);
        level = c.level;
        select(c.kind, c.flags);
        EventRecord e = key(13);
        MainVuzoKeyDownMain(&e);
        EXPECT_EQ(called("editObjectFilter"), c.editor) << c.what;
        EXPECT_EQ(called("shortCutKeys 13"), c.shortcut) << c.what;
    }
}

TEST_F(MainKeysTest, ReturnWithTheDrawingToolSwitchesToSelectionFirst) {
    select(3);
    job = 2;
    EventRecord e = key(13);
    MainVuzoKeyDownMain(&e);
    EXPECT_EQ(calls, (std::vector<std::string>{"hilite 1,1", "editObjectFilter", "hiliteGp 2,1"}));
}

TEST_F(MainKeysTest, CommandAtSignStartsARunFromTheKeyboard) {
    struct Case {
        const char* what;
        short job;
        bool canClear;
        std::vector<std::string> calls;
    } cases[] = {
        {"already running", 6, true, {}},
        {"finish state cleared", 1, true, {"hiliteGp 6,1", "setContRun 0"}},
        {"finish state kept", 1, false, {"hiliteGp 6,1", "hiliteGp 1,1"}},
        {"from pause", 8, true, {"hiliteGp 6,1", "resetSelObj"}},
    };
    for (const auto& c : cases) {
        calls.clear();
        job = c.job;
        canClear = c.canClear;
        EventRecord e = key('@', cmdKey);
        MainVuzoKeyDownMain(&e);
        EXPECT_EQ(calls, c.calls) << c.what;
    }
}

TEST_F(MainKeysTest, KeypadKeysAndFocusedControlsKeepKeysFromTheShortCuts) {
    EventRecord keypad = key('5', 0, 0x53);
    MainVuzoKeyDownMain(&keypad);
    EXPECT_TRUE(calls.empty());
    mainKeysServices().focusedControl = [] { return true; };
    EventRecord plain = key('a');
    MainVuzoKeyDownMain(&plain);
    EXPECT_TRUE(calls.empty());
}

TEST_F(MainKeysTest, PackAnchorKeysNeedEveryCondition) {
    auto& s = mainKeysServices();
    s.packOptions = [] { return 2L; };
    s.getSymbolObjFlag = [](OBJ**) { return 1L; };
    s.SymObjectClearAnchorKey = [this](OBJ**) { note("clearAnchor"); };
    s.SymObjectShiftAnchorKey = [this](OBJ**) { note("shiftAnchor"); };
    select(kPackKind);
    EventRecord esc = key(27, shiftKey);
    MainVuzoKeyDownMain(&esc);
    EventRecord tab = key(9, shiftKey);
    MainVuzoKeyDownMain(&tab);
    EXPECT_TRUE(called("clearAnchor"));
    EXPECT_TRUE(called("shiftAnchor"));
    calls.clear();
    EventRecord noShift = key(27);
    MainVuzoKeyDownMain(&noShift);
    level = 1;
    EventRecord operatorKey = key(27, shiftKey);
    MainVuzoKeyDownMain(&operatorKey);
    EXPECT_FALSE(called("clearAnchor"));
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
    mode = 1;
    mainKeysServices().NCHandleKeyDown = [this](EventRecord&) {
        note("NC");
        return short(7);
    };
    select(3);
    EventRecord e = key(8);
    EXPECT_EQ(MainVuzoKeyDownMain(&e), 7);
    EXPECT_EQ(calls, std::vector<std::string>{"NC"});
}

// --- clicks ---

TEST_F(MainKeysTest, OperatorClicksReachOnlyTheOperatorsButtons) {
    level = 1;
    for (short button : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 19}) {
        bool reached = false;
        mainKeysServices().mouseUpDownCamButton = [&](Point) {
            reached = true;
            return false;
        };
        click(button);
        EXPECT_EQ(reached, operatorMayClick(button)) << button;
        EXPECT_EQ(aLockCross, 0);
    }
}

TEST_F(MainKeysTest, TheCrossLockIsClearAfterEveryKindOfClick) {
    mainKeysServices().doubleSided = [] { return true; };
    for (short button : {-1, 0, 4, 6, 7, 9, 10, 11, 19, 12}) {
        click(button);
        EXPECT_EQ(aLockCross, 0) << button;
    }
    EXPECT_TRUE(called("ReConnectionLAN 19"));
}

TEST_F(MainKeysTest, ThreeStopClicksInARowClearTheRunningMark) {
    job = 7;
    gNowRun = 1;
    click(7);
    click(7);
    EXPECT_EQ(gNowRun, 1);
    click(7);
    EXPECT_EQ(gNowRun, 0);

    // Another click between them starts the count again.
    gNowRun = 1;
    click(7);
    click(7);
    job = 1;
    click(7);
    job = 7;
    click(7);
    click(7);
    EXPECT_EQ(gNowRun, 1);
    click(7);
    EXPECT_EQ(gNowRun, 0);
}

TEST_F(MainKeysTest, MagnifierStepsOnlyFromItsIcon) {
    struct Case {
        long from;
        Point mouse;
        long to;
    } cases[] = {
        {1, {101, 201}, 2}, {2, {115, 215}, 0}, {0, {101, 201}, 0}, {1, {116, 201}, 1}, {1, {101, 216}, 1},
    };
    for (const auto& c : cases) {
        magnifier = c.from;
        mouse = c.mouse;
        click(9);
        EXPECT_EQ(magnifier, c.to) << c.from << " at " << c.mouse.v << "," << c.mouse.h;
    }
}

TEST_F(MainKeysTest, ExtraBarcodeStepsThroughItsDisplays) {
    barcode = "LOT42";
    for (int i = 0; i < 4; ++i) click(9);
    EXPECT_EQ(calls, (std::vector<std::string>{"dispInfo 0", "message LOT42", "dispInfo 1", "dispInfo 0",
                                               "dispInfo 0", "dispInfo 1", "dispInfo 1", "message LOT42"}));
}

TEST_F(MainKeysTest, RunUnderTheSafetyOptionOnlySwitchesTheCommandBack) {
    mainKeysServices().customerSafety = [] { return true; };
    job = 1;
    click(6);
    EXPECT_EQ(calls, std::vector<std::string>{"hilite 1,1"});
}

// --- supervisor window and user levels ---

TEST_F(MainKeysTest, SupervisorWindowOpensWithTheKeysOrTheMasterPassword) {
    struct Case {
        const char* what;
        std::vector<int> held;
        bool master;
        bool opens;
        bool asks;
    } cases[] = {
        {"control with 14 and 3", {59, 14, 3}, false, true, false},
        {"control and shift with 14 and 3", {59, 56, 14, 3}, false, false, true},
        {"control without 3", {59, 14}, false, false, true},
        {"master password", {}, true, true, true},
        {"wrong password", {}, false, false, true},
    };
    for (const auto& c : cases) {
        calls.clear();
        held = c.held;
        masterTyped = c.master;
        EngineerMenuAction();
        EXPECT_EQ(called("openSupervisorWindow"), c.opens) << c.what;
        EXPECT_EQ(called("askPassword"), c.asks) << c.what;
    }
}

TEST_F(MainKeysTest, EnteringOperatorModeTwiceKeepsTheFirstRememberedLevel) {
    level = 0;
    ChangeProtectMode(1);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(gLastProtectMode, 0);
    EXPECT_EQ(prefsChanges, 1);
    ChangeProtectMode(1);
    EXPECT_EQ(gLastProtectMode, 0);
    EXPECT_EQ(prefsChanges, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"hiliteGp 1,1", "menuBar 2", "fixed", "setUserLevel 1"}));

    calls.clear();
    ChangeProtectMode(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"menuBar 0", "movable", "setUserLevel 0", "setUserLevel 2"}));
    EXPECT_EQ(level, 2);
    EXPECT_EQ(prefsChanges, 2);
}

TEST_F(MainKeysTest, LevelChangesOutsideOperatorMode) {
    struct Case {
        long from;
        short type;
        long to;
    } cases[] = {{2, 3, 0}, {0, 2, 2}, {0, 3, 0}, {2, 2, 2}, {2, 0, 2}, {2, 4, 2}};
    for (const auto& c : cases) {
        level = c.from;
        ChangeProtectMode(c.type);
        EXPECT_EQ(level, c.to) << c.from << " type " << c.type;
    }
    EXPECT_EQ(prefsChanges, 0);
    EXPECT_FALSE(called("menuBar 0"));
}

} // namespace
} // namespace q7n::app
