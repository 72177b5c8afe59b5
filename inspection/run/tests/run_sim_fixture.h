// The machine of the run's tests on the simulated controller board: memory to spare, the stage
// simulated from (45000, 0) on a controller of type 2 with 450 × 400 mm of travel at full speed,
// and, for the runs that grab their fields, the simulated camera over that stage.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "camera/shell_port.h"
#include "camera/tests/sim_camera_path.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"

#include "machine/controller_flags.h"
#include "machine/stage_moves.h"
#include "machine/tests/board_safety_fixture.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/memory_budget.h"
#include "sim/camera_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {

class RunOnSimulatorTest : public BoardSafetyTest {
protected:
    // The preference word of the stage speed in percent.
    static constexpr long kSpeedPercent = 698;

    void SetUp() override {
        BoardSafetyTest::SetUp();
        // The starting live view the camera path opens on: 320 x 240 at (20, 20).
        ::tvRect = Rect{20, 20, 260, 340};
        model::resetProgramState();
        constexpr std::int64_t kBudget = std::int64_t(1) << 42;
        memory::setBudget(kBudget);
        memory::setMemorySource([] {
            const auto used = std::uint64_t(kBudget - (std::int64_t(1) << 40));
            return std::optional<memory::ProcessMemory>(memory::ProcessMemory{used, used});
        });
        realPos = gRealRobotPos = {0, 0};
        gAptpNoWaitProm = 0;
        mmcb_max_X = mmcb_max_Y = mmcb_min_X = mmcb_min_Y = 0;
        gContType = 2;
        prefs::write<SInt32>(kPrefStageTravelX, 45000);
        prefs::write<SInt32>(kPrefStageTravelY, 40000);
        prefs::write<SInt32>(kSpeedPercent, 100);
        stage = std::make_unique<sim::SimStage>(sim, sim::StagePoint{45000, 0});
    }
    void TearDown() override {
        closeFieldCamera();
        stage.reset();
        model::resetProgramState();
        memory::setMemorySource(nullptr);
        memory::setBudget(0);
        realPos = gRealRobotPos = {0, 0};
        gAptpNoWaitProm = 0;
        BoardSafetyTest::TearDown();
    }

    // The simulated camera (the generated board, or the given board picture; 640 x 480 at 30 frames
    // a second in format 0) with the system's camera path opened on it, so that the field capture
    // grabs real frames. A camera already open is closed first.
    void openFieldCamera(const std::filesystem::path& boardPicture = {}, int format = 0) {
        closeFieldCamera();
        static std::atomic<int> n{0};
        const std::string socket =
            (std::filesystem::temp_directory_path() /
             ("q7n-runcam-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".sock"))
                .string();
        sim::SimCameraOptions o;
        o.socketPath = socket;
        o.format = format;
        o.boardImagePath = boardPicture.string();
        fieldCamera = std::make_unique<sim::SimCamera>(sim, *stage, o);
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
        ASSERT_TRUE(cameraPathOpen());
    }
    void closeFieldCamera() {
        if (!fieldCamera) return;
        closeSimulatedCameraPath();
        fieldCamera.reset();
    }

    // The camera opened on the board picture, the stage moved to the field and one round of the
    // live view, so that the view world holds the field's frame.
    void captureField(const std::filesystem::path& boardPicture, LongPoint field) {
        openFieldCamera(boardPicture);
        ASSERT_TRUE(Aptp(field.h, field.v));
        doSGIdleIdle();
        ASSERT_NE(gVDWorld, nullptr);
    }

    // Where board-picture pixel (0, 0) lies in the captured frame, found by a white square whose
    // top-left corner is at (markX, markY) of the picture: the only pixels of the frame that bright.
    static bool markedFieldOrigin(int markX, int markY, int& dx, int& dy) {
        PixMapHandle pm = GetGWorldPixMap(gVDWorld);
        const Rect b = (**pm).bounds;
        int top = -1, left = 1 << 20;
        for (int v = b.top; v < b.bottom; ++v)
            for (int h = b.left; h < b.right; ++h) {
                const UInt8* a = pixelAddress(pm, h, v);
                const UInt32 px = (**pm).pixelSize == 16 ? _16to32(short(load16(a))) : load32(a);
                if (((px >> 16) & 0xFF) > 240 && ((px >> 8) & 0xFF) > 240 && (px & 0xFF) > 240) {
                    if (top < 0) top = v;
                    left = std::min(left, h);
                }
            }
        if (top < 0) return false;
        dx = left - markX;
        dy = top - markY;
        return true;
    }

    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<sim::SimCamera> fieldCamera;
    // The configuration table as the test found it, put back after the test: a test that starts
    // from the machine's own settings (iniSysConfig) would choose the cell order (the shortest tour
    // instead of list order) and more for every later test of the program.
    struct ConfigTable {
        ConfigTable() { std::memcpy(saved, myConfig, sizeof saved); }
        ~ConfigTable() { std::memcpy(myConfig, saved, sizeof saved); }
        ConfigTable(const ConfigTable&) = delete;
        ConfigTable& operator=(const ConfigTable&) = delete;
        SInt32 saved[kMyConfigWords];
    } configTable;
    hooks::Hooks<camera::ShellPort>::Scoped cameraShellScope;
    q7n::test::ScopedValue<Rect> liveViewScope{::tvRect, ::tvRect};
};

} // namespace q7n::test
