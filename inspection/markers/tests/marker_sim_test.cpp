// The position aid measured on the simulated machine: the controller simulator moves the stage,
// the camera simulator shows a board picture whose two round markers were drawn shifted and turned
// against their nominal places, and the system's own move, grab and marker search measure them.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/tests/sim_camera_path.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/markers/editor_port.h"
#include "inspection/markers/marker_search.h"
#include "inspection/markers/position_aid.h"
#include "inspection/markers/robot_markers.h"
#include "inspection/shell_port.h"
#include "inspection/tests/far_side_stage_fixture.h"
#include "inspection/view_zoom.h"
#include "machine/board_parameters.h"
#include "machine/controller_identity.h"
#include "machine/loader_channel.h"
#include "machine/origin_return.h"
#include "machine/robo_mk_edit.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/settings/board_units.h"
#include "model/settings/robot_marker_prefs.h"
#include "model/settings/settings_hooks.h"
#include "sim/board_profiles.h"
#include "sim/camera_sim.h"
#include "sim/origin_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_pictures.h"

namespace q7n::test {
namespace marker_sim {
namespace {

constexpr Rect kTv{20, 20, 500, 660};
constexpr double kTurnDegrees = 0.25;
constexpr double kShiftX = 37, kShiftY = -22; // 0.37 mm, -0.22 mm in stage units
const LongPoint kMaster{43800, 38600}, kSecond{24000, 38000};
// A third board point, drawn like the markers; the robot markers at the corners of the stage's
// calibration rectangle are fixed to the stage, so they are drawn where the stage truly is.
const LongPoint kThird{34000, 37200};
constexpr SInt32 kRobotOriginX = 44000, kRobotOriginY = 39600, kRobotSpanX = 20000, kRobotSpanY = 2800;

std::string cameraSocket() {
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-marker-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".sock"))
        .string();
}

// Where a nominal board point truly lies: turned about the master, then shifted.
void truePlace(LongPoint nominal, double& x, double& y) {
    const double a = kTurnDegrees * M_PI / 180;
    const double u = nominal.h - kMaster.h, v = nominal.v - kMaster.v;
    x = kMaster.h + u * std::cos(a) - v * std::sin(a) + kShiftX;
    y = kMaster.v + u * std::sin(a) + v * std::cos(a) + kShiftY;
}

class MarkersOnSimulator : public FarSideStageTest {
protected:
    void SetUp() override {
        FarSideStageTest::SetUp();
        startFarSideStage(kTv);
        learnStage(kMaster);
        drawBoard();
        sim::SimCameraOptions o;
        o.socketPath = socket;
        o.format = 2;
        o.boardImagePath = boardPath.string();
        simCamera = std::make_unique<sim::SimCamera>(*board, *stage, o);
        prefs::write<SInt16>(kPrefVdcSetNeed, 1);
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);

        inspection::shellPort().runMessageLine = [this](const char* text) { messages.emplace_back(text); };
        savedSide = gSide;
        gSide = 0;
        mainAid[0] = subAid[0] = AidParam{};
        master = markerObject(-1, kMaster);
        second = markerObject(-2, kSecond);
        setHeadObjSide(head, 0);
        movesBefore = stage->moves().size();
    }
    void TearDown() override {
        for (OBJ** o : {master, second}) disposeBlockMarkerHandle(o);
        setHeadObjSide(nullptr, 0);
        clearObj(head);
        mainAid[0] = subAid[0] = AidParam{};
        gSide = savedSide;
        closeSimulatedCameraPath();
        simCamera.reset();
        origin.reset();
        stage.reset();
        std::filesystem::remove(boardPath);
        FarSideStageTest::TearDown();
    }

    cv::Point2d physical(double x, double y) const { return {physicalX(x), physicalY(y)}; }

    // The generated board, long enough for markers about 200 mm apart, with a plain patch and a
    // bright disc of 0.6 mm radius at each marker's true place (one board pixel is 2.5 stage
    // units).
    void drawBoard() {
        cv::Mat img = sim::generatedBoardImage(8700, 1400);
        std::vector<cv::Point2d> places;
        for (LongPoint p : {kMaster, kSecond, kThird}) {
            double x, y;
            truePlace(p, x, y);
            places.push_back(physical(x, y));
        }
        for (int k = 0; k < 4; ++k) {
            const markers::FloatCorner c =
                markers::nominalCorner(kRobotOriginX, kRobotOriginY, kRobotSpanX, kRobotSpanY, k);
            places.push_back(physical(c.x, c.y));
        }
        for (cv::Point2d place : places) {
            const cv::Point2d at = place * (200.0 / 500.0);
            cv::rectangle(img, cv::Rect(int(at.x) - 80, int(at.y) - 80, 160, 160), cv::Scalar(40, 90, 30),
                          cv::FILLED);
            // Drawn at 1/16 pixel so that the disc's centre lies where the board's point does.
            cv::circle(img, cv::Point(int(std::lround(at.x * 16)), int(std::lround(at.y * 16))), 24 * 16,
                       cv::Scalar(235, 240, 245), cv::FILLED, cv::LINE_AA, 4);
        }
        ASSERT_TRUE(q7n::test::writePicture(boardPath.string(), img));
    }

    // The stage's moves since the set-up that went to a board point: the aid moves a target by
    // about 1 mm here, and the markers lie 100 mm and more apart.
    long movesTo(LongPoint p) const {
        const std::vector<sim::StageMove> all = stage->moves();
        long n = 0;
        for (std::size_t i = movesBefore; i < all.size(); ++i)
            n += std::abs(all[i].to.x - physicalX(p.h)) < 300 && std::abs(all[i].to.y - physicalY(p.v)) < 300;
        return n;
    }

    std::string socket = cameraSocket();
    std::filesystem::path boardPath =
        std::filesystem::temp_directory_path() / ("q7n-marker-board-" + std::to_string(::getpid()) + ".png");
    hooks::Hooks<inspection::BoardViewPort>::Scoped viewScope;
    hooks::Hooks<inspection::ShellPort>::Scoped shellScope;
    hooks::Hooks<markers::EditorPort>::Scoped editorScope;
    hooks::Hooks<machine::RoboMKEditHooks>::Scoped roboScope;
    // A micro-stepping board: the offsets keep their single stage units.
    ScopedValue<Boolean> microStep{gIsMicroStepMMCB, Boolean(true)};
    hooks::Hooks<model::SettingsHooks>::Scoped settingsScope;
    OBJ** master = nullptr;
    OBJ** second = nullptr;
    std::size_t movesBefore = 0;
    std::vector<std::string> messages;
    long savedSide = 0;
};

TEST_F(MarkersOnSimulator, TwoMarkersGiveTheBoardsShiftAndTurn) {
    ASSERT_TRUE(makePosAid(nullptr, gWorld, master, 1));
    const AidParam a = mainAid[0];
    EXPECT_EQ(a.word0, 2);
    const double angle = a.doubles18[2] * 180 / M_PI, ox = a.longs2[0], oy = a.longs2[1];
    EXPECT_NEAR(angle, kTurnDegrees, 0.03);
    EXPECT_NEAR(ox, kShiftX, 7);
    EXPECT_NEAR(oy, kShiftY, 7);
    // The message line shows the master's offset in millimetres.
    ASSERT_EQ(messages.size(), 1u);
    double mx = 0, my = 0;
    ASSERT_EQ(std::sscanf(messages[0].c_str(), "OFFSET X=%lf Y=%lf", &mx, &my), 2) << messages[0];
    EXPECT_NEAR(mx, kShiftX / 100, 0.07) << messages[0];
    EXPECT_NEAR(my, kShiftY / 100, 0.07) << messages[0];
    EXPECT_EQ(movesTo(kSecond), 1);
    // Later moves go where the board's points truly lie.
    for (LongPoint p : {kSecond, LongPoint{33000, 38200}}) {
        ASSERT_TRUE(Aptp(p.h, p.v));
        double x, y;
        truePlace(p, x, y);
        const cv::Point2d want = physical(x, y);
        EXPECT_NEAR(stage->position().x, want.x, 10) << p.h << "," << p.v;
        EXPECT_NEAR(stage->position().y, want.y, 10) << p.h << "," << p.v;
    }
}

TEST_F(MarkersOnSimulator, SecondMarkerBeyondTheDeviationLimitIsMeasuredTwiceAtMost) {
    // The turn puts the second marker about 4 view pixels off its place: beyond a limit of 1.
    prefs::write<SInt32>(1126, 1);
    ASSERT_TRUE(makePosAid(nullptr, gWorld, master, 0));
    EXPECT_EQ(movesTo(kMaster), 2);
    EXPECT_EQ(movesTo(kSecond), 2);
    EXPECT_EQ(mainAid[0].word0, 2);
}

// The marker editor's part in teaching a robot marker: it puts the search window about the view's
// centre, teaches the marker's size and accepts.
void teachRobotMarkersInTheEditor() {
    auto& editor = markers::editorPort();
    editor.OpenMarkerEdit = [](OBJ**, long) { return true; };
    machine::roboMKEditHooks().isOpenedMarkerEditVuzo = [] { return true; };
    editor.markerEditEvents = [] {
        (**gSelObj).rect = Rect{220, 300, 300, 380};
        Handle h = q7n::obj::blockMarker(gSelObj);
        markers::setField(reinterpret_cast<BlockMarker*>(*h)->marker, kMarkerNominalSize, Point{24, 24});
        editRobotEvent = 1;
        return true;
    };
}

TEST_F(MarkersOnSimulator, StageCalibrationTakesOutTheStagesScaleError) {
    // The carriage runs 0.2 % too far in x; the robot markers are taught and measured on it.
    stage->setScaleError(0.002, 0);
    markers::registerRobotMarkers();
    // The stage moves take the corner tables' correction themselves; the editor's pixel scale is
    // 5 stage units a pixel (2.5 zoomed).
    prefs::write<SInt32>(kPrefDistResolution, 200);
    teachRobotMarkersInTheEditor();
    prefs::write(kPrefRobotOriginX, kRobotOriginX);
    prefs::write(kPrefRobotOriginY, kRobotOriginY);
    prefs::write(kPrefRobotSpanX, kRobotSpanX);
    prefs::write(kPrefRobotSpanY, kRobotSpanY);
    ASSERT_TRUE(doRobotMarkers2(nullptr, 1));
    ASSERT_EQ(prefs::read<SInt32>(kPrefDistortionValid), 1);
    // The far corners were found about 40 units (0.2 % of 20,000) short of their nominal places.
    EXPECT_NEAR(markers::robotCorner(kPrefRobotMeasured, 1).x - (kRobotOriginX - kRobotSpanX), 40, 6);

    // How far the stage stands from where the board's points truly lie, after the board's aid.
    auto worstMiss = [&] {
        clearPosAid();
        mainAid[0] = subAid[0] = AidParam{};
        (**master).inspected = (**second).inspected = 0;
        EXPECT_TRUE(makePosAid(nullptr, gWorld, master, 0));
        double worst = 0;
        for (LongPoint p : {kSecond, kThird}) {
            EXPECT_TRUE(Aptp(p.h, p.v)); // through the aid, as every move
            double x, y;
            truePlace(p, x, y);
            const cv::Point2d want = physical(x, y);
            worst = std::max(
                {worst, std::abs(stage->position().x - want.x), std::abs(stage->position().y - want.y)});
        }
        return worst;
    };
    const double calibrated = worstMiss();
    prefs::write<SInt32>(kPrefDistortionValid, 0);
    const double uncalibrated = worstMiss();
    EXPECT_LT(calibrated, 5) << "within 0.05 mm: " << calibrated;
    EXPECT_LT(uncalibrated, 50) << "within 0.5 mm: " << uncalibrated;
    EXPECT_GT(uncalibrated, 10) << "the scale error shows without the calibration: " << uncalibrated;
}

} // namespace
} // namespace marker_sim
} // namespace q7n::test
