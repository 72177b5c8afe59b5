// The program-file layer's state as a whole: what a fresh start holds before any program is opened.
#pragma once

namespace q7n::files {

// Forgets the current program's file (untitled again) and its applied variation, the double-sided flag, the
// auto-save state (no save running, none armed) and the flags a load or save leaves behind (the
// command-period abort, the Z-data cleanup). The model's own state is reset by the model.
void resetProgramState();

} // namespace q7n::files
