// What the IC check answers to the layers below it.
#pragma once

namespace q7n::app {

// The NG recheck view's drawing of IC objects.
void registerICDrawingPorts();
// The IC type store's progress bar on the main window.
void registerICStorePorts();

} // namespace q7n::app
