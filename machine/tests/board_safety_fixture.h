// A controller board played by the machine simulator, with the machine's own error handler in
// place and everything it tells the layers above recorded: the alerts shown (and the operator's
// answer), the lighting world switched, the Stop button, the loader panel, the global view, the
// LAN link and the line controller. The board's status queries answer from `status`: the text
// inside the parentheses of "/@08=5" (emergency stop), "/@08=6" (safety stop), "/@08=7" (safety
// area sensor) and "/@18=4" (ready signal); "0" unless a case sets it.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/cache/sleep_queue.h"
#include "machine/board_parameters.h"
#include "machine/controller_errors.h"
#include "machine/controller_flags.h"
#include "machine/doors_signals.h"
#include "machine/loader_width.h"
#include "machine/machine_hooks.h"
#include "machine/origin_return.h"
#include "machine/pcb_sensor.h"
#include "machine/stage_moves.h"
#include "machine/tests/controller_line_fixture.h"
#include "model/settings/prefers.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/memory.h"
#include "sim/machine_sim.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/line_peers_stand_in.h"

namespace q7n::test {

// Machine state the error handler, the doors and the sensor read or write, put back between tests.
inline void resetSafetyState() {
    gIsMicroStepMMCB = false;
    gMMCBIsXYAxisReversal = 0;
    gMMCBIsTHT = 0;
    gMyPosition = 0;
    realPos = {0, 0};
    needGotoOrigin = 0;
    gHS_fromEmergency = 0;
    gCloseDoorFlag = 1;
    gLastLoaderWidth = 0;
    gMMCBHasPCBCheckSensor = 0;
    gPCBCheckSensorOn = 0;
    gInvalid_BRELL_Mode = false;
}

// What the layers above were told, in order, one text per call.
struct UpwardRecord {
    std::vector<std::string> alerts; // "error: <text>" or "caution: <text>"
    std::vector<std::string> calls;  // "SwitchWorld 0", "activeStopButton", "eraseGlobalDp" ...
    int answer = 1;                  // the button the operator presses: 1 the default, 2 the second
};

class BoardSafetyTest : public ::testing::Test {
protected:
    q7n::test::CommandButtonsStandIn commandRow;
    explicit BoardSafetyTest(const char* profile = "MMCB") : sim{*sim::findBoardProfile(profile)} {}

    void SetUp() override {
        Debug_Close();
        resetControllerLineState();
        resetSafetyState();
        gPreH = NewHandleClear(sizeof(Prefers));
        machine::resetSerialDriverForTest();
        configureControllerPort("usbserial-FXLINEUP", sim.slavePath());
        for (const char* query : {"/@08=5", "/@08=6", "/@08=7", "/@18=4"}) {
            sim.addCommand(
                query,
                [this, q = std::string(query)](std::string_view) {
                    std::lock_guard lock(statusMutex);
                    auto it = status.find(q);
                    return sim::Answer{{"(" + (it == status.end() ? std::string("0") : it->second) + ")"},
                                       true};
                },
                true);
        }
        recordUpward();
        ASSERT_EQ(newModemPort(kModemBufferSize, 0), 0);
        gIsUSBSerial = 0; // a pseudo-terminal wants no extra CR after each command
    }
    void TearDown() override {
        CloseModemPort();
        machine::resetSerialDriverForTest();
        resetControllerLineState();
        resetSafetyState();
        DisposeHandle(gPreH);
        gPreH = nullptr;
        Debug_Close();
    }

    void setStatus(const std::string& query, const std::string& answer) {
        std::lock_guard lock(statusMutex);
        status[query] = answer;
    }

    // The texts of the lines the board received since the last clearRecord(), without the status
    // queries.
    std::vector<std::string> commands() {
        std::vector<std::string> out;
        for (const auto& line : sim.received())
            if (!line.text.starts_with("/@08=") && !line.text.starts_with("/@18=")) out.push_back(line.text);
        return out;
    }

    std::string readLog() {
        Debug_Close();
        std::ifstream in(root.path() / "Library/Logs/LogQ7N.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void recordUpward() {
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            const bool caution = panel.buttons.size() > 1;
            up.alerts.push_back((caution ? "caution: " : "error: ") + panel.message);
            const std::size_t i = std::size_t(up.answer - 1);
            return i < panel.buttons.size() ? panel.buttons[i].code
                                            : (panel.buttons.empty() ? 1 : panel.buttons[0].code);
        };
        auto& e = hooks::Hooks<machine::ErrorReportHooks>::get();
        e.eraseGlobalDp = [this] { up.calls.push_back("eraseGlobalDp"); };
        e.SendErrorToLAN = [this](std::string_view text) { up.calls.push_back("LAN " + std::string(text)); };
        linePeers.onLineEvent = [this](unsigned long event) {
            up.calls.push_back("Vosk " + std::to_string(event));
        };
        hooks::Hooks<machine::CameraKindHooks>::get().SwitchWorld = [this](long kind) {
            up.calls.push_back("SwitchWorld " + std::to_string(kind));
        };
        commandRow.onStop = [this] { up.calls.push_back("activeStopButton"); };
        commandRow.onCommandJob = [this] { return runCommand; };
    }

    TempRoot root;
    sim::MachineSimulator sim;
    hooks::Hooks<machine::ErrorReportHooks>::Scoped errorHooks;
    // The line controller hears the machine's line events.
    LinePeersStandIn linePeers;
    hooks::Hooks<machine::ShellHooks>::Scoped shellHooks;
    hooks::Hooks<cache::SleepHooks>::Scoped sleepHooks;
    hooks::Hooks<machine::CameraKindHooks>::Scoped cameraHooks;
    hooks::Hooks<ui::AlertHooks>::Scoped alertHooks;
    std::mutex statusMutex;
    std::map<std::string, std::string> status;
    UpwardRecord up;
    short runCommand = 0;
};

} // namespace q7n::test
