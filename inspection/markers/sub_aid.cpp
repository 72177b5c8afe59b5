// The block sub-aids are not built yet: the board's position aid stays in use.
#include "inspection/markers/sub_aid.h"

#include "platform/base/not_yet.h"

void enableSubAid(short) {
    Q7N_NOT_YET("enableSubAid");
}

void registSubAid(short) {
    Q7N_NOT_YET("registSubAid");
}
