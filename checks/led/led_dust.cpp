// Dust by averaging (see led_dust.h).
#include "checks/led/led_dust.h"

#include <cstring>

int32_t _exDotsMinRejectCountW = 0;
int32_t _exDotsMinRejectCountB = 0;

namespace q7n::led {

DustFindParam dustFindParamOf(OBJ** object) {
    DustFindParam p;
    std::memcpy(&p, reinterpret_cast<const char*>(*object) + kObjLedDustParam, sizeof p);
    return p;
}

void setDustFindParam(OBJ** object, const DustFindParam& param) {
    std::memcpy(reinterpret_cast<char*>(*object) + kObjLedDustParam, &param, sizeof param);
}

} // namespace q7n::led

int32_t dustDetectByAverage(vImage_Buffer, vImage_Buffer, vImage_Buffer, vImage_Buffer, vImage_Buffer*,
                            int32_t, int32_t, DustFindParam*, uint16_t*, const Rect*, OBJ**, Rect, uint8_t) {
    return 0;
}

void labeling_for_dustArrange(const Rect*, vImage_Buffer*, Rect, float, float, uint16_t*, int32_t*) {}
