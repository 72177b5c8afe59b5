// Where the NG review and bad marking find their settings (the preference words and entries of the
// configuration table are named in model/settings/marking_settings.h), and the few readings every
// part of the marking shares.
#pragma once

#include <cstddef>

#include "model/objects/obj_record.h"
#include "model/settings/marking_settings.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/geometry/geometry_types.h"

namespace q7n::marking {

inline SInt32 pref(std::size_t offset) {
    return q7n::prefs::read<SInt32>(offset);
}

inline bool hasNGFlag(OBJ** o) {
    return ((**o).flags & kObjFlagNG) != 0;
}

// The board edges, all four set (none is 0).
inline bool allEdgesSet() {
    return myConfig[kConfigEdgeLeft] != 0 && myConfig[kConfigEdgeTop] != 0 &&
           myConfig[kConfigEdgeRight] != 0 && myConfig[kConfigEdgeBottom] != 0;
}

inline LongRect configEdgeRect() {
    return LongRect{myConfig[kConfigEdgeLeft], myConfig[kConfigEdgeTop], myConfig[kConfigEdgeRight],
                    myConfig[kConfigEdgeBottom]};
}

} // namespace q7n::marking
