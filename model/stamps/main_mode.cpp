/*
 * Holds one global mode value, 0 at start, and returns it.
 */
#include "model/stamps/main_mode.h"

SInt32 gMainMode = 0;

long GetMainMode() {
    return gMainMode;
}
