// The short-point list lives in the object's point memory, one LegShortInfo after the other.
#include "inspection/fillet/short_points.h"

#include <cstring>

#include "platform/toolbox/memory.h"

Rect* gleadRectList = nullptr;
long gleadCount = 0;

Handle addShortPoint(OBJ** obj, const LegShortInfo& entry) {
    Handle list = q7n::obj::pointMem(obj);
    const Size size = sizeof(LegShortInfo);
    Size at = 0;
    if (!list) {
        list = NewHandleClear(size);
        if (!list) return nullptr;
        // Attached only once allocated; later growth keeps the same handle, so the field needs no
        // update.
        q7n::obj::setField(obj, kObjShortPoints, list);
    } else {
        at = GetHandleSize(list);
        SetHandleSize(list, at + size);
        // SetHandleSize returns no result, so failure is detected here, before anything is written
        // past the old end.
        if (MemError() != noErr || GetHandleSize(list) != at + size) return nullptr;
    }
    // Dereferenced only now, since resizing may move the block.
    std::memcpy(*list + at, &entry, size);
    return list;
}
