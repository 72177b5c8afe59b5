// The picture of a window's content, as the main window's file menu, its JPEG picture and the
// filter editor take one.
#pragma once

#include "platform/cocoa/bitmap_image.h"

class QWidget;

// A new A, R, G, B image of the window's content area at its size (the title bar and frame left
// out), showing only this window whatever covers it on the screen; null for no window or one of
// no size.
NSImagePtr screen_capture(QWidget* window);
