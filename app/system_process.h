// The system process's side of the events the application sends it: shutting the computer down
// and restarting it run the command configured for each in the user defaults (keys in
// app/apple_events.h). Without a configured command nothing runs and the event is logged.
#pragma once

#include "app/apple_events.h"

namespace q7n::app {

// Starts the command for 'shut' or 'rest' through /bin/sh without waiting for it; 0 when it was
// started, procNotFound when none is configured or it could not be started,
// errAEEventNotHandled for any other event.
OSErr sendToSystemProcess(AEEventID id);

// Collects the commands that have ended; called from the event pump.
void reapSystemCommands();

} // namespace q7n::app
