// The newer views' geometry and drawing: floating rectangles and their bridges to QuickDraw,
// paths, drawing routines on the painter interface, and bitmap images with their TIFF form.
#pragma once

#include "platform/cocoa/bezier_path.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/cocoa/cocoa_drawing.h"
#include "platform/cocoa/cocoa_geometry.h"
#include "platform/cocoa/cocoa_types.h"
#include "platform/cocoa/painter.h"
