/*
 * Both functions ignore their arguments; the reset reports 0 immediately.
 */
#include "camera/optional_devices.h"

void setSiSoSetSharpness(float) {}

int H_U3V_bussResetAndWait(int) {
    return 0;
}
