// The DOAL lighting on the simulated machine: the controller board with its lights, the stage and
// the FireWire camera whose frames alternate under the flip-flop, opened through the system's own
// camera path, with the machine's side lamp (outputs 11 and 12, the 255-step level).
#pragma once

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "camera/camera.h"
#include "camera/doal_flags.h"
#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/rgb_led.h"
#include "camera/tests/sim_camera_path.h"
#include "files/file_hooks.h"
#include "imaging/pixels/side_led.h"
#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/side_lamp.h"
#include "machine/tests/side_lamp_reset.h"
#include "machine/tests/simulated_board_fixture.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "sim/camera_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_pictures.h"
#include "tests/support/test_support.h"

namespace q7n::test {

// Everything the log folder under `root` holds, as one text (the log closed first, so that it is
// all written).
inline std::string logFolderText(const std::filesystem::path& root) {
    Debug_Close();
    std::string all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        all.append(std::istreambuf_iterator<char>(in), {});
    }
    return all;
}

inline std::string doalCameraSocket() {
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-doal-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".sock"))
        .string();
}

// A grey ramp from left (dark) to right (bright) between two levels, BGR.
inline cv::Mat greyRamp(int width, int height, int low, int high) {
    cv::Mat m(height, width, CV_8UC3);
    for (int x = 0; x < width; ++x) {
        const auto v = static_cast<unsigned char>(low + (high - low) * x / (width - 1));
        m.col(x).setTo(cv::Scalar(v, v, v));
    }
    return m;
}

class DOALSimulatorTest : public SimulatedBoardTest {
protected:
    TempRoot root;
    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<sim::SimCamera> camera;
    std::string socket = doalCameraSocket();
    SideLampReset sideLamp;
    std::vector<std::string> messages;
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    q7n::test::ScopedValue<Rect> liveScopeTvRect2{tvRect2, tvRect2};
    q7n::test::ScopedValue<Rect> liveScopeTv{::tvRect, ::tvRect};
    hooks::Hooks<camera::PictureGrabHooks>::Scoped grabScope;
    hooks::Hooks<camera::DOALHooks>::Scoped doalScope;
    hooks::Hooks<files::MainWindowFileHooks>::Scoped mainWindowScope;

    void SetUp() override {
        SimulatedBoardTest::SetUp();
        start("MMCB-198");
        ::tvRect = Rect{20, 20, 500, 660};
        tvRect2 = Rect{20, 20, 500, 660};
        hooks::Hooks<files::MainWindowFileHooks>::get().showMessageLine = [this](std::string_view t) {
            messages.emplace_back(t);
        };
        resetLighting();
        // The side lamp already stands at its stored level, as the start-up left it.
        machine::setSideLampLevelValue(prefs::read<SInt32>(kPrefSideLampLevel));
        prefs::write<SInt16>(kPrefVdcSetNeed, 1);
        stage = std::make_unique<sim::SimStage>(*board, sim::StagePoint{20000, 15000});
    }
    void TearDown() override {
        closeSimulatedCameraPath();
        camera.reset();
        stage.reset();
        q7n::camera::disposeDOALWorlds();
        resetLighting();
        SimulatedBoardTest::TearDown();
    }
    static void resetLighting() {
        gWantsWorld = gLastWantsWorld = 0;
        gDOAL_FF_Stat = gDOAL_Stat = gHML_GREEN_STAT = gHML_BLUE_STAT = 0;
        gWLED_Stat = 1;
        gWLED_PWM = 200;
        gWLED_PWM0 = -1;
        gDOAL_PWM = 255;
        gDOAL_PWM0 = -1;
        gHML_GREEN_PWM = gHML_BLUE_PWM = -1;
        gSideLampFF_Mode = 0;
        gHasDOAL = gHasDOAL2 = gMMCBIs198_RGB = gHasMMCB_WPWM = 0;
        gHasSideLamp = 1; // the DOAL machines light their side lamp with it
        gSideLedIsBlue = 0;
        gPCI_CaptureCount = 0;
        gPCI_CaptureCountFlag = -2;
        HS_DOALCheckMode = 0;
        gSaveDOAL_flag = -1;
        gDOAL_ViewBy_MIX_RED = gDOAL_ViewByColor = 0;
    }
    // Starts the camera over a board picture (the generated board when empty) and opens the path.
    void openCamera(const cv::Mat& boardPicture = {}, int format = 0) {
        sim::SimCameraOptions o;
        o.socketPath = socket;
        o.format = format;
        if (!boardPicture.empty()) {
            o.boardImagePath = (root.path() / "board.png").string();
            ASSERT_TRUE(q7n::test::writePicture(o.boardImagePath, boardPicture));
        }
        camera = std::make_unique<sim::SimCamera>(*board, *stage, o);
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
        ASSERT_TRUE(cameraPathOpen());
    }
    // The lines the board received after the first `from` ones.
    std::vector<std::string> sentSince(std::size_t from) const {
        std::vector<std::string> all = sent();
        return {all.begin() + std::ptrdiff_t(std::min(from, all.size())), all.end()};
    }
};

} // namespace q7n::test
