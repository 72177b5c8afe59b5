// The pack code's view of the stamp store.
#include <cstring>
#include <string>

#include "model/objects/obj_lists.h"
#include "model/stamps/pack_links_impl.h"
#include "model/stamps/stamp_store.h"

namespace q7n::pack {

std::string_view stampNameText(OBJ** stamp) {
    if (!stamp) return {};
    Handle h = q7n::obj::dataHandle(stamp);
    if (!h || !*h) return {};
    // GetHandleSize bounds the scan, so a name without a terminator ends at the handle's last
    // byte. The result is a view into the handle: use it before that memory moves.
    std::size_t size = std::size_t(GetHandleSize(h));
    return {*h, strnlen(*h, size)};
}

OBJ** findPackStamp(std::string_view name) {
    if (name.empty()) return nullptr;
    return findStampName_fromTable(name);
}

} // namespace q7n::pack
