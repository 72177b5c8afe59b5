#include "camera/panels/z_windows.h"
#include "camera/z_scale.h"

namespace q7n::camera {

long setZAxisMoveLimit(long) {
    return 0;
}

long setZAxisMoveLimitAssistant(long) {
    return 0;
}

long selectMovePointZ(const long*) {
    return kNoMovePoint;
}

} // namespace q7n::camera
