/*
 * Defines HS_tmpGamma with a body of just the Q7N_NOT_YET marker.
 */
#include "imaging/filters/temp_gamma.h"

#include "platform/base/not_yet.h"

void HS_tmpGamma(GWorldPtr, Rect, short) {
    Q7N_NOT_YET("HS_tmpGamma");
}
