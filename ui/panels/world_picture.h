// A rectangle of a pixel world as a toolkit picture, for the panels that show the live area.
#pragma once

#include <QImage>

#include "platform/toolbox/quickdraw_types.h"

namespace q7n::ui {

// The part of r inside the world: 32-bit pixels are alpha, red, green, blue; 16-bit ones five bits
// a channel. Null when r holds no pixel of the world.
QImage worldPicture(GWorldPtr world, Rect r);

} // namespace q7n::ui
