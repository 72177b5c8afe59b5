// The Qt side of the search window for program files (platform/cocoa/find_program_file.h): a
// dialog with the name searched for, a table with the column "PATH", OK (tag 1) and Cancel (tag 2);
// a double click on a row confirms as OK does. It also hands the finder the program-file reader's
// judgement of files that carry no Finder type.
//
// Registered with the toolkit at start-up (registerQtFindProgramWindow); main thread only.
#pragma once

namespace q7n::ui {

void registerQtFindProgramWindow();
void unregisterQtFindProgramWindow();

} // namespace q7n::ui
