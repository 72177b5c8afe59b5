// The bridge from the window framework to the widgets that show its windows. The Qt side
// (ui/qt/) implements it; without a Qt application the calls do nothing and the window model
// is all there is.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

namespace q7n::ui::host {

// A framework window was made: a top-level widget starts following it.
void windowMade(WindowRef window);
// The object drew into the window's port: the widget shows it again.
void windowDrawn(WindowRef window);
// The window is about to be disposed: its widget goes.
void windowGone(WindowRef window);

} // namespace q7n::ui::host
