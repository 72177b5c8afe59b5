// A solder-ball object on a lit DOAL machine whose red side lamp is its low ring and goes in
// flip-flop with the DOAL light (the check's red ring round a centre of another colour is the ball's
// steep rim mirroring that lamp): made as a new stamp of its kind is made, over a
// field of the fourth board's solder mask with a ball of tin drawn as a dome, and judged by the
// run's per-object judgement in the world the run's field loop picks for a zoomed object. The
// check needs the DOAL menu's new leave-side processing, which a new machine's preferences leave
// off; the cases tick it in the DOAL menu as the operator does, one case shows what the machine
// answers without, and a program saved with it brings it back to a machine that had it off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "camera/camera_registration.h"
#include "camera/digital_zoom.h"
#include "camera/doal_flags.h"
#include "checks/color/pool_jobs.h"
#include "checks/measure/solder_ball_block.h"
#include "checks/measure/solder_ball_check.h"
#include "checks/measure/solder_ball_stamp.h"
#include "files/file_hooks.h"
#include "files/program_load.h"
#include "inspection/run/step_machine.h"
#include "model/model.h"
#include "model/objects/obj_info.h"
#include "platform/toolbox/file_manager.h"
#include "sim/demo/tests/demo_judgement_fixture.h"
#include "sim/demo/third_program.h"

namespace q7n::test {
namespace solder_ball_demo_test {

using namespace q7n::sim::demo;

constexpr double kMicronsPerBoardPixel = 25;

// The DOAL flag word and the menu's kept copy of it as they were, on every way out of a case.
struct SavedDOALFlags {
    SInt32 saved = getDOALFlags();
    SInt32 kept = gSaveDOAL_flag;
    ~SavedDOALFlags() {
        setDOALFlags(saved);
        gSaveDOAL_flag = kept;
    }
};

class SolderBallDemoTest : public DemoJudgementTest {
protected:
    SolderBallDemoTest() : DemoJudgementTest(demoBoard()) {}
    void SetUp() override {
        DemoJudgementTest::SetUp();
        if (HasFatalFailure()) return;
        // The DOAL worlds as the application makes them: the leave-side world takes the main
        // frame's white through the colour jobs.
        camera::registerPoolJobs();
        color::registerPoolJobs();
        clearProgram();
    }

    // The operator frames a square in the field and makes it a solder-ball stamp.
    static OBJ** solderBallObject(const DemoOptics& o, const StagePos& cell) {
        OBJ** obj = newObj();
        if (obj == nullptr) return nullptr;
        (**obj).kind = kKindRECT;
        (**obj).rect =
            Rect{SInt16(o.viewTop + o.viewHeight / 2 - 30), SInt16(o.viewLeft + o.viewWidth / 2 - 30),
                 SInt16(o.viewTop + o.viewHeight / 2 + 30), SInt16(o.viewLeft + o.viewWidth / 2 + 30)};
        (**obj).moveX = SInt32(cell.x);
        (**obj).moveY = SInt32(cell.y);
        clearInfo(obj);
        setObjNumber(obj, 1);
        initSloderBallStamp(obj);
        (**obj).kind = kKindSLBL;
        return obj;
    }

    // The stamp's rectangle is in the zoomed frame's coordinates; the field loop judges such an
    // object in the zoomed world.
    static bool judge(OBJ** obj) {
        (**obj).inspected = 0;
        return checkObjects(nullptr, camera::SwitchZoomUnZoomV3(obj), obj) != nullptr;
    }
};

// A ball as a dome of tin: its slope asin(r / R) from flat on top to upright at its rim.
static void drawBall(sim::BoardScene& scene, cv::Point2d c, double diameter) {
    const double R = diameter / 2 / kMicronsPerBoardPixel;
    for (double r = R; r > 0.25; r -= 0.25) {
        const double slope = std::asin(std::min(1.0, r / R)) * 180 / M_PI;
        scene.fillEllipse(cv::Point2f(c), cv::Size2f(float(2 * r), float(2 * r)), 0, sim::material::kFillet,
                          sim::Slope{slope, 0});
    }
}

struct BallCase {
    double diameter; // um; 0: no ball in the field
    bool leaveSide;  // the DOAL menu's new leave-side processing
    bool ng;
    std::size_t balls;
};

TEST_F(SolderBallDemoTest, FieldIsJudgedByTheSolderBallCheck) {
    const ThirdBoard b = fourthBoard(kFourthSeed);
    const DemoOptics& o = b.optics;
    const StagePos cell = o.field(200, 0, 0);
    const cv::Point tl = o.boardPixelOfView(cell, 0, 0);
    const cv::Point br = o.boardPixelOfView(cell, o.viewWidth - 1, o.viewHeight - 1);
    const cv::Point2d centre((tl.x + br.x) / 2.0, (tl.y + br.y) / 2.0);
    const SavedDOALFlags savedFlags;
    const BallCase cases[] = {
        {0, true, false, 0},
        {150, true, true, 1},
        {300, true, true, 1},
        // Without the leave-side processing the machine cannot run the check: NG, no balls.
        {150, false, true, 0},
        {0, false, true, 0},
    };
    for (const BallCase& c : cases) {
        SCOPED_TRACE("ball " + std::to_string(c.diameter) + " um, leave side " + std::to_string(c.leaveSide));
        sim::BoardScene scene(3200, 2600, sim::material::kSolderMask);
        if (c.diameter > 0) drawBall(scene, centre, c.diameter);
        ThirdChipCamera camera(b, DOALLamps::sideFlipFlop);
        const StagePos s = o.stageOf(cell);
        ASSERT_TRUE(camera.hold(scene, sim::StagePoint{s.x, s.y}));
        // A new machine's DOAL menu, with the item ticked where the case asks for it.
        setDOALFlags(0);
        if (c.leaveSide) chooseDOALNewLeaveSide();
        SideScope scope(kSideA);
        OBJ** obj = solderBallObject(o, cell);
        ASSERT_NE(obj, nullptr);
        ASSERT_TRUE(judge(obj));
        EXPECT_EQ(((**obj).flags & kObjFlagNG) != 0, c.ng);
        EXPECT_EQ((**obj).ngCode, c.ng ? measure::kSlblNgCode : measure::kSlblOkCode);
        const auto found = measure::readSlblBlock(obj::pointMem(obj));
        EXPECT_EQ(found ? found->size() : 0u, c.balls);
        clearProgram();
    }
}

// The tick is the machine's, kept with a program: a program saved with it and loaded on a machine
// whose menu had it off ticks it again.
TEST_F(SolderBallDemoTest, TheLeaveSideTickComesBackWithItsProgram) {
    hooks::Hooks<files::CameraFileHooks>::Scoped cameraFiles;
    hooks::Hooks<files::InspectionFileHooks>::Scoped inspectionFiles;
    camera::registerDOALServices();
    const ThirdBoard b = fourthBoard(kFourthSeed);
    const DemoOptics& o = b.optics;
    const StagePos cell = o.field(200, 0, 0);
    const SavedDOALFlags savedFlags;
    // The DOAL machine, its menu as a new machine's.
    const ThirdChipCamera camera(b);
    setDOALFlags(0);
    chooseDOALNewLeaveSide();
    {
        SideScope scope(kSideA);
        ASSERT_NE(solderBallObject(o, cell), nullptr);
    }
    const auto file = dir() / "solder-ball";
    ASSERT_TRUE(saveDemoProgram(file));
    clearProgram();
    setDOALFlags(0);
    ASSERT_FALSE(isDOAL_USE_NewLeaveSIDE());
    FSSpec spec{};
    ASSERT_EQ(q7n::fm::makeSpec(file, &spec), noErr);
    ASSERT_EQ(doLoad(nullptr, &spec), 1);
    camera::DOALMenuItem item{7};
    DOAL_setUpMenuItem(&item);
    EXPECT_TRUE(item.checked);
}

} // namespace solder_ball_demo_test
} // namespace q7n::test
