// Event-handler windows: which events reach which operation and which are passed on, the window
// timer on a fake clock, the command table and the application handler, the modal loop of a
// dialog ended by its OK and Cancel buttons, and drops routed to the target under the mouse, the
// last two on offscreen Qt windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/system/run_loop.h"
#include "platform/ui/dialog_items.h"
#include "tests/support/test_support.h"
#include "ui/drag.h"
#include "ui/event_window.h"
#include "ui/qt/window_host_impl.h"
#include "ui/window.h"
#include "ui/window_host_impl.h"

namespace q7n::ui {
namespace {

// Feeds hand-built events, menu commands and drags to window, dialog and drop objects, then checks
// the returned status and what recording subclasses counted. EventWindowTest gives each test its
// own window and afterwards disposes it and clears the command table; EventWindowQtTest adds the
// Qt application. The model tests call windowEventHandler, ProcessHICommand or the table directly,
// while the Qt tests act on the widget from host::widgetOf and let Qt deliver the events. The main
// run loop and the command counters outlive a test, so timer counts are compared with a starting
// value and the counters are set to zero before use.
void ensureEventWindowApplication() {
    if (QApplication::instance() != nullptr) return;
    // QApplication keeps referring to argc and argv as long as it lives, so they are static rather
    // than locals of this function.
    static int argc = 1;
    static char name[] = "q7n_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

// Records what reached it; every operation it overrides answers "handled".
class EwRecorder : public TWin {
public:
    using TWin::TWin;
    OSStatus Draw() override {
        // Counted before the throw, so a draw that fails still shows up in the count.
        ++draws;
        if (throwOnDraw) throw std::runtime_error("Cannot make a preview with memory shortage.");
        return noErr;
    }
    // Unlike the other overrides this one hands on to the base class and returns its status, so
    // the test sees the real answer to a resize rather than a fixed noErr.
    OSStatus boundsChang(Rect* bounds) override {
        ++boundsChanges;
        lastBounds = *bounds;
        return TWin::boundsChang(bounds);
    }
    OSStatus windowClose() override {
        ++closes;
        return noErr;
    }
    OSStatus contentHit(WindowRef, Point point, EventRef) override {
        ++contentHits;
        lastPoint = point;
        return noErr;
    }
    // Shares lastPoint with contentHit; a test has to read the point before it sends the next
    // mouse or control event.
    OSStatus controlHit(WindowRef, Point point, ControlRef control) override {
        lastPoint = point;
        lastControl = control;
        return noErr;
    }
    // Overridden only to answer noErr, which sets a mouse-up apart from the wheel event, whose
    // operation is left to the base class.
    OSStatus mouseUped(WindowRef, EventRef) override { return noErr; }
    // Counts first and throws second, so the exception test can tell that the timer really fired.
    void doInterval() override {
        ++intervals;
        if (throwOnInterval) throw std::runtime_error("interval failed");
    }
    OSStatus doCopy() override {
        ++copies;
        return noErr;
    }
    OSStatus doNew() override {
        ++news;
        return noErr;
    }

    int draws = 0, boundsChanges = 0, closes = 0, contentHits = 0, intervals = 0, copies = 0, news = 0;
    bool throwOnDraw = false, throwOnInterval = false;
    Rect lastBounds{};
    Point lastPoint{};
    ControlRef lastControl = nullptr;
};

// A 300 x 200 window whose content's top-left is at (h 100, v 50).
struct EventWindowTest : ::testing::Test {
    WindowRef window = newWindow(Rect{50, 100, 250, 400});
    void TearDown() override {
        // Objects declared in a test body are gone by the time TearDown runs, so the window
        // outlives the handlers attached to it.
        if (window) ::disposeWindow(window);
        // The table belongs to the process, not to a window. Entries left behind would break the
        // test that expects its first append to return 1.
        clearCustomCommandProcess();
    }
};

// Sets only the class and the kind. A test fills in attributes, bounds, mouse, control or part
// itself when the case depends on them.
OpaqueEventRef ewEvent(UInt32 eventClass, UInt32 kind) {
    OpaqueEventRef e;
    e.eventClass = eventClass;
    e.kind = kind;
    return e;
}

TEST_F(EventWindowTest, WindowEventsReachTheirOperationsAndTheRestIsPassedOn) {
    struct Case {
        const char* what;
        UInt32 eventClass, kind, attributes;
        OSStatus status;
        int draws, boundsChanges, closes;
    };
    // The size bit of the attributes decides about a bounds event: with the origin bit alone
    // nothing is called, while origin and size together give one boundsChang and one Draw. Such an
    // event is still reported as unhandled although work was done for it, so status and counts are
    // checked separately.
    const Case cases[] = {
        {"only moved", kEventClassWindow, kEventWindowBoundsChanged, kWindowBoundsChangeOriginChanged,
         eventNotHandledErr, 0, 0, 0},
        {"only moving", kEventClassWindow, kEventWindowBoundsChanging, kWindowBoundsChangeOriginChanged,
         eventNotHandledErr, 0, 0, 0},
        {"resized", kEventClassWindow, kEventWindowBoundsChanged,
         kWindowBoundsChangeSizeChanged | kWindowBoundsChangeOriginChanged, eventNotHandledErr, 1, 1, 0},
        {"resizing", kEventClassWindow, kEventWindowBoundsChanging, kWindowBoundsChangeSizeChanged,
         eventNotHandledErr, 1, 1, 0},
        {"draw content", kEventClassWindow, kEventWindowDrawContent, 0, noErr, 1, 0, 0},
        {"shown", kEventClassWindow, kEventWindowShown, 0, noErr, 1, 0, 0},
        {"close", kEventClassWindow, kEventWindowClose, 0, noErr, 0, 0, 1},
        {"closed, not overridden", kEventClassWindow, kEventWindowClosed, 0, eventNotHandledErr, 0, 0, 0},
        {"command", kEventClassCommand, kEventCommandProcess, 0, eventNotHandledErr, 0, 0, 0},
        {"control draw", kEventClassControl, kEventControlDraw, 0, eventNotHandledErr, 0, 0, 0},
        {"keyboard", FOUR_CHAR_CODE("keyb"), 1, 0, eventNotHandledErr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A new recorder for each case starts the counts at zero, so no case sees the calls of the
        // one before.
        EwRecorder object(window, 0);
        OpaqueEventRef e = ewEvent(c.eventClass, c.kind);
        e.attributes = c.attributes;
        // The right edge is 500 while the window's own is 400, so finding 500 in lastBounds shows
        // that the rectangle came from the event and not from the window.
        e.bounds = Rect{50, 100, 300, 500};
        EXPECT_EQ(object.windowEventHandler(&e), c.status) << c.what;
        EXPECT_EQ(object.draws, c.draws) << c.what;
        EXPECT_EQ(object.boundsChanges, c.boundsChanges) << c.what;
        EXPECT_EQ(object.closes, c.closes) << c.what;
        // Without a call lastBounds is still all zero and there is nothing to compare.
        if (c.boundsChanges) {
            EXPECT_EQ(object.lastBounds.right, 500) << c.what;
        }
    }
}

TEST_F(EventWindowTest, MouseAndControlEventsArriveInTheWindowsOwnCoordinates) {
    EwRecorder object(window, 0);
    OpaqueEventRef down = ewEvent(kEventClassMouse, kEventMouseDown);
    down.hasMouse = true;
    // Point is given as v, h. Taking off the window's top-left (v 50, h 100) turns v 80, h 130
    // into v 30, h 30.
    down.mouse = Point{80, 130}; // global
    EXPECT_EQ(object.windowEventHandler(&down), noErr);
    EXPECT_EQ(object.lastPoint.h, 30);
    EXPECT_EQ(object.lastPoint.v, 30);
    // h 450 lies beyond the right edge at 400. The count of content hits stays at 1, from the
    // first press.
    down.mouse = Point{80, 450}; // right of the window: outside its visible region
    EXPECT_EQ(object.windowEventHandler(&down), eventNotHandledErr);
    EXPECT_EQ(object.contentHits, 1);

    // Carries no mouse position, and the mouse-up still reaches its operation.
    OpaqueEventRef up = ewEvent(kEventClassMouse, kEventMouseUp);
    EXPECT_EQ(object.windowEventHandler(&up), noErr);
    OpaqueEventRef wheel = ewEvent(kEventClassMouse, kEventMouseWheelMoved);
    EXPECT_EQ(object.windowEventHandler(&wheel), eventNotHandledErr); // not overridden

    // Control bounds are in the window's coordinates, not global ones: v 10 to 30 and h 10 to 80
    // inside the content.
    ControlRef button = newControl(window, kControlKindPushButton, Rect{10, 10, 30, 80});
    OpaqueEventRef hit = ewEvent(kEventClassControl, kEventControlHit);
    hit.control = button;
    hit.hasMouse = true;
    // Global v 70, h 130 becomes v 20, h 30 in the window, which is inside the button.
    hit.mouse = Point{70, 130};
    hit.hasPart = true;
    hit.part = kControlButtonPart;
    EXPECT_EQ(object.windowEventHandler(&hit), noErr);
    EXPECT_EQ(object.lastControl, button);
    EXPECT_EQ(object.lastPoint.h, 30);
    EXPECT_EQ(object.lastPoint.v, 20);
    EXPECT_EQ(object.getControlHitPart(), kControlButtonPart);
    // hit.part still holds the button part, but with hasPart off it must not be used: the part
    // reads 0 instead of keeping the value of the previous hit.
    hit.hasPart = false;
    object.windowEventHandler(&hit);
    EXPECT_EQ(object.getControlHitPart(), 0);
}

TEST_F(EventWindowTest, AnExceptionNeverLeavesTheHandlerOrTheTimer) {
    // Made before the window object, so that the object's timer is set up under the fake clock and
    // is removed before the clock goes away.
    test::FakeClock clock;
    EwRecorder object(window, 0.5);
    object.throwOnDraw = true;
    object.throwOnInterval = true;
    OpaqueEventRef draw = ewEvent(kEventClassWindow, kEventWindowDrawContent);
    // Starts as noErr, so the later comparison fails if the handler threw before a status was
    // assigned.
    OSStatus status = noErr;
    EXPECT_NO_THROW(status = object.windowEventHandler(&draw));
    EXPECT_EQ(status, eventNotHandledErr);
    EXPECT_NO_THROW(runloop::RunLoop::main().fireDueTimers());
    EXPECT_EQ(object.intervals, 1);
}

TEST_F(EventWindowTest, TheTimerFiresAtOnceThenEveryIntervalUntilSetToZero) {
    test::FakeClock clock;
    auto& loop = runloop::RunLoop::main();
    // The main run loop is shared, so the test compares against the number of timers it found and
    // not against zero.
    const std::size_t before = loop.timerCount();
    EwRecorder object(window, 0.5);
    EXPECT_TRUE(object.hasTimer());
    loop.fireDueTimers();
    EXPECT_EQ(object.intervals, 1); // no initial delay
    // 0.4 s is short of the 0.5 s interval, so the count stays at 1; the further 0.1 s below
    // completes the interval and brings it to 2.
    clock.advanceSeconds(0.4);
    loop.fireDueTimers();
    EXPECT_EQ(object.intervals, 1);
    clock.advanceSeconds(0.1);
    loop.fireDueTimers();
    EXPECT_EQ(object.intervals, 2);

    // A new interval replaces the timer rather than adding a second one.
    EXPECT_EQ(object.setWindowTimer(0.2), noErr);
    EXPECT_EQ(loop.timerCount(), before + 1);
    EXPECT_EQ(object.setWindowTimer(0), noErr);
    EXPECT_FALSE(object.hasTimer());
    EXPECT_EQ(loop.timerCount(), before);
    // At the last interval of 0.2 s a timer left running would be long overdue after 5 s, so an
    // unchanged count of 2 shows that it is gone.
    clock.advanceSeconds(5);
    loop.fireDueTimers();
    EXPECT_EQ(object.intervals, 2);

    {
        // The outer object's timer was removed above, so the one extra timer belongs to this
        // object alone.
        EwRecorder passing(window, 0.1);
        EXPECT_EQ(loop.timerCount(), before + 1);
    }
    EXPECT_EQ(loop.timerCount(), before); // the destructor removes its timer
}

// Table entries are plain functions without arguments, so what they count has to live in globals.
// Tests reset these after filling the table and before running commands.
int gEwCallsA = 0, gEwCallsB = 0;
void ewCountA() {
    ++gEwCallsA;
}
void ewCountB() {
    ++gEwCallsB;
}
void ewThrow() {
    throw std::runtime_error("command failed");
}

TEST_F(EventWindowTest, TheCommandTableHoldsAtMost128Entries) {
    // Each append returns the new number of entries, so the n-th call answers n. Adding n to the
    // base code gives every entry a code of its own.
    for (SInt32 n = 1; n <= kMaxCustomCommandProcess; ++n)
        ASSERT_EQ(appendCustomCommandProcess(FOUR_CHAR_CODE("c000") + UInt32(n), ewCountA), n);
    // A full table refuses the entry with -1 and keeps its size; the refused code then stays
    // unknown to the lookup.
    EXPECT_EQ(appendCustomCommandProcess(FOUR_CHAR_CODE("full"), ewCountB), -1);
    EXPECT_EQ(numOfCustomCommandProcess(), kMaxCustomCommandProcess);
    EXPECT_EQ(customCommandProcess(FOUR_CHAR_CODE("full")), eventNotHandledErr);
    gEwCallsA = 0;
    // This is the code of the last entry, so the search has to run through the whole table to find
    // it.
    EXPECT_EQ(customCommandProcess(FOUR_CHAR_CODE("c000") + 128), noErr);
    EXPECT_EQ(gEwCallsA, 1);
}

TEST_F(EventWindowTest, TheTableCallsTheFirstEntryOfACodeThatHasAFunction) {
    // An entry without a function does not end the search: the lookup goes past it to ewCountB and
    // stops there, so ewCountA is not called.
    appendCustomCommandProcess(FOUR_CHAR_CODE("tool"), nullptr);
    appendCustomCommandProcess(FOUR_CHAR_CODE("tool"), ewCountB);
    appendCustomCommandProcess(FOUR_CHAR_CODE("tool"), ewCountA);
    appendCustomCommandProcess(FOUR_CHAR_CODE("oops"), ewThrow);
    gEwCallsA = gEwCallsB = 0;
    EXPECT_EQ(customCommandProcess(FOUR_CHAR_CODE("tool")), noErr);
    EXPECT_EQ(gEwCallsB, 1);
    EXPECT_EQ(gEwCallsA, 0);
    EXPECT_EQ(customCommandProcess(FOUR_CHAR_CODE("none")), eventNotHandledErr);
    OSStatus status = noErr;
    // An exception in a command function is caught and reported in the same way as an unknown
    // code.
    EXPECT_NO_THROW(status = customCommandProcess(FOUR_CHAR_CODE("oops")));
    EXPECT_EQ(status, eventNotHandledErr);
}

TEST_F(EventWindowTest, MenuCommandsGoToTheFrontWindowsObjectOrToTheTable) {
    // ewCountA stands behind the 'new ' and 'undo' entries and is also handed to the application
    // handler below, so gEwCallsA at zero shows that none of these ran.
    appendCustomCommandProcess(kHICommandNew, ewCountA);
    appendCustomCommandProcess(FOUR_CHAR_CODE("undo"), ewCountA);
    appendCustomCommandProcess(FOUR_CHAR_CODE("tool"), ewCountB);
    gEwCallsA = gEwCallsB = 0;
    // Without the application handler a command stays unhandled.
    EXPECT_EQ(ProcessHICommand(FOUR_CHAR_CODE("tool")), eventNotHandledErr);
    ASSERT_EQ(SetApplicationEventHandler(nullptr, ewCountA), noErr);

    {
        // Lives only in this block, so the commands sent after it no longer have this object to go
        // to.
        EwRecorder object(window, 0);
        SelectWindow(window);
        EXPECT_EQ(ProcessHICommand(kHICommandCopy), noErr);
        // Cut ends in doCopy just as Copy does, which is why two commands give two copies.
        EXPECT_EQ(ProcessHICommand(kHICommandCut), noErr);
        EXPECT_EQ(object.copies, 2);
        // The table has an entry for 'new ' too, but the front window's object is asked first and
        // its answer settles the command.
        EXPECT_EQ(ProcessHICommand(kHICommandNew), noErr);
        EXPECT_EQ(object.news, 1);
        EXPECT_EQ(gEwCallsA, 0);
        EXPECT_EQ(ProcessHICommand(kHICommandSave), eventNotHandledErr); // not overridden
        // The table entry for 'undo' is not used as a fallback while a window object is in front;
        // 'tool' on the next line does get through to the table.
        EXPECT_EQ(ProcessHICommand(FOUR_CHAR_CODE("undo")), eventNotHandledErr);
        EXPECT_EQ(ProcessHICommand(FOUR_CHAR_CODE("tool")), noErr);
        EXPECT_EQ(gEwCallsB, 1);
        EXPECT_EQ(ProcessHICommand(FOUR_CHAR_CODE("none")), eventNotHandledErr);
    }

    // A window in front whose reference constant points at an object of another kind is no target:
    // the commands of the window objects are not handled, 'new ' goes to the table.
    int notAWindowObject = 0;
    window->refCon = &notAWindowObject;
    EXPECT_EQ(ProcessHICommand(kHICommandCopy), eventNotHandledErr);
    EXPECT_EQ(ProcessHICommand(kHICommandQuit), eventNotHandledErr);
    EXPECT_EQ(ProcessHICommand(kHICommandNew), noErr);
    // The single call comes from 'new ' just above; neither 'undo' nor Quit has added one.
    EXPECT_EQ(gEwCallsA, 1);
}

// ---- On offscreen Qt windows

struct EventWindowQtTest : EventWindowTest {
    // The inherited window is made when the fixture is constructed, which is before this runs.
    // Tests ask for its widget only in their bodies, once the application exists.
    void SetUp() override { ensureEventWindowApplication(); }
};

// Waits (at most two seconds) until the condition holds, letting Qt deliver its events.
template <class F> bool ewSettle(F holds) {
    // 200 rounds of 10 ms make the two seconds. The condition is evaluated repeatedly and once
    // more for the result, so it must have no side effects.
    for (int i = 0; i < 200 && !holds(); ++i) QTest::qWait(10);
    return holds();
}

TEST_F(EventWindowQtTest, AWindowThatOnlyMovedIsNotDrawnAgainButAResizedOneIs) {
    EwRecorder object(window, 0);
    QWidget* widget = host::widgetOf(window);
    ASSERT_NE(widget, nullptr);
    widget->show();
    // Showing the window can itself cause bounds and draw events; they are let through first and
    // the counts reset, so that only the move is measured.
    QTest::qWait(20);
    object.boundsChanges = 0;
    object.draws = 0;

    widget->move(widget->x() + 40, widget->y() + 20);
    // The move of 40 across and 20 down takes the content's top-left from h 100, v 50 to h 140, v
    // 70.
    ASSERT_TRUE(ewSettle([&] { return window->content.left == 140; }));
    EXPECT_EQ(window->content.top, 70);
    EXPECT_EQ(object.boundsChanges, 0);

    widget->resize(360, 240);
    ASSERT_TRUE(ewSettle([&] { return object.boundsChanges > 0; }));
    EXPECT_EQ(window->content.right - window->content.left, 360);
    EXPECT_EQ(object.lastBounds.bottom - object.lastBounds.top, 240);
    // At least one, since Qt decides how often it repaints after a resize.
    EXPECT_GE(object.draws, 1);
}

// A 300 x 200 window with OK (ID 1), Cancel (ID 2) and a third button without a command (ID 3).
TEST_F(EventWindowQtTest, OkAndCancelEndTheDialogLoopWithTheirControl) {
    struct Case {
        const char* what;
        QPoint press;
        SInt32 id;
    };
    // Each press is the middle of its button: OK spans h 220 to 280 and v 160 to 180, so x 250, y
    // 170; Cancel spans h 130 to 190, so x 160.
    const Case cases[] = {{"OK", QPoint(250, 170), 1}, {"Cancel", QPoint(160, 170), 2}};
    for (const Case& c : cases) {
        WindowRef w = newWindow(Rect{50, 100, 250, 400});
        const struct {
            Rect bounds;
            SInt32 id;
            UInt32 command;
        } buttons[] = {{Rect{160, 220, 180, 280}, 1, kHICommandOK},
                       {Rect{160, 130, 180, 190}, 2, kHICommandCancel},
                       {Rect{160, 20, 180, 80}, 3, 0}};
        ControlRef made[3] = {};
        for (int i = 0; i < 3; ++i) {
            made[i] = newControl(w, kControlKindPushButton, buttons[i].bounds);
            made[i]->idSignature = FOUR_CHAR_CODE("Dlog");
            made[i]->idNumber = buttons[i].id;
            made[i]->command = buttons[i].command;
        }
        auto* dialog = new TDialog(w, 0);
        QWidget* widget = host::widgetOf(w);
        ASSERT_NE(widget, nullptr) << c.what;
        // The buttons are on show where the model has them.
        for (int i = 0; i < 3; ++i) {
            QWidget* shown = nullptr;
            // The widget of a control carries the control's ID number in its "tag" property, which
            // is how the two are matched here.
            for (QWidget* child : widget->findChildren<QWidget*>())
                if (child->property("tag").toInt() == buttons[i].id) shown = child;
            ASSERT_NE(shown, nullptr) << c.what << i;
            EXPECT_EQ(shown->geometry(), QRect(buttons[i].bounds.left, buttons[i].bounds.top, 60, 20))
                << c.what;
        }
        // dialogLoop blocks, so the clicks are queued beforehand and run once its event loop
        // turns. The button without a command is clicked first: had it ended the loop, the
        // returned control would be the wrong one.
        QTimer::singleShot(0, widget, [widget, c] {
            QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(50, 170)); // the third button
            QTest::mouseClick(widget, Qt::LeftButton, {}, c.press);
        });
        bool timedOut = false;
        // Ends the loop after ten seconds if no button does, so a failure is reported instead of
        // hanging the run.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            timedOut = true;
            host::quitModalLoop(w);
        });
        watchdog.start(10'000);
        short hitID = 0;
        ControlRef hit = dialog->dialogLoop(&hitID);
        EXPECT_FALSE(timedOut) << c.what;
        // IDs start at 1 and the array at 0, hence the subtraction.
        EXPECT_EQ(hit, made[c.id - 1]) << c.what;
        EXPECT_EQ(hitID, c.id) << c.what;
        delete dialog; // disposes the window
    }
}

TEST_F(EventWindowQtTest, ClosingTheDialogWindowEndsItsLoopWithoutAHit) {
    WindowRef w = newWindow(Rect{50, 100, 250, 400});
    TDialog dialog(w, 0);
    QWidget* widget = host::widgetOf(w);
    ASSERT_NE(widget, nullptr);
    QTimer::singleShot(0, widget, [widget] { widget->close(); });
    // Starts at -1, so the 0 found afterwards must have been written by the loop.
    short hitID = -1;
    EXPECT_EQ(dialog.dialogLoop(&hitID), nullptr);
    EXPECT_EQ(hitID, 0);
    // The window can still be read here: closing only hid it, and the dialog object is alive until
    // the end of the test.
    EXPECT_FALSE(w->visible);
}

class EwDropTarget : public TDrag {
public:
    OSErr DragReceiveHandle(WindowRef, void*, DragRef drag) override {
        ++drops;
        // Keeps the data of the first flavor of the first item. Both levels are checked for being
        // empty before they are indexed, and the drop is counted either way.
        if (!drag->items.empty() && !drag->items[0].empty()) received = drag->items[0][0].data;
        return noErr;
    }
    OSErr DragTrackHandle(short message, WindowRef, void*, DragRef) override {
        messages.push_back(message);
        return noErr;
    }
    int drops = 0;
    std::string received;
    std::vector<short> messages;
};

TEST_F(EventWindowQtTest, ADropReachesOnlyTheTargetUnderTheMouse) {
    EwDropTarget first, second;
    // The first target covers h 0 to 150 and the well below h 150 to 300, both from v 0 to 100, so
    // they meet without overlapping.
    first.IDrag(window, Rect{0, 0, 100, 150});
    ControlRef well = newControl(window, kControlKindImageWell, Rect{0, 150, 100, 300});
    well->idSignature = FOUR_CHAR_CODE("Drop");
    well->idNumber = 7;
    // Finds the control by signature and ID, so both have to be set on the well before this call.
    second.IDrag(window, FOUR_CHAR_CODE("Drop"), 7); // the well's bounds are its target
    QWidget* widget = host::widgetOf(window);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->acceptDrops());

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/tmp/board.png")});
    // x 200, y 50 lies in the well's half and outside the first target.
    const QPoint onSecond(200, 50);
    QDragEnterEvent enter(onSecond, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(onSecond, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(onSecond), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(first.drops, 0);
    EXPECT_EQ(second.drops, 1);
    EXPECT_EQ(second.received, "/tmp/board.png");
    // Three Qt events lead to these six messages, and their order matters as much as their number.
    const std::vector<short> trail{kDragTrackingEnterHandler, kDragTrackingEnterWindow,
                                   kDragTrackingInWindow,     kDragTrackingInWindow,
                                   kDragTrackingLeaveWindow,  kDragTrackingLeaveHandler};
    EXPECT_EQ(first.messages, trail); // both follow the drag; only one takes it
    EXPECT_EQ(second.messages, trail);

    // Between the targets nothing takes the drop.
    const QPoint between(120, 160);
    QDragMoveEvent off(between, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &off);
    EXPECT_FALSE(off.isAccepted());
    QDropEvent missed(QPointF(between), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &missed);
    EXPECT_FALSE(missed.isAccepted());
    EXPECT_EQ(first.drops + second.drops, 1);
}

TEST_F(EventWindowQtTest, AWindowTakesDropsOnlyWhileItHasTargets) {
    // Declared outside the block because the widget is examined again after the target is
    // destroyed.
    QWidget* widget = nullptr;
    {
        EwDropTarget target;
        target.IDrag(window, Rect{0, 0, 100, 100});
        widget = host::widgetOf(window);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->acceptDrops());
    }
    EXPECT_FALSE(widget->acceptDrops());
    // A drop after the target went reaches nobody.
    QMimeData mime;
    mime.setText("x");
    // x 10, y 10 was inside the target's 100 x 100 area, so the refusal is due to the missing
    // target and not to the position.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    EXPECT_FALSE(drop.isAccepted());
}

} // namespace
} // namespace q7n::ui
