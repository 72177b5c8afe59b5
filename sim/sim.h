// Simulators of the machine's hardware.
#pragma once

#include "sim/sim_clock.h"
