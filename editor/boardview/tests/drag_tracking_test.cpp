// Dragging the selected objects: what counts as a drag, the temporary zoom after a rest at the
// press and its half speed, rotation steps and wrap, the undone rotation that leaves the limit,
// margins that only grow, placing with Option and the button up, and the outlines on the overlay;
// the geometry of the magnification tested directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "camera/live_capture.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/boardview_registration.h"
#include "editor/boardview/drag_tracking.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/recheck_message.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "files/file_hooks.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/group_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/objects/undo.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/stamp_hooks.h"
#include "platform/qd/view_ports.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "tests/support/scoped_value.h"

namespace q7n::test::drag_tracking {
namespace {

using namespace q7n::boardview;

// Virtual key codes, in the form keyPressed and keyReleased take.
constexpr int kShiftKey = 56, kOptionKey = 58;

// Takes h before v, while Point stores v first. The Rect literals below run top, left, bottom,
// right, so {100, 100, 140, 160} is 60 wide and 40 high.
Point at(int h, int v) {
    return Point{short(v), short(h)};
}

// A move of the mouse at a tick of the script.
struct Move {
    // A tick on the script's own clock, not a delay. The clock runs on between drags, so a test
    // that drags more than once adds script.elapsed().
    std::uint32_t tick;
    Point to;
};

// Fixture for whole drags: input is scripted ahead, trackObjRect runs to its end, and the recorded
// overlay pixels, meter lines and counters are examined afterwards.
class DragTrackingTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        boardDisplay.onDrawMsg = [this](std::string_view t) { lines.emplace_back(t); };
        auto& overlay = dragOverlayHooks();
        overlay.showOverlay = [this](WindowRef) {
            ++shown;
            return true;
        };
        // Each flush overwrites the copy, so after a drag the pixel probes see the last redraw
        // only.
        overlay.flushOverlay = [this](GWorldPtr w) { snapshot(w); };
        overlay.hideOverlay = [this] { ++hidden; };
        savedUndoSwitch = undoswitch;
        undoswitch = 1;
    }
    // gHitObj and the undo state are globals that would carry this test's objects into the next
    // one, so both are cleared before the base fixture is torn down.
    void TearDown() override {
        gHitObj = nullptr;
        undoswitch = savedUndoSwitch;
        clearUndo(nullptr);
        BoardViewTest::TearDown();
    }

    // A selected rectangle object whose frame and display frame are r.
    OBJ** selected(Rect r, SInt16 angle = 0) {
        // The object stays selected on the current side until it is disposed. A test that loops
        // over cases must dispose it, or the next drag would track both objects.
        OBJ** o = newObj();
        (**o).kind = kKindRECT;
        (**o).rect = r;
        (**o).viewRect = r;
        (**o).rollAngle = angle;
        (**o).flags = kObjFlagSelected;
        return o;
    }

    // Presses at `press` now, moves as scripted and releases at the last point at releaseTick;
    // the tracker's answer, end point and bounds.
    Boolean drag(Point press, std::vector<Move> moves, std::uint32_t releaseTick, short part, Point* end,
                 Rect* bounds = nullptr) {
        // The button is already down when trackObjRect starts. Everything later has to be queued
        // before that call, because the call returns only when the drag is over.
        input::inputState().buttonPressed(press);
        Point last = press;
        for (const Move& m : moves) {
            // The move is captured by value: the callback runs inside trackObjRect, after this
            // loop and its variable are gone.
            script.at(m.tick, [m](input::InputFeed& f) { f.mouseMoved(m.to); });
            last = m.to;
        }
        // The release comes at the last scripted point, so it adds no movement of its own.
        script.at(releaseTick, [last](input::InputFeed& f) { f.buttonReleased(last); });
        *end = press;
        Rect b{};
        // The last argument, 1, tracks with the button held; the Option test passes 0. window is
        // null unless withWindow() was called first.
        const Boolean r = trackObjRect(window, end, bounds ? bounds : &b, &limit, part, 1);
        return r;
    }

    // The overlay's pixels at the last redraw: whether a pixel differs from the white veil.
    void snapshot(GWorldPtr w) {
        // Expects a 32-bit world with four bytes to a pixel and turns it into one flag per pixel,
        // row after row, so that drawn() can be asked after the world has changed or gone.
        PixMapHandle pm = GetGWorldPixMap(w);
        Rect b{};
        GetPortBounds(w, &b);
        width = b.right - b.left;
        height = b.bottom - b.top;
        pixels.assign(std::size_t(width * height), false);
        const auto* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
        for (int v = 0; v < height; ++v)
            for (int h = 0; h < width; ++h) {
                // Rows are stepped by the row bytes, which may exceed 4 * width. Byte 0 of a pixel
                // holds no colour, so only bytes 1 to 3 are compared with white.
                const UInt8* p = base + v * GetPixRowBytes(pm) + 4 * h;
                pixels[std::size_t(v * width + h)] = !(p[1] == 0xFF && p[2] == 0xFF && p[3] == 0xFF);
            }
        ++flushes;
    }
    // Points outside the copied overlay count as not drawn. Before the first flush width and
    // height are 0, so every point does.
    bool drawn(int h, int v) const {
        return h >= 0 && v >= 0 && h < width && v < height && pixels[std::size_t(v * width + h)];
    }
    // Some pixel of the row v between h0 and h1 (exclusive) is drawn.
    bool drawnOnRow(int v, int h0, int h1) const {
        for (int h = h0; h < h1; ++h)
            if (drawn(h, v)) return true;
        return false;
    }
    // The counterpart of drawnOnRow for column h, from v0 up to but not including v1.
    bool drawnOnColumn(int h, int v0, int v1) const {
        for (int v = v0; v < v1; ++v)
            if (drawn(h, v)) return true;
        return false;
    }
    // The object of the current side (the undo may have exchanged the handle).
    static OBJ** onlyObject() { return getHeadObj(); }

    // A main window whose port shows the TV picture, over a board image with a pattern.
    void withWindow() {
        // The fixture's address serves as a non-null window reference; gMainWindowPort ties it to
        // the port of shownWorld, which stands for the screen.
        window = reinterpret_cast<WindowRef>(this);
        qd::gMainWindowPort = qd::MainWindowPort{window, shownWorld.w};
        gWorld = boardWorld.w;
        liveWorldOfItsOwn(false);
    }
    // Neighbours differ by 7 across and 13 down, so a copy that is off by one pixel shows. The
    // largest value in 640 x 480 is 639 * 7 + 479 * 13 = 10700, so the mask cuts nothing there and
    // 0x7FFF, the blank of shownWorld, never occurs.
    static UInt16 boardPixel(int h, int v) { return UInt16((h * 7 + v * 13) & 0x7FFF); }

    ScriptedInput script;
    WindowRef window = nullptr;
    PixelWorld boardWorld{Rect{0, 0, 480, 640}, boardPixel};
    PixelWorld shownWorld{Rect{0, 0, 480, 640}, [](int, int) { return UInt16(0x7FFF); }};
    ScopedValue<GWorldPtr> keptWorld{gWorld, gWorld};
    ScopedValue<GWorldPtr> keptWorld32{gWorld32, nullptr};
    hooks::Hooks<qd::MainWindowHooks>::Scoped savedWindow;
    q7n::test::ScopedValue<q7n::qd::MainWindowPort> savedWindowPort{q7n::qd::gMainWindowPort,
                                                                    q7n::qd::gMainWindowPort};
    // The area handed to trackObjRect as its limit: the whole picture, unless a test narrows it.
    Rect limit{0, 0, 480, 640};
    std::vector<std::string> lines;
    std::vector<bool> pixels;
    // width and height belong to the last overlay copied; the other three count calls of the
    // overlay hooks.
    int width = 0, height = 0, shown = 0, hidden = 0, flushes = 0;
    UInt8 savedUndoSwitch = 0;
    hooks::Hooks<DragOverlayHooks>::Scoped savedOverlay;
    hooks::Hooks<model::ObjectEditHooks>::Scoped savedEdit;
    q7n::test::BoardDisplayRecorder boardDisplay;
};

// ---- Geometry ----------------------------------------------------------------------------------

TEST(DragTrackingGeometry, ZoomSourceIsTheHalfRectangleThatKeepsThePressPoint) {
    struct Case {
        Rect tv;
        Point p;
        Rect src;
        Point offset;
    };
    // The source is half of tv in each direction and starts half the press distance from tv's
    // corner. In the fourth case the press is (100, 40) from the corner (20, 10), so the offset is
    // (50, 20) and the source starts at h 70, v 30. In the last a distance of 1 halves to 0.
    const Case cases[] = {
        {{0, 0, 480, 640}, at(200, 200), {100, 100, 340, 420}, at(100, 100)},
        {{0, 0, 480, 640}, at(0, 0), {0, 0, 240, 320}, at(0, 0)},
        {{0, 0, 480, 640}, at(639, 479), {239, 319, 479, 639}, at(319, 239)},
        {{10, 20, 490, 660}, at(120, 50), {30, 70, 270, 390}, at(50, 20)},
        {{10, 20, 490, 660}, at(21, 11), {10, 20, 250, 340}, at(0, 0)},
    };
    for (const Case& c : cases) {
        Rect src{};
        const Point off = getZoomRect(c.p, c.tv, &src);
        EXPECT_TRUE(EqualRect(&src, &c.src)) << c.p.h << "," << c.p.v << ": " << src.left << "," << src.top
                                             << "," << src.right << "," << src.bottom;
        EXPECT_EQ(off.h, c.offset.h);
        EXPECT_EQ(off.v, c.offset.v);
        // Doubled onto tv, the press point lands on itself (an even distance from the corner).
        if ((c.p.h - c.tv.left) % 2 == 0 && (c.p.v - c.tv.top) % 2 == 0) {
            // For the press at 200: 0 + (200 - 100) * 2 = 200. An odd distance loses its half: 639
            // gives (639 - 319) * 2 = 640, one pixel off, which is why such cases are left out.
            EXPECT_EQ(c.tv.left + (c.p.h - src.left) * 2, c.p.h);
            EXPECT_EQ(c.tv.top + (c.p.v - src.top) * 2, c.p.v);
        }
    }
}

TEST(DragTrackingGeometry, MagnifiedFramesMapBackToTheirPlace) {
    struct Case {
        Rect r;
        Point p;
    };
    // Frames of even size, doubled and moved about a press, come back whole.
    const Case cases[] = {
        {{80, 70, 160, 190}, at(200, 200)},
        {{100, 100, 140, 160}, at(130, 120)},
        {{0, 0, 10, 10}, at(400, 300)},
    };
    for (const Case& c : cases) {
        // Doubling about the press takes an edge x to 2x - p. The first frame's left 70 and right
        // 190 become -60 and 180 for p = 200: twice the width, and partly outside the picture, yet
        // it must still map back exactly.
        Rect z = tempZoomFrame(c.r, c.p);
        EXPECT_EQ(z.right - z.left, 2 * (c.r.right - c.r.left));
        doRemoveZoomRect(c.p, &z);
        EXPECT_TRUE(EqualRect(&z, &c.r)) << z.left << "," << z.top << "," << z.right << "," << z.bottom;
    }
    // Halved about its centre (15, 15) to 13 … 18, then moved by (0 − 15) / 2 = −7 (toward zero).
    Rect r{10, 10, 20, 20};
    doRemoveZoomRect(at(0, 0), &r);
    const Rect want{6, 6, 11, 11};
    EXPECT_TRUE(EqualRect(&r, &want)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    // A magnified end point counts half the way from tv's corner.
    const Rect tv{0, 0, 480, 640};
    // The corner offset plus half the mouse distance: 100 + 210 / 2 = 205 and 100 + 200 / 2 = 200.
    const Point end = tempZoomEndPoint(at(210, 200), at(100, 100), tv);
    EXPECT_EQ(end.h, 205);
    EXPECT_EQ(end.v, 200);
    // Left of the corner the half is cut toward zero: -3 / 2 is -1, giving 99, where rounding down
    // would give 98. Likewise 199 / 2 is 99, giving 199.
    const Point back = tempZoomEndPoint(at(-3, 199), at(100, 100), tv);
    EXPECT_EQ(back.h, 99);
    EXPECT_EQ(back.v, 199);
}

TEST(DragTrackingGeometry, AngleStepsAndWrap) {
    // The values fit adding 7.5, dividing by 15 and cutting toward zero. So 37.4 gives 44.9 / 15,
    // two steps, or 30. Below zero the steps are not a mirror image: -22.4 gives -14.9 / 15 and
    // stays 0, and -180 gives -172.5 / 15, eleven steps, or -165.
    const std::pair<double, int> steps[] = {{0, 0},  {7.4, 0},   {7.5, 15},  {16, 15},   {37.4, 30},
                                            {-8, 0}, {-22.4, 0}, {-23, -15}, {175, 180}, {-180, -165}};
    for (auto [d, want] : steps) EXPECT_EQ(snapAngleStep(d), want) << d;
    struct Case {
        int start;
        double turn;
        SInt16 want;
    };
    // A sum beyond 180 either way wraps by 360: 100 + 90 = 190 becomes -170, and -190 becomes 170.
    // 180 itself is kept. Fractions are cut toward zero, so both 44.9 and -44.9 lose their 0.9.
    const Case cases[] = {{5, 15, 20},      {100, 90, -170}, {-100, -90, 170}, {180, 0, 180},
                          {-170, -20, 170}, {0, 44.9, 44},   {0, -44.9, -44}};
    for (const Case& c : cases) EXPECT_EQ(rotatedAngle(c.start, c.turn), c.want) << c.start << "+" << c.turn;
}

TEST(DragTrackingGeometry, ResizingMovesOneCornerAndMarginsOnlyGrow) {
    const Rect r{100, 100, 140, 160};
    struct Case {
        short part;
        Point d;
        Rect want;
    };
    // For both margin parts a positive distance pushes the two opposite sides out equally: 10 to
    // the right moves left 100 to 90 and right 160 to 170. A negative distance counts as 0 on its
    // axis, independently of the other axis. kTrackMove leaves the size alone.
    const Case cases[] = {
        {kTrackBottomRight, at(10, 5), {100, 100, 145, 170}},
        {kTrackTopLeft, at(-10, -5), {95, 90, 140, 160}},
        {kTrackMarginH, at(10, 5), {95, 90, 145, 170}},
        {kTrackMarginH, at(-10, -5), {100, 100, 140, 160}},
        {kTrackMarginV, at(-10, 5), {95, 100, 145, 160}},
        {kTrackMarginV, at(10, -5), {100, 90, 140, 170}},
        {kTrackMove, at(10, 5), {100, 100, 140, 160}},
    };
    for (const Case& c : cases) {
        const Rect got = resizeFrame(r, c.part, c.d);
        EXPECT_TRUE(EqualRect(&got, &c.want)) << c.part << " (" << c.d.h << "," << c.d.v << ") " << got.left
                                              << "," << got.top << "," << got.right << "," << got.bottom;
    }
}

// ---- The tracker -------------------------------------------------------------------------------

TEST_F(DragTrackingTest, OnlyAMoveOfMoreThanTwoPixelsCounts) {
    struct Case {
        int dh, dv;
        bool want;
    };
    // The threshold holds for each axis by itself: (2, 2) is about 2.8 pixels away and still does
    // not count, while 3 on one axis is enough.
    const Case cases[] = {{0, 0, false}, {2, 2, false}, {-2, 1, false},
                          {3, 0, true},  {0, 3, true},  {-3, -3, true}};
    for (const Case& c : cases) {
        OBJ** o = selected(Rect{100, 100, 140, 160});
        Point end{};
        Rect bounds{};
        const Point press = at(120, 110);
        const Point to = at(press.h + c.dh, press.v + c.dv);
        std::vector<Move> moves;
        // The (0, 0) case queues no move at all, so it covers a plain press and release.
        if (c.dh != 0 || c.dv != 0) moves.push_back({script.elapsed() + 3, to});
        const Boolean r = drag(press, moves, script.elapsed() + 6, kTrackMove, &end, &bounds);
        EXPECT_EQ(bool(r), c.want) << c.dh << "," << c.dv;
        // The end point and the bounds report the mouse even when the answer is false, so a caller
        // has to look at the answer before applying them.
        EXPECT_EQ(end.h, to.h);
        EXPECT_EQ(end.v, to.v);
        EXPECT_EQ(bounds.left, 100 + c.dh) << "the bounds move with the drag";
        EXPECT_EQ(bounds.top, 100 + c.dv);
        // The drag changes no frame itself.
        EXPECT_EQ((**o).rect.left, 100);
        // Otherwise the next case would drag this object too.
        disposeObj(o);
    }
}

TEST_F(DragTrackingTest, TheOutlinesFollowTheMouseOnTheOverlayAndTheDistanceIsShown) {
    selected(Rect{100, 100, 140, 160});
    selected(Rect{200, 300, 220, 340});
    Point end{};
    const Point press = at(120, 110);
    const Boolean r = drag(press, {{3, at(150, 130)}}, 6, kTrackMove, &end);
    EXPECT_TRUE(r);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(hidden, 1);
    EXPECT_GE(flushes, 1);
    // Both outlines moved by (30, 20); nothing remains at the old places.
    EXPECT_TRUE(drawnOnRow(120, 130, 190));
    EXPECT_TRUE(drawnOnColumn(130, 120, 160));
    EXPECT_TRUE(drawnOnRow(220, 330, 370));
    // The moved frames begin at rows 120 and 220, so anything on rows 100 or 200 would be an
    // outline left over from before the move.
    EXPECT_FALSE(drawnOnRow(100, 100, 160));
    EXPECT_FALSE(drawnOnRow(200, 300, 340));
    // The distance in the position meter, in board units.
    char want[64] = {};
    // The expected text is built with the same conversion and formatter the meter uses, so the
    // test depends on neither the zoom nor the wording.
    getXYMeterStr(pixelToRealZoom(30L), pixelToRealZoom(20L), want);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), want);
}

TEST_F(DragTrackingTest, APressWithoutMovementShowsNoOverlay) {
    selected(Rect{100, 100, 140, 160});
    Point end{};
    // The overlay is put up only once the mouse moves, so a simple click neither shows nor hides
    // it.
    EXPECT_FALSE(drag(at(120, 110), {}, 5, kTrackMove, &end));
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(hidden, 0);
}

TEST_F(DragTrackingTest, TheMagnificationDoublesTheBoardImageAboutThePoint) {
    withWindow();
    doTempZoom(window, at(200, 200));
    // The window shows the board's quarter from (100, 100), each board pixel twice.
    for (Point p : {at(0, 0), at(200, 200), at(201, 201), at(300, 50), at(639, 479)})
        EXPECT_EQ(shownWorld.get(p.h, p.v), boardPixel(100 + p.h / 2, 100 + p.v / 2)) << p.h << "," << p.v;
    EXPECT_EQ(shownWorld.get(200, 200), boardPixel(200, 200)) << "the point stays where it was";
}

TEST_F(DragTrackingTest, ARestOf31TicksMagnifiesAndTheDragCountsHalf) {
    withWindow();
    struct Case {
        std::vector<Move> moves;
        int wantH; // the end point's h for a press at h 200
    };
    // Magnified, the end point is 100 + 210 / 2 = 205; otherwise it is the mouse's own 210. In the
    // third case the mouse rests 35 ticks after its first move, but that no longer counts, since
    // the press point has been left.
    const Case cases[] = {
        {{{31, at(210, 200)}}, 205},                    // rested 31 ticks: magnified, half the way
        {{{30, at(210, 200)}}, 210},                    // one tick short: never magnified
        {{{5, at(202, 200)}, {40, at(210, 200)}}, 210}, // a 2-pixel move first cancels the zoom
        {{{5, at(201, 201)}, {40, at(210, 200)}}, 205}, // within a pixel the press still rests
    };
    for (const Case& c : cases) {
        OBJ** o = selected(Rect{180, 180, 240, 240});
        std::vector<Move> moves;
        for (Move m : c.moves) moves.push_back({script.elapsed() + m.tick, m.to});
        Point end{};
        const Boolean r = drag(at(200, 200), moves, moves.back().tick + 4, kTrackMove, &end);
        EXPECT_TRUE(r);
        EXPECT_EQ(end.h, c.wantH) << "moves " << c.moves.size() << " first at " << c.moves.front().tick;
        // An untouched window still holds 0x7FFF at its corner, while a magnified one holds the
        // board pixel at (100, 100), which is 2000.
        EXPECT_EQ(end.v, 200);
        // The window shows the magnified board exactly when the drag counted half.
        EXPECT_EQ(shownWorld.get(0, 0) == boardPixel(100, 100), c.wantH == 205);
        // The magnified picture stays in the window after the drag, so it is blanked again;
        // otherwise the next case would find it and seem magnified.
        for (int v = 0; v < 480; ++v)
            for (int h = 0; h < 640; ++h) shownWorld.set(h, v, 0x7FFF);
        disposeObj(o);
    }
}

// The mouse point at angle theta (degrees) around c, r pixels away, as the turn is measured.
Point around(Point c, double theta, double r) {
    // Angle 0 is straight above the centre and positive angles run counterclockwise on the screen:
    // around (200, 200) at radius 100, 0 gives (200, 100) and 90 gives (100, 200). Points are
    // rounded to whole pixels, so the measured angle can differ slightly from theta.
    const double t = theta * std::numbers::pi / 180;
    return at(int(std::lround(c.h - r * std::sin(t))), int(std::lround(c.v - r * std::cos(t))));
}

TEST_F(DragTrackingTest, ShiftTurnsInStepsOf15FromTheStartAngle) {
    OBJ** o = selected(Rect{150, 150, 250, 250}, 5);
    gHitObj = o;
    input::inputState().keyPressed(kShiftKey);
    const Point c = at(200, 200), press = around(c, 0, 100);
    const double thetas[] = {5, 16, 30, 45, -23};
    std::vector<SInt16> seen;
    std::vector<Move> moves;
    std::uint32_t t = 3;
    for (double theta : thetas) {
        moves.push_back({t, around(c, theta, 100)});
        // Reads the angle two ticks after each move and two before the next, so the tracker has
        // time to react. With moves at 3, 7, 11, 15 and 19 the readings fall at 5, 9, 13, 17 and
        // 21, and the release at 23.
        script.at(t + 2, [&seen, o](input::InputFeed&) { seen.push_back((**o).rollAngle); });
        t += 4;
    }
    Point end{};
    const Boolean r = drag(press, moves, t, kTrackRotate, &end);
    EXPECT_FALSE(r) << "a rotation never asks the caller to apply anything";
    EXPECT_EQ(end.h, press.h);
    EXPECT_EQ(end.v, press.v);
    // The turn is snapped, not the resulting angle: 16 snaps to 15, and 5 + 15 = 20, so the object
    // keeps its odd 5 degrees. The last turn, -23, snaps to -15 and gives -10.
    EXPECT_EQ(seen, (std::vector<SInt16>{5, 20, 35, 50, -10}));
    EXPECT_EQ((**onlyObject()).rollAngle, -10) << "the angle given during the drag stays";
    EXPECT_TRUE(presenter.messages.empty());
    EXPECT_EQ(lines.front(), "Angle=5");
}

TEST_F(DragTrackingTest, ATurnPast180IsStoredAsItsNegative) {
    OBJ** o = selected(Rect{150, 150, 250, 250}, 100);
    gHitObj = o;
    const Point c = at(200, 200);
    Point end{};
    drag(around(c, 0, 100), {{3, around(c, 90, 100)}}, 6, kTrackRotate, &end);
    // 100 + 90 = 190, which is stored as 190 - 360 = -170. Shift is up, so the turn is taken as
    // measured, without steps.
    EXPECT_EQ((**onlyObject()).rollAngle, -170);
}

TEST_F(DragTrackingTest, ATurnThatLeavesTheLimitIsUndoneWithError14) {
    // Leaves 10 pixels around a square of side 100. Turned by 45 degrees, its corners lie about
    // 70.7 from the centre, beyond the 60 the limit allows.
    limit = Rect{140, 140, 260, 260};
    OBJ** o = selected(Rect{150, 150, 250, 250}, 0);
    gHitObj = o;
    const Point c = at(200, 200);
    Point end{};
    drag(around(c, 0, 100), {{3, around(c, 45, 100)}}, 6, kTrackRotate, &end);
    ASSERT_NE(onlyObject(), nullptr);
    // Undoing must exchange the object for its earlier state, not leave both on the side.
    EXPECT_EQ(q7n::obj::next(onlyObject()), nullptr) << "one object on the side";
    EXPECT_EQ((**onlyObject()).rollAngle, 0);
    ASSERT_EQ(presenter.messages.size(), 1u);
    EXPECT_EQ(presenter.messages.front(), alerts::numberedText(128, 14));
    // Within the limit the turn stays and nothing is shown.
    presenter.messages.clear();
    limit = Rect{0, 0, 480, 640};
    // Fetched again because the undo may have replaced the object behind the old handle.
    gHitObj = onlyObject();
    drag(around(c, 0, 100), {{script.elapsed() + 3, around(c, 45, 100)}}, script.elapsed() + 6, kTrackRotate,
         &end);
    EXPECT_EQ((**onlyObject()).rollAngle, 45);
    EXPECT_TRUE(presenter.messages.empty());
}

TEST_F(DragTrackingTest, MarginsGrowOnlyOnTheAxesMovedRightOrDown) {
    struct Case {
        int dh, dv;
        Rect outline;
    };
    // Each outline follows from the frame {100, 100, 140, 160}: moving 10 to the right gives left
    // 90 and right 170, moving 10 down gives top 90 and bottom 150, and a move left or up changes
    // nothing on its axis.
    const Case cases[] = {
        {-10, -10, {100, 100, 140, 160}},
        {10, -10, {100, 90, 140, 170}},
        {-10, 10, {90, 100, 150, 160}},
        {10, 10, {90, 90, 150, 170}},
    };
    for (const Case& c : cases) {
        OBJ** o = selected(Rect{100, 100, 140, 160});
        const Point press = at(170, 150);
        Point end{};
        drag(press, {{script.elapsed() + 3, at(press.h + c.dh, press.v + c.dv)}}, script.elapsed() + 6,
             kTrackMarginH, &end);
        const Rect& w = c.outline;
        EXPECT_TRUE(drawnOnRow(w.top, w.left, w.right)) << c.dh << "," << c.dv;
        EXPECT_TRUE(drawnOnColumn(w.left, w.top, w.bottom)) << c.dh << "," << c.dv;
        // Ten pixels further out nothing may be drawn. This catches an axis that grew when it
        // should not: after (10, -10), row 90 must be empty.
        EXPECT_FALSE(drawnOnRow(w.top - 10, w.left, w.right)) << c.dh << "," << c.dv;
        EXPECT_FALSE(drawnOnColumn(w.left - 10, w.top, w.bottom)) << c.dh << "," << c.dv;
        disposeObj(o);
    }
}

TEST_F(DragTrackingTest, AResizeOfATurnedObjectCountsInItsOwnAxes) {
    struct Case {
        SInt16 angle;
        SInt16 rotatedRect;
        Point want; // the end point of a drag from (160, 140) 10 pixels to the right
    };
    // With angle 90, the 10 pixels to the right count along the object's own vertical axis, so h
    // stays 160 and v becomes 140 + 10 = 150. With rollRectFlag set the distance is used unturned.
    const Case cases[] = {
        {0, 0, at(170, 140)},
        {90, 0, at(160, 150)}, // the object's own x axis points down the screen
        {90, 1, at(170, 140)}, // a rotated rectangle keeps the screen's axes
    };
    for (const Case& c : cases) {
        OBJ** o = selected(Rect{100, 100, 140, 160}, c.angle);
        (**o).rollRectFlag = c.rotatedRect;
        Point end{};
        const Boolean r = drag(at(160, 140), {{script.elapsed() + 3, at(170, 140)}}, script.elapsed() + 6,
                               kTrackBottomRight, &end);
        EXPECT_TRUE(r) << c.angle;
        EXPECT_EQ(end.h, c.want.h) << c.angle << " " << c.rotatedRect;
        EXPECT_EQ(end.v, c.want.v) << c.angle << " " << c.rotatedRect;
        disposeObj(o);
    }
}

TEST_F(DragTrackingTest, WithTheButtonUpReleasingOptionEndsWithFalse) {
    struct Case {
        bool pressButton; // the placing click instead of releasing Option
        bool want;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        OBJ** o = selected(Rect{100, 100, 140, 160});
        input::inputState().keyPressed(kOptionKey);
        const Point press = at(120, 110), to = at(150, 130);
        // Sets the starting position directly, before tracking begins, with the button still up.
        input::inputState().mouseMoved(press);
        const std::uint32_t t = script.elapsed();
        script.at(t + 3, [to](input::InputFeed& f) { f.mouseMoved(to); });
        if (c.pressButton)
            script.at(t + 40, [to](input::InputFeed& f) { f.buttonPressed(to); });
        else
            script.at(t + 40, [](input::InputFeed& f) { f.keyReleased(kOptionKey); });
        Point end = press;
        Rect bounds{};
        // The last argument, 0, tracks with the button up. Releasing Option or clicking ends the
        // loop, and only the click gives true.
        const Boolean r = trackObjRect(nullptr, &end, &bounds, &limit, kTrackMove, 0);
        EXPECT_EQ(bool(r), c.want) << "button pressed: " << c.pressButton;
        EXPECT_EQ(end.h, 150) << "no temporary zoom with the button up";
        // The clicking case ends with Option and the button still down and may leave its click
        // queued, so keys, button and events are all cleared before the next case.
        input::inputState().keyReleased(kOptionKey);
        input::inputState().buttonReleased(to);
        input::inputState().flushButtonEvents();
        disposeObj(o);
    }
}

TEST_F(DragTrackingTest, NothingSelectedTracksNothing) {
    OBJ** o = selected(Rect{100, 100, 140, 160});
    (**o).flags = 0;
    Point end = at(120, 110);
    Rect bounds{};
    EXPECT_FALSE(trackObjRect(nullptr, &end, &bounds, &limit, kTrackMove, 1));
    // The script's clock moves only while a tracking loop runs, so 0 means the call returned at
    // once. No release is scripted that could have ended a loop.
    EXPECT_EQ(script.elapsed(), 0u) << "no loop ran";
}

TEST_F(DragTrackingTest, TheMeterHalvesEachDifferenceTowardZero) {
    // The differences are 7 and -3. Halved toward zero they are 3 and -1, where rounding down
    // would give -2. The third argument selects the halving, as in a magnified drag.
    const Point a = at(107, 97), b = at(100, 100);
    drawTrackXYMeter(a, b, 1);
    drawXYMeter(pixelToRealZoom(3L), pixelToRealZoom(-1L));
    drawTrackXYMeter(a, b, 0);
    drawXYMeter(pixelToRealZoom(7L), pixelToRealZoom(-3L));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_EQ(lines[2], lines[3]);
    // Guards against a meter that ignores its third argument.
    EXPECT_NE(lines[0], lines[2]);
}

TEST_F(DragTrackingTest, ARefusedDragSlidesBackAndLeavesThePictureAsItWas) {
    PixelWorld port(Rect{0, 0, 100, 200}, [](int h, int v) { return UInt16((h * 7 + v * 13) & 0x7FFF); });
    const std::vector<UInt16> before = port.all();
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    // rePositionDraw takes no port, so it draws in the current one; the previous port is put back
    // before the comparison.
    SetGWorld(port.w, nullptr);
    Rect frame{10, 10, 30, 40};
    const std::uint32_t t0 = script.elapsed();
    rePositionDraw(at(120, 60), at(10, 10), &frame);
    const std::uint32_t took = script.elapsed() - t0;
    SetGWorld(savedPort, savedDevice);
    // The uneven pattern makes the comparison strict: an outline pixel not restored to its exact
    // value would show.
    EXPECT_EQ(port.all(), before) << "every outline erased";
    EXPECT_GE(took, 4u);
    EXPECT_LE(took, 6u);
}

// A 32-bit picture, white, made the current port while it lives.
class WhitePort {
public:
    WhitePort() {
        const Rect b{0, 0, 100, 100};
        NewGWorld(&w, 32, &b, nullptr, nullptr, 0);
        PixMapHandle pm = GetGWorldPixMap(w);
        base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
        rowBytes = GetPixRowBytes(pm);
        std::memset(base, 0xFF, std::size_t(rowBytes * 100));
        // Saved before SetGWorld, so that the port to return to is the one from before this object
        // existed.
        saved.emplace();
        SetGWorld(w, nullptr);
        PenNormal();
    }
    ~WhitePort() {
        // The former port must be current again before the world is disposed, or the current port
        // would be a freed one.
        saved.reset();
        DisposeGWorld(w);
    }
    // The object owns its world, and a copy would dispose it a second time.
    WhitePort(const WhitePort&) = delete;
    WhitePort& operator=(const WhitePort&) = delete;
    // Unlike the fixture's probe this one has no range check: h and v must be 0 to 99, and for
    // drawnNear 2 to 97.
    bool drawn(int h, int v) const {
        const UInt8* p = base + v * rowBytes + 4 * h;
        return !(p[1] == 0xFF && p[2] == 0xFF && p[3] == 0xFF);
    }
    // Some pixel within two of (h, v) is drawn.
    bool drawnNear(int h, int v) const {
        // The tolerance covers the pen's width and the smoothing of turned lines.
        for (int dv = -2; dv <= 2; ++dv)
            for (int dh = -2; dh <= 2; ++dh)
                if (drawn(h + dh, v + dv)) return true;
        return false;
    }
    int count() const {
        int n = 0;
        for (int v = 0; v < 100; ++v)
            for (int h = 0; h < 100; ++h) n += drawn(h, v);
        return n;
    }

private:
    GWorldPtr w = nullptr;
    UInt8* base = nullptr;
    long rowBytes = 0;
    std::optional<q7n::qd::SavedGWorld> saved;
};

TEST_F(DragTrackingTest, EachKindDrawsItsOwnOutlineTurnedByItsAngle) {
    hooks::Hooks<PortContextHooks>::Scoped savedContexts;
    qd::registerPortContexts(); // turned outlines are drawn through a context over the world
    struct Case {
        SInt16 kind;
        SInt16 angle;
        SInt16 rotatedRect; // a rotated rectangle is drawn unturned
        Rect frame;
        bool corner;    // the frame's top-left corner is on the outline
        bool topMiddle; // the middle of the top edge is
    };
    const Case cases[] = {
        {kKindRECT, 0, 0, {20, 20, 60, 60}, true, true},  {kKindOVAL, 0, 0, {20, 20, 60, 60}, false, true},
        {kKindMKNG, 0, 0, {20, 20, 60, 60}, false, true}, {kKindRECT, 45, 0, {20, 20, 60, 60}, false, false},
        {kKindRECT, 45, 1, {20, 20, 60, 60}, true, true}, {kKindLBADM, 45, 0, {20, 20, 60, 60}, true, true},
    };
    for (const Case& c : cases) {
        // The object's own rectangle differs from the frame passed to trackFrame, so a hit at (20,
        // 20) proves the frame argument is what gets drawn.
        OBJ** o = selected(Rect{0, 0, 40, 40}, c.angle);
        (**o).kind = c.kind;
        (**o).rollRectFlag = c.rotatedRect;
        // A new white port for every case, so no earlier outline can answer the probes.
        WhitePort port;
        Rect frame = c.frame;
        trackFrame(reinterpret_cast<char**>(o), &frame, 0, 0);
        EXPECT_EQ(port.drawn(20, 20), c.corner) << c.kind << " at " << c.angle;
        EXPECT_EQ(port.drawnNear(40, 20), c.topMiddle) << c.kind << " at " << c.angle;
        if (c.angle == 45 && !c.rotatedRect && c.kind == kKindRECT) {
            // The square of side 40 is centred on (40, 40); its half diagonal is about 28.3, which
            // puts the top vertex near v = 11.7.
            EXPECT_TRUE(port.drawnNear(40, 12)) << "the turned square's top vertex";
        }
        disposeObj(o);
    }
    // An empty frame draws nothing.
    OBJ** o = selected(Rect{0, 0, 40, 40});
    WhitePort port;
    // Zero high but 30 wide, so drawing it anyway could leave a line; the count covers the whole
    // port.
    Rect empty{30, 30, 30, 60};
    trackFrame(reinterpret_cast<char**>(o), &empty, 0, 0);
    EXPECT_EQ(port.count(), 0);
    disposeObj(o);
}

// The group trackers of the model show their drag distance through the board view's meter once the
// board view has registered.
TEST_F(DragTrackingTest, TheGroupTrackersShowTheirDistanceInTheMeter) {
    hooks::Hooks<model::PackHooks>::Scoped savedPack;
    hooks::Hooks<model::StampHooks>::Scoped savedStamp;
    hooks::Hooks<files::BoardViewFileHooks>::Scoped savedFiles;
    hooks::Hooks<model::GroupHooks>::Scoped savedGroups;
    hooks::Hooks<model::DupHooks>::Scoped savedDuplicates;
    hooks::Hooks<boardview::DrawKindHooks>::Scoped savedKinds;
    boardview::registerServices();
    boardDisplay.onDrawMsg = [this](std::string_view t) { lines.emplace_back(t); };
    // The third argument is 0, so the distance (10, 4) is shown whole.
    hooks::Hooks<model::GroupHooks>::get().drawTrackXYMeter(at(110, 104), at(100, 100), 0);
    char want[64] = {};
    getXYMeterStr(pixelToRealZoom(10L), pixelToRealZoom(4L), want);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), want);
}

} // namespace
} // namespace q7n::test::drag_tracking
