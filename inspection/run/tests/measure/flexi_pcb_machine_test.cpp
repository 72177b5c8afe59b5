// The flexible-PCB pattern check on the simulated machine: the camera looks at a flexible board
// whose wiring carries a splash of copper on the base and a nick in a conductor, the live frame is
// grabbed the way the capture path does, and the run's judgement of a taught wiring object calls
// the check as the application wires it.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

#include "camera/live_capture.h"
#include "camera/tests/doal_sim_fixture.h"
#include "checks/measure/flexi_pcb.h"
#include "checks/measure/solder_ball_block.h"
#include "checks/measure/tests/flexi_wiring.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/run/check_obj_one.h"
#include "model/objects/obj_lists.h"

namespace q7n::test {
namespace {

class FlexiPCBOnSimulatedMachine : public DOALSimulatorTest {
protected:
    // The stage position whose frame centre is board picture pixel (500, 400); the frame shows
    // picture pixels from (180, 160) on.
    static constexpr sim::StagePoint kField{1250, 1000};
    static constexpr int kFrameX = 180, kFrameY = 160;

    void SetUp() override {
        DOALSimulatorTest::SetUp();
        stage = std::make_unique<sim::SimStage>(*board, kField);
    }
};

TEST_F(FlexiPCBOnSimulatedMachine, ASplashAndANickInTheFieldMakeTheObjectNG) {
    // Conductors across the rows at a pitch of 16 picture pixels; the splash sits on the base, the
    // nick in a conductor, both inside the object's area (frame rows 96..383, columns 160..479).
    Wiring w;
    w.width = 1000;
    w.height = 800;
    w.seed = 21;
    const cv::Rect splash(16 * 25 + 10, 380, 5, 5); // picture pixels
    const cv::Rect nick(16 * 36 + 2, 470, 5, 5);
    w.defects = {{WiringDefect::Bright, splash}, {WiringDefect::Dark, nick}};
    cv::Mat bgr;
    cv::cvtColor(drawWiring(w), bgr, cv::COLOR_RGB2BGR);
    openCamera(bgr);
    ASSERT_EQ(capture(), 1);
    ASSERT_NE(gVDWorld, nullptr);

    OBJ** o = newObj();
    (**o).kind = kKindFLXD;
    (**o).rect = Rect{96, 160, 384, 480};
    (**o).flags |= kObjFlagZoomed;
    obj::set<SInt16>(o, kObjFlexiIntegralW, 8);
    obj::set<SInt16>(o, kObjFlexiIntegralH, 64);
    obj::set<UInt8>(o, kObjFlexiBlackEx, 50);
    obj::set<SInt8>(o, kObjFlexiWhite, -5);
    EXPECT_TRUE(checkObjOne(nullptr, gVDWorld, o));
    EXPECT_TRUE(((**o).flags & kObjFlagNG) != 0);
    EXPECT_EQ((**o).ngCode, measure::kFlexiNgCode);
    const auto found = measure::readSlblBlock(obj::pointMem(o));
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 2u);
    for (const cv::Rect& d : {splash, nick}) {
        const double cx = d.x + d.width / 2.0 - kFrameX, cy = d.y + d.height / 2.0 - kFrameY;
        int hits = 0;
        for (const measure::SlblBall& b : *found)
            if (std::hypot((b.rect.left + b.rect.right) / 2.0 - cx,
                           (b.rect.top + b.rect.bottom) / 2.0 - cy) <= 3.0)
                ++hits;
        EXPECT_EQ(hits, 1) << "defect at frame (" << cx << ", " << cy << ")";
    }
    model::resetProgramState();
}

} // namespace
} // namespace q7n::test
