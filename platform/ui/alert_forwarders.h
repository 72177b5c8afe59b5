// The older alert call shapes, kept so that older code calls them as it always did; each forwards
// to the alert panels of platform/ui/alerts.h.
#pragma once

#include "platform/base/mac_types.h"

// A stop alert with the message and one button.
void ErrorX(ConstStr255Param message);
