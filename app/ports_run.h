// What the inspection run asks of the layers above it (the board view, the LED lot control and the
// application shell), answered at start-up.
#pragma once

namespace q7n::app {

// Fills the inspection run's ports with the functions of the board view, the lot control and the
// shell. The end of a board is handed to standard output by registerHeadlessResults when no display
// shows it.
void registerRunPorts();

} // namespace q7n::app
