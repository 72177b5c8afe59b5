// Model variations: named variants of one inspection program that leave some objects out.
//
// Each object carries a 16-byte id (+444; sixteen zeros: none yet) given lazily and never
// changed; the variation files refer to objects only by it. Bit 3 of byte +263 marks an object
// that the current variation leaves out; the program file never stores it.
//
// The variations of a program P live in the folder "P_mvf" beside it: one file per variation
// named "P_<name>" (Finder type 'MVF_', creator 'Q7N4'), and the master file "parameter" (no type
// or creator) that keeps the program's counters while no variation is applied. Older folders hold
// "P_<name>.mvf" and "master.mvf"; they are renamed when met. Each file holds one dictionary in
// the non-keyed archive format (platform/system/typed_stream.h):
//   "version"   integer, written 0; a file whose version is above 0 is refused
//   "history"   "kTTLPCB" ... "kTTLBadPCB2" (configuration entries 32 to 39) and "0", "1": one
//               entry per object of side A / side B, {"objectID", "totalCheck", "totalNG",
//               optional "pastHandle"}
//   "variation" "0", "1": the 16-byte ids of the left-out objects of side A / side B
// Every file is written whole to a temporary file (its type and creator set there) and renamed,
// so that a crash never leaves half a file.
//
// One shared instance (defaultObject) keeps the edit count; the current variation's path is the
// process-wide gVariationFilePath. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/system/hooks.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/file_manager.h"

namespace q7n::files {

using ObjectId = std::array<std::uint8_t, 16>;

inline constexpr std::size_t kObjectIdSize = 16;
inline constexpr const char* kVariationFolderSuffix = "_mvf";
inline constexpr const char* kMasterFileName = "parameter";
inline constexpr const char* kLegacyMasterFileName = "master.mvf";
inline constexpr const char* kLegacyVariationExtension = ".mvf";
inline constexpr OSType kVariationCreator = FOUR_CHAR_CODE("Q7N4");
// Type and creator a legacy master file gets when it becomes "parameter".
inline constexpr OSType kBlankFinderCode = 0x20202020;
// Longest file name the line network takes.
inline constexpr std::size_t kLanNameBytes = 48;
inline constexpr const char* kNewerVariationText =
    "Can't read this variation file because it is created by newer software.";

// The eight counter keys of a history, in configuration-entry order (entries 32 to 39).
inline constexpr const char* kHistoryCounterKeys[8] = {"kTTLPCB", "kTTLPCB2", "kTTLCheck",  "kTTLCheck2",
                                                       "kTTLNg",  "kTTLNg2",  "kTTLBadPCB", "kTTLBadPCB2"};

// One variation of a program as the listing gives it.
struct VariationEntry {
    std::string name; // the text after "<program>_"
    std::string path; // full path of its file
    bool operator==(const VariationEntry&) const = default;
};

// The current variation file's full path; none while no variation is applied.
extern std::optional<std::string> gVariationFilePath;

// ---- Object ids and the variation flag ------------------------------------------------------

// Sets the 16 id bytes to zero (a pasted or duplicated copy starts without an id).
void clearObjectId(OBJ** obj);
// Gives an object without an id a new UUID and marks the program modified (upeddata).
void addObjectId(OBJ** obj);
ObjectId objectIdOf(OBJ** obj);
// False for sixteen zero bytes.
bool hasObjectId(OBJ** obj);
bool isVariationObj(OBJ** obj);
void setVariationFlag(OBJ** obj, bool leftOut);

// ---- Archive helpers ---------------------------------------------------------------------------

// The dictionary of a variation or master file; nothing when the file is missing, cannot be read
// or holds no dictionary.
std::optional<plist::Dict> readVariationArchive(const std::filesystem::path& path);
// Writes a dictionary whole (temporary file, renamed); with `typed`, type 'MVF_' and creator
// 'Q7N4' are set before the rename. False, with the old file untouched, on failure.
bool writeVariationArchive(const std::filesystem::path& path, const plist::Dict& dict, bool typed);
// The 16-byte ids of a list ("0" or "1" of a variation dictionary); other values are skipped.
std::vector<ObjectId> idsOfList(const plist::Value* list);
plist::Array listOfIds(std::span<const ObjectId> ids);
// Case-sensitive comparison in which runs of digits compare by value ("V2" before "V10"):
// negative, 0 or positive.
int compareVariationNames(std::string_view a, std::string_view b);

// ---- The shared instance -------------------------------------------------------------------------

class ModelVariation {
public:
    static ModelVariation& defaultObject();
    static constexpr long variationLimit() { return 400; }
    // Address of gFs, the current program file.
    static FSSpec* inspectionFileFSSpec();

    // The variations of a program (zero-terminated path of the program file), sorted by name;
    // nothing when the folder is missing, no folder, empty, or holds no qualifying file. At most
    // variationLimit entries. Legacy ".mvf" names are renamed on the way.
    static std::optional<std::vector<VariationEntry>> variationFilesOfInspectionFile(const char* programPath);
    static std::optional<std::vector<VariationEntry>> variationFilesOfInspectionFSSpec(const FSSpec* program);

    // The current variation file's name without ".mvf" ("<program>_<name>"), or none.
    std::optional<std::string> variationName() const;
    // Last path component of the current variation file, or none.
    std::optional<std::string> variationFileName() const;
    // A name of at most 48 bytes (current text encoding) for the line network, unique in the
    // folder; or none without a current variation.
    std::optional<std::string> variationFileNameForLan() const;
    std::optional<std::string> variationPath() const;
    void setVariationPath(std::optional<std::string> path);
    bool isEdited() const { return _changeCount != 0; }
    std::uint32_t changeCount() const { return _changeCount; }

    // Sets (or, when the reference object is left out, clears) the flag of every selected object
    // of the current side; counts an edit. Nothing for a null reference.
    void toggleVariationFlagOfSelObj(OBJ** reference);

    // Program path followed by "_mvf".
    std::string variationDirectoryPath(const char* programPath) const;
    // The current program file's full path, or none.
    std::optional<std::string> inspectionFilePath() const;
    // folder / "parameter", after renaming a legacy "master.mvf" there.
    std::string masterFilePathAtDirectoryPath(const std::string& folder) const;
    // The master path when the program's variation folder exists as a folder, else none.
    std::optional<std::string> pathOfMasterVariationFromFSSpec(const FSSpec* program) const;
    // Writes {"version": 0} with type 'MVF_' and creator 'Q7N4'.
    void makeSimpleVariationFile(const std::string& path) const;
    // The file path of a variation of the current program; creates the folder and an empty
    // variation file when missing. None when the folder cannot be made or no program is current.
    std::optional<std::string> makeVariationFilePath(const std::string& variationName) const;

    // Applies a history to the loaded program (counters, past records, flags cleared).
    void replaceHistory(const plist::Dict* history);
    // The loaded program's history; objects without an id get one (upeddata untouched).
    plist::Dict currentHistory();
    // Applies a variation or master file (history and lists); a variation becomes current.
    void loadDataAtPath(const std::string& path);
    // Writes the loaded program's data (history and flagged ids) to the file.
    void saveDataToPath(const std::string& path);
    // Replaces the "0" and "1" lists of a file, keeping its version and history; counts an edit.
    void updateObjectData(const plist::Dict& lists, const std::string& path);
    // Sets the flags from a file's lists only.
    void loadObjectDataAtPath(const std::string& path);
    // Save As: copies "<from>_mvf" to "<to>_mvf" (replacing it) and renames its files to the new
    // program name. True when the copy was made.
    bool copyInspectionFileFrom(const char* fromProgramPath, const char* toProgramPath);
    // Creates the master file of the folder holding `pathInFolder` from the loaded program's
    // history when it does not exist yet; true when it was created.
    bool backupMasterVariation(const std::string& pathInFolder);
    // Adds a variation file to the recent-files list; clearInfo empties the configuration's note,
    // second note and lot first.
    void addRecentOf(const std::string& path, bool clearInfo);
    // Shows the current variation in the main window's title.
    void addVariationNameToWindow() const;

    ModelVariation(const ModelVariation&) = delete;
    ModelVariation& operator=(const ModelVariation&) = delete;

private:
    ModelVariation() = default;
    std::uint32_t _changeCount = 0;
};

// ---- Plain functions of the loader, the writer and the side swap ----------------------------------

// Whether the opened file is a variation (program set to its program) or a program with a
// variation folder holding a master file (program set to the file, file set to the master).
short isVariationFile(FSSpec* file, FSSpec* program);
// Creates the master file when missing, then applies the file.
void loadVariationFile(const FSSpec* file);
// After a save: copies the folder for a new name, then writes the current variation (else the
// existing master file).
void saveVariationFile(const FSSpec* before, const FSSpec* now);
// Forgets the current variation; the objects keep their flags.
void closeVariationFile();
// Exchanges sides A and B in every variation file of the current program.
void swapValicationData();

// The main window as the variations see it: its display title (none: the plain title). No
// window: nothing shown.
struct VariationWindowHooks {
    static constexpr const char* kHookBag = "files.variationWindow";
    q7n::hooks::Slot<void(const std::optional<std::string>& title)> setDisplayTitle{
        "setDisplayTitle", [](const std::optional<std::string>&) {}};
};

} // namespace q7n::files

extern template class q7n::hooks::Hooks<q7n::files::VariationWindowHooks>;
