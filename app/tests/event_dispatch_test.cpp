// The older windows' event dispatch over windows of the item model whose objects record what
// reaches them; the event source is scripted and the alert sound counted.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/event_dispatch.h"
#include "app/idle_step.h"
#include "app/start_up_list.h"
#include "app/unbuilt_port.h"
#include "editor/globalview/display_flow.h"
#include "editor/globalview/global_view_port.h"
#include "inspection/markers/editor_port.h"
#include "machine/robo_mk_edit.h"
#include "model/settings/prefers.h"
#include "model/settings/tests/cleared_preferences.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_cursor.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/sound.h"
#include "platform/ui/dialog_items.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/main_window.h"
#include "ui/shell_port.h"
#include "ui/window.h"

namespace q7n::app {
namespace {

using Calls = std::vector<std::string>;

// Stands in for an older window's object. It appends its name and the kind of call to the list it
// shares with the fixture, so the order of entries in that list is the order in which the dispatch
// reached the windows.
class RecordingWindow : public ui::CWindow {
public:
    RecordingWindow(std::string name, Calls& calls) : name_(std::move(name)), calls_(calls) {}
    // The answer tells the dispatch whether the key is used up. With consumeKeys false the same
    // key is offered further, which gives "floating key" followed by "document key" in KeyTargets.
    Boolean HandleKeyDown(EventRecord&) override {
        calls_.push_back(name_ + " key");
        return consumeKeys;
    }
    void HandleMouseDown(EventRecord&) override { calls_.push_back(name_ + " click"); }
    void Update(EventRecord&) override { calls_.push_back(name_ + " update"); }
    void Idle() override {
        calls_.push_back(name_ + " idle");
        // The entry above is made first because name_ and calls_ are gone after the delete.
        // gClassDeleted goes up before it as well, since the caller can no longer ask the object
        // whether it still exists.
        if (deleteInIdle) {
            ui::gClassDeleted = 1;
            delete this;
        }
    }
    void SetKeyFocus() { SetKeyFocusFlag(); }

    bool consumeKeys = true;
    bool deleteInIdle = false;

private:
    std::string name_;
    // Refers to the fixture's list, so a window must be deleted while the fixture is alive.
    // TearDown does this for the windows made by open.
    Calls& calls_;
};

// The main window's counterpart, with fixed names in its entries. It takes each key it is given,
// so no "main key" entry is followed by another window's in these tests.
class RecordingMainWindow : public ui::CMainWindow {
public:
    explicit RecordingMainWindow(Calls& calls) : calls_(calls) {}
    Boolean HandleKeyDown(EventRecord&) override {
        calls_.push_back("main key");
        return true;
    }
    void HandleMouseDown(EventRecord&) override { calls_.push_back("main click"); }

private:
    Calls& calls_;
};

// Events handed out one per wait; a null event once the script is used up.
class ScriptedSource : public HeadlessEventSource {
public:
    // The sleep is noted before the script is looked at, so a wait that finds nothing is recorded
    // too. The event is cleared first, and an empty script therefore hands back a zeroed event
    // together with false.
    bool waitNextEvent(EventMask, EventRecord& event, UInt32 sleepTicks, RgnHandle) override {
        sleeps.push_back(sleepTicks);
        event = EventRecord{};
        if (script.empty()) return false;
        event = script.front();
        script.pop_front();
        return true;
    }
    std::deque<EventRecord> script;
    std::vector<UInt32> sleeps;
};

// Sets up the scripted source, the beep counter and an empty window list for each test. Windows
// made by open belong to the fixture, as does the main window object made by openMain.
class EventDispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        hooks::Hooks<SoundHooks>::get().playAlertSound = [this] { ++beeps; };
        setEventSource(&source);
        // Click and input state are global and outlast a test. A click left from an earlier test
        // could otherwise turn the first one here into a double click.
        resetClicks();
        input::inputState().reset();
        gNowRun = 0;
        gNoLookKey = 0;
    }
    void TearDown() override {
        // The source is a member of the fixture, so the global pointer to it is withdrawn before
        // the fixture goes.
        setEventSource(nullptr);
        for (WindowRef w : windows) {
            // A plain window has no object, and deleting null does nothing. A test whose object
            // has already deleted itself must clear the window's reference first, or the object
            // would be deleted twice here.
            delete static_cast<ui::CWindow*>(ui::GetWRefCon(w));
            ui::disposeWindow(w);
        }
        // Owns only what openMain made. A main window on a test's stack must be out of this
        // pointer by now, as it is in PostedCommands, where the local object ends before TearDown
        // runs.
        delete gMainWindowClass;
        gMainWindowClass = nullptr;
    }

    // A window opened in front, with an object recording under the name; kind 0 makes a plain
    // window of the toolkit without an object.
    RecordingWindow* open(const std::string& name, short kind, Rect content) {
        WindowRef w = ui::newWindow(content);
        // Listed before the early return below, so that windows without an object are disposed of
        // too. The newest window is last in the list and in front on the screen, so windows.back()
        // is the front one.
        windows.push_back(w);
        if (kind == 0) return nullptr;
        SetWindowKind(w, kind);
        auto* object = new RecordingWindow(name, calls);
        ui::SetWRefCon(w, object);
        return object;
    }
    void openMain() { gMainWindowClass = new RecordingMainWindow(calls); }

    static EventRecord key(UInt8 character, UInt8 code) {
        EventRecord e{};
        e.what = keyDown;
        // The character sits in the low byte and the key code in the next: 'q' (0x71) with code
        // 0x0C gives 0x0C71, from which charCodeMask takes the 'q' again.
        e.message = UInt32(character) | (UInt32(code) << 8);
        return e;
    }
    static EventRecord click(short h, short v, UInt32 when) {
        EventRecord e{};
        e.what = mouseDown;
        // Point holds the vertical coordinate first, so the two arguments change places.
        e.where = Point{v, h};
        e.when = when;
        return e;
    }

    hooks::Hooks<SoundHooks>::Scoped soundScope;
    ScriptedSource source;
    std::vector<WindowRef> windows;
    Calls calls;
    int beeps = 0;
};

TEST_F(EventDispatchTest, DialogInFrontKeepsClicksOutOfOtherWindowsWithABeep) {
    open("document", ui::kCWindowKind, Rect{100, 100, 300, 400});
    open("dialog", ui::kCDialogKind, Rect{100, 500, 300, 800});

    // The point lies inside the document, which spans 100 to 400 across and 100 to 300 down, and
    // outside the dialog, which starts at 500 across.
    EventRecord outside = click(150, 150, 10);
    handleMouseDown(outside);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(calls.empty());

    EventRecord inside = click(600, 150, 100);
    handleMouseDown(inside);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(calls, Calls{"dialog click"});
}

// The contrast to the dialog test: the same click on the same rear window, but with an ordinary
// window in front, is delivered without a beep.
TEST_F(EventDispatchTest, ClickOnADocumentBehindADocumentReachesIt) {
    open("back", ui::kCWindowKind, Rect{100, 100, 300, 400});
    open("front", ui::kCWindowKind, Rect{100, 500, 300, 800});
    EventRecord e = click(150, 150, 10);
    handleMouseDown(e);
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(calls, Calls{"back click"});
}

TEST_F(EventDispatchTest, KeyTargets) {
    struct Case {
        const char* name;
        UInt8 character;
        UInt8 code;
        bool floatingConsumes;
        Calls expected;
    };
    // Each list holds the complete route of the key, so a second receiver would fail the case. In
    // the last case the document takes the key by default, and the main window sees nothing.
    const Case cases[] = {
        {"F5 goes to the main window past the floating key window",
         kFunctionKeyChar,
         kKeyF5,
         true,
         {"main key"}},
        {"F1 likewise", kFunctionKeyChar, kKeyF1, true, {"main key"}},
        {"F4 likewise", kFunctionKeyChar, kKeyF4, true, {"main key"}},
        {"F6 likewise", kFunctionKeyChar, kKeyF6, true, {"main key"}},
        {"another function key stays with the floating window",
         kFunctionKeyChar,
         0x78,
         true,
         {"floating key"}},
        {"a letter taken by the floating window", 'a', 0, true, {"floating key"}},
        {"a letter it leaves reaches the document", 'a', 0, false, {"floating key", "document key"}},
    };
    openMain();
    open("document", ui::kCWindowKind, Rect{100, 100, 300, 400});
    RecordingWindow* floating = open("floating", ui::kCFWindowKind, Rect{100, 500, 300, 800});
    // The floating window has to hold the key focus, as the cases are about which keys pass it by
    // and which it gets to refuse.
    floating->SetKeyFocus();
    for (const Case& c : cases) {
        calls.clear();
        floating->consumeKeys = c.floatingConsumes;
        EventRecord e = key(c.character, c.code);
        handleKeyDown(e);
        EXPECT_EQ(calls, c.expected) << c.name;
    }
}

TEST_F(EventDispatchTest, DoubleClicks) {
    struct Case {
        const char* name;
        short dh, dv;
        UInt32 dt;
        bool expected;
    };
    // The limits are tested on both sides: 2 pixels off on an axis still counts and 3 does not,
    // while with a limit of 30 ticks a gap of 29 counts and 30 does not.
    const Case cases[] = {
        {"same place, soon", 0, 0, 5, true},           {"2 pixels off both ways", 2, -2, 5, true},
        {"3 pixels apart across", 3, 0, 5, false},     {"3 pixels apart down", 0, 3, 5, false},
        {"at the double-click time", 0, 0, 30, false}, {"just within it", 0, 0, 29, true},
    };
    setDoubleClickTicks(30);
    UInt32 when = 1000;
    for (const Case& c : cases) {
        // Without the reset, and the jump of 1000 ticks at the end of the pass, the clicks of one
        // case could pair with those of the next.
        resetClicks();
        EventRecord first = click(200, 200, when);
        setDoubleClick(first);
        EventRecord second = click(short(200 + c.dh), short(200 + c.dv), when + c.dt);
        EXPECT_EQ(bool(setDoubleClick(second)), c.expected) << c.name;
        when += 1000;
    }
}

TEST_F(EventDispatchTest, DoubleClickAcrossTheTickCounterWrap) {
    setDoubleClickTicks(30);
    // The second click has the smaller time. Unsigned subtraction still gives the true gap, 5 -
    // 0xFFFFFFF0 = 21 ticks, which is under 30; a plain comparison of the two times would go
    // wrong.
    EventRecord first = click(10, 10, 0xFFFFFFF0u);
    setDoubleClick(first);
    EventRecord second = click(10, 10, 5);
    EXPECT_TRUE(setDoubleClick(second));
}

TEST_F(EventDispatchTest, TripleClickAndTheMouseLeavingIt) {
    setDoubleClickTicks(30);
    // The answers depend on where the mouse is when they are asked for, not only on the clicks, so
    // it is first put on the place clicked.
    input::inputState().mouseMoved(Point{100, 100});
    for (UInt32 when : {100u, 110u, 120u}) {
        EventRecord e = click(100, 100, when);
        setTripleClick(e);
        setDoubleClick(e);
    }
    EXPECT_TRUE(getTripleClick());
    EXPECT_TRUE(getDoubleClick());
    EXPECT_EQ(getClicksPoint().h, 100);

    // Three pixels to the right with the height unchanged, the same distance that separates two
    // clicks in DoubleClicks.
    input::inputState().mouseMoved(Point{100, 103});
    EXPECT_FALSE(getTripleClick());
    EXPECT_FALSE(getDoubleClick());
    // Coming back does not bring them back.
    input::inputState().mouseMoved(Point{100, 100});
    EXPECT_FALSE(getDoubleClick());
}

TEST_F(EventDispatchTest, PostedCommands) {
    struct Case {
        const char* name;
        EventKind what;
        UInt32 command;
        long mainMode;
        Calls expected;
    };
    // The command is carried in the message, and only kind 4 is read as one. Mode 2 is marker
    // editing. Opening the global view leaves the marker editor alone even though it stands open
    // and the mode is 0.
    const Case cases[] = {
        {"1 opens the palette and closes the marker editor", 4, 1, 0, {"open palette", "close marker"}},
        {"2 hides the palette and closes the marker editor", 4, 2, 0, {"hide palette", "close marker"}},
        {"in marker editing the editor stays", 4, 1, 2, {"open palette"}},
        {"4 opens the global view", 4, 4, 0, {"global view"}},
        {"an unknown command does nothing", 4, 3, 0, {}},
        {"another kind carries no command", 3, 4, 0, {}},
    };
    // The hooks set below capture this fixture, so each port is scoped to the test and does not
    // keep them afterwards.
    hooks::Hooks<model::StampPaletteHooks>::Scoped paletteScope;
    hooks::Hooks<markers::EditorPort>::Scoped markerScope;
    hooks::Hooks<machine::RoboMKEditHooks>::Scoped roboScope;
    hooks::Hooks<BoardMapPort>::Scoped mapScope;
    // The marker editor stands open.
    test::ScopedValue<bool> markerEditor{machine::gMarkerEditOpened, true};
    // The main window's object keeps the mode; its end clears gMainWindowClass again.
    ui::CMainWindow mainWindow;
    gMainWindowClass = &mainWindow;
    // The palette window as the stamps see it.
    auto& palette = hooks::Hooks<model::StampPaletteHooks>::get();
    palette.exists = [] { return true; };
    palette.show = [this] { calls.push_back("open palette"); };
    palette.hide = [this] { calls.push_back("hide palette"); };
    machine::roboMKEditHooks().closeMarkerEdit = [this] { calls.push_back("close marker"); };
    // The global view reopens in the NG list mode, whose list is the review side's.
    hooks::Hooks<globalview::GlobalViewPort>::Scoped viewScope;
    test::ClearedPreferenceRecord preferences;
    prefs::write<SInt32>(globalview::kPrefGlobalDisplayMode, globalview::kDisplayNGList);
    globalview::globalViewPort().viewNGList2 = [this](WindowRef, const unsigned char*) {
        calls.push_back("global view");
        return short(1);
    };
    for (const Case& c : cases) {
        calls.clear();
        mainWindow.setMainMode(c.mainMode);
        EventRecord e{};
        e.what = c.what;
        e.message = c.command;
        handlePostEvent(e);
        EXPECT_EQ(calls, c.expected) << c.name;
    }
    // A marker editor that is not open is not asked to close.
    machine::gMarkerEditOpened = false;
    calls.clear();
    mainWindow.setMainMode(0);
    // The same event and mode as in the first case, so the missing "close marker" can only come
    // from the lowered flag.
    EventRecord e{};
    e.what = 4;
    e.message = 1;
    handlePostEvent(e);
    EXPECT_EQ(calls, Calls{"open palette"});
}

// The walk goes from the front window to the back. Once the front object has deleted itself the
// walk ends, and the window behind gets its idle on the next round instead.
TEST_F(EventDispatchTest, SelfDeletingIdleStopsTheWalk) {
    open("back", ui::kCWindowKind, Rect{100, 100, 300, 400});
    RecordingWindow* front = open("front", ui::kCWindowKind, Rect{100, 500, 300, 800});
    front->deleteInIdle = true;
    EventRecord e{};
    handleIdle(e);
    EXPECT_EQ(calls, Calls{"front idle"});
    // The front window was opened last. Its reference still points at the deleted object, which
    // the next walk and TearDown would otherwise use.
    ui::SetWRefCon(windows.back(), nullptr); // the object went with its idle; the window stays
    calls.clear();
    handleIdle(e);
    EXPECT_EQ(calls, Calls{"back idle"});
}

TEST_F(EventDispatchTest, UpdateOfAWindowWithoutObjectDrawsNothing) {
    open("framework", ui::kCWindowKind, Rect{100, 100, 300, 400});
    open("plain", 0, Rect{100, 500, 300, 800});
    EventRecord e{};
    e.what = updateEvt;
    // Addressed to the plain window in front. The framework window behind it must not receive the
    // update in its place, which the empty list shows.
    e.message = windowEventMessage(windows.back());
    handleUpdate(e);
    EXPECT_TRUE(calls.empty());
    e.message = windowEventMessage(windows.front());
    handleUpdate(e);
    EXPECT_EQ(calls, Calls{"framework update"});
}

TEST_F(EventDispatchTest, EventLoopDispatchesByKindAndLoop3DropsKeys) {
    openMain();
    open("document", ui::kCWindowKind, Rect{100, 100, 300, 400});
    // One event for each of the first three loops; the fourth finds the script empty and idles.
    // The click is at height 10, above the document's top edge at 100.
    source.script = {key('a', 0), click(150, 10, 5), key('b', 0)};
    EXPECT_EQ(EventLoop(), keyDown);
    EXPECT_EQ(EventLoop2(), mouseDown); // in the menu bar: the main window's
    EXPECT_EQ(EventLoop3(), keyDown);
    EXPECT_EQ(EventLoop(), nullEvent);
    // The 'b' is missing although EventLoop3 returned its kind: that loop takes the key from the
    // source and delivers it to no window.
    EXPECT_EQ(calls, (Calls{"document key", "main click", "document idle"}));
    EXPECT_EQ(gNoLookKey, 0);
    EXPECT_EQ(gPassRunIdle, 0);
    EXPECT_EQ(gPassSerial, 0);
    gNowRun = 1;
    EventLoop();
    // One entry for each of the five waits. The first four sleep 1 tick with gNowRun at 0; the
    // last, made with gNowRun at 1, does not sleep.
    EXPECT_EQ(source.sleeps, (std::vector<UInt32>{1, 1, 1, 1, 0}));
}

// Closing down deletes every framework object once, even when one takes another window with it.
TEST_F(EventDispatchTest, ExitDeletesEveryObjectWhenOneTakesAnotherWithIt) {
    struct Owned : ui::CWindow {
        Owned(WindowRef w, Calls& c, std::string n) : window_(w), calls_(c), name_(std::move(n)) {}
        ~Owned() override {
            // Logged before the child is deleted, so the parent's entry comes ahead of the
            // child's.
            calls_.push_back(name_ + " deleted");
            if (child) delete child;
            // The object takes its own window along. The reference is cleared first so that
            // nothing finds the half-destroyed object through the window.
            ui::SetWRefCon(window_, nullptr);
            ui::disposeWindow(window_);
        }
        Owned* child = nullptr;
        WindowRef window_;
        Calls& calls_;
        std::string name_;
    };
    // These windows stay out of the fixture's list because their objects dispose of them; TearDown
    // would do it a second time.
    auto make = [this](const char* name, Rect r) {
        WindowRef w = ui::newWindow(r);
        SetWindowKind(w, ui::kCWindowKind);
        auto* o = new Owned(w, calls, name);
        ui::SetWRefCon(w, o);
        return o;
    };
    // Created from back to front, as each new window opens ahead of the earlier ones.
    Owned* last = make("last", Rect{100, 900, 200, 1000});
    Owned* child = make("child", Rect{100, 500, 200, 600});
    Owned* parent = make("parent", Rect{100, 100, 200, 200});
    (void)last;
    // The parent is in front, its child right behind it.
    parent->child = child;
    // Deleting the parent also removes the window right behind it. A walk that had noted its next
    // window beforehand would go on to one already disposed of, so the last object would be missed
    // or the child deleted twice.
    handleExitToShell();
    EXPECT_EQ(calls, (Calls{"parent deleted", "child deleted", "last deleted"}));
    EXPECT_EQ(FrontWindow(), nullptr);
}

// The start-up list hands the toolkit's modal loops this dispatch; the wait-loop idle takes its
// events from it as well.
TEST_F(EventDispatchTest, StartUpGivesTheWaitsTheDispatch) {
    // registerStartUp fills the toolkit's port for the whole process; the scope confines that to
    // this test.
    hooks::Hooks<ui::ShellPort>::Scoped toolkitScope;
    registerStartUp();
    open("document", ui::kCWindowKind, Rect{100, 100, 300, 400});
    source.script = {key('q', 0x0C), key('r', 0x0F)};
    EventRecord e{};
    // This form handles the event and also hands it to the caller, who can still read the
    // character from it.
    EXPECT_TRUE(EventLoop2(e));
    EXPECT_EQ(e.message & charCodeMask, UInt32('q'));
    // Takes the second scripted key through the toolkit's port. The next call finds the script
    // empty, answers false and gives the document its idle.
    EXPECT_TRUE(ui::shellPort().eventLoop2());
    EXPECT_FALSE(ui::shellPort().eventLoop2());
    EXPECT_EQ(calls, (Calls{"document key", "document key", "document idle"}));
    EXPECT_EQ(gPassRunIdle, 0);
}

} // namespace
} // namespace q7n::app
