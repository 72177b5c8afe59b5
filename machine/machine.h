// The machine controller, the in-line loader and the serial devices.
#pragma once

#include "machine/capture_serial_channel.h"
#include "machine/command_channel.h"
#include "machine/controller_errors.h"
#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/line_receivers.h"
#include "machine/loader_channel.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/machine_registration.h"
#include "machine/modem_line.h"
#include "machine/serial_driver.h"
#include "machine/serial_ports.h"
#include "machine/usb_serial_direct.h"
