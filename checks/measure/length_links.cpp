/*
 * Keeps both ends of each length link in step by rewriting the entry arrays that arrayFromObj
 * reads and setArrayToObj stores. Since an entry names its partner by identifier, deletion and
 * replacement take the partners from the object's own entries, look each one up in the side's
 * object list and write it back if an entry there changed. Duplication has two phases that share
 * one pending list: appendDuplicateLMObject collects source and copy pairs, then
 * renumberingDuplicateLMObject consumes the list and re-points the copies' entries cell by cell.
 * The copies must carry their entries by the time of the renumbering.
 */
#include "checks/measure/length_links.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "checks/measure/length_measure.h"
#include "files/model_variation.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/main_mode.h"

Q7N_HOOK_BAG(q7n::measure::LengthLinkHooks)

Boolean isLinkEdit = false;

namespace q7n::measure {
namespace {

// One copy of a linked object made by the running duplicating operation.
struct DuplicatePair {
    // The source; its identifier is read at the renumbering, not at registration.
    OBJ** oh;
    OBJ** newObj;
    long cellNo;
};

// Present only while a duplicating operation runs (from its first linked copy to the renumbering).
std::optional<std::vector<DuplicatePair>> gDuplicatePairs;

// An entry without a readable 16-byte identifier matches nobody, so removal by partner leaves it
// in place.
bool namesPartner(const plist::Value& entry, const ObjIdBytes& id) {
    const std::optional<ObjIdBytes> named = entryObjId(entry);
    return named && *named == id;
}

// Points the entry at another partner.
void renameEntry(plist::Value& entry, const ObjIdBytes& id) {
    if (plist::Dict* d = entry.dict()) (*d)[kLMObjectID] = objIdValue(id);
}

// The partners an object's entries name, each once, in the order they are first named.
std::vector<ObjIdBytes> partnersOf(const plist::Array& entries) {
    std::vector<ObjIdBytes> ids;
    for (const plist::Value& e : entries) {
        const std::optional<ObjIdBytes> id = entryObjId(e);
        if (id && std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(*id);
    }
    return ids;
}

} // namespace

LengthLinkHooks& lengthLinkHooks() {
    return hooks::Hooks<LengthLinkHooks>::get();
}

OBJ** findLinkPartner(const std::array<std::uint8_t, 16>& id) {
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        if (std::memcmp((**o).objId, id.data(), id.size()) == 0) return o;
    return nullptr;
}

} // namespace q7n::measure

using namespace q7n::measure;
using q7n::plist::Array;
using q7n::plist::Dict;
using q7n::plist::Value;

Boolean isLinkEditMode() {
    return isLinkEdit && GetMainMode() == 0;
}

void setLinkEditMode(Boolean on) {
    isLinkEdit = on ? true : false;
}

Boolean isLengthMeasureTargetType(OBJ** obj) {
    if (!obj || !*obj) return false;
    const SInt16 kind = (**obj).kind;
    if (kind >= 0 && kind < 5) return true;
    return kind == kKindPACK && q7n::obj::get<SInt16>(obj, kObjPackCode) == 0;
}

Boolean isLengthMeasureTarget(OBJ** obj) {
    if (!isLengthMeasureTargetType(obj)) return false;
    const Array entries = arrayFromObj(obj);
    // An object with no entries passes, and so does one holding only setting entries, so a
    // fiducial can itself become a target.
    return std::none_of(entries.begin(), entries.end(),
                        [](const Value& e) { return entryDataType(e) == kLMResultEntry; });
}

Boolean setLinkObject(OBJ** fiducial, OBJ** target) {
    if (!fiducial || !*fiducial || !target || !*target) return false;
    return lengthLinkHooks().openEditorWithFiducialObj(fiducial, target);
}

void addParamToObj(OBJ** obj, const Dict& entry) {
    if (!obj || !*obj) return;
    Array entries = arrayFromObj(obj);
    const Value added(entry);
    const int type = entryDataType(added);
    if (const std::optional<ObjIdBytes> id = entryObjId(added)) {
        const auto same = std::find_if(entries.begin(), entries.end(), [&](const Value& e) {
            return entryDataType(e) == type && namesPartner(e, *id);
        });
        // The replaced entry moves to the end: adding a new setting for A to [A, B] gives [B, A].
        // An entry without an identifier skips this search and is simply appended.
        if (same != entries.end()) entries.erase(same);
    }
    entries.push_back(added);
    setArrayToObj(obj, entries);
}

void LengthMeasure_RejectData(OBJ** obj) {
    if (!hasLengthMeasureData(obj)) return;
    const ObjIdBytes self = objIdOf(obj);
    // Without an identifier of its own the object cannot be told apart from others holding zeros,
    // so the partners are left alone and only its own attachment goes.
    if (!isNullObjId(self)) {
        // Each partner comes up once, since one erase_if takes out both of its entries when the
        // two are linked both ways.
        for (const ObjIdBytes& id : partnersOf(arrayFromObj(obj))) {
            OBJ** partner = findLinkPartner(id);
            if (!partner || partner == obj) continue;
            Array theirs = arrayFromObj(partner);
            // The partner is written only if something was erased. One whose attachment does not
            // read back gives an empty array, erases nothing and so keeps its bytes.
            if (std::erase_if(theirs, [&](const Value& e) { return namesPartner(e, self); }) > 0)
                setArrayToObj(partner, theirs);
        }
    }
    disposeUniversalType(obj, kLengthMeasureTypeUniversal);
}

void LengthMeasure_ReplaceObject(OBJ** old, OBJ** replacement) {
    if (!hasLengthMeasureData(old)) return;
    if (!isLengthMeasureTargetType(replacement)) {
        LengthMeasure_RejectData(old);
        return;
    }
    // The replacement's own links go first; that also takes from old any entry naming it.
    LengthMeasure_RejectData(replacement);
    q7n::files::addObjectId(replacement);
    const ObjIdBytes oldId = objIdOf(old), newId = objIdOf(replacement);
    // Read only after the replacement's links were rejected, because that step may have removed
    // entries from old.
    const Array entries = arrayFromObj(old);
    // Each entry re-points one entry of its partner: a partner linked both ways has two naming old.
    for (const Value& e : entries) {
        const std::optional<ObjIdBytes> id = entryObjId(e);
        if (!id) continue;
        OBJ** partner = findLinkPartner(*id);
        if (!partner || partner == old || partner == replacement) continue;
        Array theirs = arrayFromObj(partner);
        const auto named = std::find_if(theirs.begin(), theirs.end(),
                                        [&](const Value& t) { return namesPartner(t, oldId); });
        if (named == theirs.end()) continue;
        renameEntry(*named, newId);
        // Written back before the next turn: if old has two entries naming this partner, the
        // second turn reads the array again, passes the entry already renamed and finds the other
        // one.
        setArrayToObj(partner, theirs);
    }
    setArrayToObj(replacement, entries);
}

void appendDuplicateLMObject(OBJ** source, OBJ** copy, long cell) {
    // The pair keeps bare handles, so source and copy must both stay alive until the renumbering.
    if (!hasLengthMeasureData(source) || !copy || !*copy) return;
    if (!gDuplicatePairs) gDuplicatePairs.emplace();
    // The copy needs its identifier before the renumbering, which writes it into the entries of
    // the other copies.
    q7n::files::addObjectId(copy);
    gDuplicatePairs->push_back({source, copy, cell});
}

void renumberingDuplicateLMObject() {
    if (!gDuplicatePairs) return;
    std::vector<DuplicatePair> pairs = std::move(*gDuplicatePairs);
    gDuplicatePairs.reset();
    // Sorting turns each cell into one contiguous run, so cells 2, 1, 2 become 1, 2, 2; being
    // stable, it keeps the order of registration within a cell.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const DuplicatePair& a, const DuplicatePair& b) { return a.cellNo < b.cellNo; });
    for (auto cellBegin = pairs.begin(); cellBegin != pairs.end();) {
        const long cell = cellBegin->cellNo;
        const auto cellEnd =
            std::find_if(cellBegin, pairs.end(), [cell](const DuplicatePair& p) { return p.cellNo != cell; });
        // Copies registered with a cell number below 1 keep their entries as they are.
        if (cell >= 1) {
            // The sources of the cell by identifier, each with the index of its pair.
            std::map<ObjIdBytes, std::size_t> sources;
            // If a source was registered twice in the cell, emplace keeps the first pair, and
            // links to that source go to its first copy.
            for (auto p = cellBegin; p != cellEnd; ++p)
                sources.emplace(objIdOf(p->oh), std::size_t(p - cellBegin));
            for (auto p = cellBegin; p != cellEnd; ++p) {
                Array kept;
                for (Value& e : arrayFromObj(p->newObj)) {
                    const std::optional<ObjIdBytes> id = entryObjId(e);
                    if (!id || isNullObjId(*id)) continue;
                    const auto found = sources.find(*id);
                    // A link to the copy's own source is no link within the cell.
                    if (found == sources.end() || cellBegin + std::ptrdiff_t(found->second) == p) continue;
                    // With S linked to T and both copied into cell 3 as S1 and T1, the entry of S1
                    // that names T now names T1.
                    renameEntry(e, objIdOf((cellBegin + std::ptrdiff_t(found->second))->newObj));
                    kept.push_back(std::move(e));
                }
                // A copy with no link left inside the cell loses its attachment here, as the array
                // is empty.
                setArrayToObj(p->newObj, kept);
            }
        }
        cellBegin = cellEnd;
    }
}
