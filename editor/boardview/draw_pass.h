// The drawing pass of the board view: every redraw of the live view or the board image draws the
// objects of the current side over the TV picture.
//
// The pass decides which objects belong in the picture (those of the current camera field and of
// its neighbours: one point test of the move point before any conversion), numbers the visible
// objects, moves each frame from its own camera field and zoom state into the view, and hands it
// to DrawObjFrame2, which chooses colour and pen, writes the result label and draws the shape.
//
// What every pass rewrites for the rest of the system: the display frame of every object of the
// side (zero for objects not drawn), the previous-object links, the numbers of visible objects,
// flags 0x40 (neighbour field) and 0x200000 (field at the stage), and the globals below.
// Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

// The field shown: the stage position of the picture, overwritten with the move point of each
// object drawn in mode 1, with that object's block number, block height and block flags.
extern LongPoint gNowScreenPoint;
extern UInt8 gNowScreenTrue;
extern SInt16 gNowBlockNo;
extern SInt32 gNowMovePointZ_Block;
extern SInt16 gNowBlockFlag;
// gDebugCellAid2, 1 when a CELLA object of the current field carries a cell-aid attachment, is
// the live view's (camera/live_view_step.h); the drawing pass writes it.
// Objects of the current field with a 3D inspection.
extern SInt32 gExist3DInspectionFrame;
// The camera-sensor adjustment mode of the service tools' supervisor window: 0 off, 1 on, 2 on
// (entered with Option). While it is on the pass leaves out the up-down camera button. Its one
// writer is the supervisor window (as its mode is set), not built yet: until it is, the mode
// stays off.
extern UInt8 gSensorAdjustmentMode;

namespace q7n::boardview {

// Draw modes of DrawObjFrame2: object of the current field, of another field reaching into the
// picture, and one with length-measurement data that is otherwise not in the picture.
enum : short { kDrawCurrentField = 1, kDrawOtherField = 2, kDrawLengthMeasure = 3 };

// The camera button, then the objects; the position meter when the objects were not drawn.
void drawObjToWorld(CGrafPtr port);
// True when the objects were drawn; false on a side other than A or B or with Caps Lock held.
bool drawObj(CGrafPtr port);
// Colours and pen for one object, then its shape and attachments. r is the frame in view
// coordinates; angle and (dh, dv) go on unchanged to the shape.
void DrawObjFrame2(CGrafPtr port, OBJ** obj, Rect r, short mode, int angle, int dh, int dv);
// The label of a judged object's result code ("H?", "S-" ...), as text.
void resultLabel(SInt16 code, SInt32 percent, char out[32]);
// Pattern 25 applies to an angle a when a is not 0 and |(a mod 90) − 45| <= 4.
bool nearDiagonal(int angle);

} // namespace q7n::boardview
