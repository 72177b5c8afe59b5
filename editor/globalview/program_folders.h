// Where a program's files lie on disk: the program's own folder, the side folders of a
// double-sided board, the dated folders of automatic whole-board maps with the removal of the
// oldest, the other disk that always-saved maps go to, and a picture saved to the desktop.
//
// Layout of a program named N in folder D:
//  - own folder D/N/N: the program file; every entry of D named exactly N or N followed by "_"
//    (side files, tile archives "N_hdgv_A", "N_hdgv_B" ...) moves with it;
//  - side folders D/N/A/N and D/N/B/N on a double-side model: the plain files of D/N (not dot
//    files, not "Icon..." files, not folders) move into the folder of the side being saved;
//  - automatic map folders "<program path>_vs/<yymmdd_HHMMSS>_vs/N" (the time in Japan Standard
//    Time), at most the keep count of them (".DS_" entries never counted nor deleted).
//
// Guarantees: a move into the own folder is all or nothing: when one entry cannot be moved, every
// entry already moved goes back where it was and the answer is -1, so the saver never names a
// program file that did not move. Paths are POSIX paths of the file manager's FSSpecs. Main
// thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"

// Names of the folder layout and the storage choice.
inline constexpr const char* kExternalStorageNameKey = "ExternalStorageName";
inline constexpr const char* kDefaultExternalStorage = "Juvo USB";
inline constexpr const char* kAlwaysMapFolderName = "VirtualFiles_ForQ7N";
inline constexpr const char* kAutoMapFolderSuffix = "_vs";
// The scratch folder that holds a program's entries while its own folder is made.
inline constexpr const char* kProgramFolderScratch = "~/Library/Application Support/velkora_AOI/Temp";
// Finder codes of the empty map file a map maker writes into.
inline constexpr OSType kAutoMapFileType = FOUR_CHAR_CODE("vsvs");
inline constexpr OSType kAutoMapFileCreator = FOUR_CHAR_CODE("ttxt");
// The keep count that an empty preference word stands for.
inline constexpr SInt32 kDefaultAutoMapKeepCount = 100;

// Gives the program its own folder D/N/N when `force` is set or a side has a new full-size image:
// 0 nothing to do (already in its own or side folder), 2 moved (program now names D/N/N), 1 D
// could not be listed, -1 a path error, a path of fewer than two components, or a move that
// failed (everything put back).
short MakeSubFolder(FSSpec* program, int force);
// Moves a program lying in its own folder D/N/N, with the plain files of D/N, into the side folder
// D/N/(side != 0 ? "B" : "A"): 1 moved (program now names D/N/side/N), 0 already in the side's
// folder, -1 otherwise.
short MakeFolderForDoubleSide(FSSpec* program, int side);
// Whether the other side's program exists: with the program at X/S/N, whether X/(otherSide != 0 ?
// "B" : "A")/N exists (that folder is made when missing). Such an N that is a folder answers true
// after a caution; a path error answers true.
Boolean ExistFileForDoubleSide(FSSpec* program, int otherSide);
// Prepares the next automatic map folder of the program (named `name`, a C string in the system
// encoding, or by the time), with the empty map file the program now names, and removes the oldest
// folders beyond the keep count: 0, or the error of creating the file (after the alert). freeBytes
// gets the volume's free bytes on success, -1 otherwise.
OSErr GetForAutoVR_FSSpec(FSSpec* program, const char* name, SInt64* freeBytes);
// Deletes the map folder prepared last, when there is one.
void delete_AutoVR_Folder();
// The writable local volumes other than "/", in the order the system lists them: dictionaries of
// "rName" (mount path), "sName" (display name) and "freeSize" (free bytes).
q7n::plist::Array getVolumelistArray();
// Makes the maps of the current side on another disk when the preferences ask for it: true when
// maps were made.
Boolean SaveVR_always();
// Whether a map is made at inspection: the preference bits ask for it and the program has a file.
Boolean IsMakeVRAtInspection();
// Saves the whole picture of w as a JPEG named by the time (Japan Standard Time) in the desktop
// folder; 0.
short SaveGWorldImage(GWorldPtr w);

// The map making that the always-saved maps call (no command of the system starts it; it is not
// built): the file-backed maps of a set beside the file. The map's size is map_making.h's.
void makeVR_ForAlways(FSSpec* file);

namespace q7n::globalview {

// The storage chooser of the configuration panel: the 1-based number of the chosen volume of the
// list, 0 when cancelled. Without a configuration panel nothing is chosen.
struct ProgramFolderHooks {
    static constexpr const char* kHookBag = "editor.globalview.programFolders";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;
    Slot<int(std::string_view prompt, const q7n::plist::Array& volumes, WindowRef parent)>
        Open_SelectStorage_Win{"Open_SelectStorage_Win",
                               [](std::string_view, const q7n::plist::Array&, WindowRef) { return 0; }};
};

// The mount table the volume list reads ("/proc/self/mountinfo"; an empty path restores it).
// Install it before starting the code under test.
void setMountInfoPath(std::filesystem::path path);

// Tests put a failing disk in the way of the folder moves: while one lives, each move of an entry
// asks the fault first, and a non-zero answer fails that move as the file system would.
class ScopedFolderMoveFault {
public:
    using Fault =
        std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;
    explicit ScopedFolderMoveFault(Fault fault);
    ~ScopedFolderMoveFault();
    ScopedFolderMoveFault(const ScopedFolderMoveFault&) = delete;
    ScopedFolderMoveFault& operator=(const ScopedFolderMoveFault&) = delete;

private:
    Fault before_;
};

} // namespace q7n::globalview

extern template class q7n::hooks::Hooks<q7n::globalview::ProgramFolderHooks>;
