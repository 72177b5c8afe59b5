// The dispatch of the older windows' events.
#pragma once

#include "platform/toolbox/events.h"

namespace q7n::app {

// A command the application posted to itself (an event of kind 4, the command in the message).
void handlePostEvent(EventRecord& event);

} // namespace q7n::app
