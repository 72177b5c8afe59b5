// The computer's sleep notification: the image cache is told before the computer sleeps.
#pragma once

// Installs the notification (once; a second call changes nothing).
void SetSleepQ();
