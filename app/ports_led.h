// What the LED check's whole-board operations ask of the main window, answered at start-up.
#pragma once

namespace q7n::app {

// Fills the LED check's port with the main window's message line, board map and overlay messages.
void registerLedPorts();

} // namespace q7n::app
