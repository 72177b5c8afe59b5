// Steps of the main window that its set-up calls and that belong to the window's own parts: the
// menu bar of the user level, the command buttons and the side switch.
#pragma once

#include "app/command_row.h"
#include "platform/base/mac_types.h"
#include "platform/system/run_loop.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::app {

// The menu bar of a layout (0 full, 2 operator).
void SetMenuBar_Vuzo(short layout);
// Switches the main window's display to the current side (gSide).
void SwitchSideMain(short flag);

// Registers the cell buttons of the loaded layout (the command buttons: command_row.h).
void initButtons2();
// Places the preview picture relative to the preview area (window coordinates).
void setRelativePosition2(const Rect& previewArea);
// Places the cell buttons again after the window changed its size.
void rePositionCellButtons();
// Switches the displayed side (1 side B) of a double-sided program.
void SwitchSide2(short side, short flag);
// The main window's key handling of one key-down record.
void MainVuzoKeyDownMain(EventRecord* event);
// The operator's menu on the title strip; runs from a repeating timer that it stops itself.
void workerModeMenu(runloop::TimerId timer);

} // namespace q7n::app
