// Cameras, lighting and the Z axis: the video digitiser with its back ends (the simulator's camera,
// V4L2) chosen by configuration, the camera object in front of it (with the Camera Link register
// emulation, the IIDC features and the shutter tables), the bulk trigger state, the DOAL gamma
// mapping of captured worlds, and the live-view worlds that the camera writes.
#pragma once

#include "camera/bulk_trigger.h"
#include "camera/camera_hooks.h"
#include "camera/camera_kind.h"
#include "camera/camera_registration.h"
#include "camera/camera_worlds.h"
#include "camera/cl_emulation.h"
#include "camera/digitiser.h"
#include "camera/digitiser_config.h"
#include "camera/doal_flags.h"
#include "camera/doal_gamma.h"
#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/frame_copy.h"
#include "camera/frame_kernels.h"
#include "camera/iidc_features.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view.h"
#include "camera/rgb_led.h"
#include "camera/shutter_tables.h"
#include "camera/sim_camera_wire.h"
#include "camera/sim_digitiser.h"
#include "camera/v4l2_digitiser.h"
#include "camera/vd_video.h"
#include "imaging/pixels/live_view.h"
