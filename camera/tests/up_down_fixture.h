// The up-down camera on a simulated board with an extra-axis unit whose axis 1 is the Z axis (fast,
// so that moves take milliseconds) and a side list of objects built by the case. A case that looks
// at the live view after a move opens a painted camera and counts its frames.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "camera/bulk_trigger.h"
#include "camera/digitiser.h"
#include "camera/live_capture.h"
#include "camera/tests/painted_camera.h"
#include "camera/up_down_cam.h"
#include "camera/z_focus.h"
#include "files/file_hooks.h"
#include "machine/extra_axis_unit.h"
#include "machine/fixed_positions.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/origin_return.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/settings/sys_config.h"
#include "platform/cocoa/small_controls.h"
#include "sim/extra_axis_sim.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {

class UpDownCamTest : public SimulatedBoardTest {
protected:
    static constexpr int kZAxis = 1;
    static constexpr int kZeroPoint = 2800;

    void SetUp() override {
        SimulatedBoardTest::SetUp();
        machine::resetExtraAxesForTest();
        camera::resetUpDownCamForTest();
        std::memset(myConfig, 0, sizeof myConfig);
        gSide = kSideA;
        camera::registerUpDownCamHooks();
        // The live view's area as the main window gives it, which the camera's worlds are made for.
        ::tvRect = Rect{20, 20, 260, 340};
        // The machine's sequencer asks the up-down camera's type, as the application wires it.
        auto& kinds = hooks::Hooks<machine::CameraKindHooks>::get();
        kinds.getHasUpDownCam = [] { return getHasUpDownCam(); };
        kinds.setPosUpDownCam = [](long raised) { setPosUpDownCam(raised); };
        start("MMCB");
        unit = std::make_unique<sim::SimExtraAxisUnit>(*board);
        unit->configureAxis(kZAxis, kExtraAxisKindZ);
        unit->setParameter(kZAxis, kAxisParamSpeed, 1'000'000);
    }
    void TearDown() override {
        closeLiveCamera();
        clearObj();
        CBulkTrigger::singleton->setTriggerMode(0);
        machine::resetExtraAxesForTest();
        camera::resetUpDownCamForTest();
        unit.reset();
        SimulatedBoardTest::TearDown();
    }

    // The live view on a painted camera: every live-view step grabs one frame.
    void openLiveCamera() {
        auto owned = std::make_unique<PaintedDigitiser>();
        liveCamera = owned.get();
        camera::installDigitiser(std::move(owned));
        keptWorld = gWorld;
        keptFrameWorld = gVDWorld;
        gWorld = gVDWorld = nullptr;
        doSetUpRecode(nullptr, 0);
        ASSERT_EQ(gCameraOpenError, 0);
        liveCamera->grabs = 0;
    }
    void closeLiveCamera() {
        if (!liveCamera) return;
        doCloseRecode();
        camera::installDigitiser(nullptr);
        gCameraOpenError = 0;
        gWorld = keptWorld;
        gVDWorld = keptFrameWorld;
        liveCamera = nullptr;
    }
    int liveFrames() const { return liveCamera ? liveCamera->grabs : 0; }

    // Type 3 on the unit's Z axis.
    void useUnitZAxis() {
        ePI04M_AddAxis(kExtraAxisKindZ, kZAxis);
        ASSERT_NE(ePI04M_HasAxis(kExtraAxisKindZ), nullptr);
        setHasUpDownCam(3);
        unit->clearCommands();
    }
    // The heights the unit was sent (absolute moves), in the camera's heights above the zero point.
    std::vector<long> sentHeights() const {
        std::vector<long> out;
        for (const std::string& c : unit->commands()) {
            const std::string prefix = "EX 1 3 ";
            if (c.rfind(prefix, 0) == 0) out.push_back(kZeroPoint - std::stol(c.substr(prefix.size())) / 2);
        }
        return out;
    }
    std::vector<std::string> loaderFrames() const {
        std::vector<std::string> out;
        for (const sim::ReceivedLine& l : board->received())
            if (l.loaderFrame) out.push_back(l.text.substr(1));
        return out;
    }

    static OBJ** addObj(SInt16 kind, LongPoint cell) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).moveX = cell.h;
        (**o).moveY = cell.v;
        return o;
    }
    static OBJ** addStamp(LongPoint cell, SInt16 type, SInt16 height = 0) {
        OBJ** o = addObj(kKindZFocus, cell);
        obj::set<SInt16>(o, kObjZFocusSubType, type);
        obj::set<SInt16>(o, kObjZFocusHeight, height);
        return o;
    }
    static UInt8 flagOf(OBJ** o) { return obj::get<UInt8>(o, kObjZFocusFlag); }
    static SInt16 heightOf(OBJ** o) { return obj::get<SInt16>(o, kObjZFocusHeight); }

    std::unique_ptr<sim::SimExtraAxisUnit> unit;
    PaintedDigitiser* liveCamera = nullptr;
    GWorldPtr keptWorld = nullptr, keptFrameWorld = nullptr;
    hooks::Hooks<camera::UpDownCamHooks>::Scoped upDownHooks;
    q7n::test::ScopedValue<Rect> liveRectHooks{::tvRect, ::tvRect};
    hooks::Hooks<camera::ZFocusHooks>::Scoped zFocusHooks;
    hooks::Hooks<files::CameraFileHooks>::Scoped fileHooks;
    hooks::Hooks<machine::MachineEventHooks>::Scoped eventHooks;
    hooks::Hooks<machine::FixedPositionHooks>::Scoped positionHooks;
    hooks::Hooks<machine::OriginHooks>::Scoped originHooks;
};

} // namespace q7n::test
