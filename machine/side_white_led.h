// The side white LED where it is lit together with the main white light: it follows the main
// level on the controller's second PWM channel and switches with output 24, with a full-field
// output (23) of its own. Nothing is sent unless the side LED is lit with the main light, nor on
// the RGB board with the second DOAL. Every operation answers 0.
//
// Also the three system lighting levels kept in the preference record (a stored 0 reads as the
// default, which is written back: model/settings/system_levels.h).
#pragma once

#include "model/settings/system_levels.h"

long SIDE_WLED_PWM();
long SIDE_WLED_ON();
long SIDE_WLED_OFF();
long SIDE_WLED_FF_ON();
long SIDE_WLED_FF_OFF();

void SetWLEDSysLevel(long level);
void SetDOALSysLevel(long level);
void SetDOALSysRestrainLevel(long level);

// Before the remote-control link opens: clears *out and marks the machine as double-sided; true.
bool SetupMMCBParameterForFWEM_Open(unsigned char* out);
