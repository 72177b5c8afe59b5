// Centering of the marker setting panel on the simulated machine: the controller simulator moves
// the stage, the camera simulator shows a board with a bright disc at the marker's place, and the
// system's own move, grab and marker search centre it. The centering's clock is stepped by the
// test; the stage and camera keep theirs.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "camera/tests/sim_camera_path.h"
#include "checks/matching/marker_shape.h"
#include "editor/boardview/marker_edit.h"
#include "editor/tools/panels/marker_setting_panel.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/markers/editor_port.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/markers/marker_picture.h"
#include "inspection/markers/position_aid.h"
#include "inspection/obj_selection.h"
#include "inspection/shell_port.h"
#include "inspection/tests/far_side_stage_fixture.h"
#include "machine/robo_mk_edit.h"
#include "model/objects/obj_lists.h"
#include "model/settings/settings_hooks.h"
#include "sim/board_profiles.h"
#include "sim/camera_sim.h"
#include "tests/support/test_pictures.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::edit;
using markers::field;
using markers::setField;

constexpr Rect kTv{20, 20, 500, 660};
const LongPoint kMarker{43800, 38600};

std::string cameraSocket() {
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-centering-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".sock"))
        .string();
}

class CenteringOnSimulator : public FarSideStageTest {
protected:
    void SetUp() override {
        FarSideStageTest::SetUp();
        ensureApplication();
        startFarSideStage(kTv);
        learnStage(kMarker);
        drawBoard();
        sim::SimCameraOptions o;
        o.socketPath = socket;
        o.format = 2;
        o.boardImagePath = boardPath.string();
        simCamera = std::make_unique<sim::SimCamera>(*board, *stage, o);
        prefs::write<SInt16>(kPrefVdcSetNeed, 1);
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
        savedSide = gSide;
        gSide = 0;
        mainAid[0] = subAid[0] = AidParam{};
        master = markerObject(-1, kMarker);
        (**master).rect = Rect{220, 300, 300, 380};
        setHeadObjSide(head, 0);
        MarkerRec& m = markers::blockMarkerOf(master)->marker;
        setField<UInt32>(m, kMarkerFlags, field<UInt32>(m, kMarkerFlags) | markers::kMarkerFlagVirtualCentre);
        registerMarkerSettingPanel();
        resetMarkerCentering();
        setMarkerCenteringClock([this] { return now; });
        ASSERT_TRUE(Aptp(kMarker.h, kMarker.v));
        inspection::selObj(master);
        ASSERT_EQ(MarkerSettingVuzo(master, 100), 1);
    }
    void TearDown() override {
        CloseMarkerEditVuzo();
        setMarkerCenteringClock(nullptr);
        resetMarkerCentering();
        disposeBlockMarkerHandle(master);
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

    // A board with a plain patch and a bright disc 0.6 mm across at the marker's place.
    void drawBoard() {
        cv::Mat img = sim::generatedBoardImage(8700, 1400);
        const cv::Point2d at = cv::Point2d(physicalX(kMarker.h), physicalY(kMarker.v)) * (200.0 / 500.0);
        cv::rectangle(img, cv::Rect(int(at.x) - 80, int(at.y) - 80, 160, 160), cv::Scalar(40, 90, 30),
                      cv::FILLED);
        cv::circle(img, cv::Point(int(std::lround(at.x * 16)), int(std::lround(at.y * 16))), 24 * 16,
                   cv::Scalar(235, 240, 245), cv::FILLED, cv::LINE_AA, 4);
        ASSERT_TRUE(writePicture(boardPath.string(), img));
    }

    static MarkerSettingModel& model() { return MarkerSetting::sharedIfMade()->model(); }
    static bool centre() { return model().MarkerCentering(MarkerSetting::sharedIfMade()->form()); }
    static double virtualX() { return field<double>(model().mk(), kMarkerVirtualCenterX); }
    static double virtualY() { return field<double>(model().mk(), kMarkerVirtualCenterY); }

    double now = 100;
    std::string socket = cameraSocket();
    std::filesystem::path boardPath = std::filesystem::temp_directory_path() /
                                      ("q7n-centering-board-" + std::to_string(::getpid()) + ".png");
    hooks::Hooks<inspection::BoardViewPort>::Scoped viewScope;
    hooks::Hooks<inspection::ShellPort>::Scoped shellScope;
    hooks::Hooks<markers::EditorPort>::Scoped editorScope;
    hooks::Hooks<machine::RoboMKEditHooks>::Scoped roboScope;
    hooks::Hooks<boardview::MarkerSettingPort>::Scoped portScope;
    hooks::Hooks<markers::MarkerSearchHooks>::Scoped searchScope;
    ScopedValue<Boolean> microStep{gIsMicroStepMMCB, Boolean(true)};
    hooks::Hooks<model::SettingsHooks>::Scoped settingsScope;
    OBJ** master = nullptr;
    long savedSide = 0;
};

// With the stage on the marker, calls within 1 s of each other learn the virtual centre as a
// running half-and-half average and grow the progress bars up to image 11; a call 1.5 s after the
// last starts the count again.
TEST_F(CenteringOnSimulator, CallsWithinASecondAverageTheVirtualCentre) {
    // The first calls bring the stage onto the marker exactly.
    int settle = 0;
    while (settle < 5) {
        ASSERT_TRUE(centre());
        if (model().centeringImage() == 2) break;
        now += 0.5;
        ++settle;
    }
    ASSERT_EQ(model().centeringImage(), 2) << "the stage stays on the marker";
    EXPECT_EQ(virtualX(), gAutoCenter.h);
    EXPECT_EQ(virtualY(), gAutoCenter.v);
    EXPECT_GT(virtualX(), kTv.left) << "the centre found in the view";
    const LongPoint at = getRealPos();
    EXPECT_EQ(field<SInt32>(model().mk(), kMarkerX), at.h);
    EXPECT_EQ((**master).moveX, at.h);
    EXPECT_EQ(MarkerSetting::sharedIfMade()->form().text(kMKMessage), "X0.00 Y0.00");

    for (int image = 3; image <= 13; ++image) {
        SCOPED_TRACE(image);
        now += 0.6;
        if (image == 5) {
            // A centre learnt elsewhere is averaged with, not replaced by, the one found now.
            MarkerRec m = model().mk();
            setField<double>(m, kMarkerVirtualCenterX, 0);
            setField<double>(m, kMarkerVirtualCenterY, 0);
            model().setMk(m);
        }
        const double x = virtualX(), y = virtualY();
        ASSERT_TRUE(centre());
        EXPECT_DOUBLE_EQ(virtualX(), (x + gAutoCenter.h) / 2);
        EXPECT_DOUBLE_EQ(virtualY(), (y + gAutoCenter.v) / 2);
        EXPECT_EQ(model().centeringImage(), std::min(image, 11));
    }
    now += 1.5;
    ASSERT_TRUE(centre());
    EXPECT_EQ(model().centeringImage(), 2) << "counted from 1 again";
    EXPECT_EQ(virtualX(), gAutoCenter.h);
}

// The level adjustment binarises the marker's frame of the live picture at the slider's level,
// finds the disc and measures it; the measured record reaches the object.
TEST_F(CenteringOnSimulator, TheLevelAdjustmentMeasuresTheMarkerInTheLivePicture) {
    MarkerSetting& panel = *MarkerSetting::sharedIfMade();
    ASSERT_TRUE(model().AdjustBW(panel.form()));
    EXPECT_FALSE(model().messageError());
    const Point size = field<Point>(model().mk(), kMarkerNominalSize);
    EXPECT_NEAR(size.h, 24, 4);
    EXPECT_NEAR(size.v, 24, 4);
    EXPECT_GT(field<SInt32>(model().mk(), kMarkerDotCount), 300);
    int x = 99, y = 99;
    ASSERT_EQ(std::sscanf(panel.form().text(kMKMessage).c_str(), "X%d  Y%d", &x, &y), 2)
        << panel.form().text(kMKMessage);
    EXPECT_LE(std::abs(x), 2);
    EXPECT_LE(std::abs(y), 2);
    const MarkerRec& stored = markers::blockMarkerOf(master)->marker;
    EXPECT_EQ(field<SInt32>(stored, kMarkerDotCount), field<SInt32>(model().mk(), kMarkerDotCount));
    // Measured again alike: nothing to warn about.
    EXPECT_TRUE(model().AdjustBW(panel.form()));
}
} // namespace
} // namespace q7n::test
