// Group names in program files: the names block after a group stamp's record.
#include "model/objects/group_names.h"

#include <cstring>

#include "model/objects/obj_memory.h"
#include "model/objects/universal_handle.h"
#include "platform/base/not_yet.h"

void AddGroupFolderNameInFile(OBJ** /*stamp*/) {
    Q7N_NOT_YET("AddGroupFolderNameInFile");
}

void DelGroupStampName(OBJ** stamp) {
    if (!stamp || !((**stamp).groupFlags & kObjGroupFlagStampNames)) return;
    UniObj** g = getUniversalHandle(stamp, kGroupTypeUniversal);
    if (g) {
        // The record without names: its head, its n member entries and the spare entry.
        constexpr long kHead = 168, kEntry = 36;
        const long size = GetHandleSize(reinterpret_cast<Handle>(g));
        SInt32 members = 0;
        if (size >= kHead) std::memcpy(&members, reinterpret_cast<const char*>(*g) + 164, 4);
        const long bare = kHead + kEntry * (long(members) + 1);
        // Shrinking never fails; a record already shorter than its entries is left as it is.
        if (members >= 0 && bare < size) SetHandleSize(reinterpret_cast<Handle>(g), bare);
    }
    (**stamp).groupFlags = SInt16((**stamp).groupFlags & ~kObjGroupFlagStampNames);
}

void ReGroupNumber() {
    Q7N_NOT_YET("ReGroupNumber");
}
