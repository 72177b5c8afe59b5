// Calls from the program saver up to subsystems that sit above the files layer (pack editing,
// stamp database, program change by barcode, board view, inspection run, live view, DOAL, main
// window, whole-board map, model variations, uuid dictionaries, the text editor, the save panel).
//
// Each call is a slot that its owner fills at start-up. Until it is filled, a slot answers as the
// machine does when the feature is not configured: nothing forbids a save, no stamp database, no
// note or lot from the barcode code, no board-view objects to hide, no inspection running, no
// whole-board files, no variations, no uuid dictionary, no double-sided folders made. The slots
// the progress bar, the recent list and the command-period test use are the loader's
// (load_hooks.h), which serve both directions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "model/objects/obj_record.h"
#include "platform/toolbox/file_manager.h"

namespace q7n::files {

// The stamp database's state as the program records it.
struct StampDatabaseState {
    double latestUpdate = 0; // 0: nothing to record
    std::string name;
    std::string category;
};

struct SaveHooks {
    // Pack editing: false when unsaved pack work forbids saving (CheckSymbolEditingBeforeSave).
    std::function<bool()> symbolEditingAllowsSave;
    // Stamp database: the current database, category table and latest update time.
    std::function<StampDatabaseState()> stampDatabaseState;
    // Program change by barcode: writes the note and lot texts into myConfig
    // (WriteNoteLot2myConfig2).
    std::function<void(WindowRef window, short mode)> writeNoteLot;
    // Board view: refreshes the automatic gold stamp pictures (auto_gold_stamp_pic).
    std::function<void()> refreshGoldStampPictures;
    // Board view: takes back temporarily hidden objects (PopTempHide).
    std::function<void()> popTempHide;
    // Board view: an edit mode is on (gEditMode).
    std::function<bool()> editMode;
    // Window toolkit: a new text document with a title and content
    // (LaunchTextEditAndNewDocument).
    std::function<void(std::string_view title, std::string_view text)> showTextDocument;
    // Window toolkit: the save panel (CNavFile) with a default name, the file type and the
    // creator; true with the chosen file in `chosen`.
    std::function<bool(std::string_view defaultName, OSType type, OSType creator, FSSpec* chosen)>
        saveFilePanel;
    // Inspection run: brings the markers down to their stored version 2.5 form
    // (markerObjVerDown25).
    std::function<void()> markersToStoredForm;
    // Inspection run: 1 while an inspection runs (gNowRun).
    std::function<long()> nowRun;
    // Main window: its mode (3 forbids automatic saving), its window, and the title, proxy and
    // controller title after a save.
    std::function<long()> mainWindowMode;
    std::function<WindowRef()> mainWindow;
    std::function<void(WindowRef window, const FSSpec& file)> windowSaved;
    // Machine controller: the controller type (getControlerType).
    std::function<long()> controllerType;
    // DOAL: the restrain level of white (gRestrainWhitePercent).
    std::function<UInt8()> restrainWhitePercent;
    // Live view: its width and height (gTVWidth, gTVHight).
    std::function<long()> liveViewWidth;
    std::function<long()> liveViewHeight;
    // Model variations: the object's variation id (addObjectId); the variations saved beside
    // the new file (saveVariationFile, kept and new file).
    std::function<void(OBJ** obj)> addObjectId;
    std::function<void(const FSSpec& before, const FSSpec& now)> saveVariationFile;
    // Uuid dictionary: deletes the program's dictionary file (deleteDictFSSpec).
    std::function<void(const FSSpec& file)> deleteDictFile;
    // Whole-board map: the big whole-board image file (WriteNewGVWD), the tile files
    // (Copy_BigGVFiler: kept and new file; its result), the program's subfolder
    // (MakeSubFolder: 1, 2 or 3 when the file was moved there), the side folders of a
    // double-sided machine (MakeFolderForDoubleSide with the current side: 1 to 3 likewise) and
    // whether the other side's program exists (ExistFileForDoubleSide).
    std::function<void(const FSSpec& file)> writeBigGlobalView;
    std::function<short(const FSSpec& before, const FSSpec& now)> copyBigGlobalViewFiles;
    std::function<short(FSSpec* file, short mode)> makeSubFolder;
    std::function<short(FSSpec* file, long side)> makeFolderForDoubleSide;
    std::function<bool(const FSSpec& file, bool sideA)> existFileForDoubleSide;
    // The free bytes of the volume that holds the open file (tests put in a full volume); when
    // empty, getDiskFree answers.
    std::function<std::int64_t(short refNum)> diskFree;
    // Sees every write of a save before it reaches the file: a result other than noErr fails
    // the write with that code (tests inject write errors here).
    std::function<OSErr(std::uint64_t position, std::size_t count)> beforeWrite;
};

SaveHooks& saveHooks();

// Restores the hooks at scope end (tests).
class ScopedSaveHooks {
public:
    ScopedSaveHooks() : saved_(saveHooks()) {}
    ~ScopedSaveHooks() { saveHooks() = saved_; }
    ScopedSaveHooks(const ScopedSaveHooks&) = delete;
    ScopedSaveHooks& operator=(const ScopedSaveHooks&) = delete;

private:
    SaveHooks saved_;
};

} // namespace q7n::files
