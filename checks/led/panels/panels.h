// The LED line's windows.
#pragma once

#include "checks/led/panels/bubble_check_window.h"
#include "checks/led/panels/led_panels_registration.h"
#include "checks/led/panels/lot_window.h"
