// The preference file and its backups, the start-up load and the exit save of the preference
// record, and the small file services of the Preferences and application-support folders that
// other subsystems use for files of their own.
//
// Files:
//  - "ParaPreferenceQ7N" in the user's Preferences folder: the preference file proper;
//  - "preference_0" and "preference_1" in the folder "velkora_AOI" of the user's application
//    support folder: two backups written alternately at every save, so that the one not written
//    always holds the previous save;
//  - "ParaPreferenceQ7N" in that folder: an extra copy, refreshed when the low byte of the save
//    counter reaches 1;
//  - "v442_preference" in that folder: a backup written on request of the configuration panel.
// All are written with the program's creator and type 'Ispp' and hold the record big-endian.
//
// Every file is replaced whole and atomically: the new contents go to a temporary file in the
// same folder, are forced to disk and then take the old name. A save that fails (a full disk, a
// locked file) leaves the previous file as it was.
#pragma once

#include "model/settings/prefers_convert.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/file_manager.h"

inline constexpr const char* kPreferFileName = "ParaPreferenceQ7N";
inline constexpr const char* kPreferBackupFormat = "preference_%d";
inline constexpr const char* kPreferRequestBackupName = "v442_preference";

// Error of an application-support file name longer than 256 UTF-16 units.
constexpr OSErr kPreferNameTooLongErr = -4960;

// --- The preference record ---

// Loads the record at start-up into gPreH (from the file, a backup or defaults), brings it to
// the current settings version and loads the recent-file list; true when a default record had to
// be made.
Boolean doLoadPreferFile();
// Saves the record and its backups at exit; the result is that of the preference file write.
Boolean doSavePrefer();
// Writes the backup "v442_preference" of the record.
void HS_prefBackUpSave();
// Fits the stage settings to the controller (mode 2: by its move limits, 3: fixed sizes);
// returns mode.
long setControlersPrefer(long mode);

// --- Files of the Preferences folder ---

// Fills spec with the named file of the user's Preferences folder; true when the file exists.
// Shows "No find PreferencesFolder" when the folder cannot be found.
Boolean doFindPreferFile(FSSpec* spec, const char* name);
// Searches the folder for the name in spec (ignoring case and diacritical marks, skipping
// folders); a matching alias is resolved where it can be. True when found; spec then names it.
Boolean FindPreferFile(short volume, long folder, FSSpec* spec);
// Reads the whole file into a new handle converted from file order by kind; null when the file
// cannot be opened or read.
Handle doLoadPrefer(const FSSpec* spec, unsigned long kind);
// Writes a handle into a file, converted to file order by kind (the handle is left as it was).
// Nothing is written, and the result is true, while the preference record's updateflag is 0;
// otherwise updateflag is cleared by a successful write. False, with a message shown and the
// old file and updateflag untouched, when the file is locked or cannot be written.
Boolean doSavePrefer(const FSSpec* spec, Handle data, unsigned long kind);

// --- Files of the application-support folder "velkora_AOI" ---

// A new, empty file of that name and type, open for writing: its reference number, or -1.
short OpenApplicationSupportFile(const char* name, OSType type);
// The FSSpec of a named file of the folder: noErr when the file exists, fnfErr
// when only the folder does, kPreferNameTooLongErr for a name over 256 characters.
OSErr GetPreferenceFromApplicationSupport(FSSpec* spec, const char* name);
// The same, creating the file (type 'Ispp') when it does not exist.
OSErr MakePreferenceFromApplicationSupport(FSSpec* spec, const char* name);
// Replaces the named file with the handle's bytes as they are (callers convert first).
OSErr WritePreferenceFromApplicationSupport(Handle data, const char* name);
// Tries backup 0 and then backup 1 over the record in gPreH; true, with the record replaced,
// for the first whose checksum passes. When none passes the record keeps its bytes.
Boolean LoadPreferenceFromApplicationSupport();
