// The program's use of the camera gain and lighting sets, as the stamp import asks it.
#include <cstring>
#include <string>

#include "files/file_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/settings/temp_gain_record.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_store.h"

namespace q7n::files {

namespace {

// Adds to counts without clearing it. The set number is the index, so the array needs at least
// nine elements; other set numbers are skipped.
void countCurrentSide(long* counts) {
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        const SInt16 own = (**o).gainSet;
        if (own >= 1 && own <= 8) ++counts[own];
        SymbolObjUni** rec = q7n::pack::record(o);
        if (!rec) continue;
        for (long i = 0; i < q7n::pack::packEntries(rec); ++i) {
            const std::string name(q7n::pack::stampName(rec, i));
            OBJ** st = findStampName(name.c_str());
            rec = q7n::pack::record(o); // the lookup may have moved memory
            // Skipped only after rec is fetched again, because the loop condition reads rec even
            // when no stamp has the name.
            if (!st) continue;
            const SInt16 child = (**st).gainSet;
            // Entries count singly: a pack with set 2 and two entries whose stamps have set 3 adds
            // 1 to counts[2] and 2 to counts[3].
            if (child >= 1 && child <= 8) ++counts[child];
        }
    }
}

void countSide(long side, long* counts) {
    SideScope scope(side);
    countCurrentSide(counts);
}

// Copied bytewise, so the offset needs no alignment.
SInt32 word(const std::uint8_t* set, std::size_t at) {
    SInt32 v;
    std::memcpy(&v, set + at, 4);
    return v;
}

} // namespace

// Both sides add into the same totals.
void plainCountFwTempGainObj(long* counts) {
    countSide(kSideA, counts);
    countSide(kSideB, counts);
}

void plainCountFwTempGainObjMySide(long* counts) {
    countCurrentSide(counts);
}

bool plainCompareTempGain(const std::uint8_t* a, const std::uint8_t* b) {
    for (std::size_t at : {kTempGainGain, kTempGainSharp, kTempGainSatu, kTempGainSideLamp})
        if (word(a, at) != word(b, at)) return false;
    // XOR leaves the differing bits; differences outside the mask still compare equal.
    return ((word(a, kTempGainFlag) ^ word(b, kTempGainFlag)) & kTempGainLowGainBits) == 0;
}

} // namespace q7n::files
