// Duplicate names, pack members and packed uuid texts.
#include "database/stamp_duplicates.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "database/sql_support.h"
#include "database/stamp_lists.h"
#include "database/stamp_schema.h"
#include "database/stamp_store.h"
#include "platform/system/keyed_archive.h"

using namespace q7n::db;
using q7n::plist::Array;
using q7n::plist::Dict;
using q7n::plist::Value;

namespace {

constexpr std::size_t kPackedEntry = 33;
constexpr const char* kDupTable = "makedupstamptemptable";

Dict fullRow(Statement& s) {
    Dict record;
    sql_pickup_stamp(s.get(), record, false, false);
    s.reset();
    return record;
}

} // namespace

int sql_makeDupStampArray(sqlite3* db, Array& uuids, std::string_view category, Dict& pairs) {
    if (!db || uuids.empty() || !isKnownTable(category)) return SQLITE_OK;
    const std::string cat(category);
    {
        Statement in(db, "SELECT uuid FROM " + cat + " WHERE uuid = ?");
        if (!in) return in.code();
        Array rest;
        for (const Value& u : uuids) {
            if (!u.string()) continue;
            in.bindText(1, *u.string());
            const bool listed = in.step() == SQLITE_ROW;
            in.reset();
            if (!listed) rest.push_back(u);
        }
        uuids = std::move(rest);
    }
    if (uuids.empty()) return SQLITE_OK;
    Statement nameOf(db, "SELECT stampName FROM dbq7n_stamp WHERE uuid = ?");
    Statement byName(db, "SELECT * FROM dbq7n_stamp WHERE uuid in (SELECT uuid FROM " + cat +
                             ") AND stampName = ?");
    Statement byUuid(db, "SELECT * FROM dbq7n_stamp WHERE uuid = ?");
    for (Statement* s : {&nameOf, &byName, &byUuid})
        if (!*s) return s->code();
    Array dbStamps, appStamps, noted;
    for (const Value& u : uuids) {
        nameOf.bindText(1, *u.string());
        if (nameOf.step() != SQLITE_ROW) {
            nameOf.reset();
            continue;
        }
        const std::string n = nameOf.text(0);
        nameOf.reset();
        byName.bindText(1, n);
        Dict found = fullRow(byName);
        if (found.empty()) continue;
        noted.push_back(u);
        dbStamps.emplace_back(std::move(found));
    }
    for (const Value& u : noted) {
        byUuid.bindText(1, *u.string());
        appStamps.emplace_back(fullRow(byUuid));
    }
    pairs["dbStamps"] = Value(std::move(dbStamps));
    pairs["appStamps"] = Value(std::move(appStamps));
    return SQLITE_OK;
}

Array sql_makeDupStampNameArray(sqlite3* db, const Array& uuids) {
    Array out;
    if (!db || uuids.empty()) return out;
    exec(db, std::string("DROP TABLE ") + kDupTable);
    long count = 0;
    sql_appendUUIDArray(db, {}, kDupTable, uuids, count);
    {
        Statement s(db, std::string("SELECT stampName FROM dbq7n_stamp WHERE uuid IN (SELECT uuid FROM ") +
                            kDupTable + ") GROUP BY stampName HAVING COUNT(*) > 1");
        while (s && s.step() == SQLITE_ROW) out.emplace_back(s.text(0));
    }
    exec(db, std::string("DROP TABLE ") + kDupTable);
    return out;
}

int sql_checkNameDuplicate(sqlite3* db, const Array& uuids, std::string* name) {
    if (!db || uuids.empty()) return 1;
    if (!name) return 0;
    Statement s(db, "SELECT stampName FROM dbq7n_stamp WHERE uuid = ?");
    if (!s) return s.code();
    std::vector<std::string> names;
    for (const Value& u : uuids) {
        if (!u.string()) continue;
        s.bindText(1, *u.string());
        if (s.step() == SQLITE_ROW) names.push_back(s.text(0));
        s.reset();
    }
    std::sort(names.begin(), names.end());
    const auto it = std::adjacent_find(names.begin(), names.end());
    if (it == names.end()) return 0;
    *name = *it;
    return 1;
}

Array sql_foundDupStampsInPacks(sqlite3* db, std::string_view category, const Array& records) {
    Array out;
    if (!db || records.empty() || !isKnownTable(category)) return out;
    struct Pack {
        Array uuids;
        std::string name;
        Array names;
    };
    std::vector<Pack> packs;
    {
        Statement s(
            db, "SELECT packuuids,stampName FROM dbq7n_stamp WHERE objType = " + std::to_string(kPackKind) +
                    " AND uuid IN (SELECT uuid FROM " + std::string(category) + ")");
        while (s && s.step() == SQLITE_ROW) {
            const auto* b = static_cast<const std::uint8_t*>(sqlite3_column_blob(s.get(), 0));
            const int n = sqlite3_column_bytes(s.get(), 0);
            auto v = b && n > 0 ? q7n::keyed::unarchive(std::span<const std::uint8_t>(b, std::size_t(n)))
                                : std::nullopt;
            if (!v || !v->array()) break;
            packs.push_back({*v->array(), s.text(1), {}});
        }
    }
    for (Pack& p : packs) p.names = sql_StampNameArrayFromuuidArray(db, p.uuids);
    for (const Value& v : records) {
        if (!v.dict()) continue;
        const std::string n = textOfRecord(*v.dict(), "stampName"), u = uuidOfRecord(*v.dict());
        for (const Pack& p : packs)
            for (std::size_t i = 0; i < p.names.size() && i < p.uuids.size(); ++i)
                if (p.names[i].string() && *p.names[i].string() == n)
                    out.emplace_back(Dict{{"stampName", Value(n)},
                                          {"stampuuid", Value(u)},
                                          {"dupPackName", Value(p.name)},
                                          {"dupuuid", p.uuids[i]}});
    }
    return out;
}

Array sql_validatePack(sqlite3* db, const Array& uuids) {
    Array out;
    Statement pack(db,
                   "SELECT packuuids FROM dbq7n_stamp WHERE uuid=? AND objType=" + std::to_string(kPackKind));
    Statement exists(db, "SELECT uuid FROM dbq7n_stamp WHERE uuid=?");
    if (!pack || !exists) return out;
    for (const Value& u : uuids) {
        if (!u.string()) continue;
        pack.bindText(1, *u.string());
        if (pack.step() == SQLITE_ROW) {
            const auto* b = static_cast<const std::uint8_t*>(sqlite3_column_blob(pack.get(), 0));
            const int n = sqlite3_column_bytes(pack.get(), 0);
            auto v = b && n > 0 ? q7n::keyed::unarchive(std::span<const std::uint8_t>(b, std::size_t(n)))
                                : std::nullopt;
            if (v && v->array() && v->array()->size() == 1 && v->array()->front().string()) {
                exists.bindText(1, *v->array()->front().string());
                if (exists.step() != SQLITE_ROW) out.push_back(u);
                exists.reset();
            }
        }
        pack.reset();
    }
    return out;
}

std::vector<char> sql_makePackuuidStr(const Array& uuids) {
    std::vector<char> block(std::max<std::size_t>(1024, kPackedEntry * (uuids.size() + 1)), 0);
    std::size_t at = 0;
    for (const Value& u : uuids) {
        if (!u.string()) continue;
        std::memcpy(block.data() + at, u.string()->data(), std::min<std::size_t>(32, u.string()->size()));
        at += kPackedEntry;
    }
    return block;
}

Array sql_makePackuuidArray(const char* text) {
    Array out;
    if (!text) return out;
    for (const char* p = text; *p; p += kPackedEntry) out.emplace_back(std::string(p, strnlen(p, 32)));
    return out;
}
