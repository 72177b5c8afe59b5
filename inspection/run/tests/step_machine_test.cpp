// The step machine on taught boards, with the real field order, moves, queues, judgement and end
// of the board on the simulated controller board and camera (an NG is a part missing from the
// board the camera shows): one field per tick and the end once, the pause and step-mode rules,
// pass-without-inspection, bad marks, a broken check, the view map, the progress on the run's
// message line and the bounds of the NG cell list.
#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "camera/doal_worlds.h"
#include "checks/matching/adjust_pos.h"
#include "checks/matching/change_pic.h"
#include "files/variation_menu.h"
#include "imaging/filters/red_world.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/cellaid/cell_aid_run.h"
#include "inspection/check_one.h"
#include "inspection/judge/dispatch.h"
#include "inspection/ng_pictures.h"
#include "inspection/run/step_machine.h"
#include "inspection/run/tests/taught_board.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "inspection/step_pictures.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "model/model.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/gport.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_services.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

constexpr UInt32 kStepNG = 0x8;
constexpr UInt32 kStepPassed = 0x2000000;
constexpr UInt32 kDeferred = 0x800000;

// The DOAL camera of these tests hears of each step picture as the robot layout's table would.
class DOALCamera : public inspection::StepPictureWatcher {
public:
    std::function<void()> raise;
    void setRoboTypeImage(OBJ**) override {
        if (raise) raise();
    }
};

class StepMachineTest : public TaughtBoardTest {
protected:
    q7n::test::CommandButtonsStandIn commandRow;
    DOALCamera doalCamera;
    void SetUp() override {
        TaughtBoardTest::SetUp();
        // The end of a board as the application's result display sees it.
        inspection::shellPort().showBoardEnd = [this](const inspection::BoardResult&) {
            calls.push_back("board end");
        };
        // A DOAL camera that asks for its check by picture again once the field is captured: the
        // mode is raised when the field's step picture is told, which follows the capture.
        doalCamera.raise = [this] {
            if (raiseDOALCheckTo != 0 && getHS_DOALCheckMode() == 1)
                setHS_DOALCheckMode(SInt32(raiseDOALCheckTo));
        };
        inspection::watchStepPictures(&doalCamera);
        // The main window takes an object without a frame into its NC placement.
        inspection::boardViewPort().doDcideNCRect = [this](WindowRef, OBJ** o) {
            placed.push_back(o);
            return Boolean(true);
        };
        commandRow.onPause = [this] { ++pauseLit; };
        commandRow.onCommandJob = [this] { return short(pauseLit ? 8 : 6); };
    }
    void TearDown() override {
        inspection::stopWatchingStepPictures(&doalCamera);
        if (layer) CGImageRelease(layer);
        setHS_DOALCheckMode(0);
        TaughtBoardTest::TearDown();
    }

    // A grid of n × n fields 1,000 stage units apart, `per` parts each, in row order, untaught;
    // each field's view rectangle is a 10-pixel square of the view map at (10 col, 10 row).
    std::vector<OBJ**> grid(int n, int per) {
        std::vector<OBJ**> v;
        for (int row = 0; row < n; ++row)
            for (int col = 0; col < n; ++col)
                for (int k = 0; k < per; ++k) {
                    const LongPoint at{kBoardField.h + 1000 * col, kBoardField.v + 1000 * row};
                    OBJ** o = part(at, per > 130 ? densePlace(k) : place(k));
                    (**o).viewRect = Rect{SInt16(10 * row), SInt16(10 * col), SInt16(10 * row + 10),
                                          SInt16(10 * col + 10)};
                    v.push_back(o);
                }
        return v;
    }
    // The grid with every part taught on its field.
    std::vector<OBJ**> taughtGrid(int n, int per) {
        std::vector<OBJ**> v = grid(n, per);
        teach();
        return v;
    }

    // One idle tick with the command; notes the objects it judged, in list order.
    bool tick(short command = 6) {
        if (!movesBeforeRun) movesBeforeRun = stage->moves().size();
        std::vector<std::pair<OBJ**, int>> before;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) before.emplace_back(o, judgements(o));
        const bool goesOn = checkingObj(nullptr, command);
        tickJudged.emplace_back();
        for (auto [o, n] : before)
            if (judgements(o) != n) tickJudged.back().push_back(o);
        return goesOn;
    }
    // Ticks until the run reports it has nothing more to do or the board has ended (at most limit
    // ticks).
    int runToEnd(int limit = 50) {
        int n = 0;
        while (n < limit) {
            ++n;
            if (!tick() || count("board end") != 0) break;
        }
        return n;
    }
    long count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }
    // The view map layer's pixel at view-map point (h, v), memory order.
    std::array<UInt8, 4> pixel(int h, int v) const {
        const auto* p = static_cast<const UInt8*>(cg::imagePixels(layer)) +
                        v * long(CGImageGetBytesPerRow(layer)) + h * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    bool layerBlank() const {
        for (int v = 0; v < 100; ++v)
            for (int h = 0; h < 100; ++h)
                for (UInt8 b : pixel(h, v))
                    if (b != 0) return false;
        return true;
    }
    // The main window's view map layer (layer 3).
    void makeLayer() {
        layer = createBitMapCGImage(100, 100);
        ASSERT_NE(layer, nullptr);
        auto& main = hooks::Hooks<qd::MainWindowHooks>::get();
        qd::gMainWindowViews = {{3, reinterpret_cast<MainMyView*>(&viewAnchor)}};
        main.viewImage = [this](MainMyView*) { return layer; };
    }

    hooks::Hooks<files::VariationShellHooks>::Scoped selectionScope;
    hooks::Hooks<inspection::ShellPort>::Scoped shellScope;
    hooks::Hooks<machine::ShellHooks>::Scoped uiShellScope;
    hooks::Hooks<qd::MainWindowHooks>::Scoped mainWindowScope;
    q7n::test::ScopedValue<std::vector<qd::MainWindowView>> mainViewsScope{qd::gMainWindowViews,
                                                                           qd::gMainWindowViews};
    hooks::Hooks<ui::AlertServices>::Scoped alertScope;
    ScopedValue<SInt16> contFlag{runContFlag, 0};
    // The view map of the main window: (0, 0, 100, 100) inside its frame.
    ScopedValue<Rect> mapFrame{dropsPicFrame, Rect{-1, -1, 101, 101}};
    ScopedValue<SInt16> tries{gTryCount, 0};
    ScopedValue<SInt16> retrying{gNowReTry, 0};
    ScopedValue<SInt32> loops{gLoopCapture, 0};
    ScopedValue<SInt32> brevander{gBrevanderblockRunCount, 0};
    ScopedValue<SInt32> gainIndex{gFwGainIndex, 0};
    ScopedValue<long> pendProm{gPendProm, 0};
    ScopedValue<SInt32> hiSpeed{myConfig[kConfigHiSpeed], 0};
    ScopedValue<SInt32> retriesAllowed{myConfig[3], 0};
    ScopedValue<GWorldPtr> boardWorld{gWorld, nullptr};
    ScopedValue<GWorldPtr> liveWorld{gVDWorld, nullptr};

    test::ScopedValue<SInt32> runMode{gRunMode, 0};
    int pauseLit = 0;
    long raiseDOALCheckTo = 0;
    ScopedValue<OBJ**> selected{gSelObj, nullptr};
    std::vector<std::string> calls;
    // The stage's moves before the first tick: the teaching's.
    std::optional<std::size_t> movesBeforeRun;
    // The fields the run captured, in order: the capture of a field follows the stage's move onto
    // it, so each move since the first tick onto a taught field names it (the end of the board
    // moves the stage elsewhere).
    std::vector<LongPoint> fields() const {
        std::vector<LongPoint> v;
        const std::vector<sim::StageMove> moves = stage->moves();
        for (std::size_t i = movesBeforeRun.value_or(moves.size()); i < moves.size(); ++i)
            if (const LongPoint f = fieldAtStage(moves[i].to); f.h != -1 || f.v != -1) v.push_back(f);
        return v;
    }
    std::vector<OBJ**> placed;
    std::vector<std::vector<OBJ**>> tickJudged;
    CGImageRef layer = nullptr;
    int viewAnchor = 0;
};

TEST_F(StepMachineTest, EachTickInspectsOneFieldThenTheQueuesRunInOrderAndTheBoardEndsOnce) {
    const std::vector<OBJ**> objs = taughtGrid(3, 2);
    gTryCount = 1;
    const int ticks = runToEnd();

    EXPECT_EQ(ticks, 9);
    const std::vector<LongPoint> captured = fields();
    ASSERT_EQ(captured.size(), 9u);
    // In row order, as the board lists them.
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(captured[i].h - captured[0].h, SInt32(1000 * (i % 3))) << i;
        EXPECT_EQ(captured[i].v - captured[0].v, SInt32(1000 * (i / 3))) << i;
        // One field per call: both objects of the field and nothing else.
        ASSERT_EQ(tickJudged[i].size(), 2u) << i;
        EXPECT_EQ(tickJudged[i][0], objs[2 * i]);
        EXPECT_EQ(tickJudged[i][1], objs[2 * i + 1]);
    }
    for (OBJ** o : objs) {
        EXPECT_EQ(+(**o).inspected, 1);
        EXPECT_FALSE(isNG(o)) << "the taught board is good";
    }
    // After the last field the queues find nothing and the board ends once, in the last tick.
    EXPECT_EQ(count("board end"), 1);
    EXPECT_EQ(calls.back(), "board end");
    EXPECT_EQ(gBrevanderblockRunCount, 1);
    EXPECT_EQ(gRechekStart10, 1);
}

TEST_F(StepMachineTest, AQueueThatReopensAnObjectKeepsTheRunGoingUntilItIsInspected) {
    const std::vector<OBJ**> objs = taughtGrid(2, 1);
    // The board has a Z-focus object: arming left the first one finished and deferred to the
    // Z-focus queue.
    ScopedValue<SInt32> zFocusObjects{gzFocusCount, 1};
    (**objs[0]).inspected = 1;
    (**objs[0]).flags |= kDeferred;
    obj::set<UInt8>(objs[0], kObjZFocusFlag, 1);
    const int ticks = runToEnd();

    // The three other fields, then the deferred one, which ends the board.
    EXPECT_EQ(ticks, 4);
    const std::vector<LongPoint> captured = fields();
    ASSERT_EQ(captured.size(), 4u);
    EXPECT_EQ(captured[3].h, SInt32((**objs[0]).moveX));
    EXPECT_EQ(captured[3].v, SInt32((**objs[0]).moveY));
    ASSERT_EQ(tickJudged.size(), 4u);
    EXPECT_EQ(tickJudged[3], std::vector<OBJ**>{objs[0]}) << "the Z-focus queue took it back";
    EXPECT_EQ(judgements(objs[0]), 1);
    EXPECT_EQ(+(**objs[0]).inspected, 1);
    EXPECT_EQ(count("board end"), 1);
}

TEST_F(StepMachineTest, AnObjectItsCheckLeavesUnfinishedKeepsTheBoardOpen) {
    const std::vector<OBJ**> objs = grid(2, 1);
    // A placement point without a frame yet: its check hands it to the NC placement and leaves it
    // unfinished.
    (**objs[2]).rect = Rect{0, 0, 0, 0};
    teach();
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(tick()) << i;
    EXPECT_EQ(+(**objs[2]).inspected, 0);
    EXPECT_EQ(count("board end"), 0);
    EXPECT_GE(std::count(placed.begin(), placed.end(), objs[2]), 2) << "its field is taken again";
    for (OBJ** o : {objs[0], objs[1]}) EXPECT_EQ(+(**o).inspected, 1);
}

TEST_F(StepMachineTest, PauseEndsTheBoardOnlyWhenNothingIsLeft) {
    const std::vector<OBJ**> objs = taughtGrid(2, 1);
    for (OBJ** o : objs) (**o).inspected = 1;
    tick(8);
    EXPECT_EQ(count("board end"), 1);
    EXPECT_EQ(fields().size(), 0u);

    // With an object left the paused tick inspects it instead.
    calls.clear();
    (**objs[3]).inspected = 0;
    tick(8);
    ASSERT_EQ(fields().size(), 1u);
    EXPECT_EQ(tickJudged.back(), std::vector<OBJ**>{objs[3]});
}

TEST_F(StepMachineTest, PassWithoutInspectionFinishesEveryVisibleObjectUnjudged) {
    const std::vector<OBJ**> objs = grid(2, 2);
    (**objs[1]).flags |= 0x1; // hidden
    (**objs[2]).score = 77;
    prefs::write<SInt16>(1686, 0x5);
    prefs::write<SInt16>(874, 3);
    prefs::write<SInt16>(1574, 2);

    tick();
    for (OBJ** o : objs) EXPECT_EQ(judgements(o), 0);
    EXPECT_TRUE(fields().empty());
    for (std::size_t i = 0; i < objs.size(); ++i) {
        if (i == 1) {
            EXPECT_EQ(+(**objs[i]).inspected, 0);
            EXPECT_EQ(+(**objs[i]).flags & kStepPassed, 0u);
            continue;
        }
        EXPECT_EQ(+(**objs[i]).inspected, 1) << i;
        EXPECT_EQ(UInt16((**objs[i]).ngCode), 0xFFFF) << i;
        EXPECT_NE(+(**objs[i]).flags & kStepPassed, 0u) << i;
        EXPECT_EQ(+(**objs[i]).score, 0) << i;
    }
    EXPECT_EQ(prefs::read<SInt16>(874), 0);
    EXPECT_EQ(prefs::read<SInt16>(1574), 0);
    EXPECT_EQ(count("board end"), 1);
}

TEST_F(StepMachineTest, StepModeAtNGPausesWithTheObjectSelected) {
    const std::vector<OBJ**> objs = taughtGrid(2, 2);
    showBoard({objs[3]});
    runMode.set(1);
    prefs::write<SInt16>(128, 0);

    EXPECT_TRUE(tick());
    EXPECT_EQ(pauseLit, 0);
    EXPECT_FALSE(tick());
    EXPECT_EQ(gSelObj, objs[3]);
    EXPECT_TRUE((**objs[3]).flags & kObjFlagSelected);
    EXPECT_EQ(pauseLit, 1);
    // The operator goes on: the rest of the board is inspected and it ends.
    runMode.set(0);
    runToEnd();
    EXPECT_EQ(count("board end"), 1);
    for (OBJ** o : objs) EXPECT_EQ(+(**o).inspected, 1);
    for (OBJ** o : objs) EXPECT_EQ(isNG(o), o == objs[3]);
}

TEST_F(StepMachineTest, StepModePerFieldPausesAfterEveryFieldAndKeepsTheBoardOpen) {
    const std::vector<OBJ**> objs = taughtGrid(2, 1);
    runMode.set(1);
    prefs::write<SInt16>(128, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(tick()) << i;
        EXPECT_EQ(pauseLit, i + 1);
    }
    EXPECT_EQ(fields().size(), 4u);
    // Everything is inspected but the last field's tick did not end the board; the tick after
    // the operator goes on does.
    for (OBJ** o : objs) EXPECT_EQ(+(**o).inspected, 1);
    EXPECT_EQ(count("board end"), 0);
    tick();
    EXPECT_EQ(count("board end"), 1);
}

TEST_F(StepMachineTest, TheViewMapShowsRedOverTheNGFieldAndBlueOverTheOthers) {
    const std::vector<OBJ**> objs = taughtGrid(3, 1);
    showBoard({objs[4]});
    makeLayer();
    // The last field but one: the run keeps its view rectangle (the end of the board clears it).
    for (int i = 0; i < 8; ++i) tick();
    EXPECT_EQ(lastViewCellRect.top, 20);
    EXPECT_EQ(lastViewCellRect.left, 10);
    runToEnd();
    // The layer's y runs upward from its bottom edge; turned, each field lands where the view map
    // shows it.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const auto p = pixel(10 * col + 5, 10 * row + 5);
            const bool ng = row == 1 && col == 1;
            EXPECT_GT(p[0], 0) << row << "," << col;
            EXPECT_EQ(p[1] > 0, ng) << row << "," << col;
            EXPECT_EQ(p[3] > 0, !ng) << row << "," << col;
        }
    // Outside every field nothing is drawn.
    EXPECT_EQ(pixel(60, 20)[0], 0);
}

TEST_F(StepMachineTest, EachFieldShowsTheBoardsProgressOnTheRunsMessageLine) {
    // The run's message line is what the headless application writes out: a run without a display
    // shows its progress there, field by field, before the result line of the board's end.
    const std::vector<OBJ**> objs = taughtGrid(2, 2);
    showBoard({objs[3]});
    std::vector<std::string> lines;
    inspection::shellPort().runMessageLine = [&](const char* text) { lines.emplace_back(text); };
    runToEnd();
    ASSERT_EQ(fields().size(), 4u);
    const char* const afterField[] = {"2 of 8 objects  NG:0 ", "4 of 8 objects  NG:1 ",
                                      "6 of 8 objects  NG:1 ", "8 of 8 objects  NG:1 "};
    ASSERT_GT(lines.size(), std::size(afterField));
    for (std::size_t i = 0; i < std::size(afterField); ++i)
        EXPECT_EQ(lines[i].rfind(afterField[i], 0), 0u) << lines[i];
    EXPECT_EQ(lines[std::size(afterField)].rfind("TTL 8 NG 1 ", 0), 0u) << lines[std::size(afterField)];
}

TEST_F(StepMachineTest, TheRepeatPassOverTheNGObjectsIsCountedUnderItsOwnName) {
    // One retry: after the four fields the NG object is judged again. Its pass counts its own
    // objects, so the board's count does not seem to fall back, and every line gives the mean
    // judgement time in milliseconds.
    const std::vector<OBJ**> objs = taughtGrid(2, 2);
    showBoard({objs[3]});
    gTryCount = 1;
    std::vector<std::string> lines;
    inspection::shellPort().runMessageLine = [&](const char* text) { lines.emplace_back(text); };
    runToEnd();
    const char* const expected[] = {"2 of 8 objects  NG:0 ",           "4 of 8 objects  NG:1 ",
                                    "6 of 8 objects  NG:1 ",           "8 of 8 objects  NG:1 ",
                                    "NG objects again: 1 of 1  NG:1 ", "TTL 8 NG 1 "};
    ASSERT_GE(lines.size(), std::size(expected)) << ::testing::PrintToString(lines);
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
        if (i + 1 < std::size(expected)) {
            EXPECT_NE(lines[i].find(" ms per object "), std::string::npos) << lines[i];
        }
    }
}

TEST_F(StepMachineTest, HighSpeedModeDrawsNoViewMapAndNoProgress) {
    taughtGrid(2, 1);
    makeLayer();
    std::vector<std::string> lines;
    inspection::shellPort().runMessageLine = [&](const char* text) { lines.emplace_back(text); };
    myConfig[kConfigHiSpeed] = 1;
    runToEnd();
    EXPECT_EQ(fields().size(), 4u);
    EXPECT_TRUE(layerBlank());
    // Nor is the progress shown field by field: the message line holds only the board's end.
    for (const std::string& l : lines) EXPECT_EQ(l.find(" objects "), std::string::npos) << l;
}

TEST_F(StepMachineTest, TheFullAutomaticRepositionPanelKeepsTheStepsOutOfTheFastMode) {
    taughtGrid(3, 1);
    myConfig[kConfigHiSpeed] = 1;
    ScopedValue panelOpen(matching::gFullAutoRePosOpen, false);
    // One field per tick, the panel opened and closed between them; the fast mode the tick set
    // before its capture holds until the board ends. (A fast tick may send the stage on to the
    // next field as well.)
    struct Case {
        bool panelOpen;
        SInt32 fastMode;
    };
    std::size_t ticks = 0;
    for (const Case& c : {Case{false, 1}, Case{true, 0}, Case{false, 1}}) {
        panelOpen.set(c.panelOpen);
        tick();
        ASSERT_GE(fields().size(), ++ticks) << c.panelOpen;
        EXPECT_EQ(turboSw, c.fastMode) << c.panelOpen;
    }
}

TEST_F(StepMachineTest, ABrokenCheckStopsTheRunAndLeavesTheRestOfTheField) {
    const std::vector<OBJ**> objs = taughtGrid(2, 3);
    // The second part's frame lies below the captured world: its check breaks off.
    OffsetRect(&(**objs[1]).rect, 0, 300);
    runContFlag = 1;
    // The move to the next field starts before the field is judged.
    myConfig[kConfigHiSpeed] = 1;
    const std::size_t movesBefore = stage->moves().size();
    EXPECT_FALSE(tick());
    // The move sent ahead without waiting reaches the stage's controller in its own time.
    ASSERT_TRUE(stage->waitForMoves(movesBefore + 2, std::chrono::seconds(10)));
    const std::vector<sim::StageMove> moves = stage->moves();
    EXPECT_EQ(moves[movesBefore + 1].to, stageAtField(LongPoint{(**objs[3]).moveX, (**objs[3]).moveY}))
        << "the next field's move was under way";
    EXPECT_EQ(runContFlag, 0);
    EXPECT_EQ(gPendProm, 0) << "the move started ahead is not awaited";
    EXPECT_EQ(tickJudged.back(), std::vector<OBJ**>{objs[0]});
    EXPECT_EQ(+(**objs[0]).inspected, 1);
    EXPECT_EQ(+(**objs[1]).inspected, 0);
    EXPECT_EQ(+(**objs[2]).inspected, 0);
    EXPECT_EQ(count("board end"), 0);
}

TEST_F(StepMachineTest, BadMarksSkipTheirBlockOrTheObjectsTheyEncloseWithoutCountingAnNG) {
    // A bad mark (kind 8) in block 3 after the first object of the first field, and a local bad
    // mark (kind 15) over two objects of its field that come after it, one outside it.
    const std::vector<OBJ**> objs = grid(2, 4);
    (**objs[1]).kind = 8;
    (**objs[1]).blockNo = 3;
    (**objs[4]).kind = 15;
    (**objs[4]).rect = Rect{20, 20, 60, 60};
    (**objs[4]).rect2 = Rect{-20, -20, 20, 20}; // it encloses its whole frame
    (**objs[5]).rect = Rect{30, 30, 40, 40};
    (**objs[6]).rect = Rect{40, 40, 50, 50};
    (**objs[7]).rect = Rect{50, 50, 70, 70};
    teach();
    // Both marks are painted on this board where they were taught clear.
    showBoard({objs[1], objs[4]});
    makeLayer();
    // The two fields of the marks; the end of the board shows the marks found as NG again.
    tick();
    tick();

    EXPECT_NE((**objs[1]).blockFlags & kObjBlockSkipped, 0) << "its block is skipped";
    for (OBJ** mark : {objs[1], objs[4]}) {
        EXPECT_EQ(+(**mark).flags & kStepNG, 0u);
        EXPECT_EQ(+(**mark).ngCode, 0);
        EXPECT_NE((**mark).flags204 & 0x10, 0);
    }
    for (OBJ** inside : {objs[5], objs[6]}) {
        EXPECT_EQ(judgements(inside), 0);
        EXPECT_EQ(+(**inside).ngCode, 255);
        EXPECT_EQ(+(**inside).inspected, 1);
    }
    EXPECT_EQ(judgements(objs[7]), 1);
    runToEnd();
    // The bad mark's field does not count as NG on the view map.
    EXPECT_GT(pixel(5, 5)[3], 0);
    EXPECT_EQ(pixel(5, 5)[1], 0);
}

// An NG target-frame judge is no NG of its field: switched on, the frames of its group skip the
// objects they enclose; switched off, its group's block is skipped. An NG target frame is an
// ordinary NG.
TEST_F(StepMachineTest, AnNGTargetFrameJudgeSkipsWhatItsGroupMarksAndAnNGFrameCounts) {
    struct Case {
        const char* name;
        SInt16 kind;   // of the NG object, after the first object of the first field
        UInt8 frameOn; // its switch: 1 frames, 0 block
        // A frame judges nothing of its own: it is NG as the last member of an object group
        // whose other member, the first part of the field, is missing. A judge is NG by its own
        // picture: it is missing.
        bool lastOfNGGroup;
        bool skipped; // it leaves no NG
        bool blockSkips;
        bool enclosedJudged;
    };
    const Case cases[] = {
        {"judge, frames", kKindB_NB, 1, false, true, 0, false},
        {"judge, block", kKindB_NB, 0, false, true, 1, true},
        {"frame", kKindB_FM, 1, true, false, 0, true},
    };
    for (const Case& c : cases) {
        model::resetProgramState();
        calls.clear();
        // The second field holds a frame of group 3 over the object after it. Kinds, groups and
        // frames are set before teaching, as the program is made before it is taught.
        const std::vector<OBJ**> objs = grid(2, 2);
        OBJ** marked = objs[1];
        OBJ** frame = objs[2];
        OBJ** enclosed = objs[3];
        (**marked).kind = c.kind;
        obj::set<SInt16>(marked, kObjBadBlockLink, 3);
        obj::set<UInt8>(marked, kObjBadBlockLinkKept, c.frameOn);
        if (c.lastOfNGGroup)
            for (OBJ** m : {objs[0], marked}) {
                (**m).groupNo = 1;
                (**m).groupSubNo = 1;
            }
        (**frame).kind = kKindB_FM;
        // Around its own place and the enclosed object's, inside the board world.
        const Rect around = place(1);
        (**frame).rect = Rect{SInt16((**frame).rect.top - 2), SInt16((**frame).rect.left - 2),
                              SInt16(around.bottom + 2), SInt16(around.right + 2)};
        ASSERT_TRUE(RectInRect(&(**enclosed).rect, &(**frame).rect)) << c.name;
        obj::set<SInt16>(frame, kObjBadBlockLink, 3);
        obj::set<UInt8>(frame, kObjBadBlockLinkKept, 1);
        teach();
        // An object of block 3 out of the run shows whether the block was skipped.
        OBJ** ofBlock = newObj();
        (**ofBlock).blockNo = 3;
        (**ofBlock).flags |= kObjFlagHidden;
        showBoard({c.lastOfNGGroup ? objs[0] : marked});
        // One field per tick: the first field, then the frame's.
        tick();
        tick();

        EXPECT_EQ(((**marked).flags & kStepNG) == 0, c.skipped) << c.name;
        EXPECT_EQ(((**marked).flags204 & 0x10) != 0, c.skipped) << c.name;
        EXPECT_EQ(((**ofBlock).blockFlags & kObjBlockSkipped) != 0, c.blockSkips) << c.name;
        EXPECT_EQ(judgements(enclosed), c.enclosedJudged ? 1 : 0) << c.name;
        EXPECT_EQ(+(**enclosed).inspected, 1) << c.name;
        if (!c.enclosedJudged) {
            EXPECT_EQ(+(**enclosed).ngCode, 255) << c.name;
        }
    }
}

TEST_F(StepMachineTest, TheNGCellListHoldsAtMost255ObjectsAndItsNullEnd) {
    const std::vector<OBJ**> objs = taughtGrid(1, 300);
    showBoard(std::set<OBJ**>(objs.begin(), objs.end()));
    prefs::write<UInt8>(846, 0x2);
    tick();
    EXPECT_EQ(ngCellCount(), kNGCellListMax);
    EXPECT_EQ(ngCellList()[0], objs[0]);
    EXPECT_EQ(ngCellList()[kNGCellListMax - 1], objs[kNGCellListMax - 1]);
    EXPECT_EQ(ngCellList()[kNGCellListMax], nullptr);
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

TEST_F(StepMachineTest, AnNGPictureIsAttachedOnlyWhenRetriesAreOffOrTheRepeatPassRuns) {
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, 32, 32};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), 0);
    struct Case {
        SInt32 retries;
        SInt16 repeating;
        bool attached;
    };
    const Case cases[] = {{0, 0, true}, {0, 1, true}, {2, 0, false}, {2, 1, true}};
    for (const Case& c : cases) {
        OBJ** o = newObj();
        (**o).rect = Rect{4, 4, 20, 20};
        myConfig[3] = c.retries;
        gNowReTry = c.repeating;
        EXPECT_TRUE(registErrorPic(o, world)) << c.retries << "," << c.repeating;
        EXPECT_EQ((**o).errPic != 0, c.attached) << c.retries << "," << c.repeating;
        // The unconditional form always attaches.
        OBJ** p = newObj();
        (**p).rect = Rect{4, 4, 20, 20};
        EXPECT_TRUE(registErrorPic2(p, world));
        EXPECT_NE((**p).errPic, 0u);
    }
    DisposeGWorld(world);
}

TEST_F(StepMachineTest, TheOneObjectCheckJudgesInTheLiveFrameOrTheObjectsZoomedWorld) {
    GWorldPtr live = reinterpret_cast<GWorldPtr>(0x1000), board = reinterpret_cast<GWorldPtr>(0x2000),
              redLive = reinterpret_cast<GWorldPtr>(0x3000), redBoard = reinterpret_cast<GWorldPtr>(0x4000);
    struct Case {
        GWorldPtr boardWorld;
        bool zoomedObject, redInUse;
        GWorldPtr expected;
    };
    const Case cases[] = {
        {live, true, false, live},      // the board world is the live frame: judged there
        {board, true, false, live},     // a zoomed object in the zoomed picture
        {board, false, false, board},   // an unzoomed one in the board world
        {board, true, true, redLive},   // with the red copies in use, in theirs
        {board, false, true, redBoard}, //
    };
    // Stand-ins for the camera's worlds, given back before the camera closes.
    ScopedValue<GWorldPtr> liveFrame{gVDWorld, live};
    ScopedValue<GWorldPtr> boardFrame{gWorld, nullptr};
    ScopedValue<GWorldPtr> liveRed{gVDWorld2, redLive};
    ScopedValue<GWorldPtr> boardRed{gWorld2, redBoard};
    ScopedValue<GWorldPtr> red{gRedWorldPtr, nullptr};
    OBJ** o = newObj();
    for (const Case& c : cases) {
        gWorld = c.boardWorld;
        gRedWorldPtr = c.redInUse ? redBoard : nullptr;
        if (c.zoomedObject)
            (**o).flags |= kObjFlagZoomed;
        else
            (**o).flags &= ~kObjFlagZoomed;
        GWorldPtr seen = nullptr;
        inspection::judgeHooks().checkObjOneInWorld = [&](WindowRef, GWorldPtr w, OBJ**) {
            seen = w;
            return Boolean(true);
        };
        EXPECT_EQ(checkObjOne(o), 1);
        EXPECT_EQ(seen, c.expected);
    }
    inspection::judgeHooks().checkObjOneInWorld = [](WindowRef, GWorldPtr, OBJ**) { return Boolean(false); };
    EXPECT_EQ(checkObjOne(o), 0);
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

TEST_F(StepMachineTest, AFieldAlmostWhollyNGUnderTheDOALCheckIsJudgedOnceMoreInTheSameTick) {
    struct Case {
        long mode; // the DOAL check mode the checks left
        long ng;   // NG objects of the five
        std::size_t judgements;
        long modeAfter;
    };
    // Above 0.8 with mode 2 or more: a second pass, one only; with a lower mode it is set to 0;
    // at 0.8 nothing happens.
    const Case cases[] = {{2, 5, 10, 2}, {3, 5, 10, 2}, {1, 5, 5, 0}, {2, 4, 5, 2}};
    prefs::write<SInt16>(1726, 0x20);
    // The step sets the camera's check mode to 1 at the start of the tick; the camera raises it
    // again once the field is captured.
    for (const Case& c : cases) {
        model::resetProgramState();
        const std::vector<OBJ**> objs = taughtGrid(1, 5);
        showBoard(std::set<OBJ**>(objs.begin(), objs.begin() + c.ng));
        raiseDOALCheckTo = c.mode;
        setHS_DOALCheckMode(SInt32(c.mode));
        tick();
        long judgedNow = 0;
        for (OBJ** o : objs) judgedNow += judgements(o);
        EXPECT_EQ(std::size_t(judgedNow), c.judgements) << c.mode << "," << c.ng;
        EXPECT_EQ(getHS_DOALCheckMode(), c.modeAfter) << c.mode << "," << c.ng;
        for (OBJ** o : objs) EXPECT_EQ(+(**o).inspected, 1);
    }
    setHS_DOALCheckMode(0);
}

TEST_F(StepMachineTest, LoopCaptureTakesAnNGFieldAgainUntilItsCountIsSpent) {
    const std::vector<OBJ**> objs = taughtGrid(2, 2);
    (**objs[1]).kind = 204; // a code-reading object is not judged again in a loop pass
    showBoard({objs[0]});
    gNowReTry = 1;
    gLoopCapture = 2;
    tick();
    // The first capture and two more of the same field.
    const std::vector<LongPoint> captured = fields();
    ASSERT_EQ(captured.size(), 3u);
    for (const LongPoint& f : captured) {
        EXPECT_EQ(f.h, SInt32((**objs[0]).moveX));
        EXPECT_EQ(f.v, SInt32((**objs[0]).moveY));
    }
    EXPECT_EQ(judgements(objs[0]), 3);
    EXPECT_EQ(judgements(objs[1]), 0);
    EXPECT_NE((**objs[1]).flags & kStepNG, 0u);
    // The last pass leaves its verdict.
    EXPECT_NE((**objs[0]).flags & kStepNG, 0u);
    EXPECT_EQ(+(**objs[0]).inspected, 1);
    EXPECT_EQ(gRechekStart10, 1);
}

TEST_F(StepMachineTest, AFieldTooOftenNGAsksItsCellAidToRetryByTemplateOrPicture) {
    struct Case {
        SInt16 mode;   // retry preference: bit 0 retry, bit 1 by picture offset
        SInt16 tries;  // retries allowed this board
        SInt16 repeat; // the run is repeating the field
        long ng;       // NG parts of the four
        UInt32 raised; // the cell aid's retry bits after the field
    } cases[] = {
        {1, 1, 0, 1, 8},  // 1 of 5 judged: above the 10 % threshold
        {3, 1, 0, 1, 24}, // and by picture offset
        {0, 1, 0, 4, 0},  // retry switched off
        {3, 0, 0, 4, 0},  // no retries allowed
        {3, 1, 1, 4, 0},  // the repeat itself asks nothing more
        {3, 1, 0, 0, 0},  // a good field
    };
    for (const Case& c : cases) {
        model::resetProgramState();
        prefs::write<SInt16>(2034, c.mode);
        prefs::write<SInt16>(2038, 10);
        gTryCount = c.tries;
        gNowReTry = c.repeat;
        const std::vector<OBJ**> objs = grid(1, 5);
        // The field's cell aid over the whole field: its first judgement teaches it.
        OBJ** aid = objs[0];
        (**aid).kind = 6;
        (**aid).rect = Rect{60, 60, 220, 300};
        ASSERT_TRUE(newUniversalHandleTypes(aid, kCellAid2TypeUniversal));
        teach();
        showBoard(std::set<OBJ**>(objs.begin() + 1, objs.begin() + 1 + c.ng));
        tick();
        ASSERT_NE(cellaid::attachedList(aid), nullptr);
        EXPECT_EQ(UInt32(*cellAidRetryFlags(aid)) & 24u, c.raised) << c.mode << "," << c.tries << "," << c.ng;
        disposeCellAidLists(getHeadObj());
    }
}

} // namespace
} // namespace q7n::test
