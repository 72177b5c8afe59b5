// The older dialogs' filter: what a click, a key or an idle turn reports, and the stop alert
// that shows an idle error and raises the machine's alarm for its whole life (on the simulated
// controller board).
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "machine/command_channel.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/dialog_items.h"
#include "ui/dialog_filter.h"
#include "ui/shell_port.h"
#include "ui/tests/fixed_display.h"
#include "ui/tests/simulated_line.h"
#include "ui/window.h"

namespace {

using namespace q7n::ui;
using q7n::hooks::Hooks;

// A dialog window at content (100, 100)–(300, 400) with a 22-pixel title bar above it.
struct FilterFixture : ::testing::Test {
    Hooks<ShellPort>::Scoped shell;
    Hooks<AlertServices>::Scoped alerts;
    Hooks<WindowFrameworkHooks>::Scoped framework;
    q7n::test::FixedDisplay screen{1920, 1080};
    // Answers handed to the idling hook one per call, in order; an empty queue answers 0, so a
    // test that queues nothing gets idle turns that end nothing.
    std::deque<short> idleCodes;
    int idleTurns = 0;
    DialogRef dialog = nullptr;

    void SetUp() override {
        q7n::input::inputState().reset();
        // Rect runs top, left, bottom, right and Point runs v, h, so the content is 200 high and
        // 300 wide. The press points in the tests depend on these numbers.
        dialog = newDialog(Rect{100, 100, 300, 400});
        SetWindowKind(dialogWindow(dialog), kDialogWindowKind);
        Hooks<AlertServices>::get().idling = [this](short) {
            ++idleTurns;
            if (idleCodes.empty()) return short(0);
            short c = idleCodes.front();
            idleCodes.pop_front();
            return c;
        };
    }
    void TearDown() override {
        q7n::ui::disposeDialog(dialog);
        q7n::input::inputState().reset();
        // The item number is static and would carry over from the close box test into the next
        // one.
        ModalDialogFilter::s_goAwayItemNo = 0;
    }
    // The message means different things by event kind: for a key it holds the character, for an
    // update 0 stands for the dialog itself and 1 for some other window.
    static EventRecord event(EventKind what, Point where = {}, UInt32 message = 0) {
        EventRecord e{};
        e.what = what;
        e.where = where;
        e.message = message;
        return e;
    }
};

TEST_F(FilterFixture, CloseBoxGivesCancelItemElseGoAwayItemElseZero) {
    struct Case {
        short cancel, goAway;
        bool releasedInside;
        bool consumed;
        short item;
    } cases[] = {
        {2, 5, true, true, 2},
        {0, 5, true, true, 5},
        {0, 0, true, true, 0},
        // Released away from the box: nothing closes and the idle turn runs instead.
        {2, 5, false, false, 99},
    };
    dialogWindow(dialog)->goAwayBox = true;
    for (const Case& c : cases) {
        dialog->cancelItem = c.cancel;
        ModalDialogFilter::s_goAwayItemNo = c.goAway;
        // The stub captures the current case by reference, so it is installed anew in each turn of
        // the loop rather than kept from an earlier one.
        windowFrameworkHooks().trackBox = [&](WindowRef, Point, short part) {
            EXPECT_EQ(part, inGoAway);
            return Boolean(c.releasedInside);
        };
        // v 85 lies in the title bar, which spans 78 to 100, and h 110 is 10 pixels in from the
        // left edge, so the press hits the close box.
        EventRecord e = event(mouseDown, Point{85, 110});
        // 99 is no answer the filter gives here; finding it afterwards shows that an event which
        // was not consumed left the item untouched.
        short item = 99;
        // The counter runs on over all cases, so each one compares against the value it started
        // from.
        const int turns = idleTurns;
        EXPECT_EQ(bool(MyStdDPFilter(dialog, &e, &item)), c.consumed) << c.cancel << " " << c.goAway;
        EXPECT_EQ(item, c.item);
        EXPECT_EQ(idleTurns - turns, c.consumed ? 0 : 1);
    }
}

TEST_F(FilterFixture, GrowReportsMinusThreeAndKeepsTheMinimum) {
    struct Case {
        short trackedWidth, trackedHeight;
        short width, height;
    } cases[] = {
        {50, 50, 120, 120}, // a tracking that let it shrink too far
        {400, 250, 400, 250},
        {3000, 3000, 1920, 1080}, // the main screen caps it
    };
    for (const Case& c : cases) {
        windowFrameworkHooks().growWindow = [&](WindowRef, Point, Rect limits) {
            // The limits rectangle is no place on the screen: left and top carry the smallest
            // width and height the tracking may return.
            EXPECT_EQ(limits.left, 120);
            EXPECT_EQ(limits.top, 120);
            // The new size comes back packed, width in the low 16 bits and height in the high 16.
            // For 400 by 250 that is 250 * 65536 + 400 = 16384400.
            return SInt32(UInt16(c.trackedWidth) | (SInt32(c.trackedHeight) << 16));
        };
        // A reference to the live content, so each press follows the corner that the previous
        // case's resize left behind. In the first case the press is at v 298, h 398, two pixels
        // inside the corner.
        const Rect& before = dialogWindow(dialog)->content;
        EventRecord e = event(mouseDown, Point{short(before.bottom - 2), short(before.right - 2)});
        short item = 0;
        ASSERT_TRUE(MyStdDPFilter(dialog, &e, &item));
        EXPECT_EQ(item, kFilterItemResized);
        const Rect& r = dialogWindow(dialog)->content;
        EXPECT_EQ(r.right - r.left, c.width);
        EXPECT_EQ(r.bottom - r.top, c.height);
    }
}

TEST_F(FilterFixture, DragMovesTheWindowAndReportsMinusTwo) {
    windowFrameworkHooks().dragWindow = [](WindowRef, Point, Rect bounds) {
        // The drag bounds are the 1920 by 1080 screen drawn in by 8 pixels: left 8, bottom 1080 -
        // 8 = 1072.
        EXPECT_EQ(bounds.left, 8);
        EXPECT_EQ(bounds.bottom, 1072);
        return Point{140, 300};
    };
    // The window moves by the distance between press and release, not to the release point. From
    // (90, 200) to (140, 300) is 50 down and 100 right, which takes the content's corner from
    // (100, 100) to (150, 200).
    EventRecord e = event(mouseDown, Point{90, 200});
    short item = 0;
    ASSERT_TRUE(MyStdDPFilter(dialog, &e, &item));
    EXPECT_EQ(item, kFilterItemDragged);
    EXPECT_EQ(dialogWindow(dialog)->content.top, 150);
    EXPECT_EQ(dialogWindow(dialog)->content.left, 200);
}

TEST_F(FilterFixture, KeysGiveDefaultAndCancelItems) {
    dialog->defaultItem = 1;
    dialog->cancelItem = 3;
    struct Case {
        char key;
        bool consumed;
        // Return (13) and Enter (3) both answer the default item and Escape (27) the cancel item;
        // a letter is not consumed and leaves the item at 0.
        short item;
    } cases[] = {{13, true, 1}, {3, true, 1}, {27, true, 3}, {'a', false, 0}};
    for (const Case& c : cases) {
        EventRecord e = event(keyDown, {}, UInt32(c.key));
        short item = 0;
        EXPECT_EQ(bool(MyStdDPFilter(dialog, &e, &item)), c.consumed) << int(c.key);
        EXPECT_EQ(item, c.item);
    }
}

TEST_F(FilterFixture, KeyFunctionAnswersOtherKeys) {
    // The filter object is not passed to MyStdDPFilter, which finds it through what the
    // constructor registered, so it has to exist before the events are sent.
    ModalDialogFilter filter(dialog);
    // A result other than 0 consumes the key and its low 16 bits are the item, so 0x10007 gives
    // item 7. A result of 0 leaves the key unanswered, as with the y below.
    filter.SetMyKeyDownFunc(
        [](EventRecord* e) -> unsigned long { return (e->message & 0xFF) == 'x' ? 0x10007 : 0; });
    EventRecord x = event(keyDown, {}, 'x');
    short item = 0;
    EXPECT_TRUE(MyStdDPFilter(dialog, &x, &item));
    EXPECT_EQ(item, 7);
    EventRecord y = event(keyDown, {}, 'y');
    EXPECT_FALSE(MyStdDPFilter(dialog, &y, &item));
}

TEST_F(FilterFixture, UpdateOfTheDialogReportsMinusOne) {
    // With message 0 the update belongs to the dialog; it is consumed before the idle turn is
    // reached, which is why the count stays 0.
    EventRecord e = event(kFilterUpdateEvent);
    short item = 0;
    EXPECT_TRUE(MyStdDPFilter(dialog, &e, &item));
    EXPECT_EQ(item, kFilterItemRedrawn);
    EXPECT_EQ(idleTurns, 0);

    // Another window's update goes to the shell's dispatch and the idle turn still runs.
    int passed = 0;
    shellPort().eventPass = [&](EventRecord&) { ++passed; };
    EventRecord other = event(kFilterUpdateEvent, {}, 1);
    item = 0;
    EXPECT_FALSE(MyStdDPFilter(dialog, &other, &item));
    EXPECT_EQ(passed, 1);
    EXPECT_EQ(idleTurns, 1);
}

TEST_F(FilterFixture, IdleCodesEndTheDialog) {
    struct Case {
        short code;
        // The code 67 and the negative codes end the dialog and become the item. Other values,
        // even the neighbouring 66, let it go on.
        bool consumed;
    } cases[] = {{67, true}, {-16, true}, {-1, true}, {0, false}, {5, false}, {66, false}};
    for (const Case& c : cases) {
        idleCodes = {c.code};
        EventRecord e = event(nullEvent);
        short item = 1234;
        EXPECT_EQ(bool(MyStdDPFilter(dialog, &e, &item)), c.consumed) << c.code;
        // The item is compared for consumed events only; what it holds otherwise is left open
        // here.
        if (c.consumed) {
            EXPECT_EQ(item, c.code);
        }
    }
}

TEST_F(FilterFixture, SerialFilterAnswersItemOneForTheReturnCodeElseTheKeys) {
    // The default item is 4, so an answer of 1 can only come from the return code and not from the
    // default key.
    dialog->defaultItem = 4;
    dialog->cancelItem = 2;
    struct Case {
        short idle;
        char key;
        bool consumed;
        short item;
    } cases[] = {
        {67, 'a', true, 1}, {0, 13, true, 4}, {0, 27, true, 2}, {0, 'a', false, 0}, {-16, 'a', false, 0}};
    for (const Case& c : cases) {
        // Unlike MyStdDPFilter, this filter reports 67 as item 1 rather than as 67 itself, and a
        // negative code such as -16 does not end the dialog.
        idleCodes = {c.idle};
        EventRecord e = event(keyDown, {}, UInt32(c.key));
        short item = 0;
        EXPECT_EQ(bool(serialModalFilterX(dialog, &e, &item)), c.consumed) << c.idle << " " << int(c.key);
        EXPECT_EQ(item, c.item);
    }
}

TEST_F(FilterFixture, RedrawFlagChoosesTheIdleMode) {
    std::vector<short> modes;
    Hooks<AlertServices>::get().idling = [&](short mode) {
        modes.push_back(mode);
        return short(0);
    };
    EventRecord e = event(nullEvent);
    short item = 0;
    {
        // Each filter lives in its own block, so the first is gone before the second registers.
        // The floating one makes the idle turn run in mode 1, the alert one in mode 0.
        ModalDialogFilterFloat floating(dialog);
        MyStdDPFilter(dialog, &e, &item);
    }
    {
        AlertDialogFilter alert(dialog);
        MyStdDPFilter(dialog, &e, &item);
    }
    EXPECT_EQ(modes, (std::vector<short>{1, 0}));
}

// The stop alert run by a scripted dialog run: each event goes through the real filter.
struct AlertFixture : FilterFixture {
    // Static because the dialog runner is installed as a plain function and has no fixture object
    // to reach the script through.
    static inline std::deque<EventRecord> events;
    static inline std::vector<std::string> textsSeen;
    q7n::test::SimulatedLine line;

    static void scriptedRun(ModalFilterProc filter, short* item) {
        while (!events.empty()) {
            EventRecord e = events.front();
            events.pop_front();
            char text[256] = {};
            // The text is read before the event is filtered, so entry n shows the alert as event n
            // found it. A change caused by one event appears in the next entry.
            getItemStr(filteredDialog(), 2, text);
            textsSeen.push_back(text);
            short hit = 0;
            // The runner passes no dialog, so the filter has to work on the one the running alert
            // registered.
            if (filter(nullptr, &e, &hit)) {
                *item = hit;
                return;
            }
        }
        *item = 1;
    }

    void SetUp() override {
        FilterFixture::SetUp();
        // The script and the texts are static and outlive a fixture, so they are emptied before
        // every test.
        events.clear();
        textsSeen.clear();
        setModalDialogRunner(scriptedRun);
        gVelkoraInlineType = 1; // the line puts it back
        shellPort().idlingErrorMessage = [] { return std::string_view("Board 3 jammed"); };
    }
    void TearDown() override {
        setModalDialogRunner(nullptr);
        FilterFixture::TearDown();
    }
};

TEST_F(AlertFixture, NegativeIdleCodeShowsItsTextAndEndsWith67) {
    struct Case {
        short code;
        const char* text;
    } cases[] = {
        {-16, "The emergency stop button was pressed."},
        // The list's entry is empty: the controller's own report is shown.
        {-20, "Board 3 jammed"},
    };
    for (const Case& c : cases) {
        line.clear();
        textsSeen.clear();
        idleCodes = {c.code};
        // The idle turn of the null event replaces the text but leaves the alert open; Return then
        // closes it. The result is 67 instead of the button's 1 because an error was shown.
        events = {event(nullEvent), event(keyDown, {}, 13)};
        // A Pascal string: the first byte is the length, here 5.
        const unsigned char text[] = "\x05Hello";
        EXPECT_EQ(myStopAlert(900, text), 67) << c.code;
        ASSERT_EQ(textsSeen.size(), 2u);
        EXPECT_EQ(textsSeen[0], "Hello");
        EXPECT_EQ(textsSeen[1], c.text);
        // The loader pauses while the alert is open; the error output marked when it opened goes
        // to the board when it closes, and the loader hears of the error.
        EXPECT_EQ(line.lines(4), (std::vector<std::string>{"\x02RRB", "\x02RR0", "B05",
                                                           "\x02"
                                                           "E"}))
            << c.code;
        // The signal lasts only as long as the alert and is down again once it has closed.
        EXPECT_FALSE(readErrorSignal());
    }
}

TEST_F(AlertFixture, ButtonsAndReturnCodeEndTheAlert) {
    struct Case {
        std::deque<EventRecord> script;
        short idle;
        short result;
    } cases[] = {
        {{event(keyDown, {}, 13)}, 0, 1},
        {{event(nullEvent)}, 67, 67},
    };
    for (Case& c : cases) {
        idleCodes = {c.idle};
        // The runner takes events off the queue as it goes, so it works on a copy of the case's
        // script.
        events = c.script;
        const unsigned char text[] = "\x02Hi";
        EXPECT_EQ(myNoteAlert(901, text), c.result);
    }
    // A caution alert has a cancel item: Escape answers it.
    events = {event(keyDown, {}, 27)};
    // The literal is split because a hex escape takes in every hex digit that follows: written
    // together, the A would become part of the number.
    const unsigned char a[] = "\x01"
                              "A";
    EXPECT_EQ(myCaution(902, a, a), 2);
}

TEST_F(AlertFixture, WithoutTheInlineLoaderTheBuzzerStopsInstead) {
    // Chosen before the filter exists, since its construction and destruction send to the board
    // according to this setting.
    gVelkoraInlineType = 0;
    {
        AlertDialogFilter alert(dialog);
        EXPECT_TRUE(readErrorSignal());
    }
    EXPECT_EQ(line.lines(2), (std::vector<std::string>{"\x02"
                                                       "BZOF",
                                                       "B05"}));
    EXPECT_FALSE(readErrorSignal());
}

} // namespace
