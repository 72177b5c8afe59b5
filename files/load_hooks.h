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

#include <functional>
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
    FSSpec file{};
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
    // The steps that complete a load (title, version up, repairs, handing the program to the
    // other subsystems). Runs after the file is closed, with gSide 0.
    std::function<void(WindowRef window, const LoadOutcome& outcome)> completeLoad;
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
};

StampDatabaseHooks& stampDatabaseHooks();
StampDatabaseHooks defaultStampDatabaseHooks();

} // namespace q7n::files
