// Cameras, lighting and the Z axis: the DOAL gamma mapping of captured worlds, and the live-view
// worlds that the camera writes.
#pragma once

#include "camera/camera_kind.h"
#include "camera/digitiser.h"
#include "camera/doal_gamma.h"
#include "imaging/pixels/live_view.h"
