// Moving the view: the move areas around the TV picture move the simulated stage one screen pitch
// (held, again and again), the hand drag follows the mouse (with Shift along one axis only), the
// spread pushes the objects apart, and the scroll of other drags picks the area on the side the
// mouse left by.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "camera/live_capture.h"
#include "editor/boardview/cell_map.h"
#include "editor/boardview/draw_new_objects.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/boardview/tests/draw_fixture.h"
#include "editor/boardview/tests/pixel_world.h"
#include "editor/boardview/view_navigation.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/tests/board_safety_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "platform/ui/keyboard_mouse.h"
#include "sim/stage_sim.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;

constexpr int kShiftKey = 56;
constexpr int kControlKey = 59;
// The top-left move area, outside the TV picture (the square's inner quarter lies inside it).
constexpr Point kTopLeft{-5, -5};

// The stage as the simulated controller board ran it, each move's change on both axes.
struct Step {
    long dx;
    long dy;
};

// A TV picture of 640 x 480 at 500 pixels per 10 mm, half of it usable each way: one pitch is
// 320 x 240 pixels, 640 x 480 stage units.
class NavigationOnSimTest : public BoardSafetyTest {
protected:
    void SetUp() override {
        BoardSafetyTest::SetUp();
        realPos = gRealRobotPos = {0, 0};
        gContType = 2;
        prefs::write<SInt32>(kPrefStageTravelX, 45000);
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        prefs::write<SInt32>(kPrefResolution, 500);
        prefs::write<SInt32>(kPrefUsableTvWidth, 50);
        prefs::write<SInt32>(kPrefUsableTvHeight, 50);
        stage = std::make_unique<sim::SimStage>(sim, sim::StagePoint{45000, 0});
        ::tvRect = Rect{0, 0, 480, 640};
        calcMoveButtonArea();
        gDeltaCusMem = 0;
        gPitchMoved = false;
        ASSERT_TRUE(Aptp(10000, 10000));
    }
    void TearDown() override {
        realPos = gRealRobotPos = {0, 0};
        gContType = 0;
        BoardSafetyTest::TearDown();
    }

    // The moves the stage made since the first n.
    std::vector<Step> movesSince(std::size_t n) const {
        std::vector<Step> out;
        const auto all = stage->moves();
        for (std::size_t i = n; i < all.size(); ++i)
            out.push_back({all[i].to.x - all[i].from.x, all[i].to.y - all[i].from.y});
        return out;
    }

    std::unique_ptr<sim::SimStage> stage;
    ScopedValue<SInt16> redraw{invalTv, 0};
    hooks::Hooks<qd::CopyBitsWindowHooks>::Scoped savedTv;
    q7n::test::ScopedValue<Rect> savedTvTv{::tvRect, ::tvRect};
    hooks::Hooks<MoveAreaHooks>::Scoped savedAreas;
    hooks::Hooks<NavigationHooks>::Scoped savedNavigation;
};

TEST_F(NavigationOnSimTest,
       APressOnTheTopLeftAreaMovesOnePitchAndHeldRepeatsOnePitchPerIdleStepAfter31Ticks) {
    ScriptedInput input;
    const std::size_t before = stage->moves().size();
    const LongPoint start = getRealPos();
    input::inputState().buttonPressed(kTopLeft);
    EXPECT_EQ(walker(kTopLeft), 134);
    EXPECT_EQ(getRealPos().h - start.h, 640) << "+X by 320 pixels";
    EXPECT_EQ(getRealPos().v - start.v, 480) << "+Y by 240 pixels";
    const auto first = movesSince(before);
    ASSERT_EQ(first.size(), 1u) << "one move on the board";
    EXPECT_EQ(std::abs(first[0].dx), 640);
    EXPECT_EQ(first[0].dy, 480);
    EXPECT_EQ(gDeltaCusMem, 134);
    EXPECT_EQ(invalTv, 1);

    // Held: the idle step leaves the stage for 30 ticks, then each round of the held button moves
    // one pitch until the button comes up (here after three more moves).
    const UInt32 pressed = gLastPichMoveTick;
    std::vector<UInt32> moveTicks;
    std::size_t seen = stage->moves().size();
    input::inputState().setPump([&] {
        if (stage->moves().size() != seen) {
            seen = stage->moves().size();
            moveTicks.push_back(time::ticks() - pressed);
        }
        if (moveTicks.size() == 3 && input::inputState().button())
            input::inputState().buttonReleased(kTopLeft);
    });
    for (int i = 0; i < 60 && input::inputState().button(); ++i) {
        adjustObjCus(1, kTopLeft);
        if (moveTicks.empty()) {
            EXPECT_LT(time::ticks() - pressed, 31u) << "no repeat before 31 ticks";
        }
        input.tick();
    }
    input::inputState().setPump({});
    ASSERT_EQ(moveTicks.size(), 3u);
    EXPECT_GE(moveTicks[0], 31u);
    const auto held = movesSince(before + 1);
    ASSERT_EQ(held.size(), 3u) << "nothing after the release";
    for (const Step& s : held) {
        EXPECT_EQ(std::abs(s.dx), 640);
        EXPECT_EQ(s.dy, 480);
    }
    EXPECT_EQ(getRealPos().h - start.h, 4 * 640);
    EXPECT_EQ(gDeltaCusMem, 0) << "the repeat is over";
    EXPECT_EQ(getCursorType(), 134);
}

TEST_F(NavigationOnSimTest, AtTheLimitTheCursorShows129AndTheStageStays) {
    // Room for the press and one repeat along X up to the travel of 45000 (margin 50), not for a
    // third pitch.
    ASSERT_TRUE(Aptp(45000 - 2 * 640, 10000));
    ScriptedInput input;
    const std::size_t before = stage->moves().size();
    input::inputState().buttonPressed(kTopLeft);
    ASSERT_EQ(walker(kTopLeft), 134);
    std::vector<short> cursors;
    input::inputState().setPump([&] {
        cursors.push_back(getCursorType());
        if (getCursorType() == kMoveRefused && input::inputState().button())
            input::inputState().buttonReleased(kTopLeft);
    });
    for (int i = 0; i < 60 && input::inputState().button(); ++i) {
        adjustObjCus(1, kTopLeft);
        input.tick();
    }
    input::inputState().setPump({});
    EXPECT_EQ(movesSince(before).size(), 2u) << "the press and one repeat";
    EXPECT_EQ(getRealPos().h, 45000);
    ASSERT_FALSE(cursors.empty());
    EXPECT_EQ(cursors.back(), kMoveRefused);
    EXPECT_NE(std::find(cursors.begin(), cursors.end(), 134 + 8), cursors.end()) << "the repeat's cursor";
    // Now the idle cursor itself says no, and a press moves nothing.
    EXPECT_EQ(adjustWalkCus(kTopLeft, true), kMoveRefused);
    EXPECT_EQ(getCursorType(), kMoveRefused);
    EXPECT_EQ(walker2(kTopLeft, false), kMoveRefused);
    EXPECT_EQ(gDeltaCusMem, 0);
    EXPECT_EQ(movesSince(before).size(), 2u);
}

TEST_F(NavigationOnSimTest, AShiftDragThatStartsFiveRightAndTwoDownMovesHorizontallyOnly) {
    ScriptedInput input;
    const Point start{200, 300};
    const LongPoint before = getRealPos();
    input::inputState().keyPressed(kShiftKey);
    input::inputState().mouseMoved(start);
    input::inputState().buttonPressed(start);
    // The mouse then wanders down more than across; only its horizontal part counts.
    const std::vector<Point> path{{202, 305}, {240, 320}, {300, 330}, {300, 330}};
    for (std::size_t i = 0; i < path.size(); ++i)
        input.at(UInt32(40 * i + 1), [p = path[i]](input::InputFeed& f) { f.mouseMoved(p); });
    // Each reading that moves waits for the stage, so the release comes well after the last one.
    input.at(400, [](input::InputFeed& f) { f.buttonReleased(Point{300, 330}); });
    walkRound(nullptr, start, 0);
    EXPECT_EQ(getRealPos().h - before.h, 30 * 2) << "30 pixels across";
    EXPECT_EQ(getRealPos().v, before.v) << "nothing down";
    for (const Step& s : movesSince(1)) EXPECT_EQ(s.dy, 0);
    input::inputState().keyReleased(kShiftKey);
}

TEST_F(NavigationOnSimTest, ADragLeavingTheTvPictureScrollsByTheAreaUnderTheMouse) {
    const Rect tv{0, 0, 480, 640};
    const std::size_t before = stage->moves().size();
    const LongPoint start = getRealPos();
    EXPECT_FALSE(outWindowWalker(Point{240, 320}, &tv)) << "inside: nothing";
    EXPECT_TRUE(outWindowWalker(Point{240, -5}, &tv)) << "over the left area";
    EXPECT_EQ(getRealPos().h - start.h, 640);
    EXPECT_EQ(getRealPos().v, start.v);
    EXPECT_TRUE(outWindowWalker(Point{240, -40}, &tv)) << "beyond every area: outside, but no move";
    ASSERT_EQ(movesSince(before).size(), 1u);
    // The drags that scroll from far outside first move the point onto the area's centre.
    Point far{240, -40};
    ASSERT_TRUE(outWindowWalkerSub2(&far, &tv));
    EXPECT_TRUE(outWindowWalker(far, &tv));
    EXPECT_EQ(getRealPos().h - start.h, 2 * 640);
    EXPECT_EQ(movesSince(before).size(), 2u);
}

// The move areas around a TV picture of 640 x 480 at (0, 0).
class MoveAreaGeometryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::tvRect = Rect{0, 0, 480, 640};
        calcMoveButtonArea();
    }
    hooks::Hooks<qd::CopyBitsWindowHooks>::Scoped savedTv;
    q7n::test::ScopedValue<Rect> savedTvTv{::tvRect, ::tvRect};
    hooks::Hooks<MoveAreaHooks>::Scoped savedAreas;
};

TEST_F(MoveAreaGeometryTest, EachAreaHasItsNumberAndThePictureAndTheRestNone) {
    struct Case {
        const char* where;
        Point pt;
        SInt16 number;
    } cases[] = {
        {"left", {240, -5}, 1},
        {"right", {240, 645}, 2},
        {"top", {-5, 320}, 3},
        {"bottom", {485, 320}, 4},
        {"top-left", {-10, -10}, 5},
        {"top-right", {-10, 650}, 6},
        {"bottom-right", {490, 650}, 7},
        {"bottom-left", {490, -10}, 8},
        {"top-left corner square inside the picture", {5, 5}, 0},
        {"bottom-right corner square inside the picture", {475, 635}, 0},
        {"middle of the picture", {240, 320}, 0},
        {"beyond the areas", {-40, 320}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetWalkFrameNo(c.pt), c.number) << c.where;
        if (c.number != 0) {
            EXPECT_EQ(walk[std::size_t(c.number - 1)].code, 129 + c.number) << c.where;
        }
    }
    // Codes that are no move pass the limit check unchanged, and move nothing.
    EXPECT_EQ(limitCheck(12), 12);
    EXPECT_EQ(moveScreenPich(12), 0);
    EXPECT_EQ(moveScreenPich(0), 0);
}

TEST_F(MoveAreaGeometryTest, ADragLeavingARectangleScrollsTowardsTheSideItLeftBy) {
    const Rect r{100, 100, 300, 400};
    struct Case {
        const char* where;
        Point pt;
        bool outside;
        bool farOutside;
        SInt16 area; // whose centre the point becomes
    } cases[] = {
        {"inside", {200, 200}, false, false, 0},
        {"15 left", {200, 85}, true, false, 0},
        {"25 left", {200, 75}, true, true, 130},
        {"25 right", {200, 424}, true, true, 131},
        {"25 above", {75, 200}, true, true, 132},
        {"25 below", {324, 200}, true, true, 133},
        {"left and above: left wins", {50, 50}, true, true, 130},
        {"right edge is outside", {200, 400}, true, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outWindowWalkerSub(c.pt, &r), c.outside) << c.where;
        Point p = c.pt;
        EXPECT_EQ(outWindowWalkerSub2(&p, &r), c.farOutside) << c.where;
        if (c.area == 0) {
            EXPECT_EQ(p.h, c.pt.h) << c.where;
            EXPECT_EQ(p.v, c.pt.v) << c.where;
            continue;
        }
        const Rect& a = walk[std::size_t(c.area - 130)].rect;
        EXPECT_EQ(p.h, (a.left + a.right) / 2) << c.where;
        EXPECT_EQ(p.v, (a.top + a.bottom) / 2) << c.where;
        EXPECT_EQ(GetWalkFrameNo(p), c.area - 129) << c.where << ": the centre lies in its own area";
    }
}

TEST(DragGeometry, TheFirstMovementChoosesTheAxisAndTheSpreadScalesByHalfThePicture) {
    EXPECT_EQ(dragAxis({200, 300}, {200, 300}), 0);
    EXPECT_EQ(dragAxis({200, 300}, {202, 305}), kDragHorizontal);
    EXPECT_EQ(dragAxis({200, 300}, {205, 302}), kDragVertical);
    EXPECT_EQ(dragAxis({200, 300}, {203, 297}), kDragVertical) << "a tie keeps the vertical";
    EXPECT_DOUBLE_EQ(spreadScale(640, 320, 320 + 160), 1.5) << "a quarter of the width to the right";
    EXPECT_DOUBLE_EQ(spreadScale(640, 320, 320 - 160), 0.5);
    EXPECT_DOUBLE_EQ(spreadScale(480, 240, 240), 1.0);
    EXPECT_EQ(spreadPlace(420, 320, 1.5), 470);
    EXPECT_EQ(spreadPlace(221, 320, 1.5), 172) << "-148.5 truncates toward the centre";
}

// The spread on the board image world of the TV picture's size.
class SpreadTest : public DrawPassTest {
protected:
    void SetUp() override {
        DrawPassTest::SetUp();
        board = std::make_unique<PixelWorld>(tv);
        savedWorld = gWorld;
        gWorld = board->w;
        gVDWorld = gWorld;
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            cautions.push_back(panel.message);
            return panel.buttons.empty() ? 1 : panel.buttons[0].code;
        };
    }
    void TearDown() override {
        gWorld = savedWorld;
        board.reset();
        DrawPassTest::TearDown();
    }
    OBJ** object(Rect r) { return DrawPassTest::object(kKindRECT, r); }
    std::unique_ptr<PixelWorld> board;
    GWorldPtr savedWorld = nullptr;
    std::vector<std::string> cautions;
    hooks::Hooks<ui::AlertHooks>::Scoped savedAlerts;
    hooks::Hooks<NavigationHooks>::Scoped savedNavigation;
};

TEST_F(SpreadTest, SpreadingAQuarterOfTheWidthGivesOneAndAHalfAndAnObjectThatWouldLeaveStays) {
    OBJ** near = object(Rect{200, 380, 240, 420}); // centre (220, 400), 80 right of the start
    OBJ** edge = object(Rect{100, 560, 140, 620}); // centre 270 right: 405 right would leave
    OBJ** left = object(Rect{300, 200, 320, 240}); // centre 100 left
    ScriptedInput input;
    const Point start{240, 320};
    input::inputState().keyPressed(kControlKey);
    input::inputState().mouseMoved(start);
    input::inputState().buttonPressed(start);
    input.at(1, [](input::InputFeed& f) { f.mouseMoved(Point{240, 400}); });
    input.at(3, [](input::InputFeed& f) { f.mouseMoved(Point{240, 480}); });
    input.at(5, [](input::InputFeed& f) { f.buttonReleased(Point{240, 480}); });
    walkRound(nullptr, start, 0);
    input::inputState().keyReleased(kControlKey);
    ASSERT_EQ(cautions.size(), 1u) << "the spread is asked";
    EXPECT_NE(cautions[0].find("1.5"), std::string::npos) << cautions[0];
    EXPECT_EQ((**near).rect.left, 380 + 40) << "centre 400 went to 320 + 120";
    EXPECT_EQ((**near).rect.top, 200) << "scaleY 1";
    EXPECT_EQ((**edge).rect.left, 560) << "its spread frame would cross the field's right edge";
    EXPECT_EQ((**left).rect.left, 200 - 50);

    // Straight through the function: spreading down as well.
    expandScreen(start, 1.0, 1.5);
    EXPECT_EQ((**near).rect.top, 200 - 10) << "centre 220 is 20 above 240";
    EXPECT_EQ((**left).rect.top, 300 + 35) << "centre 310: 70 below becomes 105";
}

// The idle cursor over the board: an object's part, the stamp tool's cursor, the tool's own job
// cursor, the cell map's zoom cursor.
class IdleCursorTest : public DrawPassTest {
protected:
    void SetUp() override {
        DrawPassTest::SetUp();
        calcMoveButtonArea();
        auto& nav = navigationHooks();
        nav.setJobCus = [this](SInt16 mode) { jobCursors.push_back(mode); };
        nav.cellMapRect = [] { return Rect{500, 700, 600, 800}; };
        nav.cellEditHiliteItem = [this] { return item; };
    }
    void TearDown() override {
        gMapScaleRect = Rect{};
        gHitObj = nullptr;
        gObjHitPart = 0;
        DrawPassTest::TearDown();
    }
    void hold(std::initializer_list<int> keys) {
        input::inputState().allReleased();
        for (int k : keys) input::inputState().keyPressed(k);
    }
    std::vector<SInt16> jobCursors;
    SInt16 item = 0;
    ScopedValue<SInt32> repeat{gCustomSW, 0};
    hooks::Hooks<MoveAreaHooks>::Scoped savedAreas;
    hooks::Hooks<NavigationHooks>::Scoped savedNavigation;
};

TEST_F(IdleCursorTest, TheCursorTellsWhatLiesUnderTheMouse) {
    constexpr int kOption = 58, kTab = 48;
    OBJ** o = object(kKindRECT, Rect{100, 100, 140, 180});
    const Point onEdge{120, 98}, inPicture{300, 400}, onMap{550, 750}, elsewhere{550, 900};
    struct Case {
        const char* what;
        SInt16 mode;
        Point pt;
        std::initializer_list<int> keys;
        SInt16 mapItem;
        bool mapScaled;
        bool repeatFilter;
        short cursor;
        OBJ** hit;
    } cases[] = {
        {"an object's edge", 1, onEdge, {}, 0, false, false, 146, o},
        {"with option", 1, onEdge, {kOption}, 0, false, false, 152, o},
        {"with option and shift", 2, onEdge, {kOption, kShiftKey}, 0, false, false, 153, o},
        {"the stamp tool over the picture", 2, inPicture, {}, 0, false, false, 150, nullptr},
        {"with tab", 2, inPicture, {kTab}, 0, false, false, 160, nullptr},
        {"repeating the last filter", 2, inPicture, {}, 0, false, true, 157, nullptr},
        {"repeating, with tab", 2, inPicture, {kTab}, 0, false, true, 161, nullptr},
        {"the map zoom over the map", 1, onMap, {}, 11, false, false, 171, nullptr},
        {"the zoomed map", 1, onMap, {}, 11, true, false, 156, nullptr},
        {"the map in another cell mode", 1, onMap, {}, 10, false, false, 0, nullptr},
        {"beside the map", 1, elsewhere, {}, 11, false, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        hold(c.keys);
        item = c.mapItem;
        gCustomSW = c.repeatFilter ? 1 : 0;
        gMapScaleRect = c.mapScaled ? Rect{0, 0, 100, 100} : Rect{};
        setCursor(999);
        adjustObjCus(c.mode, c.pt);
        EXPECT_EQ(getCursorType(), c.cursor) << c.what;
        EXPECT_EQ(gHitObj, c.hit) << c.what;
        EXPECT_EQ(gObjHitPart, c.hit ? 1 : 0) << c.what;
    }
    EXPECT_TRUE(jobCursors.empty());
    hold({});
    // Other tools show their own job cursor over the picture, and find no object there.
    adjustObjCus(3, onEdge);
    EXPECT_EQ(jobCursors, std::vector<SInt16>{3});
    EXPECT_EQ(gHitObj, nullptr);
    EXPECT_EQ(gObjHitPart, 0);
}

} // namespace
} // namespace q7n::test
