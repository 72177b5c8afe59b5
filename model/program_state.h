// The model's program state as a whole: what a fresh start holds before any program is loaded.
#pragma once

namespace q7n::model {

// Empties every side list (freeing each record's handles) and puts the current side, the selection,
// the quit flag, the change counters of the objects and the configuration, and the undo state back
// to their start-up values. Hooks stay as they are registered.
void resetProgramState();

} // namespace q7n::model
