// The machine controller, the in-line loader and the serial devices.
#pragma once

#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/machine_registration.h"
#include "machine/serial_driver.h"
