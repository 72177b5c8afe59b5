// The application's answers to what the board view and the matching, LED and colour checks ask of
// the layers above them, and the shell's own slots that reach those subsystems.
#pragma once

namespace q7n::app {

void registerBoardviewPorts();
// The NC placement mode's main window state, toolbar and copy-stamp button.
void registerNCPlacementPorts();

} // namespace q7n::app
