// The machine layer's calls upward, answered by the application: the camera path, the shell, the
// inspection run and the calibration. Also the machine's and the calibration's answers to the
// services the shell's own code still asks through its service bags.
#pragma once

namespace q7n::app {

// Fills the machine layer's ports; start-up.
void registerMachinePorts();

} // namespace q7n::app
