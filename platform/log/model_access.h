// What the log needs of the inspection-program model, reached from below through hooks.
//
// The operation log is switched by a setting of the preference record, and the attachment
// listing walks the object lists; both belong to the model, which is built on top of this layer.
// The model fills these slots at start-up. Until it does, the operation log is off and the
// listing finds no objects.
#pragma once

#include <string>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::log {

struct ModelAccess {
    static constexpr const char* kHookBag = "platform.log.model";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // True when the preference record is loaded and its "operationLogOnOff" setting (bit value 2
    // of the record's byte 2046) is on.
    Slot<bool()> operationLogOn{"operationLogOn", [] { return false; }};
    // The first object of a side (0 board side A, 1 board side B, 2 stamps), or null. Without the
    // object store there is nothing to list, a debt the log names once.
    Slot<Handle(long side)> getHeadObjSide{"getHeadObjSide", noObjectStore};
    // The next object of the same list, or null.
    Slot<Handle(Handle obj)> nextObj{"nextObj", [](Handle) -> Handle { return nullptr; }};
    // The object's stamp number.
    Slot<short(Handle obj)> stampNumber{"stampNumber", [](Handle) -> short { return 0; }};
    // The stamp's name (empty when it has none).
    Slot<std::string(Handle obj)> stampName{"stampName", [](Handle) { return std::string(); }};
    // The object's attachment of a universal-handle type, or null.
    Slot<Handle(Handle obj, long type)> getUniversalHandle{"getUniversalHandle",
                                                           [](Handle, long) -> Handle { return nullptr; }};
    // The child objects of a pack, in table order (null entries allowed); empty for other objects.
    Slot<std::vector<Handle>(Handle obj)> packChildren{"packChildren",
                                                       [](Handle) { return std::vector<Handle>(); }};

    static Handle noObjectStore(long side);
};

inline ModelAccess& modelAccess() {
    return hooks::Hooks<ModelAccess>::get();
}

} // namespace q7n::log

extern template class q7n::hooks::Hooks<q7n::log::ModelAccess>;
