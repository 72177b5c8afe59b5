// Presses in the cell map: the cell under a click where marks overlap, the rubber bands that
// choose cells (plain, Shift, Command), the zoom and its fifteen-times limit, the map tool, and a
// click that sends the simulated stage to the cell and, held on, opens the block menu.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/boardview/board_blocks.h"
#include "editor/boardview/cell_map.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/handle_ops.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/boardview/view_hooks.h"
#include "files/variation_menu.h"
#include "inspection/board_view_port.h"
#include "machine/stage_moves.h"
#include "machine/tests/board_safety_fixture.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/program_state.h"
#include "model/shell_state.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/sound.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "platform/ui/keyboard_mouse.h"
#include "sim/stage_sim.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace cell_map_edit {
namespace {

using namespace q7n::boardview;

// Key codes passed to keyPressed and keyReleased. The band steps use 0 for "no modifier", so
// neither code may become 0.
constexpr int kShiftKey = 56, kCommandKey = 55;

// A white 32-bit world, current while it lives.
class MapWorld {
public:
    // The old port is saved before NewGWorld and SetGWorld change anything. EraseRect paints into
    // the current port, so it has to follow SetGWorld or it would wipe the previous one.
    explicit MapWorld(Rect bounds) {
        saved_.emplace();
        NewGWorld(&w_, 32, &bounds, nullptr, nullptr, 0);
        SetGWorld(w_, nullptr);
        EraseRect(&bounds);
    }
    // The earlier port is made current again before the world is disposed. In the other order the
    // current port would briefly be a world that no longer exists.
    ~MapWorld() {
        saved_.reset();
        DisposeGWorld(w_);
    }
    // The destructor disposes w_, so a copy would dispose the same world twice.
    MapWorld(const MapWorld&) = delete;
    MapWorld& operator=(const MapWorld&) = delete;

private:
    GWorldPtr w_ = nullptr;
    // An optional, so that the destructor can end the scope ahead of DisposeGWorld. A plain member
    // would be destroyed only after the destructor's body had run.
    std::optional<q7n::qd::SavedGWorld> saved_;
};

// A Point is built as v, then h. Rect{60, 135, 90, 165} gives v 75 and h 150; the division drops a
// half pixel.
Point centreOf(const Rect& r) {
    return Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
}

bool active(OBJ** o) {
    return ((**o).flags & kObjFlagActiveCell) != 0;
}

// The main window's overview frame whose inside is the map.
Rect frameAround(Rect map) {
    // A negative inset grows the rectangle: {0, 0, 100, 200} becomes {-1, -1, 101, 201}. The
    // parameter is a copy, so the caller's map keeps its size.
    InsetRect(&map, -1, -1);
    return map;
}

// The map of the main window is 200 x 100 at (0, 0); the TV picture 640 x 480 at 500 pixels per
// cm (the board view fixture).
class CellMapPressTest : public BoardViewTest {
protected:
    // The zoom is global state, so it is reset here as well as in TearDown; a test that zooms
    // would otherwise change the scale of the next one. The hooks record into members, which the
    // tests compare afterwards.
    void SetUp() override {
        BoardViewTest::SetUp();
        iniFrameColor();
        resetMapScale();
        mapFrame.set(frameAround(map));
        auto& h = cellMapHooks();
        h.setButtonInactive = [this](short n, bool inactive) {
            said.push_back("button " + std::to_string(n) + (inactive ? " off" : " on"));
        };
        h.getCellEditGroupHiliteItem = [this] { return toolItem; };
        boardDisplay.onUpdateMap = [this] { ++mapRedraws; };
        hooks::Hooks<SoundHooks>::get().playAlertSound = [this] { ++beeps; };
    }
    void TearDown() override {
        resetMapScale();
        BoardViewTest::TearDown();
    }
    // The cells share one frame, 60 wide and 40 high, so that the move point is what tells them
    // apart on the map.
    OBJ** cellObject(SInt32 x, SInt32 y) {
        OBJ** o = newObj();
        (**o).kind = kKindRECT;
        (**o).moveX = x;
        (**o).moveY = y;
        (**o).rect = Rect{100, 100, 140, 160};
        return o;
    }
    // Needs a current MapWorld to draw into. Call it after the cells are made and before a press
    // or a look at kindRect, which the tests read as the place of the drawn mark.
    void drawMap() {
        Rect m = map;
        drawMyCellPoint(&m, 0, 0);
    }
    // The button goes down at from, moves to to after 3 ticks and comes up there after 6.
    void band(Point from, Point to) {
        auto& in = input::inputState();
        in.mouseMoved(from);
        in.buttonPressed(from);
        // The times count from the script's present moment, so several bands can follow one
        // another in one test. The lambdas copy the end point because they run after this function
        // has returned, while the press handler waits for the mouse.
        const std::uint32_t now = script.elapsed();
        script.at(now + 3, [to](input::InputFeed& f) { f.mouseMoved(to); });
        script.at(now + 6, [to](input::InputFeed& f) { f.buttonReleased(to); });
    }

    // Rect is top, left, bottom, right and Point is v, h: Point{95, 195} is near the bottom right
    // corner of this map.
    Rect map{0, 0, 100, 200};
    ScopedValue<Rect> mapFrame{dropsPicFrame, dropsPicFrame};
    // With 0 a band chooses cells; the zoom test sets kMapToolButton to make the band zoom
    // instead.
    short toolItem = 0;
    int mapRedraws = 0, beeps = 0;
    std::vector<std::string> said;
    ScriptedInput script;
    // Members are destroyed in reverse order, so these hook scopes end before said, beeps and
    // toolItem, which the hook lambdas reach through this.
    hooks::Hooks<CellMapHooks>::Scoped savedCellMap;
    hooks::Hooks<inspection::BoardViewPort>::Scoped savedPort;
    hooks::Hooks<SoundHooks>::Scoped savedSound;
    q7n::test::BoardDisplayRecorder boardDisplay;
};

// Without an NG cell the hit goes to the cell at x 400, which sorts after the one at x 0. An NG
// flag on the first cell overturns that order; on the second both rules agree.
TEST_F(CellMapPressTest, WhereMarksOverlapAnNGCellWinsElseTheLastInSortOrder) {
    struct Case {
        const char* name;
        int ngIndex; // -1 none
        int expect;  // index of the object returned
    } cases[] = {{"no NG", -1, 1}, {"first NG", 0, 0}, {"second NG", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the side, so that cells of the previous case don't add marks or change the
        // scale.
        model::resetProgramState();
        MapWorld world(map);
        // Two cells 400 units apart overlap on the map; a far cell sets the scale.
        OBJ** cells[] = {cellObject(0, 0), cellObject(400, 0)};
        cellObject(4000, 2000);
        if (c.ngIndex >= 0) (**cells[c.ngIndex]).flags |= kObjFlagNG;
        drawMap();
        Rect both{};
        // The click goes to the centre of the common area, which lies in both marks. If they did
        // not overlap the case would prove nothing, hence the ASSERT.
        ASSERT_TRUE(SectRect(&(**cells[0]).kindRect, &(**cells[1]).kindRect, &both)) << "the marks overlap";
        Rect m = map;
        EXPECT_EQ(drawFindCellPoint(&m, LongPoint{0, 0}, kCellMapHitTest, centreOf(both)), cells[c.expect]);
        EXPECT_EQ(drawFindCellPoint(&m, LongPoint{0, 0}, kCellMapHitTest, Point{50, 100}), nullptr)
            << "no mark there";
    }
}

TEST_F(CellMapPressTest, CellsSortByXSignedThenYUnsignedThenUnzoomedFirst) {
    // Both objects stand at the same place, so differing results can only come from the x and y in
    // the entries or from the zoom flag.
    OBJ** plain = cellObject(0, 0);
    OBJ** zoomed = cellObject(0, 0);
    (**zoomed).flags |= kObjFlagZoomed;
    // The third case holds y -1 against 5: read unsigned, -1 is the largest value there is, so the
    // entry sorts last and the sign is 1. With a signed comparison it would be -1.
    struct Case {
        const char* name;
        CellSortEntry a, b;
        int sign;
    } cases[] = {
        {"x decides", {plain, -5, 100}, {plain, 3, 0}, -1},
        {"a negative x is smaller", {plain, -1, 0}, {plain, 0, 0}, -1},
        {"y is read unsigned", {plain, 0, -1}, {plain, 0, 5}, 1},
        {"y decides at one x", {plain, 7, 2}, {plain, 7, 9}, -1},
        {"the unzoomed object first", {zoomed, 1, 1}, {plain, 1, 1}, 1},
        {"two alike", {plain, 1, 1}, {plain, 1, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int ab = compareObjxy(c.a, c.b), ba = compareObjxy(c.b, c.a);
        // Reduces the result to -1, 0 or 1, so that compareObjxy may return a difference of
        // whatever size.
        EXPECT_EQ((ab > 0) - (ab < 0), c.sign);
        EXPECT_EQ((ba > 0) - (ba < 0), -c.sign) << "the order is antisymmetric";
    }
}

TEST_F(CellMapPressTest, RubberBandsReplaceAddAndRemoveCells) {
    MapWorld world(map);
    // The map shows the board with both axes reversed: the largest x and y at the top left.
    OBJ** bottomRight = cellObject(0, 0);
    OBJ** bottomLeft = cellObject(4000, 0);
    OBJ** topRight = cellObject(0, 2000);
    OBJ** topLeft = cellObject(4000, 2000);
    drawMap();
    (**topLeft).flags |= kObjFlagActiveCell;
    // Bands start at the centre and run towards a corner, so each one takes in the single cell of
    // that quarter: {95, 195} is bottom right, {95, 5} bottom left and {5, 195} top right.
    const Point middle{50, 100};
    // The steps build on each other and can't be reordered. Starting from top left alone, the
    // choice becomes bottom right, then bottom right and bottom left, then bottom left, then top
    // right, then nothing.
    struct Step {
        const char* name;
        int key; // 0 none
        Point to;
        std::vector<OBJ**> chosen;
        bool cellsLeft;
    } steps[] = {
        {"plain band replaces", 0, Point{95, 195}, {bottomRight}, true},
        {"Shift band adds", kShiftKey, Point{95, 5}, {bottomRight, bottomLeft}, true},
        {"Command band removes", kCommandKey, Point{95, 195}, {bottomLeft}, true},
        {"plain band again replaces", 0, Point{5, 195}, {topRight}, true},
        {"Command band removes the last", kCommandKey, Point{5, 195}, {}, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        said.clear();
        // The modifier is held for the whole call and let go afterwards; left down, it would turn
        // the next plain band into an adding or removing one.
        if (s.key) input::inputState().keyPressed(s.key);
        band(middle, s.to);
        Rect m = map;
        OBJ** result = findCellPoint(middle, &m);
        if (s.key) input::inputState().keyReleased(s.key);
        // The result says whether a choice is left, not which cell was hit: kCellsChosen while a
        // cell is still active, nullptr once the last is removed.
        EXPECT_EQ(result, s.cellsLeft ? kCellsChosen : nullptr);
        for (OBJ** o : {bottomRight, bottomLeft, topRight, topLeft}) {
            const bool chosen = std::find(s.chosen.begin(), s.chosen.end(), o) != s.chosen.end();
            EXPECT_EQ(active(o), chosen) << "cell at " << (**o).moveX << ", " << (**o).moveY;
        }
        const std::string nine = s.cellsLeft ? "button 9 on" : "button 9 off";
        EXPECT_NE(std::find(said.begin(), said.end(), nine), said.end());
        EXPECT_TRUE(EmptyRect(&gMapScaleRect)) << "a band that chooses cells never zooms";
    }
    // Checked after the step that removed the last cell, so the flag does not depend on a cell
    // still being active.
    EXPECT_TRUE(getBlockCellFlag()) << "the selection is ready for block making";
}

TEST_F(CellMapPressTest, ZoomingStopsAtFifteenTimesWithABeep) {
    map = Rect{0, 0, 150, 300};
    mapFrame.set(frameAround(map));
    struct Case {
        const char* name;
        Rect second;
        int beeps;
        double scale;
    } cases[] = {
        {"the whole map keeps the zoom", Rect{0, 0, 150, 300}, 0, 5.0},
        {"three times more is too near", Rect{60, 120, 90, 180}, 1, 15.0},
        {"a dot is too near", Rect{70, 150, 71, 151}, 1, 15.0},
    };
    // The first zoom takes 60 of 300 pixels across and 30 of 150 down, a factor of 5. The second
    // selection is given on the zoomed map: {60, 120, 90, 180} is again a fifth each way and would
    // make 25, so it is held at 15 with a beep.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetMapScale();
        // Cleared before the first zoom, so the expected count also shows that zooming to 5 makes
        // no beep.
        beeps = 0;
        Rect first{0, 0, 30, 60};
        setMapScale(&first);
        EXPECT_EQ(gMapScaleRect, (Rect{0, 0, 30, 60}));
        // expMapScale gets a copy because it works through a pointer. The test calls it after
        // setMapScale and before it reads gMapScalePar.
        Rect shown = map;
        expMapScale(&shown);
        EXPECT_DOUBLE_EQ(gMapScalePar, 5.0);
        Rect second = c.second;
        setMapScale(&second);
        EXPECT_EQ(beeps, c.beeps);
        shown = map;
        expMapScale(&shown);
        EXPECT_DOUBLE_EQ(gMapScalePar, c.scale);
        Rect zoom{};
        EXPECT_TRUE(getMapScale(&zoom));
        EXPECT_EQ(zoom, gMapScaleRect);
    }
    // The selection's centre keeps its place on the board: the middle of the zoomed map is the
    // middle of the zoom.
    resetMapScale();
    Rect first{0, 0, 30, 60};
    setMapScale(&first);
    // The centre is v 75, h 150 on the zoomed map. Divided by 5 that is v 15, h 30, the centre of
    // the first zoom. The square shape doesn't matter, as only the centre is compared.
    Rect middle{60, 135, 90, 165};
    setMapScale(&middle);
    EXPECT_EQ(centreOf(gMapScaleRect).h, 30);
    EXPECT_EQ(centreOf(gMapScaleRect).v, 15);
}

TEST_F(CellMapPressTest, TheMapToolZoomsToItsBandAndAClickWithoutBandUnzooms) {
    MapWorld world(map);
    cellObject(0, 0);
    cellObject(4000, 2000);
    drawMap();
    toolItem = kMapToolButton;
    // The band is 80 of 200 pixels wide and 40 of 100 high, which gives the factor 2.5 on both
    // axes that is asserted below.
    band(Point{20, 40}, Point{60, 120});
    Rect m = map;
    EXPECT_EQ(findCellPoint(Point{20, 40}, &m), nullptr);
    EXPECT_EQ(gMapScaleRect, (Rect{20, 40, 60, 120}));
    EXPECT_EQ(mapRedraws, 1);
    EXPECT_EQ(getCursorType(), 0) << "the arrow again after the band";

    // Zoomed, a press that moves at once pans: the zoom follows the mouse the other way.
    Rect shown = map;
    expMapScale(&shown);
    ASSERT_DOUBLE_EQ(gMapScalePar, 2.5);
    const Rect before = gMapScaleRect;
    // The mouse goes 10 pixels left at scale 2.5, so the zoom rectangle moves 10 / 2.5 = 4 to the
    // right. The height of the mouse is unchanged and so is the top.
    band(Point{50, 100}, Point{50, 90});
    m = shown;
    EXPECT_EQ(findCellPoint(Point{50, 100}, &m), nullptr);
    EXPECT_EQ(gMapScaleRect.left, before.left + 4);
    EXPECT_EQ(gMapScaleRect.top, before.top);

    // A press that stays put and comes up without a band resets the zoom.
    band(Point{50, 100}, Point{50, 100});
    m = shown;
    EXPECT_EQ(findCellPoint(Point{50, 100}, &m), nullptr);
    EXPECT_TRUE(EmptyRect(&gMapScaleRect));
    EXPECT_DOUBLE_EQ(gMapScalePar, 1.0);
}

TEST_F(CellMapPressTest, CellEditButtonsFollowTheSide) {
    // Writes the steps in the same words as the setButtonInactive hook, so both kinds of result
    // can be compared as text.
    auto steps = [](OBJ** obj) {
        std::vector<std::string> out;
        for (const CellButtonStep& s : cellEditButtonSteps(obj))
            out.push_back("button " + std::to_string(s.number) + (s.inactive ? " off" : " on"));
        return out;
    };
    EXPECT_EQ(steps(nullptr),
              (std::vector<std::string>{"button 9 off", "button 10 off", "button 11 off", "button 12 off"}))
        << "an empty side has no map to edit";
    OBJ** cell = cellObject(0, 0);
    enableBlockSel(true);
    // The order counts, since a later step overrides an earlier one: all four buttons go off, then
    // 10, 11 and 9 come on, which leaves only 12 off.
    EXPECT_EQ(steps(nullptr),
              (std::vector<std::string>{"button 9 off", "button 10 off", "button 11 off", "button 12 off",
                                        "button 10 on", "button 11 on", "button 9 on"}));
    EXPECT_TRUE(steps(cell).empty()) << "the picture buttons of an object leave the map's alone";
    EXPECT_TRUE(said.empty()) << "the main window applies the steps itself";
    SetCellEditButtonActive();
    EXPECT_EQ(said, std::vector<std::string>{"button 9 on"});
}

TEST_F(CellMapPressTest, TheCellMenuWantsAnActiveCell) {
    int popUps = 0;
    // Returning 0 stands for a menu closed without a choice, so the test can count openings
    // without carrying out an edit.
    cellMapHooks().popUpCellEditMenu = [&](Point, bool) {
        ++popUps;
        return short(0);
    };
    OBJ** o = cellObject(0, 0);
    EXPECT_FALSE(doEditCell(Point{10, 10}));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(popUps, 0);
    (**o).flags |= kObjFlagActiveCell;
    // Taken just before the call, to show that a menu closed without a choice leaves upeddata as
    // it was.
    const short before = upeddata;
    EXPECT_FALSE(doEditCell(Point{10, 10})) << "no item chosen";
    EXPECT_EQ(popUps, 1);
    EXPECT_EQ(upeddata, before);
    EXPECT_FALSE(checkAllCell()) << "without a global view nothing turns with the cells";
}

// A click on the map sends the simulated stage to the cell; held on, the block menu opens.
class CellJumpOnStage : public BoardSafetyTest {
protected:
    void SetUp() override {
        BoardSafetyTest::SetUp();
        model::resetProgramState();
        realPos = gRealRobotPos = {0, 0};
        gContType = 2;
        prefs::write<SInt32>(kPrefStageTravelX, 45000);
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        prefs::write<SInt32>(kPrefResolution, 500);
        // The simulated stage starts at x 45000 while the board position is (0, 0), so the two x
        // values can't be compared directly. The tests check y on the stage and take x from
        // getRealPos.
        stage = std::make_unique<sim::SimStage>(sim, sim::StagePoint{45000, 0});
        ::tvRect = Rect{0, 0, 480, 640};
        mapFrame.set(frameAround(map));
        viewHooks().doPopUpMenu_MENU159 = [this](const char* title, const char*) {
            menus.push_back(title);
            return short(0);
        };
        auto& input = input::inputState();
        input.reset();
        // Lets go of the button once the clock reaches holdUntil, while the handler is still
        // waiting. Setting holdUntil back to 0 makes the release happen once; 0 also means that no
        // hold is planned.
        input.setPump([this] {
            if (holdUntil != 0 && time::ticks() >= holdUntil) {
                input::inputState().buttonReleased(click);
                holdUntil = 0;
            }
        });
    }
    // The positions and gContType have no ScopedValue in this fixture, so they are put back by
    // hand.
    void TearDown() override {
        input::inputState().reset();
        realPos = gRealRobotPos = {0, 0};
        gContType = 0;
        model::resetProgramState();
        BoardSafetyTest::TearDown();
    }
    OBJ** cellObject(SInt32 x, SInt32 y) {
        OBJ** o = newObj();
        (**o).kind = kKindRECT;
        (**o).moveX = x;
        (**o).moveY = y;
        (**o).blockNo = 1;
        (**o).rect = Rect{100, 100, 140, 160};
        return o;
    }

    Rect map{0, 0, 100, 200};
    ScopedValue<Rect> mapFrame{dropsPicFrame, dropsPicFrame};
    Point click{};
    std::uint32_t holdUntil = 0;
    std::vector<std::string> menus;
    std::unique_ptr<sim::SimStage> stage;
    q7n::test::ScopedValue<Rect> savedTv{::tvRect, ::tvRect};
    hooks::Hooks<inspection::BoardViewPort>::Scoped savedPort;
    hooks::Hooks<BoardViewHooks>::Scoped savedView;
    hooks::Hooks<CellMapHooks>::Scoped savedCellMap;
};

TEST_F(CellJumpOnStage, AClickMovesTheStageToTheCellAndAHeldPressOpensTheBlockMenu) {
    MapWorld world(map);
    cellObject(1000, 2000);
    OBJ** far = cellObject(9000, 6000);
    Rect m = map;
    drawMyCellPoint(&m, 0, 0);
    // Must follow drawMyCellPoint: the click is aimed at the mark that the drawing placed.
    click = centreOf((**far).kindRect);
    struct Case {
        const char* name;
        int holdTicks; // 0: released before the handler looks
        std::size_t menus;
    } cases[] = {{"a click", 0, 0}, {"a press held 40 ticks", 40, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        menus.clear();
        sim.clearRecord();
        // Takes the stage back to (0, 0), or the second case would start at the cell and need no
        // move. The record is cleared again afterwards, so that commands() shows the jump's own
        // traffic and not this return.
        ASSERT_TRUE(Aptp(0, 0));
        sim.clearRecord();
        auto& in = input::inputState();
        in.mouseMoved(click);
        in.buttonPressed(click);
        // A click is already released when jumpToCell runs. For the held press the pump releases
        // the button 40 ticks later, from inside the call.
        if (c.holdTicks == 0)
            in.buttonReleased(click);
        else
            holdUntil = time::ticks() + std::uint32_t(c.holdTicks);
        EXPECT_TRUE(jumpToCell(nullptr, click));
        EXPECT_FALSE(commands().empty()) << "the stage move to the cell went over the line";
        EXPECT_EQ(stage->position().y, 6000) << "the simulated stage stands at the cell";
        EXPECT_EQ(getRealPos().h, 9000);
        EXPECT_EQ(getRealPos().v, 6000);
        EXPECT_EQ(menus.size(), c.menus);
    }
    // Beside every cell nothing is taken.
    input::inputState().buttonReleased(Point{99, 1});
    EXPECT_FALSE(jumpToCell(nullptr, Point{50, 100}));
}

TEST_F(CellJumpOnStage, APressOnNoObjectGoesToTheCellMapOnlyWithNothingSelected) {
    MapWorld world(map);
    OBJ** near = cellObject(1000, 2000);
    OBJ** far = cellObject(9000, 6000);
    Rect m = map;
    drawMyCellPoint(&m, 0, 0);
    click = centreOf((**far).kindRect);
    auto& in = input::inputState();
    // Puts the stage at the near cell, so that a wrong move to the far one would show in
    // getRealPos.
    ASSERT_TRUE(Aptp(1000, 2000));
    // With an object selected the press is a deselection: the stage stays.
    selObj(near);
    in.mouseMoved(click);
    in.buttonPressed(click);
    in.buttonReleased(click);
    Point pt = click;
    // This press clears gSelObj, which is the very condition the second press needs; the two
    // halves can't be swapped.
    moveRect2(nullptr, 0, nullptr, &pt, 1);
    EXPECT_EQ(gSelObj, nullptr);
    EXPECT_EQ(getRealPos().h, 1000) << "a deselecting press moves no stage";
    // With nothing selected the same press is the cell map's: the stage goes to the cell.
    in.buttonPressed(click);
    in.buttonReleased(click);
    // moveRect2 takes the point by address, so it is set afresh for the second press.
    pt = click;
    EXPECT_TRUE(moveRect2(nullptr, 0, nullptr, &pt, 1));
    EXPECT_EQ(stage->position().y, 6000) << "the simulated stage stands at the cell";
    EXPECT_EQ(getRealPos().h, 9000);
}

} // namespace
} // namespace cell_map_edit
} // namespace q7n::test
