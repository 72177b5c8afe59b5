// The notice that the computer woke from sleep, which tells the image caches that the camera and
// the controller may have been reset meanwhile.
//
// The notice is installed once and removed at exit. This system has no sleep notification of its
// own to listen to, so gSleepWakeUp is only ever set by whoever delivers a wake.
#pragma once

#include "platform/base/mac_types.h"

// Set on wake; the idle step reads and clears it.
extern Boolean gSleepWakeUp;

// Installs the notice once; false when it already was.
Boolean SetSleepQ();
// Removes the notice; nothing when none is installed.
void RemoveSleepQ();
// Whether the notice is installed.
Boolean isSleepQInstalled();
