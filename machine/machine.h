// The machine controller, the in-line loader and the serial devices.
#pragma once

#include "machine/machine_registration.h"
