// The measurement checks: the solder-paste area.
#pragma once

#include "checks/measure/measure_registration.h"
