// The solder-ball check on the simulated DOAL machine: the camera shows a board with two solder
// balls in the field of a solder-ball object, the DOAL flip-flop with the red side lamp captures
// the pair of lightings the way the capture path does, and the run's judgement of the object calls
// the check as the application wires it. The balls are painted in colours that the machine's light
// law turns into a grey dome under the white light and a red rim round a bluish top under the DOAL
// and side lamp.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <string>

#include "camera/live_capture.h"
#include "camera/tests/doal_sim_fixture.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/measure/solder_ball_block.h"
#include "checks/measure/solder_ball_check.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/results/result_text.h"
#include "inspection/run/check_obj_one.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"

namespace q7n::test {
namespace {

// The mean red level of a world (0 without one).
double meanRed(GWorldPtr world) {
    vImage_Buffer v{};
    if (!world || CopyWorld2Vimage(world, (**GetGWorldPixMap(world)).bounds, &v) != noErr) return 0;
    double sum = 0;
    for (vImagePixelCount y = 0; y < v.height; ++y)
        for (vImagePixelCount x = 0; x < v.width; ++x)
            sum += static_cast<const UInt8*>(v.data)[y * v.rowBytes + x * 4 + 1];
    const double n = double(v.width * v.height);
    std::free(v.data);
    return n > 0 ? sum / n : 0;
}

class SolderBallOnDOALMachine : public DOALSimulatorTest {
protected:
    // The stage position whose frame centre is board picture pixel (500, 400).
    static constexpr sim::StagePoint kField{1250, 1000};

    void SetUp() override {
        DOALSimulatorTest::SetUp();
        stage = std::make_unique<sim::SimStage>(*board, kField);
        cv::Mat picture(800, 1000, CV_8UC3, cv::Scalar(52, 92, 40)); // BGR: the green solder mask
        for (const cv::Point c : {cv::Point(420, 350), cv::Point(600, 470)}) {
            cv::circle(picture, c, 14, cv::Scalar(105, 110, 150), cv::FILLED); // the rim
            cv::circle(picture, c, 8, cv::Scalar(145, 100, 100), cv::FILLED);  // the top
            cv::circle(picture, c, 4, cv::Scalar(250, 250, 250), cv::FILLED);  // the specular spot
        }
        openCamera(picture);
        gHasDOAL = 1;
        gHasSideLamp = 1;
        // The new side lighting; the capture phase verified by picture, so that a frame skipped on a
        // loaded machine does not swap the two lightings.
        setDOALFlags(kDOALNewLeaveSide | kDOALCheckByPic);
        setHS_DOALCheckMode(1000);
        prefs::write<SInt8>(kPrefBallRedSense, 3);
        set_MAIN_PWM(255);
        set_DOAL_PWM(255);
        q7n::machine::setSideLampLevel255(77);      // the lamp's level in 255 steps
        prefs::write<SInt32>(kPrefResolution, 500); // a board unit a pixel on the zoomed picture
    }

    hooks::Hooks<model::DupHooks>::Scoped keepDup_;
};

TEST_F(SolderBallOnDOALMachine, TwoBallsInTheFieldMakeTheObjectNG) {
    // The capture path's step under the DOAL flip-flop: the pair separated into the lighting worlds.
    ASSERT_EQ(SetupDOALCaptureCount(), 1);
    SwitchWorld(5);
    // A loaded machine can drop a frame between the two of a pair; the capture path then captures
    // again, as its next step would.
    ASSERT_EQ(GetDOALWorld(gVDWorld), 1);
    auto inPhase = [] {
        return camera::lastDOALPairSeparated() && meanRed(gDOAL_Worlds[5]) > meanRed(gDOAL_Worlds[1]) + 5;
    };
    for (int tries = 0; tries < 10 && !inPhase(); ++tries) {
        // Lightings found swapped: the recovery the capture path makes when its picture check
        // says so (the phase flag turned over).
        if (camera::lastDOALPairSeparated() && gPCI_CaptureCountFlag >= 0)
            gPCI_CaptureCountFlag = 1 - gPCI_CaptureCountFlag;
        capture();
        ASSERT_EQ(GetDOALWorld(gVDWorld), 1);
    }
    ASSERT_TRUE(inPhase()) << "the side lamp lights the side + DOAL world: separated "
                           << camera::lastDOALPairSeparated() << ", red " << meanRed(gDOAL_Worlds[5])
                           << " against " << meanRed(gDOAL_Worlds[1]);
    ASSERT_NE(gDOAL_Worlds[1], nullptr);
    ASSERT_NE(gDOAL_Worlds[5], nullptr);

    OBJ** o = newObj();
    (**o).kind = kKindSLBL;
    (**o).rect = Rect{200, 290, 259, 349};
    (**o).flags |= kObjFlagZoomed;
    obj::set<SInt16>(o, kObjBallDiameter, 40);
    EXPECT_TRUE(checkObjOne(nullptr, gVDWorld, o));
    EXPECT_TRUE(((**o).flags & kObjFlagNG) != 0);
    EXPECT_EQ((**o).ngCode, measure::kSlblNgCode);
    const auto balls = measure::readSlblBlock(obj::pointMem(o));
    ASSERT_TRUE(balls);
    ASSERT_EQ(balls->size(), 2u);
    // The balls lie at picture pixels (420, 350) and (600, 470): frame pixels (240, 190), (420, 310).
    const double wantX[2] = {240, 420}, wantY[2] = {190, 310};
    for (int i = 0; i < 2; ++i) {
        const Rect r = (*balls)[std::size_t(i)].rect;
        EXPECT_NEAR((r.left + r.right) / 2.0, wantX[i], 2.0);
        EXPECT_NEAR((r.top + r.bottom) / 2.0, wantY[i], 2.0);
    }
    char text[kResultTextMax + 1] = {0};
    GetResultString(o, text, 0, 0, 0);
    const std::string name = text;
    EXPECT_TRUE(name.size() >= 2 && name.substr(name.size() - 2) == "_2") << name;
    model::resetProgramState();
}

} // namespace
} // namespace q7n::test
