#pragma once

namespace q7n::app {

// The histogram stamps' board services and what they ask of the board view: the board drawing of
// their frames, the frame turning of the model, the sample clearing of program loading, and
// the jump of the filter editor's collected pictures.
void registerHistBoardPorts();

} // namespace q7n::app
