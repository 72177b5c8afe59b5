// The trackers' decisions without windows: when a line starts or is given up, how the rubber band
// and the mouse are held to the area, the message's size, colour and lifetime, and how the
// picture tracker turns, ends and places.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "platform/geometry/rect_geometry.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/overlay_tracking.h"

namespace q7n::ui {
namespace {

// Checks the decision functions behind the overlay trackers against small tables of inputs and
// expected answers, so no window or event loop is needed. The message, line and area rules are
// called directly with points, widths and ticks. The picture tracker is driven by passing
// hand-built events to its handler together with a record, and the outcome is read back from that
// record. The table-driven picture tests copy the fixture's record for each case, so a turn or an
// end in one case cannot reach the next.
constexpr float kEighth = std::numbers::pi_v<float> / 8;
// Both steps are in radians: a modifier key turns the picture by π/8 (22.5 degrees), a wheel event
// by half of that.
constexpr float kSixteenth = std::numbers::pi_v<float> / 16;

// Points are written {v, h}, so {100, 106} is six pixels right. The move must exceed six pixels,
// and one axis is enough: {20, 200} starts although it lies above the start. A press cancels even
// when the mouse has gone far enough, while a release changes nothing.
TEST(LineWaitStep, StartsOnlyRightOrDownWithinThirtyTicksWithoutAPress) {
    const Point start{100, 100};
    const struct {
        const char* name;
        Point mouse;
        unsigned short code;
        UInt32 ticks;
        LineWait expected;
    } cases[] = {
        {"left of the start", {100, 60}, 0, 5, LineWait::keepWaiting},
        {"above the start", {60, 100}, 0, 5, LineWait::keepWaiting},
        {"six pixels right", {100, 106}, 0, 5, LineWait::keepWaiting},
        {"seven pixels right", {100, 107}, 0, 5, LineWait::start},
        {"seven pixels down", {107, 100}, 0, 5, LineWait::start},
        {"up and far right", {20, 200}, 0, 5, LineWait::start},
        {"right at the thirtieth tick", {100, 120}, 0, 30, LineWait::start},
        {"right after thirty ticks", {100, 120}, 0, 31, LineWait::cancel},
        {"a press first", {100, 120}, kTrackPressed, 5, LineWait::cancel},
        {"a release while waiting", {100, 103}, kTrackReleased, 5, LineWait::keepWaiting},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lineWaitStep(start, c.mouse, c.code, c.ticks), c.expected) << c.name;
}

TEST(TrackGeometry, EndCodeAreaClampAndOrderedBand) {
    EXPECT_EQ(trackEndCode(true), kTrackReleased);
    EXPECT_EQ(trackEndCode(false), kTrackPressed);

    // The area keeps the rectangle's size but moves to the origin: 300 − 20 = 280 high and 400 −
    // 10 = 390 wide.
    const Rect area = trackArea(Rect{20, 10, 300, 400});
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.bottom, 280);
    EXPECT_EQ(area.right, 390);

    // Each axis is held by itself, so {40, -1} changes only in h. The bottom and right edges
    // belong to the range: {280, 390} comes back unchanged.
    const struct {
        Point in, out;
    } clamps[] = {
        {{-5, -7}, {0, 0}}, {{500, 500}, {280, 390}}, {{280, 390}, {280, 390}}, {{40, -1}, {40, 0}}};
    for (const auto& c : clamps) {
        const Point p = clampToArea(c.in, area);
        EXPECT_EQ(p.v, c.out.v) << c.in.v << "," << c.in.h;
        EXPECT_EQ(p.h, c.out.h) << c.in.v << "," << c.in.h;
    }

    // Dragged from the lower right to the upper left, the band is ordered.
    Rect band = rubberBand(Point{200, 150}, Point{50, 60});
    // The edges are compared only after FitRect, so the test does not fix what rubberBand alone
    // returns for a backward drag.
    FitRect(&band);
    EXPECT_EQ(band.top, 50);
    EXPECT_EQ(band.left, 60);
    EXPECT_EQ(band.bottom, 200);
    EXPECT_EQ(band.right, 150);
}

// Control changes only button 1, which becomes kind 2; buttons 2 and 3 keep their own number.
TEST(ButtonKind, ControlClickCountsAsSecondary) {
    const struct {
        UInt16 button;
        bool control;
        UInt16 kind;
    } cases[] = {{1, false, 1}, {1, true, 2}, {2, false, 2}, {2, true, 2}, {3, true, 3}};
    for (const auto& c : cases) EXPECT_EQ(buttonKindOf(c.button, c.control), c.kind) << c.button << c.control;
}

// Kind 1 is blue and kind 2 green; the other kinds tried, zero and a negative one among them, fall
// back to red.
TEST(OverlayMessageRules, ColourByKind) {
    const struct {
        short kind;
        RGBColor colour;
    } cases[] = {
        {1, {0, 0, 65535}}, {2, {0, 65535, 0}}, {0, {65535, 0, 0}}, {3, {65535, 0, 0}}, {-1, {65535, 0, 0}}};
    for (const auto& c : cases) {
        const RGBColor got = overlayMessageColor(c.kind);
        EXPECT_EQ(got.red, c.colour.red) << c.kind;
        EXPECT_EQ(got.green, c.colour.green) << c.kind;
        EXPECT_EQ(got.blue, c.colour.blue) << c.kind;
    }
}

// The width picks a first size: 36 up to 320, 48 up to 512, 72 above. That size is then lowered
// until the measured text fits. At width 513 with 10 pixels per point, 52 would need 520, so 51
// (510 pixels) is taken.
TEST(OverlayMessageRules, SizeByWidthShrinksToFitButNeverBelowEight) {
    // A text 10 pixels wide per point of size.
    const auto tenPerPoint = [](short size) { return 10 * size; };
    // Measures one pixel per point, so even 72 fits in the widths used here and the table shows
    // the first size alone.
    const auto narrow = [](short size) { return size; };
    const struct {
        short width;
        int perPoint; // 0: the narrow text
        short expected;
    } cases[] = {
        {300, 0, 36},  {320, 0, 36},  {321, 0, 48},  {512, 0, 48},
        {513, 0, 72},  {2000, 0, 72}, {300, 10, 30}, // lowered until 10 × size fits in 300
        {513, 10, 51}, {40, 10, 8},                  // never below 8 even when it still does not fit
    };
    for (const auto& c : cases) {
        // The two measuring lambdas have different types, so the choice is made between two calls.
        const short size = c.perPoint == 0 ? overlayMessageTextSize(c.width, narrow)
                                           : overlayMessageTextSize(c.width, tenPerPoint);
        EXPECT_EQ(size, c.expected) << c.width << " " << c.perPoint;
    }
}

// PtInRect counts the top and left edges as inside but not the bottom and right ones, so the
// offsets tried are not symmetric: −12 is inside, and on the positive side 11 is the largest
// offset expected inside.
TEST(OverlayMessageRules, ThirteenPixelsInAnyDirectionLeaveTheBox) {
    const Point at{400, 300};
    const Rect box = overlayMessageMouseBox(at);
    const struct {
        short dv, dh;
        bool inside;
    } cases[] = {{0, 0, true},   {0, 11, true},   {0, -12, true}, {11, 0, true},   {-12, -12, true},
                 {0, 13, false}, {0, -13, false}, {13, 0, false}, {-13, 0, false}, {13, 13, false}};
    for (const auto& c : cases) {
        // Adding shorts gives an int, which braces refuse to narrow, hence the casts.
        const Point p{short(at.v + c.dv), short(at.h + c.dh)};
        EXPECT_EQ(bool(PtInRect(p, &box)), c.inside) << c.dv << "," << c.dh;
    }
}

// Seconds become ticks at 60 a second: 10800 × 60 = 648000.
TEST(OverlayMessageRules, DeadlineInWholeTicks) {
    EXPECT_EQ(overlayMessageDeadline(1000, 10800.0f), 1000u + 648000u);
    EXPECT_EQ(overlayMessageDeadline(1000, 0.5f), 1030u);
    EXPECT_EQ(overlayMessageDeadline(1000, 0.03f), 1001u); // 1.8 ticks, truncated
    EXPECT_EQ(overlayMessageDeadline(1000, 0.0f), 1000u);
    // A negative lifetime ends at once; it must not move the deadline before the present tick.
    EXPECT_EQ(overlayMessageDeadline(1000, -2.0f), 1000u);
}

// The picture tracker over a window port at (50, 40) of 200 × 300, the overlay laid exactly on
// it, started at the port's point (150, 140).
class PictureHandler : public ::testing::Test {
protected:
    // Both arguments are global. GoogleTest builds a new fixture for each test, so each test
    // begins with an unused record.
    TrackPictureRecord record = trackPictureRecord(Rect{50, 40, 250, 340}, Point{150, 140});

    // The overlay origin equals the port's origin, so global points convert alike for both. Fields
    // not set here keep their defaults until a test changes them.
    TrackPictureEvent at(TrackPictureEvent::Kind kind, Point global) const {
        TrackPictureEvent e;
        e.kind = kind;
        e.where = global;
        e.overlayOrigin = Point{50, 40};
        return e;
    }
};

// The start becomes 150 − 50 = 100 down and 140 − 40 = 100 across.
TEST_F(PictureHandler, RecordIsRelativeToThePortOrigin) {
    EXPECT_EQ(record.origin.v, 50);
    EXPECT_EQ(record.origin.h, 40);
    EXPECT_EQ(record.start.v, 100);
    EXPECT_EQ(record.start.h, 100);
    EXPECT_EQ(record.area.bottom, 200);
    EXPECT_EQ(record.area.right, 300);
    EXPECT_EQ(record.angle, 0.0f);
}

// Only the sign of the wheel delta counts: three notches turn as far as one. A sideways wheel
// leaves the angle alone but still asks for a redraw.
TEST_F(PictureHandler, ModifiersAndWheelTurnThePicture) {
    const struct {
        const char* name;
        TrackPictureEvent::Kind kind;
        UInt32 modifiers;
        short axis;
        long delta;
        float turn;
        bool redraw;
    } cases[] = {
        {"option", TrackPictureEvent::modifiersChanged, optionKey, 0, 0, kEighth, true},
        {"control", TrackPictureEvent::modifiersChanged, controlKey, 0, 0, -kEighth, true},
        {"option wins over control", TrackPictureEvent::modifiersChanged, optionKey | controlKey, 0, 0,
         kEighth, true},
        {"shift alone", TrackPictureEvent::modifiersChanged, shiftKey, 0, 0, 0, false},
        {"wheel towards the user", TrackPictureEvent::wheelMoved, 0, kWheelAxisVertical, -1, kSixteenth,
         true},
        {"wheel away", TrackPictureEvent::wheelMoved, 0, kWheelAxisVertical, 1, -kSixteenth, true},
        {"wheel three notches away", TrackPictureEvent::wheelMoved, 0, kWheelAxisVertical, 3, -kSixteenth,
         true},
        {"sideways wheel", TrackPictureEvent::wheelMoved, 0, 2, -1, 0, true},
    };
    for (const auto& c : cases) {
        TrackPictureRecord r = record;
        // Starting from a nonzero angle shows that a turn is added to the angle and does not
        // replace it.
        r.angle = 1.0f;
        TrackPictureEvent e = at(c.kind, Point{120, 130});
        e.modifiers = c.modifiers;
        e.wheelAxis = c.axis;
        e.wheelDelta = c.delta;
        EXPECT_EQ(TrackPicture_EventHandler(e, &r), 0) << c.name;
        EXPECT_FLOAT_EQ(r.angle, 1.0f + c.turn) << c.name;
        EXPECT_EQ(r.redraw, c.redraw) << c.name;
        EXPECT_FALSE(r.quit) << c.name;
        // The location is relative to the overlay: 120 − 50 = 70 and 130 − 40 = 90.
        if (c.redraw) {
            EXPECT_EQ(r.location.v, 70) << c.name;
            EXPECT_EQ(r.location.h, 90) << c.name;
        }
    }
}

// Results are global points. The click at {900, 10} is {850, -30} in the port, is held to {200,
// 0}, and comes back as {250, 40}.
TEST_F(PictureHandler, ClicksAndKeysEndOrPlace) {
    const struct {
        const char* name;
        TrackPictureEvent event;
        OSStatus status;
        bool quit, placed;
        Point result;
    } cases[] = {
        {"a click elsewhere places",
         at(TrackPictureEvent::mouseDown, Point{120, 130}),
         0,
         true,
         true,
         {120, 130}},
        {"a click outside places at the clamped point",
         at(TrackPictureEvent::mouseDown, Point{900, 10}),
         0,
         true,
         true,
         {250, 40}},
        {"a click at the start gives up",
         at(TrackPictureEvent::mouseDown, Point{150, 140}),
         0,
         true,
         false,
         {}},
        {"a move only redraws", at(TrackPictureEvent::mouseMoved, Point{120, 130}), 0, false, false, {}},
        {"other events are left",
         at(TrackPictureEvent::other, Point{120, 130}),
         kEventNotHandled,
         false,
         false,
         {}},
    };
    for (const auto& c : cases) {
        TrackPictureRecord r = record;
        EXPECT_EQ(TrackPicture_EventHandler(c.event, &r), c.status) << c.name;
        EXPECT_EQ(r.quit, c.quit) << c.name;
        EXPECT_EQ(r.placed, c.placed) << c.name;
        // The result has a meaning only when the picture was placed.
        if (c.placed) {
            EXPECT_EQ(r.result.v, c.result.v) << c.name;
            EXPECT_EQ(r.result.h, c.result.h) << c.name;
        }
    }

    // The same point places the picture in the table above; with button kind 2 it ends the
    // tracking without placing.
    TrackPictureRecord secondary = record;
    TrackPictureEvent right = at(TrackPictureEvent::mouseDown, Point{120, 130});
    right.buttonKind = 2;
    EXPECT_EQ(TrackPicture_EventHandler(right, &secondary), 0);
    EXPECT_TRUE(secondary.quit);
    EXPECT_FALSE(secondary.placed);

    TrackPictureRecord keys = record;
    TrackPictureEvent key = at(TrackPictureEvent::rawKeyDown, Point{});
    key.character = 'a';
    EXPECT_EQ(TrackPicture_EventHandler(key, &keys), kEventNotHandled);
    EXPECT_FALSE(keys.quit);
    // Character 27 is Escape. It goes to the same record as the 'a', which must have left the
    // tracking running.
    key.character = 27;
    EXPECT_EQ(TrackPicture_EventHandler(key, &keys), 0);
    EXPECT_TRUE(keys.quit);
    EXPECT_FALSE(keys.placed);
    EXPECT_FALSE(keys.redraw);
}

// One record takes all the events in turn, so the refused Escape and option key must leave it
// unchanged for the click at the end to place the picture.
TEST_F(PictureHandler, OverlayPassesOnlyMouseAndWheel) {
    TrackPictureRecord r = record;
    EXPECT_EQ(TrackPicture_OverlayEventHandler(at(TrackPictureEvent::mouseMoved, Point{60, 60}), &r), 0);
    EXPECT_TRUE(r.redraw);
    TrackPictureEvent key = at(TrackPictureEvent::rawKeyDown, Point{});
    key.character = 27;
    EXPECT_EQ(TrackPicture_OverlayEventHandler(key, &r), kEventNotHandled);
    EXPECT_FALSE(r.quit);
    TrackPictureEvent option = at(TrackPictureEvent::modifiersChanged, Point{});
    option.modifiers = optionKey;
    EXPECT_EQ(TrackPicture_OverlayEventHandler(option, &r), kEventNotHandled);
    EXPECT_EQ(r.angle, 0.0f);
    EXPECT_EQ(TrackPicture_OverlayEventHandler(at(TrackPictureEvent::mouseDown, Point{60, 60}), &r), 0);
    EXPECT_TRUE(r.placed);
}

} // namespace
} // namespace q7n::ui
