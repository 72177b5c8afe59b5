// The fourth board's histogram objects, taught as the editor teaches them on the nominal board and
// judged by the run's per-object judgement on the fields the camera shows of each twin, lit as the
// DOAL machine lights its main world and under the camera's sensor noise, over several seeded
// layouts: every part of the good twin passes, and on the defective twin exactly the parts of the
// wrong brightness and the wrong colour fail, with the histogram's NG code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "camera/camera_worlds.h"
#include "checks/learndiff/hist_check.h"
#include "checks/learndiff/hist_editor.h"
#include "checks/learndiff/hist_object.h"
#include "imaging/tasks/world_copies.h"
#include "model/objects/obj_info.h"
#include "sim/camera_sim.h"
#include "sim/demo/tests/demo_judgement_fixture.h"
#include "sim/demo/third_program.h"

namespace q7n::test {
namespace fourth_board_test {

using namespace q7n::sim::demo;

struct Verdict {
    bool ng = false;
    int code = 0;
    int score = -1;
};

class FourthBoardTest : public DemoJudgementTest {
protected:
    // The preferences are the demo machine's, as the generator teaches every board on it.
    FourthBoardTest() : DemoJudgementTest(demoBoard()) {}

    // The histogram editor keeps what its last opening loaded, as it does between openings.
    void TearDown() override {
        using namespace learndiff;
        gParam = gStamp = nullptr;
        picListTargetStampName.clear();
        if (gNaturalWd) DisposeGWorld(gNaturalWd);
        gNaturalWd = nullptr;
        histEditor() = HistEditor{};
        HistObject::shared()->frames().clear();
        DemoJudgementTest::TearDown();
    }

    static OBJ** objectNumbered(long number) {
        for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o))
            if ((**o).kind >= 0 && getObjNumber(o) == number) return o;
        return nullptr;
    }

    // The camera's frame of a field of a scene, where the markers' aid puts it, with noise.
    static cv::Mat frameOf(const ThirdBoard& b, const sim::BoardScene& scene, const StagePos& cell,
                           double sigma, std::uint32_t noiseSeed) {
        const DemoOptics& o = b.optics;
        const StagePos s = o.stageOf(aidedOn(b, cell));
        const cv::Mat frame = sim::litSceneFrame(scene, sim::StagePoint{s.x, s.y}, o.resolution, o.frameWidth,
                                                 o.frameHeight, thirdMainWorldLights());
        return sigma > 0 ? withNoise(frame, sigma, noiseSeed) : frame;
    }

    // The live worlds of the demo's optics, holding a frame as a capture holds it.
    static bool makeWorlds(const DemoOptics& o) {
        const Rect view{SInt16(o.viewTop), SInt16(o.viewLeft), SInt16(o.viewTop + o.viewHeight),
                        SInt16(o.viewLeft + o.viewWidth)};
        const int padH = (o.frameWidth - o.viewWidth) / 2, padV = (o.frameHeight - o.viewHeight) / 2;
        const Rect frame{SInt16(view.top - padV), SInt16(view.left - padH), SInt16(view.bottom + padV),
                         SInt16(view.right + padH)};
        return camera::makeLiveWorlds(view, frame);
    }
    static void hold(const cv::Mat& frame) {
        putBgrPixels(gVDWorld, frame);
        VDWorld2World();
    }

    static StagePos aidedOn(const ThirdBoard& b, const StagePos& cell) {
        const cv::Point2d p =
            b.placement.place(cv::Point2d(double(cell.x), double(cell.y)), b.markers[0].centre);
        return StagePos{std::lround(p.x), std::lround(p.y)};
    }

    static Verdict judge(OBJ** o) {
        (**o).inspected = 0;
        checkObjects(nullptr, gWorld, o);
        return {((**o).flags & kObjFlagNG) != 0, (**o).ngCode, int((**o).score)};
    }
};

TEST_F(FourthBoardTest, EveryLayoutPassesItsGoodPartsAndFailsTheWrongOnesByTheirHistograms) {
    const std::uint32_t seeds[] = {kFourthSeed, 11, 523, 4099, 90001};
    for (std::uint32_t seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const ThirdBoard b = fourthBoard(seed);
        const sim::BoardScene taught = drawThirdBoard(b, BoardForm::Nominal);
        ASSERT_TRUE(buildThirdProgram(b, taught, ProgramOptions{}));
        ASSERT_TRUE(makeWorlds(b.optics));
        struct Worlds {
            ~Worlds() { camera::disposeLiveWorlds(); }
        } worlds;
        const std::vector<ThirdObject> objects = thirdObjects(b);
        const double sigma = kThirdNoiseLevels[seed % kThirdNoiseLevels.size()];
        // The margins, shown: the lowest score of a right part, the highest of a wrong one.
        int lowestRight = 100, highestWrong = 0;
        for (BoardForm form : {BoardForm::Good, BoardForm::Defective}) {
            const sim::BoardScene scene = drawThirdBoard(b, form);
            std::map<std::pair<long, long>, cv::Mat> frames;
            for (std::size_t i = 0; i < objects.size(); ++i) {
                const ThirdObject& t = objects[i];
                if (t.family != ObjectFamily::Histogram) continue;
                const ThirdPart& part = b.parts[std::size_t(t.part)];
                cv::Mat& frame = frames[{t.cell.x, t.cell.y}];
                if (frame.empty()) frame = frameOf(b, scene, t.cell, sigma, seed + std::uint32_t(i));
                hold(frame);
                OBJ** o = objectNumbered(long(i + 1));
                ASSERT_NE(o, nullptr) << part.name;
                ASSERT_EQ((**o).kind, kKindHISTs) << part.name;
                const Verdict v = judge(o);
                const bool wrong =
                    form == BoardForm::Defective && faultFamily(part.fault) == ObjectFamily::Histogram;
                EXPECT_EQ(v.ng, wrong)
                    << part.name << " " << thirdFaultName(part.fault) << " score " << v.score
                    << (form == BoardForm::Good ? " good" : " defective") << " sigma " << sigma;
                if (wrong) {
                    EXPECT_EQ(v.code, learndiff::kHistNGCode) << part.name;
                    highestWrong = std::max(highestWrong, v.score);
                } else {
                    lowestRight = std::min(lowestRight, v.score);
                }
            }
        }
        std::printf(
            "seed %u sigma %.0f: lowest score of a right part %d, highest of a wrong one %d (pass mark 50)\n",
            seed, sigma, lowestRight, highestWrong);
    }
}

} // namespace fourth_board_test
} // namespace q7n::test
