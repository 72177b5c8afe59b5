// SQLFunc's defaults and SQLiteFunc's forwarding to the sql_ layer.
#include "database/sql_func.h"

#include <sqlite3.h>

#include "database/stamp_compare.h"
#include "database/stamp_lists.h"
#include "database/stamp_rows.h"
#include "database/stamp_store.h"

namespace q7n::db {

// Implements both layers of one interface. The SQLFunc bodies ignore their arguments and return a
// constant, so output parameters keep whatever the caller had in them. The SQLiteFunc bodies pass
// their arguments, with mDB where a connection is needed, down to a sql_ function; those returning
// int turn the SQLite code that comes back into an error number through error(), while a bool,
// text, list, set or count is handed back unconverted. openFile sets mDB and close clears it, so a
// connection-using method called on a closed object passes a null connection down.
int SQLFunc::openFile(std::string_view) {
    return 1;
}
int SQLFunc::create_stamptable(std::string_view, bool, std::uint32_t) {
    return 1;
}
int SQLFunc::pickup_stamp(sqlite3_stmt*, StampRecord&) {
    return 1;
}
int SQLFunc::pickup_stamps(std::string_view, StampList&) {
    return 1;
}
int SQLFunc::createTempTable(std::string_view, std::string_view) {
    return 1;
}
int SQLFunc::makeSortedUUIDArray(std::string_view, std::string_view, std::string_view, std::int16_t, bool,
                                 StampList&) {
    return 1;
}
int SQLFunc::modifyText(std::string_view, std::string_view, std::string_view, std::string_view) {
    return 1;
}
// A bool has no room for an error number, so a caller reads this default as the table being
// absent.
bool SQLFunc::hasTable(std::string_view, std::string_view) {
    return false;
}
int SQLFunc::createStampListTable(std::string_view, std::string_view) {
    return 1;
}
std::optional<std::string> SQLFunc::tablename(std::string_view, std::string_view) {
    return std::nullopt;
}
std::optional<std::string> SQLFunc::tablenameFromUUID(const std::uint8_t (&)[16]) {
    return std::nullopt;
}
// The count is left as the caller set it, whereas SQLiteFunc's version overwrites it on every
// call.
int SQLFunc::appendUUIDArray(std::string_view, std::string_view, const StampList&, std::int32_t&) {
    return 1;
}
int SQLFunc::pickupstamps_fromArray(std::string_view, const StampList&, StampList&) {
    return 1;
}
int SQLFunc::insert_DictStamps(std::string_view, StampList&, bool, std::uint32_t) {
    return 1;
}
int SQLFunc::insert_DictStamp_step(sqlite3_stmt*, StampRecord&) {
    return 1;
}
std::optional<std::string> SQLFunc::createUUIDString(std::string_view) {
    return std::nullopt;
}
int SQLFunc::create_clientStatusTable(std::string_view, bool) {
    return 1;
}
// A three-argument call reaches this body on a SQLiteFunc too, because that class adds a
// four-argument form instead of overriding this one. The call returns 1 and leaves the list alone.
int SQLFunc::createComparedTable(std::string_view, StampList&, std::string_view) {
    return 1;
}
int SQLFunc::pickupStatus(std::string_view, std::int32_t&) {
    return 1;
}
bool SQLFunc::checkStatus(int) {
    return false;
}
int SQLFunc::AppUpdateArrayFromStatusTbl(StampList&, bool) {
    return 1;
}
// Reached by a four-argument call even on a SQLiteFunc, whose own form takes five arguments.
int SQLFunc::packUpdateUUIDArray(std::string_view, StampList&, bool, bool) {
    return 1;
}
int SQLFunc::create_favoritetable(std::string_view, std::string_view, bool) {
    return 1;
}
int SQLFunc::insert_favorite(std::string_view, std::string_view, std::string_view, bool) {
    return 1;
}
// No value at all, which a caller can tell apart from an optional holding an empty list.
std::optional<StampList> SQLFunc::get_favorite(std::string_view) {
    return std::nullopt;
}
int SQLFunc::remove_favorite(std::string_view, std::string_view, std::string_view) {
    return 1;
}
int SQLFunc::rename_favorite(std::string_view, std::string_view, std::string_view) {
    return 1;
}
int SQLFunc::favorite_deleteUUIDs(std::string_view, std::string_view, const StampList&) {
    return 1;
}
int SQLFunc::updateStampListFromStatusTbl(std::string_view) {
    return 1;
}
int SQLFunc::createStatusTableFromStampTable(std::string_view, std::string_view) {
    return 1;
}
std::optional<std::set<std::size_t>> SQLFunc::selectionFromUUIDArray(const StampList&, std::string_view, int,
                                                                     int) {
    return std::nullopt;
}
std::optional<StampList> SQLFunc::pickup_pack_uuids(sqlite3_stmt*) {
    return std::nullopt;
}
// The hash is not written, so a caller must look at the result before using its variable.
int SQLFunc::passwordHash(std::uint32_t&) {
    return 1;
}
int SQLFunc::setPasswordHash(std::uint32_t) {
    return 1;
}
// The callback is neither kept nor called, and the void result gives the caller no sign of that.
void SQLFunc::setProgress(int, SqlProgress, void*) {}
int SQLFunc::updateStampListFromStampArray(std::string_view, const StampList&) {
    return 1;
}
long SQLFunc::statusTableCount(int) {
    return 1;
}
int SQLFunc::makeSortedStampArray(std::string_view, std::string_view, std::string_view, std::string_view,
                                  bool, StampList&, bool) {
    return 1;
}
int SQLFunc::makeSortedUUIDArrayWithFavoriteTable(std::string_view, std::string_view, std::string_view, bool,
                                                  StampList&) {
    return 1;
}
// Leaves the date as it was, so a value from an earlier call can still be in it after this returns
// 1.
int SQLFunc::latestStampDate(std::string_view, std::optional<q7n::plist::Date>&) {
    return 1;
}

// The whole code is compared, not just its low byte, so an extended code goes through the default
// branch: 517, a form of busy, becomes 4,613. SQLite's codes are not negative, so the result is
// never 1; a 1 from an operation therefore comes from a SQLFunc default and not from the engine.
int SQLiteFunc::error(int code) {
    switch (code) {
    // A step ends well either with a row at hand (100) or with none left (101). Both become 0
    // here, so a caller of the interface can't learn from the number alone whether a row was
    // found.
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return 0;
    case SQLITE_BUSY:
        return 2;
    case SQLITE_LOCKED:
        return 3;
    default:
        // The offset keeps SQLite's own 2 and 3 apart from the busy and locked numbers above: they
        // come out as 4,098 and 4,099. A plain SQLITE_ERROR, 1, becomes 4,097.
        return code + 0x1000;
    }
}

// Within a destructor the virtual call runs this class's close, not an override in a class derived
// from it. After an explicit close it finds mDB null and does nothing.
SQLiteFunc::~SQLiteFunc() {
    close();
}

int SQLiteFunc::openFile(std::string_view path) {
    // Releases the earlier connection before sql_open writes mDB, as the old handle would
    // otherwise be lost. If the new open then fails, the object ends up closed and does not return
    // to the earlier file.
    close();
    const int rc = sql_open(path, &mDB);
    // A failed open may leave a handle behind, which only a close releases.
    if (rc != SQLITE_OK) close();
    // rc was taken before the clean-up, so the caller gets the reason the open failed. After a
    // failure mDB is null.
    return error(rc);
}

void SQLiteFunc::close() {
    if (mDB) sql_close(mDB);
    // Clearing the handle makes a second close, or the destructor after a close, do nothing
    // instead of releasing the same connection twice.
    mDB = nullptr;
}

int SQLiteFunc::create_mastertable() {
    return error(sql_create_mastertable(mDB));
}
int SQLiteFunc::create_stamptable(std::string_view table, bool temporary, std::uint32_t dbVersion) {
    // The sql_ layer takes the version as signed, so a value of 2,147,483,648 or more goes down as
    // a negative number with the same 32 bits.
    return error(sql_create_stamptable(mDB, table, temporary, std::int32_t(dbVersion)));
}
int SQLiteFunc::pickup_stamp(sqlite3_stmt* statement, StampRecord& stamp) {
    // The last two arguments are fixed at false, here and in pickup_stamps, so callers of the
    // interface can't choose them. mDB plays no part, and the statement stays the caller's to step
    // and prepare.
    return error(sql_pickup_stamp(statement, stamp, false, false));
}
int SQLiteFunc::pickup_stamps(std::string_view sql, StampList& stampList) {
    return error(sql_pickup_stamps(mDB, sql, &stampList, false, false));
}
int SQLiteFunc::makeAllUUIDTable() {
    return error(sql_makeAllUUIDTable(mDB));
}
int SQLiteFunc::createTempTable(std::string_view uuidTable, std::string_view tempTable) {
    return error(sql_createTempTable(mDB, uuidTable, tempTable));
}
int SQLiteFunc::makeSortedUUIDArray(std::string_view table, std::string_view key, std::string_view search,
                                    std::int16_t selectType, bool ascend, StampList& uuidList) {
    return error(sql_makeSortedUUIDArray(mDB, table, key, search, selectType, ascend, &uuidList));
}
int SQLiteFunc::modifyText(std::string_view table, std::string_view uuid, std::string_view key,
                           std::string_view text) {
    return error(sql_modifyText(mDB, table, uuid, key, text));
}
bool SQLiteFunc::hasTable(std::string_view schema, std::string_view table) {
    // The answer skips error(), so this method has no number with which to report a failed lookup.
    return sql_hasTable(mDB, schema, table);
}
int SQLiteFunc::createStampListTable(std::string_view schema, std::string_view table) {
    return error(sql_createStampListTable(mDB, schema, table));
}
std::optional<std::string> SQLiteFunc::tablename(std::string_view schema, std::string_view table) {
    // No connection is passed, so this also works while the object is closed. The same holds for
    // tablenameFromUUID and createUUIDString.
    return sql_tablename(schema, table);
}
std::optional<std::string> SQLiteFunc::tablenameFromUUID(const std::uint8_t (&bytes)[16]) {
    return sql_tablenameFromUUID(bytes);
}
int SQLiteFunc::appendUUIDArray(std::string_view schema, std::string_view table, const StampList& uuidList,
                                std::int32_t& count) {
    // The sql_ function counts in a long, while the interface gives out 32 bits, hence the local
    // variable. Starting at 0 gives the caller a defined count even if nothing is written to it.
    long added = 0;
    const int rc = sql_appendUUIDArray(mDB, schema, table, uuidList, added);
    // Copied before rc is looked at, so the caller's count is replaced on failure as well.
    count = std::int32_t(added);
    return error(rc);
}
int SQLiteFunc::pickupstamps_fromArray(std::string_view table, const StampList& uuidArray,
                                       StampList& stampArray) {
    // The final false is fixed, as in pickup_stamps; the interface offers no parameter for it.
    return error(sql_pickupstamps_fromArray(mDB, table, uuidArray, &stampArray, false));
}
int SQLiteFunc::insert_DictStamps(std::string_view table, StampList& stamps, bool update,
                                  std::uint32_t dbVersion) {
    return error(sql_insert_DictStamps(mDB, table, stamps, update, std::int32_t(dbVersion)));
}
int SQLiteFunc::insert_DictStamp_step(sqlite3_stmt* statement, StampRecord& stamp) {
    return error(sql_insert_DictStamp_step(statement, stamp));
}
std::optional<std::string> SQLiteFunc::createUUIDString(std::string_view prefix) {
    return sql_createUUIDString(prefix);
}
int SQLiteFunc::create_clientStatusTable(std::string_view table, bool temporary) {
    return error(sql_create_clientStatusTable(mDB, table, temporary));
}
int SQLiteFunc::createComparedTable(std::string_view category, StampList& dbStamp, std::string_view tableName,
                                    bool existOnly) {
    // The address of a reference is passed, so the sql_ function gets a real list and not a null
    // pointer.
    return error(sql_createComparedTable(mDB, category, &dbStamp, tableName, existOnly));
}
int SQLiteFunc::pickupStatus(std::string_view uuid, std::int32_t& status) {
    // If the sql_ function writes nothing, the caller's status becomes 0 and not its former value.
    // The returned error number has to be read first to know what such a 0 is worth.
    int value = 0;
    const int rc = sql_pickupStatus(mDB, uuid, value);
    status = value;
    return error(rc);
}
bool SQLiteFunc::checkStatus(int status) {
    return sql_checkStatus(mDB, status);
}
int SQLiteFunc::DBupdateFromStatusTbl() {
    // The second argument is fixed at null, as the interface's form takes no parameters.
    return error(sql_DBupdateFromStatusTbl(mDB, nullptr));
}
int SQLiteFunc::AppUpdateArrayFromStatusTbl(StampList& list, bool includeNewDB) {
    return error(sql_AppUpdateArrayFromStatusTbl(mDB, &list, includeNewDB));
}
int SQLiteFunc::packUpdateUUIDArray(std::string_view table, std::string_view dupCheckTableName,
                                    StampList& uuidArray, bool targetAll, bool childOnly) {
    return error(sql_packUpdateUUIDArray(mDB, table, dupCheckTableName, uuidArray, targetAll, childOnly));
}
int SQLiteFunc::create_favoritetable(std::string_view schema, std::string_view table, bool temporary) {
    return error(sql_create_favoritetable(mDB, schema, table, temporary));
}
int SQLiteFunc::insert_favorite(std::string_view listTable, std::string_view tableName,
                                std::string_view title, bool isLeaf) {
    return error(sql_insert_favorite(mDB, listTable, tableName, title, isLeaf));
}
std::optional<StampList> SQLiteFunc::get_favorite(std::string_view listTable) {
    return sql_get_favorite(mDB, listTable);
}
int SQLiteFunc::remove_favorite(std::string_view listTable, std::string_view schema,
                                std::string_view tableName) {
    // The list table comes before the schema here, while favorite_deleteUUIDs starts with the
    // schema. All are string views, so arguments in the wrong order still compile.
    return error(sql_remove_favorite(mDB, listTable, schema, tableName));
}
int SQLiteFunc::rename_favorite(std::string_view listTable, std::string_view tableName,
                                std::string_view newTitle) {
    return error(sql_rename_favorite(mDB, listTable, tableName, newTitle));
}
int SQLiteFunc::favorite_deleteUUIDs(std::string_view schema, std::string_view table,
                                     const StampList& uuids) {
    return error(sql_favorite_deleteUUIDs(mDB, schema, table, uuids));
}
int SQLiteFunc::updateStampListFromStatusTbl(std::string_view category) {
    return error(sql_updateStampListFromStatusTbl(mDB, category));
}
int SQLiteFunc::createStatusTableFromStampTable(std::string_view uuidTable, std::string_view statusTable) {
    return error(sql_createStatusTableFromStampTable(mDB, uuidTable, statusTable));
}
std::optional<std::set<std::size_t>> SQLiteFunc::selectionFromUUIDArray(const StampList& uuids,
                                                                        std::string_view statusTable,
                                                                        int mode, int mode2) {
    return sql_selectionFromUUIDArray(mDB, uuids, statusTable, mode, mode2);
}
std::optional<StampList> SQLiteFunc::pickup_pack_uuids(sqlite3_stmt* statement) {
    return sql_pickup_pack_uuids(statement);
}
int SQLiteFunc::passwordHash(std::uint32_t& hash) {
    // If the sql_ function leaves this untouched, the caller reads 4,294,967,295, which is -1 with
    // its bits taken as unsigned.
    std::int32_t value = -1;
    const int rc = sql_passwordHash(mDB, value);
    // Assigned whatever rc is, so a failed call also replaces the caller's hash.
    hash = std::uint32_t(value);
    return error(rc);
}
int SQLiteFunc::setPasswordHash(std::uint32_t hash) {
    // The cast mirrors the one in passwordHash: 0x80000000 goes down as -2,147,483,648, and
    // casting that back gives the same 32 bits.
    return error(sql_setPasswordHash(mDB, std::int32_t(hash)));
}
void SQLiteFunc::setProgress(int steps, SqlProgress callback, void* param) {
    // Acts on the current connection only. Nothing is remembered in the object, and openFile does
    // not repeat the call for a new connection.
    sql_setProgress(mDB, steps, callback, param);
}
int SQLiteFunc::updateStampListFromStampArray(std::string_view table, const StampList& stampArray) {
    return error(sql_updateStampListFromStampArray(mDB, table, stampArray));
}
long SQLiteFunc::statusTableCount(int status) {
    // Returned as it is, because error() would distort a number that is not a result code: 5 would
    // read 2, and 100 would read 0.
    return sql_statusTableCount(mDB, status);
}
int SQLiteFunc::makeSortedStampArray(std::string_view category, std::string_view tempStampTableName,
                                     std::string_view key, std::string_view search, bool ascend,
                                     StampList& stampArray, bool digest) {
    // The digest flag follows the output list in both signatures. Four string views stand side by
    // side before it, so their order has to be checked by eye.
    return error(sql_makeSortedStampArray(mDB, category, tempStampTableName, key, search, ascend, &stampArray,
                                          digest));
}
int SQLiteFunc::makeSortedUUIDArrayWithFavoriteTable(std::string_view category, std::string_view key,
                                                     std::string_view search, bool ascend,
                                                     StampList& uuidList) {
    return error(sql_makeSortedUUIDArrayWithFavoriteTable(mDB, category, key, search, ascend, &uuidList));
}
int SQLiteFunc::latestStampDate(std::string_view category, std::optional<q7n::plist::Date>& stampDate) {
    return error(sql_LatestStampDate(mDB, category, stampDate));
}
int SQLiteFunc::insertStampFromTable(std::string_view source, std::string_view destination) {
    return error(sql_insertStampFromTable(mDB, source, destination));
}
StampList SQLiteFunc::uuidArrayFromStampName(const StampList& names) {
    // A plain list comes back, with neither an error number nor an empty optional, so the result
    // itself has no separate mark for failure.
    return sql_uuidArrayFromStampName(mDB, names);
}

} // namespace q7n::db

// Defined outside q7n::db to match its declaration at global scope. It needs no open database.
bool checkSideCamera() {
    return false;
}
