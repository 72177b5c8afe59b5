// The IC type store on SQLite 3: recording the check images of IC objects during inspection and
// judging the recorded objects of a stamp again.
//
// Invariants:
//  - mydb is null or an open connection to the file of the folder mapping at the time it was
//    opened; giving it up always closes it;
//  - text from outside (stamp names) never becomes statement text: it is bound;
//  - a recorded image is trusted only after it decodes: damaged rows are skipped, never judged.
#include "checks/chip/ic_type_store.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "checks/chip/ic_check.h"
#include "checks/chip/ic_param.h"
#include "imaging/formats/argb_images.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/stamp_store.h"
#include "platform/geometry/geometry_types.h"
#include "platform/log/debug_log.h"
#include "platform/system/folders.h"
#include "platform/system/typed_stream.h"

namespace q7n::chip {

namespace {

constexpr const char* kICTypeFolder = "~/Library/Application Support/velkora_AOI";
constexpr const char* kICTypeFileName = "ICTypeObj.db";
constexpr SInt16 kICTypeKind = 26;
constexpr std::size_t kICMovePointBytes = sizeof(LongPoint);

// The column order is part of the contract: the insert binds its five values by position, and
// icRowOf reads the SELECT * columns by index 0 to 4. Moving or adding a column means changing
// both.
constexpr const char* kCreateICTypeTable = "CREATE TABLE ICTypeObj (\tID\tINTEGER PRIMARY KEY,\n"
                                           "\t\tname    TEXT,\n"
                                           "\t\ttype    INTEGER,\n"
                                           "\t\tparam   BLOB,\n"
                                           "\t\timage   BLOB)";
constexpr const char* kBeginICType = "BEGIN;";
constexpr const char* kInsertICType = "insert into ICTypeObj values(?,?,?,?,?)";
constexpr const char* kCommitICType = "COMMIT;";
constexpr const char* kSelectICTypeByName = "SELECT * FROM ICTypeObj WHERE name=?";
constexpr const char* kSelectICTypeByID = "SELECT * FROM ICTypeObj WHERE ID=?";
constexpr const char* kCountICType = "SELECT count(*) FROM ICTypeObj";

// The holder is kept apart from makeICTypeDB so that ICTypeDBPtr can look at it without creating a
// store.
std::unique_ptr<ICTypeDB>& icTypeDBInstance() {
    static std::unique_ptr<ICTypeDB> instance;
    return instance;
}

ICTypeDB& makeICTypeDB() {
    auto& db = icTypeDBInstance();
    if (!db) db = std::make_unique<ICTypeDB>();
    return *db;
}

bool icTypeFileExists() {
    std::error_code ec;
    // With the error code overload, a file system error reads as "no file" instead of throwing.
    return std::filesystem::exists(ICTypeDB::ICTypeObjFile(), ec);
}

LongPoint icMovePointOf(OBJ** obj) {
    return LongPoint{(**obj).moveX, (**obj).moveY};
}

// A BLOB column as data; nothing for a null or empty column.
std::optional<plist::Data> icBlobColumn(sqlite3_stmt* s, int column) {
    // SQLite returns a null pointer for a zero-length blob as well as for a null column. The bytes
    // are copied below because SQLite's pointer lasts only until the next step or finalize of the
    // statement.
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, column));
    const int n = sqlite3_column_bytes(s, column);
    if (!bytes || n <= 0) return std::nullopt;
    return plist::Data{std::vector<std::uint8_t>(bytes, bytes + n)};
}

plist::Dict icRowOf(sqlite3_stmt* s) {
    plist::Dict row;
    // Identities are bound as signed 32-bit integers, so the cast through uint32 restores those
    // with the top bit set: 0x80000001 is stored as -2147483647 and comes back as 2147483649.
    row["ID"] = plist::Value(unsigned(std::uint32_t(sqlite3_column_int(s, 0))));
    if (const auto* text = sqlite3_column_text(s, 1))
        row["stampName"] = plist::Value(
            std::string(reinterpret_cast<const char*>(text), std::size_t(sqlite3_column_bytes(s, 1))));
    row["TYPE"] = plist::Value(unsigned(std::uint32_t(sqlite3_column_int(s, 2))));
    // A missing blob leaves its key out of the row, which icRowData later reports as null.
    if (auto param = icBlobColumn(s, 3)) row["param"] = plist::Value(std::move(*param));
    if (auto image = icBlobColumn(s, 4)) row["image"] = plist::Value(std::move(*image));
    return row;
}

// The current board side's object of an identity; null when none.
OBJ** icObjectOfIdentity(std::uint32_t id) {
    // 0 is what icStoreIdentity gives for a null object, so it can name no recorded one.
    if (id == 0) return nullptr;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        if (icStoreIdentity(o) == id) return o;
    return nullptr;
}

const plist::Data* icRowData(const plist::Dict& row, const char* key) {
    auto it = row.find(key);
    return it == row.end() ? nullptr : it->second.data();
}

// The recorded image dictionaries of a row; nothing when the archive does not decode.
std::optional<plist::Array> icRecordedImages(const plist::Data& archived) {
    auto root = typedstream::unarchive(archived.bytes);
    if (!root || !root->array()) return std::nullopt;
    return std::move(*root->array());
}

// Decodes a dictionary's image into out only when it is whole.
bool icDecodeImage(const plist::Value& entry, vImage_Buffer* out) {
    const plist::Value* image = entry.find(kICStoreImageKey);
    if (!image || !image->data()) return false;
    const NSData data(image->data()->bytes);
    vImage_Buffer decoded{};
    // Decoding goes into a local buffer first, so a failure leaves the caller's buffer as it was.
    // On success the pixel memory passes to the caller, who frees it.
    if (!NSData2vImage(&data, &decoded) || !decoded.data) return false;
    *out = decoded;
    return true;
}

// The row's move point matches the object's current one.
bool icStandsWhereRecorded(OBJ** obj, const plist::Data& param) {
    // A blob shorter than a point would make the copy below read past its end, so it counts as not
    // matching. Longer ones are accepted and only their front is used.
    if (param.bytes.size() < kICMovePointBytes) return false;
    LongPoint recorded{};
    std::memcpy(&recorded, param.bytes.data(), kICMovePointBytes);
    const LongPoint now = icMovePointOf(obj);
    // The match is exact, with no tolerance: an object recorded at h 1200, v 800 and now at h 1201
    // is skipped, since its recorded image shows another place.
    return recorded.h == now.h && recorded.v == now.v;
}

// The progress bar of a re-check: shown only for many rows, removed on every way out.
class ICStoreProgress {
public:
    // The comparison is strict: 10 rows show no bar, 11 do. The choice is made once here, so show
    // and remove stay paired.
    explicit ICStoreProgress(std::size_t rows) : shown_(rows > std::size_t(kICStoreProgressThreshold)) {
        if (shown_) icStoreHooks().showICStoreProgress(int(rows));
    }
    ~ICStoreProgress() {
        if (shown_) icStoreHooks().removeICStoreProgress();
    }
    // A copy would remove the bar a second time when it is destroyed.
    ICStoreProgress(const ICStoreProgress&) = delete;
    ICStoreProgress& operator=(const ICStoreProgress&) = delete;
    void advance() {
        ++value_;
        if (shown_) icStoreHooks().setICStoreProgress(value_);
    }

private:
    bool shown_;
    int value_ = 0;
};

// Judges one row again; nothing when its object is gone, moved or its recording is damaged.
void icJudgeRowAgain(const plist::Dict& row, ICStoreProgress& progress) {
    const auto idEntry = row.find("ID");
    const auto id = idEntry == row.end() ? std::nullopt : idEntry->second.number();
    OBJ** obj = id ? icObjectOfIdentity(std::uint32_t(*id)) : nullptr;
    const plist::Data* image = icRowData(row, "image");
    const plist::Data* param = icRowData(row, "param");
    // All conditions are checked before anything is touched, so a row rejected here neither moves
    // the progress bar nor changes the object.
    if (!obj || !image || !param || !icStandsWhereRecorded(obj, *param)) return;

    progress.advance();
    IC_Check_Param record;
    // The parameters are the ones that govern the object now, not recorded ones, which is how an
    // edited stamp takes effect. Zeroing first leaves no byte undefined, as OH2LeadParams may copy
    // in a payload shorter than the record.
    std::memset(&record, 0, sizeof record);
    OH2LeadParams(obj, &record);
    const auto images = icRecordedImages(*image);
    if (!images || images->empty()) return;
    vImage_Buffer buffer{};
    // Only the first recorded image is handed to the check directly. It is decoded before the
    // inspected flag changes, so a damaged recording leaves the object's state alone.
    if (!icDecodeImage(images->front(), &buffer)) return;
    (**obj).inspected = kICStoreRecheckFlag;
    ::Check_IC(obj, &buffer, &record, 0);
    (**obj).inspected = 1;
    // The buffer belongs to this function and has to outlive Check_IC, which is given its address.
    std::free(buffer.data);
}

} // namespace

std::uint32_t icStoreIdentity(OBJ** obj) {
    return obj ? obj::toId(obj) : 0;
}

ICTypeDB* ICTypeDBPtr() {
    return icTypeDBInstance().get();
}

ICTypeDB::~ICTypeDB() {
    if (mydb) sqlite3_close_v2(mydb);
}

std::filesystem::path ICTypeDB::ICTypeObjPath() {
    return folders::mapPath(kICTypeFolder);
}

std::filesystem::path ICTypeDB::ICTypeObjFile() {
    return ICTypeObjPath() / kICTypeFileName;
}

int ICTypeDB::open_ICTypeObj_DB() {
    // 1 is not an error here. Callers in this file ignore the result and test mydb instead.
    if (mydb) return 1;
    const std::filesystem::path file = ICTypeObjFile();
    std::error_code ec;
    // This has to be noted before sqlite3_open, which can create the file itself; asked
    // afterwards, a new store could pass for an existing one and never get its table.
    const bool existed = std::filesystem::exists(file, ec);
    // SQLite creates a missing file but not missing folders. A failure here is not checked, as it
    // shows up as a failed open.
    std::filesystem::create_directories(file.parent_path(), ec);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open(file.c_str(), &db);
    if (rc != SQLITE_OK) {
        // The connection of a failed open still holds memory.
        sqlite3_close_v2(db);
        return rc;
    }
    mydb = db;
    if (existed) return 0;
    return sqlite3_exec(mydb, kCreateICTypeTable, nullptr, nullptr, nullptr);
}

void ICTypeDB::delete_ICTypeObj_DB() {
    // The connection is closed before its file is removed, and the pointer is cleared so that the
    // destructor does not close it again and the next open starts afresh.
    if (mydb) sqlite3_close_v2(mydb);
    mydb = nullptr;
    std::error_code ec;
    const std::filesystem::path file = ICTypeObjFile();
    if (std::filesystem::exists(file, ec)) std::filesystem::remove(file, ec);
}

int ICTypeDB::add_Obj(OBJ** obj, std::span<const std::uint8_t> images) {
    open_ICTypeObj_DB();
    if (!mydb) return -1;
    // Stamp number 0 means there is no stamp, hence no name under which the row could be found
    // again.
    if (!obj || !*obj || (**obj).kind != kICTypeKind || (**obj).stampNo == 0) return -1;
    OBJ** stamp = getShapeObj2((**obj).stampNo);
    if (!stamp) return -1;
    char name[kStampNameBufferSize] = {};
    const std::size_t nameLength = getStampNameText(stamp, name);

    int rc = sqlite3_exec(mydb, kBeginICType, nullptr, nullptr, nullptr);
    // A failed BEGIN is only logged and the insert is still tried; without a transaction SQLite
    // commits a statement by itself.
    if (rc != SQLITE_OK) DebugPrintfWithTime("sqlite3_exec BEGIN Error %d", rc);
    sqlite3_stmt* statement = nullptr;
    rc = sqlite3_prepare_v2(mydb, kInsertICType, -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        DebugPrintfWithTime("sqlite3_prepare Error %d", rc);
    } else {
        const LongPoint where = icMovePointOf(obj);
        // The identity becomes the primary key, and the signed cast is undone in icRowOf.
        sqlite3_bind_int(statement, 1, std::int32_t(icStoreIdentity(obj)));
        sqlite3_bind_text(statement, 2, name, int(nameLength), SQLITE_TRANSIENT);
        sqlite3_bind_int(statement, 3, kICTypeKind);
        sqlite3_bind_blob(statement, 4, &where, int(sizeof where), SQLITE_TRANSIENT);
        // A parameter left unbound is NULL in SQLite, so an object without images still gets a
        // row. It counts in read_obj_count, but re-judging skips it for want of an image.
        if (!images.empty())
            sqlite3_bind_blob(statement, 5, images.data(), int(images.size()), SQLITE_TRANSIENT);
        // A second recording of the same object fails on the primary key: the first one stays.
        sqlite3_step(statement);
    }
    // Finalizing null does nothing, so a failed prepare can take this path too. The commit then
    // runs in either case, so the transaction does not stay open; a duplicate key undoes only its
    // own insert and the commit can still return 0.
    sqlite3_finalize(statement);
    return sqlite3_exec(mydb, kCommitICType, nullptr, nullptr, nullptr);
}

plist::Array ICTypeDB::read_Obj(const char* name, unsigned number) {
    plist::Array rows;
    open_ICTypeObj_DB();
    if (!mydb) return rows;
    // The name decides the query, and the number is read only when the name is null. An empty name
    // is still a name and does not select by identity.
    const char* text = name ? kSelectICTypeByName : kSelectICTypeByID;
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(mydb, text, -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        DebugPrintfWithTime("statement error=%s Error %d", text, rc);
        sqlite3_finalize(statement);
        return rows;
    }
    if (name)
        sqlite3_bind_text(statement, 1, name, -1, SQLITE_TRANSIENT);
    else
        sqlite3_bind_int(statement, 1, std::int32_t(number));
    while (sqlite3_step(statement) == SQLITE_ROW) rows.emplace_back(icRowOf(statement));
    // icRowOf has copied every column, so the rows stay valid after the statement is gone.
    sqlite3_finalize(statement);
    return rows;
}

} // namespace q7n::chip

using q7n::chip::ICTypeDB;
using q7n::chip::ICTypeDBPtr;

int add_ICTypeObj_DB(OBJ** obj, std::span<const std::uint8_t> images) {
    return q7n::chip::makeICTypeDB().add_Obj(obj, images);
}

void new_ICTypeObj_DB() {
    // Without this check a store object would be made just to delete nothing.
    if (!q7n::chip::icTypeFileExists()) return;
    // The file may date from an earlier program run, when no store object exists yet in this one,
    // so it is made here if needed.
    q7n::chip::makeICTypeDB().delete_ICTypeObj_DB();
}

void read_ICTypeObj_DB(const char* stampName) {
    // A null name would turn read_Obj into a search by identity 0.
    if (!stampName) return;
    // All rows are read and the statement finalized before the first object is judged, so a
    // read_obj_image call during a check can query the same connection.
    const q7n::plist::Array rows = q7n::chip::makeICTypeDB().read_Obj(stampName, 0);
    q7n::chip::ICStoreProgress progress(rows.size());
    for (const q7n::plist::Value& row : rows)
        if (const auto* dict = row.dict()) q7n::chip::icJudgeRowAgain(*dict, progress);
}

int read_obj_image(OBJ** obj, vImage_Buffer* out, int kind) {
    ICTypeDB* db = ICTypeDBPtr();
    // The file check comes before read_Obj because that call opens the store and would create an
    // empty file where none exists.
    if (!obj || !out || !db || !q7n::chip::icTypeFileExists()) return 1;
    // The identity is the primary key, so there is at most one row and front() is the whole
    // answer.
    const q7n::plist::Array rows = db->read_Obj(nullptr, q7n::chip::icStoreIdentity(obj));
    if (rows.empty() || !rows.front().dict()) return 1;
    const q7n::plist::Data* image = q7n::chip::icRowData(*rows.front().dict(), "image");
    if (!image) return 1;
    const auto images = q7n::chip::icRecordedImages(*image);
    if (!images) return 1;
    for (const q7n::plist::Value& entry : *images) {
        const q7n::plist::Value* k = entry.find(q7n::chip::kICStoreKindKey);
        const auto number = k ? k->number() : std::nullopt;
        // Kinds are small integers, which a double holds exactly, so plain equality is enough. The
        // first entry of the kind ends the search even when its image does not decode, and out
        // then stays untouched.
        if (number && *number == double(kind)) {
            q7n::chip::icDecodeImage(entry, out);
            break;
        }
    }
    return 1;
}

int read_obj_count() {
    ICTypeDB* db = ICTypeDBPtr();
    // Nothing is opened here: a store that exists but has not been used yet counts as 0 rows, even
    // if its file has some.
    if (!db || !db->get_mydb() || !q7n::chip::icTypeFileExists()) return 0;
    sqlite3_stmt* statement = nullptr;
    int count = 0;
    if (sqlite3_prepare_v2(db->get_mydb(), q7n::chip::kCountICType, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement, 0);
        // The count is read in its text form and converted back; a null text gives 0.
        count = text ? std::atoi(reinterpret_cast<const char*>(text)) : 0;
    }
    sqlite3_finalize(statement);
    return count;
}

Q7N_HOOK_BAG(q7n::chip::ICStoreHooks)

namespace q7n::chip {

ICStoreHooks& icStoreHooks() {
    return hooks::Hooks<ICStoreHooks>::get();
}

} // namespace q7n::chip
