// The comparison of program stamps with a category and the status table.
#include "database/stamp_compare.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "database/sql_support.h"
#include "database/stamp_schema.h"
#include "database/stamp_store.h"
#include "platform/log/debug_log.h"
#include "platform/system/keyed_archive.h"

using namespace q7n::db;
using q7n::plist::Array;
using q7n::plist::Dict;
using q7n::plist::Value;

namespace {

const char* const kStatusInsert =
    "INSERT INTO %s (  uuid, stampName, packuuids, status )\t\t\t\tvalues   (?,?,?,?)";

// What the comparison needs of a category row: its identity, name, time and pack archive.
struct DbRow {
    std::string uuid, stampName;
    double day = 0;
    std::vector<std::uint8_t> packs;
};

std::optional<DbRow> readRow(Statement& s) {
    if (s.step() != SQLITE_ROW) {
        s.reset();
        return std::nullopt;
    }
    DbRow r{s.text(0), s.text(1), sqlite3_column_double(s.get(), 2), {}};
    const auto* b = static_cast<const std::uint8_t*>(sqlite3_column_blob(s.get(), 3));
    if (b) r.packs.assign(b, b + sqlite3_column_bytes(s.get(), 3));
    s.reset();
    return r;
}

int insertStatus(Statement& s, std::string_view uuid, std::string_view stampName,
                 const std::vector<std::uint8_t>& packs, int status) {
    s.bindText(1, uuid);
    s.bindText(2, stampName);
    s.bindBlob(3, packs.data(), packs.size());
    sqlite3_bind_int(s.get(), 4, status);
    const int rc = s.step();
    s.reset();
    return rc;
}

std::optional<Array> membersOf(sqlite3_stmt* s, int column) {
    const auto* b = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, column));
    const int n = sqlite3_column_bytes(s, column);
    if (!b || n <= 0) return std::nullopt;
    auto v = q7n::keyed::unarchive(std::span<const std::uint8_t>(b, std::size_t(n)));
    if (!v || !v->array()) return std::nullopt;
    return *v->array();
}

} // namespace

int sql_StatustableInsert(sqlite3_stmt* statement, const Dict& record, int status) {
    const std::string uuid = uuidOfRecord(record), stampName = textOfRecord(record, "stampName");
    const auto packs = packArchiveOfRecord(record);
    sqlite3_bind_text(statement, 1, uuid.data(), int(uuid.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, stampName.data(), int(stampName.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(statement, 3, packs.data(), int(packs.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(statement, 4, status);
    const int rc = stampStepCode(sqlite3_step(statement));
    sqlite3_reset(statement);
    return rc;
}

int sql_create_clientStatusTable(sqlite3* db, std::string_view table, bool temporary) {
    if (!isKnownTable(table)) return SQLITE_ERROR;
    exec(db, "DROP TABLE " + name(table));
    return exec(db, fill(kCreateStatusTable, {temporary ? "TEMP" : "", table}));
}

int sql_createStatusTableFromStampTable(sqlite3* db, std::string_view uuidTable,
                                        std::string_view statusTable) {
    if (!isKnownTable(uuidTable)) return SQLITE_ERROR;
    if (int rc = sql_create_clientStatusTable(db, statusTable, true); rc != SQLITE_OK) return rc;
    const std::string u(uuidTable);
    return exec(db, "INSERT INTO " + name(statusTable) +
                        "(uuid, stampName, packuuids) SELECT dbq7n_stamp.uuid,dbq7n_stamp.stampName,"
                        "dbq7n_stamp.packuuids FROM dbq7n_stamp," +
                        u + " WHERE dbq7n_stamp.uuid=" + u + ".uuid");
}

int sql_createComparedTable(sqlite3* db, std::string_view category, Array* records,
                            std::string_view statusTable, bool existOnly) {
    if (!records) return SQLITE_ERROR;
    if (!db || !isKnownTable(category) || !isKnownTable(statusTable)) return SQLITE_ERROR;
    std::int32_t version = kFormatFirst;
    sql_getDBVersion(db, version);
    exec(db, "DROP TABLE " + name(statusTable));
    exec(db, std::string("DROP TABLE ") + kWaitingTable);
    if (int rc = sql_create_stamptable(db, kWaitingTable, true, version); rc != SQLITE_OK) return rc;
    exec(db, std::string("DROP TABLE ") + kCompareTable);
    if (int rc = exec(db, std::string("CREATE TEMP TABLE ") + kCompareTable + " AS SELECT uuid FROM " +
                              name(category));
        rc != SQLITE_OK)
        return rc;
    // Every matched uuid is deleted from it one by one: without an index each deletion reads the
    // whole category.
    exec(db, std::string("CREATE INDEX ") + kCompareTable + "_idx ON " + kCompareTable + "(uuid)");
    if (int rc = sql_create_clientStatusTable(db, statusTable, true); rc != SQLITE_OK) return rc;

    Statement status(db, fill(kStatusInsert, {statusTable}));
    Statement waiting(db, std::string("INSERT INTO ") + kWaitingTable +
                              (version == kFormatCandidacy ? " values   (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"
                                                           : " values   (?,?,?,?,?,?,?,?,?,?,?)"));
    const std::string inCategory =
        "SELECT uuid,stampName,M_Day,packuuids FROM dbq7n_stamp WHERE uuid IN (SELECT uuid FROM " +
        name(category) + ")";
    Statement byUuid(db, inCategory + " AND uuid=?");
    Statement byName(db, inCategory + " AND stampName = ?");
    for (Statement* s : {&status, &waiting, &byUuid, &byName})
        if (!*s) return s->code();

    std::vector<std::string> matched;
    std::vector<const Dict*> newStamps;
    {
        Transaction transaction(db);
        for (Value& v : *records) {
            Dict* r = v.dict();
            if (!r) continue;
            int code = 0;
            std::optional<DbRow> fromDb;
            std::string uuid = uuidOfRecord(*r);
            const std::string stampName = textOfRecord(*r, "stampName");
            const double day = unixDayOfRecord(*r);
            auto renew = [&] { (*r)["uuid"] = Value(sql_createUUIDString("")); };
            if (uuid.empty()) {
                renew();
                code = 1;
            } else if (const auto it = r->find("noSync");
                       it != r->end() && it->second.number().value_or(0) != 0) {
                code = 5;
            } else {
                byUuid.bindText(1, uuid);
                const auto row = readRow(byUuid);
                if (!row) {
                    newStamps.push_back(r);
                    code = 1;
                } else {
                    matched.push_back(row->uuid);
                    if (objTypeOfRecord(*r) == 6) continue;
                    if (row->stampName == stampName) {
                        if (day > row->day) {
                            code = 2;
                        } else if (day < row->day) {
                            code = 4;
                            fromDb = row;
                        }
                    } else {
                        byName.bindText(1, stampName);
                        if (const auto same = readRow(byName)) {
                            (*r)["uuid"] = Value(same->uuid);
                            matched.push_back(same->uuid);
                            if (day > same->day) {
                                code = 2;
                            } else {
                                code = 4;
                                fromDb = same;
                            }
                        } else {
                            renew();
                            code = 1;
                        }
                    }
                }
            }
            if (code == 0) continue;
            if (fromDb)
                insertStatus(status, fromDb->uuid, fromDb->stampName, fromDb->packs, code);
            else
                sql_StatustableInsert(status.get(), *r, code);
            if (code == 1 || code == 2 || code == 5) {
                sql_insert_DictStamp_step(waiting.get(), *r);
                sqlite3_reset(waiting.get());
                sqlite3_clear_bindings(waiting.get());
            }
        }
        Statement unmatch(db, std::string("DELETE FROM ") + kCompareTable + " WHERE uuid=?");
        for (const std::string& u : matched) {
            unmatch.bindText(1, u);
            unmatch.step();
            unmatch.reset();
        }
        transaction.commit();
    }

    int result = SQLITE_OK;
    const std::string dbOnly =
        "INSERT OR IGNORE INTO " + name(statusTable) +
        " (uuid, stampName, packuuids, status)SELECT uuid,stampName,packuuids,3 FROM dbq7n_stamp ";
    if (!existOnly) {
        // A noSync stamp keeps its uuid in the work table and its own row: the database row of
        // the same uuid is left out instead of failing every other.
        Transaction transaction(db);
        result = exec(db, dbOnly + "WHERE uuid IN (SELECT uuid FROM " + kCompareTable + ");");
        transaction.commit();
    } else {
        Transaction transaction(db);
        Statement sameName(
            db, dbOnly + "WHERE uuid IN (SELECT uuid FROM dbq7n_stamp WHERE uuid in (SELECT uuid FROM " +
                    name(category) + ") AND stampName = ?1 AND uuid != ?2);");
        result = sameName.code();
        if (sameName)
            for (const Dict* r : newStamps) {
                sameName.bindText(1, textOfRecord(*r, "stampName"));
                sameName.bindText(2, uuidOfRecord(*r));
                sameName.step();
                sameName.reset();
            }
        Array members;
        const int collected = sql_packUpdateUUIDArray(db, statusTable, category, members, true, true);
        std::vector<std::string> own;
        for (const Value& v : *records)
            if (v.dict()) own.push_back(uuidOfRecord(*v.dict()));
        if (members.empty()) {
            result = collected;
        } else {
            Statement member(db, dbOnly + "WHERE uuid = ?;");
            result = member.code();
            if (member)
                for (const Value& m : members) {
                    if (!m.string() || std::find(own.begin(), own.end(), *m.string()) != own.end()) continue;
                    member.bindText(1, *m.string());
                    member.step();
                    member.reset();
                }
        }
        transaction.commit();
    }
    exec(db, std::string("DROP TABLE ") + kCompareTable);
    return result;
}

int sql_pickupStatus(sqlite3* db, std::string_view uuid, int& status) {
    status = 0;
    Statement s(db, "SELECT status FROM statusIDTable WHERE uuid=?");
    if (!s) return s.code();
    s.bindText(1, uuid);
    const int rc = s.step();
    if (rc == SQLITE_ROW) status = sqlite3_column_int(s.get(), 0);
    return rc;
}

long sql_statusTableCount(sqlite3* db, int status) {
    Statement s(db, "SELECT count(*) from statusIDTable WHERE status = ?");
    if (!s) return 0;
    sqlite3_bind_int(s.get(), 1, status);
    if (s.step() != SQLITE_ROW) return 0;
    return long(sqlite3_column_int64(s.get(), 0));
}

bool sql_checkStatus(sqlite3* db, int status) {
    return sql_statusTableCount(db, status) > 0;
}

std::set<std::size_t> sql_selectionFromUUIDArray(sqlite3* db, const Array& uuids,
                                                 std::string_view statusTable, int mode, int mode2) {
    std::set<std::size_t> out;
    if (!isKnownTable(statusTable)) return out;
    Statement s(db, "SELECT status FROM " + name(statusTable) + " where uuid = ?");
    if (!s) return out;
    for (std::size_t i = 0; i < uuids.size(); ++i) {
        if (!uuids[i].string()) continue;
        s.bindText(1, *uuids[i].string());
        if (s.step() == SQLITE_ROW) {
            const int st = sqlite3_column_int(s.get(), 0);
            if (st == mode || (mode2 >= 0 && st == mode2)) out.insert(i);
        }
        s.reset();
    }
    return out;
}

int sql_DBupdateFromStatusTbl(sqlite3* db, Array* uuids) {
    Array list;
    {
        Statement s(db, "SELECT uuid FROM statusIDTable WHERE status = 2 OR status = 1");
        if (!s) return s.code();
        while (s.step() == SQLITE_ROW) list.emplace_back(s.text(0));
    }
    Transaction transaction(db);
    if (transaction.code() != SQLITE_OK) return transaction.code();
    Statement del(db, "DELETE FROM dbq7n_stamp WHERE uuid = ?");
    Statement ins(db,
                  std::string("INSERT INTO dbq7n_stamp SELECT * FROM ") + kWaitingTable + " WHERE uuid = ?");
    if (!del) return del.code();
    if (!ins) return ins.code();
    int rc = SQLITE_DONE;
    for (const Value& u : list) {
        del.bindText(1, *u.string());
        if (const int d = del.step(); d != SQLITE_DONE) return d;
        del.reset();
        ins.bindText(1, *u.string());
        rc = ins.step();
        // Rolled back: no row goes without its replacement (a missing copy inserts nothing).
        if (rc != SQLITE_DONE) return rc;
        if (sqlite3_changes(db) != 1) return SQLITE_ERROR;
        ins.reset();
    }
    if (const int c = transaction.commit(); c != SQLITE_OK) return c;
    if (uuids) *uuids = std::move(list);
    return rc;
}

int sql_AppUpdateArrayFromStatusTbl(sqlite3* db, Array* array, bool includeNewDB) {
    if (!array) return SQLITE_ERROR;
    Statement s(db, std::string("SELECT uuid, status FROM statusIDTable WHERE status=3 OR status=4") +
                        (includeNewDB ? " OR status=1" : ""));
    if (!s) return s.code();
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) array->emplace_back(s.text(0));
    return rc;
}

int sql_updateStampListFromStatusTbl(sqlite3* db, std::string_view category) {
    if (!isKnownTable(category)) return SQLITE_ERROR;
    if (int rc = exec(db, "INSERT INTO " + name(category) +
                              " SELECT uuid FROM statusIDTable WHERE status = 1 OR status = 6");
        rc != SQLITE_OK)
        return rc;
    Array repairs;
    {
        Statement s(db, "SELECT uuid FROM statusIDTable WHERE status = 2");
        while (s && s.step() == SQLITE_ROW) repairs.emplace_back(s.text(0));
    }
    Transaction transaction(db);
    Statement ins(db, "INSERT INTO " + name(category) + "\t(uuid)\tvalues\t(?)");
    if (!ins) return SQLITE_OK;
    for (const Value& u : repairs) {
        ins.bindText(1, *u.string());
        if (ins.step() == SQLITE_DONE)
            DebugPrintfWithTime("[DB] %s:repair! add to category uuid = '%s'",
                                "sql_updateStampListFromStatusTbl", u.string()->c_str());
        ins.reset();
    }
    transaction.commit();
    return SQLITE_OK;
}

Array sql_readActionUUIDArrayUpdate(sqlite3* db, std::string_view category, const Array& uuids) {
    Array out;
    Statement st(db, "SELECT status, stampName FROM statusIDTable WHERE uuid=?");
    if (!st || !isKnownTable(category)) return out;
    Statement byName(db, "SELECT uuid FROM dbq7n_stamp WHERE uuid IN (SELECT uuid FROM " + name(category) +
                             ") AND stampName = ?");
    for (const Value& u : uuids) {
        if (!u.string()) continue;
        st.bindText(1, *u.string());
        if (st.step() == SQLITE_ROW) {
            const int code = sqlite3_column_int(st.get(), 0);
            if (code != 1) {
                out.push_back(u);
            } else if (const std::string n = st.text(1); !n.empty() && byName) {
                byName.bindText(1, n);
                if (byName.step() == SQLITE_ROW) out.emplace_back(byName.text(0));
                byName.reset();
            }
        }
        st.reset();
    }
    return out;
}

std::optional<Array> sql_pickup_pack_uuids(sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_ROW) return std::nullopt;
    return membersOf(statement, 0);
}

int sql_packUpdateUUIDArray(sqlite3* db, std::string_view sourceTable, std::string_view checkTable,
                            Array& uuids, bool targetAll, bool childOnly) {
    if (!isKnownTable(sourceTable) || !isKnownTable(checkTable)) return SQLITE_ERROR;
    std::vector<std::string> gathered;
    auto addMembers = [&](const Array& members) {
        for (const Value& m : members)
            if (m.string()) gathered.push_back(*m.string());
    };
    if (targetAll) {
        Statement s(db, "SELECT packuuids FROM " + name(sourceTable));
        if (!s) return s.code();
        while (auto members = sql_pickup_pack_uuids(s.get())) addMembers(*members);
    } else {
        Statement s(db, "SELECT packuuids FROM " + name(sourceTable) + " WHERE uuid=?");
        if (!s) return s.code();
        for (const Value& u : uuids) {
            if (!u.string()) continue;
            if (!childOnly) gathered.push_back(*u.string());
            s.bindText(1, *u.string());
            if (s.step() == SQLITE_ROW)
                if (auto members = membersOf(s.get(), 0)) addMembers(*members);
            s.reset();
        }
    }
    int rc = SQLITE_OK;
    std::vector<std::string> kept;
    if (!gathered.empty()) {
        Statement exists(db, "SELECT uuid FROM " + name(checkTable) + " WHERE uuid=?");
        if (!exists) return exists.code();
        for (const std::string& g : gathered) {
            exists.bindText(1, g);
            rc = exists.step();
            if (rc == SQLITE_ROW) kept.push_back(g);
            exists.reset();
        }
        if (kept.size() < gathered.size())
            DebugPrintfWithTime("[DB] %s:ignore uuid found. count = %d", "sql_packUpdateUUIDArray",
                                int(gathered.size() - kept.size()));
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    uuids.clear();
    for (std::string& k : kept) uuids.emplace_back(std::move(k));
    return rc;
}
