// Answers the application gives to the calls upward of the board view's drawing pass and manual
// marker adjustment, and of the machine's waits and fixed moves: the main window's buttons and its
// redraw, and the idle step's gold-stamp mark.
#pragma once

namespace q7n::app {

// Fills those slots; start-up.
void registerPeripheryFills();

} // namespace q7n::app
