// Capture at a move point on the simulated stage and camera: the system's own move and grab path,
// with the frames the simulated camera delivered counted.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "camera/camera.h"
#include "camera/field_capture.h"
#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "camera/shell_port.h"
#include "camera/tests/sim_camera_path.h"
#include "imaging/tasks/world_copies.h"
#include "machine/controller_flags.h"
#include "machine/stage_moves.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/view_ports.h"
#include "sim/camera_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::camera;

constexpr Rect kCaptureTv{20, 20, 500, 660};

std::vector<UInt16> pixelsOf(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect& b = (**pm).bounds;
    const auto* base = reinterpret_cast<const unsigned char*>(GetPixBaseAddr(pm));
    std::vector<UInt16> out;
    for (int y = 0; y < b.bottom - b.top; ++y)
        for (int x = 0; x < b.right - b.left; ++x) {
            const unsigned char* p = base + y * GetPixRowBytes(pm) + 2 * x;
            out.push_back(UInt16(p[0] << 8 | p[1]));
        }
    return out;
}

std::string captureCameraSocket() {
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-capturesim-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".sock"))
        .string();
}

class CaptureOnSimulator : public SimulatedBoardTest {
protected:
    TempRoot root;
    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<sim::SimCamera> camera;
    std::string socket = captureCameraSocket();
    GWorldPtr port = nullptr;
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    q7n::test::ScopedValue<Rect> liveScopeTvRect2{tvRect2, tvRect2};
    q7n::test::ScopedValue<Rect> liveScopeTv{::tvRect, ::tvRect};
    hooks::Hooks<qd::CopyBitsWindowHooks>::Scoped tvScope;
    q7n::test::ScopedValue<Rect> tvScopeTv{::tvRect, ::tvRect};
    hooks::Hooks<qd::MainWindowHooks>::Scoped windowScope;
    q7n::test::ScopedValue<q7n::qd::MainWindowPort> windowScopePort{q7n::qd::gMainWindowPort,
                                                                    q7n::qd::gMainWindowPort};
    hooks::Hooks<ShellPort>::Scoped shellScope;
    // The moves hand their fields to the global views, as while a cell-image record is loaded.
    ScopedValue<bool> recordLoaded{gCellImageRecordLoaded, true};
    std::vector<std::pair<LongPoint, LongPoint>> recorded;
    ScopedValue<WindowRef> mainWin{gMainWin, reinterpret_cast<WindowRef>(this)};

    void SetUp() override {
        SimulatedBoardTest::SetUp();
        model::resetProgramState();
        start("MMCB-198");
        gContType = 2;
        gMyPosition = 9;
        prefs::write<SInt32>(kPrefStageTravelX, 45000);
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        ::tvRect = kCaptureTv;
        tvRect2 = kCaptureTv;
        ::tvRect = kCaptureTv;
        const Rect content{0, 0, 600, 800};
        ASSERT_EQ(NewGWorld(&port, 16, &content, nullptr, nullptr, 0), noErr);
        WindowRef window = gMainWin;
        qd::gMainWindowPort = qd::MainWindowPort{window, port};
        stage = std::make_unique<sim::SimStage>(*board, sim::StagePoint{2000, 1500});
        sim::SimCameraOptions o;
        o.socketPath = socket;
        o.format = 2;
        // The generated board: every field of it looks different, so that a stale frame shows.
        camera = std::make_unique<sim::SimCamera>(*board, *stage, o);
        prefs::write<SInt16>(kPrefVdcSetNeed, 1);
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
        ASSERT_TRUE(cameraPathOpen());
        shellPort().addPostionCorrespondence = [this](LongPoint reached, LongPoint target) {
            recorded.emplace_back(reached, target);
        };
    }
    // Frames the simulated camera delivered since the last call.
    int newFrames() {
        const int now = int(camera->deliveredFrames());
        const int n = now - seen;
        seen = now;
        return n;
    }
    int seen = 0;
    void TearDown() override {
        closeSimulatedCameraPath();
        camera.reset();
        stage.reset();
        if (port) DisposeGWorld(port);
        model::resetProgramState();
        setRealPos(LongPoint{0, 0});
        gContType = 0;
        gMyPosition = 0;
        SimulatedBoardTest::TearDown();
    }
};

// The live video's resume once the stage arrived grabs twice, then the field's own grab follows.
constexpr int kGrabsOfAMove = 3;

TEST_F(CaptureOnSimulator, ARefusedMoveGrabsNothingAndAMoveGrabsAfterTheResume) {
    const LongPoint before = getRealPos();
    newFrames();
    EXPECT_FALSE(moveAndCaptre(gMainWin, gVDWorld, LongPoint{-5'000'000, -5'000'000}));
    EXPECT_EQ(newFrames(), 0);
    EXPECT_TRUE(recorded.empty()) << "a refused move reached nothing";
    EXPECT_EQ(getRealPos().h, before.h);
    EXPECT_EQ(getRealPos().v, before.v);

    const LongPoint target{1000, 2000};
    EXPECT_TRUE(moveAndCaptre(gMainWin, gVDWorld, target));
    EXPECT_EQ(newFrames(), kGrabsOfAMove);
    EXPECT_EQ(getRealPos().h, target.h);
    EXPECT_EQ(getRealPos().v, target.v);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].first.h, target.h);
    EXPECT_EQ(recorded[0].second.v, target.v);
}

// The run judges the board world, not the camera's frame: after every move, also a short one that
// runs no idle step, the board world shows the frame just grabbed.
TEST_F(CaptureOnSimulator, TheJudgedWorldShowsTheFrameOfEveryMove) {
    ScopedValue<SInt32> board198{gMMCBIs198, 1};
    ASSERT_NE(gWorld, gVDWorld);
    const Rect bounds = worldBounds(gWorld);
    GWorldPtr expected = nullptr;
    ASSERT_EQ(NewGWorld(&expected, 16, &bounds, nullptr, nullptr, 0), noErr);
    std::vector<UInt16> previous;
    // X of this board counts from the far end: these targets put the camera over the board picture.
    for (LongPoint target : {LongPoint{40000, 3000}, LongPoint{39500, 3000}, LongPoint{39000, 3000}}) {
        SCOPED_TRACE(testing::Message() << target.h << ", " << target.v);
        ASSERT_TRUE(moveAndCaptre(gMainWin, gWorld, target));
        VDWorld2World(gVDWorld, expected);
        const std::vector<UInt16> judged = pixelsOf(gWorld);
        EXPECT_EQ(judged, pixelsOf(expected));
        EXPECT_NE(judged, previous) << "a new field";
        previous = judged;
    }
    DisposeGWorld(expected);
}

// On this controller board a move longer than 50 mm lets the frame settle with one more idle step,
// which grabs a frame of its own.
TEST_F(CaptureOnSimulator, ALongMoveRunsOneMoreIdleStep) {
    ScopedValue<SInt32> board198{gMMCBIs198, 1};
    ASSERT_TRUE(moveAndCaptre(gMainWin, gVDWorld, LongPoint{1000, 2000}));
    struct Case {
        LongPoint target;
        int idles;
    };
    // 50 mm is 5,000 units: exactly 50 mm does not count.
    const Case cases[] = {{{6000, 2000}, 0}, {{6000, 7001}, 1}, {{9000, 9000}, 0}, {{1000, 2000}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target.h << ", " << c.target.v);
        newFrames();
        ASSERT_TRUE(moveAndCaptre(gMainWin, gVDWorld, c.target));
        EXPECT_EQ(newFrames(), kGrabsOfAMove + c.idles);
    }
}

} // namespace
} // namespace q7n::test
