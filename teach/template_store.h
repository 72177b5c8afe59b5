// The template store: ready-made objects (a stamp dictionary, one picture and the picture-analysis
// block) kept outside the programs in a small SQLite database, so that a new object becomes, say, a
// polarity check with one choice on any program; and the list of them that the stamp candidates
// window shows, in this machine's order.
//
// The store is the folder "velkora_AOI/StampTemplate.stQ7N" of the application-support folder. It
// is read where it exists and never created here: without it the list is empty and nothing can be
// added. Inside it:
//   TemplateObj.db          the database; its table is made when the file is new
//   Info.plist              "CFBundleShortVersionString", the store's version
//   strings/Localizable.json the display names of the stored names (an object of name -> text)
//
// Table TemplateObj (ID INTEGER PRIMARY KEY, name TEXT, count INTEGER, obj BLOB, candidacy BLOB,
// image BLOB): ID is templateNameHash of the name, so one name gives one row; obj the stamp
// dictionary in the non-keyed archive; candidacy the 4,104-byte picture-analysis block; image a
// JPEG of the object's first picture at factor 0.5, NULL when it had none.
//
// A file that is not SQLite, a table without those columns, a row whose block is not 4,104 bytes
// or whose archive does not decode is refused with a line in the log and lists nothing of it; the
// file is only read then. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/cocoa/bitmap_image.h"

struct sqlite3;

namespace q7n::teach {

// NC teaching lists templates up to this sort index only (the body templates and the operator's
// own at positions up to it).
inline constexpr long kTemplateNCMaxIndex = 1100;

// A template as the list holds it.
struct TemplateEntry {
    UInt32 id = 0;
    std::string templateText; // the stored name; empty for an entry added in this run
    std::string stampName;    // the name shown: the stored name translated by the store
    long usedCount = 0;
    std::vector<std::uint8_t> obj;       // the archived stamp dictionary
    SInt16 objType = 0;                  // the kind of that object
    std::vector<std::uint8_t> candidacy; // the picture-analysis block
    NSImagePtr image;
    std::string type;   // the kind's display text
    long sortIndex = 0; // order and visibility: shown when above 0
    double match = 0;
};

// A name's row ID: the 32-bit FNV-1a hash of its UTF-8 bytes (offset basis 2166136261, prime
// 16777619). Rows written by another hash are found for deletion only through their stored ID.
UInt32 templateNameHash(std::string_view name);

// The store folder on this machine.
std::filesystem::path templatePath();

// The sort index of a factory template on this machine (-1 when the machine lacks what it needs);
// any other name keeps the index given.
long templateSortIndex(long index, std::string_view name);

// The display text of an object kind in the list; in NC mode within "pack(%@)".
std::string templateTypeName(SInt16 kind, bool ncMode);

class TemplateStore {
public:
    static TemplateStore& shared();
    TemplateStore() = default;
    ~TemplateStore();
    TemplateStore(const TemplateStore&) = delete;
    TemplateStore& operator=(const TemplateStore&) = delete;

    // 1 when already open; otherwise opens the database (making its table when the file is new)
    // and gives the SQLite result, 0 when open. Every new opening reads the store's version and
    // names again.
    long open_TemplateObj_DB();
    // Appends one entry per stored row in the database's order; nothing without a database.
    void read_TemplateObj();
    // The list for an opening of the candidates window or its refresh: read once, then typed,
    // sorted and filtered for the mode (non-zero: NC teaching). The list shown.
    const std::vector<TemplateEntry>& init_New_Controller(long ncMode);
    // The list shown and every template of this run.
    const std::vector<TemplateEntry>& arranged() const { return arranged_; }
    const std::vector<TemplateEntry>& newArray() const { return newArray_; }

    // Adds the object as a template under the name, replacing the row of that name and carrying
    // its use count: the COMMIT result, or -1 without a database or for a kind that cannot be a
    // template. The entry is listed only once its row is stored.
    long add_TemplateObj(OBJ** obj, const std::string& name);
    // Deletes the shown template with the ID: its use count, 0 when none is shown.
    long delete_TemplateObj(UInt32 id);
    // One more use of the template, in the list and in the store.
    void increment_usedCount(UInt32 id);
    // Stores a new picture for the template; false when it cannot be made or stored.
    bool updateDBImage(UInt32 id, const NSImagePtr& image);

    // The store's version ("CFBundleShortVersionString"; empty without one).
    const std::string& version() const { return version_; }
    sqlite3* database() const { return db_; }
    // Closes the database and forgets the list (a changed folder root).
    void close();

private:
    void readBundle();
    std::string translated(const std::string& name) const;
    bool removeRow(UInt32 id);
    void sortWithIndex();
    void sortWithmatch();

    sqlite3* db_ = nullptr;
    bool read_ = false;
    long ncMode_ = 0;
    std::vector<TemplateEntry> newArray_;
    std::vector<TemplateEntry> arranged_;
    std::string version_;
    std::vector<std::pair<std::string, std::string>> names_;
};

// The object's picture-analysis block: its cached one, else one made from its first picture;
// none without a picture.
std::optional<std::vector<std::uint8_t>> candidacyObjParam(OBJ** obj);

// Turns the object into the template: 0 nothing done (the object may have been deleted), 1 a
// stamp was made, 4 NC mode keeps the object for its caller.
long replaceObj_formTemplate(OBJ** obj, const TemplateEntry* chosen, long ncMode);

} // namespace q7n::teach
