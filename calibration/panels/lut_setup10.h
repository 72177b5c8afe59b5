// The camera lookup-table setup of the calibration: the tone-curve editor (camera/lut_setup.h)
// over its own curves, kept in the preference list under "RADgammaSetups10", with its own export
// log names. Each opening makes a new editor, kept until the program ends. Main thread only.
#pragma once

#include "camera/lut_setup.h"

namespace q7n::calibration {

inline constexpr const char* kLutSetup10PreferName = "RADgammaSetups10";

// Makes an editor, sets it to its small size and shows its window; the editor.
camera::lutSetup& openLutSetUp10();
// Drops every editor openLutSetUp10 made (the tests' fixtures).
void disposeLutSetUp10();

} // namespace q7n::calibration
