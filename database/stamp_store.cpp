// Reading stamp rows into records and writing records into rows.
#include "database/stamp_store.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "database/sql_support.h"
#include "database/stamp_schema.h"
#include "files/stamp_dictionary.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/log/debug_log.h"
#include "platform/system/keyed_archive.h"

using namespace q7n::db;
using q7n::plist::Array;
using q7n::plist::Dict;
using q7n::plist::Value;

namespace {

// The TIFF form of a record's picture: an image value carries it already; data (the stamp
// dictionary's PNG) is decoded and encoded anew. Throws when the picture cannot be turned.
std::vector<std::uint8_t> tiffOfPicture(const Value& picture) {
    if (const auto* image = picture.image()) return image->tiff;
    const auto* data = picture.data();
    if (!data) throw std::runtime_error("no picture data");
    if (data->bytes.empty()) return {};
    const auto image = NSImage::imageWithData(data->bytes);
    if (!image) throw std::runtime_error("undecodable picture");
    auto tiff = image->TIFFRepresentation();
    if (!tiff) throw std::runtime_error("no TIFF form");
    return std::move(*tiff);
}

long numberIn(const Dict& d, const char* key) {
    const auto it = d.find(key);
    if (it == d.end()) return 0;
    const auto n = it->second.number();
    return n ? long(*n) : 0;
}

const Dict* objsOf(const Dict& record) {
    const auto it = record.find("OBJS");
    return it == record.end() ? nullptr : it->second.dict();
}

} // namespace

namespace q7n::db {

std::string textOfRecord(const Dict& record, std::string_view key) {
    const auto it = record.find(key);
    if (it == record.end() || !it->second.string()) return {};
    return *it->second.string();
}

std::string uuidOfRecord(const Dict& record) {
    return textOfRecord(record, "uuid");
}

double unixDayOfRecord(const Dict& record) {
    const auto it = record.find("M_Day");
    if (it == record.end() || !it->second.date()) return 0;
    const double s = std::trunc(it->second.date()->secondsSince2001 + kUnixTo2001);
    return s < 0 ? 0 : s;
}

long objTypeOfRecord(const Dict& record) {
    const Dict* objs = objsOf(record);
    if (!objs || !objs->count("objType")) return -1;
    return numberIn(*objs, "objType");
}

std::vector<std::uint8_t> packArchiveOfRecord(const Dict& record) {
    const auto it = record.find("pack_uuids");
    // Most stamps are no packs: their empty list's archive is made once.
    static const std::vector<std::uint8_t> empty = q7n::keyed::archive(Value(Array{}));
    if (it != record.end() && it->second.array() && !it->second.array()->empty())
        return q7n::keyed::archive(it->second);
    return empty;
}

} // namespace q7n::db

int sql_pickup_stamps(sqlite3* db, std::string_view sql, Array* array, bool digest, bool withImage) {
    if (!db || !array) return SQLITE_ERROR;
    Statement s(db, sql);
    if (!s) {
        std::printf("%s\n", sqlite3_errmsg(db));
        return s.code();
    }
    int rc;
    for (;;) {
        Dict record;
        rc = stampStepCode(sql_pickup_stamp(s.get(), record, digest, withImage));
        if (rc != SQLITE_ROW) break;
        array->emplace_back(std::move(record));
    }
    return rc;
}

int sql_pickupstamps_fromArray(sqlite3* db, std::string_view table, const Array& uuids, Array* array,
                               bool digest) {
    if (!db || !array || uuids.empty()) return SQLITE_ERROR;
    if (!isKnownTable(table)) return SQLITE_ERROR;
    Statement s(db, std::string("SELECT ") + (digest ? "uuid,stampName,M_Day" : "*") + " FROM " +
                        std::string(table) + " WHERE uuid=?");
    if (!s) return s.code();
    for (const Value& u : uuids) {
        if (!u.string()) continue;
        s.bindText(1, *u.string());
        Dict record;
        if (sql_pickup_stamp(s.get(), record, digest, false) == SQLITE_ROW)
            array->emplace_back(std::move(record));
        s.reset();
    }
    return SQLITE_OK;
}

int sql_pickupstamps_fromDigestArray(sqlite3* db, std::string_view table, Array& records) {
    if (records.empty()) return SQLITE_ERROR;
    if (!isKnownTable(table)) return SQLITE_ERROR;
    Statement s(db, "SELECT * FROM " + std::string(table) + " WHERE uuid=?");
    if (!s) return s.code();
    for (Value& v : records) {
        if (!v.isDict()) continue;
        Dict& record = *v.dict();
        const std::string uuid = uuidOfRecord(record);
        if (uuid.empty()) continue;
        s.bindText(1, uuid);
        sql_pickup_stamp(s.get(), record, false, false);
        s.reset();
    }
    return SQLITE_OK;
}

int sql_insert_DictStamp_step(sqlite3_stmt* statement, Dict& record) {
    if (!statement) return SQLITE_MISUSE;
    WriteStampLib::getSharedController().supplyStampDict(record);
    const std::string name = textOfRecord(record, "stampName");

    std::vector<std::uint8_t> tiff;
    if (const auto it = record.find("minImage"); it != record.end()) {
        try {
            tiff = tiffOfPicture(it->second);
        } catch (const std::exception&) {
            DebugPrintfWithTime("[DB] %s:minImage exception stamp = %s", "sql_insert_DictStamp_step",
                                name.c_str());
            DebugPrintBackTrace(0);
            tiff.clear();
        }
    }
    std::vector<std::uint8_t> objs;
    long objType = 0, useKind = 0;
    if (const Dict* o = objsOf(record)) {
        objs = q7n::keyed::archive(Value(*o));
        objType = numberIn(*o, "objType");
        useKind = numberIn(*o, "useKind");
    }
    const auto packs = packArchiveOfRecord(record);

    auto bindText = [&](int index, const char* key) {
        const auto it = record.find(key);
        if (it == record.end() || !it->second.string())
            sqlite3_bind_null(statement, index);
        else
            sqlite3_bind_text(statement, index, it->second.string()->data(), int(it->second.string()->size()),
                              SQLITE_TRANSIENT);
    };
    auto bindBlob = [&](int index, const std::vector<std::uint8_t>& bytes) {
        if (bytes.empty())
            sqlite3_bind_zeroblob(statement, index, 0);
        else
            sqlite3_bind_blob(statement, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
    };

    std::string uuid = uuidOfRecord(record);
    if (uuid.empty()) uuid = sql_createUUIDString("");
    sqlite3_bind_text(statement, 1, uuid.data(), int(uuid.size()), SQLITE_TRANSIENT);
    bindText(2, "stampName");
    bindText(3, "compName");
    bindText(4, "fileName");
    sqlite3_bind_double(statement, 5, unixDayOfRecord(record));
    bindBlob(6, tiff);
    const std::string comment = textOfRecord(record, "comment");
    sqlite3_bind_text(statement, 7, comment.data(), int(comment.size()), SQLITE_TRANSIENT);
    bindBlob(8, objs);
    bindBlob(9, packs);
    sqlite3_bind_int64(statement, 10, objType);
    sqlite3_bind_int64(statement, 11, useKind);
    if (const auto it = record.find("candidacy");
        it != record.end() && it->second.data() && sqlite3_bind_parameter_count(statement) >= 14) {
        sqlite3_bind_int64(statement, 12, numberIn(record, "candidacy_width"));
        sqlite3_bind_int64(statement, 13, numberIn(record, "candidacy_height"));
        bindBlob(14, it->second.data()->bytes);
    }
    const int rc = stampStepCode(sqlite3_step(statement));
    record.erase("minImage");
    record.erase("OBJS");
    return rc;
}

int sql_insert_DictStamps(sqlite3* db, std::string_view table, Array& records, bool update,
                          std::int32_t dbVersion) {
    if (!db) return SQLITE_ERROR;
    if (!isKnownTable(table)) return SQLITE_ERROR;
    Transaction transaction(db);
    if (transaction.code() != SQLITE_OK) return transaction.code();
    if (update) {
        Statement del(db, "DELETE FROM " + std::string(table) + " WHERE uuid=?");
        if (!del) return del.code();
        for (const Value& v : records) {
            if (!v.dict()) continue;
            del.bindText(1, uuidOfRecord(*v.dict()));
            del.step();
            del.reset();
        }
    }
    Statement ins(db, "INSERT INTO " + std::string(table) +
                          (dbVersion == kFormatCandidacy ? " values   (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"
                                                         : " values   (?,?,?,?,?,?,?,?,?,?,?)"));
    if (!ins) return ins.code();
    int rc = SQLITE_DONE;
    for (Value& v : records) {
        if (!v.isDict()) continue;
        rc = sql_insert_DictStamp_step(ins.get(), *v.dict());
        ins.reset();
        if (rc != SQLITE_DONE) return rc; // the transaction rolls the batch back
    }
    if (const int c = transaction.commit(); c != SQLITE_OK) return c;
    return rc;
}

int sql_insertStampFromTable(sqlite3* db, std::string_view source, std::string_view destination) {
    if (!isKnownTable(source) || !isKnownTable(destination)) return SQLITE_ERROR;
    return exec(db, "INSERT INTO " + std::string(destination) + " SELECT * FROM " + std::string(source));
}

int sql_modifyText(sqlite3* db, std::string_view table, std::string_view uuid, std::string_view column,
                   std::string_view text) {
    if (!db) return SQLITE_ERROR;
    if (!isKnownTable(table) || !isStampColumn(column)) return SQLITE_ERROR;
    Statement s(db, "UPDATE " + std::string(table) + " SET " + std::string(column) + " = ? WHERE uuid = ?");
    if (!s) return s.code();
    s.bindText(1, text);
    s.bindText(2, uuid);
    return s.step();
}
