// Cameras, lighting and the Z axis: the DOAL gamma mapping of captured worlds, and the live-view
// worlds that the camera writes.
#pragma once

#include "camera/camera_kind.h"
#include "camera/digitiser.h"
#include "camera/digitiser_config.h"
#include "camera/doal_gamma.h"
#include "camera/frame_copy.h"
#include "camera/sim_camera_wire.h"
#include "camera/sim_digitiser.h"
#include "camera/v4l2_digitiser.h"
#include "imaging/pixels/live_view.h"
