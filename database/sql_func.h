// The stamp database's operations as an object, independent of the engine: SQLFunc names every
// operation and answers each with a fixed default without doing anything (1 for an error number,
// false for a test, nothing for a text, list or set); SQLiteFunc holds one SQLite connection and
// forwards each operation to the sql_ function of the same name.
//
// Error numbers: 0 success (SQLite 0, 100 row, 101 done), 2 busy (SQLite 5), 3 a table locked
// (SQLite 6), any other SQLite code c as c + 4,096. The statement-taking operations act on the
// statement given and ignore the connection; the others act on the connection without opening it.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "database/stamp_schema.h"
#include "platform/system/property_list.h"

// Declares one abstract set of stamp database operations and its SQLite implementation. Callers
// can work through a SQLFunc reference or pointer, and virtual dispatch leads to SQLiteFunc, which
// adds the connection it owns and hands the work to the sql_ functions. A file is opened first,
// then the connection-using operations run, and close or destruction ends it. Results arrive in
// reference parameters beside an int error number, or directly as an optional, bool, count or
// list. The two SQLite structs are only declared, at global scope where the C library has them, so
// users of this header need not include sqlite3.h.
struct sqlite3;
// Pointers to it are all this header needs, so the incomplete type is enough.
struct sqlite3_stmt;

namespace q7n::db {

using StampList = q7n::plist::Array;
using StampRecord = q7n::plist::Dict;

// No operation is pure virtual, so the class can be created as it stands and a subclass may
// override only some of them. The price is that a forgotten override is not a compile error: it
// shows up at run time as a 1, a false or an empty optional.
class SQLFunc {
public:
    // Virtual so that deleting through a SQLFunc pointer runs SQLiteFunc's destructor, which
    // closes the connection.
    virtual ~SQLFunc() = default;

    // Comes before the operations that need a connection. Zero means success and any other number
    // failure, so the default's 1 tells the caller not to go on.
    virtual int openFile(std::string_view path);
    virtual void close() {}
    virtual int create_mastertable() { return 1; }
    virtual int create_stamptable(std::string_view table, bool temporary, std::uint32_t dbVersion);
    // The interface has no operation that prepares a statement, so the caller brings one, for
    // instance prepared on the connection that SQLiteFunc gives out.
    virtual int pickup_stamp(sqlite3_stmt* statement, StampRecord& stamp);
    // Takes a complete SQL text, unlike the neighbouring operations, which take table names and
    // values.
    virtual int pickup_stamps(std::string_view sql, StampList& stampList);
    virtual int makeAllUUIDTable() { return 1; }
    virtual int createTempTable(std::string_view uuidTable, std::string_view tempTable);
    virtual int makeSortedUUIDArray(std::string_view table, std::string_view key, std::string_view search,
                                    std::int16_t selectType, bool ascend, StampList& uuidList);
    // Four string views in a row: table, uuid, key, then the new text. Swapped arguments compile
    // without complaint.
    virtual int modifyText(std::string_view table, std::string_view uuid, std::string_view key,
                           std::string_view text);
    virtual bool hasTable(std::string_view schema, std::string_view table);
    virtual int createStampListTable(std::string_view schema, std::string_view table);
    virtual std::optional<std::string> tablename(std::string_view schema, std::string_view table);
    virtual std::optional<std::string> tablenameFromUUID(const std::uint8_t (&bytes)[16]);
    // The count is output only; SQLiteFunc overwrites what was in it and does not add to it.
    virtual int appendUUIDArray(std::string_view schema, std::string_view table, const StampList& uuidList,
                                std::int32_t& count);
    virtual int pickupstamps_fromArray(std::string_view table, const StampList& uuidArray,
                                       StampList& stampArray);
    // The list is not const, so callers should not count on it being unchanged afterwards.
    virtual int insert_DictStamps(std::string_view table, StampList& stamps, bool update,
                                  std::uint32_t dbVersion);
    virtual int insert_DictStamp_step(sqlite3_stmt* statement, StampRecord& stamp);
    virtual std::optional<std::string> createUUIDString(std::string_view prefix);
    virtual int create_clientStatusTable(std::string_view table, bool temporary);
    // SQLiteFunc does not override this form, so a call through a SQLFunc reference gets the
    // default's 1 even when the object is a SQLiteFunc.
    virtual int createComparedTable(std::string_view category, StampList& dbStamp,
                                    std::string_view tableName);
    virtual int pickupStatus(std::string_view uuid, std::int32_t& status);
    virtual bool checkStatus(int status);
    virtual int DBupdateFromStatusTbl() { return 1; }
    virtual int AppUpdateArrayFromStatusTbl(StampList& list, bool includeNewDB);
    // As with createComparedTable, the engine's work is reached through SQLiteFunc's longer form
    // and not through this one.
    virtual int packUpdateUUIDArray(std::string_view table, StampList& uuidArray, bool targetAll,
                                    bool childOnly);
    virtual int create_favoritetable(std::string_view schema, std::string_view table, bool temporary);
    virtual int insert_favorite(std::string_view listTable, std::string_view tableName,
                                std::string_view title, bool isLeaf);
    // Test the optional before using the list: an empty optional and an empty list are different
    // answers.
    virtual std::optional<StampList> get_favorite(std::string_view listTable);
    virtual int remove_favorite(std::string_view listTable, std::string_view schema,
                                std::string_view tableName);
    virtual int rename_favorite(std::string_view listTable, std::string_view tableName,
                                std::string_view newTitle);
    virtual int favorite_deleteUUIDs(std::string_view schema, std::string_view table, const StampList& uuids);
    virtual int updateStampListFromStatusTbl(std::string_view category);
    virtual int createStatusTableFromStampTable(std::string_view uuidTable, std::string_view statusTable);
    // The result is a std::set, so its numbers are unique and come in ascending order, whatever
    // the order of the uuids.
    virtual std::optional<std::set<std::size_t>>
    selectionFromUUIDArray(const StampList& uuids, std::string_view statusTable, int mode, int mode2);
    virtual std::optional<StampList> pickup_pack_uuids(sqlite3_stmt* statement);
    // Read the error number before the hash: the default leaves the variable alone, while
    // SQLiteFunc writes to it even on failure.
    virtual int passwordHash(std::uint32_t& hash);
    virtual int setPasswordHash(std::uint32_t hash);
    // SQLiteFunc keeps neither the callback nor param; both go straight down to the connection
    // that is open at the time. After another openFile the call has to be made again.
    virtual void setProgress(int steps, SqlProgress callback, void* param);
    virtual int updateStampListFromStampArray(std::string_view table, const StampList& stampArray);
    // A raw count and not an error number, so the rule that 0 means success does not apply.
    virtual long statusTableCount(int status);
    virtual int makeSortedStampArray(std::string_view category, std::string_view tempStampTableName,
                                     std::string_view key, std::string_view search, bool ascend,
                                     StampList& stampArray, bool digest);
    virtual int makeSortedUUIDArrayWithFavoriteTable(std::string_view category, std::string_view key,
                                                     std::string_view search, bool ascend,
                                                     StampList& uuidList);
    virtual int latestStampDate(std::string_view category, std::optional<q7n::plist::Date>& stampDate);
};

// Owns a single connection, its only state, and so can be closed and opened again on another file.
// Code that needs the members SQLFunc lacks, such as insertStampFromTable or the longer overloads,
// must hold this type and not the base.
class SQLiteFunc : public SQLFunc {
public:
    // Starts closed: mDB is null until openFile succeeds.
    SQLiteFunc() = default;
    // Closes the connection, so anything still using the raw handle from db() has to be done
    // before the object goes.
    ~SQLiteFunc() override;
    // A copy would hold the same handle, and both destructors would close it. Deleting the copies
    // also leaves the class without move operations, so it is passed by reference or pointer.
    SQLiteFunc(const SQLiteFunc&) = delete;
    SQLiteFunc& operator=(const SQLiteFunc&) = delete;

    // The connection, null while closed.
    sqlite3* db() const { return mDB; }
    // The interface's error number of an SQLite result code.
    static int error(int code);

    // Also serves to change files: an open connection is closed first, even if the new path then
    // fails to open.
    int openFile(std::string_view path) override;
    void close() override;
    int create_mastertable() override;
    int create_stamptable(std::string_view table, bool temporary, std::uint32_t dbVersion) override;
    int pickup_stamp(sqlite3_stmt* statement, StampRecord& stamp) override;
    int pickup_stamps(std::string_view sql, StampList& stampList) override;
    int makeAllUUIDTable() override;
    int createTempTable(std::string_view uuidTable, std::string_view tempTable) override;
    int makeSortedUUIDArray(std::string_view table, std::string_view key, std::string_view search,
                            std::int16_t selectType, bool ascend, StampList& uuidList) override;
    int modifyText(std::string_view table, std::string_view uuid, std::string_view key,
                   std::string_view text) override;
    bool hasTable(std::string_view schema, std::string_view table) override;
    int createStampListTable(std::string_view schema, std::string_view table) override;
    std::optional<std::string> tablename(std::string_view schema, std::string_view table) override;
    std::optional<std::string> tablenameFromUUID(const std::uint8_t (&bytes)[16]) override;
    int appendUUIDArray(std::string_view schema, std::string_view table, const StampList& uuidList,
                        std::int32_t& count) override;
    int pickupstamps_fromArray(std::string_view table, const StampList& uuidArray,
                               StampList& stampArray) override;
    int insert_DictStamps(std::string_view table, StampList& stamps, bool update,
                          std::uint32_t dbVersion) override;
    int insert_DictStamp_step(sqlite3_stmt* statement, StampRecord& stamp) override;
    std::optional<std::string> createUUIDString(std::string_view prefix) override;
    int create_clientStatusTable(std::string_view table, bool temporary) override;
    // The engine's form of the comparison takes whether only related stamps count; the form
    // without it keeps the interface's default.
    using SQLFunc::createComparedTable;
    // An overload and not an override, told apart by its fourth argument. Without the using line
    // above, this declaration would hide the three-argument form from calls made on a SQLiteFunc.
    int createComparedTable(std::string_view category, StampList& dbStamp, std::string_view tableName,
                            bool existOnly);
    int pickupStatus(std::string_view uuid, std::int32_t& status) override;
    bool checkStatus(int status) override;
    int DBupdateFromStatusTbl() override;
    int AppUpdateArrayFromStatusTbl(StampList& list, bool includeNewDB) override;
    // Likewise the pack expansion takes the table the members are checked against.
    using SQLFunc::packUpdateUUIDArray;
    // Five arguments select this form and four the inherited one. The extra table name stands
    // second, before the list, so a call can't be converted by adding an argument at the end.
    int packUpdateUUIDArray(std::string_view table, std::string_view dupCheckTableName, StampList& uuidArray,
                            bool targetAll, bool childOnly);
    int create_favoritetable(std::string_view schema, std::string_view table, bool temporary) override;
    int insert_favorite(std::string_view listTable, std::string_view tableName, std::string_view title,
                        bool isLeaf) override;
    std::optional<StampList> get_favorite(std::string_view listTable) override;
    int remove_favorite(std::string_view listTable, std::string_view schema,
                        std::string_view tableName) override;
    int rename_favorite(std::string_view listTable, std::string_view tableName,
                        std::string_view newTitle) override;
    int favorite_deleteUUIDs(std::string_view schema, std::string_view table,
                             const StampList& uuids) override;
    int updateStampListFromStatusTbl(std::string_view category) override;
    int createStatusTableFromStampTable(std::string_view uuidTable, std::string_view statusTable) override;
    std::optional<std::set<std::size_t>> selectionFromUUIDArray(const StampList& uuids,
                                                                std::string_view statusTable, int mode,
                                                                int mode2) override;
    std::optional<StampList> pickup_pack_uuids(sqlite3_stmt* statement) override;
    int passwordHash(std::uint32_t& hash) override;
    int setPasswordHash(std::uint32_t hash) override;
    void setProgress(int steps, SqlProgress callback, void* param) override;
    int updateStampListFromStampArray(std::string_view table, const StampList& stampArray) override;
    long statusTableCount(int status) override;
    int makeSortedStampArray(std::string_view category, std::string_view tempStampTableName,
                             std::string_view key, std::string_view search, bool ascend,
                             StampList& stampArray, bool digest) override;
    int makeSortedUUIDArrayWithFavoriteTable(std::string_view category, std::string_view key,
                                             std::string_view search, bool ascend,
                                             StampList& uuidList) override;
    int latestStampDate(std::string_view category, std::optional<q7n::plist::Date>& stampDate) override;

    // New in this class and not virtual, so it can't be called through a SQLFunc pointer. The
    // source table comes first and the destination second; swapping them still compiles.
    int insertStampFromTable(std::string_view source, std::string_view destination);
    // Likewise only on this class. It takes names and returns the list by value, leaving the
    // argument unchanged.
    StampList uuidArrayFromStampName(const StampList& names);

private:
    // Null means closed. Only openFile and close change it, and each handle is released by close,
    // so code that sets it elsewhere would break that ownership.
    sqlite3* mDB = nullptr;
};

} // namespace q7n::db

// Whether the machine has a side camera for the stamp database; this system's answer is no.
bool checkSideCamera();
