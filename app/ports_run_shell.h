// The application's answers to what the run asks of the shell's transient warning, and the
// up-down camera in the shell's camera services for the application's own callers left.
#pragma once

namespace q7n::app {

void registerRunShellPorts();

} // namespace q7n::app
