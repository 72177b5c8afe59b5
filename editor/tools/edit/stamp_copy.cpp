// The stamp copy's lists and the copy itself.
#include "editor/tools/edit/stamp_copy.h"

#include <algorithm>
#include <cstring>

#include "files/stamp_identity.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/pack_drawing.h"
#include "model/stamps/pack_edits.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_merge.h"
#include "model/stamps/stamp_renumber.h"
#include "model/stamps/stamp_store.h"
#include "platform/log/debug_log.h"

namespace q7n::edit {
namespace {

// Keeps a sorted list of the named pack stamps, a list of chosen destinations and one chosen
// source, and copies the source's content over the destinations. tableUpdate fills the source list
// first, because the selecting calls take row numbers into it. Entries hold plain object handles,
// so the methods that change stamps look a handle up in the stamp side's list again before they
// dereference it. The copy then carries each changed stamp on to the packs placed on sides A and B
// under the same stamp number. Row colours mirror the selection: red for a destination, blue for
// the source, black for neither.
constexpr UInt16 kCopiedFilterState = 32;
constexpr UInt16 kUsesStampPicturesState = 8;
constexpr std::size_t kPackJudgeValues = 24; // 16-bit values from the angle-check setting on
constexpr long kStampMarkPackCopy = 4096;

UInt16 filterState(OBJ** o) {
    return obj::get<UInt16>(o, kObjFilterState);
}
void setFilterState(OBJ** o, UInt16 v) {
    obj::set<UInt16>(o, kObjFilterState, v);
}

// The list lookup comes first, so a handle that has left the stamp list is never dereferenced for
// its kind or name.
bool isNamedPack(OBJ** stamp) {
    char name[kStampNameBufferSize] = {};
    return isListedStamp(stamp) && (**stamp).kind == kKindPACK && getStampNameText(stamp, name) != 0;
}

// Dereferences the handle unchecked, so callers pass only stamps known to be in the list. A stamp
// placed 3 times directly and 2 times inside packs gets a ttl of 5.
StampCopyEntry entryOf(OBJ** stamp) {
    StampCopyEntry e;
    e.zData = (**stamp).stampNo;
    e.name = stampCopyName(stamp);
    HS_getUseInpack(stamp, &e.use, &e.inpack);
    e.ttl = e.use + e.inpack;
    e.obj = stamp;
    return e;
}

} // namespace

// Null and unnamed stamps share one text, so a caller that uses the result as a key has to rule
// out unnamed stamps beforehand.
std::string stampCopyName(OBJ** stamp) {
    char name[kStampNameBufferSize] = {};
    if (!stamp || getStampNameText(stamp, name) == 0) return "NO NAME";
    return name;
}

// Compares handles without dereferencing the argument, so it can be asked about a stamp that may
// already be deleted.
bool isListedStamp(OBJ** stamp) {
    if (!stamp) return false;
    for (OBJ** o = getHeadObjSide(kSideStamp); o; o = obj::next(o))
        if (o == stamp) return true;
    return false;
}

// Adds to the counters instead of setting them, so the caller provides the starting values; a null
// counter is skipped, and an unlisted stamp changes neither. A pack placed twice that holds the
// stamp 3 times adds 6 to inpack.
void HS_getUseInpack(OBJ** stamp, long* use, long* inpack) {
    if (!isListedStamp(stamp)) return;
    const SInt16 number = (**stamp).stampNo;
    for (long side : {long(kSideA), long(kSideB)}) {
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) {
            if ((**o).stampNo == number && use) ++*use;
            SymbolObjUni** rec = pack::record(o);
            if (!rec) continue;
            for (long i = 0, n = pack::packEntries(rec); i < n; ++i) {
                OBJ** child = pack::instance(rec, i);
                // A live child instance decides the number; the number stored in the pack record
                // counts only where the entry has no instance.
                const SInt16 childNumber = child ? (**child).stampNo : pack::stampNumber(rec, i);
                if (childNumber == number && inpack) ++*inpack;
            }
        }
    }
}

bool stampCopyBlocked(bool wholeBoardImageLoaded) {
    return getHeadObjSide(kSideA) != nullptr || getHeadObjSide(kSideB) != nullptr || wholeBoardImageLoaded;
}

// Rebuilds every row, so row numbers and entry pointers taken earlier no longer hold. The
// destination list is only read, and its entries keep the counts they had when added.
void StampCopyLists::tableUpdate() {
    source.clear();
    for (OBJ** o = getHeadObjSide(kSideStamp); o; o = obj::next(o)) {
        if ((**o).kind != kKindPACK) continue;
        char name[kStampNameBufferSize] = {};
        if (getStampNameText(o, name) == 0) continue;
        StampCopyEntry e = entryOf(o);
        for (const StampCopyEntry& d : dist)
            if (d.name == e.name) e.color = StampCopyEntry::Colour::Red;
        // Tested after the destinations, so blue wins if a row matches both.
        if (srcoh == o) e.color = StampCopyEntry::Colour::Blue;
        source.push_back(std::move(e));
    }
    // Names compare by character code, so "B" sorts before "a"; equal names stay in stamp list
    // order.
    std::stable_sort(source.begin(), source.end(),
                     [](const StampCopyEntry& a, const StampCopyEntry& b) { return a.name < b.name; });
}

// The pointer goes into the source vector and is valid only until that is rebuilt.
StampCopyEntry* StampCopyLists::sourceEntryNamed(const std::string& name) {
    for (StampCopyEntry& e : source)
        if (e.name == name) return &e;
    return nullptr;
}

// Returns how many rows were really added. With 5 source rows, rows {0, 0, 9} give 1 if row 0 is
// eligible: the repeat is found by name and 9 is out of range.
int StampCopyLists::addSelectdObjToDistList(const std::vector<std::size_t>& sourceRows) {
    int added = 0;
    const std::string sourceName = srcoh && isListedStamp(srcoh) ? stampCopyName(srcoh) : std::string();
    for (std::size_t row : sourceRows) {
        if (row >= source.size()) continue;
        StampCopyEntry& e = source[row];
        if (!isNamedPack(e.obj)) continue;
        const std::string name = stampCopyName(e.obj);
        if (name == sourceName) continue;
        if (std::any_of(dist.begin(), dist.end(), [&](const StampCopyEntry& d) { return d.name == name; }))
            continue;
        dist.push_back(entryOf(e.obj));
        e.color = StampCopyEntry::Colour::Red;
        ++added;
    }
    return added;
}

// A refusal leaves the previous source and its colour untouched. A name already among the
// destinations is refused, so a stamp cannot be on both sides of the copy.
bool StampCopyLists::selectedObjectSetToSrc(std::size_t sourceRow) {
    if (sourceRow >= source.size() || !isListedStamp(source[sourceRow].obj)) return false;
    const std::string name = source[sourceRow].name;
    if (std::any_of(dist.begin(), dist.end(), [&](const StampCopyEntry& d) { return d.name == name; }))
        return false;
    // Must run before srcoh changes, since it finds the old blue row through srcoh.
    srcClear();
    srcoh = source[sourceRow].obj;
    source[sourceRow].color = StampCopyEntry::Colour::Blue;
    return true;
}

void StampCopyLists::srcClear() {
    if (srcoh)
        for (StampCopyEntry& e : source)
            if (e.obj == srcoh) e.color = StampCopyEntry::Colour::Black;
    srcoh = nullptr;
}

// Rows are flagged first and dropped afterwards, so the given numbers keep their meaning and
// repeats do no harm: from A, B, C, rows {0, 2} leave B.
void StampCopyLists::removeObjectFromDistination(const std::vector<std::size_t>& distRows) {
    std::vector<bool> gone(dist.size(), false);
    for (std::size_t row : distRows) {
        if (row >= dist.size()) continue;
        if (StampCopyEntry* e = sourceEntryNamed(dist[row].name)) e->color = StampCopyEntry::Colour::Black;
        gone[row] = true;
    }
    std::vector<StampCopyEntry> kept;
    for (std::size_t i = 0; i < dist.size(); ++i)
        if (!gone[i]) kept.push_back(std::move(dist[i]));
    dist = std::move(kept);
}

// Tests only that a choice exists; stampCopyExec checks that the stamps are still listed.
bool StampCopyLists::checkExec() const {
    return srcoh != nullptr && !dist.empty();
}

void StampCopyLists::stampCopyExec() {
    OutputOperationLog("-----> HS_StampCopy::stampCopyExec");
    if (!isListedStamp(srcoh)) {
        OutputOperationLog("<----- stampCopyExec");
        return;
    }
    OutputOperationLog("-----stampCopyExec:srcoh: z:%d type:%d %s", (**srcoh).stampNo, (**srcoh).kind,
                       stampCopyName(srcoh).c_str());
    for (const StampCopyEntry& e : dist) {
        OBJ** d = e.obj;
        if (!isListedStamp(d) || d == srcoh) continue;
        // Taken before the copy overwrites the destination's content; the placed packs are remade
        // under this name further down.
        const std::string name = stampCopyName(d);
        OutputOperationLog("-----stampCopyExec:distoh: z:%d type:%d %s", (**d).stampNo, (**d).kind,
                           name.c_str());
        copyUniversalHandle(srcoh, d);
        setFilterState(d, kCopiedFilterState);
        (**d).inspected = 0;
        (**d).ngCode = 0;
        (**d).flags &= ~UInt32(kObjFlagNG);
        (**d).refCon = 0;
        std::memcpy((**d).params336, (**srcoh).params336, kPackJudgeValues * sizeof(SInt16));
        disposePicHandle(d);
        // Adds to the state set above: 32 becomes 40 for a stamp with locked pictures.
        if ((**d).flags & kObjFlagStampPicLocked)
            setFilterState(d, UInt16(filterState(d) + kUsesStampPicturesState));
        DrawSymbolObj(nullptr, d, 0);
        ReNewSymbolObjStamp(d, 1, (**d).rollFlag);
        SetTimeStamp(d, kStampMarkPackCopy);
        const SInt16 number = (**d).stampNo;
        for (long side : {long(kSideA), long(kSideB)}) {
            for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) {
                if ((**o).kind != kKindPACK || (**o).stampNo != number) continue;
                // SymObject gets its own writable, zero-terminated text for each object, so
                // nothing it does to the buffer can reach name.
                std::vector<char> text(name.begin(), name.end());
                text.push_back(0);
                if (SymObject(o, kSymMake, text.data()) == 0) continue;
                SymbolObjUni** rec = pack::record(o);
                if (!rec) continue;
                pack::setPackRect(rec, Rect{0, 0, 0, 0});
                unsigned char inside = 1;
                doEqualToStamp(d, o, &inside);
                DrawSymbolObj(nullptr, o, 0);
            }
        }
    }
    tableUpdate();
    OutputOperationLog("<----- stampCopyExec");
}

// The candel mark alone selects the stamps; use counts are not consulted here. The source rows
// themselves stay until the next tableUpdate.
void StampCopyLists::kill0stamp() {
    std::vector<OBJ**> marked;
    for (const StampCopyEntry& e : source)
        if (e.candel != 0) marked.push_back(e.obj);
    // Each handle is looked up again just before its deletion, in case an earlier deletion took it
    // out of the list.
    for (OBJ** stamp : marked)
        if (isListedStamp(stamp)) {
            // The source choice and the destination entries let go of the stamp before it is
            // deleted, so neither keeps a dead handle.
            if (stamp == srcoh) srcoh = nullptr;
            dist.erase(std::remove_if(dist.begin(), dist.end(),
                                      [&](const StampCopyEntry& d) { return d.obj == stamp; }),
                       dist.end());
            delOneStamp(stamp, 0);
        }
    CleanupZData();
    StampPalletUpDate(1);
}

} // namespace q7n::edit
