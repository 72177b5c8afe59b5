// Routing of clicks and keys to dialog items, the visible region of a window, the memory figure,
// the drawing state of the port, and the colour icons and their tracking.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/toolbox/events.h"

#include "platform/resources/resources.h"
#include "platform/system/display.h"
#include "platform/system/memory_budget.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/dialog_items.h"
#include "ui/dialog_routing.h"
#include "ui/window.h"

namespace {

// A dialog whose content starts at global (100, 100): OK (1), a static text (2), an inactive
// button (3) and four edit fields (4 to 7), the second hidden and the third inactive.
class RoutedDialog : public ::testing::Test {
protected:
    void SetUp() override {
        q7n::input::inputState().reset();
        dialog = q7n::ui::newDialog(Rect{100, 100, 300, 400});
        // Item rectangles are relative to the content. OK therefore lies at global v 260 to 280
        // and h 320 to 380, around the point (270, 350) used in several tests.
        q7n::ui::addItem(dialog, kButtonDialogItem, Rect{160, 220, 180, 280}, "OK", kControlKindPushButton);
        q7n::ui::addItem(dialog, kStaticTextDialogItem, Rect{10, 10, 30, 200}, "Label");
        q7n::ui::addItem(dialog, kButtonDialogItem, Rect{40, 10, 60, 80}, "Off", kControlKindPushButton);
        // A hilite of 255 makes a control inactive.
        getItemControlHandle(dialog, 3)->hilite = 255;
        // Items are numbered in the order they are added, so these four fields become 4 to 7. They
        // are 18 high with 2 pixels between them.
        for (short top : {70, 90, 110, 130})
            q7n::ui::addItem(dialog, kEditTextDialogItem, Rect{top, 120, short(top + 18), 280}, "",
                             kControlKindEditText);
        getItemControlHandle(dialog, 5)->visible = false;
        getItemControlHandle(dialog, 6)->hilite = 255;
    }
    void TearDown() override {
        ::disposeDialog(dialog);
        q7n::input::inputState().reset();
    }

    // Takes content coordinates, v first, and adds the dialog's corner: click(170, 250) presses at
    // global (270, 350).
    static EventRecord click(short localV, short localH) {
        return EventRecord{mouseDown, 0, 0, Point{short(100 + localV), short(100 + localH)}, 0};
    }
    // The cast through UInt8 keeps a character above 127 from being sign-extended into the upper
    // bytes of the message where char is signed.
    static EventRecord key(char c) { return EventRecord{keyDown, UInt32(UInt8(c)), 0, Point{}, 0}; }

    DialogPtr dialog = nullptr;
};

TEST_F(RoutedDialog, ClicksReportTheItemUnderThePressPoint) {
    // Result, item and dialog are checked apart because they vary independently: an inactive
    // button gives true with item 0, while bare content gives false with -1 but still names the
    // dialog. The update and null events point at the OK button to show that the kind decides, not
    // the place.
    const struct {
        const char* what;
        EventRecord event;
        Boolean result;
        short item;
        bool dialogFound;
    } cases[] = {
        {"push button", click(170, 250), true, 1, true},
        {"static item", click(20, 100), true, 2, true},
        {"inactive button", click(50, 40), true, 0, true},
        {"no item", click(190, 20), false, -1, true},
        {"outside every window", EventRecord{mouseDown, 0, 0, Point{2000, 2000}, 0}, false, -1, false},
        {"update event", EventRecord{6, 0, 0, Point{270, 350}, 0}, false, -1, false},
        {"null event", EventRecord{nullEvent, 0, 0, Point{270, 350}, 0}, false, -1, false},
    };
    for (const auto& c : cases) {
        // Filled with a pointer that is neither null nor the dialog, so a null afterwards proves
        // that the call wrote it.
        DialogPtr found = reinterpret_cast<DialogPtr>(this);
        short item = 99;
        EXPECT_EQ(myDialogSelect(&c.event, &found, &item), c.result) << c.what;
        EXPECT_EQ(item, c.item) << c.what;
        EXPECT_EQ(found, c.dialogFound ? dialog : nullptr) << c.what;
    }
}

TEST_F(RoutedDialog, ReleasingOutsideThePressedButtonStillReportsIt) {
    auto& input = q7n::input::inputState();
    // Press and release are both recorded before the call, and the press is the same global point
    // as the event's click(170, 250).
    input.buttonPressed(Point{270, 350});
    input.buttonReleased(Point{5, 5}); // far outside the button
    const EventRecord press = click(170, 250);
    DialogPtr found = nullptr;
    short item = -1;
    EXPECT_TRUE(myDialogSelect(&press, &found, &item));
    EXPECT_EQ(item, 1);
}

TEST_F(RoutedDialog, TabWrapsForwardPastHiddenAndInactiveFields) {
    WindowRef w = q7n::ui::dialogWindow(dialog);
    // From 4, Tab passes the hidden 5 and the inactive 6 and lands on 7; from 7 it wraps round to
    // 4. Without a field in focus it starts at the first one.
    const struct {
        short from; // focus item; 0 none
        short to;
    } cases[] = {{0, 4}, {4, 7}, {7, 4}};
    for (const auto& c : cases) {
        w->focus = c.from ? getItemControlHandle(dialog, c.from) : nullptr;
        if (!w->focus) w->focus = getItemControlHandle(dialog, 1); // a focus that is no field
        const EventRecord tab = key(9);
        DialogPtr found = nullptr;
        short item = -1;
        // Tab is handled inside the call: it returns false and sets the item to 0, so a caller
        // sees no hit although the focus has moved.
        EXPECT_FALSE(myDialogSelect(&tab, &found, &item)) << c.from;
        EXPECT_EQ(item, 0) << c.from;
        EXPECT_EQ(w->focus, getItemControlHandle(dialog, c.to)) << c.from;
    }
}

TEST_F(RoutedDialog, AKeyTypedIntoAFieldReportsTheFieldAndItsText) {
    WindowRef w = q7n::ui::dialogWindow(dialog);
    w->focus = getItemControlHandle(dialog, 7);
    // The field goes through 4, 42, 4 and 47. The backspace is reported like a typed character,
    // with true and the field's number.
    for (char c : {'4', '2', '\b', '7'}) {
        const EventRecord typed = key(c);
        DialogPtr found = nullptr;
        short item = -1;
        EXPECT_TRUE(myDialogSelect(&typed, &found, &item));
        EXPECT_EQ(item, 7);
        EXPECT_EQ(found, dialog);
    }
    char text[256] = {};
    getItemStr(dialog, 7, text);
    EXPECT_STREQ(text, "47");

    // The focus on a push button: the item is reported, nothing is typed.
    w->focus = getItemControlHandle(dialog, 1);
    const EventRecord typed = key('x');
    DialogPtr found = nullptr;
    short item = -1;
    // The item is set to 1 although the result is false, so the item alone does not tell a caller
    // that something was hit.
    EXPECT_FALSE(myDialogSelect(&typed, &found, &item));
    EXPECT_EQ(item, 1);
}

TEST_F(RoutedDialog, AClickOnAFieldGivesItTheFocus) {
    WindowRef w = q7n::ui::dialogWindow(dialog);
    // v 75 falls in the first field, which spans 70 to 88, and h 200 lies between its edges 120
    // and 280.
    const EventRecord press = click(75, 200);
    DialogPtr found = nullptr;
    short item = -1;
    EXPECT_TRUE(myDialogSelect(&press, &found, &item));
    EXPECT_EQ(item, 4);
    EXPECT_EQ(w->focus, getItemControlHandle(dialog, 4));
}

// Hands out the queued events one per wait, then null events.
class ScriptedEvents : public q7n::HeadlessEventSource {
public:
    explicit ScriptedEvents(std::vector<EventRecord> events) : events_(std::move(events)) {
        // The object registers itself and its destructor sets the source back to null, so it has
        // to stay alive while the modal loop runs.
        q7n::setEventSource(this);
    }
    ~ScriptedEvents() override { q7n::setEventSource(nullptr); }
    bool waitNextEvent(EventMask, EventRecord& event, UInt32, RgnHandle) override {
        // Cleared before the queue is looked at, so an exhausted script hands out an empty event
        // and not the previous one again.
        event = EventRecord{};
        if (next_ >= events_.size()) return false;
        event = events_[next_++];
        return true;
    }

private:
    std::vector<EventRecord> events_;
    std::size_t next_ = 0;
};

// Global because the filter is a plain function and cannot carry state of its own.
std::vector<EventKind> gFiltered;
Boolean recordingFilter(DialogPtr, EventRecord* event, short*) {
    gFiltered.push_back(event->what);
    // False passes the event on to the loop's normal handling; the filter only records what
    // reaches it.
    return false;
}

TEST_F(RoutedDialog, TheModalLoopDropsKeyUpsAndOtherKindsAndEndsOnAnItem) {
    const EventKind keyUp = 4, activate = 8;
    // The first two must be dropped before the filter sees them. The key reaches it but ends
    // nothing, and the click on OK ends the loop.
    ScriptedEvents source({EventRecord{keyUp, 'x', 0, Point{}, 0}, EventRecord{activate, 0, 0, Point{}, 0},
                           key('x'), click(170, 250)});
    gFiltered.clear();
    short item = -5;
    EXPECT_EQ(ModalDialogX(dialog, recordingFilter, &item), 1);
    EXPECT_EQ(item, 1);
    EXPECT_EQ(gFiltered, (std::vector<EventKind>{keyDown, mouseDown}));
}

TEST(VisibleRegion, AFloatingWindowInFrontCutsTheTopStrip) {
    WindowRef back = q7n::ui::newWindow(Rect{100, 100, 300, 400});
    // Created second and so in front. It spans h 50 to 500, wider than the back window's 100 to
    // 400, so what it covers is a full-width strip and the rest stays a rectangle.
    WindowRef front = q7n::ui::newWindow(Rect{50, 50, 130, 500}); // structure from 28 down to 130
    front->hilited = true;
    RgnHandle visible = getWindowVisibleRgn(back);
    Rect box{};
    GetRegionBounds(visible, &box);
    // The region is in the back window's own coordinates: global 100 to 130 becomes 0 to 30,
    // leaving 30 to 200.
    EXPECT_EQ(box.top, 30); // the strip 100 to 130 is covered
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.bottom, 200);
    EXPECT_EQ(box.right, 300);
    EXPECT_FALSE(PtInRgn(Point{10, 10}, visible));
    EXPECT_TRUE(PtInRgn(Point{40, 10}, visible));

    front->hilited = false; // not highlighted: covers nothing
    GetRegionBounds(getWindowVisibleRgn(back), &box);
    EXPECT_EQ(box.top, 0);
    q7n::ui::disposeWindow(front);
    q7n::ui::disposeWindow(back);
}

TEST(FreeMem, TheBudgetLessTheResidentSizeAndTheVirtualLimit) {
    // Puts the process-wide memory source and budget back on leaving the test. The source captures
    // the loop's case by reference and must not be called after the loop.
    struct Reset {
        ~Reset() {
            q7n::memory::setMemorySource({});
            q7n::memory::setBudget(0);
        }
    } reset;
    q7n::memory::setBudget(q7n::memory::kDefaultBudget);
    // The budget is 2095054848, seen whole when no sizes are known; a resident size of 1000000
    // leaves 2094054848. The virtual size does not change the free figure, but one byte above
    // 4089446400 turns the limit flag to -1.
    const struct {
        std::optional<q7n::memory::ProcessMemory> sizes;
        SInt32 free;
        SInt32 limit;
    } cases[] = {
        {q7n::memory::ProcessMemory{1'000'000, 4'089'446'400}, 2'094'054'848, 0},
        {q7n::memory::ProcessMemory{1'000'000, 4'089'446'401}, 2'094'054'848, -1},
        {std::nullopt, 2'095'054'848, 0},
    };
    for (const auto& c : cases) {
        // The second case leaves -1 behind, so the flag is cleared for the next one to start from
        // 0.
        gVirtual_size_Limit = 0;
        q7n::memory::setMemorySource([&] { return c.sizes; });
        EXPECT_EQ(freeMem(), c.free);
        EXPECT_EQ(tempFreeMem(false), c.free);
        EXPECT_EQ(gVirtual_size_Limit, c.limit);
    }
}

class World : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before SetPort makes the world current, so that the earlier port is the one that
        // comes back.
        savedPort.emplace();
        Rect bounds{0, 0, 60, 60};
        ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), 0);
        SetPort(world);
        RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
        RGBForeColor(&white);
        // The whole world starts white, which lets paintedPixels count as painted whatever is not
        // white.
        PaintRect(&bounds);
    }
    void TearDown() override {
        // The earlier port comes back first; otherwise the current port would still be the world
        // while it is disposed of.
        savedPort.reset();
        DisposeGWorld(world);
    }
    int paintedPixels(const Rect& r) {
        int n = 0;
        for (short v = r.top; v < r.bottom; ++v)
            for (short h = r.left; h < r.right; ++h) {
                RGBColor c{};
                // GetCPixel takes h before v, the other way round from Point and Rect.
                GetCPixel(h, v, &c);
                if (c.red != 0xFFFF || c.green != 0xFFFF || c.blue != 0xFFFF) ++n;
            }
        return n;
    }
    std::optional<q7n::qd::SavedPort> savedPort;
    GWorldPtr world = nullptr;
};

TEST_F(World, TheCautionIconIsDrawnInItsRectangleAndAMissingOneDrawsNothing) {
    const Rect where{8, 8, 40, 40};
    plotCIcon2(4242, &where);
    // No icon has this number, so the world stays white throughout.
    EXPECT_EQ(paintedPixels(Rect{0, 0, 60, 60}), 0);

    plotCIcon2(1002, &where);
    EXPECT_GT(paintedPixels(where), 200);
    // This strip below the rectangle and the one to its right on the next line show that the icon
    // does not spill over its bottom or right edge.
    EXPECT_EQ(paintedPixels(Rect{40, 0, 60, 60}), 0);
    EXPECT_EQ(paintedPixels(Rect{0, 40, 40, 60}), 0);
    // The caution sign is yellow in its middle.
    RGBColor middle{};
    GetCPixel(24, 30, &middle);
    EXPECT_GT(middle.red, 0xC000);
    EXPECT_GT(middle.green, 0xA000);
    EXPECT_LT(middle.blue, 0x4000);
}

TEST_F(World, ColourAndPenStateComeBackAsSaved) {
    const RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF};
    RGBForeColor(&red);
    RGBBackColor(&blue);
    PenSize(3, 4);
    TextMode(srcCopy);
    ColorPenState state{};
    GetColorAndPenState(&state);
    NormalizeColorAndPen();
    RGBColor fore{}, back{};
    GetForeColor(&fore);
    GetBackColor(&back);
    EXPECT_EQ(fore.red, 0);
    // Blue is full both in the saved background and in the normal white, so it is the red
    // component that tells the two apart, here and after the restore.
    EXPECT_EQ(back.blue, 0xFFFF);
    EXPECT_EQ(back.red, 0xFFFF);
    SetColorAndPenState(&state);
    GetForeColor(&fore);
    GetBackColor(&back);
    PenState pen{};
    GetPenState(&pen);
    EXPECT_EQ(fore.red, 0xFFFF);
    EXPECT_EQ(fore.blue, 0);
    EXPECT_EQ(back.blue, 0xFFFF);
    EXPECT_EQ(back.red, 0);
    EXPECT_EQ(pen.pnSize.h, 3);
    EXPECT_EQ(pen.pnSize.v, 4);
    EXPECT_EQ(GetPortTextMode(world), srcCopy);
    EXPECT_EQ(state.penPixPat, nullptr);
    EXPECT_EQ(state.backPixPat, nullptr);
}

TEST(TrackCIcon, ReleasedOutsideGivesPartZero) {
    const Rect icon{8, 8, 40, 40};
    // The icon ends at h 40, so a release at v 20, h 41 is just past its right edge and gives 0
    // although its v is inside.
    const struct {
        Point release;
        short part;
    } cases[] = {{Point{25, 30}, 1}, {Point{100, 100}, 0}, {Point{20, 41}, 0}};
    for (const auto& c : cases) {
        auto& input = q7n::input::inputState();
        // Clears the press and release of the case before, so that the tracking meets only its
        // own.
        input.reset();
        input.buttonPressed(Point{20, 20});
        input.buttonReleased(c.release);
        EXPECT_EQ(TrackCIcon(nullptr, 1002, &icon, Point{20, 20}), c.part)
            << c.release.h << "," << c.release.v;
    }
    q7n::input::inputState().reset();
}

TEST(ScreenDepth, FollowsTheWindowsPort) {
    WindowRef w = q7n::ui::newWindow(Rect{50, 50, 100, 100});
    EXPECT_EQ(getScreenDepth(w), 32); // no port yet
    Rect bounds{0, 0, 10, 10};
    // A depth of 32 is also the answer without a port; 16 is the case that shows the port is
    // really asked.
    for (short depth : {short(16), short(32)}) {
        GWorldPtr port = nullptr;
        ASSERT_EQ(NewGWorld(&port, depth, &bounds, nullptr, nullptr, 0), 0);
        w->port = port;
        EXPECT_EQ(getScreenDepth(w), depth);
        // The port is taken off the window before it is disposed of, so the window does not keep a
        // pointer to a dead world.
        w->port = nullptr;
        DisposeGWorld(port);
    }
    q7n::ui::disposeWindow(w);
}

TEST(RecenterWindow, CentresTheContentOnTheMainDisplayAndBringsItToTheFront) {
    WindowRef w = q7n::ui::newWindow(Rect{0, 0, 100, 200});
    // Created later and therefore in front of w, so the FrontWindow check fails unless
    // recenterWindow reorders them.
    WindowRef other = q7n::ui::newWindow(Rect{0, 0, 10, 10});
    recenterWindow(w);
    const auto screen = q7n::display::mainDisplay().current();
    // Only the content is centred, the title bar is not counted. On a 1920 by 1080 display the 200
    // by 100 content would start at left 860, top 490.
    EXPECT_EQ(w->content.left, (screen.width - 200) / 2);
    EXPECT_EQ(w->content.top, (screen.height - 100) / 2);
    EXPECT_EQ(w->content.right - w->content.left, 200);
    EXPECT_EQ(FrontWindow(), w);
    q7n::ui::disposeWindow(other);
    q7n::ui::disposeWindow(w);
}

} // namespace
