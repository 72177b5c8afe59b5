#include "inspection/run/board_result.h"

#include <string>

#include "inspection/marking/ng_points.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_record.h"
#include "model/shell_state.h"

namespace q7n::inspection {

BoardResult boardEndOfSide(std::string_view resultLine, bool ng) {
    BoardResult result;
    result.resultLine = std::string(resultLine);
    result.ok = !ng;
    badNGList* list = getNgPoint(gMainWin, 1, false);
    if (list == nullptr) return result;
    for (SInt32 i = 0; i < list->pointCount; ++i) {
        const NGPointEntry& e = list->entries[i];
        NgPlace place;
        place.x = e.x;
        place.y = e.y;
        if (e.object != nullptr) {
            char kind[16] = {};
            GetObjTypeName(e.object, kind);
            place.kind = kind;
            // A kind without a tag (the IC object's) is named by its number, so that the line
            // still tells what judged the place.
            if (place.kind.empty()) place.kind = std::to_string((**e.object).kind);
            place.ngCode = (**e.object).ngCode & 0xFF;
            place.number = getObjNumber(e.object);
            char name[256] = {};
            if (getObjName(e.object, name)) place.name = name;
        }
        result.places.push_back(place);
    }
    disposeBadNGListPtr(list);
    return result;
}

} // namespace q7n::inspection
