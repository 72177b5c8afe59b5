// The simulated camera lighting a board scene: each light alone on flat tin, fillets and a black
// body as the system's commands switch it; the two frames of the DOAL flip-flop telling a fillet
// from a flat pad; the drawing of a scene and its files; and a flat picture seen as it always was.
#include "sim/sim.h"

#include "camera/sim_digitiser.h"
#include "platform/toolbox/quickdraw.h"
#include "pty_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace q7n::sim::scenelight {
namespace {

using namespace std::chrono_literals;
using camera::GrabResult;
using camera::SimDigitiser;

std::string tempPath(const std::string& what) {
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-scene-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + what))
        .string();
}

// A 32-bit world that frees itself, read as BGR.
struct World {
    GWorldPtr w = nullptr;
    World(int width, int height) {
        Rect r{0, 0, short(height), short(width)};
        EXPECT_EQ(NewGWorld(&w, 32, &r, nullptr, nullptr, 0), noErr);
    }
    ~World() {
        if (w) DisposeGWorld(w);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    cv::Vec3b at(int x, int y) const {
        const PixMap& m = **GetGWorldPixMap(w);
        const auto* row = reinterpret_cast<const UInt8*>(m.baseAddr) + std::ptrdiff_t(y) * m.rowBytes;
        return cv::Vec3b(row[x * 4 + 3], row[x * 4 + 2], row[x * 4 + 1]);
    }
};

constexpr int kBoardW = 1600, kBoardH = 1200;
constexpr int kFrameW = 1280, kFrameH = 960;
// The stage position whose frame is centred on the board (R = 200).
constexpr StagePoint kCentre{kBoardW / 2 * 500 / 200, kBoardH / 2 * 500 / 200};

// Where a board pixel lies in the frame: cut around the centre and turned by 180 degrees.
cv::Point inFrame(cv::Point board) {
    const int left = kBoardW / 2 - kFrameW / 2, top = kBoardH / 2 - kFrameH / 2;
    return {kFrameW - 1 - (board.x - left), kFrameH - 1 - (board.y - top)};
}

const Material kTestTin{{200, 200, 200}, Finish::Specular};
const Material kBlackBody{{30, 30, 30}, Finish::Matte};
const Material kTestTermination{{200, 200, 200}, Finish::Satin};

// The surfaces under test, side by side on a mask of the body's black, each a patch of 100 x 100
// board pixels; and where each one's centre lies.
struct Patch {
    const char* name;
    Material material;
    double slope;
};
const Patch kPatches[] = {
    {"flat pad", kTestTin, 0},          {"20 degree fillet", kTestTin, 20},
    {"25 degree fillet", kTestTin, 25}, {"30 degree fillet", kTestTin, 30},
    {"60 degree fillet", kTestTin, 60}, {"termination", kTestTermination, 0},
    {"black body", kBlackBody, 0},
};
cv::Point patchCentre(std::size_t i) {
    return {400 + int(i) * 150, 600};
}

BoardScene patchScene() {
    BoardScene scene(kBoardW, kBoardH, kBlackBody);
    for (std::size_t i = 0; i < std::size(kPatches); ++i) {
        // Facing every way round: the rings lie all round the lens, so the direction changes nothing.
        scene.fillRect(cv::Rect(patchCentre(i) - cv::Point(50, 50), cv::Size(100, 100)), kPatches[i].material,
                       Slope{kPatches[i].slope, 90.0 * double(i)});
    }
    return scene;
}

// A machine with its stage and camera over a scene written to files, and the system's end of the
// camera and of the controller line.
struct Rig {
    explicit Rig(const BoardScene& scene)
        : albedo(tempPath(".png")), surface(tempPath("-surface.png")), board(*findBoardProfile("198-DOAL")),
          stage(board, kCentre), camera(board, stage, options(scene)), digitiser(camera.socketPath()),
          line(board.slavePath()) {}
    ~Rig() {
        std::filesystem::remove(albedo);
        std::filesystem::remove(surface);
    }
    SimCameraOptions options(const BoardScene& scene) {
        EXPECT_TRUE(writeScene(scene, albedo, surface));
        SimCameraOptions o;
        o.socketPath = tempPath(".sock");
        o.boardImagePath = albedo;
        o.boardSurfacePath = surface;
        return o;
    }
    void send(const std::vector<std::string>& commands) {
        for (const std::string& c : commands) ASSERT_EQ(line.command(c), ">") << c;
    }
    std::string albedo, surface;
    MachineSimulator board;
    SimStage stage;
    SimCamera camera;
    SimDigitiser digitiser;
    test::PtyClient line;
};

// Each light alone at full level, switched as the system switches it, on each surface: the DOAL
// light shows flat tin and leaves slopes dark; each ring shows the slopes that mirror it in its
// colour (the green ring a 20 degree fillet, the side lamp 25 degrees, the low blue ring 30
// degrees and steeper); a chip's termination shows 60 % of its albedo under every light lit and
// all of it under the DOAL light; matte surfaces and unlit slopes show 15 % of the albedo, of every
// light lit, in its colours.
TEST(SceneLight, EachLightAloneOnTinFilletsAndABody) {
    struct Case {
        const char* light;
        std::vector<std::string> commands;
        // BGR: flat pad, 20, 25, 30, 60 degrees, termination, black body
        cv::Vec3b seen[std::size(kPatches)];
    };
    const cv::Vec3b grey(30, 30, 30), white(200, 200, 200);
    const Case cases[] = {
        {"DOAL", {"O-20\r", "PWM,255,,7\r", "O19\r"}, {white, grey, grey, grey, grey, white, grey}},
        {"white ring", {}, {grey, grey, grey, grey, grey, {120, 120, 120}, grey}},
        {"green ring",
         {"O-20\r", "WPWM ,,,255,,,,\r\n", "O22\r"},
         {{0, 30, 0}, {0, 200, 0}, {0, 30, 0}, {0, 30, 0}, {0, 30, 0}, {0, 120, 0}, {0, 30, 0}}},
        {"blue ring",
         {"O-20\r", "WPWM ,,,,255,,,\r\n", "O24\r"},
         {{30, 0, 0}, {30, 0, 0}, {30, 0, 0}, {200, 0, 0}, {200, 0, 0}, {120, 0, 0}, {30, 0, 0}}},
        {"side lamp",
         {"O-20\r", "WPWM 255,,,,,,,\r\n", "O11\r"},
         {{0, 0, 30}, {0, 0, 30}, {0, 0, 200}, {0, 0, 30}, {0, 0, 30}, {0, 0, 120}, {0, 0, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.light);
        Rig rig(patchScene());
        ASSERT_EQ(rig.digitiser.open(), 0);
        rig.send(c.commands);
        World frame(kFrameW, kFrameH);
        ASSERT_EQ(rig.digitiser.grab(frame.w, 1s), GrabResult::frame);
        for (std::size_t i = 0; i < std::size(kPatches); ++i) {
            const cv::Point p = inFrame(patchCentre(i));
            EXPECT_EQ(frame.at(p.x, p.y), c.seen[i]) << kPatches[i].name;
        }
    }
}

// The DOAL flip-flop with the side lamp steady and not following it: the DOAL-lit frame of a
// pair shows the flat pad bright and the 25 degree fillet dark, the side-lit frame the reverse.
TEST(SceneLight, AFilletIsBrightSideLitAndDarkDoalLitAFlatPadTheReverse) {
    Rig rig(patchScene());
    ASSERT_EQ(rig.digitiser.open(), 0);
    rig.send({"WPWM 255,200,0,,,,,\r\n", "O-20\r", "O11\r", "O21\r"});
    const cv::Point pad = inFrame(patchCentre(0)), fillet = inFrame(patchCentre(2));
    // A loaded machine may make the camera skip a frame: grab until both lightings were seen.
    bool sawDoal = false, sawSide = false;
    for (int i = 0; i < 12 && !(sawDoal && sawSide); ++i) {
        World frame(kFrameW, kFrameH);
        ASSERT_EQ(rig.digitiser.grab(frame.w, 1s), GrabResult::frame);
        const bool doalLit = rig.camera.doalLit(rig.digitiser.lastFrameNumber());
        const cv::Vec3b padSeen = frame.at(pad.x, pad.y), filletSeen = frame.at(fillet.x, fillet.y);
        if (doalLit) {
            sawDoal = true;
            EXPECT_EQ(padSeen, cv::Vec3b(157, 157, 157)) << "200 x 200 / 255";
            EXPECT_EQ(filletSeen, cv::Vec3b(24, 24, 24)) << "15 % of it";
        } else {
            sawSide = true;
            EXPECT_EQ(padSeen, cv::Vec3b(0, 0, 30));
            EXPECT_EQ(filletSeen, cv::Vec3b(0, 0, 200));
        }
    }
    EXPECT_TRUE(sawDoal && sawSide);
}

// The frame a scene's teaching reads (litSceneFrame, upright) is the one the camera serves under the
// lights it holds, turned as the camera hangs: here the DOAL machine's main world, the side lamp
// and the green and blue rings lit, on every surface of the patches and the body between them.
TEST(SceneLight, TheRenderedFrameIsTheOneTheCameraServes) {
    const BoardScene scene = patchScene();
    Rig rig(scene);
    ASSERT_EQ(rig.digitiser.open(), 0);
    rig.send({"O-20\r", "WPWM 255,,,255,255,,,\r\n", "O11\r", "O22\r", "O24\r"});
    World frame(kFrameW, kFrameH);
    ASSERT_EQ(rig.digitiser.grab(frame.w, 1s), GrabResult::frame);
    const cv::Mat upright =
        litSceneFrame(scene, kCentre, 200, kFrameW, kFrameH, steadyLights(rig.camera.lights().state()));
    int differing = 0;
    for (int y = 0; y < kFrameH; ++y)
        for (int x = 0; x < kFrameW; ++x)
            if (frame.at(x, y) != upright.at<cv::Vec3b>(kFrameH - 1 - y, kFrameW - 1 - x)) ++differing;
    EXPECT_EQ(differing, 0);
    const cv::Point fillet = inFrame(patchCentre(4));
    EXPECT_EQ(frame.at(fillet.x, fillet.y), cv::Vec3b(200, 30, 30))
        << "a steep fillet in the low ring's blue";
}

// Slopes in between two rings show both, each by how near it lies; a slope between the DOAL
// light's and the white ring's shows neither.
TEST(SceneLight, MirrorWeightsBetweenTheRings) {
    struct Case {
        double elevation, slope, weight;
    } cases[] = {
        {kDoalElevation, 0, 1.0},      {kDoalElevation, 2.5, 0.5},    {kDoalElevation, 5, 0.0},
        {kWhiteElevation, 7.5, 0.0},   {kWhiteElevation, 15, 1.0},    {kWhiteElevation, 17.5, 0.5},
        {kGreenElevation, 17.5, 0.5},  {kSideLampElevation, 25, 1.0}, {kSideLampElevation, 30, 0.0},
        {kSideLampElevation, 45, 0.0}, {kBlueElevation, 27.5, 0.5},   {kBlueElevation, 45, 1.0},
        {kBlueElevation, 90, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(mirrorWeight(c.elevation, c.slope), c.weight) << c.elevation << " " << c.slope;
}

// A flat picture given as a scene without its surface file is seen byte for byte as before: the
// picture times the light, whichever frame of the flip-flop.
TEST(SceneLight, AFlatPictureIsSeenAsItsPictureUnderTheLight) {
    const BoardScene picture = BoardScene::fromPicture(generatedBoardImage(kBoardW, kBoardH));
    EXPECT_TRUE(picture.flatMatte());
    BoardScene flatTin(kBoardW, kBoardH, kTestTin);
    EXPECT_FALSE(flatTin.flatMatte());
    BoardScene sloped(kBoardW, kBoardH, kBlackBody);
    sloped.fillRect({10, 10, 4, 4}, kBlackBody, Slope{20, 0});
    EXPECT_FALSE(sloped.flatMatte());

    const std::array<double, 3> factors = lightFactors(LightState{});
    EXPECT_EQ(factors, (std::array<double, 3>{1.0, 1.0, 1.0}));
    for (int finishSlope = 0; finishSlope <= 90; finishSlope += 15) {
        FrameLights lit;
        lit.white = 0.3;
        lit.doal = 0.5;
        lit.green = 0.2;
        lit.side = 0.7;
        EXPECT_EQ(surfaceFactors(lit, Finish::Matte, finishSlope), diffuseFactors(lit)) << finishSlope;
    }
}

// The drawing calls: each shape takes its material and slope where it lies and nowhere else; a
// ramp runs its slope along its direction, a meniscus the sine of its slope; the scene's two files
// give the same scene back.
TEST(SceneLight, DrawingAndTheSceneFiles) {
    BoardScene scene(200, 120, material::kSolderMask);
    scene.fillRect({10, 10, 20, 10}, material::kPad);
    scene.fillEllipse({100, 60}, {40, 20}, 0, material::kBody);
    scene.fillRotatedRect(cv::RotatedRect({160, 30}, {30, 10}, 90), material::kLeadFoot, Slope{5, 180});
    // A fillet rising towards a terminal on its left: 60 degrees there, 10 at its right end.
    scene.fillRamp(cv::RotatedRect({60, 100}, {51, 9}, 0), material::kFillet, 60, 10, 0);
    // The same joint as a meniscus: the same ends, and past its middle already gentler than 35.
    scene.fillMeniscus(cv::RotatedRect({60, 112}, {51, 5}, 0), material::kFillet, 60, 10, 0);

    EXPECT_EQ(scene.finish(15, 15), Finish::Specular);
    EXPECT_EQ(scene.albedo().at<cv::Vec3b>(15, 15), material::kPad.albedo);
    EXPECT_EQ(scene.finish(9, 15), Finish::Matte) << "beside the pad";
    EXPECT_EQ(scene.albedo().at<cv::Vec3b>(60, 100), material::kBody.albedo);
    EXPECT_EQ(scene.albedo().at<cv::Vec3b>(60, 121), material::kSolderMask.albedo) << "beyond the ellipse";
    EXPECT_EQ(scene.albedo().at<cv::Vec3b>(42, 160), material::kLeadFoot.albedo) << "turned upright";
    EXPECT_EQ(scene.albedo().at<cv::Vec3b>(30, 172), material::kSolderMask.albedo);
    EXPECT_EQ(scene.slopeDegrees(160, 30), 5);
    EXPECT_DOUBLE_EQ(scene.direction(160, 30), 180.0);
    EXPECT_EQ(scene.slopeDegrees(35, 100), 60);
    EXPECT_EQ(scene.slopeDegrees(60, 100), 35);
    EXPECT_EQ(scene.slopeDegrees(85, 100), 10);
    EXPECT_EQ(scene.finish(60, 100), Finish::Specular);
    EXPECT_NEAR(scene.slopeDegrees(35, 112), 60, 1);
    EXPECT_EQ(scene.slopeDegrees(60, 112), 31);
    EXPECT_NEAR(scene.slopeDegrees(85, 112), 10, 1);
    for (int x = 35; x < 85; ++x) EXPECT_GE(scene.slopeDegrees(x, 112), scene.slopeDegrees(x + 1, 112)) << x;

    const std::string albedo = tempPath(".png"), surface = tempPath("-surface.png");
    ASSERT_TRUE(writeScene(scene, albedo, surface));
    const BoardScene back = readScene(albedo, surface);
    EXPECT_EQ(cv::norm(back.albedo(), scene.albedo(), cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(back.surface(), scene.surface(), cv::NORM_INF), 0.0);
    EXPECT_TRUE(readScene(albedo).flatMatte()) << "the picture alone is flat matte";
    EXPECT_THROW(readScene(albedo, "/nonexistent/surface.png"), std::runtime_error);
    std::filesystem::remove(albedo);
    std::filesystem::remove(surface);
}

} // namespace
} // namespace q7n::sim::scenelight
