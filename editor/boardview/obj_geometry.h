// Primitive edits of an object's geometry: resizing an object with its size-dependent
// parameters, the work marks, and the memory an object or a side holds. The moves of one object,
// of a group and of a move point are the model's (model/obj_moves.h), which the board view uses
// under its own names.
//
// Invariant kept by the callers: the board position of an object's frame centre is its move point
// plus the board equivalent of (TV centre - frame centre); every geometry edit here zeroes the
// cached board position so that it is computed again.
#pragma once

#include <cstdint>

#include "model/obj_moves.h"
#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"

namespace q7n::boardview {

using model::ClearObjRefcon;
using model::OffsetMovePoint;
using model::OffsetObj;
using model::OffsetObjects;
using model::OffsetObjExceptCash;
using model::SetMovePoint;

LongPoint GetAbsMovePoint(OBJ** obj, LongPoint movePoint);
Boolean ResizeObjParam(OBJ** obj, Rect newFrame, Boolean scaleParams);
Boolean ReSizeObj(OBJ** obj, Rect newFrame);
// A turned rectangle's unturned rectangle centred again on its polygon's bounding box (after the
// polygon moved); nothing for an object without a polygon or not a turned rectangle.
void recentreUnturnedRect(OBJ** obj);
// The follow-up of an operator's resize of an IC object: the operator is asked whether the body
// traps of its stamp go (they no longer fit the new frame); on Cancel the object gets oldFrame
// back. False when the resize was refused; true for every other object and answer.
Boolean ICFrameResized(OBJ** obj, Rect oldFrame);
long GetObjSize(OBJ** obj);
std::int64_t GetSideObjSize(long side);

// One find-area margin word (high byte vertical, low byte horizontal) scaled by rv and rh: a
// byte that was 0 stays 0, any other becomes at least 1.
UInt16 scaleMarginWord(UInt16 word, float rh, float rv);

} // namespace q7n::boardview
