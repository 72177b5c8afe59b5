// The newer views' paths and rectangles on a Qt widget. Their coordinates have the origin at the
// view's bottom-left corner with y growing upward; a widget's run from its top-left corner with y
// growing downward, so every point's y becomes (view height - y). Main thread only.
#pragma once

#include <QPainterPath>
#include <QRectF>

#include "platform/cocoa/bezier_path.h"
#include "platform/cocoa/cocoa_types.h"

namespace q7n::ui {

// The path with its moves, lines, cubic curves and closes, flipped into a widget of the height.
QPainterPath toQPainterPath(const NSBezierPath& path, qreal viewHeight);
// A view rectangle as the same area of the widget.
QRectF toQRectF(NSRect r, qreal viewHeight);

} // namespace q7n::ui
