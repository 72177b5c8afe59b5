// A machine double for the lamp tests: the controller records every command line it gets, and
// the calibration and camera services record their calls into the same list, so that a test sees
// the exact order in which lamps were switched. The lighting globals and the board flags are put
// back after each test, and a zeroed preference record stands behind gPreH.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "ui/services/calibration_services.h"
#include "ui/services/camera_services.h"
#include "ui/services/machine_services.h"

namespace q7n::test {

class LampFixture : public ::testing::Test {
public:
    // What the doubles were told, in order.
    std::vector<std::string> lines;
    // Command lines the controller refuses.
    std::set<std::string> refused;
    long sideLampLevel = 30;
    bool usb3 = false;
    long upDownCam = 0;

protected:
    void SetUp() override {
        saveGlobals();
        resetGlobals();
        gPreH = NewHandleClear(long(kPrefersSize));
        ASSERT_NE(gPreH, nullptr);

        auto& machine = services::machineServices();
        machine.sendToRobot = [this](std::string_view line) {
            lines.emplace_back(line);
            return refused.count(std::string(line)) == 0;
        };
        auto& calibration = services::calibrationServices();
        calibration.setSideLamp = [this](long mode) { lines.push_back("side lamp " + std::to_string(mode)); };
        calibration.setSideLampLevel = [this](long level) {
            sideLampLevel = level;
            lines.push_back("side lamp level " + std::to_string(level));
        };
        calibration.getSideLampLevel2 = [this] { return sideLampLevel; };
        auto& camera = services::cameraServices();
        camera.closeDOALWin = [this] { lines.emplace_back("close DOAL window"); };
        camera.SwitchWorld = [this](long kind) { lines.push_back("world " + std::to_string(kind)); };
        camera.set_KP_FD32F_value_offset = [this] { lines.emplace_back("camera value offset"); };
        camera.setMyVD = [this] { lines.emplace_back("video digitizer"); };
        camera.isUSB3Video = [this] { return usb3; };
        camera.getHasUpDownCam = [this] { return upDownCam; };
    }

    void TearDown() override {
        DisposeHandle(gPreH);
        gPreH = nullptr;
        restoreGlobals();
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
    }
    void resetGlobals() {
        for (const Global& g : globals()) *g.value = g.fresh;
        gSideLampFF_Mode = false;
    }
    void restoreGlobals() {
        auto all = globals();
        for (std::size_t i = 0; i < all.size(); ++i) *all[i].value = saved_[i];
        gSideLampFF_Mode = savedFFMode_;
    }

    hooks::Hooks<services::MachineServices>::Scoped machineBag_;
    hooks::Hooks<services::CalibrationServices>::Scoped calibrationBag_;
    hooks::Hooks<services::CameraServices>::Scoped cameraBag_;
    std::vector<SInt32> saved_;
    Boolean savedFFMode_ = false;
};

} // namespace q7n::test
