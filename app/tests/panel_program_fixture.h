// A program test with the shell's own windows, the Qt toolkit and a simulated controller board on
// the controller line, for the tests that answer the program's open and save panels offscreen.
// Alerts are recorded and answered with their first button.
#pragma once

#include <string>
#include <vector>

#include "app/program_commands.h"
#include "app/tests/qt_application.h"
#include "app/unbuilt_port.h"
#include "files/file_hooks.h"
#include "files/program_list.h"
#include "files/tests/program_fixture.h"
#include "machine/serial_driver.h"
#include "machine/tests/controller_line_fixture.h"
#include "model/objects/edit_hooks.h"
#include "model/shell_state.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/window_toolkit.h"
#include "sim/machine_sim.h"
#include "tests/support/scoped_value.h"
#include "ui/qt_toolkit.h"

namespace q7n::test {

class SimulatedBoardPanelTest : public ProgramTest {
protected:
    void SetUp() override {
        // The toolkit keeps a few handles of its own for the process's life: they are made before
        // the fixture counts the handles a test leaves.
        ensureApplication();
        ui::registerQtToolkit();
        ProgramTest::SetUp();
        resetControllerLineState();
        machine::resetSerialDriverForTest();
        configureControllerPort("usbserial-FXLINEUP", board.slavePath());
        ASSERT_EQ(newModemPort(kModemBufferSize, 0), 0);
        gIsUSBSerial = 0;
        // Alerts are answered with their first button (none is expected), never left waiting.
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            return panel.buttons.empty() ? 1 : panel.buttons.front().code;
        };
        app::registerProgramCommands();
        app::registerKeptPrograms();
        gIsDoubleSideModel = 0;
        gSide = 0;
    }
    void TearDown() override {
        ui::unregisterQtToolkit();
        CloseModemPort();
        machine::resetSerialDriverForTest();
        resetControllerLineState();
        ProgramTest::TearDown();
    }

    std::vector<std::string> alerts;
    sim::MachineSimulator board{*sim::findBoardProfile("MMCB")};
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
    hooks::Hooks<WindowToolkitHooks>::Scoped toolkitScope;
    hooks::Hooks<files::MainWindowFileHooks>::Scoped windowScope;
    hooks::Hooks<files::ProgListHooks>::Scoped listScope;
    hooks::Hooks<files::InspectionFileHooks>::Scoped inspectionScope;
    hooks::Hooks<files::BoardViewFileHooks>::Scoped boardScope;
    hooks::Hooks<files::KeptProgramsFileHooks>::Scoped keptScope;
    hooks::Hooks<model::ObjectEditHooks>::Scoped editScope;
    hooks::Hooks<app::BoardMapPort>::Scoped mapScope;
    ScopedValue<WindowRef> mainWindow_{gMainWin, gMainWin};
};

} // namespace q7n::test
