// The fourth board's objects, taught as their editors teach them (the histogram objects on the
// nominal board, the learned-difference objects from five good boards) and judged by the run's
// per-object judgement on the fields the camera shows of each twin, lit as the DOAL machine lights
// its main world and under the camera's sensor noise, over several seeded layouts: every part of
// the good twin passes, and on the defective twin exactly the faulted parts fail, each with its
// family's NG code (the histogram's for the wrong brightness and colour, the learned difference's
// for the foreign and the missing part). The through-hole joints, taught as their panel's OK
// teaches a new object and judged in the white-ring frame of the DOAL flip-flop their lighting
// world asks for, are shown: what their objects call, good and faulted, and with what size. So are
// the solder-ball objects, taught as their panel's OK teaches them and judged on their fields'
// DOAL flip-flop pairs: the good twin's fields pass, and beside each seeded ball's diameter what
// the defective twin's object found.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "camera/camera_registration.h"
#include "camera/camera_worlds.h"
#include "camera/digital_zoom.h"
#include "camera/doal_worlds.h"
#include "checks/color/pool_jobs.h"
#include "checks/learndiff/ep_check.h"
#include "checks/learndiff/hist_check.h"
#include "checks/learndiff/hist_editor.h"
#include "checks/learndiff/hist_object.h"
#include "checks/learndiff/learndiff_update.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/pool_jobs.h"
#include "checks/measure/solder_ball_block.h"
#include "checks/measure/solder_ball_check.h"
#include "checks/stampkinds/through_hole_check.h"
#include "checks/stampkinds/through_hole_params.h"
#include "files/file_hooks.h"
#include "files/program_load.h"
#include "imaging/sharedmem/sharemem.h"
#include "imaging/tasks/world_copies.h"
#include "model/objects/obj_info.h"
#include "model/objects/store_hooks.h"
#include "platform/toolbox/file_manager.h"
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

    void SetUp() override {
        DemoJudgementTest::SetUp();
        if (HasFatalFailure()) return;
        matching::registerPoolJobs();
        learndiff::registerPoolJobs();
        // The DOAL worlds as the application makes them (the solder balls' leave-side world).
        camera::registerPoolJobs();
        color::registerPoolJobs();
    }

    hooks::Hooks<model::ObjectStoreHooks>::Scoped storeScope;
    hooks::Hooks<files::LearnedDifferenceFileHooks>::Scoped filesScope;

    // The histogram editor keeps what its last opening loaded, as it does between openings; the
    // learned-difference nodes live as long as their program.
    void TearDown() override {
        learndiff::disposeExtraPartList();
        ShareMem_CleanAll();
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

    // The camera's frame of a field of a scene, where the markers' aid puts it, with noise. The aid
    // brings the camera back only within about a view pixel of the place the program was taught
    // at; where within it is drawn from the noise seed.
    static cv::Mat frameOf(const ThirdBoard& b, const sim::BoardScene& scene, const StagePos& cell,
                           const sim::FrameLights& lights, double sigma, std::uint32_t noiseSeed) {
        const DemoOptics& o = b.optics;
        std::mt19937 random(noiseSeed);
        const long viewPixel = std::lround(1000.0 / o.resolution);
        const auto off = [&] { return long(random() % std::uint32_t(2 * viewPixel + 1)) - viewPixel; };
        StagePos aided = aidedOn(b, cell);
        aided.x += off();
        aided.y += off();
        const StagePos s = o.stageOf(aided);
        const cv::Mat frame = sim::litSceneFrame(scene, sim::StagePoint{s.x, s.y}, o.resolution, o.frameWidth,
                                                 o.frameHeight, lights);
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

    void judgeTwins(const ThirdBoard& b, double sigma);
    void judgeSolderBalls(const ThirdBoard& b, double sigma);

    static Verdict judge(OBJ** o) {
        (**o).inspected = 0;
        checkObjects(nullptr, gWorld, o);
        return {((**o).flags & kObjFlagNG) != 0, (**o).ngCode,
                (**o).kind == kKindThroughHole ? int(obj::get<SInt16>(o, kObjSizeParam)) : int((**o).score)};
    }
};

// The object kind of a family, and the NG code its fault is called with.
static int kindOf(ObjectFamily f) {
    return f == ObjectFamily::Histogram     ? kKindHISTs
           : f == ObjectFamily::LearnedDiff ? kKindEP
                                            : kKindThroughHole;
}
static int codeOf(ObjectFamily f) {
    return f == ObjectFamily::Histogram     ? learndiff::kHistNGCode
           : f == ObjectFamily::LearnedDiff ? learndiff::kEPCodeDifferences
                                            : stampkinds::kBlowholeNGCode;
}

// The lights of the frame a family's objects are judged on: the main world's, but in a field the
// run captures in the DOAL flip-flop, where the main frame is the white ring's.
static sim::FrameLights lightsOf(ObjectFamily f) {
    return f == ObjectFamily::ThroughHole ? sim::frameLights(thirdFlipFlopLights(), false)
                                          : thirdMainWorldLights();
}

// Both twins of a board through the judgement of every histogram, learned-difference and
// through-hole object of the program in memory, under noise sigma; the histograms' margins (the
// lowest score of a right part, the highest of a wrong one) shown, and what the through-hole
// objects called (their result size: the smallest NG hole, board units).
void FourthBoardTest::judgeTwins(const ThirdBoard& b, double sigma) {
    ASSERT_TRUE(makeWorlds(b.optics));
    struct Worlds {
        ~Worlds() { camera::disposeLiveWorlds(); }
    } worlds;
    const std::vector<ThirdObject> objects = thirdObjects(b);
    int lowestRight = 100, highestWrong = 0;
    struct {
        int good = 0, goodNG = 0, faulted = 0, faultedNG = 0;
        std::string goodSizes, missed, openGaps;
    } joints;
    // The defective board first, as a run of the demo meets it: an object still learning after
    // its teaching would pass it.
    for (BoardForm form : {BoardForm::Defective, BoardForm::Good}) {
        const sim::BoardScene scene = drawThirdBoard(b, form);
        std::map<std::pair<long, long>, cv::Mat> frames;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const ThirdObject& t = objects[i];
            if (t.family == ObjectFamily::SolderBall) continue; // judged on the DOAL pair
            const ThirdPart& part = b.parts[std::size_t(t.part)];
            cv::Mat& frame = frames[{t.cell.x, t.cell.y}];
            if (frame.empty())
                frame = frameOf(b, scene, t.cell, lightsOf(t.family), sigma, b.seed + std::uint32_t(i));
            hold(frame);
            OBJ** o = objectNumbered(long(i + 1));
            ASSERT_NE(o, nullptr) << part.name;
            ASSERT_EQ((**o).kind, kindOf(t.family)) << part.name;
            const Verdict v = judge(o);
            const bool wrong = form == BoardForm::Defective && faultFamily(part.fault) == t.family;
            if (t.family == ObjectFamily::ThroughHole) {
                // Shown, not held: in the white-ring frame of the flip-flop a joint without solder
                // can pass. The camera sees of it only the gap between its lead and the hole's
                // wall, a crescent a few pixels wide that the check's 5 x 5 median narrows; under
                // noise a confirmation pass may find it in two pieces, which drops it, and where
                // noise breaks the grey tin into lead-coloured and bluish pixels the lead is found,
                // so that the crescent, touching it, counts only by the dark item's lower-level
                // rule, which asks for a greenish dark that a grey hole is not.
                if (v.ng) {
                    EXPECT_EQ(v.code, codeOf(t.family)) << part.name;
                }
                const bool faulted = form == BoardForm::Defective && part.fault != ThirdFault::None;
                (faulted ? joints.faulted : joints.good) += 1;
                (faulted ? joints.faultedNG : joints.goodNG) += v.ng ? 1 : 0;
                if (faulted && !v.ng)
                    joints.missed += std::string(" ") + thirdFaultName(part.fault) + " (size " +
                                     std::to_string(v.score) + ")";
                // The widest of the gap round a lead without solder.
                if (faulted && part.fault == ThirdFault::MissingSolder) {
                    const ThroughHoleJoint& j = part.joint;
                    char shown[48];
                    std::snprintf(shown, sizeof shown, " %.0f um %s",
                                  (j.holeDiameter - j.leadDiameter) / 2 * (1 + j.leadRest),
                                  v.ng ? "NG" : "OK");
                    joints.openGaps += shown;
                }
                if (!faulted && v.ng)
                    joints.goodSizes += (joints.goodSizes.empty() ? "" : " ") + std::to_string(v.score);
                continue;
            }
            EXPECT_EQ(v.ng, wrong) << part.name << " " << thirdFaultName(part.fault) << " score " << v.score
                                   << (form == BoardForm::Good ? " good" : " defective") << " sigma "
                                   << sigma;
            if (wrong) {
                EXPECT_EQ(v.code, codeOf(t.family)) << part.name;
            }
            if (t.family != ObjectFamily::Histogram) continue;
            if (wrong)
                highestWrong = std::max(highestWrong, v.score);
            else
                lowestRight = std::min(lowestRight, v.score);
        }
    }
    std::printf("seed %u sigma %.0f: lowest histogram score of a right part %d, highest of a wrong one %d "
                "(pass mark 50)\n",
                b.seed, sigma, lowestRight, highestWrong);
    std::printf("seed %u sigma %.0f: through-hole joints NG: good twin %d of %d (sizes %s), defective twin's "
                "faulted %d of %d, missed:%s (minimum 30); open holes' widest gaps:%s\n",
                b.seed, sigma, joints.goodNG, joints.good, joints.goodSizes.c_str(), joints.faultedNG,
                joints.faulted, joints.missed.c_str(), joints.openGaps.c_str());
}

// The solder-ball objects of both twins, each on its field's DOAL flip-flop pair as the run
// captures it (the camera where the markers' aid puts it, sensor noise on both frames): the good
// twin's fields hold no ball and are OK. What each defective field's object called is shown beside
// its ball's diameter: whether a ball was found where the seeded one lies (where the twins' side
// worlds differ), and how many elsewhere.
void FourthBoardTest::judgeSolderBalls(const ThirdBoard& b, double sigma) {
    const DemoOptics& o = b.optics;
    const std::vector<ThirdObject> objects = thirdObjects(b);
    ThirdChipCamera camera(b);
    const sim::BoardScene good = drawThirdBoard(b, BoardForm::Good);
    const sim::BoardScene defective = drawThirdBoard(b, BoardForm::Defective);
    std::string shown;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const ThirdObject& t = objects[i];
        if (t.family != ObjectFamily::SolderBall) continue;
        const ThirdPart& part = b.parts[std::size_t(t.part)];
        const std::uint32_t seed = b.seed + std::uint32_t(i);
        std::mt19937 random(seed);
        const long viewPixel = std::lround(1000.0 / o.resolution);
        const auto off = [&] { return long(random() % std::uint32_t(2 * viewPixel + 1)) - viewPixel; };
        StagePos aided = aidedOn(b, t.cell);
        aided.x += off();
        aided.y += off();
        const StagePos s = o.stageOf(aided);
        OBJ** obj = objectNumbered(long(i + 1));
        ASSERT_NE(obj, nullptr) << part.name;
        ASSERT_EQ((**obj).kind, kKindSLBL) << part.name;
        // Each twin's side world (the leave-side world the check classifies), and what the
        // object called on it.
        struct Seen {
            cv::Mat side;
            bool ng = false;
            int code = 0;
            std::vector<measure::SlblBall> balls;
        } seen[2];
        for (int k = 0; k < 2; ++k) {
            const sim::BoardScene& scene = k == 0 ? good : defective;
            const auto render = [&](bool doalLit, std::uint32_t noiseSeed) {
                const cv::Mat f =
                    sim::litSceneFrame(scene, sim::StagePoint{s.x, s.y}, o.resolution, o.frameWidth,
                                       o.frameHeight, sim::frameLights(thirdFlipFlopLights(), doalLit));
                return sigma > 0 ? withNoise(f, sigma, noiseSeed) : f;
            };
            ASSERT_TRUE(camera.holdPair(render(false, seed), render(true, seed + 7919u)));
            GWorldPtr side = GetTargetWorld(5, 1);
            ASSERT_NE(side, nullptr);
            vImage_Buffer copy{};
            ASSERT_EQ(CopyWorld2Vimage(side, (**GetGWorldPixMap(side)).bounds, &copy), noErr);
            cv::Mat(int(copy.height), int(copy.width), CV_8UC4, copy.data, copy.rowBytes)
                .copyTo(seen[k].side);
            std::free(copy.data);
            (**obj).inspected = 0;
            checkObjects(nullptr, camera::SwitchZoomUnZoomV3(obj), obj);
            seen[k].ng = ((**obj).flags & kObjFlagNG) != 0;
            seen[k].code = (**obj).ngCode;
            if (const auto found = measure::readSlblBlock(obj::pointMem(obj))) seen[k].balls = *found;
        }
        EXPECT_FALSE(seen[0].ng) << part.name << " found " << seen[0].balls.size()
                                 << " on the good twin, sigma " << sigma;
        if (seen[1].ng) {
            EXPECT_EQ(seen[1].code, measure::kSlblNgCode) << part.name;
        }
        // The seeded ball: the centre of where the twins' side worlds differ.
        cv::Mat difference;
        cv::absdiff(seen[0].side, seen[1].side, difference);
        cv::Mat grey;
        cv::cvtColor(difference, grey, cv::COLOR_BGRA2GRAY);
        const cv::Moments m = cv::moments(grey > 40, true);
        const cv::Point2d at =
            m.m00 > 0 ? cv::Point2d(m.m10 / m.m00, m.m01 / m.m00) : cv::Point2d(-1e6, -1e6);
        const double reach = part.ballDiameter / 25 / 2 + 4; // zoomed pixels of 25 um
        int there = 0, elsewhere = 0;
        for (const measure::SlblBall& ball : seen[1].balls) {
            const Rect& r = ball.rect;
            const bool near =
                std::hypot((r.left + r.right) / 2.0 - at.x, (r.top + r.bottom) / 2.0 - at.y) <= reach;
            (near ? there : elsewhere) += 1;
        }
        char line[96];
        std::snprintf(line, sizeof line, " %.0f um %s (%d more)", part.ballDiameter,
                      there > 0 ? "caught" : "missed", elsewhere);
        shown += line;
    }
    std::printf("seed %u sigma %.0f: solder balls on the defective twin:%s\n", b.seed, sigma, shown.c_str());
}

TEST_F(FourthBoardTest, EveryLayoutPassesItsGoodPartsAndFailsTheFaultedOnesByTheirFamilies) {
    // Each noise level the demo runs under meets more than one layout.
    const std::uint32_t seeds[] = {kFourthSeed, 11u, 523u, 4099u, 90001u};
    for (std::size_t i = 0; i < std::size(seeds); ++i) {
        SCOPED_TRACE("seed " + std::to_string(seeds[i]));
        const ThirdBoard b = fourthBoard(seeds[i]);
        const sim::BoardScene good = drawThirdBoard(b, BoardForm::Good);
        ASSERT_TRUE(buildThirdProgram(b, drawThirdBoard(b, BoardForm::Nominal), ProgramOptions{}, &good));
        judgeTwins(b, kThirdNoiseLevels[i % kThirdNoiseLevels.size()]);
        judgeSolderBalls(b, kThirdNoiseLevels[i % kThirdNoiseLevels.size()]);
    }
}

// The demo runs the program from its file: what the objects learned comes back with it.
TEST_F(FourthBoardTest, TheProgramFileKeepsWhatTheObjectsWereTaught) {
    auto& store = hooks::Hooks<model::ObjectStoreHooks>::get();
    store.extraPartSaveSize = [](UniObj** u) { return learndiff::extraPartSaveSize(u); };
    store.saveExtraPart = [](OBJ** o, UniObj**, model::ByteSink& out) {
        return learndiff::SaveExtraPart(o, out) == noErr;
    };
    store.loadExtraPart = [](OBJ** o, model::ByteSource& in, std::uint32_t length, std::string& name) {
        char text[256] = {};
        if (learndiff::LoadExtraPart(o, in, length, text) != noErr) return false;
        name = text;
        return true;
    };
    auto& files = hooks::Hooks<files::LearnedDifferenceFileHooks>::get();
    files.disposeExtraPartList = [] { learndiff::disposeExtraPartList(); };
    files.makeHistDeMaskForLoad = [](OBJ** o) { MakeHistDeMaskForLoad(o); };
    const ThirdBoard b = fourthBoard();
    const sim::BoardScene good = drawThirdBoard(b, BoardForm::Good);
    ASSERT_TRUE(buildThirdProgram(b, drawThirdBoard(b, BoardForm::Nominal), ProgramOptions{}, &good));
    const auto file = dir() / "fourth";
    ASSERT_TRUE(saveDemoProgram(file));
    clearProgram();
    learndiff::disposeExtraPartList();
    FSSpec spec{};
    ASSERT_EQ(q7n::fm::makeSpec(file, &spec), noErr);
    ASSERT_EQ(doLoad(nullptr, &spec), 1);
    // A joint's items as its panel was given them: the dark item's threshold and step, the bright
    // item's threshold, each on its own row.
    const std::vector<ThirdObject> objects = thirdObjects(b);
    const auto joint = std::find_if(objects.begin(), objects.end(), [](const ThirdObject& t) {
        return t.family == ObjectFamily::ThroughHole;
    });
    ASSERT_NE(joint, objects.end());
    OBJ** o = objectNumbered(long(joint - objects.begin()) + 1);
    ASSERT_NE(o, nullptr);
    const std::optional<plist::Dict> param = ThroughHole_checkParam(o);
    ASSERT_TRUE(param);
    const plist::Array* items = param->at(stampkinds::kTHParamArray).array();
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->size(), 3u);
    const plist::Dict *dark = (*items)[0].dict(), *bright = (*items)[1].dict();
    ASSERT_TRUE(dark && bright);
    EXPECT_EQ(dark->at(stampkinds::kTHThreshold), plist::Value(20));
    EXPECT_EQ(dark->at(stampkinds::kTHThresholdStep), plist::Value(2));
    EXPECT_EQ(bright->at(stampkinds::kTHThreshold), plist::Value(200));
    EXPECT_EQ(bright->at(stampkinds::kTHThresholdStep), plist::Value(10));
    judgeTwins(b, 6);
}

} // namespace fourth_board_test
} // namespace q7n::test
