// The Qt side of the window framework: one top-level widget per framework window, following the
// window model. Only the toolkit's own sources and its tests include this header.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

class QWidget;

namespace q7n::ui::host {

// The top-level widget showing the window; null when none (no Qt application, or gone).
QWidget* widgetOf(WindowRef window);
// The widget showing a dialog item; null when none.
QWidget* itemWidget(WindowRef window, short item);
// The object name of the frame that highlights a drag target inside the window's widget.
inline constexpr const char* kDragHiliteName = "dragHilite";

} // namespace q7n::ui::host
