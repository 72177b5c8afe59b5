// The name of the current inspection as the windows, the loader and the results show it.
#pragma once

#include <string>

#include "platform/toolbox/quickdraw_types.h"

namespace q7n::files {

// For the main window the current variation's name in the form of getVariationName
// (files/variation_menu.h: 0 without ".mvf", 1 the file name, 2 the name for the line network);
// for another window, or without a variation name, the window's title.
std::string GetInspectionName(WindowRef window, short mode);

} // namespace q7n::files
