// What makes an object record a SlitWidth object (kind 18): its defaults, the parameters a stamp
// hands to its objects and the outline on the board view, with the outline's geometry as pure
// functions.
#pragma once

#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::stampkinds {

// The limits a new object starts with, before its first trial sets them around what it measured.
inline constexpr SInt16 kSlitStartMin = 1;
inline constexpr SInt16 kSlitStartMax = 1000;
// How far (board units) the first limits lie on each side of the first measured width.
inline constexpr SInt16 kSlitStartMargin = 30;

// Whether the outline's arrows point along the view's vertical axis: the brightness method
// measures across the longer side, the colour method along it.
bool slitMeasuresVertically(const Rect& view, bool colourMethod);

// The slit rectangle in view coordinates: the view rectangle inset by 12 pixels, or, for a judged
// object with a slit rectangle, that rectangle mapped from the object rectangle to the view.
Rect slitViewRect(OBJ** obj, const Rect& view);

// The SlitWidth parameters of a record as bytes, in a fixed order; copying them from one record to
// another (the lighting, both limits, the pipette colour and tolerance, the options and the
// average width).
std::vector<UInt8> slitWidthFieldsOf(OBJ** obj);
void copySlitWidthFields(OBJ** from, OBJ** to);

} // namespace q7n::stampkinds

// Makes the object a SlitWidth object: kind 18, then one trial of the check on the current image
// sets the limits 30 units around the width found, with smoothing and the end cut on.
void initSlitWidth(OBJ** obj);
// Draws the object's outline into the current port at `view`: the frame turned by `angle` about
// its centre moved by (offsetH, offsetV), two arrows showing the measuring direction up to the
// slit, the NG lines of the colour method and "?" while a limit is 0. Objects of other kinds are
// not drawn.
void DrawSlitWidth(OBJ** obj, Rect view, short angle, short offsetH, short offsetV);
