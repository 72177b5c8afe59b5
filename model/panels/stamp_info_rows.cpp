// The stamp information window's rows and the deletion of unused duplicates.
#include "model/panels/stamp_info_rows.h"

#include <algorithm>

#include "model/objects/obj_lists.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_renumber.h"
#include "model/stamps/stamp_store.h"

namespace q7n::model {

namespace {

// Counts how often each named stamp is used on sides A and B, pairs stamps that share a name and
// deletes the unused later ones. stampInfoRows takes a snapshot that holds stamp handles and
// kill0stamp works from it, so the rows must be built again after a deletion. The walk here reads
// an object's successor after calling f, so f must not delete the object it is given.
template <class F> void forBoardObjects(F&& f) {
    for (long side : {long(kSideA), long(kSideB)})
        for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o)) f(o);
}

long packChildUses(short number) {
    long n = 0;
    forBoardObjects([&](OBJ** o) {
        if ((**o).kind != kKindPACK) return;
        SymbolObjUni** rec = q7n::pack::record(o);
        if (!rec) return;
        const long entries = q7n::pack::packEntries(rec);
        for (long i = 0; i < entries; ++i) {
            OBJ** child = q7n::pack::instance(rec, i);
            // An entry without an instance object still has its stamp number in the pack record,
            // so it counts as a use too.
            const short childNumber = child ? (**child).stampNo : q7n::pack::stampNumber(rec, i);
            if (childNumber == number) ++n;
        }
    });
    return n;
}

// Compares handles without dereferencing stamp, so it can be asked about one that an earlier
// deletion has taken.
bool onStampSide(OBJ** stamp) {
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = q7n::obj::next(s))
        if (s == stamp) return true;
    return false;
}

} // namespace

std::vector<StampInfoRow> stampInfoRows() {
    std::vector<StampInfoRow> rows;
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = q7n::obj::next(s)) {
        char name[kStampNameBufferSize] = {};
        if (getStampNameText(s, name) == 0) continue;
        StampInfoRow row;
        row.zData = (**s).stampNo;
        row.name = name;
        row.obj = s;
        forBoardObjects([&](OBJ** o) { row.use += (**o).stampNo == row.zData; });
        row.inpack = packChildUses(row.zData);
        row.ttl = row.use + row.inpack;
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    long pair = 0;
    // Sorting has put equal names side by side. With three stamps of one name, i = 1 gives rows 0
    // and 1 pair 1, then i = 2 moves row 1 into pair 2 with row 2; row 0 is never deletable.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].name != rows[i - 1].name) continue;
        ++pair;
        rows[i - 1].flag = rows[i].flag = pair;
        rows[i].candel = rows[i].ttl == 0;
        rows[i - 1].color = rows[i].color = pair % 2 ? 1 : 2;
    }
    // The sort is stable, so rows of equal flag stay in name order; unpaired rows, with flag 0,
    // come last.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.flag > b.flag; });
    return rows;
}

long kill0stamp(const std::vector<StampInfoRow>& rows) {
    long deleted = 0;
    for (const StampInfoRow& row : rows) {
        if (!row.candel || !row.obj || !onStampSide(row.obj)) continue;
        delOneStamp(row.obj, 0);
        ++deleted;
    }
    if (deleted) CleanupZData();
    return deleted;
}

} // namespace q7n::model
