#pragma once

namespace q7n::app {

// The colour checks' answers to the run and their questions to the inspection above them: the
// solder-bridge check of the per-object judgement, its result message and the board view's place
// of its drawn result; the pipette's cursors.
void registerColorCheckPorts();

} // namespace q7n::app
