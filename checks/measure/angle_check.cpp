#include "checks/measure/angle_check.h"

namespace q7n::measure {

void angleJudge(OBJ** obj, float degrees) {
    if (obj == nullptr) return;
    // The angle in tenths, truncated toward zero; the pending bit (bit 15 of +338) cleared.
    obj::set<SInt16>(obj, 200, SInt16(degrees * 10.0f));
    obj::set<UInt16>(obj, 338, UInt16(obj::get<UInt16>(obj, 338) & 0x7FFF));
}

} // namespace q7n::measure
