// An MMCB board with the simulated stage (travel 45,000 x 40,000, X counted from the far end) and
// its origin search, no in-line loader, and the up-down camera played by the test: its height,
// its calibration mark and its moves to zero are recorded against the stage moves made so far.
// The lighting, camera and origin state the tests change is put back between tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "machine/board_parameters.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/loader_channel.h"
#include "machine/origin_return.h"
#include "machine/stage_moves.h"
#include "machine/stage_readback.h"
#include "machine/tests/board_safety_fixture.h"
#include "machine/up_down_height.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/input_state.h"
#include "sim/origin_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {

inline void resetStageOriginState() {
    gContType = 0;
    gVelkoraInlineType = 0;
    gMachineFlags = 0;
    gTurnOffWLED = gDontOriginSlow = 0;
    gHasDOAL = gHasDOAL2 = gMMCBIs198 = gMMCBIs198_RGB = gHasMMCB_WPWM = gMMCBIsTHT = 0;
    gWLED_PWM = gDOAL_PWM = 0;
    gWLED_PWM0 = gDOAL_PWM0 = -1;
    gWLED_Stat = gDOAL_Stat = gDOAL_FF_Stat = 0;
    gHML_GREEN_STAT = gHML_BLUE_STAT = 0;
    gNowOriginPosition = 0;
    gOneTimeMoveZ = 1; // the first origin return's camera zero is not what these tests watch
    gZdeMovableLimit = 0;
    gIsMicroStepMMCB = false;
    gOriginSlowSpeed = 500;
    MMCBOriginXSpeed = MMCBOriginYSpeed = MMCBOriginWSpeed = 0;
    MMCBOriginXAccelerator = 0;
    realPos = gRealRobotPos = {0, 0};
    gMyPosition = 0;
    input::inputState().reset();
}

class StageOriginTest : public BoardSafetyTest {
protected:
    void SetUp() override {
        BoardSafetyTest::SetUp();
        resetStageOriginState();
        gContType = 2;
        prefs::write<SInt32>(kPrefStageTravelX, 45000);
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        stage = std::make_unique<sim::SimStage>(sim, sim::StagePoint{20000, 15000});
        origin = std::make_unique<sim::SimOrigin>(sim);
        origin->attachStage(stage.get(), sim::StagePoint{45000, 0});
        auto& o = hooks::Hooks<machine::OriginHooks>::get();
        o.moveUpDownCamZeroPoint = [this](long) {
            cameraZeroedAtMove.push_back(moveLines().size());
            gMovePointZ_Block = 0;
            gIsUpDownCamCalibrationPosition = 0;
            return true;
        };
    }
    void TearDown() override {
        origin.reset();
        stage.reset();
        resetStageOriginState();
        BoardSafetyTest::TearDown();
    }

    // The move commands received since the last clear.
    std::vector<std::string> moveLines() {
        std::vector<std::string> out;
        for (const std::string& c : commands())
            if (c.starts_with("J") || c.starts_with("D")) out.push_back(c);
        return out;
    }
    // The commands received before the first move command since the last clear.
    std::vector<std::string> beforeFirstMove() {
        std::vector<std::string> out;
        for (const std::string& c : commands()) {
            if (c.starts_with("J") || c.starts_with("D")) break;
            out.push_back(c);
        }
        return out;
    }

    hooks::Hooks<machine::OriginHooks>::Scoped originHooks;
    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<sim::SimOrigin> origin;
    // Where the up-down camera stands, as its moves leave it.
    test::ScopedValue<SInt32> cameraHeight{gMovePointZ_Block, 0};
    test::ScopedValue<UInt8> cameraAtCalibration{gIsUpDownCamCalibrationPosition, 0};
    // For each move of the camera to zero: how many stage moves had been sent by then.
    std::vector<std::size_t> cameraZeroedAtMove;
};

} // namespace q7n::test
