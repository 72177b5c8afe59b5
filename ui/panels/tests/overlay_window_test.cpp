// The trackers and messages on real overlays, driven by scripted input on a fake clock: when a
// line is drawn and what it answers, the rubber band's result, the picture tracker's turns and
// endings, and how long a message stays.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "platform/ui/dialog_items.h"
#include "ui/panels/overlay_window.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::ui {
namespace {

// Looks through Qt's top-level widgets for a visible one named "overlay" and gives the first, or
// null. The scripts ask it while a tracker is running, and the tests ask again after the call,
// when null means that the overlay has been taken down.
QWidget* shownOverlay() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "overlay" && w->isVisible()) return w;
    return nullptr;
}

// A window of 400 × 600 at the screen's top-left with a port of its own; each test scripts its input.
class OverlayTrackers : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureApplication();
        window = newWindow(Rect{0, 0, 400, 600});
        const Rect bounds{0, 0, 400, 600};
        // The port replaces whatever the window had and is pointed back at its window on the next
        // line. When it can't be made, the ASSERT ends SetUp and googletest skips the test body.
        ASSERT_EQ(NewGWorld(&window->port, 32, &bounds, nullptr, nullptr, 0), noErr);
        window->port->window = window;
    }
    void TearDown() override {
        // The port goes first and its pointer is cleared, so that disposeWindow meets null and not
        // a port already disposed of.
        DisposeGWorld(window->port);
        window->port = nullptr;
        ::q7n::ui::disposeWindow(window);
    }

    // At tick t, the mouse to (v, h); noting whether an overlay is on screen by then.
    void moveAt(test::ScriptedInput& script, std::uint32_t t, short v, short h) {
        // Looks for the overlay before moving the mouse, so what it notes was on screen before
        // this move. The closure runs later, when the script reaches tick t, hence the copies of v
        // and h.
        script.at(t, [this, v, h](input::InputFeed& f) {
            overlaySeen = overlaySeen || shownOverlay() != nullptr;
            f.mouseMoved(Point{v, h});
        });
    }
    static void pressAt(test::ScriptedInput& script, std::uint32_t t, short v, short h) {
        script.at(t, [v, h](input::InputFeed& f) { f.buttonPressed(Point{v, h}); });
    }
    void releaseAt(test::ScriptedInput& script, std::uint32_t t, short v, short h) {
        // The release looks for the overlay too, but pressAt does not: a test that ends on a press
        // needs another move after it, or one before it with the overlay already up, to note
        // anything.
        script.at(t, [this, v, h](input::InputFeed& f) {
            overlaySeen = overlaySeen || shownOverlay() != nullptr;
            f.buttonReleased(Point{v, h});
        });
    }

    WindowRef window = nullptr;
    // Stays true once set, since each check is ORed into it. The loops that read it therefore set
    // it back to false for each case, or one case's overlay would count for the next.
    bool overlaySeen = false;
};

// In each case TrackLine has to give up while it still waits for the line to begin: it answers
// false, puts up no overlay and leaves p at the start.
TEST_F(OverlayTrackers, LineLeftOrUpOfItsStartOrTooLateIsNoLine) {
    const struct {
        const char* name;
        // The vertical part comes first, as in every Point here: {0, -40} is forty pixels to the
        // left and {-40, 0} is forty pixels up.
        Point move; // relative to the start, at tick 3
        bool press; // a press at tick 2
        std::uint32_t moveTick;
    } cases[] = {
        {"left of the start", {0, -40}, false, 3},
        {"up from the start", {-40, 0}, false, 3},
        {"a press first", {0, 40}, true, 3},
        {"after thirty ticks", {0, 40}, false, 40},
    };
    for (const auto& c : cases) {
        // A script for each case, so that the time measured below starts afresh and an event left
        // over, such as the move at tick 40, does not belong to the next case.
        test::ScriptedInput script;
        overlaySeen = false;
        const Point start{200, 300};
        script.at(0, [&](input::InputFeed& f) { f.mouseMoved(start); });
        if (c.press) script.at(2, [&](input::InputFeed& f) { f.buttonPressed(start); });
        script.at(c.moveTick, [&](input::InputFeed& f) {
            overlaySeen = overlaySeen || shownOverlay() != nullptr;
            // The sums are ints, and braces refuse to narrow an int to the short fields of a
            // Point, hence the casts.
            f.mouseMoved(Point{short(start.v + c.move.v), short(start.h + c.move.h)});
        });
        Point p = start;
        EXPECT_FALSE(TrackLine(window, &p)) << c.name;
        EXPECT_FALSE(overlaySeen) << c.name;
        EXPECT_EQ(shownOverlay(), nullptr) << c.name;
        EXPECT_EQ(p.v, start.v) << c.name;
        EXPECT_EQ(p.h, start.h) << c.name;
        // Thirty ticks of waiting and two to spare. In the last case the move is due at tick 40,
        // so the tracker has to return before that event is delivered.
        EXPECT_LE(script.elapsed(), 32u) << c.name; // given up without waiting for the mouse
    }
}

// With the button down at the start, the release at tick 9 finishes the drag, but the answer is
// not the release point (250, 700): it is (251, 702), from the move at tick 12.
TEST_F(OverlayTrackers, LineHeldAtTheCallEndsOnReleaseAtTheNextMove) {
    test::ScriptedInput script;
    const Point start{200, 300};
    script.at(0, [&](input::InputFeed& f) {
        f.mouseMoved(start);
        f.buttonPressed(start);
    });
    // The tick and the poll bring the press into the input state before TrackLine is called.
    // Without them the tracker would start with the button up, which is the case of the next test.
    script.tick();
    input::inputState().poll();
    moveAt(script, 3, 210, 330);
    moveAt(script, 6, 250, 700); // beyond the window: drawn clamped
    releaseAt(script, 9, 250, 700);
    moveAt(script, 12, 251, 702); // the end is where the mouse goes next, not clamped
    Point p = start;
    EXPECT_TRUE(TrackLine(window, &p));
    EXPECT_TRUE(overlaySeen);
    EXPECT_EQ(shownOverlay(), nullptr);
    EXPECT_EQ(p.v, 251);
    EXPECT_EQ(p.h, 702);
}

// Here the press at tick 4 ends the line, and the end is again taken from the move that follows.
// That move goes back to (100, 100), so the line has no length and the answer is false although an
// overlay was shown.
TEST_F(OverlayTrackers, LineWithTheButtonUpEndsOnTheNextPress) {
    test::ScriptedInput script;
    const Point start{100, 100};
    script.at(0, [&](input::InputFeed& f) { f.mouseMoved(start); });
    script.tick();
    input::inputState().poll();
    moveAt(script, 2, 100, 150);
    pressAt(script, 4, 100, 150);
    moveAt(script, 6, 100, 100); // back at the start when the end is taken
    Point p = start;
    EXPECT_FALSE(TrackLine(window, &p));
    // The move at tick 2 looks before it has moved and pressAt does not look, so it is the move at
    // tick 6 that can find the line's overlay.
    EXPECT_TRUE(overlaySeen);
    EXPECT_EQ(p.h, 100);
}

TEST_F(OverlayTrackers, ColourPickEndsAsTheLineDoes) {
    test::ScriptedInput script;
    const Point start{50, 50};
    script.at(0, [&](input::InputFeed& f) {
        f.mouseMoved(start);
        f.buttonPressed(start);
    });
    script.tick();
    input::inputState().poll();
    moveAt(script, 2, 60, 40); // up and left is fine here: there is no waiting phase
    releaseAt(script, 4, 60, 40);
    moveAt(script, 6, 61, 41);
    Point p = start;
    // The result is true with p at (61, 41), one pixel from the release at (60, 40) both ways: the
    // colour is picked where the mouse is next seen after the release.
    EXPECT_TRUE(TrackColor(window, &p));
    EXPECT_TRUE(overlaySeen);
    EXPECT_EQ(p.v, 61);
    EXPECT_EQ(p.h, 41);
}

// getGrayRect takes the limits in r and writes the selection over them. The corners are put in
// order and held inside the limits: from (200, 150) to (0, 0), the far corner becomes (20, 10) and
// the result {20, 10, 200, 150}. A release at the start gives false and an empty rectangle there.
TEST_F(OverlayTrackers, RubberBandIsOrderedAndReleasedAtTheStartIsNothing) {
    const Rect limits{20, 10, 300, 400};
    const Point start{200, 150};
    const struct {
        const char* name;
        std::vector<Point> path; // moves after the press; the release is at the last
        bool result;
        Rect selection;
    } cases[] = {
        {"dragged up and left", {{120, 100}, {50, 60}}, true, {50, 60, 200, 150}},
        {"dragged down and right", {{250, 390}}, true, {200, 150, 250, 390}},
        {"beyond the limits", {{0, 0}}, true, {20, 10, 200, 150}},
        {"back at the start", {{120, 100}, {200, 150}}, false, {200, 150, 200, 150}},
    };
    for (const auto& c : cases) {
        test::ScriptedInput script;
        overlaySeen = false;
        script.at(0, [&](input::InputFeed& f) {
            f.mouseMoved(start);
            f.buttonPressed(start);
        });
        std::uint32_t t = 2;
        for (const Point& p : c.path) {
            // The point is copied because the loop has gone on by the time the event runs; the
            // rest is taken by reference, which holds since getGrayRect runs the script within
            // this same pass.
            script.at(t, [&, p](input::InputFeed& f) {
                overlaySeen = overlaySeen || shownOverlay() != nullptr;
                f.mouseMoved(p);
            });
            t += 2;
        }
        // By now t is two ticks after the last move: 4 for a path of one point, 6 for a path of
        // two.
        script.at(t, [&](input::InputFeed& f) { f.buttonReleased(c.path.back()); });
        // A fresh copy for each case, as the call overwrites it with the selection.
        Rect r = limits;
        EXPECT_EQ(bool(getGrayRect(nullptr, &r, start)), c.result) << c.name;
        EXPECT_TRUE(overlaySeen) << c.name;
        EXPECT_EQ(shownOverlay(), nullptr) << c.name;
        EXPECT_EQ(r.top, c.selection.top) << c.name;
        EXPECT_EQ(r.left, c.selection.left) << c.name;
        EXPECT_EQ(r.bottom, c.selection.bottom) << c.name;
        EXPECT_EQ(r.right, c.selection.right) << c.name;
    }
}

// A 20 × 10 picture of one colour.
PicHandle smallPicture() {
    const Rect frame{0, 0, 10, 20};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &frame, nullptr, nullptr, 0) != noErr) return nullptr;
    // The drawing below needs this port to be the current one: OpenPicture records what is drawn
    // in the current port until ClosePicture. The offscreen world can then go, while the picture
    // lives on and is the caller's to free with KillPicture.
    const q7n::qd::SavedGWorld saved(world);
    PicHandle picture = OpenPicture(&frame);
    const RGBColor blue{0, 0, 0xFFFF};
    RGBForeColor(&blue);
    PaintRect(&frame);
    ClosePicture();
    DisposeGWorld(world);
    return picture;
}

// A wheel turn over the overlay where the mouse is.
void wheelOnOverlay(int notches) {
    QWidget* overlay = shownOverlay();
    if (overlay == nullptr) return;
    const Point m = input::inputState().mouse();
    // A Point holds v before h, and Qt wants x before y. The overlay's position is then taken off
    // to give the event its local point.
    const QPointF global(m.h, m.v);
    // Qt counts a wheel turn in eighths of a degree, so one usual notch of 15° is 120. A positive
    // number turns the wheel away from the user.
    QWheelEvent e(global - QPointF(overlay->pos()), global, QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(overlay, &e);
}

// Sends a press straight to the overlay with the modifiers inside the Qt event, so neither the
// button nor the keys pass through the scripted input state. With no overlay up, nothing is sent.
void clickOnOverlay(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    QWidget* overlay = shownOverlay();
    if (overlay == nullptr) return;
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(overlay->x() + 5, overlay->y() + 5),
                  button, button, modifiers);
    QApplication::sendEvent(overlay, &e);
}

// Option and control turn the picture when pressed and the wheel by half as much a notch, and the
// turns add up: 22.5° − 22.5° = 0, then 11.25°, 22.5° and back to 11.25°. Letting a key go adds no
// call.
TEST_F(OverlayTrackers, PictureTurnsByModifiersAndWheelAndIsPlacedByAClick) {
    test::ScriptedInput script;
    PicHandle picture = smallPicture();
    ASSERT_NE(picture, nullptr);
    constexpr float kEighth = std::numbers::pi_v<float> / 8;
    constexpr float kSixteenth = std::numbers::pi_v<float> / 16;
    const Point start{100, 100};
    script.at(0, [&](input::InputFeed& f) { f.mouseMoved(start); });
    script.tick();
    input::inputState().poll();
    moveAt(script, 2, 120, 150);
    script.at(4, [](input::InputFeed& f) { f.keyPressed(0x3A); });   // option: +22.5°
    script.at(6, [](input::InputFeed& f) { f.keyReleased(0x3A); });  // neither: no turn, no redraw
    script.at(8, [](input::InputFeed& f) { f.keyPressed(0x3B); });   // control: −22.5°
    script.at(10, [](input::InputFeed& f) { f.keyReleased(0x3B); }); // neither
    // The wheel is turned from inside the script because the overlay exists only while
    // TrackPicture is running.
    script.at(12, [](input::InputFeed&) { wheelOnOverlay(-1); });    // towards the user: +11.25°
    script.at(14, [](input::InputFeed&) { wheelOnOverlay(-1); });    // +11.25°
    script.at(16, [](input::InputFeed&) { wheelOnOverlay(1); });     // away: −11.25°
    pressAt(script, 18, 120, 150);
    std::vector<float> angles;
    std::vector<Point> places;
    Point p = start;
    EXPECT_TRUE(TrackPicture(window, &p, picture, [&](Point place, float angle) {
        angles.push_back(angle);
        places.push_back(place);
    }));
    // One angle for the move, two for the key presses, three for the wheel, and a seventh that
    // repeats the last angle when the click places the picture. An extra redraw on a key's release
    // would make the sizes differ.
    const std::vector<float> expected{0, kEighth, 0, kSixteenth, 2 * kSixteenth, kSixteenth, kSixteenth};
    ASSERT_EQ(angles.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(angles[i], expected[i], 1e-6) << i;
    for (const Point& place : places) {
        EXPECT_EQ(place.v, 120);
        EXPECT_EQ(place.h, 150);
    }
    EXPECT_EQ(p.v, 120);
    EXPECT_EQ(p.h, 150);
    EXPECT_EQ(shownOverlay(), nullptr);
    KillPicture(picture);
}

// The mouse has moved to (130, 160) before each ending, so p still at the start shows that giving
// up does not write the tracked position back.
TEST_F(OverlayTrackers, PictureGivenUpByEscapeSecondaryClickOrTheStart) {
    PicHandle picture = smallPicture();
    ASSERT_NE(picture, nullptr);
    const Point start{100, 100};
    const struct {
        const char* name;
        // A std::function and not a plain function pointer, since the last case captures start.
        std::function<void(input::InputFeed&)> end;
    } cases[] = {
        {"Escape", [](input::InputFeed& f) { f.keyPressed(0x35); }},
        {"a secondary click", [](input::InputFeed&) { clickOnOverlay(Qt::RightButton, Qt::NoModifier); }},
        {"a control click on the overlay",
         [](input::InputFeed&) { clickOnOverlay(Qt::LeftButton, Qt::MetaModifier); }},
        {"a control click",
         [](input::InputFeed& f) {
             f.keyPressed(0x3B);
             f.buttonPressed(Point{130, 160});
         }},
        {"a click at the start",
         [&](input::InputFeed& f) {
             f.mouseMoved(start);
             f.buttonPressed(start);
         }},
    };
    for (const auto& c : cases) {
        test::ScriptedInput script;
        script.at(0, [&](input::InputFeed& f) { f.mouseMoved(start); });
        script.at(2, [](input::InputFeed& f) { f.mouseMoved(Point{130, 160}); });
        script.at(4, c.end);
        Point p = start;
        EXPECT_FALSE(TrackPicture(window, &p, picture, nullptr)) << c.name;
        EXPECT_EQ(p.v, start.v) << c.name;
        EXPECT_EQ(p.h, start.h) << c.name;
        EXPECT_EQ(shownOverlay(), nullptr) << c.name;
    }
    Point p = start;
    // No script is alive any more, so with a null picture the call has to return without waiting
    // for input.
    EXPECT_FALSE(TrackPicture(window, &p, nullptr, nullptr));
    EXPECT_EQ(shownOverlay(), nullptr);
    KillPicture(picture);
}

// Left, right and middle give 1, 2 and 3, and the further buttons follow as 4 and 5. On the Mac Qt
// reports the control key as Meta, and it changes the left button alone: to 2, while the middle
// button with Meta stays 3 and shift has no effect.
TEST_F(OverlayTrackers, ButtonKindOfQtClicks) {
    const struct {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        UInt16 kind;
    } cases[] = {{Qt::LeftButton, Qt::NoModifier, 1},   {Qt::LeftButton, Qt::MetaModifier, 2},
                 {Qt::RightButton, Qt::NoModifier, 2},  {Qt::MiddleButton, Qt::MetaModifier, 3},
                 {Qt::BackButton, Qt::NoModifier, 4},   {Qt::ForwardButton, Qt::NoModifier, 5},
                 {Qt::LeftButton, Qt::ShiftModifier, 1}};
    for (const auto& c : cases) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), c.button, c.button,
                      c.modifiers);
        EXPECT_EQ(GetButtonKind(&e), c.kind) << int(c.button);
    }
}

// The rectangles are 300, 500 and 600 pixels wide and start at sizes 36, 48 and 72. A text that
// does not fit is made smaller step by step, but not below 8.
TEST_F(OverlayTrackers, MessageSizeStartsByWidthAndShrinksToFit) {
    const struct {
        const char* text;
        Rect rect;
        int size; // 0: smaller than the start size, at least 8
    } cases[] = {
        {"NG", {100, 100, 200, 400}, 36},
        {"NG", {100, 100, 200, 600}, 48},
        {"OK", {100, 100, 200, 700}, 72},
        {"A message far too long to be shown at its first size across three hundred pixels",
         {100, 100, 200, 400},
         0},
    };
    for (const auto& c : cases) {
        WindowRef overlay = Overlay_message(c.text, &c.rect, 1);
        ASSERT_NE(overlay, nullptr) << c.text;
        QWidget* w = overlayWidget(overlay);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        // QRect takes x, y, width and height; the height is written as 100 because each rectangle
        // of the table runs from 100 to 200.
        EXPECT_EQ(w->geometry(), QRect(c.rect.left, c.rect.top, c.rect.right - c.rect.left, 100));
        if (c.size != 0) {
            EXPECT_EQ(w->font().pixelSize(), c.size) << c.text;
        } else {
            EXPECT_LT(w->font().pixelSize(), 36) << c.text;
            EXPECT_GE(w->font().pixelSize(), 8) << c.text;
        }
        disposeOverlayWindow(overlay);
        EXPECT_EQ(overlayWidget(overlay), nullptr);
        EXPECT_EQ(shownOverlay(), nullptr);
    }
    const Rect tiny{0, 0, 20, 4};
    // A box 20 wide and 4 high can't hold this text even at size 8, so the shrinking has to stop
    // at that floor and show the message all the same.
    WindowRef overlay = Overlay_message("A long text in a tiny box", &tiny, 0);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlayWidget(overlay)->font().pixelSize(), 8);
    disposeOverlayWindow(overlay);
}

// The message is asked to stay for 10800 seconds, three hours, so its end by tick 8 can come only
// from the move at tick 5. Thirteen pixels are enough along either axis and in either direction.
TEST_F(OverlayTrackers, LongMessageEndsWhenTheMouseMovesThirteenPixels) {
    const Rect rect{100, 100, 200, 400};
    const Point at{300, 300};
    const struct { short dv, dh; } moves[] = {{0, 13}, {0, -13}, {13, 0}, {-13, 0}};
    for (const auto& m : moves) {
        test::ScriptedInput script;
        script.at(0, [&](input::InputFeed& f) { f.mouseMoved(at); });
        // The mouse has to be at its place before the message opens, as the distance is measured
        // from there.
        script.tick();
        input::inputState().poll();
        bool shown = false;
        script.at(5, [&](input::InputFeed& f) {
            shown = shownOverlay() != nullptr;
            f.mouseMoved(Point{short(at.v + m.dv), short(at.h + m.dh)});
        });
        EXPECT_EQ(Overlay_message("NG", &rect, 0, 10800.0f), 0);
        EXPECT_TRUE(shown) << m.dv << "," << m.dh;
        EXPECT_LE(script.elapsed(), 8u) << m.dv << "," << m.dh;
        EXPECT_EQ(shownOverlay(), nullptr);
    }
}

// Both moves stay within twelve pixels of the start on each axis: (+11, −11) and then (−12, +11).
// From one to the other it is 23 and 22 pixels, so a message that measured from the last position
// would end too early here.
TEST_F(OverlayTrackers, ShortMessageOutlastsSmallMovesAndDropsClicks) {
    test::ScriptedInput script;
    const Rect rect{100, 100, 200, 400};
    const Point at{300, 300};
    script.at(0, [&](input::InputFeed& f) { f.mouseMoved(at); });
    script.tick();
    input::inputState().poll();
    moveAt(script, 5, 311, 289);
    script.at(7, [&](input::InputFeed& f) {
        f.buttonPressed(Point{311, 289});
        f.buttonReleased(Point{311, 289});
    });
    moveAt(script, 10, 288, 311);
    // Taken after the first tick, so that the time needed to set up the mouse is not counted. At
    // sixty ticks a second, 0.5 seconds are the 30 ticks expected below.
    const std::uint32_t before = script.elapsed();
    EXPECT_EQ(Overlay_message("OK", &rect, 1, 0.5f), 0);
    EXPECT_GE(script.elapsed() - before, 30u);
    // The click at tick 7 must not wait in the input state, or whatever asks for a button event
    // next would take it as its own.
    EXPECT_FALSE(input::inputState().hasButtonEvent());
    EXPECT_EQ(shownOverlay(), nullptr);
}

TEST_F(OverlayTrackers, OverlayLiesOverTheRectangleOnScreen) {
    const Rect r{30, 40, 130, 240};
    WindowRef overlay = nullptr;
    ASSERT_EQ(openOverlayWindow(&r, &overlay), 0);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->windowClass, kOverlayWindowClass);
    QWidget* w = overlayWidget(overlay);
    ASSERT_NE(w, nullptr);
    // {30, 40, 130, 240} is top, left, bottom, right, which makes x 40, y 30, width 240 − 40 = 200
    // and height 130 − 30 = 100.
    EXPECT_EQ(w->geometry(), QRect(40, 30, 200, 100));
    EXPECT_TRUE(w->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    // Not one of the windows that take events.
    EXPECT_TRUE(std::find(windowOrder().begin(), windowOrder().end(), overlay) == windowOrder().end());
    disposeOverlayWindow(overlay);
    EXPECT_EQ(shownOverlay(), nullptr);
}

TEST_F(OverlayTrackers, PoofAtTheMouseOnlyWithAFrontWindow) {
    hooks::Hooks<cocoa::SmallControlHooks>::Scoped keep;
    std::vector<NSPoint> poofs;
    // The hook refers to the local list, so it must not stay in place after the test has ended.
    hooks::Hooks<cocoa::SmallControlHooks>::get().poof = [&](NSPoint at) { poofs.push_back(at); };
    test::ScriptedInput script;
    script.at(0, [](input::InputFeed& f) { f.mouseMoved(Point{120, 200}); });
    script.tick();
    input::inputState().poll();

    // With the test's one window hidden there is no front window, which the ASSERT makes sure of
    // before the poof is tried.
    window->visible = false;
    ASSERT_EQ(FrontWindow(), nullptr);
    poofAnimation();
    EXPECT_TRUE(poofs.empty());

    window->visible = true;
    poofAnimation();
    ASSERT_EQ(poofs.size(), 1u);
    EXPECT_EQ(poofs[0].x, 200.0f);
    // Cocoa counts y upwards from the bottom of the screen, so the mouse at v 120, h 200 becomes x
    // 200 and y the screen's height less 120.
    EXPECT_EQ(poofs[0].y, cocoa::mainScreenHeight() - 120.0f);

    // A point passed in is used in place of the mouse, which is still at (120, 200), and is turned
    // over in the same way.
    poofAnimation(nullptr, Point{50, 60});
    ASSERT_EQ(poofs.size(), 2u);
    EXPECT_EQ(poofs[1].x, 60.0f);
    EXPECT_EQ(poofs[1].y, cocoa::mainScreenHeight() - 50.0f);
}

} // namespace
} // namespace q7n::ui
