// How an alert reaches the operator: the window toolkit fills the one alert seam
// (q7n::ui::AlertHooks, platform/system/alert_hook.h) at start-up. Until it does, the alerts of a
// program that has this layer are written to the log and answered with their default button.
#pragma once

#include "platform/system/alert_hook.h"
