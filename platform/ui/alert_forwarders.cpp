#include "platform/ui/alert_forwarders.h"

#include "platform/system/alert_hook.h"

void ErrorX(ConstStr255Param message) {
    doStopAlert2(message);
}
