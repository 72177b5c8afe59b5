// Reading stamp-library files and stamps of the stamp database into the stamp list.
//
// Both sources give an array of stamp records; the records are sorted by name, a name met a second
// time is skipped, and each remaining record becomes a new stamp at the end of the stamp list. A
// record whose dictionary cannot be read stops the reading; the empty stamp made for it is
// disposed of, so the list never ends in a stamp without a record.
#include "files/stamp_library.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "files/file_hooks.h"
#include "files/program_repair.h"
#include "files/stamp_dictionary.h"
#include "files/stamp_identity.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/group_editing.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_merge.h"
#include "model/stamps/stamp_store.h"
#include "platform/log/debug_log.h"
#include "platform/system/typed_stream.h"

using namespace q7n::obj;
using q7n::HandleToId;
using q7n::hooks::Hooks;
using q7n::plist::Array;
using q7n::plist::Dict;
using q7n::plist::Value;

namespace {

constexpr std::size_t kGroupNameSlot = 256;

std::string textOf(const Dict& d, const char* key) {
    const auto it = d.find(key);
    return it != d.end() && it->second.string() ? *it->second.string() : std::string();
}

// Sorts the records by name and marks each repeated name "noSync".
void sortAndMarkRepeats(Array& records) {
    std::stable_sort(records.begin(), records.end(), [](const Value& a, const Value& b) {
        const Dict* x = a.dict();
        const Dict* y = b.dict();
        return (x ? textOf(*x, "stampName") : std::string()) < (y ? textOf(*y, "stampName") : std::string());
    });
    for (std::size_t i = 1; i < records.size(); ++i) {
        Dict* cur = records[i].dict();
        const Dict* before = records[i - 1].dict();
        if (cur && before && textOf(*cur, "stampName") == textOf(*before, "stampName"))
            (*cur)["noSync"] = Value(true);
    }
}

bool skipped(const Dict& record) {
    const auto it = record.find("noSync");
    return it != record.end() && it->second.isBool() && std::get<bool>(it->second.storage());
}

} // namespace

// Every slot moves the walk on by one entry, so an empty or unknown name leaves its own entry
// alone and never shifts the names after it onto earlier entries.
void rejoinGroupsByName() {
    for (OBJ** o = getHeadObjSide(kSideStamp); o; o = next(o)) {
        if ((**o).groupNo == 0) continue;
        UniObj** g = getUniversalHandle(o, kGroupTypeUniversal);
        if (!g) continue;
        const long count = groupMemberCount(g);
        const long size = GetHandleSize(reinterpret_cast<Handle>(g));
        const long start = q7n::group::bareSize(count);
        if (count < 0 || size <= start) continue;
        for (long slot = 0; slot <= count; ++slot) {
            const long at = start + long(kGroupNameSlot) * slot;
            if (at >= size) break;
            const char* b = reinterpret_cast<const char*>(*g) + at;
            const std::size_t room = std::size_t(std::min<long>(long(kGroupNameSlot), size - at));
            const std::string name(b, strnlen(b, room));
            if (name.empty()) continue;
            OBJ** found = findStampName(name.c_str());
            if (!found) continue;
            if (slot == 0)
                (**o).srcStampNo = (**found).stampNo;
            else
                setGroupEntryStamp(g, slot - 1, (**found).stampNo);
        }
    }
}

namespace {

// The common reader. dictOf gives the stamp dictionary of a record (null: skip the record).
template <typename DictOf> void readRecords(Array& records, DictOf dictOf) {
    const long savedSide = gSide;
    gSide = kSideStamp;
    setStampRefCon(0);
    short n = getNewShapeNoMax();
    OBJ** tail = getTailObj(kSideStamp);
    const bool any = !records.empty();
    if (any) sortAndMarkRepeats(records);
    ReadStampLib& reader = ReadStampLib::getSharedController();
    for (Value& v : records) {
        Dict* record = v.dict();
        if (!record || skipped(*record)) continue;
        const Dict* dict = dictOf(*record);
        if (!dict) continue;
        OBJ** obj = newObj();
        if (!obj) break;
        if (reader.array2obj(*dict, obj) == 0) {
            disposeObj(obj);
            break;
        }
        (**obj).stampNo = n;
        (**obj).blockNo = n;
        const std::string uuid = textOf(*record, "uuid");
        if (uuid.size() == kUuidLength) setUuid(obj, uuid);
        if (const auto day = record->find("M_Day"); day != record->end() && day->second.date()) {
            if (const auto seconds = unixOfDate(*day->second.date()))
                setTimeStampText(obj, timeStampText(*seconds));
            else
                DebugPrintfWithTime("[DB] stamp %d: its date is out of range and is left out.", n);
        }
        ++n;
        char own[kStampNameBufferSize];
        getStampNameText(obj, own);
        const std::string name = textOf(*record, "stampName");
        if (!name.empty() && name != own) {
            DebugPrintfWithTime("[DB] DB_StampName(%s) != (*oh)->data(%s) recovered.", name.c_str(), own);
            disposeDataHandle(obj);
            Handle h = NewHandleClear(Size(name.size() + 1));
            if (h) {
                std::memcpy(*h, name.data(), name.size());
                (**obj).dataHandle = HandleToId(h);
            }
            getStampNameText(obj, own);
        }
        (**obj).refCon = (tail && checkDoubleBoxingStampName2(own, obj, tail)) ? 2 : 1;
    }
    updatePrevious();
    rejoinGroupsByName();
    gSide = savedSide;
    if (!any) return;

    SideScope scope(kSideStamp);
    renameFolderOrGroup(tail);
    doStampToStamp(0, 1);
    JointGroupStampNameToZ();
    checkAndRejointEachObj();
    findStampName_makeTable(kSideStamp);
    Hooks<q7n::model::StampHooks>::get().setReferStampPicsAll(0);
    findStampName_clearTable();
    for (OBJ** o = getHeadObjSide(kSideStamp); o; o = next(o)) (**o).blockNo = 0;
    updateShapeMenu();
    ++upeddata;
}

} // namespace

std::string ReadStampLib::DBread(Array& records) {
    readRecords(records, [](const Dict& record) -> const Dict* {
        const auto it = record.find("OBJS");
        return it != record.end() ? it->second.dict() : nullptr;
    });
    return {};
}

std::string ReadStampLib::DBread_sqlite3(Array& records, sqlite3* db) {
    if (!db) return {};
    sqlite3_stmt* statement = nullptr;
    const std::string sql = "SELECT * FROM dbq7n_stamp WHERE uuid=?";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        DebugPrintfWithTime("[DB] %s", sqlite3_errmsg(db));
        return {};
    }
    // The rows outlive their step: the reader keeps each until the stamp is made.
    std::vector<Dict> rows;
    rows.reserve(records.size());
    readRecords(records, [&](const Dict& record) -> const Dict* {
        const std::string uuid = textOf(record, "uuid");
        sqlite3_bind_text(statement, 1, uuid.c_str(), int(uuid.size()), SQLITE_TRANSIENT);
        Dict row;
        Hooks<q7n::files::StampDatabaseHooks>::get().pickupStamp(statement, row);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        const auto it = row.find("OBJS");
        if (it == row.end() || !it->second.dict()) {
            const std::string name = textOf(record, "stampName");
            DebugPrintfWithTime("[DB] !!! OBJS = nil stampName = %s uuid = %s",
                                record.count("stampName") ? name.c_str() : "nil",
                                record.count("uuid") ? uuid.c_str() : "nil");
            return nullptr;
        }
        rows.push_back(std::move(row));
        return rows.back().find("OBJS")->second.dict();
    });
    sqlite3_finalize(statement);
    return {};
}

std::string ReadStampLib::readStampLib(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    auto root = q7n::typedstream::unarchive(bytes);
    // Only an array of records is a library; anything else gives nothing.
    if (!root || !root->array()) return {};
    return DBread(*root->array());
}

std::string ReadStampLib::readStampLib_name(const char* path) {
    if (!path) return {};
    return readStampLib(path);
}

long LoadStampLib(const char* path) {
    ReadStampLib::getSharedController().readStampLib_name(path);
    return 0;
}

long OpenDBQ7NClient() {
    Hooks<q7n::files::StampDatabaseHooks>::get().openClientPanel();
    return 1;
}

long CloseDBQ7NClient() {
    Hooks<q7n::files::StampDatabaseHooks>::get().closeClientPanel();
    return 0;
}
