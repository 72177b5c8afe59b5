// Subsystem 1, the platform layer: the toolbox seam, the drawing ports, system services and
// resources.
#pragma once

#include "platform/log/log.h"
#include "platform/qd/qd.h"
#include "platform/resources/resources.h"
#include "platform/system/system.h"
#include "platform/toolbox/toolbox.h"
