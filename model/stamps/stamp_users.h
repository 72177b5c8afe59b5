// The objects placed from a stamp: every object of the given sides with the stamp number, the
// members of packs on those sides included. Main thread only.
#pragma once

#include <initializer_list>

#include "model/objects/obj_lists.h"
#include "model/stamps/pack_record.h"

namespace q7n::stamps {

// Calls visit(object, side, inPack) for each object of the sides whose stamp number is number.
template <class Visit> void forEachStampUser(SInt16 number, std::initializer_list<long> sides, Visit visit) {
    for (long side : sides) {
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) {
            if ((**o).stampNo == number) visit(o, side, false);
            if ((**o).kind != kKindPACK) continue;
            SymbolObjUni** rec = pack::record(o);
            for (long i = 0; rec && i < pack::packEntries(rec); ++i) {
                OBJ** member = pack::instance(rec, i);
                if (member && (**member).stampNo == number) visit(member, side, true);
            }
        }
    }
}

} // namespace q7n::stamps
