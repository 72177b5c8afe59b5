#include "inspection/markers/marker_map.h"

#include <cstdlib>

#include "platform/base/not_yet.h"

short aidDistortion_MapMode(LongPoint*, const LongPoint*, const LongPoint*) {
    Q7N_NOT_YET("aidDistortion_MapMode");
    return 0;
}

short checkMarkersPoints_forSub(OBJ** first, OBJ** second) {
    if (!first || !*first || !second || !*second) return -1;
    const long dx = std::labs(long((**first).moveX) - long((**second).moveX));
    const long dy = std::labs(long((**first).moveY) - long((**second).moveY));
    return dx < 2500 || dy < 2500 ? short(-1) : short(0);
}

short buildMarkerMap(OBJ**, OBJ**, OBJ**, Point) {
    Q7N_NOT_YET("buildMarkerMap");
    return 0;
}
