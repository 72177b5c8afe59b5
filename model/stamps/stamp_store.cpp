// Finding, naming, listing and counting the stamps of the stamp side.
#include "model/stamps/stamp_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_impl.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_hooks.h"

using namespace q7n::obj;

// The current stamp. Within this file only setgNowStampObj writes it; getStampWithZ and
// getStampWithName call that on a hit and leave the old value in place on a miss.
OBJ** gNowStampObj = nullptr;
const StampNameEntry* sFindStampNameTable = nullptr;
// Doubles as the switch between the two ways of looking up: while it is 0, the _fromTable lookups
// walk the stamp list instead of using the index.
std::int64_t sFindStampNameTableCount = 0;

namespace {

// The stamp's name as stored: up to its first zero or the end of its handle, at most 255 bytes.
// Empty for a missing or empty handle. Valid until the next call that may move memory.
std::string_view nameOf(OBJ** stamp) {
    Handle data = dataHandle(stamp);
    if (!data || !*data) return {};
    const char* b = *data;
    std::size_t n = std::min<std::size_t>(std::size_t(GetHandleSize(data)), kStampNameMax);
    return std::string_view(b, std::find(b, b + n, '\0') - b);
}

// The name text a caller passed; names longer than a stamp name can be match nothing.
std::string_view keyOf(const char* name) {
    return name ? std::string_view(name, strnlen(name, kStampNameBufferSize)) : std::string_view{};
}

bool hasName(OBJ** stamp, std::string_view name) {
    // An empty key matches nothing, so stamps without a name are not found by a name lookup and do
    // not count as duplicates of each other.
    if (name.empty() || name.size() > kStampNameMax) return false;
    return nameOf(stamp) == name;
}

// Everything before the last separator; the whole name when there is none.
std::string_view folderOf(std::string_view name, char separator) {
    std::size_t at = name.rfind(separator);
    return at == std::string_view::npos ? name : name.substr(0, at);
}

OBJ** stampHead() {
    return getHeadObjSide(kSideStamp);
}

// The buffer must hold kStampNameMax + 1 bytes, and the text must not overlap it, because memcpy
// does the copying.
void copyOut(std::string_view text, char* out) {
    std::size_t n = std::min(text.size(), kStampNameMax);
    if (n > 0) std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// The child names of a pack record (type 7), in entry order.
template <typename F> void forEachChildName(OBJ** pack, F&& f) {
    // The callback returns true to go on and false to stop, which lets isChildOfPack leave a pack
    // at its first match.
    SymbolObjUni** record = q7n::pack::record(pack);
    for (long i = 0, n = q7n::pack::packEntries(record); i < n; ++i)
        if (!f(q7n::pack::stampName(record, i))) return;
}

// ---- The name table's storage ------------------------------------------------------------------

// Entries sorted by their padded names (equal names keep list order), and an open-addressed index
// from a name to its first entry, so that a batch lookup costs one hash and one comparison.
std::vector<StampNameEntry> gTable;
std::vector<std::uint32_t> gTableIndex; // entry + 1, 0 empty; size a power of two

// Xors in and multiplies byte by byte. The closing shift folds high bits into the low ones, since
// the callers keep only the low bits as the slot number.
std::uint64_t hashName(std::string_view s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h ^ (h >> 29);
}

// Needs gTable already sorted. The slots are at least twice the entries (20 entries give 64
// slots), so empty slots always remain, and these are what ends the probing loops here and in
// lookupTable.
void buildTableIndex() {
    std::size_t slots = 16;
    while (slots < gTable.size() * 2) slots <<= 1;
    gTableIndex.assign(slots, 0);
    for (std::size_t i = 0; i < gTable.size(); ++i) {
        // Equal names are neighbours after the sort, so only the first of a run is indexed. That
        // entry is the earliest in list order, the same stamp a list walk would return.
        if (i > 0 && std::strcmp(gTable[i].name, gTable[i - 1].name) == 0) continue;
        std::size_t s = hashName(gTable[i].name) & (slots - 1);
        while (gTableIndex[s] != 0) s = (s + 1) & (slots - 1);
        gTableIndex[s] = std::uint32_t(i + 1);
    }
}

OBJ** lookupTable(std::string_view key) {
    if (key.empty() || key.size() > kStampNameMax || gTableIndex.empty()) return nullptr;
    const std::size_t mask = gTableIndex.size() - 1;
    for (std::size_t s = hashName(key) & mask; gTableIndex[s] != 0; s = (s + 1) & mask) {
        const StampNameEntry& e = gTable[gTableIndex[s] - 1];
        // The key carries no terminator, so the zero at its length is tested as well: without that
        // test the key "Tree" would match an entry "Trees". The size check above keeps this index
        // within the name.
        if (e.name[key.size()] == '\0' && std::memcmp(e.name, key.data(), key.size()) == 0) return e.stamp;
    }
    return nullptr;
}

// ---- Unnamed stamps ----------------------------------------------------------------------------

// Gives every stamp whose name is missing or empty the name ".NoNameStamp%d", numbered from 1 in
// list order. A name that cannot be allocated is skipped.
void nameUnnamedStamps() {
    int running = 0;
    for (OBJ** s = stampHead(); s; s = next(s)) {
        if (!nameOf(s).empty()) continue;
        char text[32];
        int n = std::snprintf(text, sizeof text, ".NoNameStamp%d", ++running);
        // The extra byte holds the terminator, so the stored name ends in a zero.
        Handle h = newHandleClear(n + 1);
        if (!h) continue;
        std::memcpy(*h, text, std::size_t(n) + 1);
        // The old handle goes only once the new text is complete, so a failed allocation leaves
        // the stamp's data as it was.
        disposeDataHandle(s);
        (**s).dataHandle = q7n::HandleToId(h);
    }
}

// The stamps in folder order (stable: equal names keep list order).
std::vector<OBJ**> stampsInFolderOrder() {
    std::vector<std::pair<std::string, OBJ**>> v;
    // The names are copied because a view from nameOf lasts only until memory moves, while these
    // must outlive the whole sort.
    for (OBJ** s = stampHead(); s; s = next(s)) v.emplace_back(std::string(nameOf(s)), s);
    const char sep = stampFolderSeparator();
    std::stable_sort(v.begin(), v.end(), [sep](const auto& a, const auto& b) {
        return compareStampNamesAZ(a.first.c_str(), b.first.c_str(), sep) < 0;
    });
    std::vector<OBJ**> out;
    out.reserve(v.size());
    for (auto& p : v) out.push_back(p.second);
    return out;
}

// Reads the stamp's id out of one list entry by memcpy, so the entry needs no particular
// alignment.
OBJ** entryStamp(const void* e) {
    UInt32 id;
    std::memcpy(&id, static_cast<const char*>(e) + offsetof(StampListEntry, stamp), 4);
    return fromId<OBJ>(id);
}

// An entry whose id gives no stamp yields an empty name and therefore sorts before the named ones.
std::string entryName(const void* e) {
    OBJ** s = entryStamp(e);
    return s ? std::string(nameOf(s)) : std::string();
}

// Byte comparison of two names over the shorter length, then the shorter first; the separator
// sorts before any other character when `separator` is given.
int compareRound(std::string_view a, std::string_view b, int separator) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so bytes from 128 up sort after ASCII instead of before it.
        const unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (separator >= 0) {
            // With '/' as separator, "A/x" comes before "A b", although a space has the smaller
            // byte value.
            if (ca == separator && cb != separator) return -1;
            if (cb == separator && ca != separator) return 1;
        }
        if (ca != cb) return int(ca) - int(cb);
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

// ---- Current stamp ----------------------------------------------------------------------------

void setgNowStampObj(OBJ** stamp) {
    gNowStampObj = stamp;
}

// ---- Names and folders -------------------------------------------------------------------------

char stampFolderSeparator() {
    // Only the low byte of the preference counts. A zero byte means there is no separator, and
    // names then have no folder part to cut off.
    return char(q7n::prefs::read<SInt32>(kPrefSeparatorChar) & 0xFF);
}

// Returns the length written without the terminator. A null stamp gives an empty text and 0; the
// buffer needs room for kStampNameMax + 1 bytes.
std::size_t getStampNameText(OBJ** stamp, char* out) {
    if (!out) return 0;
    std::string_view n = stamp ? nameOf(stamp) : std::string_view{};
    copyOut(n, out);
    return std::min(n.size(), kStampNameMax);
}

// Cuts the name in place: with '/' as separator "A/B/c" becomes "A/B". A name without a separator
// stays whole, as in folderOf.
void GetFolderName(char* name) {
    if (!name) return;
    char* last = std::strrchr(name, stampFolderSeparator());
    if (last && stampFolderSeparator() != '\0') *last = '\0';
}

void GetLastName(char* name) {
    if (!name) return;
    const char sep = stampFolderSeparator();
    char* last = sep ? std::strrchr(name, sep) : nullptr;
    // The two ranges overlap, hence memmove; the extra byte brings the terminator along.
    if (last) std::memmove(name, last + 1, std::strlen(last + 1) + 1);
}

// Unlike GetFolderName, the folder keeps its closing separator: "A/B/c" splits into "A/B/" and
// "c". A name without a separator gives an empty folder and the whole name as last part. Either
// buffer may be null.
void GetFolderAndLastName(const char* name, char* folder, char* last) {
    std::string_view n = keyOf(name);
    n = n.substr(0, std::min(n.size(), kStampNameMax));
    const char sep = stampFolderSeparator();
    std::size_t at = sep ? n.rfind(sep) : std::string_view::npos;
    std::string_view f = at == std::string_view::npos ? std::string_view{} : n.substr(0, at + 1);
    std::string_view l = at == std::string_view::npos ? n : n.substr(at + 1);
    // Copies first: a caller may pass the name as one of the buffers.
    std::string fs(f), ls(l);
    if (folder) copyOut(fs, folder);
    if (last) copyOut(ls, last);
}

// The result is the length of the whole name, prefix included. The match is by characters and not
// by folder, so "A" also takes in "AB/c" unless the caller ends the prefix with the separator. An
// empty or null prefix gives the longest name of all stamps.
long getMaxLengthInFolder(const char* prefix) {
    std::string_view p = keyOf(prefix);
    long longest = 0;
    for (OBJ** s = stampHead(); s; s = next(s)) {
        std::string_view n = nameOf(s);
        if (n.substr(0, p.size()) == p && n.size() >= p.size())
            longest = std::max<long>(longest, long(n.size()));
    }
    return longest;
}

// ---- Lookups ----------------------------------------------------------------------------------

OBJ** getShapeObj2(short number) {
    return findStampObj(number);
}

// Asks the hook's index table first and falls back to the search by number. Number 0 gets no
// fallback, so a miss in the table is final for it.
OBJ** getShapeObj3(short number) {
    OBJ** s = q7n::hooks::Hooks<q7n::model::StampHooks>::get().stampIndexTable(number);
    if (!s && number != 0) s = getShapeObj2(number);
    return s;
}

OBJ** getStampWithZ(short number) {
    OBJ** s = getShapeObj2(number);
    if (s) setgNowStampObj(s);
    return s;
}

// When no stamp has the number, the name buffer is still written and becomes an empty string.
OBJ** searchShapeName(short number, char* name) {
    OBJ** s = getShapeObj2(number);
    if (name) getStampNameText(s, name);
    return s;
}

OBJ** findStampName(const char* name) {
    std::string_view key = keyOf(name);
    for (OBJ** s = stampHead(); s; s = next(s))
        if (hasName(s, key)) return s;
    return nullptr;
}

OBJ** getStampWithName(const char* name) {
    OBJ** s = findStampName(name);
    if (s) setgNowStampObj(s);
    return s;
}

OBJ** getStampWithNameNoSetNowStamp(const char* name) {
    return findStampName(name);
}

// With a table built from the stamp side and still up to date, this finds the same stamp as
// findStampName. The table does not follow later changes: after stamps are added, removed or
// renamed it must be rebuilt with findStampName_makeTable or cleared.
OBJ** findStampName_fromTable(const char* name) {
    if (sFindStampNameTableCount == 0) return findStampName(name);
    return lookupTable(keyOf(name));
}

OBJ** findStampName_fromTable(std::string_view name) {
    name = name.substr(0, std::min(name.find('\0'), kStampNameBufferSize));
    // The view need not end in a zero, so the list walk gets a terminated copy.
    if (sFindStampNameTableCount == 0) return findStampName(std::string(name).c_str());
    return lookupTable(name);
}

OBJ** getStampWithNameNoSetNowStamp_fromTable(const char* name) {
    return findStampName_fromTable(name);
}

// Looks only at the stamps after the given one, so calling it again with each result steps through
// all later duplicates. An unnamed stamp has none.
OBJ** findSameStampName(OBJ** stamp) {
    if (!stamp) return nullptr;
    std::string name(nameOf(stamp));
    for (OBJ** s = next(stamp); s; s = next(s))
        if (hasName(s, name)) return s;
    return nullptr;
}

// ---- Duplicate checks --------------------------------------------------------------------------

OBJ** checkDoubleBoxingStampName(const char* name, OBJ** excluded) {
    std::string_view key = keyOf(name);
    for (OBJ** s = stampHead(); s; s = next(s))
        if (s != excluded && hasName(s, key)) return s;
    return nullptr;
}

// Searches from the head up to and including the stop stamp. A null stop finds nothing; a stop
// that is not in the list lets the search run to the end.
OBJ** checkDoubleBoxingStampName2(const char* name, OBJ** excluded, OBJ** stop) {
    if (!stop) return nullptr;
    std::string_view key = keyOf(name);
    for (OBJ** s = stampHead(); s; s = next(s)) {
        if (s != excluded && hasName(s, key)) return s;
        if (s == stop) break;
    }
    return nullptr;
}

// A name without a separator counts as its own folder, so "Trees" matches both a stamp "Trees/oak"
// and a stamp called just "Trees".
OBJ** checkDoubleBoxingFolderName(const char* name, OBJ** excluded) {
    const char sep = stampFolderSeparator();
    std::string folder(folderOf(keyOf(name), sep));
    for (OBJ** s = stampHead(); s; s = next(s))
        if (s != excluded && folderOf(nameOf(s), sep) == folder) return s;
    return nullptr;
}

// Takes the folder from the excluded stamp's own name and considers only stamps whose refCon
// equals the mark. The marks must be set beforehand, and UseStampMark overwrites the same field
// with its counts.
OBJ** checkDoubleBoxingFolderName(long mark, OBJ** excluded) {
    const char sep = stampFolderSeparator();
    std::string folder(excluded ? folderOf(nameOf(excluded), sep) : std::string_view{});
    for (OBJ** s = stampHead(); s; s = next(s))
        if (s != excluded && (**s).refCon == mark && folderOf(nameOf(s), sep) == folder) return s;
    return nullptr;
}

// ---- Numbers -----------------------------------------------------------------------------------

short getNewShapeNoMax() {
    short highest = 0;
    for (OBJ** s = stampHead(); s; s = next(s)) highest = std::max(highest, (**s).stampNo);
    return short(highest + 1);
}

// Goes by the count of stamps, not by their numbers: stamps 1, 2 and 5 give 4 here but 6 from
// getNewShapeNoMax. The result is sure to be unused only while the numbers run 1 ... N without
// gaps, as CleanupZData leaves them.
short getNewShapeNo() {
    short n = 0;
    for (OBJ** s = stampHead(); s; s = next(s)) ++n;
    return short(n + 1);
}

// ---- The sorted name table ---------------------------------------------------------------------

void findStampName_makeTable(long side) {
    // Cleared first, so each early return below leaves no table at all and the lookups fall back
    // to walking the list.
    findStampName_clearTable();
    if (side < 0 || side >= kSideCount) return;
    std::size_t n = 0;
    for (OBJ** s = getHeadObjSide(side); s; s = next(s)) n += !nameOf(s).empty();
    // The estimate covers one entry and two index slots per named stamp; unnamed ones get no
    // entry.
    if (n == 0 || !memOverCheck(long(n * (sizeof(StampNameEntry) + 2 * sizeof(std::uint32_t))))) return;
    try {
        gTable.resize(n);
        std::size_t i = 0;
        for (OBJ** s = getHeadObjSide(side); s; s = next(s)) {
            std::string_view name = nameOf(s);
            if (name.empty()) continue;
            StampNameEntry& e = gTable[i++];
            // The zero padding makes the fixed-length memcmp of the sort order names correctly and
            // gives lookupTable the terminator it tests for.
            std::memset(e.name, 0, sizeof e.name);
            std::memcpy(e.name, name.data(), name.size());
            e.stamp = s;
        }
        // The sort must be stable: the first entry of equal names is the one lookups return, and
        // it has to be the first in list order.
        std::stable_sort(gTable.begin(), gTable.end(), [](const StampNameEntry& a, const StampNameEntry& b) {
            return std::memcmp(a.name, b.name, sizeof a.name) < 0;
        });
        buildTableIndex();
    } catch (const std::bad_alloc&) {
        // Running out of memory drops both vectors, so no table is left without its index.
        findStampName_clearTable();
        return;
    }
    // Published last, once entries and index are complete. The pointer leads into gTable and is
    // valid only until the table is cleared or built again.
    sFindStampNameTable = gTable.data();
    sFindStampNameTableCount = std::int64_t(gTable.size());
}

void findStampName_clearTable() {
    // Swapping with an empty vector gives the memory back, which clear() would keep as capacity.
    std::vector<StampNameEntry>().swap(gTable);
    std::vector<std::uint32_t>().swap(gTableIndex);
    sFindStampNameTable = nullptr;
    sFindStampNameTableCount = 0;
}

// ---- The stamp list ----------------------------------------------------------------------------

int compareStampNamesAZ(const char* a, const char* b, char separator) {
    std::string_view na = keyOf(a), nb = keyOf(b);
    int r =
        compareRound(folderOf(na, separator), folderOf(nb, separator), static_cast<unsigned char>(separator));
    if (r != 0) return r;
    return compareRound(na, nb, static_cast<unsigned char>(separator));
}

int compareStampNamesPlain(const char* a, const char* b) {
    // The -1 turns off the separator's special rank, leaving plain byte order.
    return compareRound(keyOf(a), keyOf(b), -1);
}

// A qsort-style comparison on StampListEntry elements. It fetches and copies both names on every
// call, whereas getStampListHandle sorts names it has copied once.
int compareStampStrAZ(const void* a, const void* b) {
    return compareStampNamesAZ(entryName(a).c_str(), entryName(b).c_str(), stampFolderSeparator());
}

int compareStampStrZA(const void* a, const void* b) {
    return -compareStampStrAZ(a, b);
}

// Orders by plain name; use counts play no part in it.
int compareStampFrequency(const void* a, const void* b) {
    return compareStampNamesPlain(entryName(a).c_str(), entryName(b).c_str());
}

Handle getStampListHandle(long* count) {
    long n = 0;
    for (OBJ** s = stampHead(); s; s = next(s)) {
        (**s).inspected = 0;
        ++n;
    }
    // Set before any early return, so a null result always comes with a count of 0, whether there
    // are no stamps or no memory for the list.
    if (count) *count = 0;
    if (n == 0) return nullptr;
    // Has to run before the names are copied for sorting, so that the stamps named here take their
    // proper place in the list.
    nameUnnamedStamps();

    // A preference not 0 selects plain byte order over folder order.
    const bool plain = q7n::prefs::read<SInt32>(kPrefStampListPlainOrder) != 0;
    std::vector<std::pair<std::string, OBJ**>> v;
    v.reserve(std::size_t(n));
    for (OBJ** s = stampHead(); s; s = next(s)) v.emplace_back(std::string(nameOf(s)), s);
    const char sep = stampFolderSeparator();
    std::stable_sort(v.begin(), v.end(), [&](const auto& a, const auto& b) {
        return (plain ? compareStampNamesPlain(a.first.c_str(), b.first.c_str())
                      : compareStampNamesAZ(a.first.c_str(), b.first.c_str(), sep)) < 0;
    });

    // Holds one entry per stamp. Nothing here keeps the handle, so it belongs to the caller.
    Handle list = newHandle(long(v.size() * sizeof(StampListEntry)));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < v.size(); ++i) {
        UInt32 id = toId(v[i].second);
        std::memcpy(*list + i * sizeof(StampListEntry) + offsetof(StampListEntry, stamp), &id, 4);
    }
    if (count) *count = long(v.size());
    return list;
}

// ---- Use counts and marks ----------------------------------------------------------------------

long setStampRefCon(long value) {
    long n = 0;
    for (OBJ** s = stampHead(); s; s = next(s), ++n) (**s).refCon = SInt32(value);
    return n;
}

long getStampRefCons(long value) {
    long n = 0;
    // Narrowed in the same way as when setStampRefCon stores it, so a value set there is found
    // again here.
    for (OBJ** s = stampHead(); s; s = next(s)) n += (**s).refCon == SInt32(value);
    return n;
}

// Leaves each stamp's use count in its refCon, replacing any mark put there by setStampRefCon, and
// returns how many stamps are in use. Only packs on the sides walked here add child names; packs
// on the stamp side do not.
long UseStampMark() {
    clearPasteObj();
    // One pass over the users instead of one per stamp: the counts by stamp number, and the
    // names that packs use as children.
    std::unordered_map<SInt16, long> users;
    std::unordered_set<std::string> childNames;
    for (long side : {kSideA, kSideB, kSidePaste}) {
        for (OBJ** o = getHeadObjSide(side); o; o = next(o)) {
            ++users[(**o).stampNo];
            if ((**o).kind == kKindPACK)
                forEachChildName(o, [&](std::string_view child) {
                    if (!child.empty()) childNames.emplace(child);
                    return true;
                });
        }
    }
    long inUse = 0;
    for (OBJ** s = stampHead(); s; s = next(s)) {
        auto it = users.find((**s).stampNo);
        long count = it == users.end() ? 0 : it->second;
        // Being a pack's child matters only when no record uses the number: a stamp on three
        // records gets 3, one that packs merely name gets 1.
        if (count == 0 && !nameOf(s).empty() && childNames.count(std::string(nameOf(s)))) count = 1;
        (**s).refCon = SInt32(count);
        inUse += count != 0;
    }
    return inUse;
}

// ---- Pack membership ---------------------------------------------------------------------------

long isChildOfPack(OBJ** stamp) {
    if (!stamp) return 0;
    std::string name(nameOf(stamp));
    if (name.empty()) return 0;
    long packs = 0;
    for (OBJ** s = stampHead(); s; s = next(s)) {
        if ((**s).kind != kKindPACK) continue;
        forEachChildName(s, [&](std::string_view child) {
            if (child != name) return true;
            ++packs;
            return false;
        });
    }
    return packs;
}

// Gathers the stamps whose names begin with the folder text and whose uuid is not empty, then
// looks for a pack with any of them as a child. The result covers only the first such pack, so it
// serves as a yes or no rather than as a total.
long isChildPackOfFolder(const char* folder) {
    std::string_view f = keyOf(folder);
    if (f.empty()) return 0;
    constexpr std::size_t kMaxListed = 65536;
    std::vector<std::string> listed;
    for (OBJ** s = stampHead(); s && listed.size() < kMaxListed; s = next(s)) {
        std::string_view n = nameOf(s);
        if (n.size() >= f.size() && n.substr(0, f.size()) == f && (**s).uuid[0] != 0) listed.emplace_back(n);
    }
    long found = 0;
    for (OBJ** s = stampHead(); s; s = next(s)) {
        if ((**s).kind != kKindPACK) continue;
        long here = 0;
        forEachChildName(s, [&](std::string_view child) {
            // Every listed name is compared, so a child name borne by two listed stamps adds 2.
            for (const std::string& n : listed) here += child == n;
            return true;
        });
        found += here;
        if (here > 0) break;
    }
    return found;
}

// ---- Sort numbers and the debug listing --------------------------------------------------------

short giveStampNameSortNumber() {
    // Board blocks are arranged and missing names given before the sort, so the order below is
    // built on the final names.
    q7n::hooks::Hooks<q7n::model::StampHooks>::get().arrangeBoardBlocks();
    nameUnnamedStamps();
    short number = 0;
    OBJ** before = nullptr;
    // Each stamp is compared only with the one sorted just before it. Group numbers 0, 7, 7, 0
    // give sort numbers 1, 2, -1, 3 and the result 3; a group whose stamps are not adjacent in
    // this order is counted once for each run.
    for (OBJ** s : stampsInFolderOrder()) {
        // A group counts once: its later stamps share the number of the first. Ungrouped stamps
        // (group number 0) each count.
        if (before && (**s).groupNo != 0 && (**s).groupNo == (**before).groupNo)
            (**s).ngCode = -1;
        else
            (**s).ngCode = ++number;
        before = s;
    }
    return number;
}

// Relies on the numbers from the last giveStampNameSortNumber. A group is found through its first
// stamp, because the followers hold -1.
OBJ** getShapeObjWithSortNo(short sortNo) {
    for (OBJ** s = stampHead(); s; s = next(s))
        if ((**s).ngCode == sortNo) return s;
    return nullptr;
}

void listStampName() {
    std::printf("listStampNam:start\n");
    for (OBJ** s = stampHead(); s; s = next(s)) {
        const Rect& r = (**s).rect;
        // The stored name may lack a terminator, so printf gets a std::string copy.
        std::printf("%s,%d,T:%d L:%d B:%d R:%d\n", std::string(nameOf(s)).c_str(), (**s).stampNo, r.top,
                    r.left, r.bottom, r.right);
    }
    std::printf("listStampNam:end\n");
}
