// The customer display drawn over the live view: the program's note on a pale green gradient with
// a button that ends it. The program files keep the message and its time (files/barcode_change.h);
// this is only its picture and its button, on the camera view's layer of the main window.
#pragma once

#include <string>

#include "platform/toolbox/quickdraw_types.h"

namespace q7n::app {

// The camera view's layer, whose picture the display covers.
inline constexpr int kCustomerDisplayLayer = 2;

// The button in the coordinates of a layer of that size (y downwards): 60 by 20 pixels, 10 in
// from the right and bottom edges.
Rect customerDisplayButton(short width, short height);
// The display: the gradient over the whole layer, the button, the message in 24-point text with
// its shadow, centred or from the top left; nothing without the layer.
void drawCustomerDisplay(const std::string& message, bool centred);
// The mouse button is held inside the display's button (in the live-view rectangle of the main
// window): the button is drawn pressed and the answer is true.
bool customerDisplayButtonPressed(WindowRef window, const Rect& liveView);

} // namespace q7n::app
