#include "checks/color/pick_up_color.h"

#include "platform/base/not_yet.h"

void PickUpColorEffect(GWorldPtr, Rect, SInt16, SInt16, long) {
    Q7N_NOT_YET("PickUpColorEffect");
}
