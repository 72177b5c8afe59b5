// The filter parameters' entries in the bags of the layers below.
#include "editor/params/params_registration.h"

#include "editor/params/symbols.h"
#include "model/objects/dup_hooks.h"
#include "model/stamps/stamp_life_hooks.h"

namespace q7n::params {

void registerFilterParams() {
    // A new object of a stamp, a pasted or duplicated copy: numbered when the preference asks.
    hooks::Hooks<model::StampLifeHooks>::get().setSymbolNameAutomatically = [](OBJ** obj) {
        return SetSymbolNameAutomatically(obj);
    };
    model::dupHooks().autoSymbol = [](OBJ** obj) { SetSymbolNameAutomatically(obj); };
}

} // namespace q7n::params
