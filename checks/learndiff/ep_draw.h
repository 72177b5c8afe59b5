// What the extra-part (EP) objects draw: the operator's view of an NG object with its learn
// command and image overlay, the NG picture, and the frames of the difference blobs.
//
// Every function draws nothing for a null object, an object of another kind or one without a
// node; the port and the fore colour are given back as they were found.
#pragma once

#include "checks/learndiff/learndiff_node.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::learndiff {

// Key-map masks (keys 32-63) of the learn command: Return with Command.
inline constexpr UInt32 kEPReturnKeyMask = 0x10000000;

// The percentage of the image's width and height that the NG picture keeps.
inline constexpr double kEPErrorPicPercent = 12.0;

// For an NG object of the EP kind with a node: Return + Command learns the image (the difference
// limit applies) and judges the object good; Shift copies the target image (Option: the learned,
// Control: the difference image) into the port; the difference blobs are framed in every case.
void EPEditView(CGrafPtr port, OBJ** obj);

// Keeps the object's NG picture: the image scaled to 12 % about its centre with the blobs framed.
// The result of addErrPic; without a world to draw in the object gets no picture.
Boolean RegistEP_ErrorPic(OBJ** obj, GWorldPtr world);

// Frames the node's difference blobs, mapped from src (image coordinates) onto dst (port
// coordinates), in frame colour 1: into the given port (restored after), or into the current one.
void DrawEP_ErrorLavel(OBJ** obj, CGrafPtr port, const Rect* src, const Rect* dst);
void DrawEP_ErrorLavel(const ULearnDiff* node, const Rect* src, const Rect* dst);

// Frames every matching rectangle of the object's node, each 2 pixels larger on every side, in the
// current port and pen (the node is made when missing).
void EPShowAnchorRect(OBJ** obj);

} // namespace q7n::learndiff
