// Map sets ("_vs1", "_vs2", "_vs3" beside the program file) and the making machine's parameters
// put into the preference record while a map is in force.
#pragma once

#include "editor/globalview/vr_screen.h"

// The camera field in stage units while a map is in force, 0 otherwise.
extern long gXWinmm, gYWinmm;

short LoadVirtualScreen(int number);
short LoadVSForFile(const FSSpec* programFile);
short OpenVirtualScreenFile(FSSpec* out, long* type);
Boolean FindFile_mm(const FSSpec* file);
void ChangeMachineParams(VRScreen* map);
void RemoveMachineParams();
// Copies the loaded map into the global view (the global view's own building answers 0 until it is
// built).
short Virtual2GlobalView();
