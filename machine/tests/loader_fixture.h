// The in-line loader's channel against the simulated controller board with its loader (or without
// any line, for the parser and the waits): the calls the channel makes upward (Stop and Run
// buttons, the run's start, the printout's barcode, alerts, the message line) are recorded, the
// loader's state is put back between tests. A case that measures ticks installs a fake clock.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/barcode_change.h"
#include "files/file_hooks.h"
#include "imaging/cache/sleep_queue.h"
#include "machine/barcode_wait.h"
#include "machine/linear_encoder.h"
#include "machine/loader_channel.h"
#include "machine/loader_hooks.h"
#include "machine/machine_events.h"
#include "machine/origin_return.h"
#include "machine/run_port.h"
#include "machine/stage_moves.h"
#include "machine/tests/controller_line_fixture.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/settings/prefers.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/alert_services.h"
#include "sim/encoder_sim.h"
#include "sim/loader_sim.h"
#include "sim/machine_sim.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/line_peers_stand_in.h"

namespace q7n::test {

// Gives the loader tests a known start and a recorded outside world: the globals go back to a
// baseline, and the hooks the channel calls upward become lambdas that write into the fixture's
// members. SetUp only prepares state and hooks; a test that needs the line calls start(), which
// builds the simulated board and loader and opens the port to them. From then on pump() reads that
// line until a condition holds, and the test inspects the recorded calls, messages and times.
// TearDown closes the port before the simulators behind it go, and resets the same globals again.
inline void resetLoaderState() {
    gVelkoraInlineType = 0;
    gZAxis_VirtualVelkoraInlineType = 0;
    gVelkoraInlineStr[0] = 0;
    gInLineBarcodeStr[0] = 0;
    gBR_CommandCount = 0;
    gExtraBarcodeStr[0] = 0;
    gExtraBarcodeReaded = 0;
    gExtraBarcodeReadError = 0;
    gExtraBarcodeEraceReserve = 0;
    gInCommandForAging = 0;
    gTTYCh2Enable = 0;
    gCh2Inport_buffer[0] = 0;
    gWaitBarcodeReading = 0;
    gNeedDelayInspection = 0;
    gSideB_Barcode[0] = 0;
    gFileName[0] = 0;
    gNoWaitForFastInline = 0;
    gSide = 0;
    // The baseline is not all zeros: from here on a few values start at 1 or 8, so a test that
    // needs no encoder has to clear isHasEncoder itself after SetUp.
    isHasEncoder = 1;
    gCamWidthOffset = gCamHeightOffset = 8;
    gAllowTeliScreenOver = 1;
    gEncoderWait = 0;
    gEncoderErrorCount = 0;
    gRealRobotPos = {0, 0};
}

class LoaderTest : public ::testing::Test {
protected:
    q7n::test::CommandButtonsStandIn commandRow;
    void SetUp() override {
        Debug_Close();
        resetControllerLineState();
        resetLoaderState();
        machine::resetSerialDriverForTest();
        // The preference record starts zero-filled and belongs to the fixture, which disposes of
        // it in TearDown. Preferences can be read or written only between these two points.
        gPreH = NewHandleClear(kPrefersSize);
        // No dialog ever waits for a click: the alert's text is recorded and alertAnswer is
        // returned at once. The member is read at the time of the alert, so a test can change the
        // answer beforehand; it is 1 otherwise.
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            return alertAnswer;
        };
        auto& shell = hooks::Hooks<machine::ShellHooks>::get();
        commandRow.onStop = [this] { calls.push_back("Stop on"); };
        // The flag is read afresh on each call, so a test can press Stop in the middle of a wait
        // by setting stopPressed.
        shell.stopButtonPressed = [this] { return stopPressed; };
        linePeers.onPlacement = [this](long a) { calls.push_back("placement " + std::to_string(a)); };
        auto& up = machine::loaderHooks();
        up.hiliteGpButton = [this](short b, short on) {
            // The time comes from time::clock(), the clock a test can replace, so hiliteAt, runAt
            // and the message times can be compared with each other in fake time too.
            hiliteAt = time::clock().monotonicMicros();
            calls.push_back("hilite " + std::to_string(b) + "," + std::to_string(on));
        };
        up.RemoteControlSendKey = [this](char k) { calls.push_back(std::string("key ") + k); };
        up.waitMessage = [this](std::string_view text, short blink, bool blue) {
            messages.push_back({time::clock().monotonicMicros(), std::string(text), blink, blue});
        };
        // One string stands for all blocks: the block number is ignored, and adding a barcode
        // replaces the text held before instead of extending it.
        up.getBlockBarCodeNumber = [this](long) { return blockBarcode; };
        up.addBlockBarCodeNumber = [this](std::string_view t, long) { blockBarcode = std::string(t); };
        // The open program's name, as the main window's title shows it.
        hooks::Hooks<WindowToolkitHooks>::get().windowTitle = [this](WindowRef) { return programName; };
        auto& run = machine::runPort();
        hooks::Hooks<files::InspectionFileHooks>::get().clearFinsh = [this] {
            calls.push_back("clearFinsh");
        };
        // The argument is dropped. The counter tells a repeated start from a single one, while
        // runAt keeps only the latest start.
        run.setContRun = [this](short) {
            runAt = time::clock().monotonicMicros();
            ++runs;
            calls.push_back("run");
        };
        auto& barcode = hooks::Hooks<files::BarcodeInputHooks>::get();
        barcode.setBoardBarcode = [this](const std::string& n) { printoutBarcode = n; };
        barcode.boardBarcode = [this] { return printoutBarcode; };
        boardDisplay.onDrawMsg = [this](std::string_view t) { messageLine = std::string(t); };
    }
    void TearDown() override {
        // The order matters: the port is open on the board's pseudo-terminal, so it closes first,
        // and the loader was built on a reference to the board, so it goes before the board. A
        // test that never called start() has null pointers here, which reset() accepts.
        CloseModemPort();
        machine::resetSerialDriverForTest();
        resetControllerLineState();
        resetLoaderState();
        loader.reset();
        encoder.reset();
        board.reset();
        DisposeHandle(gPreH);
        gPreH = nullptr;
        Debug_Close();
    }

    // The board with its loader; the controller line opened to it.
    void start(std::chrono::milliseconds conveyor = std::chrono::milliseconds(60),
               std::chrono::milliseconds replyDelay = std::chrono::milliseconds(2)) {
        // The board comes first because the loader attaches to it and the port's path is taken
        // from it.
        board = std::make_unique<sim::MachineSimulator>(*sim::findBoardProfile("MMCB-198"));
        loader = std::make_unique<sim::SimLoader>(*board, conveyor, replyDelay);
        configureControllerPort("usbserial-FXLINEUP", board->slavePath());
        // A failed assertion leaves only start(), not the calling test, and the USB flag below
        // then keeps its old value.
        ASSERT_EQ(newModemPort(kModemBufferSize, 0), 0);
        gIsUSBSerial = 0; // a pseudo-terminal wants no extra CR after each command
    }

    // Reads the controller line as the idle step does (byte by byte, then whole lines) until done()
    // holds or the real time-out passed; false on time-out.
    template <class Done> bool pump(Done done, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        // The limit runs on the real steady clock, so a fake clock that stands still cannot turn
        // this into an endless loop.
        const auto until = std::chrono::steady_clock::now() + timeout;
        // The condition is tested before the time and before any reading, so one that already
        // holds succeeds without touching the line.
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            GetModemLen();
            char line[257];
            GetModemLine(line);
            machine::waitModemInput();
        }
        return true;
    }

    // Compares the whole recorded string, so a button call needs both numbers, as in "hilite 4,1".
    // It says nothing about order or repetition; compare calls itself for those.
    bool called(const std::string& what) const {
        return std::find(calls.begin(), calls.end(), what) != calls.end();
    }

    struct Message {
        std::int64_t at;
        std::string text;
        short blink;
        bool blue;
    };

    // Declared ahead of the simulators and the hooks, so it is destroyed after them and its folder
    // outlives whatever they still do.
    TempRoot root;
    std::unique_ptr<sim::MachineSimulator> board;
    std::unique_ptr<sim::SimLoader> loader;
    std::unique_ptr<sim::SimEncoder> encoder;
    hooks::Hooks<machine::ShellHooks>::Scoped machineShell;
    // The placement line and the line controller hear the loader's actions and events.
    LinePeersStandIn linePeers;
    hooks::Hooks<cache::SleepHooks>::Scoped sleepHooks;
    hooks::Hooks<ui::AlertServices>::Scoped alertServices;
    hooks::Hooks<model::ObjectEditHooks>::Scoped editHooks;
    hooks::Hooks<files::InspectionFileHooks>::Scoped inspectionFiles;
    hooks::Hooks<machine::CameraKindHooks>::Scoped cameraKind;
    hooks::Hooks<machine::ErrorReportHooks>::Scoped errorReportHooks;
    hooks::Hooks<machine::MachineEventHooks>::Scoped eventHooks;
    hooks::Hooks<machine::LoaderHooks>::Scoped loaderHooks;
    hooks::Hooks<WindowToolkitHooks>::Scoped toolkitHooks;
    hooks::Hooks<ui::AlertHooks>::Scoped alertHooks;
    hooks::Hooks<machine::RunPort>::Scoped runHooks;
    hooks::Hooks<files::BarcodeInputHooks>::Scoped barcodeHooks;
    std::vector<std::string> alerts;
    short alertAnswer = 1;
    std::vector<std::string> calls;
    std::vector<Message> messages;
    std::string printoutBarcode;
    std::string blockBarcode;
    std::string programName = "BOARD-A";
    std::string messageLine;
    bool stopPressed = false;
    std::int64_t hiliteAt = 0;
    std::int64_t runAt = 0;
    int runs = 0;
    q7n::test::BoardDisplayRecorder boardDisplay;
};

} // namespace q7n::test
