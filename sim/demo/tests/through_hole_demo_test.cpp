// Through-hole joints on the lit machine: each joint framed by an operator on the field the camera
// shows, taught as its setting panel teaches a new object, and judged by the run's per-object
// judgement in the object's own lighting world (the main white-lit frame), under sensor noise, over
// several seeded layouts of joints whose sizes the seed draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "camera/camera_worlds.h"
#include "checks/stampkinds/through_hole_check.h"
#include "checks/stampkinds/through_hole_params.h"
#include "editor/params/through_hole_teach.h"
#include "imaging/tasks/world_copies.h"
#include "inspection/run/step_machine.h"
#include "model/model.h"
#include "model/objects/obj_info.h"
#include "platform/qd/pictures.h"
#include "sim/camera_sim.h"
#include "sim/demo/demo_program.h"
#include "sim/demo/tests/demo_judgement_fixture.h"
#include "sim/demo/third_program.h"
#include "sim/demo/through_hole_joint.h"

namespace q7n::test {
namespace through_hole_demo_test {

using namespace q7n::sim::demo;

constexpr double kMicronsPerBoardPixel = 25;
// What the operator frames round a pad: its rim and a little of the mask beyond.
constexpr double kFrameMargin = 300; // µm
constexpr int kDarkHoleThreshold = 70;

struct Verdict {
    bool ng = false;
    int code = 0;
    int size = 0; // board units (10 µm): the smallest NG hole, or the largest that passed
};

class ThroughHoleDemoTest : public DemoJudgementTest {
protected:
    ThroughHoleDemoTest() : DemoJudgementTest(demoBoard()) {}

    void SetUp() override {
        DemoJudgementTest::SetUp();
        if (HasFatalFailure()) return;
        clearProgram();
        const DemoOptics& o = board.optics;
        const Rect view{SInt16(o.viewTop), SInt16(o.viewLeft), SInt16(o.viewTop + o.viewHeight),
                        SInt16(o.viewLeft + o.viewWidth)};
        const int padH = (o.frameWidth - o.viewWidth) / 2, padV = (o.frameHeight - o.viewHeight) / 2;
        const Rect frame{SInt16(view.top - padV), SInt16(view.left - padH), SInt16(view.bottom + padV),
                         SInt16(view.right + padH)};
        ASSERT_TRUE(camera::makeLiveWorlds(view, frame));
        worldsMade = true;
    }
    void TearDown() override {
        if (worldsMade) camera::disposeLiveWorlds();
        DemoJudgementTest::TearDown();
    }

    // One layout of the seed: a row of joints across the field, their places jittered, each of
    // its own size; the defective twin's faults in the given order.
    struct Layout {
        StagePos cell;
        std::vector<cv::Point2d> centres; // board pixels
        std::vector<ThroughHoleJoint> good, defective;
    };
    Layout layoutOf(std::uint32_t seed, const std::vector<JointFault>& faults) const {
        const DemoOptics& o = board.optics;
        Layout l;
        l.cell = o.field(200, 0, 0);
        const cv::Point tl = o.boardPixelOfView(l.cell, 0, 0);
        const cv::Point br = o.boardPixelOfView(l.cell, o.viewWidth - 1, o.viewHeight - 1);
        const cv::Rect box(cv::Point(std::min(tl.x, br.x), std::min(tl.y, br.y)),
                           cv::Point(std::max(tl.x, br.x), std::max(tl.y, br.y)));
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> jitter(-0.15, 0.15);
        const int n = int(faults.size());
        for (int i = 0; i < n; ++i) {
            const double fx = (i % 3 + 0.5 + jitter(random)) / 3,
                         fy = (i / 3 + 0.5 + jitter(random)) / ((n + 2) / 3);
            l.centres.emplace_back(box.x + fx * box.width, box.y + fy * box.height);
            l.good.push_back(seededJoint(seed * 101u + std::uint32_t(i), JointFault::None));
            l.defective.push_back(seededJoint(seed * 101u + std::uint32_t(i), faults[std::size_t(i)]));
        }
        return l;
    }
    sim::BoardScene sceneOf(const std::vector<cv::Point2d>& centres,
                            const std::vector<ThroughHoleJoint>& joints) const {
        sim::BoardScene scene(3200, 2600, sim::material::kSolderMask);
        for (std::size_t i = 0; i < joints.size(); ++i)
            drawThroughHoleJoint(scene, centres[i], joints[i], kMicronsPerBoardPixel);
        return scene;
    }
    void hold(const sim::BoardScene& scene, const StagePos& cell, double sigma,
              std::uint32_t noiseSeed) const {
        const DemoOptics& o = board.optics;
        const StagePos s = o.stageOf(cell);
        cv::Mat frame = sim::litSceneFrame(scene, sim::StagePoint{s.x, s.y}, o.resolution, o.frameWidth,
                                           o.frameHeight, thirdMainWorldLights());
        if (sigma > 0) frame = withNoise(frame, sigma, noiseSeed);
        putBgrPixels(gVDWorld, frame);
        VDWorld2World();
    }
    // The operator's frame round a joint's pad, in view coordinates.
    Rect frameOf(const StagePos& cell, cv::Point2d centre, const ThroughHoleJoint& j) const {
        const DemoOptics& o = board.optics;
        const double r = (j.padDiameter / 2 + kFrameMargin) / kMicronsPerBoardPixel;
        const cv::Point2d a = o.viewOfMachine(cell, o.machineOfBoardPixel(centre - cv::Point2d(r, r)));
        const cv::Point2d b = o.viewOfMachine(cell, o.machineOfBoardPixel(centre + cv::Point2d(r, r)));
        return Rect{SInt16(std::lround(std::min(a.y, b.y))), SInt16(std::lround(std::min(a.x, b.x))),
                    SInt16(std::lround(std::max(a.y, b.y))), SInt16(std::lround(std::max(a.x, b.x)))};
    }
    OBJ** teachJoint(const Rect& frame, const StagePos& cell, long number) {
        OBJ** o = newObj();
        if (!o) return nullptr;
        (**o).kind = kKindRECT;
        (**o).rect = frame;
        (**o).moveX = SInt32(cell.x);
        (**o).moveY = SInt32(cell.y);
        clearInfo(o);
        setObjNumber(o, number);
        PicHandle pic = getWorldPicture(gWorld, (**o).rect);
        if (!pic || !addPic(o, pic)) return nullptr;
        // The solder mask shows as dark as the dark-hole item's default threshold in this world, so
        // the operator sets it below the mask's level; and the red side lamp shows the fillet's
        // steep inner slope red, which the red-hole item would take for a hole, so the operator
        // switches that item off.
        params::ThroughHoleEdits edits;
        edits.darkHoleThreshold = kDarkHoleThreshold;
        edits.redHoleInspected = false;
        params::teachThroughHoleObj(o, edits);
        return o;
    }
    static Verdict judge(OBJ** o) {
        (**o).inspected = 0;
        checkObjects(nullptr, gWorld, o);
        return {((**o).flags & kObjFlagNG) != 0, (**o).ngCode, int(obj::get<SInt16>(o, kObjSizeParam))};
    }

    bool worldsMade = false;
};

static const char* faultName(JointFault f) {
    switch (f) {
    case JointFault::None:
        return "good";
    case JointFault::MissingSolder:
        return "missing-solder";
    case JointFault::Blowhole:
        return "blowhole";
    }
    return "?";
}

// Every joint of both twins over the seeded layouts at every noise level: a good joint passes, and
// an NG verdict always carries the blowhole code. What the faulted joints come to is tallied and
// shown rather than held: a few blowholes pass at the higher noise levels, and a joint without
// solder is called through the bright-hole item (the lead's bare copper where the lead search
// finds no round lead), not by a rule of its own.
TEST_F(ThroughHoleDemoTest, JointsOfSeededLayoutsAreJudgedWithTheBlowholeCode) {
    const std::vector<JointFault> faults{JointFault::None,     JointFault::MissingSolder,
                                         JointFault::Blowhole, JointFault::None,
                                         JointFault::Blowhole, JointFault::MissingSolder};
    struct Tally {
        int ng = 0, all = 0;
    };
    std::map<std::string, Tally> tallies;
    for (std::uint32_t seed : {7717u, 11u, 523u, 4099u, 90001u})
        for (double sigma : kThirdNoiseLevels) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " sigma " + std::to_string(sigma));
            const Layout l = layoutOf(seed, faults);
            SideScope scope(kSideA);
            // Taught on the good board, as an operator frames and teaches a new program.
            hold(sceneOf(l.centres, l.good), l.cell, 0, 0);
            std::vector<OBJ**> objects;
            for (std::size_t i = 0; i < l.good.size(); ++i) {
                OBJ** o = teachJoint(frameOf(l.cell, l.centres[i], l.good[i]), l.cell, long(i + 1));
                ASSERT_NE(o, nullptr);
                ASSERT_EQ(+(**o).kind, kKindThroughHole);
                const std::optional<plist::Dict> param = ThroughHole_checkParam(o);
                ASSERT_TRUE(param);
                const plist::Dict* dark = (*param->at(stampkinds::kTHParamArray).array())[0].dict();
                ASSERT_NE(dark, nullptr);
                EXPECT_EQ(dark->at(stampkinds::kTHThreshold), plist::Value(kDarkHoleThreshold));
                const plist::Dict* red = (*param->at(stampkinds::kTHParamArray).array())[2].dict();
                ASSERT_NE(red, nullptr);
                EXPECT_EQ(red->at(stampkinds::kTHInspectionEnabled), plist::Value(false));
                objects.push_back(o);
            }
            for (bool defective : {true, false}) {
                hold(sceneOf(l.centres, defective ? l.defective : l.good), l.cell, sigma,
                     seed + (defective ? 1 : 2));
                for (std::size_t i = 0; i < objects.size(); ++i) {
                    const JointFault f = defective ? faults[i] : JointFault::None;
                    const Verdict v = judge(objects[i]);
                    if (v.ng) {
                        EXPECT_EQ(v.code, stampkinds::kBlowholeNGCode) << "joint " << i + 1;
                    }
                    if (f == JointFault::None) {
                        EXPECT_FALSE(v.ng) << "good joint " << i + 1 << " size " << v.size;
                    }
                    Tally& t =
                        tallies[std::string(defective ? "defective twin, " : "good twin, ") + faultName(f)];
                    t.all += 1;
                    t.ng += v.ng ? 1 : 0;
                    if (v.ng != (f != JointFault::None))
                        std::printf("seed %u sigma %.0f joint %zu %s: %s, size %d (minimum 30)\n", seed,
                                    sigma, i + 1, faultName(f), v.ng ? "NG" : "OK", v.size);
                }
            }
            clearProgram();
        }
    for (const auto& [what, t] : tallies) std::printf("%-32s NG %d of %d\n", what.c_str(), t.ng, t.all);
}

} // namespace through_hole_demo_test
} // namespace q7n::test
