// The DOAL window: the engineer's bench for the machine's lights, over the DOAL pane's controls
// (camera/doal_pane_face.h). One window at a time; while it is open every live frame passes
// through OperationDOAL instead of the ordinary DOAL step.
#pragma once

#include "camera/doal_pane_face.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::camera {

class TDOALWin;

// The open window, or none.
TDOALWin* isOpendDOALWin();
// Opens the window unless one is open; offline: opened for editing without a machine.
void newDOALWin(unsigned char offline);
// Puts the lights back to white; the window object stays.
void closeDOALWin();

// The pane's controls forwarded to the open window; nothing without one.
void checkAction(const DOALControl& control);
void buttonAction(const DOALControl& control);
void sliderAction(const DOALControl& control);
void SliderFeedbackProc(const DOALControl& control, short part);
// The pane was closed: the window object goes.
void DOAL_windowClosed();

// One live frame through the open window's processing step.
void OperationDOAL(GWorldPtr world);

} // namespace q7n::camera
