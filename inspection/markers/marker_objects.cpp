#include "inspection/markers/marker_objects.h"

#include "platform/base/not_yet.h"

Handle markerVerUp25(OBJ**) {
    Q7N_NOT_YET("markerVerUp25");
    return nullptr;
}
