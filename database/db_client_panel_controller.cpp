// DBClientPanelController: opening and closing with and without the panel, the rows of the three
// modes, sorting and searching, the buttons, the cached stamp fetch, the click cover and alerts.
//
// Invariant: mStmt_stampSelect, when set, was prepared on mDB; every close of mDB clears it first.
#include "database/db_client_panel_controller.h"

#include <sqlite3.h>

#include <filesystem>

#include "database/client_panel_port.h"
#include "database/db_service.h"
#include "database/stamp_compare.h"
#include "database/stamp_lists.h"
#include "database/stamp_rows.h"
#include "database/stamp_schema.h"
#include "database/stamp_store.h"
#include "platform/base/not_yet.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "platform/ui/alert_panels.h"

Q7N_HOOK_BAG(q7n::db::ClientPanelHooks)

namespace q7n::db {

using plist::Array;
using plist::Dict;
using plist::Value;

namespace {

ClientPanelHooks& panel() {
    return hooks::Hooks<ClientPanelHooks>::get();
}

bool traced() {
    return gDBClient_DebugLogLevel != 0;
}

} // namespace

// The preference object exists from construction on, because openDBFile and loadFavorites
// dereference it without a check.
DBClientPanelController::DBClientPanelController() : mPreference(std::make_unique<DBPreference>()) {}

DBClientPanelController::~DBClientPanelController() {
    closeDB();
}

void DBClientPanelController::refreshPanel() {
    panel().refreshClientPanel();
}

// Puts the controller back to its starting state before opening: mode 1, password unchecked, no
// sort key or search text, no favourite. The preferences are built anew first, so the selected
// file and favourite are read from a new object. The buttons are computed after the open attempt
// because they depend on mDB, and the panel is refreshed last to show them.
void DBClientPanelController::DBOpenClientPanel() {
    mStampList.clear();
    mSearchString.clear();
    mSortKey.clear();
    mPreference = std::make_unique<DBPreference>();
    mPasswordChecked = false;
    mPanelMode = 1;
    mSortAscending = true;
    mCurrentFavorite = -1;
    mDisableShowInfo = false;
    mCacheStamp.reset();
    mReadUUIDAllReset = mStampReadTargetAll = mUUIDResetCompared = false;
    mStampListRetain = false;
    setStampIDArray({});
    int rc = 0;
    if (mPreference->readManagedPrefFile()) {
        // The count is raised only after openDBFile returns, since a real open passes through
        // closeDB, which sets it to zero. A database that is already open also returns true and
        // gains one more holder.
        if (openDBFile(false, false)) ++mOpenRetainCount;
    } else {
        // A missing managed preference file is silent; only a refused one raises alert 24.
        if (mPreference->managedPrefRefused()) showAlertMessage(24, nullptr, nullptr, nullptr);
        // No server connection is started here: the database is opened directly, uncounted.
        rc = openDBFile(false, false) ? 0 : 1;
    }
    buttonSetup();
    refreshPanel();
    if (traced()) DebugPrintfWithTime("%s:db = %p rc = %d", "DBOpenClientPanel", static_cast<void*>(mDB), rc);
}

// The database is closed before the window, so if the window's closing leads to windowWillClose,
// that finds mDB null and returns at once.
void DBClientPanelController::DBCloseClientPanel() {
    closeDB();
    panel().closeClientWindow();
}

// Covers a window closed directly. The row list is emptied along with the database, as its uuids
// could no longer be fetched.
void DBClientPanelController::windowWillClose() {
    if (!mDB) return;
    setStampIDArray({});
    closeDB();
}

// Takes a share in the open database, opening it first if needed. Each successful call should be
// paired with UpdateDB_Close. With a managed panel open (count 1), this raises the count to 2, and
// the matching close brings it back to 1 with the database still open.
bool DBClientPanelController::UpdateDB_Open() {
    if (mDB) {
        ++mOpenRetainCount;
        return true;
    }
    mPreference = std::make_unique<DBPreference>();
    if (mPreference->readManagedPrefFile()) {
        // The result is not needed here: mDB, checked below, tells whether the open succeeded.
        openDBFile(false, false);
    } else if (!mSilentMode) {
        // In silent mode without a managed preference file nothing is opened, and the caller gets
        // false.
        openDBFile(false, false);
    }
    if (mDB) ++mOpenRetainCount;
    if (traced()) DebugPrintfWithTime("%s:db = %p", "UpdateDB_Open", static_cast<void*>(mDB));
    return mDB != nullptr;
}

void DBClientPanelController::UpdateDB_Close() {
    if (mDB) {
        // A count of zero with an open database means it was opened uncounted, so there is no
        // other holder and it is closed directly.
        if (mOpenRetainCount == 0) {
            closeDB();
        } else {
            // The old value decides: going from 1 to 0 releases the last holder, while 2 to 1
            // leaves the database open.
            const std::int32_t was = mOpenRetainCount--;
            if (was == 1) closeDB();
        }
    }
    mUpdateWindowShown = false;
}

// Until the shared opening of packages kept on a server lands, the selected database is a local
// package, opened with its index attached.
bool DBClientPanelController::openDBFile(bool, bool reOpen) {
    // An open database is kept even if the preferences now select another file; passing reOpen
    // true is what forces the switch.
    if (mDB && !reOpen) return true;
    // On a reopen this also drops the holder count to zero, so callers count their share again
    // afterwards.
    closeDB();
    const std::optional<std::string> path = mPreference->selectedDBFile();
    if (!path || path->empty()) {
        showAlertMessage(1, nullptr, nullptr, nullptr);
        return false;
    }
    // A database that is not there is not made here: opening creates missing files.
    std::error_code ec;
    if (!std::filesystem::exists(*path, ec)) {
        // SQLite was not called yet, so its "cannot open" code is supplied by hand to give alert 2
        // the same two texts, path and code, as a real open failure below.
        showAlertMessage(2, path->c_str(), std::to_string(SQLITE_CANTOPEN).c_str(), nullptr);
        return false;
    }
    int rc = sql_open(Package_MakeDBPath(*path), &mDB);
    if (rc == SQLITE_OK) {
        // A package without an index path still opens; loadFavorites then finds no category list
        // and leaves the favourites empty. A failed attach, by contrast, fails the whole open.
        if (const auto index = Package_MakeIndexPath(*path)) rc = sql_attach(mDB, *index, kIndexSchema);
    }
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, and a failed attach
        // leaves one open too, so it has to be closed here before the pointer is cleared.
        if (mDB) sql_close(mDB);
        mDB = nullptr;
        showAlertMessage(2, path->c_str(), std::to_string(rc).c_str(), nullptr);
        return false;
    }
    // The first format is the starting value, which stands if the query sets nothing.
    std::int32_t version = kFormatFirst;
    sql_getDBVersion(mDB, version);
    mDBVersion = std::uint32_t(version);
    // Comes last because it queries the attached index through mDB.
    loadFavorites();
    return true;
}

// Closes regardless of how many holders are counted. It can be called repeatedly or with nothing
// open.
void DBClientPanelController::closeDB() {
    // Finalised before the close because a live statement keeps an SQLite connection from closing
    // fully.
    stampSelect_clear();
    if (mDB) sql_close(mDB);
    mDB = nullptr;
    mOpenRetainCount = 0;
}

// Rebuilds the category list from the index and selects the preferred one by its title. The
// selection is an index into mFavoriteArray, so the two are always reset together.
void DBClientPanelController::loadFavorites() {
    mFavoriteArray.clear();
    mCurrentFavorite = -1;
    if (!mDB || !sql_hasTable(mDB, kIndexSchema, kCategoryList)) return;
    mFavoriteArray = sql_get_favorite(mDB, std::string(kIndexSchema) + "." + kCategoryList);
    const std::optional<std::string> chosen = mPreference->currentDBFavorite();
    for (std::size_t i = 0; i < mFavoriteArray.size() && chosen; ++i) {
        const Dict* d = mFavoriteArray[i].dict();
        if (d && textOfRecord(*d, "table_title") == *chosen) {
            mCurrentFavorite = std::int32_t(i);
            break;
        }
    }
    // With no stored preference, or one whose title has disappeared, the first category is taken;
    // -1 remains only when the list is empty.
    if (mCurrentFavorite < 0 && !mFavoriteArray.empty()) mCurrentFavorite = 0;
}

// Gives the table name qualified with the index schema, ready for use in SQL, because the category
// tables are looked for in the attached index rather than the main database. An index out of
// range, a record that is no dictionary, or a missing or non-text name gives nothing.
std::optional<std::string> DBClientPanelController::currentFavoriteStampTable() const {
    if (mCurrentFavorite < 0 || std::size_t(mCurrentFavorite) >= mFavoriteArray.size()) return std::nullopt;
    const Dict* d = mFavoriteArray[std::size_t(mCurrentFavorite)].dict();
    if (!d) return std::nullopt;
    const auto it = d->find("table_name");
    if (it == d->end() || !it->second.string()) return std::nullopt;
    return std::string(kIndexSchema) + "." + *it->second.string();
}

void DBClientPanelController::DBClientPanel(const Array&, int mode) {
    if (traced()) DebugPrintfWithTime("%s:mode = %d", "DBClientPanel", mode);
}

// Derives the button state from mDB, mPasswordChecked, mPanelMode and mSelectedRows, and replaces
// the old state as a whole. It does not redraw: whoever changes one of those values calls this and
// then refreshPanel.
void DBClientPanelController::buttonSetup() {
    ClientButtons b;
    const bool open = mDB != nullptr;
    b.sync = b.key = open;
    b.syncPicture = open && mPasswordChecked ? 1 : 0;
    b.keyPicture = open && mPasswordChecked ? "db_keyopen.tif" : "db_keyclose.tif";
    b.sync = open && mPanelMode == 2;
    // Writing needs the most: an open database, a checked password, mode 2 and a selection.
    // Reading needs only the first and the last.
    b.write = open && mPasswordChecked && mPanelMode == 2 && mSelectedRows > 0;
    b.read = open && mSelectedRows > 0;
    b.home = b.compare = open;
    mButtons = b;
}

// Prepares the table behind the current mode's rows, points mTempTableName at it and lists its
// uuids. Mode 3 loads mStampList into a new work table, mode 2 uses the status table as it stands,
// and any other mode builds the status table from the current category first.
void DBClientPanelController::updateDB() {
    if (mPanelMode == 3) {
        if (!mDB) return;
        // A work table of a fresh uuid, in the form of name the storage accepts.
        const std::string uuid = sql_createUUIDString("");
        std::uint8_t bytes[16] = {};
        for (std::size_t i = 0; i < 16 && 2 * i + 1 < uuid.size(); ++i)
            bytes[i] = std::uint8_t(std::stoi(uuid.substr(2 * i, 2), nullptr, 16));
        mTempTableName = sql_tablenameFromUUID(bytes);
        // The table is created and filled with the open database's own format version, so that
        // both steps agree on its columns.
        int rc = sql_create_stamptable(mDB, mTempTableName, true, std::int32_t(mDBVersion));
        // On a failure here or below the alert has been raised and the method leaves at once,
        // without renewing the rows, buttons or panel.
        if (alertDBError(rc)) return;
        rc = sql_insert_DictStamps(mDB, mTempTableName, mStampList, false, std::int32_t(mDBVersion));
        if (alertDBError(rc)) return;
        updateUUIDArray();
    } else if (mPanelMode == 2) {
        mTempTableName = kStatusTable;
        updateUUIDArray();
    } else {
        stampSelect_clear();
        if (mDB) {
            // Without a usable category there is no source table, so the status table is created
            // without one.
            if (const auto category = currentFavoriteStampTable())
                sql_createStatusTableFromStampTable(mDB, *category, kStatusTable);
            else
                sql_create_clientStatusTable(mDB, kStatusTable, true);
        }
        mTempTableName = kStatusTable;
        updateUUIDArray();
    }
    // The mode or the work table may have changed, and a cached statement still names the old
    // table; clearing it makes the next fetch prepare a new one.
    stampSelect_clear();
    buttonSetup();
    refreshPanel();
}

void DBClientPanelController::create_uuidArray() {
    updateUUIDArray();
    refreshPanel();
}

// Reads the sorted and searched uuids of mTempTableName into the row list. It does not refresh the
// panel, which lets callers update the buttons first.
void DBClientPanelController::updateUUIDArray() {
    if (!mDB) {
        if (traced()) DebugPrintfWithTime("%s:db = nil", "updateUUIDArray");
        return;
    }
    Array rows;
    sql_makeSortedUUIDArray(mDB, mTempTableName, mSortKey, mSearchString, -1, mSortAscending, &rows);
    // Stamps marked for deletion on either side are hidden although their rows are still in the
    // table. With rows A, B, C and B in mDeleteUUIDsFromDB, the list shows A, C.
    std::erase_if(rows, [&](const Value& uuid) {
        const auto in = [&](const Array& list) {
            return std::find(list.begin(), list.end(), uuid) != list.end();
        };
        return in(mDeleteUUIDsFromDB) || in(mDeleteUUIDsFromApp);
    });
    setStampIDArray(rows);
    if (traced())
        DebugPrintfWithTime("%s:db = '%s' sort = '%s' search = '%s' num = %d", "updateUUIDArray",
                            mTempTableName.c_str(), mSortKey.c_str(), mSearchString.c_str(),
                            int(rows.size()));
}

// Tags 1 and the default both sort by name, in opposite directions. The key is a column name
// handed to the query, so it has to match the table's column.
void DBClientPanelController::setSortKeyFromSelectNo(int tag) {
    switch (tag) {
    case 1:
        mSortKey = "stampName";
        mSortAscending = true;
        break;
    case 2:
        mSortKey = "packuuids";
        mSortAscending = false;
        break;
    case 3:
        mSortKey = "status";
        mSortAscending = true;
        break;
    default:
        mSortKey = "stampName";
        mSortAscending = false;
        break;
    }
}

void DBClientPanelController::sortMenuAction(int tag) {
    setSortKeyFromSelectNo(tag);
    if (!mDB) {
        showAlertMessage(3, nullptr, nullptr, nullptr);
        return;
    }
    if (mFavoriteArray.empty()) {
        if (traced()) DebugPrintfWithTime("%s:favoriteArray = nil or 0", "sortMenuAction");
        return;
    }
    if (traced())
        DebugPrintfWithTime("%s:favoriteArray count = %d selectNo = %d", "sortMenuAction",
                            int(mFavoriteArray.size()), tag);
    updateUUIDArray();
    // The rows have moved, so the old selection no longer holds; it is cleared before buttonSetup,
    // which enables reading and writing from this count.
    mSelectedRows = 0;
    buttonSetup();
    refreshPanel();
}

void DBClientPanelController::searchAction(std::string_view text) {
    if (!mDB) {
        showAlertMessage(3, nullptr, nullptr, nullptr);
        return;
    }
    // The view need not end in a zero, hence the explicit length in the format.
    if (traced()) DebugPrintfWithTime("%s:string = '%.*s'", "searchAction", int(text.size()), text.data());
    // Unchanged text skips the query, so this cannot be used to force a reload; create_uuidArray
    // does that.
    if (text == mSearchString) return;
    mSearchString = std::string(text);
    updateUUIDArray();
    refreshPanel();
}

void DBClientPanelController::setStampIDArray(const Array& rows) {
    if (&rows != &mStampIDArray) mStampIDArray = rows;
}

void DBClientPanelController::setShowTableList(const Array& list) {
    mShowTableList = list;
    updateShowTable();
}

// Returns the statement that fetches one stamp by uuid, with the uuid as parameter 1 in every
// variant, or null on failure. The controller keeps ownership: callers must not finalise it
// themselves but go through stampSelect_clear.
sqlite3_stmt* DBClientPanelController::stampSelect_stmt(int status) {
    if (!mDB) return nullptr;
    // The cached statement is reused without looking at mode or status, so it has to be cleared
    // whenever either could select another table.
    if (mStmt_stampSelect && sqlite3_expired(mStmt_stampSelect) == 0) return mStmt_stampSelect;
    stampSelect_clear();
    std::string sql;
    if (mPanelMode == 2) {
        // In mode 2, statuses 1, 2, 5 and 6 are read from the waiting table if it exists; other
        // statuses, and the 0 used when the caller asks for no status, read the stamp table.
        const bool programCopy = sql_hasTable(mDB, {}, kWaitingTable) &&
                                 (status == 1 || status == 2 || status == 5 || status == 6);
        sql = std::string("SELECT * FROM ") + (programCopy ? kWaitingTable : kStampTable) + " WHERE uuid=?1";
    } else if (mPanelMode == 3) {
        // A table name cannot be bound as a parameter and is joined into the SQL text, so only a
        // known name is let through.
        if (!isKnownTable(mTempTableName)) return nullptr;
        sql = "SELECT * FROM " + mTempTableName + " WHERE uuid=?";
    } else {
        sql = std::string("SELECT * FROM ") + kStampTable + " WHERE uuid=?";
    }
    if (sqlite3_prepare_v2(mDB, sql.c_str(), -1, &mStmt_stampSelect, nullptr) != SQLITE_OK) {
        sqlite3_finalize(mStmt_stampSelect);
        mStmt_stampSelect = nullptr;
    }
    return mStmt_stampSelect;
}

void DBClientPanelController::stampSelect_clear() {
    if (mStmt_stampSelect) sqlite3_finalize(mStmt_stampSelect);
    mStmt_stampSelect = nullptr;
}

// Looks up the status first, as it decides which table is read, then fetches the record and keeps
// a copy in mCacheStamp. Callers that pass no status skip that lookup.
std::optional<Dict> DBClientPanelController::selectCacheStampFromUUID(std::string_view uuid, int* status,
                                                                      int* error) {
    int st = 0;
    if (status && mDB) sql_pickupStatus(mDB, uuid, st);
    if (status) *status = st;
    sqlite3_stmt* statement = stampSelect_stmt(status ? st : 0);
    if (!statement) {
        if (error) *error = 1;
        return std::nullopt;
    }
    // SQLITE_TRANSIENT makes SQLite copy the text, so the statement does not depend on the
    // caller's buffer.
    sqlite3_bind_text(statement, 1, uuid.data(), int(uuid.size()), SQLITE_TRANSIENT);
    mCacheStamp.reset();
    Dict record;
    sql_pickup_stamp(statement, record, false, false);
    mCacheStamp = std::move(record);
    Dict second;
    // A second fetch checks that the uuid is unique. Another row is only logged, and the first
    // record is still the one returned.
    const int rc = sql_pickup_stamp(statement, second, false, false);
    if (rc == SQLITE_ROW) {
        const auto name = second.find("stampName");
        DebugPrintfWithTime("%s:second row stampName = %s", "selectCacheStampFromUUID",
                            name != second.end() && name->second.string() ? name->second.string()->c_str()
                                                                          : "");
    }
    if (error) *error = rc;
    // Cleared after each fetch because the next uuid may have a status that reads from another
    // table.
    stampSelect_clear();
    return mCacheStamp;
}

// Entries that are no dictionary are skipped. The key is added to the caller's records in place,
// and removeDirectionMode takes it out again.
void DBClientPanelController::addDirectionMode(Array& records) {
    for (Value& r : records)
        if (Dict* d = r.dict()) (*d)["direction"] = Value(0);
}

void DBClientPanelController::removeDirectionMode(Array& records) {
    for (Value& r : records)
        if (Dict* d = r.dict()) d->erase("direction");
}

// Decides whether an alert is shown or only recorded. The worker test comes first, so a worker
// thread never reaches the panel code, whatever the silent mode says.
void DBClientPanelController::showAlertMessage(long number, const char* text1, const char* text2,
                                               const char* text3) {
    // The modal flag is taken off so the rest is a table number: 0x8000 + 7 becomes 7. The flag
    // itself is read from the unmasked number further down.
    const long plain = number & ~kDBAlertModal;
    if (DBThread_DoCurrentCategoryLatestStampDate.load() || DB_OnWorkerThread()) {
        if (traced())
            DebugPrintfWithTime("[DB] %s(%ld):DBThread_DoCurrentCategoryLatestStampDate == true ",
                                "showAlertMessage", plain);
        DB_RecordError(plain, text1, text2, text3);
        return;
    }
    if (mSilentMode) {
        if (traced()) DebugPrintfWithTime("[DB] %s(%ld):mSilentMode == YES", "showAlertMessage", plain);
        DB_RecordError(plain, text1, text2, text3);
        return;
    }
    const bool modal = (number & kDBAlertModal) != 0 || mAlertForceRunModal;
    const DBAlertMessage message = DBAlertMessageOf(plain, text1, text2, text3);
    if (traced()) DebugPrintfWithTime("[DB] %s:(%ld) %s", "showAlertMessage", plain, message.text.c_str());
    showAlert(message.text, message.style, modal);
}

void DBClientPanelController::showAlert(const std::string& text, DBAlertStyle style, bool modal) {
    ui::AlertPanel p;
    p.message = text;
    p.style = style == DBAlertStyle::Informational ? ui::AlertStyle::Informational : ui::AlertStyle::Critical;
    p.buttons = {{"OK", 1}};
    // On the visible panel the alert belongs to it; the seam runs every alert in a session of its
    // own, so only the modality is kept.
    mLastAlertModal = modal || !panel().panelVisible();
    alerts::present(p);
}

// Returns true when the code is an error, after raising its alert, so callers can write "if
// (alertDBError(rc)) return;". SQLITE_ROW and SQLITE_DONE are normal results of a step and count
// as success.
bool DBClientPanelController::alertDBError(int code) {
    switch (code) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return false;
    case SQLITE_BUSY:
        showAlertMessage(7, nullptr, nullptr, nullptr);
        return true;
    case SQLITE_LOCKED:
        showAlertMessage(8, nullptr, nullptr, nullptr);
        return true;
    default:
        // Busy and locked are expected while others use the database; any other code is
        // unexpected, so the call stack is logged with it.
        DebugPrintBackTrace(16);
        showAlertMessage(code + kDBAlertUnknownBase, nullptr, nullptr, nullptr);
        return true;
    }
}

// Runs one action at a time under the click cover. A call made while another action runs is
// refused with false, not queued.
bool DBClientPanelController::runCovered(const char* name, const std::function<void()>& action) {
    if (mCoverCount > 0) {
        if (traced()) DebugPrintfWithTime("%s:an action runs", name);
        return false;
    }
    // Being tied to scope, the count goes back down and the panel is refreshed even if the action
    // throws; otherwise a count stuck at 1 would refuse every later action.
    struct Cover {
        DBClientPanelController& c;
        explicit Cover(DBClientPanelController& owner) : c(owner) {
            ++c.mCoverCount;
            c.refreshPanel();
        }
        ~Cover() {
            --c.mCoverCount;
            c.refreshPanel();
        }
    } cover(*this);
    action();
    return true;
}

void DBClientPanelController::readAction() {
    runCovered("readAction", [] { Q7N_NOT_YET("DBClientPanelController::readAction"); });
}
void DBClientPanelController::writeAction() {
    runCovered("writeAction", [] { Q7N_NOT_YET("DBClientPanelController::writeAction"); });
}
void DBClientPanelController::compareAction() {
    runCovered("compareAction", [] { Q7N_NOT_YET("DBClientPanelController::compareAction"); });
}
void DBClientPanelController::syncAction() {
    runCovered("syncAction", [] { Q7N_NOT_YET("DBClientPanelController::syncAction"); });
}
void DBClientPanelController::homeAction() {
    Q7N_NOT_YET("DBClientPanelController::homeAction");
}
void DBClientPanelController::keyAction() {
    Q7N_NOT_YET("DBClientPanelController::keyAction");
}

} // namespace q7n::db
