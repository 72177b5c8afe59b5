// The pack code's view of the stamp store.
#include <cstring>
#include <string>

#include "model/objects/obj_lists.h"
#include "model/stamps/pack_links_impl.h"

namespace q7n::pack {

std::string_view stampNameText(OBJ** stamp) {
    if (!stamp) return {};
    Handle h = q7n::obj::dataHandle(stamp);
    if (!h || !*h) return {};
    std::size_t size = std::size_t(GetHandleSize(h));
    return {*h, strnlen(*h, size)};
}

OBJ** findPackStamp(std::string_view name) {
    if (name.empty()) return nullptr;
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = q7n::obj::next(s))
        if (stampNameText(s) == name) return s;
    return nullptr;
}

short rollFlag2Angle(short flag) {
    static constexpr short kAngles[4] = {0, 90, 180, 270};
    return kAngles[flag & 3];
}

} // namespace q7n::pack
