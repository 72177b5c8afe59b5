// A picture drawn over its place in one of the live view's layers (the pickers' and checks'
// overlays): view is where the live view shows the picture, in window coordinates; what lies
// outside the live view's rectangle is clipped. Without the layer nothing is drawn. Main thread.
#pragma once

#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

void drawImageInViewLayer(int layer, const vImage_Buffer& image, Rect view);
