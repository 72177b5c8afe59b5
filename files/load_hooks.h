// Calls from the program loader up to subsystems that sit above the files layer (board view,
// whole-board map, stamp database, model variations, programs kept in memory, roll printer,
// main window, inspection run, group renumbering, completion of a load).
//
// Each call is a slot that its owner fills at start-up. Until it is filled, a slot answers as the
// machine does when the feature is not configured: no stamp list or zoom objects to close, no
// variation files, no programs kept in memory, the stamp database's update check off, no
// progress bar, no message line. The slots that the load cannot do without (clearing all
// objects, the completion of a load) have defaults here that do the program-model part of their
// work.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "model/objects/obj_record.h"
#include "platform/toolbox/file_manager.h"

namespace q7n::files {

// What the reading of a program left for the completion of the load.
struct LoadOutcome {
    short version = 0; // 1 to 4; 0 when the format word was refused
    std::uint32_t featureWord = 0;
    long objectsRead = 0;
    bool ok = true;         // false: memory ran out or an object could not be read
    bool readEnded = false; // true: the reading ran to the end of the stamp side
    bool damaged = false;   // a length word was wrong (resynchronised or not)
    bool aborted = false;   // command-period abort
    bool fromDialog = false;
    bool headRead = false;  // the format word and the configuration table were read
    bool dbAlert10 = false; // the stamp-database check found no database information
    bool dbStarted = false; // the stamp-database thread was started
    FSSpec file{};
    FSSpec variation{}; // a variation to load after the program (empty name: none)
};

struct LoadHooks {
    // Board view and stamp list.
    std::function<void()> closeStampList;  // CloseEuroStampList
    std::function<void()> hideZoomObjects; // HideUnZoomObj(0), HideZoomObj(0)
    std::function<void()> clearAllObj;     // frees the program's objects (sides 0, 1, 2)
    std::function<void()> clearSideObj;    // clears the current side (doLoadSideB)
    std::function<void()> clearGlobalSide; // ClearGlobalSide
    // Roll printer: empties the barcode sheet text.
    std::function<void()> clearRollPrinterSheet;
    // Programs kept in memory: the memory guard, lookup and removal.
    std::function<bool()> willCrash;
    std::function<bool(const FSSpec&)> findProgNode;
    std::function<void(const FSSpec&)> deleteProgNode;
    // Model variations: whether a file is a variation (and of which program), loading and
    // closing the open variation.
    std::function<bool(const FSSpec& file, FSSpec* program)> isVariationFile;
    std::function<void(const FSSpec& variation)> loadVariationFile;
    std::function<void()> closeVariation;
    // Recent files.
    std::function<void(const FSSpec&)> addRecentFile;
    // Main window: message line, progress bar (text index of list 140, done, total), its end.
    std::function<void(std::string_view text)> showMessageLine;
    std::function<void(short textIndex, std::int64_t done, std::int64_t total)> showProgress;
    std::function<void()> closeProgress;
    // The main window's title (UTF-8); empty without window.
    std::function<std::string(WindowRef window)> windowTitle;
    // Inspection run: makes the markers of a side current, clears the position aid.
    std::function<void(long side)> switchMarker;
    std::function<void()> clearPosAid;
    // Groups: renumbering after a load.
    std::function<void()> reGroupNumber;
    // Learned-difference check: rebuilds the masks of a HISTs object after loading.
    std::function<void(OBJ** obj)> makeHistDeMaskForLoad;
    // Maker's in-line loader type (0: none).
    std::function<long()> inlineLoaderType;
    // Operator user level.
    std::function<long()> userLevel;
    // Command-period held (the user's abort).
    std::function<bool()> commandPeriod;

    // ---- Completion of a load (the program taken up by the other subsystems) ----
    // Main window: title (UTF-8), proxy icon, and the controller's title with the object count.
    std::function<void(WindowRef window, std::string_view title)> setWindowTitle;
    std::function<void(WindowRef window, const FSSpec* file)> setMainWindowProxy;
    std::function<void(std::string_view title, long objects)> setNSWindowTitle;
    // Inspection run: clears the finished marks of the current side (clearFinsh); clears the
    // selection (resetSelObj; unset: the selection is dropped here); the run-state counters
    // (gOLTsideLampFFONCount 0, gPCI_CaptureCountFlag -2); the inspection information display.
    std::function<void()> clearFinsh;
    std::function<void()> resetSelObj;
    std::function<void()> resetRunCounters;
    std::function<void()> updateInspectionInfo;
    // Board view: the set-up numbers (UpDateSatUpNum).
    std::function<void()> upDateSatUpNum;
    // Stamp renumbering (CleanupZData with the progress flag): the count of changes.
    std::function<long(unsigned long progress)> cleanupZData;
    // Whole-board map: clears the cell-image path, positions, data and position correspondence;
    // loads the program's whole-board image (LoadVSForFile); view offsets for large screens;
    // clears the big whole-board picture (ClearBigGVWD).
    std::function<void()> clearWholeBoardCells;
    std::function<void(const FSSpec& file)> loadVSForFile;
    std::function<void()> offsetForLargeScreen;
    std::function<void()> clearBigGVWD;
    // Groups: the group stamp recovery (GroupStampReadRecovery(null)).
    std::function<void()> groupStampReadRecovery;
    // LED-package line: lot and operator numbers (TRXLW_SetLotAndOperatorNo).
    std::function<void()> setLotAndOperatorNo;
    // Turning objects and rebuilding them from stamps, for the turned-picture repair: the size
    // check of a turn (checkEqualRect, old, new in/out, angle; true when it fits) and the object
    // rebuilt from its stamp (doEqualToStamp).
    std::function<bool(const Rect& stampRect, Rect* objectRect, short angle)> checkEqualRect;
    std::function<void(OBJ** stamp, OBJ** obj)> doEqualToStamp;
    // Measurement: clears the corner-reference offsets (Razuruv_ClearOffset).
    std::function<void()> razuruvClearOffset;
    // DOAL lighting: the system's restrain level, the program's level set (gRestrainWhitePercent),
    // the program's side lighting byte (setRestDOAL_USE_NewLeaveSIDE_FromConfig).
    std::function<long()> getDOALSysRestrainLevel;
    std::function<void(long level)> setRestrainWhitePercent;
    std::function<void(UInt8 value)> setDOALSideFromConfig;
    // Learned-difference check: clears its analysis (clear_HistDeAnalyze).
    std::function<void()> clearHistDeAnalyze;
    // Packs: the zoom decision after a load (PackHaveToZoom with the feature word).
    std::function<void(std::uint32_t featureWord)> packHaveToZoom;
    // Uuid dictionary: refreshes the stamps' uuids from the program's dictionary file.
    std::function<void(const FSSpec& file)> refreshStampUuids;
    // Editing tools: rebuilds the borrowed stamp pictures (set_referStampPics_all).
    std::function<void(long flag)> setReferStampPicsAll;
    // Barcode program change: whether a barcode number file is assigned (hasNumberOfFile); unset:
    // the question is not asked. Resets the barcode reading.
    std::function<bool()> hasNumberOfFile;
    std::function<void()> barcodeReadingReset;
    // Roll printer: empties the barcode number and the sheet text.
    std::function<void()> clearRollPrinterBarcode;
    // Auto save: re-armed (updateSaveTime).
    std::function<void()> updateSaveTime;
    // Up-down camera: what the program needs of it (0 none, 2, 3; setHasUpDownCam).
    std::function<void(short state)> setHasUpDownCam;
    // Z focus: the flags of the objects of a side (zFocusFlagUpdateAll).
    std::function<void(long side)> zFocusFlagUpdateAll;
    // Customer line-controller link: a line event (VoskEvent(3, null) after a load).
    std::function<void(long event)> voskEvent;
};

// Calls of the repairs after loading into the subsystems that own the records they bring up to
// date. Each unset slot does nothing (the repair's own part still runs).
struct RepairHooks {
    // Board view: arranges the current side's list by blocks (arrangeBlock).
    std::function<void()> arrangeBlock;
    // Inspection run: markers brought up to version 2.5, and the marker records updated.
    std::function<void()> markerObjVerUp25;
    std::function<void()> upDateMarkerV2;
    // Measurement: the area records (universal handle type 5) brought up to date.
    std::function<void()> areaTypeUniVersionUp;
    // Editing tools: the stamp search list by number (setupStampNameList); unset: the stamp
    // store's own lookup by number answers.
    std::function<void()> setupStampNameList;
    std::function<OBJ**(short number)> getStampFromSearchList;
    // The turned copy of a mask from one record into another (turnCopyMask); unset: the model's
    // own.
    std::function<void(OBJ** from, OBJ** to, short angle)> turnCopyMask;
};

RepairHooks& repairHooks();

// Restores the repair hooks at scope end (tests).
class ScopedRepairHooks {
public:
    ScopedRepairHooks() : saved_(repairHooks()) {}
    ~ScopedRepairHooks() { repairHooks() = saved_; }
    ScopedRepairHooks(const ScopedRepairHooks&) = delete;
    ScopedRepairHooks& operator=(const ScopedRepairHooks&) = delete;

private:
    RepairHooks saved_;
};

LoadHooks& loadHooks();
LoadHooks defaultLoadHooks();

// Restores the hooks at scope end (tests).
class ScopedLoadHooks {
public:
    ScopedLoadHooks() : saved_(loadHooks()) {}
    ~ScopedLoadHooks() { loadHooks() = saved_; }
    ScopedLoadHooks(const ScopedLoadHooks&) = delete;
    ScopedLoadHooks& operator=(const ScopedLoadHooks&) = delete;

private:
    LoadHooks saved_;
};

// The stamp database as the loader sees it. Until the database client registers, its update
// check is off, so a program's database information is never checked.
struct StampDatabaseHooks {
    std::function<long()> checkDBUpdate;    // DB_CheckDBUpdate
    std::function<void()> clearUpdatedFlag; // DB_ClearUpdatedFlag
    // Makes the name, category and time the current ones (the 256-byte buffers of the client).
    std::function<void(std::string_view name, std::string_view category, double time)> setCurrent;
    std::function<void()> startLatestStampDateThread; // DBThread_Start_CurrentCategoryLatestStampDate
    std::function<void(short number)> showAlert;      // DB_ShowAlertMessage
    // Waits for the database thread, running the event loop in 1 ms slices, and gives the
    // category's latest stamp date (0: none).
    std::function<double()> waitLatestStampDate;
    std::function<void()> updateStamps;     // DB_UpdateStamps
    std::function<void()> showCurrentError; // the database's current error, if any
};

StampDatabaseHooks& stampDatabaseHooks();
StampDatabaseHooks defaultStampDatabaseHooks();

} // namespace q7n::files
