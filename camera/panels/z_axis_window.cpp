#include "camera/panels/z_windows.h"
#include "camera/z_scale.h"

namespace q7n::camera {

short NewMovePointZ_Block(long, long, long* result) {
    if (result) *result = kNoMovePoint;
    return 0;
}

long NewMovePointZ_Block(long height, long standardMode) {
    long result = kNoMovePoint;
    NewMovePointZ_Block(height, standardMode, &result);
    return result;
}

} // namespace q7n::camera
