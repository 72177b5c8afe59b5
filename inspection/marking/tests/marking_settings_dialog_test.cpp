// The marking settings on the simulated controller board: the settings panel's test marking
// answered through the machine layer's slots as the application registers them, and the older
// settings dialog's loop and filter fed with classic events while the marking thread runs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "inspection/marker_kernels.h"
#include "inspection/marking/marking_settings_dialog.h"
#include "inspection/marking/marking_thread.h"
#include "inspection/marking/tests/marking_sim_fixture.h"
#include "machine/bad_mark_set.h"
#include "platform/qd/copy_bits.h"
#include "platform/services/cooperative_threads.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::test {
namespace {

using Lines = std::vector<std::string>;

constexpr EventKind kDialogTestAutoKey = 5;
constexpr EventKind kDialogTestUpdate = 6;
constexpr EventKind kDialogTestActivate = 8;
constexpr EventKind kDialogTestEnd = 14;

// Events in order; between and after them null events. Each null event handed out records
// whether the marking's end flag was set at that moment.
class SettingsDialogEvents : public HeadlessEventSource {
public:
    void push(EventKind what, UInt32 message = 0, Point where = {}) {
        EventRecord e{};
        e.what = what;
        e.message = message;
        e.where = where;
        queued.push_back(e);
    }
    bool waitNextEvent(EventMask, EventRecord& event, UInt32, RgnHandle) override {
        if (!queued.empty()) {
            event = queued.front();
            queued.pop_front();
            return true;
        }
        event = EventRecord{};
        nullEventsAtEnd.push_back(*get_threadEnd() != 0);
        // A loop that never ends fails instead of hanging.
        if (nullEventsAtEnd.size() == 1)
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the loop did not end";
            push(keyDown, 27);
            deadline = std::chrono::steady_clock::time_point::max();
        }
        return false;
    }

    std::deque<EventRecord> queued;
    std::vector<bool> nullEventsAtEnd;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

// Whether the condition came true within 15 seconds of calling step again and again.
template <class Step, class Done> bool stepSettingsUntil(Step step, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        step();
    }
    return true;
}

// The panel's thread entry: the slot the machine layer calls its marking thread through.
void* settingsPanelThreadEntry(void* list) {
    return machine::badMarkSetHooks().markingThread(list);
}

// An SDX board of the in-line machine (the cap is "G-653" both ways, the stroke 11), the dialog
// and a camera window in the window model, and the window toolkit's answers over that model.
class SettingsDialogTest : public MarkingSimTest {
protected:
    // The camera window's content: the camera rectangle (0, 0, 480, 640) lies at its top left.
    static constexpr Rect kCameraContent{100, 50, 700, 850};

    void SetUp() override {
        MarkingSimTest::SetUp();
        gContType = 3;
        options.markingCapEnable1 = 1;
        marking::registerTestMarking();
        camera = ui::newWindow(kCameraContent);
        SetWindowKind(camera, kBadMarkingSetCameraWindowKind);
        dialog = ui::newDialog(Rect{200, 900, 400, 1200});
        auto& m = marking::markingHooks();
        m.walkRoundForNCEdit = [this](WindowRef window, Point global) { jogs.push_back({window, global}); };
        m.overlayCommand = [this](UInt32 command) { overlayCommands.push_back(command); };
        // The toolkit's parts: content, else the title bar's close box 6 to 20 pixels in, else
        // the drag bar.
        m.FindWindow = [](Point where, WindowRef* window) {
            *window = nullptr;
            for (WindowRef w : ui::windowOrder()) {
                if (!w->visible || !PtInRect(where, &w->structure)) continue;
                *window = w;
                if (PtInRect(where, &w->content)) return short(3);
                return where.h >= w->structure.left + 6 && where.h < w->structure.left + 20 ? short(6)
                                                                                            : short(4);
            }
            return short(0);
        };
        m.TrackGoAway = [this](WindowRef, Point) { return Boolean(closeReleasedInside); };
        m.DragReferencedWindow = [this](WindowRef window, Point) { dragged.push_back(window); };
        // The select routine chooses item 5 for the letter 'x' or a click, and records the kind of
        // the dialog's window it saw.
        m.myDialogSelect = [this](const EventRecord* event, DialogPtr* found, short* item) {
            kindsSeenBySelect.push_back(GetWindowKind(ui::dialogWindow(dialog)));
            *found = dialog;
            *item = -1;
            if (event->what == mouseDown || (event->message & charCodeMask) == 'x') *item = 5;
            return Boolean(*item > 0);
        };
        hooks::Hooks<ui::UiInputHooks>::get().handleUpdate = [this](const EventRecord& event) {
            updatesHandedOn.push_back(windowOfEventMessage(event.message));
        };
        setEventSource(&events);
        sim.clearRecord();
    }
    void TearDown() override {
        setEventSource(nullptr);
        if (thread.threadId != 0) disposeThread(&thread);
        ::abandonMarkingThread();
        ui::disposeDialog(dialog);
        ui::disposeWindow(camera);
        MarkingSimTest::TearDown();
    }

    // The settings panel's test marking as its start button runs it: the places, the cap, the list
    // set up with the pen offset (100, 200), the end flag cleared and the thread started.
    badNGList* startTestMarking(long way) {
        auto& h = machine::badMarkSetHooks();
        badNGList* list = h.getNgPoint(way);
        if (list == nullptr || !h.doMarkingCap(true)) return list;
        h.setUpTestMarking(list, way, 0, LongPoint{100, 200}, LongRect{0, 0, 0, 0});
        h.clearThreadEnd();
        EXPECT_EQ(newThread(&thread, settingsPanelThreadEntry, list), 0);
        return list;
    }
    // The panel's close after the thread ended: the thread disposed of, the cap closed and the
    // list freed.
    void finishTestMarking(badNGList* list) {
        auto& h = machine::badMarkSetHooks();
        disposeThread(&thread);
        h.doMarkingCap(false);
        h.disposeBadNGListPtr(list);
    }

    // A global point of the camera window at the local point (v, h).
    static Point inCamera(short v, short h) {
        return Point{short(kCameraContent.top + v), short(kCameraContent.left + h)};
    }

    struct Jog {
        WindowRef window;
        Point global;
    };

    SettingsDialogEvents events;
    WindowRef camera = nullptr;
    DialogRef dialog = nullptr;
    Thread thread{0, nullptr};
    std::vector<Jog> jogs;
    std::vector<UInt32> overlayCommands;
    std::vector<WindowRef> dragged;
    std::vector<short> kindsSeenBySelect;
    std::vector<WindowRef> updatesHandedOn;
    bool closeReleasedInside = true;
    hooks::Hooks<machine::BadMarkSetHooks>::Scoped badMarkSetScope;
    hooks::Hooks<qd::CopyBitsWindowHooks>::Scoped copyBitsScope;
    hooks::Hooks<ui::UiInputHooks>::Scoped uiInputScope;
};

TEST_F(SettingsDialogTest, TheTestMarkingOfTwoPlacesStrokesBetweenTheCapEventsUntilItsEndFlagIsSeen) {
    ngPlace(5000, 6000);
    ngPlace(8000, 6000);
    auto& h = machine::badMarkSetHooks();
    badNGList* list = startTestMarking(1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(h.ngPointCount(list), 2);
    EXPECT_FALSE(h.checkTooManyNgs(h.ngPointCount(list)));
    // The panel's timer: the thread gets its turns until the copies read its end.
    EXPECT_EQ(qd::gThreadEnd, 0);
    EXPECT_TRUE(stepSettingsUntil([] { q7n::threads::stepCooperativeThreads(); },
                                  [] { return qd::gThreadEnd != 0; }));
    EXPECT_EQ(list->result, kMarkingFinished);
    finishTestMarking(list);
    EXPECT_EQ(actions(), (Lines{"cap", "move 5100,6200", "11", "move 8100,6200", "11", "cap"}));
    EXPECT_EQ(q7n::threads::threadCount(), 0u);
    // Cleared for the next test marking.
    h.clearThreadEnd();
    EXPECT_EQ(qd::gThreadEnd, 0);
}

// Way 3 collects its places as dots; no place, no list.
TEST_F(SettingsDialogTest, TheTestMarkingCollectsWayThreeAsDotsAndNothingWithoutPlaces) {
    auto& h = machine::badMarkSetHooks();
    EXPECT_EQ(h.getNgPoint(1), nullptr);
    ngPlace(5000, 6000);
    ngPlace(9000, 7000);
    for (long way : {1L, 3L}) {
        badNGList* list = h.getNgPoint(way);
        ASSERT_NE(list, nullptr) << way;
        EXPECT_EQ(h.ngPointCount(list), 2) << way;
        h.setUpTestMarking(list, way, 5, LongPoint{-30, 40}, LongRect{100, 200, 3000, 4000});
        EXPECT_EQ(list->markMode, way);
        EXPECT_EQ(list->edgeMask, 5);
        EXPECT_EQ(list->markerOffsetX, -30);
        EXPECT_EQ(list->markerOffsetY, 40);
        EXPECT_EQ(list->edgeRect.right, 3000);
        EXPECT_EQ(list->reviewKind, kBadMarkingMark);
        h.disposeBadNGListPtr(list);
    }
    EXPECT_EQ(h.ngPointCount(nullptr), 0);
}

TEST_F(SettingsDialogTest, AClickJogsWithinTheCameraRectangleGrownByTwenty) {
    struct Case {
        const char* name;
        Point at;
        bool jogs;
    } cases[] = {
        {"10 px right of the camera rectangle", inCamera(240, 650), true},
        {"10 px below it", inCamera(490, 320), true},
        {"inside it", inCamera(240, 320), true},
        {"25 px right of it", inCamera(240, 665), false},
        {"20 px right of it (the grown rectangle's edge)", inCamera(240, 660), false},
    };
    for (const Case& c : cases) {
        jogs.clear();
        events.push(mouseDown, 0, c.at);
        events.push(keyDown, 27); // Escape ends a loop that went on
        const short item = BadMarkingSetModalDialog(dialog);
        EXPECT_EQ(item, c.jogs ? kBadMarkingSetJogged : kBadMarkingSetCancel) << c.name;
        ASSERT_EQ(jogs.size(), c.jogs ? 1u : 0u) << c.name;
        if (c.jogs) {
            EXPECT_EQ(jogs[0].window, camera) << c.name;
            EXPECT_EQ(jogs[0].global.h, c.at.h) << c.name;
            EXPECT_EQ(jogs[0].global.v, c.at.v) << c.name;
        }
        events.queued.clear();

        // The filter of the same dialog under the toolkit's modal call.
        jogs.clear();
        EventRecord e{};
        e.what = mouseDown;
        e.where = c.at;
        short filterItem = 0;
        EXPECT_EQ(bool(MyInlineSetFilter(dialog, &e, &filterItem)), c.jogs) << c.name;
        EXPECT_EQ(filterItem, c.jogs ? kBadMarkingSetJogged : 0) << c.name;
        EXPECT_EQ(jogs.size(), c.jogs ? 1u : 0u) << c.name;
    }
    // A click in a window that is not a camera window does not jog.
    SetWindowKind(camera, kApplicationWindowKind);
    jogs.clear();
    events.push(mouseDown, 0, inCamera(240, 320));
    events.push(keyDown, 27);
    EXPECT_EQ(BadMarkingSetModalDialog(dialog), kBadMarkingSetCancel);
    EXPECT_TRUE(jogs.empty());
}

TEST_F(SettingsDialogTest, ATestMarkingEndingWhileTheDialogIsOpenEndsItAtTheNextIdleEvent) {
    ngPlace(5000, 6000);
    ngPlace(8000, 6000);
    badNGList* list = startTestMarking(1);
    ASSERT_NE(list, nullptr);
    // Only null events: the dialog's idle passes run the marking to its end.
    EXPECT_EQ(BadMarkingSetModalDialog(dialog), kBadMarkingSetMarkingEnded);
    // The end flag was seen at the first null event after the thread set it, and cleared.
    ASSERT_GE(events.nullEventsAtEnd.size(), 2u);
    EXPECT_TRUE(events.nullEventsAtEnd.back());
    for (std::size_t i = 0; i + 1 < events.nullEventsAtEnd.size(); ++i)
        ASSERT_FALSE(events.nullEventsAtEnd[i]) << "null event " << i;
    EXPECT_EQ(*get_threadEnd(), 0);
    EXPECT_EQ(GetWindowKind(ui::dialogWindow(dialog)), kDialogWindowKind);
    finishTestMarking(list);
    EXPECT_EQ(actions(), (Lines{"cap", "move 5100,6200", "11", "move 8100,6200", "11", "cap"}));
}

TEST_F(SettingsDialogTest, TheLoopAnswersKeysClicksAndUpdatesByTheirItems) {
    WindowRef own = ui::dialogWindow(dialog);
    const Rect& frame = own->structure;
    const Point closeBox{short(frame.top + 5), short(frame.left + 10)};
    const Point dragBar{short(frame.top + 5), short(frame.left + 100)};
    const Point inDialog{short(own->content.top + 20), short(own->content.left + 20)};
    struct Case {
        const char* name;
        EventKind what;
        UInt32 message;
        Point where;
        short item;
    } cases[] = {
        {"Return", keyDown, 13, {}, kBadMarkingSetOK},
        {"Enter", keyDown, 3, {}, kBadMarkingSetOK},
        {"Return held", kDialogTestAutoKey, 13, {}, kBadMarkingSetOK},
        {"Escape", keyDown, 27, {}, kBadMarkingSetCancel},
        {"a key the dialog takes as item 5", keyDown, 'x', {}, 5},
        {"a click on item 5", mouseDown, 0, inDialog, 5},
        {"the close box", mouseDown, 0, closeBox, kBadMarkingSetOK},
        {"the drag bar", mouseDown, 0, dragBar, kBadMarkingSetDragged},
        {"the dialog's update", kDialogTestUpdate, windowEventMessage(own), {}, kBadMarkingSetUpdate},
    };
    for (const Case& c : cases) {
        kindsSeenBySelect.clear();
        events.push(c.what, c.message, c.where);
        EXPECT_EQ(BadMarkingSetModalDialog(dialog), c.item) << c.name;
        EXPECT_EQ(GetWindowKind(own), kDialogWindowKind) << c.name;
        for (short kind : kindsSeenBySelect) EXPECT_EQ(kind, kDialogWindowKind) << c.name;
        events.queued.clear();
    }
    EXPECT_EQ(dragged, std::vector<WindowRef>{own});

    // Events the loop goes on after, each ended by Escape: a close box released outside, a key the
    // dialog does not take, another window's update (handed to the main update handler) and an
    // activation ('show' to the overlay companion).
    closeReleasedInside = false;
    events.push(mouseDown, 0, closeBox);
    events.push(keyDown, 'q');
    events.push(kDialogTestUpdate, windowEventMessage(camera));
    events.push(kDialogTestActivate);
    events.push(keyDown, 27);
    EXPECT_EQ(BadMarkingSetModalDialog(dialog), kBadMarkingSetCancel);
    EXPECT_EQ(updatesHandedOn, std::vector<WindowRef>{camera});
    EXPECT_EQ(overlayCommands, std::vector<UInt32>{FOUR_CHAR_CODE("show")});
}

TEST_F(SettingsDialogTest, TheFilterAnswersItsEventsAndOtherwiseKeepsTheMarkingGoing) {
    WindowRef own = ui::dialogWindow(dialog);
    own->refCon = reinterpret_cast<void*>(std::uintptr_t(kBadMarkingSetRefCon));
    const auto filter = [this](EventKind what, UInt32 message = 0, Point where = {}) {
        EventRecord e{};
        e.what = what;
        e.message = message;
        e.where = where;
        short item = 0;
        const bool handled = MyInlineSetFilter(dialog, &e, &item);
        return std::pair<bool, short>{handled, item};
    };
    using Answer = std::pair<bool, short>;
    EXPECT_EQ(filter(keyDown, 13), (Answer{true, kBadMarkingSetOK}));
    EXPECT_EQ(filter(keyDown, 3), (Answer{true, kBadMarkingSetOK}));
    EXPECT_EQ(filter(keyDown, 27), (Answer{true, kBadMarkingSetCancel}));
    EXPECT_EQ(filter(kDialogTestEnd), (Answer{true, kBadMarkingSetMarkingEnded}));
    EXPECT_EQ(filter(kDialogTestUpdate, windowEventMessage(own)), (Answer{true, kBadMarkingSetUpdate}));
    const Point dragBar{short(own->structure.top + 5), short(own->structure.left + 100)};
    EXPECT_EQ(filter(mouseDown, 0, dragBar), (Answer{true, kBadMarkingSetDragged}));
    const Point closeBox{short(own->structure.top + 5), short(own->structure.left + 10)};
    EXPECT_EQ(filter(mouseDown, 0, closeBox), (Answer{true, kBadMarkingSetOK}));
    closeReleasedInside = false;
    EXPECT_EQ(filter(mouseDown, 0, closeBox), (Answer{false, 0}));
    // Another dialog's update redraws it and is not consumed; another window's goes to the main
    // update handler.
    DialogRef other = ui::newDialog(Rect{500, 900, 600, 1000});
    EXPECT_EQ(filter(kDialogTestUpdate, windowEventMessage(ui::dialogWindow(other))), (Answer{false, 0}));
    EXPECT_TRUE(updatesHandedOn.empty());
    EXPECT_EQ(filter(kDialogTestUpdate, windowEventMessage(camera)), (Answer{false, 0}));
    EXPECT_EQ(updatesHandedOn, std::vector<WindowRef>{camera});
    ui::disposeDialog(other);

    // An event it does not consume: the marking's end answers -4 once, and is cleared.
    *get_threadEnd() = 1;
    EXPECT_EQ(filter(keyDown, 'q'), (Answer{true, kBadMarkingSetMarkingEnded}));
    EXPECT_EQ(*get_threadEnd(), 0);
    EXPECT_EQ(filter(nullEvent), (Answer{false, 0}));

    // A test marking under the filter: the null events' idle passes run it, its end answers -4.
    ngPlace(5000, 6000);
    ngPlace(8000, 6000);
    badNGList* list = startTestMarking(1);
    ASSERT_NE(list, nullptr);
    Answer a{false, 0};
    EXPECT_TRUE(stepSettingsUntil([&] { a = filter(nullEvent); }, [&] { return a.first; }));
    EXPECT_EQ(a, (Answer{true, kBadMarkingSetMarkingEnded}));
    finishTestMarking(list);
    EXPECT_EQ(strokes(), (Lines{"11", "11"}));
}

} // namespace
} // namespace q7n::test
