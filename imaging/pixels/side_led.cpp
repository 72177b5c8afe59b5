/*
 * Holds the side LED colour flag, red (0) until written.
 */
#include "imaging/pixels/side_led.h"

SInt32 gSideLedIsBlue = 0;
