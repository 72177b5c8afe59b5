// The main window's mode, which the stamp code, the program files, the checks and the board view
// read to tell pack editing, NC teaching and marker editing from the plain board.
//
// Modes: 0 normal, 1 NC-data teaching, 2 marker editing, 3 pack editing. The main window's object
// (ui::CMainWindow) is its one writer: it starts and ends at 0, so without a main window the mode
// is 0.
#pragma once

#include "platform/base/mac_types.h"

extern SInt32 gMainMode;

// The main window's mode (gMainMode).
long GetMainMode();
