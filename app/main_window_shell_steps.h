// Steps of the main window that its set-up calls and that belong to the window's own parts: the
// menu bar of the user level, the command buttons and the side switch.
#pragma once

#include "platform/base/mac_types.h"

namespace q7n::app {

// The menu bar of a layout (0 full, 2 operator).
void SetMenuBar_Vuzo(short layout);
// Highlights (1) or clears (0) a button of the command row.
void hiliteButton(short button, short state);
// Switches the main window's display to the current side (gSide).
void SwitchSideMain(short flag);

} // namespace q7n::app
