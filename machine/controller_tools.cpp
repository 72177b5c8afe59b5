/*
 * Routes a service request to a terminal, monitor, message or settings panel, and passes on
 * restart and shut-down requests. Held keys are examined first; gContType counts only when Shift
 * is up. Tools of higher layers are reached through the hook bag, the others called directly.
 */
#include "machine/controller_tools.h"

#include "machine/board_parameters.h"
#include "machine/controller_flags.h"
#include "machine/loader_channel.h"
#include "machine/serial_ports.h"
#include "machine/terminals.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

Q7N_HOOK_BAG(q7n::machine::ControllerToolHooks)

namespace {

bool held(UInt32 mask) {
    return checkKey(mask) != 0;
}

constexpr int kSettingsOpenCommandFile = 11;
constexpr int kSettingsOpenTerminal = 10;

} // namespace

bool doSDXMacroEdit(WindowRef window) {
    auto& tools = q7n::machine::controllerToolHooks();
    if (held(kKeyMaskShift)) {
        if (held(kKeyMaskCommand)) {
            // Adding Option to Shift, Command and Control fails this test and gives
            // OpenCh2EditorWindow instead.
            if (held(kKeyMaskControl) && !held(kKeyMaskOption))
                tools.openNewTTY();
            else
                OpenCh2EditorWindow();
        } else if (held(kKeyMaskControl)) {
            SerialPortMonitor();
        } else {
            doTTY();
        }
        return true;
    }
    switch (gContType) {
    case 1:
        doNote(q7n::machine::kControllerToolList, 1);
        break;
    case 2: {
        const int result = MMCB4Setting(window);
        // Results other than 11 and 10 open nothing further.
        if (result == kSettingsOpenCommandFile)
            tools.openBatchCommandWindow();
        else if (result == kSettingsOpenTerminal)
            doTTY();
        break;
    }
    // Type -1, no controller, lands here too.
    default:
        doTTY();
        break;
    }
    return true;
}

void doTTY() {
    SimpleTTY();
}

bool doReboot() {
    // With no hook registered the default's -600 is non-zero, so the result is false.
    return q7n::machine::controllerToolHooks().SendAppleEventToSystemProcess(FOUR_CHAR_CODE("rest")) == 0;
}

bool doShutDown() {
    return q7n::machine::controllerToolHooks().SendAppleEventToSystemProcess(FOUR_CHAR_CODE("shut")) == 0;
}

void doShutDownNew() {}
