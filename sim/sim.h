// Simulators of the machine's hardware.
#pragma once

#include "sim/barcode_sim.h"
#include "sim/board_profiles.h"
#include "sim/camera_sim.h"
#include "sim/distortion_sim.h"
#include "sim/encoder_sim.h"
#include "sim/extra_axis_sim.h"
#include "sim/focus_blur.h"
#include "sim/kpdf_camera_sim.h"
#include "sim/light_sim.h"
#include "sim/loader_sim.h"
#include "sim/machine_sim.h"
#include "sim/origin_sim.h"
#include "sim/printer_sim.h"
#include "sim/sim_clock.h"
#include "sim/stage_sim.h"
#include "sim/wire_text.h"
