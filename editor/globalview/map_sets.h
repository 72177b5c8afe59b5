// Map sets ("_vs1", "_vs2", "_vs3" beside the program file) and the making machine's parameters
// put into the preference record while a map is in force.
//
// A set of program file N is up to three maps in N's folder: N"_vs1" (first lighting, main world),
// N"_vs2" (side lamp, second world) and N"_vs3" (DOAL lighting, the DOAL world), each also looked for
// with ".jpg" appended.
//
// The machine's own values are saved when a map's values are put in force while none are, and put
// back by RemoveMachineParams (every DisposeVRWorlds): whatever maps were applied in between, the
// preference record afterwards holds the bytes it held before the first of them.
#pragma once

#include "editor/globalview/vr_screen.h"

// The camera field in stage units while a map is in force, 0 after one was removed. The main
// window also sets them from its live view when it is laid out.
extern SInt32 gXWinmm, gYWinmm;

// Opens a virtual board: the record of board `number` beside the program (0: none), else the file
// the user chooses; loads its set or the single map, applies the making machine's values and copies
// the map into the global view. 0, or the chooser's status; for a set, the number of real-position
// records read.
short LoadVirtualScreen(int number);
// Loads the map set of a program file; 1 always.
short LoadVSForFile(const FSSpec* programFile);
// The open dialog of map files ('Q7VF', 'Q7VJ', 'Q7VR', 'vsvs', 'cscs'): 0 with the file and its
// type; -27 when cancelled or when no program file is current; -2 for another type.
short OpenVirtualScreenFile(FSSpec* out, long* type);
// The file exists and is not a folder.
Boolean FindFile_mm(const FSSpec* file);
// Puts a loaded map's machine values into the preference record (nothing for null, or a map
// without resolution or travel).
void ChangeMachineParams(VRScreen* map);
// Puts the machine's own values back (nothing while no map's values are in force).
void RemoveMachineParams();
