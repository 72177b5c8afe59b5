// The camera path on the simulated machine: the controller identified, the origin found, the stage
// moved, and frames grabbed from the simulator's camera through the system's own path.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "camera/camera.h"
#include "camera/live_view_step.h"
#include "camera/tests/sim_camera_path.h"
#include "files/file_hooks.h"
#include "machine/controller_identity.h"
#include "machine/loader_channel.h"
#include "machine/origin_return.h"
#include "machine/stage_moves.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/objects/store_hooks.h"
#include "model/objects/universal_file.h"
#include "model/shell_state.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/view_ports.h"
#include "platform/system/alert_hook.h"
#include "sim/camera_sim.h"
#include "sim/origin_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

std::string cameraSocket() {
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-camlive-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".sock"))
        .string();
}

// Rows of a 16-bit world as 5-bit B, G, R, the way the board picture's 8-bit channels land in it.
cv::Mat worldAs5Bits(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect& b = (**pm).bounds;
    cv::Mat out(b.bottom - b.top, b.right - b.left, CV_8UC3);
    const auto* base = reinterpret_cast<const unsigned char*>(GetPixBaseAddr(pm));
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.cols; ++x) {
            const unsigned char* p = base + y * GetPixRowBytes(pm) + 2 * x;
            const unsigned v = unsigned(p[0] << 8 | p[1]);
            out.at<cv::Vec3b>(y, x) = cv::Vec3b(UInt8(v & 31), UInt8((v >> 5) & 31), UInt8((v >> 10) & 31));
        }
    return out;
}

cv::Mat to5Bits(const cv::Mat& bgr) {
    cv::Mat out = bgr.clone();
    for (auto it = out.begin<cv::Vec3b>(); it != out.end<cv::Vec3b>(); ++it)
        *it = cv::Vec3b(UInt8((*it)[0] >> 3), UInt8((*it)[1] >> 3), UInt8((*it)[2] >> 3));
    return out;
}

class CameraOnSimulator : public SimulatedBoardTest {
protected:
    TempRoot root;
    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<sim::SimOrigin> origin;
    std::unique_ptr<sim::SimCamera> camera;
    std::string socket = cameraSocket();
    std::vector<std::string> messages;
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    q7n::test::ScopedValue<Rect> liveScopeTvRect2{tvRect2, tvRect2};
    q7n::test::ScopedValue<Rect> liveScopeTv{::tvRect, ::tvRect};
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    hooks::Hooks<model::ObjectStoreHooks>::Scoped storeScope;

    void SetUp() override {
        SimulatedBoardTest::SetUp();
        start("MMCB-198");
        ::tvRect = Rect{20, 20, 500, 660};
        tvRect2 = Rect{20, 20, 500, 660};
        // The camera path's failures reach the operator as stop alerts.
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            messages.push_back(panel.message);
            return 1;
        };
        stage = std::make_unique<sim::SimStage>(*board, sim::StagePoint{20000, 15000});
        origin = std::make_unique<sim::SimOrigin>(*board);
        origin->attachStage(stage.get(), sim::StagePoint{45000, 0});
        startCamera();
        // A first start: the camera's own settings are taken, so the frame is the board as lit.
        prefs::write<SInt16>(kPrefVdcSetNeed, 1);
    }
    void TearDown() override {
        closeSimulatedCameraPath();
        camera.reset();
        origin.reset();
        stage.reset();
        SimulatedBoardTest::TearDown();
    }
    void startCamera() {
        sim::SimCameraOptions o;
        o.socketPath = socket;
        o.format = 2;
        camera = std::make_unique<sim::SimCamera>(*board, *stage, o);
    }
    // The camera path opens the back end the user defaults name: the simulator's camera.
    void openPath() {
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
        ASSERT_TRUE(cameraPathOpen());
    }
    cv::Mat expectedAtStage() {
        return to5Bits(sim::cutBoard(camera->boardImage(), stage->position(), 200, 1280, 960));
    }
};

// Identified, at the origin, then at three positions: each grab is the board cut where the stage
// stands, byte for byte; after the live-view step the main window shows the board world.
TEST_F(CameraOnSimulator, FramesAreTheBoardWhereTheStageStands) {
    gContType = getControlerType();
    ASSERT_EQ(gContType, 2);
    prefs::write<SInt32>(kPrefStageTravelX, 45000);
    prefs::write<SInt32>(kPrefStageTravelY, 40000);
    gVelkoraInlineType = 0;
    needGotoOrigin = 1;
    ASSERT_EQ(gotoOrigin(false), 1);
    ASSERT_FALSE(origin->searches().empty());
    openPath();
    ASSERT_EQ(isFWVideo, 4);
    ASSERT_EQ(q7n::camera::worldBounds(gVDWorld), (Rect{-220, -300, 740, 980}));
    // X of this board counts from the far end: these targets put the camera over the board picture.
    for (LongPoint p : {LongPoint{40000, 3000}, LongPoint{38000, 5000}, LongPoint{42222, 2222}}) {
        ASSERT_TRUE(Aptp(p.h, p.v)) << p.h << "," << p.v;
        ASSERT_EQ(capture(), 1);
        const cv::Mat want = expectedAtStage();
        cv::Scalar mean, deviation;
        cv::meanStdDev(want, mean, deviation);
        EXPECT_GT(deviation[1], 1.0) << "a picture, not an empty field";
        EXPECT_EQ(cv::norm(worldAs5Bits(gVDWorld), want, cv::NORM_INF), 0.0) << p.h << "," << p.v;
    }

    Rect content{0, 0, 600, 800};
    GWorldPtr port = nullptr;
    ASSERT_EQ(NewGWorld(&port, 16, &content, nullptr, nullptr, 0), noErr);
    hooks::Hooks<qd::MainWindowHooks>::Scoped windowScope;
    q7n::test::ScopedValue<q7n::qd::MainWindowPort> windowScopePort{q7n::qd::gMainWindowPort,
                                                                    q7n::qd::gMainWindowPort};
    WindowRef window = reinterpret_cast<WindowRef>(this);
    qd::gMainWindowPort = qd::MainWindowPort{window, port};
    ScopedValue<WindowRef> mainWin(gMainWin, window);
    doSGIdle(window, 1);
    cv::Mat shown = worldAs5Bits(port)(cv::Rect(20, 20, 640, 480));
    EXPECT_EQ(cv::norm(shown, worldAs5Bits(gWorld), cv::NORM_INF), 0.0);
    // The board world is the frame at half scale.
    cv::Mat half = worldAs5Bits(gVDWorld);
    EXPECT_EQ(shown.at<cv::Vec3b>(100, 200), half.at<cv::Vec3b>(200, 400));
    DisposeGWorld(port);
}

// Faults of the camera: unplugged and stalled grabs answer 0 (the stall after about a second, with
// its message); a vanished simulator answers 0 at once, and the next start of the path reconnects.
TEST_F(CameraOnSimulator, FaultsAnswerNoFrame) {
    openPath();
    ASSERT_EQ(capture(), 1);
    camera->setUnplugged(true);
    EXPECT_EQ(capture(), 0);
    camera->setUnplugged(false);
    EXPECT_EQ(capture(), 1);

    camera->setStalled(true);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(capture(), 0);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(990));
    EXPECT_LT(waited, std::chrono::seconds(5));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().rfind("Not responding or hot replug ", 0), 0u) << messages.back();
    EXPECT_EQ(messages.back().size(), std::string("Not responding or hot replug ").size() + 8);
    camera->setStalled(false);

    camera->stop();
    const auto t1 = std::chrono::steady_clock::now();
    EXPECT_EQ(capture(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t1, std::chrono::seconds(3)) << "no hang";
    camera.reset();

    // The next start of the path connects afresh to the simulator started again.
    startCamera();
    doCloseRecode();
    doSetUpRecode(nullptr, 0);
    ASSERT_EQ(gCameraOpenError, 0);
    EXPECT_EQ(capture(), 1);
}

// With the simulated camera fitted, a loaded program keeps the zoom flag of its objects.
TEST_F(CameraOnSimulator, ZoomedObjectsKeepTheirFlag) {
    hooks::Hooks<machine::CameraKindHooks>::Scoped kinds;
    hooks::Hooks<machine::OriginHooks>::Scoped originHooks;
    hooks::Hooks<files::CameraFileHooks>::Scoped fileHooks;
    q7n::camera::registerServices();
    openPath();
    ASSERT_TRUE(hooks::Hooks<model::ObjectStoreHooks>::get().isFireWireCamera());
    OBJ** o = newObj();
    ASSERT_NE(o, nullptr);
    (**o).flags |= kObjFlagZoomed;
    checkUniversalHandleVersion();
    EXPECT_NE((**o).flags & kObjFlagZoomed, 0u);
    disposeObj(o);
    doCloseRecode();
    EXPECT_FALSE(hooks::Hooks<model::ObjectStoreHooks>::get().isFireWireCamera());
}

} // namespace
} // namespace q7n::test
