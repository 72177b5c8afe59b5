// The entry points, the current information and the two workers.
//
// Threads: the workers and the candidate search's thread touch only their own connections, the
// atomic flags, the result, and the recorded failure (under gRecordLock); everything of the shared
// controller stays on the main thread. The worker handles are guarded by their own locks, because
// the candidate search waits for the cache worker from its own thread.
#include "database/db_service.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "database/candidacy_cache.h"
#include "database/sql_support.h"
#include "database/stamp_lists.h"
#include "database/stamp_schema.h"
#include "database/stamp_store.h"
#include "files/file_hooks.h"
#include "imaging/sharedmem/sharemem.h"
#include "platform/base/not_yet.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/events.h"

// Serves the stamp database to the rest of the program through free functions: some drive the one
// panel controller, others query the package over a short-lived OwnConnection, and two background
// threads run such queries. A start function joins the previous thread, resets the error number,
// raises the running flag and then launches the thread, which lowers the flag when its work is
// over. The IsDone functions poll that flag and join. A failed date lookup goes through
// DB_RecordError, to be fetched later by DB_CurrentErrorNo and DB_ShowAlertMessage.
// registerStampDatabase hands these functions to the file code as hooks.
char gDB_CurrentDataBaseName[kDBNameSize];
char gDB_CurrentCategoryTableName[kDBNameSize];
double gDB_CurrentLatestUpdateTime = 0;
std::atomic<std::int32_t> gDB_ErrorNo{0};
char gDB_ErrorMessageParam1[kDBMessageSize];
char gDB_ErrorMessageParam2[kDBMessageSize];
char gDB_ErrorMessageParam3[kDBMessageSize];
std::atomic<bool> DBThread_DoCurrentCategoryLatestStampDate{false};
std::atomic<bool> DBThread_DoCreateCandidacyCache{false};
std::uint64_t gDBClient_DebugLogLevel = 9;

namespace {

using namespace q7n;
using plist::Array;

bool sIsUpdated = false;
std::mutex gRecordLock;
std::atomic<double> gLatestResult{0};
std::mutex gLatestLock;
std::thread gLatestThread;
std::mutex gCacheLock;
std::thread gCacheThread;
// Every thread has its own copy, so setting it inside a worker's lambda leaves it false on the
// main thread.
thread_local bool tOnWorker = false;

// Creates the controller on first use, so the entry points below work in whatever order they are
// called.
db::DBClientPanelController& controller() {
    db::initializeCocoa();
    return db::DBClientController::sharedController()->dbClientPanelController();
}

// Copies at most size - 1 bytes and always terminates; null gives an empty string. The size must
// be at least 1, since size - 1 is unsigned.
void copyText(char* to, std::size_t size, const char* from) {
    std::size_t n = from ? std::strlen(from) : 0;
    // With size 4 and "abé" (bytes 61 62 C3 A9) n becomes 3; byte 3 is a continuation byte, so n
    // drops to 2 and the result is "ab".
    if (n > size - 1) n = size - 1;
    // Never split a UTF-8 character.
    while (n > 0 && from && n < std::strlen(from) && (std::uint8_t(from[n]) & 0xC0) == 0x80) --n;
    if (n) std::memcpy(to, from, n);
    to[n] = 0;
}

// A connection of the calling thread's own to a package that exists, with its index attached.
class OwnConnection {
public:
    // Any failure leaves get() null, which is the one thing callers have to test. The error_code
    // overload keeps a failing file check from throwing.
    explicit OwnConnection(const std::optional<std::string>& package) {
        std::error_code ec;
        if (!package || package->empty() || !std::filesystem::exists(*package, ec)) return;
        if (sql_open(Package_MakeDBPath(*package), &db_) != SQLITE_OK) {
            close();
            return;
        }
        // A package without an index path keeps its connection; one whose index cannot be attached
        // is closed, so a caller never works with half a package.
        if (const auto index = Package_MakeIndexPath(*package);
            index && sql_attach(db_, *index, db::kIndexSchema) != SQLITE_OK)
            close();
    }
    ~OwnConnection() { close(); }
    // A copy would close the same SQLite handle twice.
    OwnConnection(const OwnConnection&) = delete;
    OwnConnection& operator=(const OwnConnection&) = delete;
    sqlite3* get() const { return db_; }
    std::int32_t version() const {
        // Stays the answer if sql_getDBVersion leaves v alone, because its status is not looked
        // at. Call this only after get() gave a connection.
        std::int32_t v = db::kFormatFirst;
        sql_getDBVersion(db_, v);
        return v;
    }

private:
    void close() {
        if (db_) sql_close(db_);
        db_ = nullptr;
    }
    sqlite3* db_ = nullptr;
};

// The preferences as a fresh reader sees them, the managed list merged in.
std::optional<std::string> packageOf(const char* title) {
    db::DBPreference pref;
    pref.readManagedPrefFile();
    return title ? pref.DBFileOfTitle(title) : pref.selectedDBFile();
}

} // namespace

void DB_OpenClientPanel() {
    controller().DBOpenClientPanel();
}

void DB_CloseClientPanel() {
    controller().DBCloseClientPanel();
}

// The three entry points share DBClientPanel and differ in its second argument: 1 here, 2 for
// compare, 3 for copy. The return value is 0 in each case.
std::uint8_t DB_Read(const Array& stamps) {
    controller().DBClientPanel(stamps, 1);
    return 0;
}

std::uint8_t DB_Compare(const Array& stamps) {
    controller().DBClientPanel(stamps, 2);
    return 0;
}

std::uint8_t DB_Copy(Array& stamps) {
    // The new uuids go into the caller's own array, before the panel sees it. Entries that are not
    // dictionaries are passed over.
    for (plist::Value& r : stamps)
        if (plist::Dict* d = r.dict()) (*d)["uuid"] = plist::Value(sql_createUUIDString(""));
    controller().DBClientPanel(stamps, 3);
    return 0;
}

char* DB_CurrentDatabaseNamePointer() {
    return gDB_CurrentDataBaseName;
}

char* DB_CurrentCategoryTableNamePointer() {
    return gDB_CurrentCategoryTableName;
}

double DB_CurrentLatestUpdateTime() {
    return gDB_CurrentLatestUpdateTime;
}

void DB_CurrentInfoClear() {
    gDB_CurrentDataBaseName[0] = 0;
    gDB_CurrentCategoryTableName[0] = 0;
    gDB_CurrentLatestUpdateTime = 0;
    // Null texts empty the three messages, so no failure of an earlier program is left to be
    // shown.
    DB_RecordError(0, nullptr, nullptr, nullptr);
}

void DB_SetCurrentInfo(const char* name, const char* category, double time) {
    copyText(gDB_CurrentDataBaseName, kDBNameSize, name);
    copyText(gDB_CurrentCategoryTableName, kDBNameSize, category);
    gDB_CurrentLatestUpdateTime = time;
}

double DB_CurrentCategoryLatestStampDate() {
    const OwnConnection db(packageOf(gDB_CurrentDataBaseName));
    std::optional<plist::Date> date;
    // A package that could not be opened becomes an ordinary SQLite error code, so the single test
    // below covers it together with a failed query.
    const int rc =
        db.get() ? sql_LatestStampDate(db.get(), gDB_CurrentCategoryTableName, date) : SQLITE_CANTOPEN;
    // plist dates count from 2001 and the callers expect 1970, hence the shift. No date gives 0,
    // which is treated as a failure.
    const double seconds = date ? date->secondsSince2001 + db::kUnixTo2001 : 0;
    if (rc != SQLITE_OK || seconds <= 0) {
        DB_RecordError(10, nullptr, nullptr, nullptr);
        return 0;
    }
    if (gDBClient_DebugLogLevel != 0)
        DebugPrintfWithTime("%s:table = '%s' time = %f", "DB_CurrentCategoryLatestStampDate",
                            gDB_CurrentCategoryTableName, seconds);
    return seconds;
}

std::int32_t DB_CheckDBUpdate() {
    db::initializeCocoa();
    // Read anew: the panel's switch writes the file when it changes.
    db::DBPreference pref;
    const plist::Value* v = pref.objectForKey("EXT_CheckDBUpdate_Switch");
    // A missing entry or one that is not a number counts as switched off.
    const auto n = v ? v->number() : std::nullopt;
    return n ? std::int32_t(*n) : 0;
}

bool DB_UpdateStamps() {
    db::DBClientPanelController& c = controller();
    c.DBCloseClientPanel();
    c.DBOpenClientPanel();
    if (c.db()) {
        // The former setting is put back afterwards instead of false, so a caller that had already
        // forced modal alerts keeps them.
        const bool wasModal = c.alertForceRunModal();
        c.setAlertForceRunModal(true);
        Q7N_NOT_YET("DBUpdateStamps: compare and synchronise");
        c.setAlertForceRunModal(wasModal);
    }
    c.DBCloseClientPanel();
    sIsUpdated = true;
    return false;
}

std::int32_t DB_CurrentErrorNo() {
    return gDB_ErrorNo.load();
}

void DB_ShowAlertMessage(long number) {
    db::DBClientPanelController& c = controller();
    // The texts are copied under the lock and the lock is released before the alert. Holding it
    // while the alert stands would block a worker inside DB_RecordError.
    std::string texts[3];
    {
        const std::lock_guard lock(gRecordLock);
        texts[0] = gDB_ErrorMessageParam1;
        texts[1] = gDB_ErrorMessageParam2;
        texts[2] = gDB_ErrorMessageParam3;
    }
    // DB_RecordError stores a null text as an empty one; this turns it back into null for the
    // alert.
    const auto param = [&](int i) { return texts[i].empty() ? nullptr : texts[i].c_str(); };
    c.showAlertMessage(number | db::kDBAlertModal, param(0), param(1), param(2));
}

bool DB_IsUpdated() {
    return sIsUpdated;
}

void DB_ClearUpdatedFlag() {
    sIsUpdated = false;
}

bool DB_CandidacyUpdate(void*) {
    db::initializeCocoa();
    Q7N_NOT_YET("DB_CandidacyUpdate");
    return false;
}

void DB_CandidacyPickupStamps(Array& out, long width, long height, int sizeLimit) {
    const OwnConnection db(packageOf(nullptr));
    // Formats up to 0x100FF leave the output untouched: 0x10000 stops here, 0x10100 goes on.
    if (!db.get() || db.version() <= 0x100FF) return;
    sql_pickupCandidacyStamps(db.get(), db::kStampTable, double(width), double(height), sizeLimit, &out,
                              true);
}

void DB_StampArrayFromUUIDArray(const Array& uuids, Array& out, bool packUnpack, bool digest,
                                bool candidacyDigest) {
    const OwnConnection db(packageOf(nullptr));
    if (!db.get()) return;
    // Expanding packs rewrites the list, so it works on a copy and the caller's uuids stay as they
    // were.
    Array list = uuids;
    if (packUnpack) {
        const int rc = sql_packUpdateUUIDArray(db.get(), db::kStampTable, db::kStampTable, list, digest,
                                               candidacyDigest);
        // SQLITE_ROW counts as success here too. On any other code the output gets nothing, rather
        // than records for a list only partly expanded.
        if (rc != SQLITE_OK && rc != SQLITE_ROW) return;
    }
    sql_pickupstamps_fromArray(db.get(), db::kStampTable, list, &out, false);
}

void DB_WriteQ7NFromUUIDArray(const Array&) {
    Q7N_NOT_YET("DB_WriteQ7NFromUUIDArray");
}

void DB_CreateCandidacyCache() {
    const OwnConnection db(packageOf(nullptr));
    if (!db.get() || db.version() <= 0x100FF) return;
    sql_CreateCandidacyArray(db.get());
}

std::uint32_t DB_CurrentVersion() {
    db::DBClientPanelController& c = controller();
    c.setSilent(true);
    // A database that cannot be opened reports version 0. The close below runs in both cases. This
    // goes through the shared controller, so it belongs on the main thread.
    const std::uint32_t version = c.UpdateDB_Open() ? c.dbVersion() : 0;
    c.UpdateDB_Close();
    c.setSilent(false);
    return version;
}

void DB_ClearCandidacyCache() {
    DBThread_WaitCreateCandidacyCache(true);
    // The wait above returns early, without removing anything, when no build is running. This call
    // removes the cache a finished build left behind.
    sharemem_unlink(q7n::db::kCandidacyCacheName);
}

int DBThread_Start_CurrentCategoryLatestStampDate() {
    const std::lock_guard lock(gLatestLock);
    // Assigning to a std::thread that is still joinable ends the process, so the old one is joined
    // first, even if it finished long ago. The worker never takes this lock, so joining under it
    // cannot deadlock.
    if (gLatestThread.joinable()) gLatestThread.join();
    // Number and result are reset before the thread exists; otherwise a reader could take the
    // previous run's values for the new ones.
    gDB_ErrorNo = 0;
    gLatestResult = 0;
    DBThread_DoCurrentCategoryLatestStampDate = true;
    gLatestThread = std::thread([] {
        tOnWorker = true;
        gLatestResult = DB_CurrentCategoryLatestStampDate();
        DBThread_DoCurrentCategoryLatestStampDate = false;
    });
    return 0;
}

bool DBThread_IsDone() {
    // While the worker runs this returns at once without the lock, so it can be polled. Once the
    // flag is down the thread is at its end and the join is short.
    if (DBThread_DoCurrentCategoryLatestStampDate.load()) return false;
    const std::lock_guard lock(gLatestLock);
    if (gLatestThread.joinable()) gLatestThread.join();
    return true;
}

double DBThread_Result_CurrentCategoryLatestStampDate() {
    // Holds 0 until the worker has stored its date, so read it only after DBThread_IsDone returned
    // true.
    return gLatestResult.load();
}

void DBThread_Start_CreateCandidacyCache() {
    const std::lock_guard lock(gCacheLock);
    if (gCacheThread.joinable()) gCacheThread.join();
    gDB_ErrorNo = 0;
    // A cancel left from an earlier wait would otherwise stop the new build as well.
    DBThread_CancelCreateCandidacyCache = false;
    DBThread_DoCreateCandidacyCache = true;
    gCacheThread = std::thread([] {
        tOnWorker = true;
        DB_CreateCandidacyCache();
        DBThread_DoCreateCandidacyCache = false;
    });
}

bool DBThread_CreateCandidacyCacheIsDone() {
    if (DBThread_DoCreateCandidacyCache.load()) return false;
    const std::lock_guard lock(gCacheLock);
    if (gCacheThread.joinable()) gCacheThread.join();
    return true;
}

// Returns true only if a running build was cancelled and its cache removed. It is false when
// nothing was running and also when the build was waited for to its end.
bool DBThread_WaitCreateCandidacyCache(bool cancel) {
    if (!DBThread_DoCreateCandidacyCache.load()) return false;
    // Must come before the join, or the build would not learn of the cancel while this thread
    // waits for it.
    DBThread_CancelCreateCandidacyCache = cancel;
    {
        const std::lock_guard lock(gCacheLock);
        // Another thread may have joined the worker since the flag was read, so joinable() is
        // asked again under the lock.
        if (gCacheThread.joinable()) gCacheThread.join();
    }
    if (!cancel) return false;
    // A cancelled build may have left an incomplete cache, so its name is removed.
    sharemem_unlink(q7n::db::kCandidacyCacheName);
    return true;
}

void DB_RecordError(long number, const char* text1, const char* text2, const char* text3) {
    const std::lock_guard lock(gRecordLock);
    copyText(gDB_ErrorMessageParam1, kDBMessageSize, text1);
    copyText(gDB_ErrorMessageParam2, kDBMessageSize, text2);
    copyText(gDB_ErrorMessageParam3, kDBMessageSize, text3);
    // Stored after the texts, because DB_CurrentErrorNo reads the number without the lock: whoever
    // sees the new number finds its texts already written.
    gDB_ErrorNo = std::int32_t(number);
}

bool DB_OnWorkerThread() {
    return tOnWorker;
}

void DB_QuitWorkers() {
    DBThread_WaitCreateCandidacyCache(true);
    // The wait does nothing if the build ended by itself, yet its thread may still be unjoined.
    // Destroying a joinable std::thread at exit would end the process abnormally, so it is joined
    // here.
    DBThread_CreateCandidacyCacheIsDone();
    const std::lock_guard lock(gLatestLock);
    // This worker has no cancel flag, so quitting waits until its query is over.
    if (gLatestThread.joinable()) gLatestThread.join();
}

namespace q7n::db {

namespace {
DBClientController* gShared = nullptr;
std::once_flag gOnce;
} // namespace

// Null until initializeCocoa has run, so callers go through that first.
DBClientController* DBClientController::sharedController() {
    return gShared;
}

void initializeCocoa() {
    // The controller lives as long as the process.
    std::call_once(gOnce, [] { gShared = new DBClientController(); });
}

} // namespace q7n::db

namespace q7n::database {

void registerStampDatabase() {
    auto& hooks = q7n::hooks::Hooks<files::StampDatabaseHooks>::get();
    hooks.checkDBUpdate = [] { return long(DB_CheckDBUpdate()); };
    hooks.clearUpdatedFlag = [] { DB_ClearUpdatedFlag(); };
    hooks.currentInfoClear = [] { DB_CurrentInfoClear(); };
    hooks.setCurrent = [](std::string_view name, std::string_view category, double time) {
        // A string_view need not end in a zero byte, so each is copied into a std::string. The
        // temporaries last until the call returns, by which time the bytes are in the global
        // buffers.
        DB_SetCurrentInfo(std::string(name).c_str(), std::string(category).c_str(), time);
    };
    hooks.startLatestStampDateThread = [] {
        DBThread_Start_CurrentCategoryLatestStampDate();
        return true;
    };
    hooks.showAlert = [](short number) { DB_ShowAlertMessage(number); };
    // Runs the event loop for a millisecond at a time instead of blocking in a join, so events are
    // still handled while the worker searches.
    hooks.waitLatestStampDate = [] {
        while (!DBThread_IsDone()) RunCurrentEventLoop(0.001);
        return DBThread_Result_CurrentCategoryLatestStampDate();
    };
    hooks.updateStamps = [] { DB_UpdateStamps(); };
    hooks.showCurrentError = [] {
        if (const std::int32_t n = DB_CurrentErrorNo(); n != 0) DB_ShowAlertMessage(n);
    };
    hooks.stampDatabaseState = []() -> std::optional<files::StampDatabaseState> {
        // An empty database name means that no current information is set, so there is no state to
        // hand over.
        if (gDB_CurrentDataBaseName[0] == 0) return std::nullopt;
        return files::StampDatabaseState{DB_CurrentLatestUpdateTime(), gDB_CurrentDataBaseName,
                                         gDB_CurrentCategoryTableName};
    };
    hooks.pickupStamp = [](sqlite3_stmt* statement, plist::Dict& row) {
        return sql_pickup_stamp(statement, row, false, false);
    };
}

} // namespace q7n::database
