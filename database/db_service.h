// The stamp database's entry points for the rest of the system (DB_ and DBThread_), the current
// database information of the program, the last failure recorded instead of shown, and the two
// workers.
//
// Current information: which database and category the program's stamps were last synchronised
// with and when. The program loader clears it, copies the program's names in, and starts the
// latest-date worker; the saver stores it back into the program.
//
// Workers, each on a std::thread of its own with its own SQLite connection to the package (a
// connection never crosses threads), waiting on the busy time-out while another writes:
// - the latest-date worker finds the newest stamp date of the current category;
// - the candidacy-cache worker builds the shared-memory candidacy cache.
// Their running and cancel flags are atomic and set by the starter before the thread exists, so
// that a wait right after a start waits for the result and a cancel right after a start is never
// lost; a worker publishes its result before it clears its running flag. A new start joins the
// worker before it; DB_QuitWorkers joins both at quit.
//
// While a worker runs, and on the workers' threads, no alert is shown: its number and texts are
// recorded in gDB_ErrorNo and the message texts for the caller to show afterwards.
#pragma once

#include <atomic>
#include <cstdint>

#include "database/db_client_panel_controller.h"
#include "database/stamp_candidacy.h"
#include "platform/system/property_list.h"

constexpr std::size_t kDBNameSize = 256;
constexpr std::size_t kDBMessageSize = 1024;

// Written by the loader and the panel's actions on the main thread, read by the workers they start.
extern char gDB_CurrentDataBaseName[kDBNameSize];
extern char gDB_CurrentCategoryTableName[kDBNameSize];
extern double gDB_CurrentLatestUpdateTime; // seconds since 1970; 0 = not set
// The last failure recorded instead of shown (an alert number, 0 none) and its texts; a worker
// writes them before it clears its running flag.
extern std::atomic<std::int32_t> gDB_ErrorNo;
extern char gDB_ErrorMessageParam1[kDBMessageSize];
extern char gDB_ErrorMessageParam2[kDBMessageSize];
extern char gDB_ErrorMessageParam3[kDBMessageSize];
extern std::atomic<bool> DBThread_DoCurrentCategoryLatestStampDate;
extern std::atomic<bool> DBThread_DoCreateCandidacyCache;
// Trace level of the client: non-zero writes its "[DB]" lines to the debug log.
extern std::uint64_t gDBClient_DebugLogLevel;

void DB_OpenClientPanel();
void DB_CloseClientPanel();
std::uint8_t DB_Read(const q7n::plist::Array& stamps);
std::uint8_t DB_Compare(const q7n::plist::Array& stamps);
// Gives every record a new uuid.
std::uint8_t DB_Copy(q7n::plist::Array& stamps);
char* DB_CurrentDatabaseNamePointer();
char* DB_CurrentCategoryTableNamePointer();
double DB_CurrentLatestUpdateTime();
void DB_CurrentInfoClear();
// The names (cut at 255 bytes) and the time as the current information.
void DB_SetCurrentInfo(const char* name, const char* category, double time);
// Seconds since 1970 of the newest stamp of the current category, 0 when there is none (then
// gDB_ErrorNo says why). Opens a connection of its own: any thread.
double DB_CurrentCategoryLatestStampDate();
std::int32_t DB_CheckDBUpdate();
bool DB_UpdateStamps();
std::int32_t DB_CurrentErrorNo();
void DB_ShowAlertMessage(long number);
bool DB_IsUpdated();
void DB_ClearUpdatedFlag();
bool DB_CandidacyUpdate(void* candidacyMaker);
// Any thread: the stamps whose candidacy size fits width × height within the limit.
void DB_CandidacyPickupStamps(q7n::plist::Array& out, long width, long height, int sizeLimit);
// Any thread: the full records of the uuids, packs first expanded into their members when asked.
void DB_StampArrayFromUUIDArray(const q7n::plist::Array& uuids, q7n::plist::Array& out, bool packUnpack,
                                bool digest, bool candidacyDigest);
void DB_WriteQ7NFromUUIDArray(const q7n::plist::Array& uuids);
// Any thread: builds the candidacy cache of the selected database (format 0x10100 only).
void DB_CreateCandidacyCache();
std::uint32_t DB_CurrentVersion();
void DB_ClearCandidacyCache();

int DBThread_Start_CurrentCategoryLatestStampDate();
bool DBThread_IsDone();
double DBThread_Result_CurrentCategoryLatestStampDate();
void DBThread_Start_CreateCandidacyCache();
bool DBThread_CreateCandidacyCacheIsDone();
bool DBThread_WaitCreateCandidacyCache(bool cancel);

// Records an alert instead of showing it (the texts cut to 1,023 bytes; null empties).
void DB_RecordError(long number, const char* text1, const char* text2, const char* text3);
// True on the threads of the two workers.
bool DB_OnWorkerThread();
// Joins both workers (the candidacy build cancelled); the application's quit calls it.
void DB_QuitWorkers();

namespace q7n::db {

// The one controller of the process, made on first use by initializeCocoa.
class DBClientController {
public:
    static DBClientController* sharedController();
    DBClientPanelController& dbClientPanelController() { return panel_; }

private:
    DBClientPanelController panel_;
};

void initializeCocoa();

} // namespace q7n::db

namespace q7n::database {

// Fills what the program files ask of the stamp database.
void registerStampDatabase();

} // namespace q7n::database
