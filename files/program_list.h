// The programs held in memory and the recent-file list, as the application shell reaches them at
// start-up and at quit.
//
// Programs are held in memory only when the preference word kPrefProgramsInMemory asks for it;
// until a list is made gProgList is null, and every call below answers for an empty list: no entry
// to bring up to date or to drop, nothing to write back or to dispose.
#pragma once

#include "files/recent_files.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::files {
class ProgList;
} // namespace q7n::files

// The in-memory program list; null when none is held.
extern q7n::files::ProgList* gProgList;

// Copies the current program's state into the list entry of that program (by its file record
// or by the program's name); -1 when there is no such entry.
short UpdateProg(const FSSpec* spec);
short UpdateProg(const char* name);
// Removes the list entry of that program.
void CutProgNode(const FSSpec* spec);
// Writes the programs held in the list back to their files.
void SaveAllMemFiles();
// Switches to the kept program whose barcode number pattern the code selects; wildcards receives
// the number of wildcard characters of the matching pattern. True when it switched.
bool SwitchMemFile(WindowRef window, const char* code, short* wildcards);
// Gives the kept program of that name the barcode number pattern; when there is none the current
// program is first kept under that name. 1 when the kept program existed, 0 otherwise.
long AttendBarCodeNumber(const char* name, const char* number);
// Dispose of the program list.
void DisposeProgListClass();
