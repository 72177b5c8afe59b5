// The toolbox seam: our own implementation of the toolbox records and calls the system uses,
// and the QD / x wrappers through which the older code reaches them.
#pragma once

#include "platform/toolbox/mac_types.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/qd_region_wrappers.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/regions.h"
#include "platform/toolbox/vimage_buffer.h"
