// What the IC check answers to the layers below it.
#pragma once

namespace q7n::app {

// The run's judgement of IC objects and the run-start clearing of the IC type store.
void registerICCheckPorts();
// The NG recheck view's drawing of IC objects.
void registerICDrawingPorts();
// The IC type store's progress bar on the main window.
void registerICStorePorts();

} // namespace q7n::app
