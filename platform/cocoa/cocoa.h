// The newer views' geometry and drawing: floating rectangles and their bridges to QuickDraw,
// paths, and drawing routines on the painter interface.
#pragma once

#include "platform/cocoa/bezier_path.h"
#include "platform/cocoa/cocoa_drawing.h"
#include "platform/cocoa/cocoa_geometry.h"
#include "platform/cocoa/cocoa_types.h"
#include "platform/cocoa/painter.h"
