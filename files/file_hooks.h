// Calls from the program files up to the subsystems that sit above the files layer, one bag per
// owner: each owner fills its own bag at start-up (q7n::hooks::Hooks<Bag>, platform/system/hooks.h).
//
// Until an owner registers, each slot answers as the machine does when the feature is not
// configured: no stamp list or zoom objects to close, no variation files, no programs kept in
// memory, no window, no message line, no inspection running, the stamp
// database's update check off, no note or lot from the barcode code, no whole-board files, no
// uuid dictionary, no double-sided folders made. What the load and save do with the program
// model, the whole-board picture store, the progress window and this host's name are their own
// functions below, called directly.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/markers/marker_record.h"
#include "model/objects/group_numbers.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/stamps/group_editing.h"
#include "model/stamps/stamp_merge.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"

struct sqlite3_stmt;

namespace q7n::files {

using q7n::hooks::Hooks;
template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

struct LoadNotes;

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
    FSSpec variation{};               // a variation to load after the program (empty name: none)
    const LoadNotes* notes = nullptr; // what the reader noticed of the objects (null: nothing)
};

// The stamp database's state as the program records it.
struct StampDatabaseState {
    double latestUpdate = 0; // 0: nothing to record
    std::string name;
    std::string category;
};

// The files' own work that the load and save call directly: clearing all objects (sides 0, 1, 2)
// and the current side (its undo and its objects); the stamp lookup by number (the stamp store's)
// and the turned copy of a mask (the model's own); whether the other side's program of a
// double-sided machine exists; the pixels of each side's whole-board picture (the store keeps each
// side's bytes as the file gave them, so that a load and a save keep the picture: a new world of
// row bytes x height bytes for the side, empty when none can be made; the side's bytes as a writer
// stores them; the side's bytes dropped).
void plainClearAllObj();
void plainClearSideObj();
OBJ** plainStampFromSearchList(short number);
void plainTurnCopyMask(OBJ** from, OBJ** to, short angle);
bool plainExistFileForDoubleSide(const FSSpec& file, bool sideA);
std::span<std::uint8_t> plainNewWholeBoardWorld(long side, std::size_t wanted);
std::span<const std::uint8_t> plainWholeBoardWorldData(long side);
void plainClearWholeBoardWorld(long side);
// This computer's name as the stamp records carry it (gethostname); empty when it has none.
std::string plainComputerName();
// How many objects of sides A and B use each gain set (counts added to entries 1 to 8; a pack adds
// one for each child whose stamp uses a set) and whether two 160-byte sets are alike (the words at
// +4, +8, +12, +16 equal and bits 6 and 7 of the word at +20 in agreement).
void plainCountFwTempGainObj(long* counts);
// The same on the current side alone.
void plainCountFwTempGainObjMySide(long* counts);
bool plainCompareTempGain(const std::uint8_t* a, const std::uint8_t* b);
// The progress bar: the platform's progress window with text index of list 140, done and total;
// its end.
void plainShowProgress(short textIndex, std::int64_t done, std::int64_t total);
void plainCloseProgress();

// The main window: message line, a window titled (its title is read from the window toolkit,
// platform/toolbox/window_toolkit.h), proxy icon and the controller's title with the object count,
// and its mode (3 forbids automatic saving). The window itself is the shell's state
// (model/shell_state.h).
struct MainWindowFileHooks {
    static constexpr const char* kHookBag = "files.mainWindow";
    Slot<void(std::string_view text)> showMessageLine{"showMessageLine", [](std::string_view) {}};
    // Titles a window and, for the main window, the title the operator sees.
    Slot<void(WindowRef window, std::string_view title)> titleWindow{"titleWindow",
                                                                     [](WindowRef, std::string_view) {}};
    Slot<void(WindowRef window, const FSSpec* file)> setMainWindowProxy{"setMainWindowProxy",
                                                                        [](WindowRef, const FSSpec*) {}};
    Slot<void(std::string_view title, long objects)> setNSWindowTitle{"setNSWindowTitle",
                                                                      [](std::string_view, long) {}};
    // The title, proxy and controller title after a save.
    Slot<void(WindowRef window, const FSSpec& file)> windowSaved{"windowSaved",
                                                                 [](WindowRef, const FSSpec&) {}};
};

// The open panel of an 'open' type list (0: every file) while the window toolkit offers none: the
// platform's file dialog (GetFile) over the files' own kind lists; false on cancel.
bool plainSelectFile(FSSpec* chosen, short list);

// The window toolkit's panels: a new text document and the open panels. (The save panels are the
// platform's PutFile and its image saver doSaveImage, called directly.)
struct PanelFileHooks {
    static constexpr const char* kHookBag = "files.panels";
    Slot<void(std::string_view title, std::string_view text)> showTextDocument{
        "showTextDocument", [](std::string_view, std::string_view) {}};
    // The open panel for a file of the 'open' type list (300 programs and model variations, 299
    // stamp files, 0 every file); false on cancel.
    Slot<bool(FSSpec* chosen, short list)> selectFile{
        "selectFile", [](FSSpec* chosen, short list) { return plainSelectFile(chosen, list); }};
    // The stamp file chooser (told whether both board sides are empty, which offers the
    // magnification conversion; also answers whether the conversion was asked for) and the two
    // magnifications of the conversion (preset by the caller); false on cancel. The stamps from
    // `first` to the end of the stamp side resized from one magnification to the other. Without
    // the toolkit's panels nothing is chosen, so no conversion is ever asked for.
    Slot<bool(bool sidesEmpty, FSSpec* chosen, bool* convert)> selectStampFile{
        "selectStampFile", [](bool, FSSpec*, bool*) { return false; }};
    Slot<bool(double* from, double* to)> selectMagnification{"selectMagnification",
                                                             [](double*, double*) { return false; }};
    Slot<void(OBJ** first, double from, double to)> resizeStamps{"resizeStamps",
                                                                 [](OBJ**, double, double) {}};
};

// The board view: the stamp list and zoom objects, the global side cleared, the set-up numbers,
// the automatic gold stamp pictures, objects hidden for the moment, the edit mode; all objects of
// the program and those of the current side cleared (without the board view, the files' own
// clearing of the object lists).
struct BoardViewFileHooks {
    static constexpr const char* kHookBag = "files.boardView";
    Slot<void()> closeStampList{"closeStampList", [] {}};
    Slot<void()> hideZoomObjects{"hideZoomObjects", [] {}};
    Slot<void()> clearGlobalSide{"clearGlobalSide", [] {}};
    Slot<void()> upDateSatUpNum{"upDateSatUpNum", [] {}};
    Slot<void()> refreshGoldStampPictures{"refreshGoldStampPictures", [] {}};
    Slot<bool()> editMode{"editMode", [] { return false; }};
    Slot<void()> clearAllObj{"clearAllObj", plainClearAllObj};
    Slot<void()> clearSideObj{"clearSideObj", plainClearSideObj};
};

// The inspection run: the markers of a side made current, the position aid, the finished marks,
// the selection (dropped here by default), the run-state counters, the information display, the
// markers brought up to version 2.5 and their records updated on load, brought down to their
// stored form on save, and whether an inspection runs (1).
struct InspectionFileHooks {
    static constexpr const char* kHookBag = "files.inspection";
    Slot<void(long side)> switchMarker{"switchMarker", [](long) {}};
    Slot<void()> clearPosAid{"clearPosAid", [] {}};
    Slot<void()> clearFinsh{"clearFinsh", [] {}};
    Slot<void()> resetSelObj{"resetSelObj", [] { gSelObj = nullptr; }};
    Slot<void()> resetRunCounters{"resetRunCounters", [] {}};
    Slot<void()> updateInspectionInfo{"updateInspectionInfo", [] {}};
    Slot<void()> markerObjVerUp25{"markerObjVerUp25", [] {}};
    Slot<void()> upDateMarkerV2{"upDateMarkerV2", [] {}};
    Slot<void()> markersToStoredForm{"markersToStoredForm", [] {}};
    // The load rules of a marker record read from a file (the marker search's own).
    Slot<void(MarkerRec* record)> markerAfterLoad{"markerAfterLoad", [](MarkerRec*) {}};
    Slot<long()> nowRun{"nowRun", [] { return 0L; }};
};

// Programs kept in memory: the memory guard. Their lookup, removal, barcode numbers and list are
// the program list's own (files/program_list.h).
struct KeptProgramsFileHooks {
    static constexpr const char* kHookBag = "files.keptPrograms";
    Slot<bool()> willCrash{"willCrash", [] { return false; }};
};

// The editing tools: the stamp name list. (The size check of a turn and the object rebuilt from
// its stamp are the model's checkEqualRect and doEqualToStamp, called directly.)
struct EditingFileHooks {
    static constexpr const char* kHookBag = "files.editingTools";
    Slot<void()> setupStampNameList{"setupStampNameList", [] {}};
};

// The model's pack repairs after a load; a program whose packs were turned to an angle becomes
// untitled with "(AnglePack)" in the main window's title, so that the next save asks for a file.
// Without `editReferences` the reader found no object holding an edit reference.
void plainPackHaveToZoom(std::uint32_t featureWord, bool editReferences = true);
// False when a pack is open and the user did not choose to complete the edit.
bool plainSymbolEditingAllowsSave();

// The learned-difference check: the masks of a HISTs object rebuilt after loading, its analysis
// cleared; the learning of every extra part dropped when all objects are cleared.
struct LearnedDifferenceFileHooks {
    static constexpr const char* kHookBag = "files.learnedDifference";
    Slot<void(OBJ** obj)> makeHistDeMaskForLoad{"makeHistDeMaskForLoad", [](OBJ**) {}};
    Slot<void()> clearHistDeAnalyze{"clearHistDeAnalyze", [] {}};
    Slot<void()> disposeExtraPartList{"disposeExtraPartList", [] {}};
};

// The machine controller: the maker's in-line loader type (0: none), the controller type.
struct MachineFileHooks {
    static constexpr const char* kHookBag = "files.machine";
    Slot<long()> inlineLoaderType{"inlineLoaderType", [] { return 0L; }};
    Slot<long()> controllerType{"controllerType", [] { return 0L; }};
};

// Camera, lighting and Z axis: the program's DOAL restrain level set,
// the program's side lighting byte, the restrain level of white as saved, what the program needs
// of the up-down camera (0 none, 2, 3), the Z focus flags of a side's objects, and the live
// view's width and height.
struct CameraFileHooks {
    static constexpr const char* kHookBag = "files.camera";
    Slot<void(long level)> setRestrainWhitePercent{"setRestrainWhitePercent", [](long) {}};
    Slot<void(UInt8 value)> setDOALSideFromConfig{"setDOALSideFromConfig", [](UInt8) {}};
    Slot<UInt8()> restrainWhitePercent{"restrainWhitePercent", [] { return UInt8(0); }};
    Slot<void(short state)> setHasUpDownCam{"setHasUpDownCam", [](short) {}};
    Slot<void(long side)> zFocusFlagUpdateAll{"zFocusFlagUpdateAll", [](long) {}};
    Slot<long()> liveViewWidth{"liveViewWidth", [] { return 0L; }};
    Slot<long()> liveViewHeight{"liveViewHeight", [] { return 0L; }};
};

// The whole-board map: the cell-image path and positions, the program's whole-board image, view
// offsets for large screens, the big whole-board picture and its files, the program's subfolder
// (1, 2 or 3 when the file was moved there) and the side folders of a double-sided machine
// (likewise).
struct WholeBoardFileHooks {
    static constexpr const char* kHookBag = "files.wholeBoard";
    Slot<void()> clearWholeBoardCells{"clearWholeBoardCells", [] {}};
    Slot<void(const FSSpec& file)> loadVSForFile{"loadVSForFile", [](const FSSpec&) {}};
    Slot<void()> offsetForLargeScreen{"offsetForLargeScreen", [] {}};
    Slot<void()> clearBigGVWD{"clearBigGVWD", [] {}};
    Slot<void(const FSSpec& file)> writeBigGlobalView{"writeBigGlobalView", [](const FSSpec&) {}};
    Slot<short(const FSSpec& before, const FSSpec& now)> copyBigGlobalViewFiles{
        "copyBigGlobalViewFiles", [](const FSSpec&, const FSSpec&) { return short(0); }};
    Slot<short(FSSpec* file, short mode)> makeSubFolder{"makeSubFolder",
                                                        [](FSSpec*, short) { return short(0); }};
    Slot<short(FSSpec* file, long side)> makeFolderForDoubleSide{"makeFolderForDoubleSide",
                                                                 [](FSSpec*, long) { return short(0); }};
    // Whether the other side's program of a double-sided machine exists (the current side is A
    // when sideA is set); without the owner, the files' own look into the other side's folder.
    Slot<bool(const FSSpec& file, bool sideA)> existFileForDoubleSide{"existFileForDoubleSide",
                                                                      plainExistFileForDoubleSide};
    // The pixels of a side's whole-board picture (the global view's picture world), read and
    // written by the program file: a new world for the side's record just read, whose byte count
    // must be wanted (empty when it cannot be made; of its own size when it differs), the side's
    // bytes, the side's picture dropped with its record reset. Without the global view, the
    // files' own byte store.
    Slot<std::span<std::uint8_t>(long side, std::size_t wanted)> newWorld{"newWorld",
                                                                          plainNewWholeBoardWorld};
    Slot<std::span<const std::uint8_t>(long side)> worldData{"worldData", plainWholeBoardWorldData};
    Slot<void(long side)> clearWorld{"clearWorld", plainClearWholeBoardWorld};
};

// The line links: the LED-package line's lot and operator numbers, the customer line
// controller's line event (3 after a load).
struct LineLinkFileHooks {
    static constexpr const char* kHookBag = "files.lineLink";
    Slot<void()> setLotAndOperatorNo{"setLotAndOperatorNo", [] {}};
    Slot<void(long event)> voskEvent{"voskEvent", [](long) {}};
};

// Measurement: the corner-reference offsets cleared, the area records (universal handle type 5)
// brought up to date.
struct MeasurementFileHooks {
    static constexpr const char* kHookBag = "files.measurement";
    Slot<void()> razuruvClearOffset{"razuruvClearOffset", [] {}};
    Slot<void()> areaTypeUniVersionUp{"areaTypeUniVersionUp", [] {}};
};

// The roll printer: its barcode number and sheet text emptied.
struct BarcodeFileHooks {
    static constexpr const char* kHookBag = "files.barcode";
    Slot<void()> clearRollPrinterSheet{"clearRollPrinterSheet", [] {}};
    Slot<void()> clearRollPrinterBarcode{"clearRollPrinterBarcode", [] {}};
};

// The stamp database as the files see it, with the stamps' uuid dictionary. Until the database
// client registers, its update check is off, so a program's database information is never
// checked, and nothing is recorded in a save.
struct StampDatabaseHooks {
    static constexpr const char* kHookBag = "files.stampDatabase";
    Slot<long()> checkDBUpdate{"checkDBUpdate", [] { return 0L; }};
    Slot<void()> clearUpdatedFlag{"clearUpdatedFlag", [] {}};
    // Forgets the current database, category and time (a load starts from none).
    Slot<void()> currentInfoClear{"currentInfoClear", [] {}};
    // Makes the name, category and time the current ones (the 256-byte buffers of the client).
    Slot<void(std::string_view name, std::string_view category, double time)> setCurrent{
        "setCurrent", [](std::string_view, std::string_view, double) {}};
    // Starts the thread that finds the category's latest stamp date; false when none was started.
    Slot<bool()> startLatestStampDateThread{"startLatestStampDateThread", [] { return false; }};
    Slot<void(short number)> showAlert{"showAlert", [](short) {}};
    // Waits for the database thread, running the event loop in 1 ms slices, and gives the
    // category's latest stamp date (0: none).
    Slot<double()> waitLatestStampDate{"waitLatestStampDate", [] { return 0.0; }};
    Slot<void()> updateStamps{"updateStamps", [] {}};
    Slot<void()> showCurrentError{"showCurrentError", [] {}};
    // The current database, category and latest update time to record in a save; none without
    // a database.
    Slot<std::optional<StampDatabaseState>()> stampDatabaseState{
        "stampDatabaseState", []() -> std::optional<StampDatabaseState> { return std::nullopt; }};
    // The stamps' uuids refreshed from the program's dictionary file and that file's deletion are
    // the dictionary file's own (files/uuid_dict_file.h).
    // The stamp database's client panel.
    Slot<void()> openClientPanel{"openClientPanel", [] {}};
    Slot<void()> closeClientPanel{"closeClientPanel", [] {}};
    // The operator logged in (empty: nobody; without an operator list nobody logs in).
    Slot<std::string()> loginName{"loginName", [] { return std::string(); }};
    // The database's row reader: steps the statement and, on a row, fills the row dictionary;
    // the step result (100: a row). Without a database client there is no row.
    Slot<int(sqlite3_stmt* statement, q7n::plist::Dict& row)> pickupStamp{
        "pickupStamp", [](sqlite3_stmt*, q7n::plist::Dict&) { return 101; }};
};

} // namespace q7n::files

extern template class q7n::hooks::Hooks<q7n::files::MainWindowFileHooks>;
extern template class q7n::hooks::Hooks<q7n::files::PanelFileHooks>;
extern template class q7n::hooks::Hooks<q7n::files::BoardViewFileHooks>;
extern template class q7n::hooks::Hooks<q7n::files::InspectionFileHooks>;
extern template class q7n::hooks::Hooks<q7n::files::KeptProgramsFileHooks>;
extern template class q7n::hooks::Hooks<q7n::files::EditingFileHooks>;
extern template class q7n::hooks::Hooks<q7n::files::LearnedDifferenceFileHooks>;
extern template class q7n::hooks::Hooks<q7n::files::MachineFileHooks>;
extern template class q7n::hooks::Hooks<q7n::files::CameraFileHooks>;
extern template class q7n::hooks::Hooks<q7n::files::WholeBoardFileHooks>;
extern template class q7n::hooks::Hooks<q7n::files::LineLinkFileHooks>;
extern template class q7n::hooks::Hooks<q7n::files::MeasurementFileHooks>;
extern template class q7n::hooks::Hooks<q7n::files::BarcodeFileHooks>;
extern template class q7n::hooks::Hooks<q7n::files::StampDatabaseHooks>;
