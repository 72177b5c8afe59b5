// The Z axis panel without its window, on the simulated up-down camera: the opening values and
// what OK returns in both directions and with the board-height shift, the standard height's range
// check, the factory zero setting, the direction toggle, and the autofocus sweep on scripted level
// curves and on the simulated camera with its focus plane.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "camera/autofocus.h"
#include "camera/focus_bar_hooks.h"
#include "camera/tests/sim_camera_path.h"
#include "camera/tests/up_down_fixture.h"
#include "camera/z_axis_panel.h"
#include "imaging/labelling/draw_tools.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/keyboard_mouse.h"
#include "sim/camera_sim.h"
#include "sim/stage_sim.h"

namespace q7n::test {
namespace {

using camera::ZAxisPanel;

// Key codes fed to inputState().keyPressed. The key held while an action runs picks its branch:
// Option the full sweep or the hidden direction button, Shift the quick sweep, Control with Option
// the factory zero setting.
constexpr int kZAxisPanelShiftKey = 56;
constexpr int kZAxisPanelOptionKey = 58;
constexpr int kZAxisPanelControlKey = 59;

// Drives the panel by calling its actions directly, with modal alerts answered by a lambda.
// Heights are in hundredths of a millimetre and the panel shows millimetres, so 1230 is 12.3.
class ZAxisPanelTest : public UpDownCamTest {
protected:
    void SetUp() override {
        UpDownCamTest::SetUp();
        useUnitZAxis();
        // The direction is a stored preference and some tests leave it at 1, so it has to be put
        // back before a panel is opened.
        camera::writeSliderDirection(0);
        // The alert is answered at once instead of waiting for a click. alertAnswer is read at the
        // time of the call, so a test can change the answer between two alerts.
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& p, ui::ModalSession&) {
            alerts.push_back(p.message);
            return alertAnswer;
        };
    }
    void TearDown() override {
        input::inputState().reset();
        // open sets this flag and finish clears it. A test that stops at a failed ASSERT between
        // the two would otherwise leave it set for the next test.
        gUpDownCamHeightEdit = 0;
        UpDownCamTest::TearDown();
    }
    // The last height the unit was sent.
    long lastSent() const {
        // With nothing sent the answer is kNoMovePoint, because calling back() on an empty vector
        // is undefined.
        const std::vector<long> h = sentHeights();
        return h.empty() ? camera::kNoMovePoint : h.back();
    }

    ZAxisPanel panel;
    std::vector<std::string> alerts;
    int alertAnswer = 1;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    hooks::Hooks<camera::FocusBarHooks>::Scoped barScope;
    hooks::Hooks<camera::ZAxisPanelHooks>::Scoped mainScope;
};

TEST_F(ZAxisPanelTest, HeightModeOpensOnTheMillimetreScaleAndConfirmsInBothDirections) {
    struct Case {
        long direction;
        float upLevel, viewMin, viewMax;
    };
    // The reversed direction mirrors the slider about the range -2.0 .. 28.0, so UpLevel = 26.0 -
    // height: 26.0 - 12.3 = 13.7. The display scale swaps its ends, while viewLevel keeps showing
    // the true height.
    for (const Case& c : {Case{0, 12.3f, -2.0f, 28.0f}, Case{1, 13.7f, 28.0f, -2.0f}}) {
        SCOPED_TRACE(c.direction);
        camera::writeSliderDirection(c.direction);
        // Commands of the previous pass must go, since the check below compares the whole list of
        // sent heights.
        unit->clearCommands();
        // 1234 is cut to the tenth of a millimetre that the panel shows: 12.3 on the display, 1230
        // sent to the camera and returned by OK.
        panel.open(1234, 0);
        EXPECT_EQ(gUpDownCamHeightEdit, 1);
        EXPECT_NEAR(panel.value("UpLevel"), c.upLevel, 1e-4);
        // min and max stay the same in both directions; the reversal shows in viewMin and viewMax.
        EXPECT_NEAR(panel.value("min"), -2.0f, 1e-4);
        EXPECT_NEAR(panel.value("max"), 28.0f, 1e-4);
        EXPECT_NEAR(panel.value("viewMin"), c.viewMin, 1e-4);
        EXPECT_NEAR(panel.value("viewMax"), c.viewMax, 1e-4);
        EXPECT_NEAR(panel.value("viewLevel"), 12.3f, 1e-4);
        EXPECT_EQ(panel.title, "Z axis settings");
        // The camera goes to the shown height at once.
        EXPECT_EQ(sentHeights(), std::vector<long>{1230});
        // OK just sets the reply. It is finish that turns the reply into a return value and a
        // height and ends the height edit.
        panel.myAction(camera::kZPanelOK);
        ASSERT_EQ(panel.reply(), 1);
        long result = 0;
        EXPECT_EQ(panel.finish(panel.reply(), &result), 1);
        EXPECT_EQ(result, 1230);
        EXPECT_EQ(gUpDownCamHeightEdit, 0);
        EXPECT_EQ(camera::readSliderDirection(), c.direction);
    }
    // A confirmed 0 is the standard height itself, never "no height".
    camera::writeSliderDirection(0);
    panel.open(0, 0);
    long result = 0;
    EXPECT_EQ(panel.finish(1, &result), 1);
    // The result is 1, a hundredth of a millimetre, in place of the 0 that was opened and
    // confirmed.
    EXPECT_EQ(result, 1);
    // Cancel, the standard-height and limit replies carry no value.
    for (short reply : {short(2), short(3), short(4)}) {
        // finish translates reply 2 to 0 and passes 3 and 4 through unchanged, so the caller can
        // tell which other setting was asked for.
        panel.open(500, 0);
        EXPECT_EQ(panel.finish(reply, &result), reply == 2 ? 0 : reply);
        EXPECT_EQ(result, camera::kNoMovePoint);
    }
}

TEST_F(ZAxisPanelTest, TheSliderMovesTheCameraAndToggleKeepsTheHeight) {
    panel.open(1234, 0);
    // Setting a control's value stands for the operator's drag; the action that follows updates
    // the display and sends the camera.
    panel.setValue("UpLevel", 5.0f);
    panel.myAction(camera::kZPanelSlider);
    EXPECT_NEAR(panel.value("viewLevel"), 5.0f, 1e-4);
    EXPECT_EQ(lastSent(), 500);

    // The other direction shows the same height mirrored; the user default waits for OK.
    EXPECT_EQ(panel.toggleSliderDirection(), 1);
    EXPECT_EQ(panel.movePointZ(), 500);
    // The height stays at 5.0 mm, so the mirrored slider has to jump to 26.0 - 5.0 = 21.0.
    EXPECT_NEAR(panel.value("UpLevel"), 21.0f, 1e-4);
    EXPECT_NEAR(panel.value("viewMin"), 28.0f, 1e-4);
    EXPECT_EQ(camera::readSliderDirection(), 0);
    panel.setValue("UpLevel", 20.0f);
    panel.myAction(camera::kZPanelField);
    // In the reversed direction the typed 20.0 means 26.0 - 20.0 = 6.0 mm, which is sent as 600.
    EXPECT_NEAR(panel.value("viewLevel"), 6.0f, 1e-4);
    EXPECT_EQ(lastSent(), 600);
    // The display scale drives the same conversion the other way.
    panel.setValue("viewLevel", 7.5f);
    panel.myAction(camera::kZPanelScale);
    // Working back from the display: 26.0 - 7.5 = 18.5 on the slider, and 750 for the camera.
    EXPECT_NEAR(panel.value("UpLevel"), 18.5f, 1e-4);
    EXPECT_EQ(lastSent(), 750);
    long result = 0;
    EXPECT_EQ(panel.finish(1, &result), 1);
    EXPECT_EQ(result, 750);
    // Confirming with reply 1 is what stores the toggled direction; until then the preference
    // still held 0.
    EXPECT_EQ(camera::readSliderDirection(), 1);
}

TEST_F(ZAxisPanelTest, BoardHeightShiftComesOffEveryDisplayValueInBothDirections) {
    prefs::write<UInt32>(kPrefZAxisOptions, 2);
    prefs::write<SInt32>(kPrefBoardHeight, 240); // the board surface 4.0 mm up
    for (long direction : {0L, 1L}) {
        SCOPED_TRACE(direction);
        camera::writeSliderDirection(direction);
        // The first pass stores 1000 as the standard height. Without this reset the second pass
        // would open at 14.0 instead of 4.0.
        setSideStandardHeight(gSide, 0);
        panel.open(0, 1);
        EXPECT_TRUE(panel.isZeroPointMode());
        EXPECT_EQ(panel.title, "Customize PCB surface height");
        EXPECT_FALSE(panel.stdLabelShown);
        // The display adds the surface to the height: 0.0 + 4.0. The camera is sent the height
        // without that shift, hence 0 below.
        EXPECT_NEAR(panel.value("viewLevel"), 4.0f, 1e-4);
        // The camera stands at the standard height itself.
        EXPECT_EQ(lastSent(), 0);
        // The operator sets the display to 14.0 mm: the standard height becomes 10.0 mm.
        panel.setValue("viewLevel", 14.0f);
        panel.myAction(camera::kZPanelScale);
        // The shift comes off again on the way back: 14.0 - 4.0 = 10.0 mm, or 1000. It must be
        // removed exactly once, or reopening would show a drifting value.
        EXPECT_EQ(panel.movePointZ(), 1000);
        EXPECT_EQ(lastSent(), 1000);
        panel.myAction(camera::kZPanelOK);
        long result = 0;
        EXPECT_EQ(panel.finish(panel.reply(), &result), 1);
        EXPECT_EQ(result, 1000);
        // Opened again on that standard height, the display shows 14.0 again.
        setSideStandardHeight(gSide, SInt16(result));
        panel.open(0, 1);
        EXPECT_NEAR(panel.value("viewLevel"), 14.0f, 1e-4);
        EXPECT_EQ(panel.movePointZ(), 1000);
        // Closing with 0 ends the edit before the next pass opens the panel again.
        panel.finish(0, &result);
    }
    // Height mode shows the surface beside the scale.
    setSideStandardHeight(gSide, 0);
    // Outside zero point mode the scale is not shifted: 500 shows as 5.0, and the surface height
    // of 4.0 appears in its own field.
    panel.open(500, 0);
    EXPECT_TRUE(panel.stdLabelShown);
    EXPECT_NEAR(panel.value("stdHeight"), 4.0f, 1e-4);
    EXPECT_NEAR(panel.value("viewLevel"), 5.0f, 1e-4);
    panel.finish(0, nullptr);
}

TEST_F(ZAxisPanelTest, AStandardHeightThatPushesAStampOutOfRangeKeepsThePanelOpen) {
    // The stamp's own height counts from the standard height, so moving the standard height moves
    // the stamp too. The sum has to stay within -200 .. 2800.
    OBJ** stamp = addStamp(LongPoint{0, 0}, kZFocusManual, 2700);
    panel.open(0, 1);
    panel.setValue("UpLevel", 2.0f); // 2700 + 200 lies above the zero point
    // movePointZ follows UpLevel even before an action is sent. The sum 2700 + 200 = 2900 passes
    // the upper end of 2800, which the check answers with 1.
    EXPECT_EQ(camera::checkHeightRangeZStamp(panel.movePointZ()), 1);
    panel.myAction(camera::kZPanelOK);
    // The reply stays 0 after the refusal, which keeps the panel open so that the operator can
    // correct the value.
    EXPECT_EQ(panel.reply(), 0);
    EXPECT_EQ(alerts, std::vector<std::string>{"Height over."});
    // At 1.0 mm the sum is 2700 + 100 = 2800, exactly the upper end, and that is still accepted.
    panel.setValue("viewLevel", 1.0f);
    panel.myAction(camera::kZPanelScale);
    panel.myAction(camera::kZPanelOK);
    EXPECT_EQ(panel.reply(), 1);
    // Read after the accepted OK and before finish, so the step of one is shown to come from
    // finish.
    const short before = upeddata;
    long result = 0;
    EXPECT_EQ(panel.finish(1, &result), 1);
    EXPECT_EQ(result, 100);
    EXPECT_EQ(upeddata, before + 1);
    // The range's lower end counts too.
    obj::set<SInt16>(stamp, kObjZFocusHeight, -300);
    // -300 + 0 lies below the lower end of -200 and is refused; with a standard height of 200 the
    // sum is -100, which is inside.
    EXPECT_EQ(camera::checkHeightRangeZStamp(0), 1);
    EXPECT_EQ(camera::checkHeightRangeZStamp(200), 0);
}

TEST_F(ZAxisPanelTest, FactoryZeroSettingStoresTheNewZeroPoint) {
    int measured = 0;
    // The stub reports a new maximum on its second call alone, so bestPointZ can be filled at one
    // known moment.
    hooks::Hooks<camera::FocusBarHooks>::get().calcFocusLevel = [&](void*) { return ++measured == 2; };
    panel.open(0, 1);
    // Cancel without the keys cancels.
    panel.myAction(camera::kZPanelCancel);
    EXPECT_EQ(panel.reply(), 2);
    // Clears the plain Cancel. Otherwise the 0 expected below could not show that Cancel with both
    // keys held leaves the panel open.
    panel.setReply(0);

    // Both keys have to be down while myAction runs, because they turn Cancel into the entry to
    // the factory zero setting.
    input::inputState().keyPressed(kZAxisPanelControlKey);
    input::inputState().keyPressed(kZAxisPanelOptionKey);
    panel.myAction(camera::kZPanelCancel);
    input::inputState().reset();
    EXPECT_EQ(panel.reply(), 0);
    ASSERT_TRUE(panel.isAdjustmentMode());
    EXPECT_NEAR(panel.value("UpLevel"), 2.0f, 1e-4); // the stroke beyond the zero point
    // The scale now reaches 30.0 instead of 28.0, as it takes in the 2.0 mm of stroke beyond the
    // zero point.
    EXPECT_NEAR(panel.value("max"), 30.0f, 1e-4);
    EXPECT_EQ(panel.movePointZ(), 0);
    // The focus bar measures every third tick; its new maximum takes the level of the moment.
    panel.setValue("UpLevel", 1.5f);
    panel.myAction(camera::kZPanelSlider);
    // Six ticks at one measurement per three ticks give two measurements. The second is the stub's
    // maximum and stores the level of that moment, 1.5.
    for (int i = 0; i < 6; ++i) panel.idleTick();
    EXPECT_EQ(measured, 2);
    EXPECT_NEAR(panel.value("bestPointZ"), 1.5f, 1e-4);
    panel.myAction(camera::kZPanelOK);
    ASSERT_EQ(panel.reply(), 1);
    long result = 0;
    EXPECT_EQ(panel.finish(1, &result), 1);
    // The outcome of this mode goes into the zero point, so no height is handed back to the
    // caller.
    EXPECT_EQ(result, camera::kNoMovePoint);
    // 0.5 mm less stroke above the zero point: the zero point rises by 50.
    EXPECT_EQ(gZeroPointForDebug, kZeroPoint + 50);
}

TEST_F(ZAxisPanelTest, ReversedFactoryZeroSettingGivesTheSameZeroPointFromTheDisplay) {
    camera::writeSliderDirection(1);
    panel.open(0, 1);
    panel.enterFactoryZeroSetting();
    // The mirror now runs about a scale that ends at 30.0, so the slider stands at 30.0 - 2.0 =
    // 28.0 while the display shows 2.0.
    EXPECT_NEAR(panel.value("UpLevel"), 28.0f, 1e-4);
    EXPECT_NEAR(panel.value("viewLevel"), 2.0f, 1e-4);
    EXPECT_NEAR(panel.value("viewMin"), 30.0f, 1e-4);
    EXPECT_EQ(panel.movePointZ(), 0);
    // The display at 1.5 mm is the same setting as 1.5 on the normal scale.
    panel.setValue("viewLevel", 1.5f);
    panel.myAction(camera::kZPanelScale);
    // 30.0 - 1.5 = 28.5 on the slider. The height is (1.5 - 2.0) x 100 = -50, the same as in the
    // normal direction.
    EXPECT_NEAR(panel.value("UpLevel"), 28.5f, 1e-4);
    EXPECT_EQ(panel.movePointZ(), -50);
    panel.myAction(camera::kZPanelOK);
    EXPECT_EQ(panel.finish(panel.reply(), nullptr), 1);
    EXPECT_EQ(gZeroPointForDebug, kZeroPoint + 50);
}

TEST_F(ZAxisPanelTest, MenuAndHiddenButtons) {
    panel.open(0, 0);
    EXPECT_FALSE(panel.sliderChgButtonShown);
    panel.myAction(camera::kZPanelShowDirection);
    EXPECT_FALSE(panel.sliderChgButtonShown);
    input::inputState().keyPressed(kZAxisPanelOptionKey);
    panel.myAction(camera::kZPanelShowDirection);
    input::inputState().reset();
    EXPECT_TRUE(panel.sliderChgButtonShown);

    // Declining the question leaves the reply at 0, so the panel stays open. Accepting it gives 3,
    // which asks the caller for the standard height setting.
    alertAnswer = 0;
    panel.preOpenZeroSetting();
    EXPECT_EQ(panel.reply(), 0);
    alertAnswer = 1;
    panel.preOpenZeroSetting();
    EXPECT_EQ(panel.reply(), 3);
    EXPECT_EQ(alerts.back(), "You can set a standard height (zero point) for each inspection program. OK?");
    panel.selectMovementLimitSetting();
    EXPECT_EQ(panel.reply(), 4);
    panel.finish(0, nullptr);

    // The settings menu at its control: the standard height (asked first) or the movement limits.
    short chosen = 0;
    Point shownAt{};
    hooks::Hooks<ui::UiInputHooks>::Scoped menuScope;
    // Menu items count from 1 and 0 means that nothing was chosen. The stub reads chosen by
    // reference, so one hook serves the three passes.
    hooks::Hooks<ui::UiInputHooks>::get().popUpTextMenu = [&](const std::vector<std::string>& items, Point at,
                                                              short, bool) {
        EXPECT_EQ(items.size(), 2u);
        shownAt = at;
        return chosen;
    };
    for (short item : {short(0), short(1), short(2)}) {
        SCOPED_TRACE(item);
        chosen = item;
        panel.open(0, 0);
        // Point takes the vertical value first, so this is v = 40, h = 30. Item 1 also passes
        // through the question, which alertAnswer = 1 accepts.
        panel.myAction(camera::kZPanelSettingMenu, Point{40, 30});
        EXPECT_EQ(panel.reply(), item == 0 ? 0 : item == 1 ? 3 : 4);
        EXPECT_EQ(shownAt.h, 30);
        long result = 0;
        EXPECT_EQ(panel.finish(panel.reply(), &result), item == 0 ? 0 : item == 1 ? 3 : 4);
        EXPECT_EQ(result, camera::kNoMovePoint);
    }
}

TEST_F(ZAxisPanelTest, TheOperatorPicksAFocusGridCellOnTheMainWindow) {
    openLiveCamera();
    ASSERT_NE(gVDWorld, nullptr);
    Rect frame;
    GetPortBounds(gVDWorld, &frame);
    // The grid is laid over the pixels of the camera world, while the mouse moves in window
    // coordinates, where the live view has another place and may have another size.
    const FocusGrid g = focusGridOf(frame);
    const Rect tv{20, 20, 260, 340};
    panel.view.liveViewRect = [tv] { return tv; };
    // The mouse over the centre of cell (row 1, column 2) of the live view, then a click.
    const Rect cell = g.cell(1, 2);
    // Maps a world point into the live view by proportion. The view is 240 high and 320 wide, so
    // the world's centre lands at v = 20 + 120, h = 20 + 160. Multiplying before dividing keeps
    // the integer result precise.
    const auto onView = [&](short v, short h) {
        return Point{short(tv.top + (v - frame.top) * (tv.bottom - tv.top) / (frame.bottom - frame.top)),
                     short(tv.left + (h - frame.left) * (tv.right - tv.left) / (frame.right - frame.left))};
    };
    const Point over = onView(short((cell.top + cell.bottom) / 2), short((cell.left + cell.right) / 2));
    std::vector<std::string> sounds;
    bool inMain = true;
    auto& main = hooks::Hooks<camera::ZAxisPanelHooks>::get();
    main.PtInMainWin = [&](Point) { return inMain; };
    main.playSystemSound = [&](const char* name) { sounds.push_back(name); };
    int polls = 0;
    // The pump plays the operator while makeTargetMeshes waits: the mouse reaches the cell at the
    // second poll and the button goes down at the eighth.
    input::inputState().setPump([&] {
        ++polls;
        if (polls == 2) input::inputState().mouseMoved(over);
        if (polls == 8) input::inputState().buttonPressed(over);
    });
    // Row and column come back packed in one long, the row in the low 16 bits and the column above
    // it: 1 + 2 x 65536 = 131074 - 1.
    EXPECT_EQ(panel.makeTargetMeshes(), 1L | (2L << 16));
    EXPECT_EQ(sounds, (std::vector<std::string>{"Pop", "Tink"}));

    // A click outside the main window picks nothing.
    input::inputState().reset();
    inMain = false;
    polls = 0;
    input::inputState().setPump([&] {
        if (++polls == 3) input::inputState().buttonPressed(over);
    });
    EXPECT_EQ(panel.makeTargetMeshes(), -1);
}

// ---- the sweep on scripted level curves ---------------------------------------------------------

struct ZAxisPanelCurve {
    long peak = 900;
    long at = 0;
    std::vector<long> moves;
    camera::ZSweepIO io() {
        // The callbacks hold a pointer to this curve, so the curve must outlive the returned
        // ZSweepIO and stay where it is.
        camera::ZSweepIO s;
        s.moveTo = [this](long h) {
            at = h;
            moves.push_back(h);
        };
        s.measure = [this] { return level(at); };
        return s;
    }
    // The level is 10 at the peak and falls steadily on both sides, to 10 / (1 + 1) = 5 at a
    // distance of 200. With a single maximum, a sweep has no false peak to stop at.
    float level(long h) const { return 10.0f / (1.0f + float(std::labs(h - peak)) / 200.0f); }
};

TEST(ZAxisPanelSweep, StepsShrinkInOrderAndTheQuickSweepUsesTheFineOnes) {
    struct Case {
        int startLevel;
        long start;
        std::vector<long> steps;
    };
    // The start level is the position in the step list where the sweep begins: 0 uses 300, 100, 50
    // and 20, while 2 leaves out the coarse two.
    for (const Case& c : {Case{0, 0, {300, 100, 50, 20}}, Case{2, 600, {50, 20}}}) {
        SCOPED_TRACE(c.startLevel);
        ZAxisPanelCurve curve;
        // The curve has to stand at the start already, as the sweep is handed the start height and
        // its level as arguments.
        curve.at = c.start;
        const auto res =
            camera::runZSweep(curve.io(), c.start, -200, 2800, c.startLevel, curve.level(c.start));
        // The finest step is 20, so the height found may miss the peak by up to that much.
        EXPECT_LE(std::labs(res.best - 900), 20) << res.best;
        EXPECT_EQ(curve.at, res.best);
        // Each step size of the sweep first appears in order, and none is larger than its first
        // (moves onto a cut bound may be shorter).
        std::vector<long> seen;
        long from = c.start;
        for (long h : curve.moves) {
            const long step = std::labs(h - from);
            from = h;
            EXPECT_LE(step, c.steps.front());
            const bool isStep = std::find(std::begin(camera::kZSweepSteps), std::end(camera::kZSweepSteps),
                                          step) != std::end(camera::kZSweepSteps);
            // Records a step size at its first appearance and skips shortened moves. Comparing the
            // list with the expected one then proves the order from coarse to fine.
            if (isStep && std::find(seen.begin(), seen.end(), step) == seen.end()) seen.push_back(step);
        }
        EXPECT_EQ(seen, c.steps);
        EXPECT_EQ(res.entries.back().bestPointZ, res.best);
    }
}

TEST(ZAxisPanelSweep, ReadingsNeverAboveTheStartKeepTheStartAndAPressStops) {
    // Starting on the peak makes every other reading lower, so the sweep has to bring the camera
    // back to 900 and report that as the best.
    ZAxisPanelCurve curve;
    curve.at = 900;
    const auto still = camera::runZSweep(curve.io(), 900, -200, 2800, 0, curve.level(900));
    EXPECT_EQ(still.best, 900);
    EXPECT_EQ(curve.at, 900);
    EXPECT_FALSE(still.stopped);

    ZAxisPanelCurve pressed;
    auto io = pressed.io();
    int polls = 0;
    // The first three polls let the moves to 300, 600 and 900 through; the fourth asks for the
    // stop before another move is made.
    io.stopRequested = [&] { return ++polls > 3; };
    const auto stopped = camera::runZSweep(io, 0, -200, 2800, 0, pressed.level(0));
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(pressed.moves, (std::vector<long>{300, 600, 900}));
    EXPECT_EQ(stopped.position, 900);
    EXPECT_EQ(stopped.entries.size(), 3u);
}

// ---- on the simulator -----------------------------------------------------------------------------

std::string zAxisPanelSocket() {
    // The process id keeps parallel test runs apart, and the counter keeps the fixtures within one
    // process apart.
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-zpanel-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".sock"))
        .string();
}

class ZAxisPanelOnSimulator : public ZAxisPanelTest {
protected:
    void SetUp() override {
        ZAxisPanelTest::SetUp();
        // The stage comes first because the camera is built on a reference to it.
        stage = std::make_unique<sim::SimStage>(*board, sim::StagePoint{0, 0});
        sim::SimCameraOptions o;
        o.socketPath = socket;
        o.format = 2;
        camera = std::make_unique<sim::SimCamera>(*board, *stage, o);
        // The distance is read from the unit on demand, so each height command changes the
        // sharpness of the simulated picture. It is 0 at height 900 and signed on either side.
        camera->setFocusDistance([this] { return unit->height(kZAxis) - kFocusPlane; });
        prefs::write<SInt16>(kPrefVdcSetNeed, 1);
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
        // The stage is placed before the capture, so that the first picture shows this position.
        stage->place(sim::StagePoint{5000, 3000});
        ASSERT_EQ(capture(), 1);
    }
    void TearDown() override {
        // Teardown runs against the order of setup: the path closes while its simulated camera
        // still exists, and the camera goes before the stage it refers to.
        closeSimulatedCameraPath();
        camera.reset();
        stage.reset();
        ZAxisPanelTest::TearDown();
    }
    // The sweep from a height with the key that chooses its type held.
    void sweepFrom(long start, int key) {
        panel.open(start, 0);
        // Drops the move made by opening the panel, so that the sent heights belong to the sweep
        // alone.
        unit->clearCommands();
        input::inputState().keyPressed(key);
        panel.myAction(camera::kZPanelAutoFocus);
        input::inputState().reset();
    }

    static constexpr double kFocusPlane = 900;
    std::string socket = zAxisPanelSocket();
    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<sim::SimCamera> camera;
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
};

TEST_F(ZAxisPanelOnSimulator, TheSweepEndsAtTheFocusPlane) {
    sweepFrom(0, kZAxisPanelOptionKey);
    EXPECT_LE(std::labs(getCurrentMovePointZ() - 900), 20) << getCurrentMovePointZ();
    EXPECT_LE(std::abs(unit->height(kZAxis) - kFocusPlane), 20.0);
    ASSERT_FALSE(panel.sweepArray.empty());
    EXPECT_EQ(panel.sweepArray.back().bestPointZ, getCurrentMovePointZ());
    // The panel shows the height found, and OK returns it.
    EXPECT_EQ(panel.movePointZ(), getCurrentMovePointZ() / 10 * 10);
    long result = 0;
    panel.finish(1, &result);
    EXPECT_LE(std::labs(result - 900), 20);
}

TEST_F(ZAxisPanelOnSimulator, WithoutASelectionTheSweepMeasuresTheFocusTarget) {
    gSelObj = nullptr;
    // Emptied first, so that a rectangle with an area afterwards proves that the sweep chose the
    // focus target itself.
    gHS_FocusTargetRect = Rect{};
    panel.open(0, 0);
    panel.autoFocus();
    Rect frame;
    GetPortBounds(gVDWorld, &frame);
    const Rect shown = gHS_FocusTargetRect;
    EXPECT_LT(shown.left, shown.right);
    EXPECT_LT(shown.top, shown.bottom);
    EXPECT_GE(shown.top, frame.top);
    EXPECT_LE(shown.bottom, frame.bottom);
    EXPECT_LE(std::labs(getCurrentMovePointZ() - 900), 20) << getCurrentMovePointZ();
    panel.finish(0, nullptr);
}

TEST_F(ZAxisPanelOnSimulator, TheQuickSweepTakesOnlyTheFineSteps) {
    sweepFrom(600, kZAxisPanelShiftKey);
    EXPECT_LE(std::labs(getCurrentMovePointZ() - 900), 20) << getCurrentMovePointZ();
    const std::vector<long> sent = sentHeights();
    ASSERT_GE(sent.size(), 2u);
    // Steps are measured between successive heights, beginning at the height the panel opened on.
    // The limit of 50 therefore covers the first move and the final return to the best height as
    // well.
    long from = 600;
    bool fifty = false, twenty = false;
    for (long h : sent) {
        const long step = std::labs(h - from);
        EXPECT_LE(step, 50) << from << " -> " << h;
        fifty = fifty || step == 50;
        twenty = twenty || step == 20;
        from = h;
    }
    EXPECT_TRUE(fifty);
    EXPECT_TRUE(twenty);
    panel.finish(0, nullptr);
}

TEST_F(ZAxisPanelOnSimulator, ASweepFromTheSharpestHeightStaysThere) {
    // The start is the focus plane itself, so the readings around it are less sharp and the sweep
    // has to return to exactly 900.
    sweepFrom(900, kZAxisPanelOptionKey);
    EXPECT_EQ(getCurrentMovePointZ(), 900);
    ASSERT_FALSE(panel.sweepArray.empty());
    EXPECT_EQ(panel.sweepArray.back().bestPointZ, 900);
    panel.finish(0, nullptr);
}

TEST_F(ZAxisPanelOnSimulator, AMousePressEndsTheSweepWhereTheCameraStands) {
    int polls = 0;
    // The press arrives at the third poll, in the middle of the coarse moves, well before the
    // sweep could have reached its end.
    input::inputState().setPump([&] {
        if (++polls == 3) input::inputState().buttonPressed(Point{});
    });
    panel.open(0, 0);
    unit->clearCommands();
    panel.autoFocus(1);
    input::inputState().reset();
    const std::vector<long> sent = sentHeights();
    ASSERT_FALSE(sent.empty());
    EXPECT_LT(sent.size(), 3u);
    // After a press the camera stays at the last height sent instead of going back to the best
    // one, and each move made has its entry in sweepArray.
    EXPECT_EQ(getCurrentMovePointZ(), sent.back());
    EXPECT_EQ(panel.sweepArray.size(), sent.size());
    panel.finish(0, nullptr);
}

} // namespace
} // namespace q7n::test
