// The program commands: opening programs, also from the Finder.
#pragma once

#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::app {

// Opens a file handed over by the Finder (a program, or the virtual screen) in the window, or in
// the main window when none is given; files of other makers and types are ignored.
void openFromFinder(WindowRef window, const FSSpec* file);

} // namespace q7n::app
