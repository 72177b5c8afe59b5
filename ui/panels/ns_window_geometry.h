// Window geometry of the newer windows in the older code's terms: global QuickDraw rectangles
// (origin at the top left of the main screen, v growing downwards), moves to a top-left corner
// and resizes that keep the bottom-left corner in place, as the stamp palette's list window
// expects. The frame is the window's outer frame, title bar included. Main thread only.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

class QWidget;

namespace q7n::ui {

// The window's frame as a global Rect, kept in a static Rect of this call (empty for null).
const Rect* GetNSWindowFrameRect(QWidget* window);
// The same Rect moved to the origin (0, 0, height, width), kept in a static Rect of its own.
const Rect* GetNSWindowRect(QWidget* window);
// Moves the frame's top-left corner to the global point (h, v); the size is kept.
void MoveNSWindow(QWidget* window, short h, short v, Boolean display);
// Sets the frame's size; its bottom-left corner stays where it is.
void SizeNSWindow(QWidget* window, short width, short height, Boolean display);
// The frame of the window's list box (the first "ListBoxView" of tag 1 in its content), in the
// content's top-down coordinates moved to the origin; r stays as it was without one. The item
// number is not used.
void getDPItemNSRect(QWidget* window, short item, Rect* r);

} // namespace q7n::ui
