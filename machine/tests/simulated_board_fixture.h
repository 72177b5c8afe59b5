// The controller line against a simulated board of a chosen profile, on the real clock: the
// system's identification and parameter code runs its own path over the pseudo-terminal. Alerts,
// the marking-unit flag and the upward identification calls are recorded; the machine state the
// identification sets is put back between tests.
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/file_hooks.h"
#include "machine/board_parameters.h"
#include "machine/controller_identity.h"
#include "machine/lighting_state.h"
#include "machine/run_port.h"
#include "machine/tests/controller_line_fixture.h"
#include "model/settings/prefers.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/memory.h"
#include "sim/machine_sim.h"

namespace q7n::test {

inline void resetIdentificationState() {
    gContType = 0;
    gMMCBIs198 = gMMCBIs198_RGB = gMMCBIsCLdeLED = gMMCBIsMQ7NF = gMMCBIsP2 = 0;
    gHasMMCB_WPWM = gIsLowCostModel = 0;
    gMMCBIsTHT = gMMCBIsXYAxisReversal = gMMCBIsXAxisReversal = gMMCBIsLinearMotor = 0;
    gMMCBHasPCBCheckSensor = gHasUSB3Repeater = gIsOstrimDesktop = gNoWaitForFastInline = 0;
    gTurnOffWLED = gDontOriginSlow = gIsCameraReversing = gBarcodeReceivedSignal = 0;
    gHasBarcodeReader = gHasNewMarkingUint = gIsHeadFixedType = gInlineOrigin = 0;
    mmcb_max_X = mmcb_max_Y = mmcb_min_X = mmcb_min_Y = 0;
    gZdeMovableLimit = gGotoOriginDeZAxisZeroPos = 0;
    gHasDOAL = gHasDOAL2 = gHasSideLamp = gHasRedWhiteSideLED = 0;
    gHML_BLUE_PWM = -1;
    gHML_BLUE_STAT = 0;
    gWLED_PWM0 = -1;
    gWLED_Sleep_PWM = 5;
    gIsMicroStepMMCB = false;
    gMMCBMaxPPS = 14000;
    gMMCBMaxPPS_Y = 0;
    UseMMCBStoredMaxPPS(0, 0);
    gMMCBVersion = 0;
    SetMMCBStoredVersion(false);
    IsUnderDevelopmentMMCB(false);
    gOriginSlowSpeed = 500;
    MMCBOriginXSpeed = MMCBOriginYSpeed = MMCBOriginWSpeed = 0;
    MMCBOriginXAccelerator = 0;
    fMMCBResolution = 0;
    CMMCB::singleton->initMembers();
}

class SimulatedBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug_Close();
        resetControllerLineState();
        resetIdentificationState();
        machine::resetSerialDriverForTest();
        gPreH = NewHandleClear(kPrefersSize);
        alerts.clear();
        markingKinds.clear();
        markingUnit = 0;
        upDown = 0;
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            return panel.buttons.empty() ? 1 : panel.buttons.front().code;
        };
        auto& run = machine::runPort();
        run.hasMarkingUnit = [this] { return markingUnit; };
        run.setHasMarkingUnit = [this](long kind) {
            markingUnit = kind;
            markingKinds.push_back(kind);
        };
        hooks::Hooks<files::CameraFileHooks>::get().setHasUpDownCam = [this](short t) { upDown = t; };
    }
    void TearDown() override {
        CloseModemPort();
        machine::resetSerialDriverForTest();
        resetControllerLineState();
        resetIdentificationState();
        DisposeHandle(gPreH);
        gPreH = nullptr;
        board.reset();
        Debug_Close();
    }

    // Starts the board and opens the controller line to it. With a device path the line is opened
    // there, a link to the board's pseudo-terminal, as an adapter's device node that stays when the
    // board behind it changes (plugBoardBack).
    void start(const sim::BoardProfile& profile, const std::filesystem::path& devicePath = {}) {
        board = std::make_unique<sim::MachineSimulator>(profile);
        std::string path = board->slavePath();
        if (!devicePath.empty()) {
            linkDevice(devicePath);
            path = devicePath.string();
        }
        configureControllerPort("usbserial-FXLINEUP", path);
        ASSERT_EQ(newModemPort(kModemBufferSize, 0), 0);
        gIsUSBSerial = 0; // a pseudo-terminal wants no extra CR after each command
    }
    void start(const char* profileName, const std::filesystem::path& devicePath = {}) {
        const sim::BoardProfile* p = sim::findBoardProfile(profileName);
        ASSERT_NE(p, nullptr) << profileName;
        start(*p, devicePath);
    }
    // A board of the same profile behind the device path again, as when the cable is plugged back
    // in; the system's side is left as it is.
    void plugBoardBack(const char* profileName, const std::filesystem::path& devicePath) {
        const sim::BoardProfile* p = sim::findBoardProfile(profileName);
        ASSERT_NE(p, nullptr) << profileName;
        board = std::make_unique<sim::MachineSimulator>(*p);
        linkDevice(devicePath);
    }
    void linkDevice(const std::filesystem::path& devicePath) {
        std::error_code ec;
        std::filesystem::create_directories(devicePath.parent_path(), ec);
        std::filesystem::remove(devicePath, ec);
        std::filesystem::create_symlink(board->slavePath(), devicePath);
    }

    // The command lines the board received, in order, without the prompts a sender left before
    // a command (the macro listing ends in one).
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (const sim::ReceivedLine& l : board->received()) {
            if (l.loaderFrame) continue;
            std::string text = l.text;
            text.erase(0, std::min(text.find_first_not_of('>'), text.size()));
            if (!text.empty()) out.push_back(text);
        }
        return out;
    }
    bool wasSent(const std::string& line) const {
        for (const std::string& s : sent())
            if (s == line) return true;
        return false;
    }

    std::string readLog() {
        Debug_Close();
        std::ifstream in(root.path() / "Library/Logs/LogQ7N.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempRoot root;
    std::unique_ptr<sim::MachineSimulator> board;
    hooks::Hooks<machine::CameraKindHooks>::Scoped camera;
    hooks::Hooks<machine::IdentificationHooks>::Scoped identification;
    hooks::Hooks<files::CameraFileHooks>::Scoped cameraFiles;
    hooks::Hooks<ui::AlertHooks>::Scoped alertHooks;
    hooks::Hooks<machine::RunPort>::Scoped runHooks;
    std::vector<std::string> alerts;
    long markingUnit = 0;
    std::vector<long> markingKinds;
    short upDown = 0;
};

} // namespace q7n::test
