// Drawing new objects with the mouse: the grey frame with its square and its long-press zoom, the
// clicked polygon and region with their closing box, their 100-point limit and the TV frame's
// border, the selection rectangle with its hold and escape, and the press handler of the placing
// tools. The mouse and the keys are scripted on the fake tick clock; the rubber bands are drawn in
// exclusive-or mode over a noisy picture that must come out as it went in; objects are made with
// newObj as the system makes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "editor/boardview/draw_new_objects.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/preview_port.h"
#include "editor/boardview/stamp_paste.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/boardview/tests/pixel_world.h"
#include "editor/boardview/view_navigation.h"
#include "inspection/board_view_port.h"
#include "inspection/tests/scoped_live_view.h"
#include "machine/stage_moves.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/objects/undo.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/sound.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace draw_new_objects {
namespace {

using namespace q7n::boardview;

constexpr int kShiftKey = 56;
constexpr int kEscapeKey = 53;
// The placing tools' limit on the 640 x 480 TV picture.
constexpr Rect kLimit{3, 3, 477, 637};

class DrawNewObjectsTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        screen =
            std::make_unique<PixelWorld>(tv, [this](int, int) { return UInt16(0x8000 | (rng() & 0x7FFF)); });
        saved.emplace(screen->w);
        auto& overlay = drawNewObjectsHooks();
        overlay.drawGrayRect_tvRect = [this](SInt16 kind, Rect) { tvKinds.push_back(kind); };
        overlay.drawGrayRect_mapRect = [this](SInt16 kind, Rect) { mapKinds.push_back(kind); };
        overlay.drawGrayPoly_tvRect = [this](const Point*, int count) { polyCounts.push_back(count); };
        hooks::Hooks<SoundHooks>::get().playAlertSound = [this] { ++beeps; };
        boardDisplay.onDrawMsg = [this](std::string_view t) { messages.emplace_back(t); };
        gSide = kSideA;
        // Drawn objects of any size up to the whole picture may be made.
        prefs::write<SInt32>(kPrefMinObjectArea, 0);
        prefs::write<SInt32>(kPrefMaxObjectArea, 640 * 480);
        // The stage at the origin field, where newObj's objects lie.
        setRealPos(LongPoint{0, 0});
        registerStampPaste();
    }
    void TearDown() override {
        gNowStampObj = nullptr;
        saved.reset();
        screen.reset();
        BoardViewTest::TearDown();
    }

    // The stamp palette window, through its port: shown is the object it was last handed.
    static void showsInPalette(OBJ**& shown) {
        auto& palette = hooks::Hooks<model::StampPaletteHooks>::get();
        palette.exists = [] { return true; };
        palette.select = [&shown](OBJ** obj) {
            shown = obj;
            return short(1);
        };
    }
    // The button goes down at `at` now.
    void press(Point at) {
        input::inputState().mouseMoved(at);
        input::inputState().buttonPressed(at);
    }
    void moveAt(std::uint32_t t, Point p) {
        script.at(t, [p](input::InputFeed& f) { f.mouseMoved(p); });
    }
    void releaseAt(std::uint32_t t, Point p) {
        script.at(t, [p](input::InputFeed& f) {
            f.mouseMoved(p);
            f.buttonReleased(p);
        });
    }
    // A click at p: the mouse there at t, the button down at t + 1 and up at t + 2.
    void clickAt(std::uint32_t t, Point p) {
        moveAt(t, p);
        script.at(t + 1, [p](input::InputFeed& f) { f.buttonPressed(p); });
        releaseAt(t + 2, p);
    }
    static int pointCount(PolyHandle poly) { return ((**poly).polySize - 10) / 4; }
    static Point polyPoint(PolyHandle poly, int i) { return (**poly).polyPoints[i]; }
    static int objectCount() {
        int n = 0;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) ++n;
        return n;
    }
    // A stamp of the stamp side with a w x h frame.
    static OBJ** stamp(short number, short kind, short w, short h) {
        SideScope side(kSideStamp);
        OBJ** s = newObj();
        (**s).stampNo = number;
        (**s).kind = kind;
        (**s).rect = Rect{0, 0, h, w};
        return s;
    }

    std::mt19937 rng{152};
    std::unique_ptr<PixelWorld> screen;
    std::optional<q7n::qd::SavedGWorld> saved;
    ScriptedInput script;
    // The active tool, the command row's.
    ScopedValue<SInt32> toolGuard{gNowTool, kToolRect};
    SInt32& tool = gNowTool;
    std::vector<SInt16> tvKinds, mapKinds;
    std::vector<int> polyCounts;
    std::vector<std::string> messages;
    int beeps = 0;
    ScopedValue<SInt32> savedCustom{gCustomSW, 0};
    ScopedValue<SInt16> savedHitPart{gObjHitPart, 0};
    ScopedValue<OBJ**> savedHitObj{gHitObj, nullptr};
    hooks::Hooks<DrawNewObjectsHooks>::Scoped savedOverlay;
    hooks::Hooks<SoundHooks>::Scoped savedSound;
    hooks::Hooks<model::ObjectEditHooks>::Scoped savedEdit;
    hooks::Hooks<model::StampCursorHooks>::Scoped savedCursor;
    ScopedLiveView savedZoom{tv, 0};
    hooks::Hooks<inspection::BoardViewPort>::Scoped savedBoardPort;
    hooks::Hooks<model::StampPaletteHooks>::Scoped savedPalette;
    hooks::Hooks<PreviewButtonsPort>::Scoped savedPreview;
    ScopedValue<PreviewSlider> savedSlider{gPreviewSlider, PreviewSlider{}};
    q7n::test::BoardDisplayRecorder boardDisplay;
};

TEST_F(DrawNewObjectsTest, TheFrameGeometry) {
    // A press stays a press within 1 pixel of its start.
    EXPECT_FALSE(pressBecomesDrag(Point{100, 100}, Point{101, 99}));
    EXPECT_TRUE(pressBecomesDrag(Point{100, 100}, Point{100, 102}));
    EXPECT_TRUE(pressBecomesDrag(Point{100, 100}, Point{98, 100}));
    struct Case {
        const char* name;
        Point start, mouse;
        bool square;
        Rect want;
    } cases[] = {
        {"40 right, 10 down", {100, 100}, {110, 140}, false, {100, 100, 110, 140}},
        {"the square of 40 x 10", {100, 100}, {110, 140}, true, {100, 100, 140, 140}},
        {"the square of 10 x 40", {100, 100}, {140, 110}, true, {100, 100, 140, 140}},
        {"dragged up and left", {100, 100}, {60, 90}, false, {60, 90, 100, 100}},
        {"clipped by the limit", {400, 600}, {500, 700}, false, {400, 600, 477, 637}},
        {"a square clipped by the limit", {450, 600}, {460, 630}, true, {450, 600, 477, 630}},
    };
    for (const Case& c : cases) {
        const Rect r = grayFrame(c.start, c.mouse, kLimit, c.square);
        EXPECT_TRUE(EqualRect(&r, &c.want))
            << c.name << ": " << r.top << "," << r.left << "," << r.bottom << "," << r.right;
    }
    // The selection stays 1 pixel inside the limit's top, bottom and right edges, not its left.
    const Rect s = selectFrame(Point{0, 0}, Point{600, 700}, kLimit);
    const Rect want{4, 3, 476, 636};
    EXPECT_TRUE(EqualRect(&s, &want));
    // The closing box is 7 x 7 about the start; points leave the limit onto its border.
    const Rect box = closingBox(Point{50, 50});
    EXPECT_EQ(box.right - box.left, 7);
    EXPECT_TRUE(PtInRect(Point{47, 53}, &box));
    EXPECT_FALSE(PtInRect(Point{46, 50}, &box));
    const Point pinned = pinToLimit(Point{-20, 700}, kLimit);
    EXPECT_EQ(pinned.v, 3);
    EXPECT_EQ(pinned.h, 636);
}

TEST_F(DrawNewObjectsTest, ShiftMakesA40By10DragA40By40SquareAndThePictureStays) {
    const std::vector<UInt16> before = screen->all();
    for (bool shift : {false, true}) {
        if (shift) input::inputState().keyPressed(kShiftKey);
        tvKinds.clear();
        messages.clear();
        const std::uint32_t t = script.elapsed();
        press(Point{100, 100});
        moveAt(t + 3, Point{105, 120});
        moveAt(t + 6, Point{110, 140});
        releaseAt(t + 9, Point{110, 140});
        Rect r{};
        EXPECT_TRUE(getGrayRect2(nullptr, Point{100, 100}, &r, &kLimit, kGrayShapeRect));
        const Rect want = shift ? Rect{100, 100, 140, 140} : Rect{100, 100, 110, 140};
        EXPECT_TRUE(EqualRect(&r, &want)) << "shift " << shift << ": " << r.bottom << "," << r.right;
        EXPECT_EQ(beeps, 0) << "a drag never magnifies";
        ASSERT_FALSE(tvKinds.empty());
        EXPECT_EQ(tvKinds.front(), kOverlayRect);
        EXPECT_EQ(tvKinds.back(), kOverlayNone) << "the overlay is cleared at the release";
        ASSERT_FALSE(messages.empty()) << "the size meter shows";
        EXPECT_EQ(messages.back().rfind("X=", 0), 0u) << messages.back();
        input::inputState().allReleased();
    }
    EXPECT_EQ(screen->all(), before) << "every exclusive-or frame was drawn again";
}

TEST_F(DrawNewObjectsTest, ALongPressMagnifiesUnlessTheMouseMovedTwoPixelsFirst) {
    struct Case {
        const char* name;
        short moveBy;
        int beeps;
        Rect frame; // empty: not checked
    } cases[] = {
        // The 40 x 20 drag in the magnified picture is 20 x 10 from the press in the normal one.
        {"kept still", 0, 1, {200, 200, 210, 220}},
        {"moved 1 pixel", 1, 1, {}},
        {"moved 2 pixels", 2, 0, {200, 200, 220, 240}},
    };
    for (const Case& c : cases) {
        beeps = 0;
        const std::uint32_t t = script.elapsed();
        press(Point{200, 200});
        if (c.moveBy) moveAt(t + 5, Point{200, short(200 + c.moveBy)});
        moveAt(t + 40, Point{220, 240});
        releaseAt(t + 45, Point{220, 240});
        Rect r{};
        EXPECT_TRUE(getGrayRect2(nullptr, Point{200, 200}, &r, &kLimit, kGrayShapeOval)) << c.name;
        EXPECT_EQ(beeps, c.beeps) << c.name;
        if (!EmptyRect(&c.frame)) {
            EXPECT_TRUE(EqualRect(&r, &c.frame))
                << c.name << ": " << r.top << "," << r.left << "," << r.bottom << "," << r.right;
        }
        input::inputState().allReleased();
    }
    // A press released where it started makes nothing.
    press(Point{200, 200});
    releaseAt(script.elapsed() + 10, Point{200, 200});
    Rect r{1, 1, 2, 2};
    EXPECT_FALSE(getGrayRect2(nullptr, Point{200, 200}, &r, &kLimit, kGrayShapeRect));
    EXPECT_TRUE(EmptyRect(&r));
}

TEST_F(DrawNewObjectsTest, APolygonsFirstClickInTheClosingBoxCancelsALaterOneClosesIt) {
    // The press's own release 2 pixels from the start is a first click in the box.
    press(Point{100, 100});
    releaseAt(script.elapsed() + 4, Point{102, 101});
    Rect bounds{};
    EXPECT_EQ(getGrayPoly(Point{100, 100}, &bounds, &kLimit), nullptr);
    EXPECT_FALSE(polyCounts.empty());
    EXPECT_EQ(polyCounts.back(), 0) << "the overlay is cleared";

    // Released at a corner, then two more corners and a click back in the box: a closed triangle.
    const std::uint32_t t = script.elapsed();
    press(Point{100, 100});
    releaseAt(t + 4, Point{100, 200});
    clickAt(t + 8, Point{200, 200});
    clickAt(t + 12, Point{101, 99});
    PolyHandle poly = getGrayPoly(Point{100, 100}, &bounds, &kLimit);
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(pointCount(poly), 4) << "start, two corners and start again";
    EXPECT_EQ(polyPoint(poly, 3).h, 100);
    EXPECT_EQ(polyPoint(poly, 3).v, 100);
    EXPECT_EQ(bounds.top, 100);
    EXPECT_EQ(bounds.left, 100);
    KillPoly(poly);
}

TEST_F(DrawNewObjectsTest, TheHundredthPointEndsThePolygon) {
    const Point start{20, 20};
    const std::uint32_t t = script.elapsed();
    press(start);
    // The first corner is the press's release; every further one a click 4 ticks apart.
    auto corner = [](int i) { return Point{short(40 + (i / 10) * 40), short(40 + (i % 10) * 50)}; };
    releaseAt(t + 3, corner(0));
    for (int i = 1; i < 105; ++i) clickAt(t + 4 * std::uint32_t(i), corner(i));
    Rect bounds{};
    PolyHandle poly = getGrayPoly(start, &bounds, &kLimit);
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(pointCount(poly), 102) << "start, 100 corners and the closing line";
    const Point last = polyPoint(poly, 100);
    EXPECT_EQ(last.h, corner(99).h);
    EXPECT_EQ(last.v, corner(99).v);
    EXPECT_LT(script.elapsed(), t + 4 * 100 + 4) << "no click after the 100th was waited for";
    KillPoly(poly);
}

TEST_F(DrawNewObjectsTest, PointsBeyondTheTVFrameStayOnItsBorder) {
    const std::uint32_t t = script.elapsed();
    press(Point{240, 320});
    releaseAt(t + 4, Point{100, 700});
    clickAt(t + 8, Point{-50, 200});
    clickAt(t + 12, Point{240, 321});
    Rect bounds{};
    PolyHandle poly = getGrayPoly(Point{240, 320}, &bounds, &kLimit);
    ASSERT_NE(poly, nullptr);
    ASSERT_EQ(pointCount(poly), 4);
    EXPECT_EQ(polyPoint(poly, 1).h, kLimit.right - 1);
    EXPECT_EQ(polyPoint(poly, 1).v, 100);
    EXPECT_EQ(polyPoint(poly, 2).v, kLimit.top);
    EXPECT_EQ(polyPoint(poly, 2).h, 200);
    KillPoly(poly);
}

TEST_F(DrawNewObjectsTest, ARegionIsClickedTheSameWayAndItsLinesAreTakenAway) {
    const std::vector<UInt16> before = screen->all();
    const std::uint32_t t = script.elapsed();
    press(Point{100, 100});
    moveAt(t + 2, Point{100, 150});
    releaseAt(t + 4, Point{100, 200});
    moveAt(t + 6, Point{150, 220});
    clickAt(t + 8, Point{200, 200});
    clickAt(t + 12, Point{200, 200}); // the same place again ends it
    Rect bounds{};
    RgnHandle rgn = getGrayRgn(Point{100, 100}, &bounds, &kLimit);
    ASSERT_NE(rgn, nullptr);
    EXPECT_EQ(bounds.top, 100);
    EXPECT_EQ(bounds.left, 100);
    EXPECT_GE(bounds.right, 200);
    EXPECT_GE(bounds.bottom, 200);
    DisposeRgn(rgn);
    EXPECT_EQ(screen->all(), before) << "the rubber lines and the closing box were drawn again";
}

TEST_F(DrawNewObjectsTest, TheSelectionsHoldEscapeAndZeroWidth) {
    struct Case {
        const char* name;
        Point to;
        long holdTicks;
        std::uint32_t releaseAfter; // ticks after the move
        std::uint32_t escapeAfter;  // 0: no escape
        std::uint32_t moveAgainAfter;
        SInt16 want;
    } cases[] = {
        {"dragged and released", {150, 160}, 0, 10, 0, 0, kSelectDragged},
        {"zero width", {150, 100}, 0, 10, 0, 0, kSelectNone},
        {"held 37 ticks", {150, 160}, 36, 39, 0, 0, kSelectHeld},
        {"released before the hold", {150, 160}, 36, 20, 0, 0, kSelectDragged},
        {"escape while held", {150, 160}, 36, 60, 45, 0, kSelectNone},
        {"moved again after the hold", {150, 160}, 36, 60, 0, 45, kSelectDragged},
    };
    for (const Case& c : cases) {
        tvKinds.clear();
        const std::uint32_t t = script.elapsed();
        press(Point{100, 100});
        moveAt(t + 2, c.to);
        if (c.escapeAfter)
            script.at(t + 2 + c.escapeAfter, [](input::InputFeed& f) { f.keyPressed(kEscapeKey); });
        const Point last = c.moveAgainAfter ? Point{short(c.to.v + 5), short(c.to.h + 5)} : c.to;
        if (c.moveAgainAfter) moveAt(t + 2 + c.moveAgainAfter, last);
        releaseAt(t + 2 + c.releaseAfter, last);
        Rect r{};
        EXPECT_EQ(getSelectRect(Point{100, 100}, &r, &tv, 0, 0, c.holdTicks), c.want) << c.name;
        const bool heldShown = std::find(tvKinds.begin(), tvKinds.end(), kOverlayHeld) != tvKinds.end();
        EXPECT_EQ(heldShown, c.holdTicks != 0 && c.releaseAfter > 38) << c.name;
        ASSERT_FALSE(tvKinds.empty()) << c.name;
        EXPECT_EQ(tvKinds.back(), kOverlayNone) << c.name;
        // The rest of this case's script is spent before the next case.
        while (script.elapsed() <= t + 2 + c.releaseAfter) {
            script.tick();
            input::inputState().poll();
        }
        input::inputState().allReleased();
    }
}

TEST_F(DrawNewObjectsTest, AStampPressOnAnObjectPastesNothing) {
    tool = kToolStamp;
    gNowStampObj = stamp(5, kKindRECT, 40, 20);
    OBJ** there = newObj();
    (**there).rect = Rect{200, 300, 240, 380};
    // On the object's outline nothing is pasted, on the free board the stamp is.
    EXPECT_EQ(putBlanceRect2(nullptr, Point{220, 300}), nullptr);
    EXPECT_EQ(objectCount(), 1);
    OBJ** pasted = putBlanceRect2(nullptr, Point{100, 100});
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ((**pasted).stampNo, 5);
    EXPECT_EQ(objectCount(), 2);
}

TEST_F(DrawNewObjectsTest, ABadMarkInAZBlockCellIsRefusedWithItsMessage) {
    tool = kToolStamp;
    gNowStampObj = stamp(6, kKindBADM, 30, 30);
    // A z-focus stamp governs the cell shown (the origin cell without a view).
    OBJ** zBlock = newObj();
    (**zBlock).kind = kKindZFocus;
    (**zBlock).rect = Rect{10, 10, 40, 40};
    EXPECT_EQ(putBlanceRect2(nullptr, Point{200, 200}), nullptr);
    EXPECT_EQ(objectCount(), 1);
    ASSERT_EQ(presenter.messages.size(), 1u);
    EXPECT_EQ(alerts("Bad Mark Stamp can't be put"), 1) << presenter.messages.front();
    // In another cell the bad mark is placed.
    (**zBlock).moveX = 50000;
    EXPECT_NE(putBlanceRect2(nullptr, Point{200, 200}), nullptr);
    EXPECT_EQ(alerts("Bad Mark Stamp can't be put"), 1);
}

TEST_F(DrawNewObjectsTest, ADrawnRectangleBecomesASelectedObjectWithAPictureTaken) {
    PixelWorld board(tv, [this](int, int) { return UInt16(0x8000 | (rng() & 0x7FFF)); });
    ScopedValue<GWorldPtr> world{gWorld, board.w};
    liveWorldOfItsOwn(false);
    const std::uint32_t t = script.elapsed();
    press(Point{100, 100});
    moveAt(t + 3, Point{130, 150});
    moveAt(t + 6, Point{140, 160});
    releaseAt(t + 8, Point{140, 160});
    EXPECT_TRUE(putBlanceRect(nullptr, Point{100, 100}));
    ASSERT_NE(gSelObj, nullptr);
    OBJ** o = gSelObj;
    const Rect want{100, 100, 140, 160};
    EXPECT_TRUE(EqualRect(&(**o).rect, &want))
        << (**o).rect.top << "," << (**o).rect.left << "," << (**o).rect.bottom << "," << (**o).rect.right;
    EXPECT_EQ((**o).kind, kKindRECT);
    EXPECT_EQ((**o).picNum, 1) << "the new object's picture was taken";
    EXPECT_EQ(gPreviewSlider.tickMarks, 1) << "the slider is set for the one picture";

    // A press on the selected object's part shows its stamp and makes nothing.
    (**o).stampNo = 0;
    gObjHitPart = kPartBand;
    gHitObj = o;
    OBJ** shown = nullptr;
    showsInPalette(shown);
    EXPECT_FALSE(putBlanceRect(nullptr, Point{100, 130}));
    EXPECT_EQ(shown, o);
    EXPECT_EQ(objectCount(), 1);

    // A press that draws nothing deselects and clears the repeat-last-filter mode.
    gObjHitPart = 0;
    gCustomSW = 1;
    press(Point{300, 300});
    releaseAt(script.elapsed() + 3, Point{300, 300});
    EXPECT_TRUE(putBlanceRect(nullptr, Point{300, 300}));
    EXPECT_EQ(gSelObj, nullptr);
    EXPECT_EQ(gCustomSW, 0);
    EXPECT_EQ(objectCount(), 1);
}

TEST_F(DrawNewObjectsTest, StampSelectFindsTheFirstObjectOfTheStampNumber) {
    OBJ** shown = nullptr;
    showsInPalette(shown);
    OBJ** a = newObj();
    (**a).stampNo = 3;
    OBJ** b = newObj();
    (**b).stampNo = 7;
    stampSelect(nullptr, 0);
    EXPECT_EQ(shown, nullptr);
    stampSelect(nullptr, 9);
    EXPECT_EQ(shown, nullptr) << "no object of that stamp";
    stampSelect(nullptr, 7);
    EXPECT_EQ(shown, b);
    EXPECT_EQ(messages.size(), 1u);
}

} // namespace
} // namespace draw_new_objects
} // namespace q7n::test
