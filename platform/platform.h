// The platform layer: the toolbox seam, the drawing ports, system services and resources.
#pragma once

#include "platform/base/base.h"
#include "platform/cocoa/cocoa.h"
#include "platform/geometry/geometry.h"
#include "platform/lists/lists.h"
#include "platform/log/log.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/qd.h"
#include "platform/qd/region_masks.h"
#include "platform/resources/resources.h"
#include "platform/services/services.h"
#include "platform/system/system.h"
#include "platform/toolbox/toolbox.h"
#include "platform/ui/ui.h"
