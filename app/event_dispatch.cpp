#include "app/event_dispatch.h"

#include "platform/base/not_yet.h"

namespace q7n::app {

void handlePostEvent(EventRecord&) {
    Q7N_NOT_YET("handlePostEvent");
}

} // namespace q7n::app
