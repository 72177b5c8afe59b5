// A machine for the lamp tests: a simulated controller board on the controller line, whose monitor
// records every command line as written (the side lamp's among them), and the camera's unbuilt
// calls and the digitiser's picture controls write into the same list, so that a test sees the
// exact order in which lamps were switched. The lighting globals and the
// board flags are put back after each test, and a zeroed preference record stands behind gPreH.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/unbuilt_port.h"
#include "camera/camera_kind.h"
#include "camera/digitiser.h"
#include "camera/doal_lighting.h"
#include "camera/kpfd32f_port.h"
#include "camera/live_hooks.h"
#include "camera/tests/fake_digitiser.h"
#include "camera/up_down_cam.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/side_lamp.h"
#include "machine/tests/controller_line_fixture.h"
#include "machine/tests/open_serial_monitor.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "sim/machine_sim.h"
#include "sim/wire_text.h"

namespace q7n::test {

// The camera as the lamp code reaches it: its picture controls set (brightness first) mark the
// video digitizer's set-up in the list.
class LampDigitiser final : public FakeDigitiser {
public:
    explicit LampDigitiser(std::function<void()> setUp) : setUp_(std::move(setUp)) {}
    OSErr setPictureControl(camera::PictureControl c, UInt16 value) override {
        if (c == camera::PictureControl::brightness) setUp_();
        return FakeDigitiser::setPictureControl(c, value);
    }

private:
    std::function<void()> setUp_;
};

class LampFixture : public ::testing::Test {
public:
    // What the machine was told, in order.
    std::vector<std::string> lines;
    // Command lines the controller refuses (with an error report).
    std::set<std::string> refused;
    // The controller board on the line.
    std::unique_ptr<sim::MachineSimulator> board;

protected:
    void SetUp() override {
        saveGlobals();
        resetGlobals();
        gPreH = NewHandleClear(long(kPrefersSize));
        ASSERT_NE(gPreH, nullptr);

        // The side lamp remembers what it switched last and sends only changes.
        machine::resetSideLampState();
        // The camera's value offsets go out row by row through the calibration tools' slot: the
        // first row marks them in the list.
        camera::kpfd32fPort().set_KP_FD32F_offset = [this](int row, int, int) {
            if (row == 0) record("camera value offset");
        };
        camera::installDigitiser(std::make_unique<LampDigitiser>([this] { record("video digitizer"); }));
    }

    void TearDown() override {
        camera::installDigitiser(nullptr);
        if (board) {
            CloseModemPort();
            machine::resetSerialDriverForTest();
            resetControllerLineState();
            board.reset();
        }
        DisposeHandle(gPreH);
        gPreH = nullptr;
        restoreGlobals();
        machine::resetSideLampState();
        Debug_Close();
    }

    static void setPref(std::size_t offset, SInt32 value) { prefs::write<SInt32>(offset, value); }
    static SInt32 pref(std::size_t offset) { return prefs::read<SInt32>(offset); }

private:
    // Every global the lamp code reads or writes, with the value it has in a fresh program.
    struct Global {
        SInt32* value;
        SInt32 fresh;
    };
    std::vector<Global> globals() {
        return {{&gWLED_PWM, 200},
                {&gWLED_PWM0, -1},
                {&gDOAL_PWM, 255},
                {&gDOAL_PWM0, -1},
                {&gDOAL_Stat, 0},
                {&gWLED_Stat, 0},
                {&gDOAL_FF_Stat, 0},
                {&gHasDOAL, 0},
                {&gHasDOAL2, 0},
                {&gHasSideLamp, 0},
                {&gHasRedWhiteSideLED, 0},
                {&gWLED_Sleep_PWM, 5},
                {&gNowLEDSleep, 0},
                {&gHML_GREEN_PWM, -1},
                {&gHML_BLUE_PWM, -1},
                {&gHML_GREEN_STAT, 0},
                {&gHML_BLUE_STAT, 0},
                {&gHML_RED_PWM2, 0},
                {&gHML_GREEN_PWM2, 0},
                {&gHML_BLUE_PWM2, 0},
                {&kSLEEP_R, 5},
                {&kSLEEP_G, 5},
                {&kSLEEP_B, 5},
                {&gRestrainWhitePercent, 100},
                {&gIsHITACHI, 0},
                {&gMatu198CameMissError, 0},
                {&gMMCBIs198, 0},
                {&gMMCBIs198_RGB, 0},
                {&gMMCBIsCLdeLED, 0},
                {&gHasMMCB_WPWM, 0}};
    }
    void saveGlobals() {
        for (const Global& g : globals()) saved_.push_back(*g.value);
        savedFFMode_ = gSideLampFF_Mode;
        savedUsb3_ = isUSB3Video;
        savedUpDown_ = gHasUpDownCam;
        savedWantsWorld_ = gWantsWorld;
        savedContType_ = gContType;
    }
    void resetGlobals() {
        for (const Global& g : globals()) *g.value = g.fresh;
        gSideLampFF_Mode = false;
        isUSB3Video = 0;
        gHasUpDownCam = 0;
        gWantsWorld = 0;
        // The board these tests open is an MMCB: its error reports are read as that controller's,
        // whatever type an earlier test left.
        gContType = 2;
    }
    void restoreGlobals() {
        auto all = globals();
        for (std::size_t i = 0; i < all.size(); ++i) *all[i].value = saved_[i];
        gSideLampFF_Mode = savedFFMode_;
        isUSB3Video = savedUsb3_;
        gHasUpDownCam = savedUpDown_;
        gWantsWorld = savedWantsWorld_;
        gContType = savedContType_;
    }

    void record(std::string line) { lines.push_back(std::move(line)); }

protected:
    // The line's monitor, open: each command it shows is recorded as written.
    void openSerialMonitor() {
        hooks::Hooks<machine::SerialMonitorHooks>::get().serialMonitorExists = [] { return true; };
        serialMonitor_.emplace([this](std::string written) { record(std::move(written)); });
    }
    // Opens the controller line to a board (a test without it has no line). The board answers every
    // command with the prompt, a refused one with an error report, whose origin return the
    // operator declines. The line's monitor shows each command
    // exactly as it was written, in the order of the calls.
    void openBoard() {
        Debug_Close(); // the log opens again under this test's root
        const long contType = gContType;
        resetControllerLineState();
        machine::resetSerialDriverForTest();
        board = std::make_unique<sim::MachineSimulator>(*sim::findBoardProfile("MMCB"));
        board->addCommand("", [this](std::string_view text) {
            if (refused.count(std::string(text) + "\r") == 0 &&
                refused.count(std::string(text) + "\r\n") == 0)
                return sim::Answer{};
            std::string report = sim::errorLine(5);
            report.resize(report.size() - 2); // the answer ends its lines itself
            return sim::Answer{{report}, true};
        });
        declineCautions(alerts_);
        openSerialMonitor();
        configureControllerPort("usbserial-FXLINEUP", board->slavePath());
        gContType = 2;
        ASSERT_EQ(newModemPort(kModemBufferSize, 0), 0);
        gContType = contType; // the controller's type stays the test's
        gIsUSBSerial = 0;     // a pseudo-terminal wants no extra CR after each command
        gSerialMonitorEnable = 1;
    }

private:
    TempRoot root_;
    hooks::Hooks<ui::AlertHooks>::Scoped alertHooks_;
    std::vector<std::string> alerts_;
    hooks::Hooks<machine::CameraKindHooks>::Scoped cameraKinds_;
    hooks::Hooks<machine::SerialMonitorHooks>::Scoped monitor_;
    std::optional<OpenSerialMonitor> serialMonitor_;
    hooks::Hooks<machine::MachineEventHooks>::Scoped events_;
    hooks::Hooks<camera::PictureGrabHooks>::Scoped grab_;
    hooks::Hooks<app::CameraPort>::Scoped cameraPort_;
    std::vector<SInt32> saved_;
    Boolean savedFFMode_ = false;
    SInt32 savedUsb3_ = 0;
    SInt32 savedUpDown_ = 0;
    UInt8 savedWantsWorld_ = 0;
    long savedContType_ = 0;
};

} // namespace q7n::test
