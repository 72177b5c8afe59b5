#include "checks/measure/length_links.h"

#include <cstring>

#include "model/objects/obj_lists.h"

Q7N_HOOK_BAG(q7n::measure::LengthLinkHooks)

Boolean isLinkEdit = false;

namespace q7n::measure {

LengthLinkHooks& lengthLinkHooks() {
    return hooks::Hooks<LengthLinkHooks>::get();
}

OBJ** findLinkPartner(const std::array<std::uint8_t, 16>& id) {
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        if (std::memcmp((**o).objId, id.data(), id.size()) == 0) return o;
    return nullptr;
}

} // namespace q7n::measure

Boolean isLinkEditMode() {
    return isLinkEdit && q7n::measure::lengthLinkHooks().GetMainMode() == 0;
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
