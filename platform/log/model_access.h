// What the log needs of the inspection-program model, reached from below through hooks.
//
// The operation log is switched by a setting of the preference record, and the attachment
// listing walks the object lists; both belong to the model, which is built on top of this layer.
// The model registers these functions at start-up. Until it does, the operation log is off and the
// listing finds no objects.
#pragma once

#include <string>
#include <vector>

#include "platform/base/mac_types.h"

namespace q7n::log {

struct ModelAccess {
    // True when the preference record is loaded and its "operationLogOnOff" setting (bit value 2
    // of the record's byte 2046) is on.
    bool (*operationLogOn)() = nullptr;
    // The first object of a side (0 board side A, 1 board side B, 2 stamps), or null.
    Handle (*getHeadObjSide)(long side) = nullptr;
    // The next object of the same list, or null.
    Handle (*nextObj)(Handle obj) = nullptr;
    // The object's stamp number.
    short (*stampNumber)(Handle obj) = nullptr;
    // The stamp's name (empty when it has none).
    std::string (*stampName)(Handle obj) = nullptr;
    // The object's attachment of a universal-handle type, or null.
    Handle (*getUniversalHandle)(Handle obj, long type) = nullptr;
    // The child objects of a pack, in table order (null entries allowed); empty for other objects.
    std::vector<Handle> (*packChildren)(Handle obj) = nullptr;
};

// Registers the model's functions (a default-constructed record unregisters them).
void setModelAccess(const ModelAccess& access);
ModelAccess modelAccess();

} // namespace q7n::log
