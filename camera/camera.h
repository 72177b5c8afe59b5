// Subsystem 8, cameras, lighting and Z axis.
#pragma once

#include "camera/doal_gamma.h"
#include "imaging/pixels/live_view.h"
