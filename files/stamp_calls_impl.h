// Stand-ins for the stamp store, stamp copies and pack judgement until they are merged.
#pragma once

#include <cstring>

#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "platform/system/not_yet.h"

// Finds stamps by number or by name, splits colon-separated paths and maps rotation flags to
// degrees; SymObject gives 0 for every input.
inline short rollFlag2AngleNeg(short f) {
    static constexpr short t[4] = {0, 270, 180, 90};
    // Only the low two bits count: 5 gives 270, and -1 gives 90.
    return t[f & 3];
}
inline OBJ** getShapeObj2(short n) {
    return findStampObj(n);
}
inline void GetFolderAndLastName(const char* name, char* folder, char* last) {
    const char* s = std::strrchr(name, ':');
    if (!s) {
        folder[0] = 0;
        std::strcpy(last, name);
        return;
    }
    // The folder keeps its colon: "a:b" copies two bytes, "a:", and leaves "b" as last.
    std::memcpy(folder, name, std::size_t(s - name + 1));
    folder[s - name + 1] = 0;
    std::strcpy(last, s + 1);
}
inline OBJ** getStampWithNameNoSetNowStamp(const char* name) {
    for (OBJ** o = getHeadObjSide(kSideStamp); o; o = q7n::obj::next(o)) {
        Handle h = q7n::obj::dataHandle(o);
        // Stamps without a data handle are skipped; among duplicate names the first in list order
        // wins.
        if (h && std::strcmp(*h, name) == 0) return o;
    }
    return nullptr;
}
inline long SymObject(OBJ**, long, void*) {
    return 0;
}
inline void turnCopyMask(OBJ**, OBJ**, short, UInt8) {
    Q7N_NOT_YET("turnCopyMask");
}
inline void SetTimeStamp(OBJ**, long) {
    Q7N_NOT_YET("SetTimeStamp");
}
