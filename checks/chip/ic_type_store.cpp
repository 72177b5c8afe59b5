#include "checks/chip/ic_type_store.h"

// Placeholder bodies: the owner replaces them.
int add_ICTypeObj_DB(OBJ**, std::span<const std::uint8_t>) {
    return -1;
}
void new_ICTypeObj_DB() {}
void read_ICTypeObj_DB(const char*) {}
int read_obj_image(OBJ**, vImage_Buffer*, int) {
    return 1;
}
int read_obj_count() {
    return 0;
}

Q7N_HOOK_BAG(q7n::chip::ICStoreHooks)

namespace q7n::chip {

ICStoreHooks& icStoreHooks() {
    return hooks::Hooks<ICStoreHooks>::get();
}

} // namespace q7n::chip
