// The picture search and colour replacement as the basic check still reaches them, until its
// tests run the real search and the calls become plain calls to checks/matching.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::services {

struct MatchingServices {
    static constexpr const char* kHookBag = "services.matching";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Picture search and candidate ranking, for the inspection run. Without the matching library
    // nothing is found (score 0, the rectangle as given, count 0) and rankings keep their order.
    Slot<long(OBJ** obj, GWorldPtr world, GWorldPtr* pictures, Point* offsets, short* count, Rect* r,
              long level, short* angle)>
        FindObjNew{"FindObjNew",
                   [](OBJ**, GWorldPtr, GWorldPtr*, Point*, short* count, Rect*, long, short* angle) {
                       if (count) *count = 0;
                       if (angle) *angle = 0;
                       return 0L;
                   }};
    Slot<short(GWorldPtr world, GWorldPtr* worlds, PicHandle* pictures, short* indices, Rect area,
               short count)>
        PicMatchRank{"PicMatchRank",
                     [](GWorldPtr, GWorldPtr*, PicHandle*, short*, Rect, short count) { return count; }};

    // Colour replacement. Without the matching library no object has its colours replaced
    // (percent 0, the picture untouched).
    Slot<short(GWorldPtr world, OBJ** obj, Rect r)> ReplaceObjColor{
        "ReplaceObjColor", [](GWorldPtr, OBJ**, Rect) { return short(0); }};
    Slot<void(GWorldPtr* worlds, OBJ** obj, Rect r, short n)> doPaintMasterAll{
        "doPaintMasterAll", [](GWorldPtr*, OBJ**, Rect, short) {}};
};

inline MatchingServices& matchingServices() {
    return hooks::Hooks<MatchingServices>::get();
}

} // namespace q7n::services
