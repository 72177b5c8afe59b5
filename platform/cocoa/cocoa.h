// The newer views' geometry and drawing: floating rectangles and their bridges to QuickDraw,
// paths, drawing routines on the painter interface, and bitmap images with their TIFF form, the progress
// window models, the small controls of the newer panels and the notification centre.
#pragma once

#include "platform/cocoa/bezier_path.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/cocoa/cocoa_drawing.h"
#include "platform/cocoa/cocoa_geometry.h"
#include "platform/cocoa/cocoa_types.h"
#include "platform/cocoa/desktop_launch.h"
#include "platform/cocoa/find_program_file.h"
#include "platform/cocoa/notification_center.h"
#include "platform/cocoa/painter.h"
#include "platform/cocoa/progress_window.h"
#include "platform/cocoa/small_controls.h"
#include "platform/cocoa/text_print.h"
