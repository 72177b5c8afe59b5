// The camera calibration panel offscreen on the simulated FireWire camera, its items driven as the
// operator drives them: the gain slider, OK, the close box and reopening; what the camera, the
// temporary sets and the run's gain-over verdict keep afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QSlider>

#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "calibration/fw_calib.h"
#include "calibration/panels/fw_calib_vuzo.h"
#include "calibration/temp_gain.h"
#include "camera/camera_kind.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/tests/sim_camera_path.h"
#include "camera/vd_video.h"
#include "files/file_hooks.h"
#include "inspection/run/run_arming.h"
#include "machine/lighting_state.h"
#include "machine/side_lamp.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/cocoa/small_controls.h"
#include "sim/camera_sim.h"
#include "sim/stage_sim.h"
#include "tests/support/scoped_value.h"
#include "ui/message_window.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {
namespace {

using calibration::FWCalibVuzo;
using ui::IsVisibleWarningMessage;

std::string tempName(const std::string& what) {
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("q7n-fwcalib-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + what))
        .string();
}

class FWCalibPanel : public SimulatedBoardTest {
protected:
    void SetUp() override {
        ensureApplication();
        SimulatedBoardTest::SetUp();
        std::memcpy(savedConfig.data(), myConfig, sizeof myConfig);
        setStdConfig();
        ::tvRect = Rect{20, 20, 500, 660};
        tvRect2 = Rect{20, 20, 500, 660};
        hooks::Hooks<files::MainWindowFileHooks>::get().showMessageLine = [](std::string_view) {};
        prefs::write<SInt16>(kPrefVdcSetNeed, 1);
        machine::resetSideLampState();
        calibration::resetTempGainState();
        calibration::InitFWVideoParam();

        start("MMCB-198");
        stage = std::make_unique<sim::SimStage>(*board, sim::StagePoint{20000, 15000});
        sim::SimCameraOptions o;
        o.socketPath = socket;
        camera = std::make_unique<sim::SimCamera>(*board, *stage, o);
        openSimulatedCameraPath(socket);
        ASSERT_EQ(gCameraOpenError, 0);
        ASSERT_NE(gVideo, nullptr);
        ASSERT_NE(isFWVideo, 0);
        // The standard set holds the camera's values once it is set up, and the panel gives the
        // camera the preference's standard gain as it opens.
        calibration::SetRealVDvalueToSyscon2();
        prefs::write<UInt16>(kPrefCameraGain, UInt16(gVideo->getVDRealGain()));
    }
    void TearDown() override {
        calibration::disposeFWCalibVuzo();
        ui::CloseWarningMessage();
        closeSimulatedCameraPath();
        camera.reset();
        stage.reset();
        machine::resetSideLampState();
        calibration::resetTempGainState();
        std::memcpy(myConfig, savedConfig.data(), sizeof myConfig);
        SimulatedBoardTest::TearDown();
    }

    static FWCalibVuzo& open(int mode = 0) {
        EXPECT_EQ(calibration::Open_FWCalibVuzo(mode), 1);
        FWCalibVuzo* panel = calibration::getFWCalibVuzo();
        EXPECT_NE(panel, nullptr);
        return *panel;
    }
    static QSlider* gain(FWCalibVuzo& panel) {
        return byTag<QSlider>(panel.window(), calibration::kFWCalibGain);
    }
    // The gain slider moved by the operator to `fraction` of its range.
    static void moveGain(FWCalibVuzo& panel, double fraction) {
        QSlider* s = gain(panel);
        ASSERT_NE(s, nullptr);
        s->setValue(s->minimum() + int(std::lround((s->maximum() - s->minimum()) * fraction)));
    }
    static void press(FWCalibVuzo& panel, int tag) {
        QPushButton* b = byTag<QPushButton>(panel.window(), tag);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isEnabled()) << tag;
        b->click();
    }
    static bool enabled(FWCalibVuzo& panel, int tag) {
        auto* w = qobject_cast<QWidget*>(panel.searchTagID(panel.window(), tag));
        return w != nullptr && w->isEnabled();
    }

    std::array<SInt32, kMyConfigWords> savedConfig{};
    std::string socket = tempName(".sock");
    std::unique_ptr<sim::SimStage> stage;
    std::unique_ptr<sim::SimCamera> camera;
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveScope;
    ScopedValue<bool> verdict{gFWGainOver, false};
    ScopedValue<bool> opened{gFWCalibOpened, false};
};

TEST_F(FWCalibPanel, AGainOverTheLimitIsKeptUntilTheNextOk) {
    FWCalibVuzo& panel = open();
    EXPECT_TRUE(gFWCalibOpened);
    EXPECT_EQ(calibration::IsOpenedFWCalib(), &panel);
    // OK waits for a change of the camera.
    EXPECT_FALSE(enabled(panel, calibration::kFWCalibOK));
    ASSERT_NO_FATAL_FAILURE(moveGain(panel, 0.31));
    EXPECT_EQ(gVideo->getVDRealGain(), gain(panel)->value());
    ASSERT_NO_FATAL_FAILURE(press(panel, calibration::kFWCalibOK));
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(gFWCalibOpened);
    EXPECT_EQ(calibration::isFW_GainOver(), 1);
    EXPECT_NE(IsVisibleWarningMessage(), nullptr);

    // Reopened and closed by its close box: the verdict of the last OK stands.
    open();
    EXPECT_EQ(calibration::isFW_GainOver(), 1);
    panel.window()->close();
    EXPECT_EQ(calibration::IsOpenedFWCalib(), nullptr);
    EXPECT_EQ(calibration::isFW_GainOver(), 1);

    // An OK within the limit lifts it and closes the warning.
    open();
    ASSERT_NO_FATAL_FAILURE(moveGain(panel, 0.10));
    ASSERT_NO_FATAL_FAILURE(press(panel, calibration::kFWCalibOK));
    EXPECT_EQ(calibration::isFW_GainOver(), 0);
    EXPECT_EQ(IsVisibleWarningMessage(), nullptr);
}

TEST_F(FWCalibPanel, OkOnAUserSetRestoresTheStandardGainAndSkipsTheCheck) {
    const long standard = gVideo->getVDRealGain();
    FWCalibVuzo& panel = open();
    EXPECT_EQ(panel.state().stdGain, standard);
    panel.state().fwGainIndex = 2;
    panel.state().fwGainCurrentLightness = 0x6400;
    ASSERT_NO_FATAL_FAILURE(moveGain(panel, 0.9));
    EXPECT_NE(gVideo->getVDRealGain(), standard);
    // While a user set is edited OK stays as it was: it is pressed as the set's own OK.
    panel.myAction(calibration::kFWCalibOK);
    EXPECT_EQ(gVideo->getVDRealGain(), standard);
    EXPECT_EQ(calibration::userTempGain(2).mylightness, 0x6400);
    EXPECT_EQ(calibration::isFW_GainOver(), 0);
    EXPECT_EQ(IsVisibleWarningMessage(), nullptr);
}

TEST_F(FWCalibPanel, TheOpeningModeAndTheCameraKindShapeTheWindow) {
    {
        FWCalibVuzo& panel = open(1);
        for (int tag = 2; tag <= 20; ++tag) {
            if (panel.searchTagID(panel.window(), tag) == nullptr) continue;
            EXPECT_FALSE(enabled(panel, tag)) << "automatic mode, item " << tag;
        }
        EXPECT_EQ(panel.meterView()->meter()._FWType, 1);
        const int full = panel.window()->height();
        panel.close();

        // A camera that is neither FireWire nor IIDC: the short window without the automatic part.
        ScopedValue<UInt8> kind{isFWVideo, UInt8(0)};
        ScopedValue<UInt8> iidc{isIIDC, UInt8(0)};
        open(0);
        EXPECT_EQ(panel.meterView()->meter()._FWType, 0);
        EXPECT_FALSE(enabled(panel, calibration::kFWCalibAuto));
        EXPECT_TRUE(enabled(panel, calibration::kFWCalibTiming));
        EXPECT_LT(panel.window()->height(), full);
        auto* item3 = byTag<QPushButton>(panel.window(), calibration::kFWCalibAuto);
        EXPECT_LE(panel.window()->height(), item3->geometry().top());
    }
}

} // namespace
} // namespace q7n::test
