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

#include <vector>

#include "files/file_hooks.h"
#include "files/program_repair.h"
#include "model/objects/obj_lists.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/file_manager.h"

namespace q7n::files {

// What the reader of a whole program noticed of each object as it read it, while the object's
// bytes were at hand: the completion then visits only the objects a step can change instead of
// walking every side again. The handles are good while no object record was erased since the
// reading ended (`current`); a load that erased some (the group frame repair) walks as before.
struct LoadNotes {
    bool taken = false;            // the reading ran to its end with these notes
    unsigned long erasedAtEnd = 0; // objectsErased() then
    // The version up's picture check of sides A and B, done as each object was read: set before
    // the reading, for files of version 3 and 4 only.
    bool picturesChecked = false;
    BoardPictureCheck pictures;
    // The objects the check of attachment versions can change (mayNeedVersionCheck), in file
    // order, and the sides where an object's mask was false.
    std::vector<OBJ**> versionCheck;
    bool stampsFalseMask = false;
    bool boardFalseMask = false;
    // Per side, whether an object has a group number, sub-number or names block.
    bool grouped[3] = {};
    // Whether any object is a pack or holds a pack edit reference (packRepairsConcern), and
    // whether any holds an edit reference.
    bool packs = false;
    bool editReferences = false;
    // The entries of the packs of sides A and B: the instances the centring will make.
    std::size_t packChildren = 0;
    // The objects of sides A and B whose pictures looked turned (picturesLookTurned), and those
    // without an information record, in file order.
    std::vector<OBJ**> lookTurned;
    std::vector<OBJ**> undated;

    bool current() const { return taken && erasedAtEnd == objectsErased(); }
    // One object just read, of side `side`.
    void note(OBJ** o, long side);
};

// Completes the load described by `outcome`; `spec` is the caller's FSSpec, which
// loses its name when the program must be saved under a new name (files of versions 1 and 2, a
// damaged file). Returns doLoad's result: 1.
UInt8 completeProgramLoad(WindowRef window, FSSpec* spec, const LoadOutcome& outcome);

// The window title of a loaded file: its name, with ".V2" after a version-1 file and ".V3" after
// a version-2 file.
std::string loadedTitle(const FSSpec& file, short version);

// An object of a stamp, with its stamp's pictures, whose rectangle is its first picture's bounds
// turned by a quarter: its pictures were stored unturned.
bool picturesLookTurned(OBJ** obj);

// Frees every object of the program (sides A, B and the stamps) through the loader's hook, or
// the program-model part of it when the board view has not registered.
void clearProgramObjects();

} // namespace q7n::files
