// Completing a program load: the tail of doLoad, run on the main thread right after the file has
// been closed, with gSide 0.
//
// It makes the read program current (window title, version up, repairs, recent list,
// variations), or empties the program after an abort or a failed read, and then lets every
// subsystem that keeps state about the current program take up the new one (whole-board image,
// DOAL level, learned-difference analysis, packs, uuids, stamp database, barcode and roll
// printer, up-down camera, Z focus, line controller). The calls into those subsystems go through
// the files layer's hook bags (file_hooks.h); a slot no owner filled answers "not configured".
#pragma once

#include "files/file_hooks.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/file_manager.h"

namespace q7n::files {

// Completes the load described by `outcome`; `spec` is the caller's FSSpec, which
// loses its name when the program must be saved under a new name (files of versions 1 and 2, a
// damaged file). Returns doLoad's result: 1.
UInt8 completeProgramLoad(WindowRef window, FSSpec* spec, const LoadOutcome& outcome);

// The window title of a loaded file: its name, with ".V2" after a version-1 file and ".V3" after
// a version-2 file.
std::string loadedTitle(const FSSpec& file, short version);

// Frees every object of the program (sides A, B and the stamps) through the loader's hook, or
// the program-model part of it when the board view has not registered.
void clearProgramObjects();

} // namespace q7n::files
