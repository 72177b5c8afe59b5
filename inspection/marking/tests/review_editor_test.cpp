// The review editor without the window toolkit: its controls in the window model, synthetic
// events on the classic event calls, the machine's terminal reader and a fake clock where it
// waits; and a review-then-mark sequence on the simulated controller board decided through the
// editor by keys, which must mark as the scripted decisions do.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "inspection/board_view_port.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/marking/recheck_drawing.h"
#include "inspection/marking/review_editor.h"
#include "inspection/marking/tests/marking_fixture.h"
#include "inspection/marking/tests/marking_sim_fixture.h"
#include "machine/machine_hooks.h"
#include "model/objects/obj_info.h"
#include "model/shell_state.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/memory.h"
#include "platform/ui/dialog_items.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

// The operator's events in order; each is given when the condition set with it holds (always,
// unless the test says otherwise). Nothing ever waits.
class EditorEvents : public EventSource {
public:
    // An empty `due` means the event is ready at once. A condition is asked again at each read
    // until it holds, so it should only look at state and not change it.
    void post(EventRecord e, std::function<bool()> due = {}) { items.push_back({e, std::move(due)}); }
    // The sleep time and the region are ignored and the call falls through to getNextEvent, so an
    // empty queue comes back at once as "no event".
    bool waitNextEvent(EventMask mask, EventRecord& event, UInt32, RgnHandle) override {
        return getNextEvent(mask, event);
    }
    bool getNextEvent(EventMask, EventRecord& event) override {
        // The record is cleared before the queue is looked at, so a caller that ignores a false
        // result finds a zeroed record and not the event of an earlier read.
        event = EventRecord{};
        // Only the front item is examined. An event whose condition does not hold yet keeps back
        // everything posted after it, even items that are ready, which preserves the operator's
        // order. The mask is not applied, so a caller gets the front event whatever kinds it asked
        // for.
        if (items.empty() || (items.front().due && !items.front().due())) return false;
        event = items.front().event;
        items.pop_front();
        return true;
    }
    // The run loop calls report a timeout and the two calls after them report nothing received, so
    // getNextEvent is the one way an event reaches the code under test.
    OSStatus runCurrentEventLoop(double) override { return eventLoopTimedOutErr; }
    SInt32 runInMode(std::string_view, double, bool) override { return kCFRunLoopRunTimedOut; }
    std::optional<bool> receiveDispatchAndConvert(double, EventRecord&) override { return std::nullopt; }
    std::optional<AppEvent> takeAppEvent(UInt64) override { return std::nullopt; }

    struct Item {
        EventRecord event;
        std::function<bool()> due;
    };
    // Tests read this queue directly: an item still here after a call was not taken by the editor.
    std::deque<Item> items;
};

// Packs the message as the classic key events do, the character in the low byte and the key code
// in the byte above it. The up arrow, character 0x1E and key code 0x7E, gives 0x7E1E.
EventRecord editorKey(UInt8 character, UInt8 keyCode, EventModifiers modifiers = 0) {
    EventRecord e{};
    e.what = keyDown;
    e.message = character | (UInt32(keyCode) << 8);
    e.modifiers = modifiers;
    return e;
}

EventRecord editorClick(Point global) {
    EventRecord e{};
    e.what = mouseDown;
    e.where = global;
    return e;
}

constexpr EventKind kKeyUpEvent = 4;

// The keys of the review as the keyboard gives them.
const EventRecord kUpArrow = editorKey(0x1E, 0x7E);
const EventRecord kDownArrow = editorKey(0x1F, 0x7D);
const EventRecord kEscape = editorKey(0x1B, 0x35);

// A main window at (100, 50) with the view map at the right of its 640 x 480 camera view.
constexpr Rect kEditorWindow{50, 100, 666, 1000};
// The main window's overview frame: the map inside it is (0, 700, 616, 900).
constexpr Rect kViewMapFrame{-1, 699, 617, 901};

// Fixture with an open editor over a list of three places, standing at the first one. Tests move
// it with at() and feed it one event per editor call with answer(). The hook scopes and the
// replaced map frame are members, so they are in force before SetUp opens the editor and until
// after TearDown has disposed of the list.
class ReviewEditorTest : public MarkingModelTest {
protected:
    void SetUp() override {
        MarkingModelTest::SetUp();
        // Installed before the editor is opened, so whatever reads events from here on reads the
        // test's queue.
        setEventSource(&events);
        window = ui::newWindow(kEditorWindow);
        auto& h = marking::reviewEditorHooks();
        h.reviewOverlayMessage = [this](const char* text) { messages.emplace_back(text); };
        // These are globals that outlive a test. A combination half entered or a picture number
        // left by an earlier test would change what the first key or click here does.
        okCombinationFlag = ngCombinationFlag = allowToClickGoodFlag = 0;
        msec1 = 0;
        gPicNo = 0;
        showDetailButton = 0;
        for (int i = 0; i < 3; ++i) objects.push_back(place(1000 * (i + 1), 2000));
        list = newBadNGList(window, 3);
        // Entries count from 0 while positions count from 1: entry 0 is the place at (1000, 2000)
        // and is reviewed as position 1.
        for (int i = 0; i < 3; ++i) list->entries[i] = NGPointEntry{objects[size_t(i)], 1000 * (i + 1), 2000};
        list->reviewKind = kBadMarkingReviewOnly;
        openFlaseReportEditor(list);
        at(1);
    }
    void TearDown() override {
        // The list goes first because it was made for this window and its buttons sit in it. The
        // event source is detached before the fixture's `events` member is destroyed.
        disposeBadNGListPtr(list);
        ui::disposeWindow(window);
        setEventSource(nullptr);
        MarkingModelTest::TearDown();
    }
    // The thread's place: the position and the object under review.
    void at(SInt32 position) {
        // Positions run from 1 to 3. Another value would index outside `objects`, as the object is
        // taken from position - 1.
        list->position = position;
        list->passNumber = 1;
        list->currentObject = objects[size_t(position - 1)];
        list->lastActivityTick = 1; // past the first call's fresh picture
    }
    // A click in the middle of a control, in global coordinates.
    static Point centreOf(ControlRef c) {
        // Point takes the vertical value first, and control bounds are relative to the window, so
        // its top and left are added. For Good, {17, 701, 255, 899}, this gives 50 + 136 = 186
        // down and 100 + 800 = 900 across.
        return Point{short(kEditorWindow.top + (c->bounds.top + c->bounds.bottom) / 2),
                     short(kEditorWindow.left + (c->bounds.left + c->bounds.right) / 2)};
    }
    // Posts one event and makes one editor call. A result of 0 means no decision and does not tell
    // whether the event was taken; check `events.items` for that. An event left over would be read
    // ahead of the one posted by the next answer().
    UInt16 answer(const EventRecord& e) {
        events.post(e);
        return getCommandFlaseReportEditor(list);
    }

    FakeClock clock;
    EditorEvents events;
    WindowRef window = nullptr;
    badNGList* list = nullptr;
    std::vector<OBJ**> objects;
    std::vector<std::string> messages;
    hooks::Hooks<marking::ReviewEditorHooks>::Scoped editorScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardScope;
    // The layout is computed from this frame when SetUp opens the editor, so replacing it later in
    // a test would not be reflected in the bounds the tests expect.
    ScopedValue<Rect> mapFrame{dropsPicFrame, kViewMapFrame};
    hooks::Hooks<machine::ShellHooks>::Scoped shellScope;
};

TEST_F(ReviewEditorTest, LayoutInTheViewMap) {
    // Inset by one: 1..615 high, 701..899 wide; h = (614 - 16) / 5 * 2 = 238.
    struct Case {
        ControlRef control;
        Rect bounds;
        const char* title;
        UInt32 command;
        short font;
    };
    // The rows stack without gaps: the 16 high progress bar takes 1 to 17, Good 17 to 255, NG 255
    // to 493, and the last row gets the remaining 122 down to 615. Previous and Next meet at the
    // middle, (701 + 899) / 2 = 800.
    for (const Case& c : {Case{list->goodButton, {17, 701, 255, 899}, "Good", 1, 79},
                          Case{list->ngButton, {255, 701, 493, 899}, "NG", 2, 79},
                          Case{list->previousButton, {493, 701, 615, 800}, "Previous", 3, 41},
                          Case{list->nextButton, {493, 800, 615, 899}, "N e x t", 4, 41}}) {
        ASSERT_NE(c.control, nullptr) << c.title;
        EXPECT_EQ(c.control->bounds.top, c.bounds.top) << c.title;
        EXPECT_EQ(c.control->bounds.left, c.bounds.left) << c.title;
        EXPECT_EQ(c.control->bounds.bottom, c.bounds.bottom) << c.title;
        EXPECT_EQ(c.control->bounds.right, c.bounds.right) << c.title;
        EXPECT_EQ(c.control->text, c.title);
        EXPECT_EQ(c.control->command, c.command) << c.title;
        EXPECT_EQ(c.control->style.size, c.font) << c.title;
        EXPECT_EQ(c.control->style.style, 1) << c.title; // bold
    }
    ASSERT_NE(list->progressBar, nullptr);
    EXPECT_EQ(list->progressBar->bounds.bottom - list->progressBar->bounds.top, 16);
    EXPECT_EQ(list->previousButton->hilite, 255); // inactive until a place after the first
    EXPECT_EQ(list->editorOpened, 1);
    EXPECT_EQ(list->goodEnabled, 1);
    EXPECT_EQ(list->nextEnabled, 1);
    EXPECT_EQ(list->previousEnabled, 0);
    // A small view map keeps the fonts at 12 points.
    const marking::ReviewEditorLayout small = marking::reviewEditorLayout(Rect{0, 0, 76, 100});
    // The layout function takes the rectangle as already inset: (76 - 16) / 5 * 2 = 24. Insetting
    // it once more inside would give 58 / 5 * 2 = 22 in integer arithmetic.
    EXPECT_EQ(small.good.bottom - small.good.top, 24);
    EXPECT_EQ(small.goodFont, 12);
    EXPECT_EQ(small.previousFont, 12);
}

TEST_F(ReviewEditorTest, TwoKeyConfirmationOfGood) {
    q7n::prefs::write<SInt32>(marking::kPrefTwoKeyConfirm, 1);
    // Without the keys the click decides nothing and only brings up the overlay message naming
    // what is needed.
    EXPECT_EQ(answer(editorClick(centreOf(list->goodButton))), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"+ok key"});
    EXPECT_EQ(answer(editorKey('o', 0x1F)), 0);
    EXPECT_EQ(answer(editorKey('k', 0x28)), 0);
    // 3 is the value with both letters seen. The letters themselves return 0, since they arm the
    // decision and do not make it.
    EXPECT_EQ(okCombinationFlag, 3);
    EXPECT_EQ(answer(editorClick(centreOf(list->goodButton))), kScreenButtonGood);
    EXPECT_EQ(okCombinationFlag, 0);
    // Once: the next Good needs both keys again.
    EXPECT_EQ(answer(editorClick(centreOf(list->goodButton))), 0);
    // Two messages for three clicks: the first and third were refused, while the accepted one in
    // between showed none.
    EXPECT_EQ(messages.size(), 2u);
    // NG by the down arrow asks for n and g the same way.
    EXPECT_EQ(answer(kDownArrow), 0);
    EXPECT_EQ(messages.back(), "+ng key");
    answer(editorKey('n', 0x2D));
    answer(editorKey('g', 0x05));
    EXPECT_EQ(answer(kDownArrow), kScreenButtonNG);
}

// The answer carries a keypad key code in its high byte, whichever key was pressed: main keyboard
// 5, key code 0x17, comes back as 0x5700 just as keypad 5 has code 0x57. In letter mode C gives
// 0x5C03, the code of keypad 9 with 3 in the low byte. The Shift case, where the character is '%',
// shows that digits are recognised by key code and not by character.
TEST_F(ReviewEditorTest, KeypadAndLetterCategories) {
    struct Case {
        const char* name;
        SInt32 letterMode;
        EventRecord key;
        UInt16 expected;
    };
    const Case cases[] = {
        {"letter C in letter mode", 2, editorKey('C', 0x08), 0x5C03},
        {"letter c in letter mode", 2, editorKey('c', 0x08), 0x5C03},
        {"main keyboard 5", 2, editorKey('5', 0x17), 0x5700},
        {"main keyboard 5 with Shift", 2, editorKey('%', 0x17, shiftKey), 0x5700},
        {"main keyboard 0", 1, editorKey('0', 0x1D), 0x5200},
        {"keypad 9", 1, editorKey('9', 0x5C), 0x5C00},
        {"keypad 8", 1, editorKey('8', 0x5B), 0x5B00},
        {"letter without letter mode", 1, editorKey('C', 0x08), 0},
        {"keypad with the keypad off", 0, editorKey('5', 0x57), 0},
    };
    for (const Case& c : cases) {
        // The mode is written before every key, so the editor has to follow a changed preference
        // while it is open.
        prefs::write<SInt32>(kPrefTenKeyLetterMode, c.letterMode);
        EXPECT_EQ(answer(c.key), c.expected) << c.name;
    }
}

TEST_F(ReviewEditorTest, GoodSoonerThanTheIntervalWaitsAndIsDropped) {
    q7n::prefs::write<SInt32>(marking::kPrefMinJudgeInterval, 800000);
    clock.advanceMicros(60'000'000); // a minute into the run: the first Good has none before it
    EXPECT_EQ(answer(editorClick(centreOf(list->goodButton))), kScreenButtonGood);
    // 300,000 of the required 800,000 microseconds have passed, so the second Good comes 500,000
    // too early. The editor waits that remainder on the fake clock and then answers 0.
    clock.advanceMicros(300000);
    const std::uint64_t before = time::microseconds();
    EXPECT_EQ(answer(editorClick(centreOf(list->goodButton))), 0);
    const std::uint64_t waited = time::microseconds() - before;
    // The bounds leave room around the expected 500,000 because the wait may advance the clock in
    // steps that do not land on it exactly.
    EXPECT_GE(waited, 490000u);
    EXPECT_LE(waited, 520000u);
    // After the interval Good is taken again; at the last place the interval does not hold.
    clock.advanceMicros(900000);
    EXPECT_EQ(answer(kUpArrow), kScreenButtonGood);
    at(3);
    // No time is added after the Good just before, so the interval would still refuse this click
    // at any place but the last, which is 3 in this list.
    EXPECT_EQ(answer(editorClick(centreOf(list->goodButton))), kScreenButtonGood);
}

TEST_F(ReviewEditorTest, NextReadsEndAtTheLastPlaceOfAGroupJudgement) {
    prefs::write<SInt32>(kPrefReviewAllObjects, 4);
    struct Case {
        SInt32 position;
        const char* title;
    };
    // The last place comes in the middle of the order on purpose: going on to place 1 shows that
    // the title returns from "E n d" and does not stick.
    for (const Case& c : {Case{2, "N e x t"}, Case{3, "E n d"}, Case{1, "N e x t"}}) {
        at(c.position);
        // No event is posted; the call alone brings titles and enabled states in line with the new
        // place.
        getCommandFlaseReportEditor(list);
        EXPECT_EQ(list->nextButton->text, c.title) << c.position;
        EXPECT_EQ(list->previousEnabled, c.position > 1 ? 1 : 0);
    }
    // Without a group-judgement window there is no record: Next decides nothing.
    EXPECT_EQ(list->nextButton->hilite, 255);
}

TEST_F(ReviewEditorTest, WheelStepsThePicture) {
    OBJ** o = objects[0];
    for (int i = 0; i < 6; ++i) {
        const int n = (**o).picNum;
        // The handle is grown before the slot is written, and the count is raised last, so picNum
        // covers no slot that is still unfilled. Resizing may move the block, which is why the
        // object is reached through **o again each time and no pointer into it is kept.
        SetHandleSize(Handle(o), objSizeForPictures(n + 1));
        obj::setPicSlot(o, n, reinterpret_cast<PicHandle>(NewHandleClear(64)));
        (**o).picNum = SInt16(n + 1);
    }
    // The handler receives the delta, and the key-up event then gives the editor a call in which
    // the change can show in gPicNo. The wheel itself decides nothing, so the answer stays 0.
    auto wheel = [this](SInt32 delta) {
        myWheelWindowEventHandler(0, delta);
        EventRecord up{};
        up.what = kKeyUpEvent;
        return answer(up);
    };
    std::vector<int> shown;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(wheel(-5), 0);
        shown.push_back(gPicNo);
    }
    // With a delta of -5 the picture moves on at every second event, here the second and the
    // fourth.
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 1, 2}));
    // A small delta steps on every event, backwards for a positive one.
    shown.clear();
    for (int i = 0; i < 3; ++i) {
        wheel(1);
        shown.push_back(gPicNo);
    }
    // Starting from picture 2, two events reach 0 and the third stays there, as stepping back does
    // not wrap round to the last picture.
    EXPECT_EQ(shown, (std::vector<int>{1, 0, 0}));
}

// Six pictures go into slots 0 to 5, with real ones in 1 and 4 and placeholders in the rest. From
// 1 a step forward passes 2 and 3 and lands on 4; a step back returns to 1. With no real picture
// further on, the number stays put and does not come to rest on the placeholder in slot 0 or 5.
TEST_F(ReviewEditorTest, PlaceholderPicturesAreSkipped) {
    OBJ** o = objects[1];
    auto add = [o](bool placeholder) {
        Handle h = NewHandleClear(64);
        // A placeholder is told by its contents: these eight bytes at offset 10 and a 1 at offset
        // 39. A real picture here is simply the cleared block without them.
        if (placeholder) {
            const UInt8 header[] = {0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00, 0xFF, 0xFE};
            std::memcpy(*h + 10, header, sizeof header);
            (*h)[39] = 1;
        }
        const int n = (**o).picNum;
        SetHandleSize(Handle(o), objSizeForPictures(n + 1));
        obj::setPicSlot(o, n, reinterpret_cast<PicHandle>(h));
        (**o).picNum = SInt16(n + 1);
    };
    add(true);
    add(false);
    add(true);
    add(true);
    add(false);
    add(true);
    gPicNo = 1;
    updatePicNo(o, 1);
    EXPECT_EQ(gPicNo, 4);
    updatePicNo(o, 1);
    EXPECT_EQ(gPicNo, 4); // the highest real picture
    updatePicNo(o, -1);
    EXPECT_EQ(gPicNo, 1);
    updatePicNo(o, -1);
    EXPECT_EQ(gPicNo, 1);
}

// The terminal reader gives a key as its result and a code through the pointer, and either can
// decide: '!' stops the review with no code, and code 'C' stops it with no key. The event queue is
// empty throughout, so the answers come from the terminal alone.
TEST_F(ReviewEditorTest, TerminalButtonsStopOrEndTheReview) {
    struct Case {
        const char* name;
        short key;
        long code;
        UInt16 expected;
    };
    const Case cases[] = {{"error report", '!', 0, kScreenButtonStop},
                          {"stop key", 0, 'C', kScreenButtonStop},
                          {"pause key", 'P', 'P', kScreenButtonEnd},
                          {"nothing", 0, 0, kScreenButtonNone}};
    for (const Case& c : cases) {
        hooks::Hooks<machine::ShellHooks>::get().termEvent = [c](long* code) {
            // The code is written only for a caller that passed a pointer and a case that has one;
            // otherwise the caller's own value stays untouched.
            if (code && c.code) *code = c.code;
            return c.key;
        };
        EXPECT_EQ(getCommandFlaseReportEditor(list), c.expected) << c.name;
    }
}

TEST_F(ReviewEditorTest, OtherPassesOnlyPaintTheCamera) {
    // Any place but the review pass must leave input alone. The 0 from answer() would look the
    // same if the key had been read and thrown away, so the queue length is checked as well.
    list->passNumber = 2;
    EXPECT_EQ(answer(kUpArrow), 0);
    EXPECT_EQ(events.items.size(), 1u); // the key waits for the review pass
}

TEST_F(ReviewEditorTest, ButtonsAndArrowsByPlace) {
    struct Case {
        const char* name;
        SInt32 position;
        // The event is built from the list when the case runs, so a click is aimed at the bounds
        // the button has at that moment.
        std::function<EventRecord(badNGList*)> event;
        UInt16 expected;
    };
    auto click = [](ControlRef badNGList::*button) {
        return [button](badNGList* l) { return editorClick(centreOf(l->*button)); };
    };
    auto key = [](EventRecord e) { return [e](badNGList*) { return e; }; };
    // The case with an empty character shows that arrows are recognised by key code. The click at
    // (40, 40) lies above and to the left of the window, whose corner is at 50 down and 100
    // across.
    const Case cases[] = {
        {"NG", 1, click(&badNGList::ngButton), kScreenButtonNG},
        {"Previous at the first place is inactive", 1, click(&badNGList::previousButton), 0},
        {"Previous", 2, click(&badNGList::previousButton), kScreenButtonPrevious},
        {"Next", 2, click(&badNGList::nextButton), kScreenButtonNext},
        {"Next at the last place is inactive", 3, click(&badNGList::nextButton), 0},
        {"left arrow", 2, key(editorKey(0x1C, 0x7B)), kScreenButtonPrevious},
        {"left arrow at the first place", 1, key(editorKey(0x1C, 0x7B)), 0},
        {"right arrow", 1, key(editorKey(0x1D, 0x7C)), kScreenButtonNext},
        {"up arrow with an empty character", 1, key(editorKey(0, 0x7E)), kScreenButtonGood},
        {"Escape", 2, key(kEscape), kScreenButtonEnd},
        {"Command-Q", 2, key(editorKey('q', 0x0C, cmdKey)), kScreenButtonEnd},
        {"a click beside the buttons", 2, key(editorClick(Point{40, 40})), 0},
    };
    for (const Case& c : cases) {
        at(c.position);
        getCommandFlaseReportEditor(list); // the buttons follow the place
        EXPECT_EQ(answer(c.event(list)), c.expected) << c.name;
    }
}

TEST_F(ReviewEditorTest, RemoteReviewSendsPicturesAndErrors) {
    q7n::prefs::write<SInt32>(marking::kPrefRemoteReview, 1);
    q7n::prefs::write<SInt32>(kPrefReviewLanLink, 1);
    q7n::prefs::write<SInt32>(marking::kPrefSendWholeWindow, 1);
    auto& h = marking::reviewEditorHooks();
    h.lanConnected = [] { return true; };
    std::vector<std::string> sent;
    h.sendPicture = [&sent](SInt32 id, bool whole, OBJ**) {
        sent.push_back(std::to_string(id) + (whole ? " window" : " small"));
    };
    std::vector<long> packets;
    // Packs a packet into one number for comparison: type 8, sub 0 and value 27 become 80027.
    h.tellRemotePartner = [&packets](short type, short sub, long value) {
        packets.push_back(type * 10000 + sub * 1000 + value);
    };
    list->sendPicturePending = 1;
    getCommandFlaseReportEditor(list);
    EXPECT_EQ(list->sendPicturePending, 0);
    EXPECT_EQ(gNowRemoConMode, 1);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), std::to_string(getObjNumber(objects[0])) + " window");
    // The count so far is the baseline, because the editor call above may have sent more than one
    // picture; what matters is that an error adds exactly one.
    const std::size_t before = sent.size();
    SendErrorToLAN("12 Emergency stop");
    EXPECT_EQ(sent.size(), before + 1);
    // Escape ends the review and tells the partner.
    EXPECT_EQ(answer(kEscape), kScreenButtonEnd);
    EXPECT_EQ(packets, std::vector<long>{80027});
    // After the review no error goes to the partner.
    disposeReviewEditorParts(list);
    SendErrorToLAN("12 Emergency stop");
    EXPECT_EQ(sent.size(), before + 1);
}

TEST_F(ReviewEditorTest, RecoveryKeyComesBackAsTheNextKey) {
    int asked = 0;
    // 0x7E1E is the up arrow in the layout of a key message. It is handed out on the first request
    // only, so the Good from the second call comes from the key the editor kept and not from
    // asking again.
    marking::reviewEditorHooks().recoveryKey = [&asked] { return ++asked == 1 ? UInt32(0x7E1E) : UInt32(0); };
    EXPECT_EQ(getCommandFlaseReportEditor(list), 0);
    EXPECT_EQ(getCommandFlaseReportEditor(list), kScreenButtonGood);
}

TEST_F(ReviewEditorTest, ShiftTitlesGoodWithThePicture) {
    // Shift is set as keyboard state with no event posted, so the title has to follow the held key
    // on each call and fall back once it is released.
    input::inputState().keyPressed(0x38); // Shift
    getCommandFlaseReportEditor(list);
    EXPECT_EQ(list->goodButton->text, "Good + Pic.");
    EXPECT_EQ(list->goodPlusPicture, 1);
    input::inputState().keyReleased(0x38);
    getCommandFlaseReportEditor(list);
    EXPECT_EQ(list->goodButton->text, "Good");
    EXPECT_EQ(list->goodPlusPicture, 0);
}

// The review on the simulated board decided by the operator's keys through the editor.
class ReviewByKeysTest : public MarkingSimTest {
protected:
    void SetUp() override {
        MarkingSimTest::SetUp();
        gContType = 3;
        options.markingCapEnable1 = 1;
        // These offsets separate marks from visits in the record: the place at (5000, 6000) is
        // marked at (5100, 6200).
        prefs::write<SInt32>(kPrefMarkerOffsetX, 100);
        prefs::write<SInt32>(kPrefMarkerOffsetY, 200);
        sim.clearRecord();
        ngPlace(5000, 6000);
        ngPlace(8000, 6000);
        ngPlace(11000, 6000);
        window = ui::newWindow(kEditorWindow);
        auto& m = marking::markingHooks();
        m.openReviewEditor = [this](badNGList* l) {
            list = l;
            openFlaseReportEditor(l);
        };
        m.reviewCommand = getCommandFlaseReportEditor;
        setEventSource(&events);
    }
    void TearDown() override {
        setEventSource(nullptr);
        ui::disposeWindow(window);
        MarkingSimTest::TearDown();
    }
    // The operator presses each key once the place it decides is under review.
    void keys(std::vector<EventRecord> pressed) {
        SInt32 place = 0;
        for (const EventRecord& e : pressed) {
            ++place;
            // `list` is null until the editor opens, so it is tested first. Requiring screenButton
            // to be 0 keeps a key back while an earlier decision is still being handled. `place`
            // is copied, so each condition keeps its own number.
            events.post(e, [this, place] { return list && list->position == place && screenButton == 0; });
        }
    }

    EditorEvents events;
    WindowRef window = nullptr;
    badNGList* list = nullptr;
    hooks::Hooks<marking::ReviewEditorHooks>::Scoped editorScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardScope;
    ScopedValue<Rect> mapFrame{dropsPicFrame, kViewMapFrame};
};

TEST_F(ReviewByKeysTest, NGGoodNGMarksTheNGPlaces) {
    keys({kDownArrow, kUpArrow, kDownArrow});
    EXPECT_TRUE(doBadMarking(window, kBadMarkingReviewThenMark));
    // An empty queue proves that each key met its place; one left over would mean the review ended
    // early or skipped a position.
    EXPECT_TRUE(events.items.empty());
    EXPECT_EQ(marks(), (std::vector<std::string>{"5100,6200", "11100,6200"}));
}

TEST_F(ReviewByKeysTest, EndMarksThePlaceAndTheRestWithoutReview) {
    // The first place is judged NG and Escape is pressed at the second, so the third has no key at
    // all.
    keys({kDownArrow, kEscape});
    EXPECT_TRUE(doBadMarking(window, kBadMarkingReviewThenMark));
    EXPECT_EQ(marks(), (std::vector<std::string>{"5100,6200", "8100,6200", "11100,6200"}));
    const std::vector<std::string> all = actions();
    // A review visit would be recorded as a move to the place itself, without the offset. Its
    // absence shows that the third place was marked at (11100, 6200) without being shown first.
    EXPECT_EQ(std::count(all.begin(), all.end(), "move 11000,6000"), 0);
}

} // namespace
} // namespace q7n::test
