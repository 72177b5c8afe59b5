// Candidacy columns and the candidacy cache.
#include "database/stamp_candidacy.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "database/candidacy_cache.h"
#include "database/sql_support.h"
#include "database/stamp_schema.h"
#include "database/stamp_store.h"
#include "imaging/sharedmem/sharemem.h"
#include "platform/log/debug_log.h"

using namespace q7n::db;
using q7n::plist::Array;
using q7n::plist::Dict;
using q7n::plist::Value;

std::atomic<bool> DBThread_CancelCreateCandidacyCache{false};

namespace {

constexpr const char* kCandidacyKinds =
    "objType >= 0 and objType <= 5 or objType == 14 or objType == 16 or objType == 17";

long numberOf(const Dict& d, const char* key) {
    const auto it = d.find(key);
    if (it == d.end()) return 0;
    const auto n = it->second.number();
    return n ? long(*n) : 0;
}

} // namespace

int sql_uuidArrayFromCandidacyType(sqlite3* db, Array* array) {
    if (!db || !array) return SQLITE_ERROR;
    Statement s(db, std::string("SELECT uuid from dbq7n_stamp where ") + kCandidacyKinds);
    if (!s) return s.code();
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) array->emplace_back(s.text(0));
    return rc;
}

int sql_updateCandidacy_FromsStampArray(sqlite3* db, std::string_view table, const Array& records) {
    if (!db || records.empty()) return SQLITE_ERROR;
    if (!isKnownTable(table)) return SQLITE_ERROR;
    Statement s(db, "UPDATE " + std::string(table) +
                        " set width = ?2 , height = ?3 , candidacy = ?4 where uuid = ?1");
    if (!s) return s.code();
    int rc = SQLITE_OK;
    for (const Value& v : records) {
        const Dict* r = v.dict();
        if (!r) continue;
        const auto it = r->find("candidacy");
        if (it == r->end() || !it->second.data()) continue;
        s.bindText(1, uuidOfRecord(*r));
        sqlite3_bind_int64(s.get(), 2, numberOf(*r, "candidacy_width"));
        sqlite3_bind_int64(s.get(), 3, numberOf(*r, "candidacy_height"));
        s.bindBlob(4, it->second.data()->bytes.data(), it->second.data()->bytes.size());
        rc = s.step();
        if (rc != SQLITE_DONE)
            DebugPrintfWithTime("%s:step error = %d\n", "sql_updateCandidacy_FromsStampArray", rc);
        s.reset();
    }
    return rc;
}

int sql_pickupCandidacyStamps(sqlite3* db, std::string_view table, double width, double height, int limit,
                              Array* array, bool digest) {
    if (!db || table.empty() || !array) return SQLITE_ERROR;
    if (!isKnownTable(table)) return SQLITE_ERROR;
    auto lower = [&](double side) {
        const long v = long(std::trunc(side - limit));
        return v < 0 ? 1L : v;
    };
    const long wmin = lower(width), hmin = lower(height);
    const long wmax = long(std::trunc(width + limit)), hmax = long(std::trunc(height + limit));
    auto n = [](long v) { return std::to_string(v); };
    const std::string sql = "SELECT uuid,stampName,M_Day,minImage,width,height,candidacy FROM " +
                            std::string(table) + " WHERE width BETWEEN " + n(wmin) + " and " + n(wmax) +
                            " AND height BETWEEN " + n(hmin) + " AND " + n(hmax) + " OR width BETWEEN " +
                            n(hmin) + " and " + n(hmax) + " AND height BETWEEN " + n(wmin) + " AND " +
                            n(wmax) + " ";
    if (digest) return sql_pickup_stamps(db, sql, array, true, true);
    // Full records need every column.
    const std::string full = "SELECT * FROM " + std::string(table) + sql.substr(sql.find(" WHERE"));
    return sql_pickup_stamps(db, full, array, false, false);
}

int sql_CreateCandidacyArray(sqlite3* db) {
    Statement s(db, std::string("SELECT uuid,candidacy from dbq7n_stamp where ") + kCandidacyKinds);
    if (!s) return s.code();
    std::vector<std::vector<std::uint8_t>> blocks;
    std::int64_t recordSize = 0, count = 0;
    std::size_t valueSize = 0;
    int rc;
    bool cancelled = false;
    while ((rc = s.step()) == SQLITE_ROW) {
        const std::string uuid = s.text(0);
        const auto* value = static_cast<const std::uint8_t*>(sqlite3_column_blob(s.get(), 1));
        const auto size = std::size_t(sqlite3_column_bytes(s.get(), 1));
        if (!value || size == 0) {
            DebugPrintfWithTime("[DB] %s:no candidacy uuid = %s", "sql_CreateCandidacyArray", uuid.c_str());
        } else if (recordSize != 0 && size != valueSize) {
            DebugPrintfWithTime("[DB] %s:candidacy size %zu, not %zu uuid = %s", "sql_CreateCandidacyArray",
                                size, valueSize, uuid.c_str());
        } else if (uuid.size() >= kCandidacyUuidField) {
            DebugPrintfWithTime("[DB] %s:uuid too long = %s", "sql_CreateCandidacyArray", uuid.c_str());
        } else {
            if (recordSize == 0) {
                valueSize = size;
                recordSize = candidacyRecordSize(size);
            }
            const std::size_t at = std::size_t(count) % kCandidacyBlockRecords;
            if (at == 0) blocks.emplace_back(std::size_t(recordSize) * kCandidacyBlockRecords, 0);
            std::uint8_t* r = blocks.back().data() + at * std::size_t(recordSize);
            std::memcpy(r, uuid.data(), uuid.size());
            std::memcpy(r + kCandidacyUuidField, value, size);
            ++count;
        }
        if (DBThread_CancelCreateCandidacyCache.load()) {
            cancelled = true;
            break;
        }
    }
    sharemem_unlink(kCandidacyCacheName);
    if (cancelled) return SQLITE_ROW;
    const auto total = std::uint64_t(count * recordSize) + kCandidacyHeaderSize;
    if (sharemem_create(kCandidacyCacheName, total) != 0) return rc;
    auto* segment = static_cast<std::uint8_t*>(sharemem_map(kCandidacyCacheName, total));
    if (!segment) {
        sharemem_unlink(kCandidacyCacheName);
        return rc;
    }
    writeLittle64(segment, count);
    writeLittle64(segment + 8, recordSize);
    std::uint8_t* out = segment + kCandidacyHeaderSize;
    std::int64_t left = count;
    for (const auto& block : blocks) {
        const std::int64_t n = std::min<std::int64_t>(left, std::int64_t(kCandidacyBlockRecords));
        std::memcpy(out, block.data(), std::size_t(n * recordSize));
        out += std::size_t(n * recordSize);
        left -= n;
    }
    sharemem_unmap(segment, total);
    return rc;
}
