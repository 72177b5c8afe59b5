// The mask, rectangle and details panel driven headless by tag on nodes that learned from
// generated boards: the layouts by learned width, the details edits with their delayed
// recalculation on a fake clock, Cancel giving back the node as it was, and OK writing back the
// rectangles and the mask.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>

#include <cstring>
#include <functional>
#include <vector>

#include "checks/learndiff/learndiff_calc.h"
#include "checks/learndiff/learndiff_node.h"
#include "checks/learndiff/learndiff_update.h"
#include "checks/learndiff/panels/learndiff_edit_view.h"
#include "checks/learndiff/panels/learndiff_mask_panel.h"
#include "checks/learndiff/tests/ep_board_images.h"
#include "checks/matching/pool_jobs.h"
#include "imaging/pixels/pixels.h"
#include "imaging/quartz/port_painter.h"
#include "platform/system/run_loop.h"
#include "tests/support/test_support.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::learndiff {
namespace {

// The default board size. A stored width of 160 is within both layout limits, so nodes learned at
// this size open the small window.
constexpr short kW = 160;
constexpr short kH = 120;

// The pixel bytes of a world, row by row (nothing for none).
std::vector<UInt8> worldBytes(GWorldPtr world) {
    // The bytes are copied out, so the result stays valid after the world is unlocked or changed.
    // No world gives an empty vector: two missing worlds compare equal, a missing and a present
    // one do not.
    std::vector<UInt8> bytes;
    if (!world) return bytes;
    PixMapHandle pm = GetGWorldPixMap(world);
    const Rect b = (**pm).bounds;
    // The top two bits of a PixMap's rowBytes are flags, not length, and must be masked off before
    // the value can serve as the row stride.
    const long rowBytes = (**pm).rowBytes & 0x3FFF;
    // Only the visible part of a row is taken, because the stride may be longer and padding bytes
    // would make equal images differ. With 32-bit pixels a row 160 wide gives 160 * 32 / 8 = 640
    // bytes.
    const long used = long(b.right - b.left) * (**pm).pixelSize / 8;
    for (int v = 0; v < b.bottom - b.top; ++v) {
        const auto* row = reinterpret_cast<const UInt8*>((**pm).baseAddr) + v * rowBytes;
        bytes.insert(bytes.end(), row, row + used);
    }
    return bytes;
}

// Everything of a node that the details panel may change.
struct NodeState {
    float limit[3];
    UInt8 weight[3];
    UInt16 total;
    std::vector<UInt8> learned, target, difference, difference2;

    // The four worlds are read between one lock and its unlock, and worldBytes copies them, so two
    // snapshots of the same node can be compared later. Taking a snapshot leaves the limits,
    // weights and pixels as they are.
    explicit NodeState(ULearnDiff& n) {
        n.GetRGBLimit(&limit[0], &limit[1], &limit[2]);
        n.GetRGBWeight(&weight[0], &weight[1], &weight[2]);
        total = n.GetRGBWeightTotal();
        n.ShareMemLockImages();
        learned = worldBytes(n.GetLearnedGWorld());
        target = worldBytes(n.GetTargetGWorld());
        difference = worldBytes(n.GetDifferenceGWorld());
        difference2 = worldBytes(n.GetDifferenceGWorld2());
        n.ShareMemUnlockImages();
    }
    // Limits are compared by their bits and not within a tolerance, so a value that was merely
    // recomputed to nearly the same number counts as a change. The vectors compare their lengths
    // too, so an image of another size is also unequal.
    bool operator==(const NodeState& o) const {
        return std::memcmp(limit, o.limit, sizeof limit) == 0 &&
               std::memcmp(weight, o.weight, sizeof weight) == 0 && total == o.total &&
               learned == o.learned && target == o.target && difference == o.difference &&
               difference2 == o.difference2;
    }
};

// Fixture for the panel tests. Each test teaches the node with learn, then either opens the panel
// through runPanel, which blocks until the given step ends it, or calls rectsSetup directly. The
// member order matters: application comes before panel so that Qt is running when the controller
// is constructed, and panel comes after master so that it is destroyed before the nodes.
class MaskPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // As the application's start-up does: the pool kernels of the calculation and the drawing
        // layer that burns shapes into worlds.
        matching::registerPoolJobs();
        // The unqualified call registers this namespace's own jobs; the line above registers those
        // of matching. The calculation in learn needs both.
        registerPoolJobs();
        quartz::registerQuartz();
        ASSERT_EQ(master.CreateLearnDiffNodes(1), 0);
        node = master.node(0);
    }
    // Learns count good boards of w x h (the first builds the node without counting), the last one
    // with the blobs given.
    void learn(int count, short w = kW, short h = kH, std::vector<test::Blob> lastBlobs = {}) {
        // Runs count + 1 times because the first board is not counted: learn(12) makes 13 boards
        // with seeds 500 to 512, and learn(0) makes just the one that builds the node. Each board
        // is calculated and accepted before the next, and only the board with i == count gets the
        // blobs.
        for (int i = 0; i <= count; ++i) {
            GWorldPtr image =
                test::boardImage(w, h, 500 + unsigned(i), i == count ? lastBlobs : std::vector<test::Blob>{});
            doCalc(*node, image, 1, 1.0F, 0, 0);
            doCalc_Accept(*node, 1);
            DisposeGWorld(image);
        }
    }
    // Opens the panel modally; whileOpen runs inside the panel's loop and must end it.
    UInt8 runPanel(UInt16 mode, UInt8 editable, std::function<void()> whileOpen) {
        // Must be set up before rectsSetup, which does not return while the panel is open. The
        // step answers false until the window is visible and true once whileOpen has run. The
        // lambda holds whileOpen by reference, which works because this function is still on the
        // stack during the modal loop.
        test::whenReady(panel.window(), [&] {
            if (!panel.window()->isVisible()) return false;
            whileOpen();
            return true;
        });
        // Gives 1 when the panel was ended with OK and 0 when it was cancelled.
        return panel.rectsSetup(node, mode, editable);
    }

    struct Application {
        Application() { test::ensureApplication(); }
    } application;
    ULearnDiffMaster master;
    ULearnDiff* node = nullptr;
    RectsSetup2Controller panel;
};

// Checks both sides of the limit. A half-size node stores half the board's width, so its limit is
// 160 where the ordinary one is 320; both stand for a board 320 wide.
TEST(MaskPanelRules, LayoutByLearnedWidthAndZoomByItem) {
    struct Case {
        short stored;
        UInt16 mode;
        bool small;
    } const cases[] = {
        {320, 0, true}, {321, 0, false}, {160, kModeHalfSize, true}, {161, kModeHalfSize, false},
        {1, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rectsSetupIsSmall(c.stored, c.mode), c.small) << c.stored << " mode " << c.mode;
    // Indexed by item + 1, so the first entry belongs to item -1. Items 0 to 5 give 0.5 to 3.0; -1
    // and 6 lie outside them and fall back to 1.0.
    const float zooms[] = {1.0F, 0.5F, 0.75F, 1.0F, 1.5F, 2.0F, 3.0F, 1.0F};
    for (int item = -1; item <= 6; ++item) EXPECT_EQ(rectsSetupZoomForItem(item), zooms[item + 1]) << item;
}

// SetUp creates the node but nothing is learned here. rectsSetup is called directly because no
// window opens for runPanel's step to act in. A result of 0 could also mean Cancel, so the
// window's visibility is checked as well.
TEST_F(MaskPanelTest, ANodeWithoutALearnedImageIsRefusedWithoutOpening) {
    ASSERT_TRUE(panel.hasWindow());
    for (UInt16 mode : {kRectsModeMask, kRectsModeRects, kRectsModeDetails}) {
        EXPECT_EQ(panel.rectsSetup(node, mode, 1), 0);
        EXPECT_FALSE(panel.window()->isVisible());
    }
}

// One panel object goes through small, large, small, large. The half-size case uses 322 because
// 321 / 2 is 160 in integers, which is still small; 322 / 2 = 161 is the first width over the
// limit.
TEST_F(MaskPanelTest, LearnedWidthPicksTheLayoutAndTheReusedPanelSwitchesBack) {
    struct Case {
        short width;
        UInt16 extraMode;
        bool small;
    } const cases[] = {
        {320, 0, true}, {321, 0, false}, {320, kModeHalfSize, true}, {322, kModeHalfSize, false}};
    for (const Case& c : cases) {
        // Each case gets a fresh list, so no image learned at another width or mode is left over.
        // The list dies at the end of the pass, and node with it.
        ULearnDiffMaster list;
        ASSERT_EQ(list.CreateLearnDiffNodes(1), 0);
        node = list.node(0);
        // Set before learning, since the mode decides the width at which the learned image is
        // stored.
        ASSERT_TRUE(node->SetLearnMode(UInt16(kDefaultLearnMode | c.extraMode)));
        learn(0, c.width, 40);
        ASSERT_NE(node->GetLearnedGWorld(), nullptr);
        Rect stored{};
        GetPortBounds(node->GetLearnedGWorld(), &stored);
        ASSERT_EQ(stored.right - stored.left, c.extraMode != 0 ? c.width / 2 : c.width);
        const UInt8 result = runPanel(kRectsModeRects, 1, [&] {
            EXPECT_EQ(panel.isSmallWindow(), c.small) << c.width << " mode " << c.extraMode;
            panel.setControlValue(kRectsTagCancel, 1);
        });
        EXPECT_EQ(result, 0);
    }
    // Points back into the fixture's own list, as the node of the last case went with its list.
    node = master.node(0);
}

TEST_F(MaskPanelTest, CancelInDetailsGivesBackLimitWeightsAndImagesByteForByte) {
    learn(12, kW, kH, {{70, 50, 12}});
    // Taken after learning and before opening, so that whatever the panel changes, including on
    // opening, has to be undone by Cancel.
    const NodeState before(*node);
    const UInt8 result = runPanel(kRectsModeDetails, 0, [&] {
        EXPECT_EQ(panel.window()->windowTitle(), "setupDetails");
        EXPECT_NE(panel.view()->detectImage(), nullptr) << "the planted blob is previewed from the opening";
        // The last of the three values wins. The single tolerance control sets the limit of the
        // colour channels together, which is why red and blue are both read back as 0.8.
        for (double limit : {0.4, 3.25, 0.8}) panel.setControlValue(kRectsTagTolerance, limit);
        panel.setControlValue(kRectsTagWeightTotal, 120);
        panel.setControlValue(kRectsTagWeightTotalStep, 480);
        // A weight edit only schedules a recalculation, so one is still waiting when Cancel is
        // pressed below.
        panel.setControlValue(kRectsTagGWeight, 3);
        float r = 0, g = 0, b = 0;
        node->GetRGBLimit(&r, &g, &b);
        EXPECT_FLOAT_EQ(r, 0.8F);
        EXPECT_FLOAT_EQ(b, 0.8F);
        EXPECT_EQ(node->GetRGBWeightTotal(), 480);
        EXPECT_EQ(panel.controlValue(kRectsTagWeightTotal), 480) << "the slider follows the stepper";
        // Proves that the edits really reached the node; without this the comparison after Cancel
        // could pass because nothing had happened.
        EXPECT_FALSE(NodeState(*node) == before);
        panel.setControlValue(kRectsTagCancel, 1);
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(NodeState(*node) == before);
    EXPECT_FALSE(panel.recalcPending()) << "finishing cancels the delayed recalculation";
}

// The counterpart of the Cancel test: OK follows the weight edit at once, without waiting for the
// delayed recalculation, and the new limit and weight must still be on the node.
TEST_F(MaskPanelTest, OKInDetailsKeepsTheEditsAndDropsTheCopy) {
    learn(12);
    const UInt8 result = runPanel(kRectsModeDetails, 0, [&] {
        panel.setControlValue(kRectsTagTolerance, 2.5);
        panel.setControlValue(kRectsTagRWeight, 100);
        panel.setControlValue(kRectsTagOK, 1);
    });
    EXPECT_EQ(result, 1);
    float r = 0, g = 0, b = 0;
    node->GetRGBLimit(&r, &g, &b);
    EXPECT_FLOAT_EQ(g, 2.5F);
    UInt8 w[3] = {};
    node->GetRGBWeight(&w[0], &w[1], &w[2]);
    EXPECT_EQ(w[0], 100);
    EXPECT_EQ(node->trial.learned, nullptr) << "the temporary copy is released";
}

TEST_F(MaskPanelTest, QuickStepperClicksCostOneRecalculationAfterTheLast) {
    learn(12);
    test::FakeClock clock;
    // Starts at -1, which is neither the result of OK nor that of Cancel, so a callback that was
    // not called can be told apart.
    int ended = -1;
    panel.setCallBack(
        [](SInt32 result, void* param) -> SInt32 {
            *static_cast<int*>(param) = result;
            return 0;
        },
        &ended);
    ASSERT_EQ(panel.rectsSetup(node, kRectsModeDetails, 0), 0) << "with a callback the panel stays open";
    auto& loop = runloop::RunLoop::main();
    // Later counts are relative to this one, so recalculations made by the opening itself do not
    // matter.
    const long opened = panel.recalcCount();
    const SInt32 steppers[] = {kRectsTagRWeight, kRectsTagGWeight, kRectsTagBWeight};
    // Clicks fall at 0, 0.3 and 0.6 s and the loop ends at 0.9 s. Each click restarts the delay:
    // at 1.65 s the first click is long past it, yet nothing has run. The recalculation comes
    // between 1.05 and 1.10 s after the third click.
    for (int click = 0; click < 3; ++click) {
        panel.setControlValue(steppers[click], 40 + click);
        clock.advanceSeconds(0.3);
        loop.fireDueTimers();
    }
    EXPECT_EQ(panel.recalcCount(), opened);
    clock.advanceSeconds(0.75); // 1.05 s after the third click
    loop.fireDueTimers();
    EXPECT_EQ(panel.recalcCount(), opened);
    clock.advanceSeconds(0.05);
    loop.fireDueTimers();
    EXPECT_EQ(panel.recalcCount(), opened + 1);
    EXPECT_FALSE(panel.recalcPending());
    clock.advanceSeconds(5);
    loop.fireDueTimers();
    EXPECT_EQ(panel.recalcCount(), opened + 1) << "the timer is one-shot";

    // The slider and the total recalculate at once.
    panel.setControlValue(kRectsTagTolerance, 1.0);
    EXPECT_EQ(panel.recalcCount(), opened + 2);
    panel.setControlValue(kRectsTagWeightTotalStep, 300);
    EXPECT_EQ(panel.recalcCount(), opened + 3);

    // A click just before Cancel: its recalculation never runs.
    panel.setControlValue(kRectsTagRWeight, 7);
    panel.setControlValue(kRectsTagCancel, 1);
    EXPECT_EQ(ended, 0);
    const long afterCancel = panel.recalcCount();
    // Well beyond the delay of at most 1.10 s, so a timer that survived Cancel would have fired.
    clock.advanceSeconds(2);
    loop.fireDueTimers();
    EXPECT_EQ(panel.recalcCount(), afterCancel);
    UInt8 w[3] = {};
    node->GetRGBWeight(&w[0], &w[1], &w[2]);
    EXPECT_EQ(w[0], 127) << "Cancel gave back the weights";
}

TEST_F(MaskPanelTest, OKInMatchingStoresTheViewsRectanglesAndWidth) {
    learn(2);
    const Rect own{10, 10, 60, 90};
    node->SetMatchingRects(&own, 1, 0);
    // Rect is top, left, bottom, right, so the last rectangle has the right edge 70 that is
    // checked below. The node's own rectangle stays first.
    const Rect extra[3] = {own, {5, 5, 20, 20}, {30, 40, 50, 70}};
    const UInt8 result = runPanel(kRectsModeRects, 1, [&] {
        panel.view()->setMatchingRect(extra, 3);
        // Point is v, h, so the horizontal width is 18.
        panel.view()->setMatchingWidth(Point{12, 18});
        // Item 4 of the pop-up stands for a zoom of 2.0.
        panel.setControlValue(kRectsTagDispRatio, 4);
        EXPECT_EQ(panel.view()->zoomRatio(), 2.0F) << "the display-ratio pop-up zooms the view";
        panel.setControlValue(kRectsTagOK, 1);
    });
    EXPECT_EQ(result, 1);
    Rect stored[kMaxMatchingRects]{};
    // Goes in as the capacity of the array and comes back as the number of rectangles, so it must
    // be set again before each call.
    unsigned short count = kMaxMatchingRects;
    node->GetMatchingRects(stored, &count, 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(stored[2].right, 70);
    EXPECT_EQ(node->GetMatchingWidth().h, 18);

    // Cancel discards: the view's single rectangle does not reach the node.
    EXPECT_EQ(runPanel(kRectsModeRects, 1,
                       [&] {
                           panel.view()->setMatchingRect(&own, 1);
                           panel.setControlValue(kRectsTagCancel, 1);
                       }),
              0);
    count = kMaxMatchingRects;
    node->GetMatchingRects(stored, &count, 0);
    EXPECT_EQ(count, 3);
}

// A left-button drag on the view between two points given from the centre of the drawn image,
// as the user makes it.
void dragOnView(RectsSetupView* view, QPoint from, QPoint to) {
    // drawedRect is only known after drawing, so the grab has to come before it is read.
    view->grab(); // lays the image out in the view
    const NSRect drawn = view->drawedRect();
    const QPoint centre(int(drawn.origin.x + drawn.size.width / 2),
                        int(drawn.origin.y + drawn.size.height / 2));
    // As Qt defines it, buttons is the state after the event, so the release passes none. With
    // from equal to to, the sequence amounts to a plain click.
    auto send = [view](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, centre + from, Qt::LeftButton);
    send(QEvent::MouseMove, centre + (from + to) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, centre + to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, centre + to, Qt::NoButton);
}

TEST_F(MaskPanelTest, MaskShapesReachTheDifferenceImagesOnlyWithOK) {
    learn(12);
    // Reads the two difference images and their two backups. The backups have a lock of their own,
    // so both locks are held while the bytes are copied.
    auto maskState = [&] {
        node->ShareMemLockImages();
        node->ShareMemLockBackupImages();
        std::vector<std::vector<UInt8>> worlds{
            worldBytes(node->GetDifferenceGWorld()), worldBytes(node->GetDifferenceGWorld2()),
            worldBytes(node->GetBakDiffGWorld()), worldBytes(node->GetBakDiff2GWorld())};
        node->ShareMemUnlockImages();
        node->ShareMemUnlockBackupImages();
        return worlds;
    };
    const auto before = maskState();
    const long shapesBefore = node->maskData->GetNumOfNode();
    // Opens the panel, draws one rectangle of 60 by 40 view pixels around the image centre and
    // ends with the given tag. Expecting exactly one shape also shows, on the second run, that the
    // cancelled shape was not carried over.
    auto drawRect = [&](SInt32 endTag) {
        return runPanel(kRectsModeMask, 0, [&] {
            EXPECT_EQ(panel.window()->windowTitle(), "editMask");
            panel.view()->RectBtnAction();
            dragOnView(panel.view(), QPoint(-30, -20), QPoint(30, 20));
            EXPECT_EQ(panel.view()->edit().maskData ? panel.view()->edit().maskData->GetNumOfNode() : 0, 1);
            panel.setControlValue(endTag, 1);
        });
    };
    // Cancel runs first, so the same starting state serves as the comparison for both runs.
    EXPECT_EQ(drawRect(kRectsTagCancel), 0);
    EXPECT_EQ(maskState(), before) << "cancelled shapes leave the images alone";
    EXPECT_EQ(node->maskData->GetNumOfNode(), shapesBefore);

    EXPECT_EQ(drawRect(kRectsTagOK), 1);
    const auto after = maskState();
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_NE(after[i], before[i]) << "world " << i << " carries the burnt rectangle";
    ASSERT_EQ(node->maskData->GetNumOfNode(), shapesBefore + 1);
    // New shapes go in front of the stored ones, so index 0 is the one just drawn.
    EXPECT_EQ(node->maskData->shape(0)->GetPenMode(), kMaskRect);
}

TEST_F(MaskPanelTest, AClickInMatchingDropsTheExtraRectanglesOnOK) {
    learn(2);
    const Rect rects[3] = {{10, 10, 60, 90}, {5, 5, 20, 20}, {30, 40, 50, 70}};
    node->SetMatchingRects(rects, 3, 0);
    const UInt8 result = runPanel(kRectsModeRects, 1, [&] {
        EXPECT_EQ(panel.window()->windowTitle(), "matchingRects");
        // A press and release at one point without Command drops every rectangle but the first in
        // the view; the node follows only with OK.
        dragOnView(panel.view(), QPoint(0, 0), QPoint(0, 0));
        panel.setControlValue(kRectsTagOK, 1);
    });
    EXPECT_EQ(result, 1);
    Rect stored[kMaxMatchingRects]{};
    unsigned short count = kMaxMatchingRects;
    node->GetMatchingRects(stored, &count, 0);
    EXPECT_EQ(count, 1);
    // The three right edges are 90, 20 and 70, so 90 shows that the first rectangle is the one
    // kept.
    EXPECT_EQ(stored[0].right, 90);
}

} // namespace
} // namespace q7n::learndiff
