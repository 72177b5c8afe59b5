// Capture at a move point on the simulated stage and camera: the system's own move and grab path,
// with the settling waits and the repeated grabs measured on a fake microsecond clock.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "camera/camera.h"
#include "camera/live_capture.h"
#include "camera/live_view.h"
#include "camera/tests/sim_camera_path.h"
#include "editor/boardview/cell_capture.h"
#include "editor/boardview/tests/pixel_world.h"
#include "machine/controller_flags.h"
#include "machine/stage_moves.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/view_ports.h"
#include "sim/camera_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/services/shell_state.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;

// Rect takes top, left, bottom, right: a picture 640 wide and 480 high, set in by 20 so that it
// lies inside the 800 by 600 window content.
constexpr Rect kCaptureTv{20, 20, 500, 660};

// The process id keeps parallel test runs apart and the counter keeps apart the fixtures of one
// run: the first path ends in "-0.sock", the second in "-1.sock".
std::string captureCameraSocket() {
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-capturesim-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".sock"))
        .string();
}

// Joins a simulated stage and a camera that looks at it through a socket. Tests call the capture
// functions and count grabs and idle steps through the cell hooks. The camera is built from
// references to the board and the stage, so it has to go before them.
class CaptureOnSimulator : public SimulatedBoardTest {
protected:
    TempRoot root;
    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<sim::SimCamera> camera;
    std::string socket = captureCameraSocket();
    GWorldPtr port = nullptr;
    int grabs = 0;
    int idles = 0;
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    hooks::Hooks<qd::CopyBitsWindowHooks>::Scoped tvScope;
    hooks::Hooks<qd::MainWindowHooks>::Scoped windowScope;
    hooks::Hooks<CellCaptureHooks>::Scoped cellScope;
    // The fixture's own address serves as a window that is not null. The windowPort hook below
    // compares it and never looks behind it.
    ScopedValue<WindowRef> mainWin{gMainWin, reinterpret_cast<WindowRef>(this)};

    void SetUp() override {
        SimulatedBoardTest::SetUp();
        model::resetProgramState();
        start("MMCB-198");
        gContType = 2;
        gMyPosition = 9;
        // With 5,000 units to 50 mm, this is a travel of 450 by 400 mm. Apart from the refused
        // move, the targets below lie inside it.
        prefs::write<SInt32>(kPrefStageTravelX, 45000);
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        auto& live = hooks::Hooks<camera::LiveViewHooks>::get();
        live.tvRect = [] { return kCaptureTv; };
        live.tvRect2 = [] { return kCaptureTv; };
        hooks::Hooks<qd::CopyBitsWindowHooks>::get().tvRect = [] { return kCaptureTv; };
        const Rect content{0, 0, 600, 800};
        ASSERT_EQ(NewGWorld(&port, 16, &content, nullptr, nullptr, 0), noErr);
        WindowRef window = gMainWin;
        // Captures this and not the port, so the port is read at each call. Other windows get
        // null.
        hooks::Hooks<qd::MainWindowHooks>::get().windowPort = [window, this](WindowRef w) -> CGrafPtr {
            return w == window ? port : nullptr;
        };
        stage = std::make_unique<sim::SimStage>(*board, sim::StagePoint{2000, 1500});
        sim::SimCameraOptions o;
        o.socketPath = socket;
        o.format = 2;
        o.boardImagePath = (root.path() / "board.png").string();
        // One even colour, 1600 wide and 1200 high. The file has to exist before the camera is
        // built with its path.
        ASSERT_TRUE(cv::imwrite(o.boardImagePath, cv::Mat(1200, 1600, CV_8UC3, cv::Scalar(40, 90, 160))));
        camera = std::make_unique<sim::SimCamera>(*board, *stage, o);
        prefs::write<SInt16>(kPrefVdcSetNeed, 1);
        // The camera is built on this socket path first, so that there is something to connect to.
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
        ASSERT_TRUE(cameraPathOpen());
        // The system's own grab and idle step, counted.
        cellHooks().captre = [this](WindowRef, GWorldPtr) -> short {
            ++grabs;
            return capture();
        };
        cellHooks().addPostionCorrespondence = [](LongPoint, LongPoint) {};
    }
    void TearDown() override {
        // Close the path while the camera still exists, then drop the camera, then the stage it
        // refers to. TearDown also runs when an ASSERT in SetUp failed, hence the check on port.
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

TEST_F(CaptureOnSimulator, ARefusedMoveGrabsNothingAndAMoveGrabsOnce) {
    const LongPoint before = getRealPos();
    // Far outside the travel set in SetUp. The refusal has to come before the grab and leave the
    // known position alone.
    EXPECT_FALSE(moveAndCaptre(gMainWin, gVDWorld, LongPoint{-5'000'000, -5'000'000}));
    EXPECT_EQ(grabs, 0);
    EXPECT_EQ(getRealPos().h, before.h);
    EXPECT_EQ(getRealPos().v, before.v);

    const LongPoint target{1000, 2000};
    EXPECT_TRUE(moveAndCaptre(gMainWin, gVDWorld, target));
    EXPECT_EQ(grabs, 1);
    EXPECT_EQ(getRealPos().h, target.h);
    EXPECT_EQ(getRealPos().v, target.v);
}

// The run judges the board world, not the camera's frame: after every move, also a short one that
// runs no idle step, the board world shows the frame just grabbed.
TEST_F(CaptureOnSimulator, TheJudgedWorldShowsTheFrameOfEveryMove) {
    ScopedValue<SInt32> board198{gMMCBIs198, 1};
    const Rect bounds{0, 0, 480, 640};
    // Two separate worlds, both starting at 0, so the judged one can match only if the frame was
    // copied into it.
    PixelWorld frame(bounds, [](int, int) { return UInt16(0); });
    PixelWorld judged(bounds, [](int, int) { return UInt16(0); });
    ScopedValue<GWorldPtr> vd{gVDWorld, frame.w};
    ScopedValue<GWorldPtr> boardWorld{gWorld, judged.w};
    UInt16 colour = 0;
    cellHooks().captre = [&](WindowRef, GWorldPtr) -> short {
        // Each grab gets a new colour that is not 0: 0x0421, 0x0842, 0x0C63. A board world one
        // move behind would therefore show.
        colour = UInt16(colour + 0x0421);
        for (int v = bounds.top; v < bounds.bottom; ++v)
            for (int h = bounds.left; h < bounds.right; ++h) frame.set(h, v, colour);
        return 1;
    };
    // Does nothing, so the picture cannot reach the board world through an idle step. The second
    // and third moves are 500 units, or 5 mm.
    cellHooks().idleStep = [](WindowRef, short) {};
    for (LongPoint target : {LongPoint{1000, 2000}, LongPoint{1500, 2000}, LongPoint{2000, 2000}}) {
        SCOPED_TRACE(testing::Message() << target.h << ", " << target.v);
        ASSERT_TRUE(moveAndCaptre(gMainWin, gWorld, target));
        EXPECT_EQ(judged.get(100, 100), colour);
    }
}

// On this controller board a move longer than 50 mm lets the frame settle with one more idle step.
TEST_F(CaptureOnSimulator, ALongMoveRunsOneMoreIdleStep) {
    ScopedValue<SInt32> board198{gMMCBIs198, 1};
    cellHooks().idleStep = [this](WindowRef, short job) {
        EXPECT_EQ(job, 6);
        ++idles;
    };
    // Brings the stage to a known start; the idle steps of this move are not counted.
    ASSERT_TRUE(moveAndCaptre(gMainWin, gVDWorld, LongPoint{1000, 2000}));
    // Each case starts where the last one ended. The moves are 5,000 units in h (no step), 5,001
    // in v (one), 3,000 and 1,999 (none), then 8,000 and 7,000 back (one).
    struct Case {
        LongPoint target;
        int idles;
    };
    // 50 mm is 5,000 units: exactly 50 mm does not count.
    const Case cases[] = {{{6000, 2000}, 0}, {{6000, 7001}, 1}, {{9000, 9000}, 0}, {{1000, 2000}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target.h << ", " << c.target.v);
        idles = 0;
        grabs = 0;
        ASSERT_TRUE(moveAndCaptre(gMainWin, gVDWorld, c.target));
        EXPECT_EQ(grabs, 1);
        EXPECT_EQ(idles, c.idles);
    }
}

// Each idle step is the real one on the simulated camera and takes 16 ms of the fake clock.
TEST_F(CaptureOnSimulator, TheSettlingWaitRunsTheLiveViewForTheFieldsOfTheSetting) {
    FakeClock clock;
    ScopedValue<SInt32> rate{gFrameRate, 30};
    // The clock moves only here, so the length of a wait is the number of idle steps times 16,000
    // microseconds.
    cellHooks().idleStep = [this, &clock](WindowRef window, short job) {
        ++idles;
        doSGIdle(window, job);
        clock.advanceMicros(16'000);
    };
    struct Case {
        SInt32 setting;
        long fields;
    };
    for (const Case& c : {Case{3, 18}, Case{-2, 2}, Case{0, 1}}) {
        SCOPED_TRACE(c.setting);
        prefs::write<SInt32>(kPrefCaptureWait, c.setting);
        idles = 0;
        const std::int64_t before = clock.monotonicMicros();
        waitCaptreDelay(gMainWin);
        const std::int64_t waited = clock.monotonicMicros() - before;
        // At 30 frames per second a field lasts 16,666 microseconds. 18 fields are 299,988, first
        // reached by 19 steps of 16,000, which make 304,000; the division gives 18 again.
        EXPECT_EQ(waited / 16'666, c.fields);
        EXPECT_EQ(idles, waited / 16'000);
    }
    // At 15 frames per second a last step of 40 ms is a new frame already.
    idles = 0;
    EXPECT_EQ(reCapture_Frame(40'000, 15.0f), 0);
    EXPECT_EQ(idles, 0);
    // A frame at this rate lasts about 66,667 microseconds, so steps of 10,000 would take seven to
    // span it; the count stops at 6.
    EXPECT_EQ(reCapture_Frame(10'000, 15.0f), 6) << "never more than 6";
    EXPECT_EQ(idles, 6);
}

} // namespace
} // namespace q7n::test
