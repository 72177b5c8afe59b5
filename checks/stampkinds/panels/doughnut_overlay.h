// The overlay over the camera view on which the Doughnut check shows the picture of a turned object:
// a translucent window of the toolkit laid over the camera view rectangle of the main window, made
// on first use and laid anew over the view each time the check opens it (so that it follows the
// main window), cleared then, and drawn with the check's picture turned by the object's angle over
// the object's view rectangle.
//
// Without a Qt application no overlay can be made: the check then draws nothing over the camera
// view. Main thread only.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

class QWidget;

namespace q7n::stampkinds {

// Lays the overlay over the camera view rectangle (the main window's coordinates), shown and
// cleared; false when none can be made or the rectangle is empty.
bool openDoughnutOverlay(Rect tvRect);
// Draws the picture (32-bit, bytes alpha, red, green, blue; shown opaque) scaled to the view
// rectangle (the main window's coordinates) and turned by the angle in degrees about its centre.
void drawDoughnutOverlay(const vImage_Buffer& picture, Rect viewRect, double angle);
bool doughnutOverlayShown();
void hideDoughnutOverlay();
// The widget the overlay shows its pictures in; null before the first opening.
QWidget* doughnutOverlayWidget();
// Fills the Doughnut check's overlay slots with the above.
void registerDoughnutOverlay();

} // namespace q7n::stampkinds
