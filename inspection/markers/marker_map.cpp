#include "inspection/markers/marker_map.h"

#include "platform/base/not_yet.h"

short aidDistortion_MapMode(LongPoint*, const LongPoint*, const LongPoint*) {
    Q7N_NOT_YET("aidDistortion_MapMode");
    return 0;
}
