// The application's answers to what the inspection layer asks of the layers above it.
#pragma once

namespace q7n::app {

// Fills the inspection layer's ports: the board view's conversions, geometry and frames, the
// message line and the stamp debugger's panel, the run's break and its stop command.
void registerInspectionPorts();

} // namespace q7n::app
