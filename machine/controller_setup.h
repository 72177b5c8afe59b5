// The controller set-up for service staff (machine/service_setup.h): the board's macro programs
// written from the system.
#pragma once

#include "machine/service_setup.h"
