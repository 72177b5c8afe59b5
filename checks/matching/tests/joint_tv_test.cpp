// Frame joining on the simulated camera: the joined world's bounds and pixels, the stage visits,
// the corrections' re-basing, and the broken-off joins.
#include <gtest/gtest.h>

#include <vector>

#include "checks/matching/joint_tv.h"
#include "checks/matching/tests/sim_frames.h"
#include "machine/stage_moves.h"
#include "model/settings/sys_config.h"

namespace {

using q7n::test::pixel16;
using q7n::test::setPixel16;
using q7n::test::SimFrames;

// A board whose every pixel tells its place.
void stripeBoard(SimFrames& sim) {
    // One step right adds 7 and one step down adds 13, so a frame pasted one pixel off in either
    // direction mismatches everywhere. The mask keeps values within 15 bits for negative
    // coordinates too: at (-400, -400) the sum -8000 is stored as 24768.
    const Rect b = (*GetGWorldPixMap(sim.board))->bounds;
    for (int v = b.top; v < b.bottom; ++v)
        for (int h = b.left; h < b.right; ++h)
            setPixel16(sim.board, h, v, std::uint16_t((h * 7 + v * 13) & 0x7FFF));
}

bool samePoint(LongPoint a, LongPoint b) {
    return a.h == b.h && a.v == b.v;
}

TEST(JointTVScreen, JoinsTheFramesAroundTheCentreAndReturnsToIt) {
    struct Case {
        // The signs choose the side to join, and 0 joins nothing on that axis. The stage moves
        // against the sign: nx = -1 raises h by 1,600, while ny = 1 lowers v by 1,200. The last
        // visit is the return to the centre.
        short nx, ny;
        std::vector<LongPoint> visits; // stage step 1,600 x 1,200 at resolution 200
    } cases[] = {
        {0, 0, {{100000, 50000}, {100000, 50000}}},
        {-1, 0, {{100000, 50000}, {101600, 50000}, {100000, 50000}}},
        {1, 1, {{100000, 50000}, {98400, 50000}, {100000, 48800}, {98400, 48800}, {100000, 50000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nx << "," << c.ny);
        // A new simulation for each case starts with an empty visit list, so the counts below
        // belong to one join.
        SimFrames sim(Rect{-400, -400, 800, 800});
        stripeBoard(sim);
        GWorldPtr joined = JointTVScreen(SimFrames::kStart, c.nx, c.ny, 0);
        ASSERT_NE(joined, nullptr);
        const Rect b = (*GetGWorldPixMap(joined))->bounds;
        const short w = short(sim.tv.right - sim.tv.left), h = short(sim.tv.bottom - sim.tv.top);
        // The joined world keeps the centre frame's coordinates and grows by one frame only on the
        // joined side, so a left neighbour gives a left bound below tv.left.
        EXPECT_EQ(b.left, c.nx < 0 ? sim.tv.left - w : sim.tv.left);
        EXPECT_EQ(b.right, sim.tv.right + (c.nx > 0 ? w : 0));
        EXPECT_EQ(b.top, sim.tv.top);
        EXPECT_EQ(b.bottom, sim.tv.bottom + (c.ny > 0 ? h : 0));
        // The sizes must match before the loop indexes both lists.
        ASSERT_EQ(sim.visits.size(), c.visits.size());
        for (std::size_t i = 0; i < c.visits.size(); ++i)
            EXPECT_TRUE(samePoint(sim.visits[i], c.visits[i])) << i;
        EXPECT_TRUE(samePoint(getRealPos(), SimFrames::kStart));
        // Every joined pixel is the board pixel at its place.
        int wrong = 0;
        // Board places count from the centre frame's corner, hence the subtraction, which goes
        // negative over a left neighbour. Mismatches are counted so that a bad join reports one
        // failure, not one per pixel.
        for (int v = b.top; v < b.bottom; ++v)
            for (int x = b.left; x < b.right; ++x)
                wrong += pixel16(joined, x, v) != sim.boardAt(x - sim.tv.left, v - sim.tv.top);
        EXPECT_EQ(wrong, 0);
        DisposeGWorld(joined);
    }
}

TEST(JointTVScreen, AdjustChangesTheStageStep) {
    SimFrames sim(Rect{0, 0, 10, 10});
    // The step shrinks as the resolution grows: 1,600 x 200 / (200 + 200) = 800. The tiny board is
    // enough because no pixel is compared.
    GWorldPtr joined = JointTVScreen(SimFrames::kStart, 1, 0, 200); // resolution + adjust doubles
    ASSERT_NE(joined, nullptr);
    ASSERT_EQ(sim.visits.size(), 3u);
    EXPECT_EQ(sim.visits[1].h, 100000 - 800);
    DisposeGWorld(joined);
}

TEST(JointTVScreen, AFailedCaptureOrAPendingBreakGivesNone) {
    struct Case {
        // In each row one field is -1, which switches that interruption off, so a null result has
        // a single cause.
        int failAt, breakAt;
    } cases[] = {{0, -1}, {1, -1}, {2, -1}, {-1, 0}, {-1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.failAt << "," << c.breakAt);
        SimFrames sim(Rect{0, 0, 10, 10});
        sim.failAt = c.failAt;
        sim.breakAt = c.breakAt;
        EXPECT_EQ(JointTVScreen(SimFrames::kStart, 1, 0, 0), nullptr);
    }
}

TEST(JointTVScreenAuto, JoinsAtTheFrameStepAndGivesNoneOnAFailedCaptureOrBreak) {
    // myConfig outlives the test, so the entry is kept here and put back at the end.
    const SInt32 keptRowStep = myConfig[2];
    myConfig[2] = 1200;
    {
        SimFrames sim(Rect{-400, -400, 800, 800});
        stripeBoard(sim);
        // JointTVScreenAuto takes no start position, so the stage must stand at the centre before
        // the call.
        setRealPos(SimFrames::kStart);
        // At 100 percent the neighbour lies a full frame away, giving the same 1,600 step as
        // JointTVScreen and a second visit at 101,600.
        q7n::prefs::write<SInt32>(q7n::matching::kPrefScanStepPercentX, 100);
        q7n::prefs::write<SInt32>(q7n::matching::kPrefScanStepPercentY, 100);
        GWorldPtr joined = JointTVScreenAuto(-1, 0);
        ASSERT_NE(joined, nullptr);
        const Rect b = (*GetGWorldPixMap(joined))->bounds;
        int wrong = 0;
        for (int v = b.top; v < b.bottom; ++v)
            for (int x = b.left; x < b.right; ++x)
                wrong += pixel16(joined, x, v) != sim.boardAt(x - sim.tv.left, v - sim.tv.top);
        EXPECT_EQ(wrong, 0);
        ASSERT_EQ(sim.visits.size(), 3u);
        EXPECT_EQ(sim.visits[1].h, 101600);
        EXPECT_TRUE(samePoint(sim.visits[2], SimFrames::kStart));
        DisposeGWorld(joined);
    }
    struct Case {
        int failAt, breakAt;
    } cases[] = {{0, -1}, {1, -1}, {2, -1}, {-1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.failAt << "," << c.breakAt);
        SimFrames sim(Rect{0, 0, 10, 10});
        setRealPos(SimFrames::kStart);
        sim.failAt = c.failAt;
        sim.breakAt = c.breakAt;
        EXPECT_EQ(JointTVScreenAuto(1, 0), nullptr);
    }
    myConfig[2] = keptRowStep;
}

TEST(UpDateJointAdjust, KeepsResolutionPlusCorrectionAfterAResolutionChange) {
    SimFrames sim(Rect{0, 0, 10, 10});
    // The sum of base and correction must survive the change: 200 + 5 = 210 - 5 and 200 - 3 = 210
    // - 13.
    q7n::prefs::write<SInt32>(q7n::matching::kPrefJointBaseResolution, 200);
    q7n::prefs::write<SInt32>(kPrefResolution, 210);
    q7n::prefs::write<SInt32>(q7n::matching::kPrefJointAdjustX, 5);
    q7n::prefs::write<SInt32>(q7n::matching::kPrefJointAdjustY, -3);
    EXPECT_TRUE(UpDateJointAdjust());
    EXPECT_EQ(q7n::prefs::read<SInt32>(q7n::matching::kPrefJointAdjustX), -5);
    EXPECT_EQ(q7n::prefs::read<SInt32>(q7n::matching::kPrefJointAdjustY), -13);
    EXPECT_EQ(q7n::prefs::read<SInt32>(q7n::matching::kPrefJointBaseResolution), 210);
    // The first call moved the base to 210, so a second finds no difference and must not shift the
    // corrections again.
    EXPECT_FALSE(UpDateJointAdjust());

    // The corrections are still -5 and -13 here and this entry is set to 9, so the zeros below can
    // come only from the reset.
    q7n::prefs::write<SInt32>(q7n::matching::kPrefJointReserved, 9);
    initJointTVParam();
    EXPECT_EQ(q7n::prefs::read<SInt32>(q7n::matching::kPrefJointAdjustX), 0);
    EXPECT_EQ(q7n::prefs::read<SInt32>(q7n::matching::kPrefJointAdjustY), 0);
    EXPECT_EQ(q7n::prefs::read<SInt32>(q7n::matching::kPrefJointBaseResolution), 210);
    EXPECT_EQ(q7n::prefs::read<SInt32>(q7n::matching::kPrefJointReserved), 0);
}

} // namespace
