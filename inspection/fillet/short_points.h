// The point records of lead-gap objects, which the lead-gap checks, the fillet judgement of IC
// leads and the LED checks store, and the leads the last IC lead-gap check found, which the fillet
// judgement walks.
#pragma once

#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection::fillet {

// A point record of an IC lead-gap object: what was judged where. Type 8 a fillet judged good at a
// lead, 4 judged NG.
struct LegShortInfo {
    SInt16 type = 0;
    Rect rect{0, 0, 0, 0};
    SInt16 word1 = 0, word2 = 0;
    OBJ** obj = nullptr;
    Rect display{0, 0, 0, 0};
};

} // namespace q7n::inspection::fillet

using q7n::inspection::fillet::LegShortInfo;

// The lead list of the last IC lead-gap filtering, one rectangle per lead in order (an empty
// rectangle is a gap in the list); null with no lead. Written only by the third version of the IC
// lead-gap check (checks/chip/lead_gap_v3.cpp), which keeps the storage.
extern Rect* gleadRectList;
extern long gleadCount;

// Appends an entry to the object's short-point list; the list, or null when it cannot grow.
Handle addShortPoint(OBJ** obj, const LegShortInfo& entry);
