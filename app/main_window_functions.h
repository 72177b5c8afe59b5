// Plain functions through which the rest of the system reaches the main window and its
// controller.
#pragma once

namespace q7n::app {

// Opens the program at the full path in the main window when the controller exists and the path
// names a file; 1 when it was handed over, 0 when not.
short open_In_FullPath(const char* path);

} // namespace q7n::app
