// The template store, its list and the turning of an object into a template.
#include "teach/template_store.h"

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "camera/live_capture.h"
#include "checks/stampkinds/image_utilities.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/object_clipboard.h"
#include "editor/boardview/preview_strip.h"
#include "editor/boardview/take_pictures.h"
#include "editor/globalview/vr_screen.h"
#include "files/stamp_dictionary.h"
#include "imaging/formats/bitmap_worlds.h"
#include "inspection/view_zoom.h"
#include "machine/camera_kind_flag.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/settings/board_units.h"
#include "model/settings/prefers.h"
#include "model/stamps/stamp_cursor.h"
#include "platform/log/debug_log.h"
#include "platform/qd/view_ports.h"
#include "platform/resources/resources.h"
#include "platform/system/folders.h"
#include "platform/system/typed_stream.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"
#include "teach/pic_analysis.h"

namespace q7n::teach {
namespace {

// Despite its extension this is used as a folder: it holds the database, Info.plist and the name
// table under strings.
constexpr const char* kStorePath = "~/Library/Application Support/velkora_AOI/StampTemplate.stQ7N";
constexpr const char* kDatabaseName = "TemplateObj.db";
// The column order is shared with the two statements below: kInsert names no columns, and
// read_TemplateObj reads the select's results by position. A change here must be made in all
// three.
constexpr const char* kCreateTable =
    "CREATE TABLE TemplateObj (ID INTEGER PRIMARY KEY, name TEXT, count INTEGER, "
    "obj BLOB, candidacy BLOB, image BLOB)";
constexpr const char* kSelectAll = "SELECT ID,name,count,obj,candidacy,image FROM TemplateObj";
constexpr const char* kInsert = "insert into TemplateObj values(?,?,?,?,?,?)";

// Kinds that can be kept as templates: the matching kinds, the lead check, the histogram and the
// doughnut.
bool templateKind(SInt16 kind) {
    return (kind >= 0 && kind <= 5) || kind == 16 || kind == 17;
}

// The format must take exactly one long; text beyond 255 characters would be cut.
std::string formatted(const char* format, long a) {
    char text[256];
    std::snprintf(text, sizeof text, format, a);
    return text;
}
std::string formatted(const char* format, long a, long b) {
    char text[256];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Gives the plain SQLite code, 0 (SQLITE_OK) for success; the message has to be asked of the
// connection.
int exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

// The localised text of the key, or the key.
std::string localised(const char* key) {
    return res::localizedString(key).value_or(key);
}

// Numbered parts compared as numbers ("1.10" after "1.9"); a missing part counts 0.
int compareVersions(std::string_view a, std::string_view b) {
    // Takes the leading digits of one part, skips whatever else stands before the dot, and removes
    // the dot too. The min keeps the last part, which has no dot, from removing more than is left.
    auto next = [](std::string_view& s) {
        long n = 0;
        std::size_t i = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') n = n * 10 + (s[i++] - '0');
        while (i < s.size() && s[i] != '.') ++i;
        s.remove_prefix(std::min(s.size(), i + 1));
        return n;
    };
    // Runs until both texts are used up, so "1.0" equals "1.0.0", and an empty version ranks below
    // "1.0.0".
    while (!a.empty() || !b.empty()) {
        const long x = next(a), y = next(b);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// The kind of the archived template object; none when it does not decode into a whole record.
std::optional<SInt16> archivedKind(const std::vector<std::uint8_t>& archive) {
    const std::optional<plist::Value> v = typedstream::unarchive(archive);
    if (!v || !v->dict()) return std::nullopt;
    // The dictionary can only be read into an object, so a scratch one is made, and erased again
    // whether or not the reading succeeds.
    OBJ** scratch = newDefaultObj(long(kStampDictObjSize));
    if (!scratch) return std::nullopt;
    std::optional<SInt16> kind;
    if (ReadStampLib::getSharedController().array2obj(*v->dict(), scratch) == 1) kind = (**scratch).kind;
    EraseObj(scratch);
    return kind;
}

// Copies the bytes, because SQLite's pointer holds only until the next step or the finalize. NULL
// and a blob of no length both come back as an empty vector.
std::vector<std::uint8_t> blobOf(sqlite3_stmt* s, int column) {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, column));
    const int size = sqlite3_column_bytes(s, column);
    if (!bytes || size <= 0) return {};
    return {bytes, bytes + size};
}

// The JPEG of the object's first picture drawn into a world of its rectangle with its mask.
std::optional<std::vector<std::uint8_t>> firstPictureJpeg(OBJ** obj) {
    PicHandle picture = objFirstPicture(obj);
    if (!picture) return std::nullopt;
    const Rect frame = (**obj).rect;
    // The same size moved to the origin, in the order top, left, bottom, right: a frame from (10,
    // 20) to (50, 100) becomes {0, 0, 40, 80}.
    const Rect r{0, 0, short(frame.bottom - frame.top), short(frame.right - frame.left)};
    if (r.bottom <= 0 || r.right <= 0) return std::nullopt;
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 16, &r, nullptr, nullptr, 0) != noErr || !world) return std::nullopt;
    {
        // The inner scope puts the former drawing world back before this one is disposed of below.
        qd::SavedGWorld into(world);
        EraseRect(&r);
        boardview::drawPictureWithMask(obj, reinterpret_cast<Handle>(picture), r, frame, 1);
    }
    NSImagePtr image = NSGWorld2Image(world);
    DisposeGWorld(world);
    NSDataPtr jpeg = makePreviewImage(image);
    if (!jpeg) return std::nullopt;
    return std::vector<std::uint8_t>(jpeg->bytes(), jpeg->bytes() + jpeg->length());
}

bool anyOf(SInt32 value, SInt32 bits) {
    return (value & bits) != 0;
}

} // namespace

// The 32-bit FNV-1a hash, which serves as the row's ID. Stored rows depend on it: with a changed
// hash, add_TemplateObj would no longer find the earlier row of the same name.
UInt32 templateNameHash(std::string_view name) {
    UInt32 h = 2166136261u;
    for (char c : name) {
        // Through unsigned char, so that bytes from 0x80 up are not sign-extended and the ID does
        // not depend on the signedness of char.
        h ^= UInt32(static_cast<unsigned char>(c));
        h *= 16777619u;
    }
    return h;
}

std::filesystem::path templatePath() {
    return folders::mapPath(kStorePath);
}

// The built-in names have fixed places in the list, and -1 when the present camera and lighting do
// not suit them; any other name keeps the index passed in. The names compared are those stored in
// the database, not their translations.
long templateSortIndex(long index, std::string_view name) {
    const bool rgb = gMMCBIs198_RGB != 0;
    const bool doal = gHasDOAL || gHasDOAL2;
    const SInt32 face = isRenewalWindowFace;
    const long model = IsModelOfOLT();
    const auto shown = [](bool ok, long at) { return ok ? at : -1L; };
    // The mask asks for either of its bits: a face of 0x08 or of 0x10 is enough.
    if (name == "FDL body (shift)")
        return shown(!rgb && (isPCIVideo == 8 || isPCIVideo == 16 || anyOf(face, 0x18)), 1010);
    // The model is only looked at together with the face bit; with isPCIVideo at 4 the template is
    // shown on HU31 as well.
    if (name == "HDL body (shift)")
        return shown(
            !rgb && (isPCIVideo == 4 || (anyOf(face, 0x04) && model != long(FOUR_CHAR_CODE("HU31")))), 1020);
    if (name == "HML body (shift)") return shown(rgb && anyOf(face, 0x1E), 1030);
    if (name == "DL body (shift)") return shown(!rgb && (isPCIVideo == 2 || anyOf(face, 0x02)), 1040);
    if (name == "FWc body (shift)") return shown(isPCIVideo == 0 && !rgb && anyOf(face, 0x02), 1050);
    if (name == "V body (shift)") {
        // The HU31 machines refused by the face test of the HDL entry can get this template
        // instead, provided they have neither DOAL light and the frame rate is not 15.
        const bool hu31 = gFrameRate != 15 && isPCIVideo == 0 && !gHasDOAL && !gHasDOAL2 &&
                          anyOf(face, 0x04) && model == long(FOUR_CHAR_CODE("HU31"));
        return shown(!rgb && (isUSB3Video == 18 || model == long(FOUR_CHAR_CODE("T505")) || hu31), 1060);
    }
    if (name == "body (exist)") return 1100;
    if (name == "solder fillet DL")
        return shown(!CMMCB::singleton->hasUVSideLighting() && !rgb && doal && anyOf(face, 0x1E), 2010);
    if (name == "solder fillet") return shown(rgb && anyOf(face, 0x5E), 2020);
    if (name == "text (white on dark background)") return 3010;
    if (name == "text (Laser)") return shown(doal, 3020);
    if (name == "text (Metal)") return 3030;
    if (name == "text (Bright background)") return 3040;
    if (name == "polarity (IC,clear)") return 4010;
    if (name == "polarity (IC,unclear)") return shown(doal, 4020);
    if (name == "polarity (chip,clear)") return 4030;
    if (name == "polarity (chip,unclear)") return 4040;
    if (name == "IC Lead bridge") return 5010;
    // Position numbers are small, so a template with a name of its own normally sorts ahead of the
    // built-in ones: 7 comes before 1010.
    return index;
}

std::string templateTypeName(SInt16 kind, bool ncMode) {
    std::string text;
    if (kind >= 0 && kind <= 2)
        text = localised("matching");
    else if (kind == 5)
        text = localised("IC lead");
    else if (kind == 16)
        text = localised("Check by the histograms");
    else
        text = "unknown";
    if (!ncMode) return text;
    std::string format = localised("pack(%@)");
    // With type "matching" the untranslated format gives "pack(matching)". A translation that
    // lacks the placeholder is returned as it stands, without the type.
    const std::size_t at = format.find("%@");
    if (at != std::string::npos) format.replace(at, 2, text);
    return format;
}

// ---- The store ----------------------------------------------------------------------------------

TemplateStore& TemplateStore::shared() {
    static TemplateStore store;
    return store;
}

TemplateStore::~TemplateStore() {
    close();
}

// Clearing read_ makes the next init_New_Controller open and read the store again. The list that
// call handed out by reference is emptied here.
void TemplateStore::close() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    read_ = false;
    newArray_.clear();
    arranged_.clear();
    version_.clear();
    names_.clear();
}

// Each part may be missing: without Info.plist the version stays empty, which counts as older than
// 1.0.0 in replaceObj_formTemplate; without the table the names are shown untranslated.
void TemplateStore::readBundle() {
    version_.clear();
    names_.clear();
    const std::filesystem::path folder = templatePath();
    if (const std::optional<plist::Value> info = plist::readFile(folder / "Info.plist"); info && info->dict())
        if (const plist::Value* v = info->find("CFBundleShortVersionString"); v && v->string())
            version_ = *v->string();
    std::ifstream in(folder / "strings" / "Localizable.json", std::ios::binary);
    if (!in) return;
    // With exceptions off a broken file gives a discarded value, which is no object and so falls
    // under the test below.
    const nlohmann::json table = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (!table.is_object()) {
        DebugPrintfWithTime("[Template] the store's name table is not a table of texts and is left out.");
        return;
    }
    for (const auto& [key, value] : table.items())
        if (value.is_string()) names_.emplace_back(key, value.get<std::string>());
}

std::string TemplateStore::translated(const std::string& name) const {
    for (const auto& [key, text] : names_)
        if (key == name) return text;
    return name;
}

// Answers 1 when the database is already open, 0 when this call opened it, and SQLite's error code
// otherwise.
long TemplateStore::open_TemplateObj_DB() {
    if (db_) return 1;
    const std::filesystem::path file = templatePath() / kDatabaseName;
    std::error_code ec;
    // Must be asked before the opening, which creates the file; the answer decides whether the
    // table has to be made.
    const bool existed = std::filesystem::exists(file, ec);
    readBundle();
    // The store's folder is the product's: a missing one is not made here.
    const int code = sqlite3_open_v2(file.c_str(), &db_,
                                     SQLITE_OPEN_READWRITE | (existed ? 0 : SQLITE_OPEN_CREATE), nullptr);
    if (code != SQLITE_OK) {
        DebugPrintfWithTime("[Template] sqlite3_open %s Error %d", file.c_str(), code);
        // SQLite usually hands out a connection even when the opening fails, and it has to be
        // closed all the same.
        sqlite3_close(db_);
        db_ = nullptr;
        return code;
    }
    if (!existed) {
        const int made = exec(db_, kCreateTable);
        if (made != SQLITE_OK) DebugPrintfWithTime("[Template] CREATE TABLE Error %d", made);
    }
    return code;
}

// Rows are gathered in a list of their own and join newArray_ only when the whole table was read,
// so a failure halfway adds nothing. A single bad row is merely passed over.
void TemplateStore::read_TemplateObj() {
    if (!db_) return;
    sqlite3_stmt* s = nullptr;
    const int prepared = sqlite3_prepare_v2(db_, kSelectAll, -1, &s, nullptr);
    if (prepared != SQLITE_OK) {
        DebugPrintfWithTime("[Template] the store cannot be read (%d: %s); no template is listed.", prepared,
                            sqlite3_errmsg(db_));
        sqlite3_finalize(s);
        return;
    }
    std::vector<TemplateEntry> read;
    int code = SQLITE_ROW;
    while ((code = sqlite3_step(s)) == SQLITE_ROW) {
        TemplateEntry e;
        e.id = UInt32(sqlite3_column_int64(s, 0));
        if (const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(s, 1)))
            e.templateText = name;
        e.usedCount = long(sqlite3_column_int64(s, 2));
        e.obj = blobOf(s, 3);
        e.candidacy = blobOf(s, 4);
        // An object without a picture has no block; a block of another size is damage.
        if (!e.candidacy.empty() && e.candidacy.size() != std::size_t(kPicAnalysisBytes)) {
            DebugPrintfWithTime("[Template] %s: its picture block holds %zu bytes, not %ld; it is left out.",
                                e.templateText.c_str(), e.candidacy.size(), kPicAnalysisBytes);
            continue;
        }
        const std::optional<SInt16> kind = archivedKind(e.obj);
        if (!kind) {
            DebugPrintfWithTime("[Template] %s: its object does not decode; it is left out.",
                                e.templateText.c_str());
            continue;
        }
        e.objType = *kind;
        // A row without a picture keeps an empty image.
        if (sqlite3_column_type(s, 5) != SQLITE_NULL) {
            const std::vector<std::uint8_t> jpeg = blobOf(s, 5);
            e.image = NSImage::imageWithData(jpeg);
        }
        // Only the shown name is translated; templateText keeps the stored one, by which
        // templateSortIndex recognises the built-in templates.
        e.stampName = translated(e.templateText);
        read.push_back(std::move(e));
    }
    sqlite3_finalize(s);
    // The loop ends on any code but SQLITE_ROW, and only SQLITE_DONE means the end of the table.
    if (code != SQLITE_DONE) {
        // A damaged file: what it gave before the damage is not trusted either.
        DebugPrintfWithTime("[Template] the store cannot be read (%d: %s); no template is listed.", code,
                            sqlite3_errmsg(db_));
        return;
    }
    for (TemplateEntry& e : read) newArray_.push_back(std::move(e));
}

// Reads the store once, then on each call works out the type texts and sort indices again, since
// these depend on the mode and the machine's state. The result refers to arranged_, which later
// sorting, deleting or closing changes.
const std::vector<TemplateEntry>& TemplateStore::init_New_Controller(long ncMode) {
    ncMode_ = ncMode;
    if (!read_) {
        // Set before the attempt, so a store that fails to open is not tried again until close().
        read_ = true;
        newArray_.clear();
        if (open_TemplateObj_DB() == 0) read_TemplateObj();
    }
    for (TemplateEntry& e : newArray_) e.type = templateTypeName(e.objType, ncMode != 0);
    long position = 0;
    for (TemplateEntry& e : newArray_) {
        ++position;
        // An index of 0 means none given yet. A name that is not built in takes its position, say
        // 3 for the third row, and keeps it on later calls.
        const long start = e.sortIndex != 0 ? e.sortIndex : position;
        e.sortIndex = templateSortIndex(start, e.templateText);
    }
    sortWithIndex();
    return arranged_;
}

// Fills arranged_ with copies of the entries that may be shown; an index of 0 or below hides an
// entry, and NC mode also drops those above its limit. As each entry now exists twice, changes
// must be made in both lists.
void TemplateStore::sortWithIndex() {
    arranged_.clear();
    for (const TemplateEntry& e : newArray_)
        if (e.sortIndex > 0 && (ncMode_ == 0 || e.sortIndex <= kTemplateNCMaxIndex)) arranged_.push_back(e);
    std::stable_sort(arranged_.begin(), arranged_.end(), [](const TemplateEntry& a, const TemplateEntry& b) {
        return a.sortIndex < b.sortIndex;
    });
}

// The same choice of entries as sortWithIndex, but with the smallest match first; equal ones keep
// the order of newArray_.
void TemplateStore::sortWithmatch() {
    arranged_.clear();
    for (const TemplateEntry& e : newArray_)
        if (e.sortIndex > 0 && (ncMode_ == 0 || e.sortIndex <= kTemplateNCMaxIndex)) arranged_.push_back(e);
    std::stable_sort(arranged_.begin(), arranged_.end(),
                     [](const TemplateEntry& a, const TemplateEntry& b) { return a.match < b.match; });
}

// Removes the row from the database first and from the lists only when that succeeded. An ID
// without a row is no error for SQLite and gives true too.
bool TemplateStore::removeRow(UInt32 id) {
    if (!db_) return false;
    const int begun = exec(db_, "BEGIN;");
    // The quoted number still matches, because SQLite converts the text to the integer type of the
    // ID column.
    const int deleted = exec(db_, formatted("DELETE FROM TemplateObj WHERE ID = '%ld';", long(id)));
    // When BEGIN failed, the DELETE ran outside a transaction of this method, so there is nothing
    // to commit here.
    const int committed = begun == SQLITE_OK ? exec(db_, "COMMIT;") : SQLITE_OK;
    if (deleted != SQLITE_OK || committed != SQLITE_OK) {
        DebugPrintfWithTime("[Template] DELETE Error %d", deleted != SQLITE_OK ? deleted : committed);
        // A failed COMMIT can leave the transaction open, and the next BEGIN would then be
        // refused.
        if (begun == SQLITE_OK && committed != SQLITE_OK) exec(db_, "ROLLBACK;");
        return false;
    }
    // SQLite refuses VACUUM inside a transaction, so it has to follow the COMMIT.
    exec(db_, "vacuum");
    std::erase_if(arranged_, [id](const TemplateEntry& e) { return e.id == id; });
    const auto first =
        std::find_if(newArray_.begin(), newArray_.end(), [id](const TemplateEntry& e) { return e.id == id; });
    if (first != newArray_.end()) newArray_.erase(first);
    return true;
}

long TemplateStore::delete_TemplateObj(UInt32 id) {
    const auto shown =
        std::find_if(arranged_.begin(), arranged_.end(), [id](const TemplateEntry& e) { return e.id == id; });
    if (shown == arranged_.end()) return 0;
    // Taken before removeRow, which erases the entry that the iterator points to.
    const long count = shown->usedCount;
    removeRow(id);
    return count;
}

// Stores the object under the hash of its name, so a template of the same name is replaced.
// Answers -1 when the store is not open or the kind cannot be a template, otherwise the code of
// the closing COMMIT.
long TemplateStore::add_TemplateObj(OBJ** obj, const std::string& name) {
    if (!db_ || !obj || !*obj || !templateKind((**obj).kind)) return -1;
    const UInt32 id = templateNameHash(name);
    // The row of the name goes first, whether the list shows it or not, so that the insert of the
    // same ID can succeed; its use count goes on.
    long count = 0;
    const auto known =
        std::find_if(newArray_.begin(), newArray_.end(), [id](const TemplateEntry& e) { return e.id == id; });
    // Must be read before removeRow drops the entry; a new name starts at 0.
    if (known != newArray_.end()) count = known->usedCount;
    removeRow(id);

    const int begun = exec(db_, "BEGIN;");
    if (begun != SQLITE_OK) DebugPrintfWithTime("sqlite3_exec BEGIN Error %d", begun);

    TemplateEntry e;
    e.id = id;
    e.stampName = name;
    e.usedCount = count;
    const std::optional<std::vector<std::uint8_t>> jpeg = firstPictureJpeg(obj);
    if (jpeg) e.image = NSImage::imageWithData(*jpeg);
    if (std::optional<std::vector<std::uint8_t>> block = candidacyObjParam(obj))
        e.candidacy = std::move(*block);
    e.obj = typedstream::archive(plist::Value(WriteStampLib::getSharedController().makeDictionary(obj)));
    e.objType = (**obj).kind;

    sqlite3_stmt* s = nullptr;
    const int prepared = sqlite3_prepare_v2(db_, kInsert, -1, &s, nullptr);
    if (prepared != SQLITE_OK) {
        DebugPrintfWithTime("sqlite3_prepare Error %d", prepared);
    } else {
        sqlite3_bind_int64(s, 1, sqlite3_int64(id));
        sqlite3_bind_text(s, 2, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 3, sqlite3_int64(count));
        sqlite3_bind_blob(s, 4, e.obj.data(), int(e.obj.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(s, 5, e.candidacy.data(), int(e.candidacy.size()), SQLITE_TRANSIENT);
        // Without a picture the sixth parameter stays unbound, which SQLite stores as NULL and
        // read_TemplateObj takes as no image.
        if (jpeg) sqlite3_bind_blob(s, 6, jpeg->data(), int(jpeg->size()), SQLITE_TRANSIENT);
        const int stepped = sqlite3_step(s);
        sqlite3_finalize(s);
        if (stepped == SQLITE_DONE) {
            // Only a stored row enters the list. Moving the entry is possible because the blobs
            // were bound as copies.
            newArray_.push_back(std::move(e));
            sortWithmatch();
        } else {
            DebugPrintfWithTime("[Template] %s: the template is not stored (%d: %s).", name.c_str(), stepped,
                                sqlite3_errmsg(db_));
        }
    }
    return exec(db_, "COMMIT;");
}

// Raises the count in both lists, as each holds its own copy, and then writes the new total to the
// database. An ID found in neither list changes nothing.
void TemplateStore::increment_usedCount(UInt32 id) {
    long count = -1;
    for (std::vector<TemplateEntry>* list : {&arranged_, &newArray_})
        for (TemplateEntry& e : *list)
            if (e.id == id) count = ++e.usedCount;
    if (count < 0 || !db_) return;
    const int code = exec(
        db_, formatted("UPDATE TemplateObj SET count = %ld WHERE TemplateObj.ID = %ld", count, long(id)));
    if (code != SQLITE_OK) DebugPrintfWithTime("[Template] UPDATE count Error %d", code);
}

bool TemplateStore::updateDBImage(UInt32 id, const NSImagePtr& image) {
    if (!db_) return false;
    // The picture is converted before the database is touched, so one that gives no JPEG leaves
    // the row as it was.
    NSDataPtr jpeg = makePreviewImage(image);
    if (!jpeg) return false;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_,
                           formatted("UPDATE TemplateObj SET image = ? WHERE ID = %ld", long(id)).c_str(), -1,
                           &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return false;
    }
    sqlite3_bind_blob(s, 1, jpeg->bytes(), int(jpeg->length()), SQLITE_TRANSIENT);
    const int stepped = sqlite3_step(s);
    sqlite3_finalize(s);
    if (stepped != SQLITE_DONE) return false;
    // Made from the stored JPEG and not from the picture passed in, so the list shows what a later
    // reading would show.
    NSImagePtr shown = NSImage::imageWithData(jpeg->span());
    for (std::vector<TemplateEntry>* list : {&arranged_, &newArray_})
        for (TemplateEntry& e : *list)
            if (e.id == id) e.image = shown;
    return true;
}

// ---- Objects ------------------------------------------------------------------------------------

std::optional<std::vector<std::uint8_t>> candidacyObjParam(OBJ** obj) {
    // Prefers the block already kept for the object and computes one from its picture only when
    // there is none.
    if (!obj || !*obj) return std::nullopt;
    if (const std::optional<PicAnalysisBytes> cached = stampPicParam(obj))
        return std::vector<std::uint8_t>(cached->begin(), cached->end());
    if (const std::optional<PicAnalysisBlock> made = makeObjPicParamFromObj(obj))
        return std::vector<std::uint8_t>(made->bytes.begin(), made->bytes.end());
    return std::nullopt;
}

namespace {

// The find area or the search limit of the template scaled to the new size, when the template
// gave it as a share of its own smaller side.
void scaleFindField(OBJ** obj, OBJ** templ, Rect r) {
    if ((**templ).flags == 0 || (**templ).kind < 0 || (**templ).kind > 2) return;
    std::size_t field = 0;
    if (obj::get<UInt16>(templ, kObjFindVH) != 0)
        field = kObjFindVH;
    else if (((**templ).flags & kObjFlagSearchMargin182) && obj::get<UInt16>(templ, kObjLimitVH) != 0)
        field = kObjLimitVH;
    if (field == 0) return;
    const UInt16 value = obj::get<UInt16>(templ, field);
    // The high and low byte hold the two directions; only a value equal in both can be a share of
    // the smaller side.
    if ((value >> 8) != (value & 0xFF)) return;
    const long v = value & 0xFF;
    const Rect t = (**templ).rect;
    const long m = std::min(t.right - t.left, t.bottom - t.top);
    const long side = std::min(r.right - r.left, r.bottom - r.top);
    long n = 0;
    // For a template of 60 by 40 with value 10, 40/2 and 40/3 give 20 and 13, and 40/4 fits. A new
    // object whose smaller side is 100 then gets 100/4 = 25, written as 0x1919.
    for (long share : {2L, 3L, 4L, 5L})
        if (v == m / share) {
            n = side / share;
            break;
        }
    // The value was no such share, so the one copied from the template stays.
    if (n == 0) return;
    const UInt16 both = UInt16((n & 0xFF) << 8 | (n & 0xFF));
    obj::set<UInt16>(obj, field, both);
}

} // namespace

// Turns the object into the chosen template while keeping its place, size, angle and move point,
// and takes a new picture of it. Answers 1 when it became a new stamp, 4 in NC mode, where the
// stamp is left to the caller, and 0 otherwise. Until copyObj runs, a failure leaves the object
// untouched.
long replaceObj_formTemplate(OBJ** obj, const TemplateEntry* chosen, long ncMode) {
    if (!obj || !*obj || !chosen || chosen->obj.empty()) return 0;
    const std::optional<plist::Value> archived = typedstream::unarchive(chosen->obj);
    if (!archived || !archived->dict()) return 0;
    OBJ** templ = newDefaultObj(long(kStampDictObjSize));
    if (!templ) return 0;
    if (ReadStampLib::getSharedController().array2obj(*archived->dict(), templ) != 1) {
        EraseObj(templ);
        return 0;
    }

    // The rectangle and move point are saved here because copyObj overwrites the object with the
    // template's values.
    Rect r = (**obj).rect;
    const SInt32 moveX = (**obj).moveX, moveY = (**obj).moveY;
    const bool wasZoomed = ((**obj).flags & kObjFlagZoomed) != 0;
    // Objects with a side up to this many real pixels are checked zoomed; the histogram kind has
    // the much higher limit. A matching object 50 wide and 200 high is zoomed, as one short side
    // is enough.
    const long limit = (**templ).kind == 16 ? 350 : 60;
    const UInt8 z = wasZoomed ? 1 : 0;
    const bool zoomed = model::pixelToRealZoom(long(r.right - r.left), z) <= limit ||
                        model::pixelToRealZoom(long(r.bottom - r.top), z) <= limit || wasZoomed;
    // The saved rectangle must be in the new zoom's coordinates before ReSizeObj applies it.
    if (zoomed != wasZoomed) {
        if (wasZoomed)
            ZoomToUnZoomRect(&r);
        else
            UnZoomToZoomRect(&r);
    }

    (**templ).stampNo = 0;
    (**templ).blockNo = 0;
    (**templ).inspected = 0;
    const SInt16 angle = (**obj).rollAngle;
    copyObj(templ, obj);
    boardview::ReSizeObj(obj, r);
    (**obj).rollAngle = angle;
    if (zoomed)
        (**obj).flags |= kObjFlagZoomed;
    else
        (**obj).flags &= ~kObjFlagZoomed;

    const SInt16 kind = (**obj).kind;
    if ((kind >= 0 && kind <= 4) || kind == 7) {
        // A sixth of the longer side, held between 4 and 999: 120 by 60 gives 20, while 18 by 12
        // gives 3 and is raised to 4.
        const long cell = std::max(r.right - r.left, r.bottom - r.top) / 6;
        obj::set<SInt16>(obj, kObjSizeParam, SInt16(std::clamp(cell, 4L, 999L)));
    }
    // Needs the template's own rectangle and field, so it has to run before templ is erased.
    if (compareVersions(TemplateStore::shared().version(), "1.0.0") > 0) scaleFindField(obj, templ, r);
    if (kind == 16) {
        // The histogram's search settings come from the user's preferences and replace those
        // copied from the template.
        obj::set<SInt8>(obj, kObjSeek, prefs::read<SInt8>(kPrefHistGlobalSearch));
        obj::set<SInt8>(obj, kObjHistLocalSteps, prefs::read<SInt8>(kPrefHistLocalSearch));
    }

    // The picture that came with the template shows another part, so it is dropped before the
    // object's own place is captured.
    disposePicHandle(obj);
    boardview::doCapture(gMainWin, obj);
    (**obj).moveX = moveX;
    (**obj).moveY = moveY;
    EraseObj(templ);

    if ((**obj).stampNo != 0) return 0;
    (**obj).flags |= kObjFlagStampPicLocked;
    if (ncMode) return 4;
    sendStampPalette(1);
    ButtonX();
    // 0 means the stamp was made; any other answer leads to the removal of the object below.
    if (StampNewButtonPush(obj) == 0) {
        boardview::copy_movePointZ_Block(obj);
        return 1;
    }
    // The globals must let go of the object before it is disposed of, or they would point to freed
    // memory. After this 0 the caller's obj is gone too, unlike after the early 0 answers.
    if (gHitObj == obj) gHitObj = nullptr;
    if (gSelObj == obj) gSelObj = nullptr;
    disposeObj(obj);
    return 0;
}

} // namespace q7n::teach
