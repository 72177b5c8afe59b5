// The bridge from the window framework to the widgets that show its windows. The Qt side
// (ui/qt/) implements it; without a Qt application the calls do nothing and the window model
// is all there is.
#pragma once

#include <vector>

#include "platform/toolbox/quickdraw_types.h"

namespace q7n::ui::host {

// A framework window was made: a top-level widget starts following it.
void windowMade(WindowRef window);
// The object drew into the window's port: the widget shows it again.
void windowDrawn(WindowRef window);
// The window is about to be disposed: its widget goes.
void windowGone(WindowRef window);

// The window got a handler object (ui/event_window.h): its widget, made when it has none, sends
// its window, mouse and control events there.
void handlerInstalled(WindowRef window);
// Shows the window application-modal and runs a nested loop until quitModalLoop names the window;
// returns at once without a Qt application or a window.
void runModalLoop(WindowRef window);
void quitModalLoop(WindowRef window);
// The window's drag targets (ui/drag.h) changed: its widget takes drops while it has any.
void dragTargetsChanged(WindowRef window);
// Frames the rectangle (local) of the window as the target a drag would land on; null hides it.
void showDragHilite(WindowRef window, const Rect* rect);
// Drags the picture (picture handle bytes) out of the window with its image as the drag's data
// and outline (global) as what follows the mouse; returns when the drag ends. false when no drag
// could start (no Qt application, no widget, no image).
bool runPictureDrag(WindowRef window, const std::vector<UInt8>& picture, Rect outline);

} // namespace q7n::ui::host
