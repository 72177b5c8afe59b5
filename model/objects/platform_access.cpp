// The object store's answers to the log's questions about objects.
#include "model/objects/platform_access.h"

#include <algorithm>
#include <string>

#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_impl.h"
#include "model/settings/prefers.h"
#include "platform/log/model_access.h"

namespace q7n::model {

void installPlatformAccess() {
    auto& a = q7n::log::modelAccess();
    // The switch is evaluated again at each call, so a changed preference takes effect without
    // registering again.
    a.operationLogOn = [] { return operationLogOn(); };
    a.getHeadObjSide = [](long side) { return q7n::obj::asHandle(getHeadObjSide(side)); };
    a.nextObj = [](Handle o) { return q7n::obj::asHandle(q7n::obj::next(q7n::obj::asObj(o))); };
    a.stampNumber = [](Handle o) { return short((**q7n::obj::asObj(o)).stampNo); };
    // The name comes from the stamp that the object's stamp number finds, not from the object
    // itself. No such stamp, or a stamp without data, gives an empty string.
    a.stampName = [](Handle o) -> std::string {
        OBJ** stamp = findStampObj((**q7n::obj::asObj(o)).stampNo);
        Handle data = stamp ? q7n::obj::dataHandle(stamp) : nullptr;
        if (!data) return {};
        const char* b = *data;
        // The name ends at the first zero byte or, without one, at the end of the block, so an
        // unterminated name is not read past its handle.
        return std::string(b, std::find(b, b + GetHandleSize(data), '\0'));
    };
    a.getUniversalHandle = [](Handle o, long type) {
        return reinterpret_cast<Handle>(getUniversalHandle(q7n::obj::asObj(o), type));
    };
    // An object without a pack attachment gives an empty list.
    a.packChildren = [](Handle o) {
        std::vector<Handle> children;
        UniObj** pack = getUniversalHandle(q7n::obj::asObj(o), SymbolObjTypeUniversal);
        if (!pack) return children;
        long n = q7n::uni::packEntryCount(pack, SInt32(q7n::uni::get32(pack, q7n::uni::kPackCount)));
        // Entry i has its handle at head size + i × entry size + instance offset, so entry 0
        // starts right behind the head.
        for (long i = 0; i < n; ++i)
            children.push_back(q7n::uni::handleAt(pack, q7n::uni::kPackHeadSize +
                                                            q7n::uni::kPackEntrySize * std::size_t(i) +
                                                            q7n::uni::kPackInstance));
        return children;
    };
}

bool operationLogOn() {
    // The null test comes first, so the byte is not read before the record is loaded. Only bit 0x2
    // counts: 0x3 is on, 0x5 is off.
    return gPreH != nullptr && (q7n::prefs::read<UInt8>(kPrefOperationLog) & 0x2) != 0;
}

} // namespace q7n::model
