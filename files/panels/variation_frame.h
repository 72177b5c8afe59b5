// The mark of an object left out in the current variation, drawn over its frame in the board
// view: the object darkened under a half-transparent rounded rectangle and a stop sign centred on
// it. The stop sign is drawn with paths (a red octagon with a white rim and bar), so no picture
// file is needed; it counts as a square picture of kStopImageSize points.
#pragma once

#include "platform/toolbox/quickdraw_types.h"

namespace q7n::files {

// The size the stop sign is drawn at when it has room.
inline constexpr double kStopImageSize = 32;
// The smallest width it is drawn at, even on a small object.
inline constexpr double kStopMarkMinWidth = 16;

struct StopMarkSize {
    double width = 0;
    double height = 0;
};
// The drawn size of a picture of imageWidth x imageHeight over a rectangle: its width limited to
// half the rectangle's width and half its height, but at least kStopMarkMinWidth; its height
// keeps the picture's proportions.
StopMarkSize stopMarkSize(double imageWidth, double imageHeight, double rectWidth, double rectHeight);

} // namespace q7n::files

// Darkens the object's rectangle (enlarged by 1 on every side, turned by angle degrees about its
// centre moved by dh, dv) and draws the stop sign centred on it. bounds are the port's bounds,
// which flip the vertical axis for the drawing context. Without a context only the darkening is
// drawn.
void drawVariationObjectFrame(CGrafPtr port, const Rect* bounds, const Rect* rect, int angle, int dh, int dv);
