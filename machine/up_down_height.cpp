/*
 * Gives the two shared camera values their storage, both zero at start.
 */
#include "machine/up_down_height.h"

SInt32 gMovePointZ_Block = 0;
UInt8 gIsUpDownCamCalibrationPosition = 0;
