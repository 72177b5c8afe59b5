#include "app/ports_periphery_fills.h"

#include "app/command_row.h"
#include "app/idle_step.h"
#include "app/main_window_controller.h"
#include "app/program_commands.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/refind.h"
#include "editor/boardview/view_hooks.h"
#include "machine/fixed_positions.h"
#include "machine/machine_hooks.h"
#include "platform/toolbox/input_state.h"

namespace q7n::app {

void registerPeripheryFills() {
    // The manual marker adjustment marks Run and Stop, the buttons that end it, in red.
    boardview::viewHooks().buttonRedMask = [](bool on) {
        button_redMask(6, on ? 1 : 0);
        button_redMask(7, on ? 1 : 0);
    };
    // The cell map is the board overview drawn in the main window's overview frame.
    boardview::refindHooks().cellMapArea = [] { return dropsPicFrame; };
    // The machine's waits end when the operator holds the mouse on Stop (or Pause).
    hooks::Hooks<machine::ShellHooks>::get().stopButtonPressed = [] {
        return input::inputState().button() && checkStopButtonArea2();
    };
    // A fixed move's caution closed over a window: the window is drawn again.
    hooks::Hooks<machine::FixedPositionHooks>::get().redrawWindow = [](WindowRef window) {
        doUpdate(window);
    };
}

} // namespace q7n::app
