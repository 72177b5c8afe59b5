// Whether an inspection runs, kept below every layer that asks it: the controller's waits (a Pause
// key pauses only a running board), the stage's moves, the camera's A/B continuous check and the
// checks' and results' drawing. One writer: the application's idle step and run keys (app/), which
// set it while an inspection step ran in this pass (or the side lamp is in full-field mode without
// the DOAL window) and clear it when the run stops.
#pragma once

#include "platform/base/mac_types.h"

extern SInt32 gNowRun;
