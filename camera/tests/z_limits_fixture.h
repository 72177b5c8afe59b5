// The movement limits on a simulated MMCB board with its stage: 450 x 400 mm of travel, the board's
// own limits as the whole travel, the Z-movable area in force, and a stage that the case moves
// where the operator would drive it before teaching a corner.
#pragma once

#include <memory>

#include "camera/tests/up_down_fixture.h"
#include "camera/z_limits.h"
#include "camera/z_scale.h"
#include "machine/controller_flags.h"
#include "machine/loader_channel.h"
#include "machine/stage_moves.h"
#include "machine/stage_readback.h"
#include "model/settings/prefers.h"
#include "sim/stage_sim.h"

namespace q7n::test {

class ZLimitsTest : public UpDownCamTest {
protected:
    static constexpr long kTravelX = 45000, kTravelY = 40000;

    void SetUp() override {
        UpDownCamTest::SetUp();
        keptInlineType = gVelkoraInlineType;
        gVelkoraInlineType = 0;
        gContType = 2;
        prefs::write<SInt32>(kPrefStageTravelX, SInt32(kTravelX));
        prefs::write<SInt32>(kPrefStageTravelY, SInt32(kTravelY));
        mmcb_min_X = mmcb_min_Y = 0;
        mmcb_max_X = kTravelX;
        mmcb_max_Y = kTravelY;
        gZdeMovableLimit = 1;
        stage = std::make_unique<sim::SimStage>(*board, sim::StagePoint{0, 0});
        setRealPos(LongPoint{0, 0});
        camera::directionState = 0;
    }
    void TearDown() override {
        stage.reset();
        setRealPos(LongPoint{0, 0});
        gVelkoraInlineType = keptInlineType;
        camera::directionState = 0;
        UpDownCamTest::TearDown();
    }

    // Drives the stage to (x, y) in 0.01 mm, as the operator does before teaching a corner.
    void moveStage(long x, long y) {
        ASSERT_TRUE(Aptp(x, y));
        ASSERT_EQ(getRealPos().h, x);
        ASSERT_EQ(getRealPos().v, y);
    }

    static void storeEdges(SInt32 left, SInt32 right, SInt32 front, SInt32 rear, SInt32 height = 0) {
        prefs::write<SInt32>(kPrefZLimitLeft, left);
        prefs::write<SInt32>(kPrefZLimitRight, right);
        prefs::write<SInt32>(kPrefZLimitFront, front);
        prefs::write<SInt32>(kPrefZLimitRear, rear);
        prefs::write<SInt32>(kPrefZLimitHeight, height);
    }
    struct StoredLimits {
        SInt32 left, right, front, rear, height;
        bool operator==(const StoredLimits&) const = default;
    };
    static StoredLimits stored() {
        return {prefs::read<SInt32>(kPrefZLimitLeft), prefs::read<SInt32>(kPrefZLimitRight),
                prefs::read<SInt32>(kPrefZLimitFront), prefs::read<SInt32>(kPrefZLimitRear),
                prefs::read<SInt32>(kPrefZLimitHeight)};
    }
    // The Z-movable area as the machine checks it.
    struct Area {
        long minX, maxX, minY, maxY;
        bool operator==(const Area&) const = default;
    };
    static Area area() {
        return {zaxis_movable_min_X, zaxis_movable_max_X, zaxis_movable_min_Y, zaxis_movable_max_Y};
    }
    // The area stored edges give on this board (X measured from the travel's end).
    static Area areaOf(long left, long right, long front, long rear) {
        return {left ? kTravelX - left : 0, right ? kTravelX - right : kTravelX, rear ? rear : 0,
                front ? front : kTravelY};
    }
    // Marks the area as stale, so that a case sees whether it was recomputed.
    static void spoilArea() {
        zaxis_movable_min_X = zaxis_movable_max_X = zaxis_movable_min_Y = zaxis_movable_max_Y = -1;
    }

    std::unique_ptr<sim::SimStage> stage;
    SInt32 keptInlineType = 0;
};

} // namespace q7n::test
