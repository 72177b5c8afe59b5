// The painter that lets the drawing routines of the newer views draw into QuickDraw ports: a
// cocoa::Painter over a bitmap context made for the port's pixels.
#pragma once

#include <memory>

#include "platform/cocoa/painter.h"
#include "platform/qd/cg_context.h"

namespace q7n::quartz {

// A painter over a context (one reference taken, released with the painter); its coordinates are
// the context's flipped space.
std::shared_ptr<cocoa::Painter> makeContextPainter(CGContextRef c);

// Registers the port painters (cocoa::setPortPainters) and the toolbox's contexts for ports.
void registerQuartz();

} // namespace q7n::quartz
