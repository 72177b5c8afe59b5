// The machine layer's calls upward, answered by the application: the camera path, the shell, the
// inspection run and the calibration. Also the machine's and the calibration's answers to the
// services the shell's own code still asks through its service bags.
#pragma once

namespace q7n::app {

// Fills the machine layer's ports and the machine's and calibration's services; start-up.
void registerMachinePorts();

// The machine's answers to the shell's machine services alone (tests of the shell's idle step that
// run against the real controller line).
void registerMachineServices();

} // namespace q7n::app
