// uuid lists, categories and browsing.
#include "database/stamp_lists.h"

#include <sqlite3.h>

#include <cstdio>

#include "database/sql_support.h"
#include "database/stamp_schema.h"
#include "database/stamp_store.h"

using namespace q7n::db;
using q7n::plist::Array;
using q7n::plist::Dict;
using q7n::plist::Value;

namespace {

const std::string kUuidInsert = "INSERT INTO %s\t(uuid)\tvalues\t(?)";

// The name text as a LIKE pattern matching names that contain it, its own "%", "_" and "\" plain.
std::string containsPattern(std::string_view search) {
    std::string p = "%";
    for (char c : search) {
        if (c == '%' || c == '_' || c == '\\') p += '\\';
        p += c;
    }
    return p + "%";
}

constexpr const char* kLikeClause = " stampName LIKE ? ESCAPE '\\' ";

// " ORDER BY key ASC|DESC"; without a key the table's own order (SQLite would otherwise follow
// whichever index covers the query, the uuid order of the stamp index), or none where rows come
// from a union; nothing for a key that is no stamp column.
std::optional<std::string> orderClause(std::string_view key, bool ascend, bool tableOrder = true) {
    if (key.empty()) return std::string(tableOrder ? " ORDER BY rowid" : "");
    // The rows of a status table sort by their status as well.
    if (!isStampColumn(key) && key != "status") return std::nullopt;
    return " ORDER BY " + std::string(key) + (ascend ? " ASC" : " DESC");
}

// Appends every non-empty uuid of column 0; the last step code.
int appendUuids(Statement& s, Array* array) {
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        std::string u = s.text(0);
        if (!u.empty()) array->emplace_back(std::move(u));
    }
    return rc;
}

} // namespace

int sql_createStampListTable(sqlite3* db, std::string_view schema, std::string_view table) {
    const std::string qualified = sql_tablename(schema, table);
    if (!isKnownTable(qualified)) return SQLITE_ERROR;
    return exec(db, fill(kCreateUuidList, {qualified}));
}

int sql_appendUUIDArray(sqlite3* db, std::string_view schema, std::string_view table, const Array& uuids,
                        long& count) {
    count = 0;
    if (!db || table.empty() || uuids.empty()) return SQLITE_OK;
    const std::string qualified = sql_tablename(schema, table);
    if (!isKnownTable(qualified)) return SQLITE_ERROR;
    if (!sql_hasTable(db, schema, table)) sql_createStampListTable(db, schema, table);
    Transaction transaction(db);
    Statement s(db, fill(kUuidInsert, {qualified}));
    if (!s) return s.code();
    int rc = SQLITE_OK;
    for (const Value& u : uuids) {
        if (!u.string()) continue;
        s.bindText(1, *u.string());
        rc = s.step();
        if (rc == SQLITE_DONE) ++count;
        s.reset();
    }
    transaction.commit();
    return rc;
}

int sql_updateStampListFromStampArray(sqlite3* db, std::string_view table, const Array& records) {
    if (!db || records.empty()) return SQLITE_ERROR;
    if (!isKnownTable(table)) return SQLITE_ERROR;
    if (!sql_hasTable(db, {}, table)) sql_createStampListTable(db, {}, table);
    Transaction transaction(db);
    Statement s(db, fill(kUuidInsert, {table}));
    if (!s) return s.code();
    int rc = SQLITE_OK;
    long index = 0;
    for (const Value& v : records) {
        const std::string uuid = v.dict() ? uuidOfRecord(*v.dict()) : std::string();
        if (!uuid.empty()) {
            s.bindText(1, uuid);
            rc = s.step();
            if (rc == SQLITE_ERROR)
                rc = SQLITE_DONE; // already listed
            else if (rc != SQLITE_DONE)
                std::printf("rc = %d, cnt = %ld msg = %s\n", rc, index, sqlite3_errmsg(db));
            s.reset();
        }
        ++index;
    }
    transaction.commit();
    return rc;
}

int sql_favorite_deleteUUIDs(sqlite3* db, std::string_view schema, std::string_view table,
                             const Array& uuids) {
    const std::string qualified = sql_tablename(schema, table);
    if (!db || !isKnownTable(qualified)) return SQLITE_ERROR;
    Transaction transaction(db);
    Statement s(db, "DELETE FROM " + qualified + " WHERE uuid=?");
    if (!s) return s.code();
    for (const Value& u : uuids) {
        if (!u.string()) continue;
        s.bindText(1, *u.string());
        s.step();
        s.reset();
    }
    transaction.commit();
    return SQLITE_OK;
}

int sql_makeAllUUIDTable(sqlite3* db) {
    if (!db) return SQLITE_ERROR;
    exec(db, std::string("DROP TABLE ") + kAllStampsList);
    return exec(db, std::string("CREATE TABLE ") + kAllStampsList + " AS SELECT uuid FROM dbq7n_stamp");
}

int sql_makeAllUUIDArray(sqlite3* db, Array* array) {
    if (!db || !array) return SQLITE_ERROR;
    Statement s(db, "SELECT uuid FROM dbq7n_stamp");
    if (!s) return s.code();
    return appendUuids(s, array);
}

int sql_createIDTable(sqlite3* db, std::string_view table, const Array& uuids) {
    if (!db || !isKnownTable(table)) return SQLITE_ERROR;
    exec(db, "DROP TABLE " + name(table));
    if (int rc = exec(db, "CREATE TABLE " + name(table) + " (uuid TEXT PRIMARY KEY)"); rc != SQLITE_OK)
        return rc;
    Transaction transaction(db);
    Statement s(db, fill(kUuidInsert, {table}));
    if (!s) return s.code();
    for (const Value& u : uuids) {
        if (!u.string()) continue;
        s.bindText(1, *u.string());
        s.step();
        s.reset();
    }
    return transaction.commit();
}

int sql_createDBFileFromArray(const Array& uuids, std::string_view path) {
    sqlite3* db = nullptr;
    const std::string p(path);
    int rc = sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        return rc;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    rc = sql_createStampListTable(db, {}, "stamplist");
    if (rc == SQLITE_OK) {
        Transaction transaction(db);
        Statement s(db, fill(kUuidInsert, {"stamplist"}));
        rc = s ? SQLITE_OK : s.code();
        for (const Value& u : uuids) {
            if (!s || !u.string()) continue;
            s.bindText(1, *u.string());
            rc = s.step();
            s.reset();
        }
        transaction.commit();
    }
    sqlite3_close(db);
    return rc;
}

int sql_createTempTable(sqlite3* db, std::string_view uuidTable, std::string_view tempTable) {
    if (!db || !isKnownTable(uuidTable) || !isKnownTable(tempTable)) return SQLITE_ERROR;
    exec(db, "DROP TABLE " + name(tempTable));
    const std::string u(uuidTable);
    if (int rc =
            exec(db, "CREATE TEMP TABLE " + name(tempTable) + " AS SELECT dbq7n_stamp.* from dbq7n_stamp," +
                         u + " where dbq7n_stamp.uuid = " + u + ".uuid");
        rc != SQLITE_OK)
        return rc;
    return exec(db, fill(kCreateStampIndex11, {tempTable, tempTable}));
}

int sql_makeUUIDArrayFromTableArray(sqlite3* db, const Array& tables, Array* array) {
    if (!db || tables.empty() || !array) return SQLITE_ERROR;
    std::vector<std::string> names;
    for (const Value& t : tables) {
        if (!t.string() || !isKnownTable(*t.string())) return SQLITE_ERROR;
        names.push_back(*t.string());
    }
    if (names.size() == 1) {
        Statement s(db, "SELECT uuid FROM " + names[0]);
        if (!s) return s.code();
        return appendUuids(s, array);
    }
    std::string sql = "SELECT DISTINCT uuid FROM " + names[0];
    for (std::size_t i = 1; i < names.size(); ++i) sql += " UNION SELECT uuid FROM " + names[i];
    Statement s(db, sql);
    if (!s) return s.code();
    int rc;
    std::string last;
    while ((rc = s.step()) == SQLITE_ROW) {
        std::string u = s.text(0);
        if (u.empty() || u == last) continue;
        last = u;
        array->emplace_back(std::move(u));
    }
    return rc;
}

int sql_create_favoritetable(sqlite3* db, std::string_view schema, std::string_view table, bool temporary) {
    if (sql_hasTable(db, schema, table)) return SQLITE_OK;
    const std::string qualified = sql_tablename(schema, table);
    if (!isKnownTable(qualified)) return SQLITE_ERROR;
    return exec(db, fill(kCreateCategoryList, {temporary ? "TEMP" : "", qualified}));
}

int sql_insert_favorite(sqlite3* db, std::string_view listTable, std::string_view tableName,
                        std::string_view title, bool isLeaf) {
    if (!db || !isKnownTable(listTable)) return SQLITE_ERROR;
    Statement s(db, "INSERT INTO " + name(listTable) +
                        " ( table_name, table_title, is_leaf ) \t\t\t\tvalues\t(?,?,?)");
    if (!s) return s.code();
    s.bindText(1, tableName);
    s.bindText(2, title);
    sqlite3_bind_int(s.get(), 3, isLeaf ? 1 : 0);
    return s.step();
}

Array sql_get_favorite(sqlite3* db, std::string_view listTable) {
    Array out;
    if (!db || !isKnownTable(listTable)) return out;
    Statement s(db, "SELECT * from " + name(listTable));
    if (!s) return out;
    while (s.step() == SQLITE_ROW)
        out.emplace_back(Dict{{"table_name", Value(s.text(0))},
                              {"table_title", Value(s.text(1))},
                              {"is_leaf", Value(long(sqlite3_column_int64(s.get(), 2)))}});
    return out;
}

int sql_rename_favorite(sqlite3* db, std::string_view listTable, std::string_view tableName,
                        std::string_view newTitle) {
    if (!db || !isKnownTable(listTable)) return SQLITE_ERROR;
    Statement s(db, "UPDATE " + name(listTable) + " SET table_title=? WHERE table_name=?");
    if (!s) return s.code();
    s.bindText(1, newTitle);
    s.bindText(2, tableName);
    return s.step();
}

int sql_remove_favorite(sqlite3* db, std::string_view listTable, std::string_view schema,
                        std::string_view tableName) {
    if (!db || !isKnownTable(listTable)) return SQLITE_ERROR;
    const std::string del = "DELETE FROM " + name(listTable) + " WHERE table_name=?";
    Statement s(db, del);
    if (!s) return s.code();
    s.bindText(1, tableName);
    int rc = s.step();
    if (rc != SQLITE_DONE) {
        std::printf("%s\nDELETE rc = %d\n", del.c_str(), rc);
        return rc;
    }
    // A name that is not in the list leaves every table alone.
    if (sqlite3_changes(db) == 0) return SQLITE_OK;
    const std::string qualified = sql_tablename(schema, tableName);
    if (!isKnownTable(qualified)) return SQLITE_ERROR;
    const std::string drop = "DROP TABLE " + qualified + ";";
    rc = exec(db, drop);
    if (rc != SQLITE_OK) std::printf("%s\nDROP rc = %d\n", drop.c_str(), rc);
    return rc;
}

int sql_makeSortedUUIDArray(sqlite3* db, std::string_view table, std::string_view key,
                            std::string_view search, short selectType, bool ascend, Array* array) {
    if (!db || !array || !isKnownTable(table)) return SQLITE_ERROR;
    const auto order = orderClause(key, ascend);
    if (!order) return SQLITE_ERROR;
    std::string sql = "SELECT uuid FROM " + name(table);
    std::string where;
    if (selectType >= 0) where = " objType = ?1 ";
    if (!search.empty()) where += (where.empty() ? "" : " AND ") + std::string(kLikeClause);
    if (!where.empty()) sql += " WHERE " + where;
    Statement s(db, sql + *order);
    if (!s) return s.code();
    if (selectType >= 0) sqlite3_bind_int(s.get(), 1, selectType);
    if (!search.empty()) s.bindText(sqlite3_bind_parameter_count(s.get()), containsPattern(search));
    return appendUuids(s, array);
}

int sql_makeSortedUUIDArrayWithFavoriteTable(sqlite3* db, std::string_view category, std::string_view key,
                                             std::string_view search, bool ascend, Array* array) {
    if (!db || !array || !isKnownTable(category)) return SQLITE_ERROR;
    const auto order = orderClause(key, ascend);
    if (!order) return SQLITE_ERROR;
    std::string sql;
    if (key.empty() && search.empty())
        sql = "SELECT uuid FROM " + name(category) + *order;
    else
        sql = "SELECT uuid FROM dbq7n_stamp WHERE uuid in (SELECT uuid FROM " + name(category) + ")" +
              (search.empty() ? std::string() : " AND" + std::string(kLikeClause)) + *order;
    Statement s(db, sql);
    if (!s) return s.code();
    if (!search.empty()) s.bindText(1, containsPattern(search));
    return appendUuids(s, array);
}

int sql_makeSortedStampArray(sqlite3* db, std::string_view category, std::string_view tempTable,
                             std::string_view key, std::string_view search, bool ascend, Array* array,
                             bool digest) {
    if (!db || !array || !isKnownTable(category)) return SQLITE_ERROR;
    if (!tempTable.empty() && !isKnownTable(tempTable)) return SQLITE_ERROR;
    const auto order = orderClause(key, ascend, tempTable.empty());
    if (!order) return SQLITE_ERROR;
    const std::string columns = digest ? "uuid,stampName,M_Day" : "*";
    const std::string source = tempTable.empty() ? std::string(" dbq7n_stamp ")
                                                 : " (SELECT " + columns + " FROM " + name(tempTable) +
                                                       " UNION ALL SELECT " + columns + " FROM dbq7n_stamp) ";
    std::string sql = "SELECT " + columns + " FROM " + source + " WHERE uuid in (SELECT uuid FROM " +
                      name(category) + ") " +
                      (search.empty() ? std::string() : " AND" + std::string(kLikeClause)) + *order;
    if (search.empty()) return sql_pickup_stamps(db, sql, array, digest, false);
    // The search text is bound: the rows are read here as sql_pickup_stamps reads them.
    Statement s(db, sql);
    if (!s) {
        std::printf("%s\n", sqlite3_errmsg(db));
        return s.code();
    }
    s.bindText(1, containsPattern(search));
    int rc;
    for (;;) {
        Dict record;
        rc = stampStepCode(sql_pickup_stamp(s.get(), record, digest, false));
        if (rc != SQLITE_ROW) break;
        array->emplace_back(std::move(record));
    }
    return rc;
}

int sql_makeSortedUnusedUUIDArray(sqlite3* db, const Array& categories, std::string_view key,
                                  std::string_view search, bool ascend, Array* array) {
    if (!db || !array) return SQLITE_ERROR;
    const auto order = orderClause(key, ascend);
    if (!order) return SQLITE_ERROR;
    std::string unions;
    for (const Value& c : categories) {
        const std::string t = c.dict() ? textOfRecord(*c.dict(), "table_name") : std::string();
        if (!isKnownTable(t)) return SQLITE_ERROR;
        if (!unions.empty()) unions += " UNION ";
        unions += "SELECT uuid FROM " + t + " WHERE dbq7n_stamp.uuid = " + t + ".uuid";
    }
    std::string sql = "SELECT uuid FROM dbq7n_stamp";
    std::string where;
    if (!unions.empty()) where = " NOT EXISTS (" + unions + ")";
    if (!search.empty()) where += (where.empty() ? "" : " AND") + std::string(kLikeClause);
    if (!where.empty()) sql += " WHERE" + where;
    Statement s(db, sql + *order);
    if (!s) return s.code();
    if (!search.empty()) s.bindText(1, containsPattern(search));
    return appendUuids(s, array);
}

namespace {

// The one column the statement answers for each key in turn, empty for a key that is no text or
// finds no row; the statement is prepared once for every key.
Array lookUpEach(sqlite3* db, const char* sql, const Array& keys) {
    Array out;
    Statement s(db, sql);
    if (!s) return out;
    for (const Value& key : keys) {
        std::string found;
        if (key.string()) {
            s.bindText(1, *key.string());
            if (s.step() == SQLITE_ROW) found = s.text(0);
            s.reset();
        }
        out.emplace_back(std::move(found));
    }
    return out;
}

} // namespace

Array sql_uuidArrayFromStampName(sqlite3* db, const Array& names) {
    return lookUpEach(db, "SELECT uuid from dbq7n_stamp where stampName=?", names);
}

Array sql_StampNameArrayFromuuidArray(sqlite3* db, const Array& uuids) {
    return lookUpEach(db, "SELECT stampName from dbq7n_stamp where uuid=?", uuids);
}

std::optional<std::string> sql_uuidFromStampName(sqlite3* db, std::string_view category,
                                                 std::string_view stampName) {
    if (!isKnownTable(category)) return std::nullopt;
    Statement s(db, "SELECT uuid FROM dbq7n_stamp WHERE uuid IN (SELECT uuid FROM " + name(category) +
                        ") AND stampName = ?");
    if (!s) return std::nullopt;
    s.bindText(1, stampName);
    if (s.step() != SQLITE_ROW) return std::nullopt;
    return s.text(0);
}

int sql_LatestStampDate(sqlite3* db, std::string_view category, std::optional<q7n::plist::Date>& date) {
    date.reset();
    if (!db || !isKnownTable(category)) return SQLITE_ERROR;
    Statement s(db,
                "SELECT MAX(M_Day) FROM dbq7n_stamp WHERE uuid IN (SELECT uuid FROM " + name(category) + ")");
    if (!s) return s.code();
    const int rc = s.step();
    if (rc != SQLITE_ROW) return rc;
    date = q7n::plist::Date{sqlite3_column_double(s.get(), 0) - kUnixTo2001};
    return SQLITE_OK;
}
