// The Qt side of the small controls of the newer panels (platform/cocoa/small_controls.h): the drag
// feedback window, the poof fade, the window model's ports and the placing of setting windows.
// The widgets of the small controls (slider, buttons, covered window) are in
// ui/panels/small_control_widgets.h.
//
// A setting window reaches the headless layer as an NSWindow pointer that stands for its
// top-level widget (asNSWindow in the widgets' header makes one); the hooks registered here turn
// it back. Registered with the toolkit at start-up (registerQtSmallControls); main thread only.
#pragma once

namespace q7n::ui {

void registerQtSmallControls();
void unregisterQtSmallControls();

// The poof fades still showing.
int poofsShowing();

} // namespace q7n::ui
