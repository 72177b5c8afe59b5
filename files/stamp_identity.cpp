// Stamp identity, the uuid table and the stamp records written to the stamp database.
//
// The uuid table holds one 44-byte entry per object of a side whose uuid is 32 characters long,
// sorted by search_uuid_Compare; while it exists, lookups are binary searches, otherwise the stamp
// list is walked. It is rebuilt by search_uuid_makeTable and must be cleared before the objects
// it names are freed.
#include "files/stamp_identity.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "files/file_hooks.h"
#include "files/stamp_dictionary.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/stamp_store.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/system/text_encoding.h"

using namespace q7n::obj;
using q7n::plist::Array;
using q7n::plist::Dict;
using q7n::plist::Value;

// Gives stamps a uuid and a time stamp, finds them again by uuid, and turns them into records for
// the stamp database. Writing goes in two steps: write2DBQ7 settles the uuids and appends one
// light record per stamp, and supplyStampDict later finds the stamp of such a record and adds its
// full dictionary. The two variables below are shared by the functions that build, search and
// clear the uuid table, and they change together. Time stamps are kept as local text in the record
// and pass through Unix seconds on their way to the dates of property lists.
SearchUUIDEntry* sSearchUUIDTable = nullptr;
// Counts the filled entries, which can be fewer than the entries allocated, because objects
// without a full uuid are passed over.
std::int64_t sSearchUUIDTableCount = 0;

namespace {

// Seconds from 1 January 1970 to 1 January 2001.
constexpr std::int64_t kUnixTo2001 = 978'307'200;

// A field filled to its last byte has no closing zero, so the length is bounded by the field's
// size. The view points into the record and must be used or copied before the record changes.
std::string_view fieldText(const char* field, std::size_t size) {
    return std::string_view(field, strnlen(field, size));
}

} // namespace

std::string q7n::files::plainComputerName() {
    char name[256] = {};
    // One byte less than the buffer is offered, so the last byte stays zero and a name cut short
    // still ends properly.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

q7n::plist::Date dateOfUnix(std::int64_t unixSeconds) {
    // The count moves to the start of 2001: 978307200 becomes 0, and earlier times become
    // negative.
    return q7n::plist::Date{double(unixSeconds - kUnixTo2001)};
}

std::optional<std::int64_t> unixOfDate(q7n::plist::Date date) {
    // Years 1 to 9999, the dates a time stamp can show; the bounds are checked on the double, as
    // a date beyond the integers would be undefined when converted.
    constexpr double kFirst = -62135596800.0 - double(kUnixTo2001),
                     kLast = 253402300799.0 - double(kUnixTo2001);
    // Rounding goes down on both sides of 2001: -0.5 becomes -1, which is Unix time 978307199.
    const double s = std::floor(date.secondsSince2001);
    // The test is written as a negated range so that NaN, which fails both comparisons, is refused
    // as well.
    if (!(s >= kFirst && s <= kLast)) return std::nullopt;
    return std::int64_t(s) + kUnixTo2001;
}

std::string timeStampText(std::int64_t unixSeconds) {
    const std::int32_t offset = q7n::time::clock().utcOffsetSeconds(unixSeconds);
    // The offset is added first and the sum is split as if it were UTC, so the fields show local
    // time. Unix time 0 at an offset of 32400 gives "1970-01-01 09:00:00 +0900".
    const std::time_t local = std::time_t(unixSeconds + offset);
    std::tm tm{};
    gmtime_r(&local, &tm);
    // The sign is printed separately, so hours and minutes come from the absolute value: -12600
    // gives 3 and 30, printed as "-0330".
    const std::int32_t a = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %c%02d%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, offset < 0 ? '-' : '+',
                  int(a / 3600), int((a / 60) % 60));
    return text;
}

std::optional<std::int64_t> parseTimeStampText(std::string_view text) {
    const std::string t(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char sign = 0;
    int zone = 0;
    int used = 0;
    // The closing %n is not counted in the result, so eight means that each field up to the zone
    // was read.
    if (std::sscanf(t.c_str(), "%4d-%2d-%2d %2d:%2d:%2d %c%4d%n", &y, &mo, &d, &h, &mi, &s, &sign, &zone,
                    &used) < 8)
        return std::nullopt;
    if ((sign != '+' && sign != '-') || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // The zone is read as one decimal number and split again: 930 gives 9 hours and 30 minutes, or
    // 34200 seconds.
    const std::int64_t offset = (zone / 100) * 3600 + (zone % 100) * 60;
    // timegm reads the fields without the process's own time zone. Taking the offset away then
    // leads back to UTC: 12:34:56 +0900 becomes 03:34:56.
    return std::int64_t(timegm(&tm)) - (sign == '-' ? -offset : offset);
}

void setTimeStampText(OBJ** obj, std::string_view text) {
    if (!obj || !*obj) return;
    // Cut between characters so that no half character is kept.
    const std::size_t n = q7n::enc::fitCharacters(text, kUTF8StringEncoding, kTimeStampMax);
    // The whole field is cleared first, so nothing of a longer earlier text stays behind the new
    // one.
    std::memset((**obj).timeStamp, 0, sizeof((**obj).timeStamp));
    std::memcpy((**obj).timeStamp, text.data(), std::min(n, kTimeStampMax));
}

std::string timeStampOf(OBJ** obj) {
    return std::string(fieldText((**obj).timeStamp, sizeof((**obj).timeStamp)));
}

bool isValidTimeStamp(OBJ** obj) {
    const char* t = (**obj).timeStamp;
    // Only the form of the first five characters is tested. A text that passes can still be
    // refused by parseTimeStampText, which is why callers keep a fallback time.
    return t[0] == '2' && t[1] == '0' && t[2] && t[3] && t[4] == '-';
}

void SetTimeStamp(OBJ** obj, long withUser) {
    if (!obj || !*obj) return;
    const std::int64_t now = q7n::time::clock().wallMicros() / 1'000'000;
    setTimeStampText(obj, timeStampText(now));
    if (withUser == 0) return;
    const std::string user = q7n::hooks::Hooks<q7n::files::StampDatabaseHooks>::get().loginName();
    // The size passed on includes the closing zero. With nobody logged in, the information text
    // stays as it was.
    if (!user.empty()) setStampInfoUniversal(obj, 1, unsigned(user.size() + 1), user.c_str());
}

std::string newUuidText() {
    static thread_local std::random_device device;
    // Two draws fill the 64 bits of the seed. Each thread has its own engine, so no lock is
    // needed.
    static thread_local std::mt19937_64 engine{(std::uint64_t(device()) << 32) ^ device()};
    std::uint8_t bytes[16];
    for (int i = 0; i < 16; i += 8) {
        const std::uint64_t v = engine();
        std::memcpy(bytes + i, &v, 8);
    }
    // The UUID layout: version 4, variant 10.
    bytes[6] = std::uint8_t((bytes[6] & 0x0F) | 0x40);
    bytes[8] = std::uint8_t((bytes[8] & 0x3F) | 0x80);
    std::uint32_t w[4];
    // The bytes are read as words in the machine's order, so on a little-endian machine each group
    // of eight digits shows its four bytes reversed.
    std::memcpy(w, bytes, 16);
    char text[40];
    std::snprintf(text, sizeof text, "%08lx%08lx%08lx%08lx", static_cast<unsigned long>(w[0]),
                  static_cast<unsigned long>(w[1]), static_cast<unsigned long>(w[2]),
                  static_cast<unsigned long>(w[3]));
    return text;
}

std::string uuidOf(OBJ** obj) {
    const std::string_view u = fieldText((**obj).uuid, sizeof((**obj).uuid));
    return u.size() == kUuidLength ? std::string(u) : std::string();
}

void clearUuid(OBJ** obj) {
    std::memset((**obj).uuid, 0, sizeof((**obj).uuid));
}

void setUuid(OBJ** obj, std::string_view uuid) {
    clearUuid(obj);
    // The field was cleared just before, so a text of another length leaves the object without a
    // uuid.
    if (uuid.size() == kUuidLength) std::memcpy((**obj).uuid, uuid.data(), kUuidLength);
}

void setNewUuid(OBJ** obj) {
    setUuid(obj, newUuidText());
}

// Each argument points to an array element that is itself an OBJ**. All 32 bytes count, so empty
// fields equal each other and sort to the front.
int compare_uuid(const void* a, const void* b) {
    OBJ** x = *static_cast<OBJ** const*>(a);
    OBJ** y = *static_cast<OBJ** const*>(b);
    return std::memcmp((**x).uuid, (**y).uuid, kUuidLength);
}

int search_uuid_Compare(const void* a, const void* b) {
    const auto* x = static_cast<const std::uint8_t*>(a);
    const auto* y = static_cast<const std::uint8_t*>(b);
    // Four bytes are compared as one machine word, so the order need not be alphabetical: on a
    // little-endian machine "1000" comes before "0001". Sorting and searching must therefore both
    // use this function.
    for (std::size_t i = 0; i < kUuidTableText; i += 4) {
        std::uint32_t u, v;
        std::memcpy(&u, x + i, 4);
        std::memcpy(&v, y + i, 4);
        if (u != v) return u < v ? -1 : 1;
        // Two equal zero words mean that both texts have ended, and the padding behind them needs
        // no comparison.
        if (u == 0) return 0;
    }
    return 0;
}

void search_uuid_clearTable() {
    std::free(sSearchUUIDTable);
    sSearchUUIDTable = nullptr;
    sSearchUUIDTableCount = 0;
}

void search_uuid_makeTable(long side) {
    search_uuid_clearTable();
    const long count = countObj(short(side));
    if (count <= 0) return;
    auto* table = static_cast<SearchUUIDEntry*>(std::calloc(std::size_t(count), sizeof(SearchUUIDEntry)));
    // Without memory there is no table, and search_uuid_fromTable walks the stamp list instead.
    if (!table) return;
    std::int64_t n = 0;
    for (OBJ** o = getHeadObjSide(side); o && n < count; o = next(o)) {
        if (strnlen((**o).uuid, sizeof((**o).uuid)) != kUuidLength) continue;
        // The entry was allocated as zeros, so the bytes behind the 32 characters match the
        // padding of a search key.
        std::memcpy(table[n].uuid, (**o).uuid, kUuidLength);
        table[n].obj = toId(o);
        ++n;
    }
    std::qsort(table, std::size_t(n), sizeof(SearchUUIDEntry), search_uuid_Compare);
    sSearchUUIDTable = table;
    sSearchUUIDTableCount = n;
}

OBJ** search_uuid_fromTable(const char* uuid) {
    if (!uuid) return nullptr;
    if (sSearchUUIDTable && sSearchUUIDTableCount > 0) {
        SearchUUIDEntry key{};
        std::memcpy(key.uuid, uuid, strnlen(uuid, kUuidTableText)); // the rest stays zero, as stored
        const auto* hit = static_cast<const SearchUUIDEntry*>(
            std::bsearch(&key, sSearchUUIDTable, std::size_t(sSearchUUIDTableCount), sizeof(SearchUUIDEntry),
                         search_uuid_Compare));
        // An existing table has the last word: a uuid given to a stamp after the table was built
        // is not found until the table is made again.
        return hit ? fromId<OBJ>(hit->obj) : nullptr;
    }
    // A table without entries is dropped here. The walk that follows covers the stamp side only,
    // whatever side the table was made for.
    search_uuid_clearTable();
    const std::string_view want(uuid, strnlen(uuid, kUuidTableText));
    for (OBJ** o = getHeadObjSide(kSideStamp); o; o = next(o))
        if (fieldText((**o).uuid, sizeof((**o).uuid)) == want) return o;
    return nullptr;
}

// ---- The writer's side of the stamp database ---------------------------------------------------

void WriteStampLib::setUUIDResetAll(bool reset) {
    mUUIDReset = reset;
    // With new uuids for the database, each record must be written again, so the choice by mark is
    // switched off.
    if (reset) mTargetAll = true;
}

void WriteStampLib::setTargetAll(bool all) {
    mTargetAll = all;
}

namespace {

// The time a stamp's time stamp names; now when it is not valid.
std::int64_t stampTime(OBJ** o, std::int64_t now) {
    // An undated stamp counts as made now, so among stamps sharing a uuid one with an earlier date
    // is kept before it.
    if (!isValidTimeStamp(o)) return now;
    return parseTimeStampText(timeStampOf(o)).value_or(now);
}

} // namespace

std::string WriteStampLib::write2DBQ7(Array& records) {
    using q7n::hooks::Hooks;
    const std::string fileName = Hooks<q7n::model::StampHooks>::get().mainWindowTitle();
    const std::string compName = q7n::files::plainComputerName();
    const std::int64_t now = q7n::time::clock().wallMicros() / 1'000'000;
    bool changed = false;

    // Stamps that share a uuid: the oldest keeps it, the others lose it and get new ones below.
    std::vector<OBJ**> stamps;
    for (OBJ** o = getHeadObjSide(kSideStamp); o; o = next(o)) stamps.push_back(o);
    // The sort puts equal uuids side by side and keeps list order among them, so of two equally
    // old stamps the one earlier in the list keeps the uuid.
    std::stable_sort(stamps.begin(), stamps.end(), [](OBJ** a, OBJ** b) { return compare_uuid(&a, &b) < 0; });
    for (std::size_t i = 0; i < stamps.size();) {
        std::size_t j = i + 1;
        while (j < stamps.size() && compare_uuid(&stamps[i], &stamps[j]) == 0) ++j;
        // Stamps without a uuid also form a run of equals, but they share nothing and are left to
        // the next loop.
        if (j - i >= 2 && (**stamps[i]).uuid[0] != 0) {
            std::size_t keep = i;
            for (std::size_t k = i + 1; k < j; ++k)
                if (stampTime(stamps[k], now) < stampTime(stamps[keep], now)) keep = k;
            for (std::size_t k = i; k < j; ++k) {
                if (k == keep) continue;
                clearUuid(stamps[k]);
                changed = true;
            }
        }
        i = j;
    }
    // New uuids are given in a pass of their own because Pack_uuids reads the uuids of child
    // stamps, and a child may stand later in the list than its pack.
    for (OBJ** o : stamps) {
        if (dataHandle(o) && (**o).groupNo == 0 && uuidOf(o).empty()) {
            setNewUuid(o);
            changed = true;
        }
    }

    // Pack_uuids looks up children by name through this table, so it has to exist until the last
    // record is made.
    findStampName_makeTable(kSideStamp);
    if (!mTargetAll) UseStampMark();
    long grouped = 0;
    for (OBJ** o = getHeadObjSide(kSideStamp); o; o = next(o)) {
        if ((**o).rollAngle != 0 && (**o).rollRectFlag == 0 && (**o).kind != kKindLBADM) (**o).rollAngle = 0;
        // Grouped stamps are counted before the choice by mark, so the message counts those of the
        // whole list.
        if ((**o).groupNo != 0) ++grouped;
        if (!dataHandle(o)) continue;
        if (!mTargetAll && (**o).refCon == 0) continue;
        (**o).refCon = 0;
        if ((**o).groupNo != 0) continue;
        if (uuidOf(o).empty()) {
            setNewUuid(o);
            changed = true;
        }
        Dict rec;
        // The stamp itself keeps its old uuid. The record carries it as prev_uuid, by which
        // supplyStampDict can still find the stamp.
        if (mUUIDReset) {
            rec["uuid"] = Value(newUuidText());
            rec["prev_uuid"] = Value(uuidOf(o));
        } else {
            rec["uuid"] = Value(uuidOf(o));
        }
        char name[kStampNameBufferSize];
        getStampNameText(o, name);
        rec["stampName"] = Value(stringWithCString2(name));
        rec["compName"] = Value(compName);
        rec["fileName"] = Value(fileName);
        if (!isValidTimeStamp(o)) SetTimeStamp(o, 0);
        // The current time stands in when the text has the right beginning but cannot be parsed.
        rec["M_Day"] = Value(dateOfUnix(parseTimeStampText(timeStampOf(o)).value_or(now)));
        rec["pack_uuids"] = Value(Pack_uuids(o));
        records.emplace_back(std::move(rec));
    }
    findStampName_clearTable();
    if (changed) ++upeddata;
    if (grouped == 0) return {};
    const std::string format = q7n::res::localizedString("ExclusionGroup", "DBClient")
                                   .value_or("%d grouped stamps were not written.");
    char message[512];
    std::snprintf(message, sizeof message, format.c_str(), int(grouped));
    return message;
}

Array WriteStampLib::Pack_uuids(OBJ** pack) const {
    Array out;
    if (!pack || !*pack || (**pack).kind != kKindPACK) return out;
    UniObj** u = getUniversalHandle(pack, SymbolObjTypeUniversal);
    if (!u) return out;
    const long size = GetHandleSize(reinterpret_cast<Handle>(u));
    std::int32_t count = 0;
    std::memcpy(&count, reinterpret_cast<const char*>(*u) + q7n::uni::kPackCount, 4);
    std::vector<OBJ**> seen;
    for (long i = 0; i < count && seen.size() < 1000; ++i) {
        const std::size_t at = q7n::uni::kPackHeadSize + q7n::uni::kPackEntrySize * std::size_t(i);
        // The count comes from the stored data, so each entry must lie wholly inside the handle
        // before it is read.
        if (long(at + q7n::uni::kPackEntrySize) > size) break;
        char name[q7n::uni::kPackStampNameSize + 1] = {};
        std::memcpy(name, reinterpret_cast<const char*>(*u) + at + q7n::uni::kPackStampName,
                    q7n::uni::kPackStampNameSize);
        OBJ** stamp = findStampName_fromTable(name);
        // A child used several times in the pack is listed once, and a name without a stamp is
        // passed over.
        if (!stamp || std::find(seen.begin(), seen.end(), stamp) != seen.end()) continue;
        seen.push_back(stamp);
        out.emplace_back(std::string(fieldText((**stamp).uuid, sizeof((**stamp).uuid))));
    }
    return out;
}

void WriteStampLib::supplyStampDict(Dict& record) const {
    if (record.count("OBJS")) return;
    auto text = [&](const char* key) -> std::string {
        const auto it = record.find(key);
        return it != record.end() && it->second.string() ? *it->second.string() : std::string();
    };
    const std::string prev = text("prev_uuid");
    // After a reset the stamp list does not know the new uuid, so the previous one is preferred
    // when it is complete.
    const std::string uuid = prev.size() == kUuidLength ? prev : text("uuid");
    if (uuid.size() != kUuidLength) return;
    OBJ** stamp = search_uuid_fromTable(uuid.c_str());
    if (!stamp) {
        const std::string name = text("stampName");
        if (!name.empty()) stamp = findStampName_fromTable(name.substr(0, 1023).c_str());
    }
    if (!stamp) return;
    Dict dict = makeDictionary(stamp);
    // The small image is also placed beside the dictionary. It must be copied before the next line
    // moves the dictionary away.
    if (const auto it = dict.find("minImage"); it != dict.end()) record["minImage"] = it->second;
    record["OBJS"] = Value(std::move(dict));
}
