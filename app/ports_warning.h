// The application's answers to what the run asks of the shell's transient warning.
#pragma once

namespace q7n::app {

void registerWarningPorts();

} // namespace q7n::app
