#include "app/ports_led.h"

#include "app/cell_buttons.h"
#include "app/main_window_controller.h"
#include "app/message_line.h"
#include "checks/led/led_port.h"
#include "model/shell_state.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/panels/overlay_window.h"

namespace q7n::app {

void registerLedPorts() {
    auto& port = led::ledPort();
    // Laid over the live-view rectangle of the main window wherever that window is now.
    port.Overlay_message = [](const char* text, short kind, float seconds) {
        const q7n::qd::SavedPort saved;
        if (gMainWin) SetPort(reinterpret_cast<GrafPtr>(GetWindowPort(gMainWin)));
        const Rect live = tvRect;
        ui::Overlay_message(text, &live, kind, seconds);
    };
}

} // namespace q7n::app
