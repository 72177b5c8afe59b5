// Group checks of the run: finding a whole group by picture matching so that its members can be
// shifted by the group's offset, and judging the members at 0 degrees, at 180 degrees (turned
// copies judged on the scratch side), or both, the second only when the first shows NG.
//
// Group bits of the members' group flags (+172): bit 5 the part may be placed either way round,
// bit 6 find the group before judging, bit 7 found, bit 8 found turned by 180 degrees, bit 10 the
// group has NG members (on its last member), bit 11 judge the found offset against the search
// range. Bits 7 and 8 live from the find until the members are judged.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection {

// The orders in which a group is judged.
enum class GroupOrder {
    Only0,          // 0 degrees only
    ZeroThen180,    // 0 degrees, then 180 when NG (bit 5)
    Only180,        // 180 degrees only (found turned: bits 6, 7 and 8)
    OneEightyThen0, // 180 degrees, then 0 when NG (bit 5 and found turned)
};
GroupOrder groupJudgingOrder(SInt16 groupFlags);

} // namespace q7n::inspection

// The members judged in list order; the number of NG members, -1 when a check was broken off.
long checkObjGroup0(WindowRef window, GWorldPtr world, OBJ** first, long count);
// Turned copies of the members judged on the scratch side; when no copy is NG the members take
// the copies' results. The number of NG copies, -1 when broken off (the members then stay as they
// were).
long checkObjGroup180(WindowRef window, GWorldPtr world, OBJ** first, long count, short finished);
// Clears bits 7 and 8 on count members; 0.
long clearObjGroupFind(OBJ** first, long count);
// Rebuilds a group after the member edit of one of its instances: the edited members become a
// new group with new group stamps, every other instance of the old group on both board sides is
// replaced by a paste of the new group at its place and angle, and the old group stamps go. The
// new group number, or 0 when nothing was rebuilt.
short ModifyGroup2(OBJ** obj);
