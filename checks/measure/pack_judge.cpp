// The pack judgement: the lighting gate, the OR ids and the allowed-NG patterns.
#include "checks/measure/pack_judge.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_store.h"
#include "platform/system/hooks.h"

namespace {

// The number of children a pattern mask can name.
constexpr long kPatternChildren = 32;
constexpr UInt8 kLargePackByOrIds = 0x1;

bool isNgChild(OBJ** child) {
    return child && *child && ((**child).flags & kObjFlagNG) != 0;
}

void clearNgChild(OBJ** child) {
    if (child && *child) (**child).flags &= ~UInt32(kObjFlagNG);
}

// The pack's record, taken from its stamp when it has none of its own; null when neither has one.
SymbolObjUni** packRecordOrStamps(OBJ** obj) {
    if (SymbolObjUni** rec = q7n::pack::record(obj)) return rec;
    OBJ** stamp = getShapeObj2((**obj).stampNo);
    if (!stamp || !q7n::pack::record(stamp)) return nullptr;
    copyUniversalHandle(stamp, obj);
    SymObject(obj, kSymMake, nullptr);
    return q7n::pack::record(obj);
}

// The first child of 0..n-1 other than `self` that exists, has the OR id and is not NG.
OBJ** goodTwin(SymbolObjUni** rec, long n, long self, SInt32 orId) {
    for (long k = 0; k < n; ++k) {
        if (k == self) continue;
        OBJ** twin = q7n::pack::instance(rec, k);
        if (twin && *twin && q7n::pack::altGroup(rec, k) == orId && !isNgChild(twin)) return twin;
    }
    return nullptr;
}

// The children of 0..n-1 wait for no later gain set than the one applied now. The applied set is
// asked where the pack's own judging walk asks it, so that the gate and the walk agree on the pass.
bool inLastLightingPass(SymbolObjUni** rec, long n) {
    SInt16 largest = 0;
    for (long i = 0; i < n; ++i)
        if (OBJ** child = q7n::pack::instance(rec, i); child && *child)
            largest = std::max(largest, (**child).gainSet);
    return largest == q7n::hooks::Hooks<q7n::model::PackHooks>::get().userTempGainNumber();
}

// Large packs by OR ids alone: every NG child needs a good twin, and loses its flag by it.
Boolean judgeByOrIds(SymbolObjUni** rec, long n) {
    Boolean result = true;
    for (long i = 0; i < n; ++i) {
        OBJ** child = q7n::pack::instance(rec, i);
        if (!isNgChild(child)) continue;
        const SInt32 orId = q7n::pack::altGroup(rec, i);
        if (orId != 0 && goodTwin(rec, n, i, orId)) {
            clearNgChild(child);
        } else {
            result = false;
        }
    }
    return result;
}

Boolean judgeByPatterns(SymbolObjUni** rec, long n, long entries) {
    // An NG child stands in for nothing, but a good twin stands in for it.
    for (long i = 0; i < n; ++i) {
        const SInt32 orId = q7n::pack::altGroup(rec, i);
        OBJ** child = q7n::pack::instance(rec, i);
        if (orId != 0 && isNgChild(child) && goodTwin(rec, n, i, orId)) clearNgChild(child);
    }
    std::uint32_t ngSet = 0;
    std::array<std::uint32_t, 32> patterns{};
    for (long i = 0; i < n; ++i) {
        if (isNgChild(q7n::pack::instance(rec, i))) ngSet |= std::uint32_t(1) << i;
        const UInt32 mask = q7n::pack::okPatternMask(rec, i);
        for (std::size_t l = 0; l < patterns.size(); ++l)
            if (mask & (UInt32(1) << l)) patterns[l] |= std::uint32_t(1) << i;
    }
    Boolean result = true;
    bool ngBeyondPatterns = false;
    for (long i = n; i < entries; ++i)
        ngBeyondPatterns = ngBeyondPatterns || isNgChild(q7n::pack::instance(rec, i));
    if (ngBeyondPatterns) {
        result = false;
    } else if (ngSet == 0) {
        return true;
    }
    if (std::find(patterns.begin(), patterns.end(), ngSet) == patterns.end()) return false;
    for (long i = 0; i < n; ++i) clearNgChild(q7n::pack::instance(rec, i));
    return result;
}

} // namespace

Boolean CheckPackJudgeVuzo(OBJ** obj) {
    if (!obj || !*obj || (**obj).kind != kKindPACK) return false;
    SymbolObjUni** rec = packRecordOrStamps(obj);
    if (!rec) return false;
    const long entries = q7n::pack::packEntries(rec);
    const bool large = entries > kPatternChildren;
    const bool byOrIds = large && (q7n::prefs::read<UInt8>(kPrefEditOptions) & kLargePackByOrIds) != 0;
    const long n = large && !byOrIds ? kPatternChildren : entries;
    if (!inLastLightingPass(rec, n)) return false;
    return byOrIds ? judgeByOrIds(rec, n) : judgeByPatterns(rec, n, entries);
}
