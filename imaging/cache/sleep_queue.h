// The computer's sleep notification: the image cache is told before the computer sleeps and
// learns when it woke.
//
// This system has no sleep notification of its own to listen to, so the notice only records
// whether it is installed, and gSleepWakeUp is set only by whoever delivers a wake.
#pragma once

#include "platform/base/mac_types.h"

// Set on wake; the idle step reads and clears it.
extern Boolean gSleepWakeUp;

// Installs the notification (once; a second call changes nothing).
void SetSleepQ();
// Removes the notification; nothing when none is installed.
void RemoveSleepQ();
// Whether the notification is installed.
Boolean isSleepQInstalled();
