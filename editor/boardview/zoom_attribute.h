// The zoom attribute of objects (flag 0x100000: taught on the 2x digitally zoomed picture) and the
// picture worlds that fit it: switching the attribute with the geometry, hiding and showing
// objects by attribute, the pair of buffer pictures (zoomed and unzoomed grab of one field) and
// the choice of the image world for an object, also with a red-filtered copy in use.
//
// subBufferMode says which buffer picture the board image world holds: -1 none (no pair belongs
// to the current field), 0 the unzoomed grab, 1 the zoomed grab.
#pragma once

#include "camera/doal_worlds.h"
#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

extern SInt32 gNumOfZoomObj;
extern SInt32 gNumOfUnZoomObj;
extern SInt16 subBufferMode;
extern SInt16 gLastZoom;
extern GWorldPtr gWorldNoZoomBuffer;
extern GWorldPtr gWorldZoomedBuffer;
extern GWorldPtr gWorldZoomUnzoomBuffer;

namespace q7n::boardview {

// A flip of the attribute clears the object's results with the run's own clearFinshInObj
// (inspection/run_results.h), updates the main window's extension buttons through the run's
// board view port (inspection/board_view_port.h), converts a chip object's parameters to its new
// size (changeChipParamZoom, checks/chip/chip_record.h) and takes the DOAL lighting picture's world
// from the machine's bag (machine::AutoAdjustHooks::GetTargetWorld).
void changeAllAZoomUnZoomObj();
int FlipZoomAtt();
// Converts the geometry for a zoom change: mode 1 to the zoomed picture, 0 to the unzoomed one.
void ReSizeObj(OBJ** obj, short mode);
void UnShowUnZoomZoomObj(unsigned char hide, unsigned char which);
int HideUnZoomObj(unsigned char hide);
int HideZoomObj(unsigned char hide);
int GetHidUnZoomObjs();
int GetHidZoomObjs();
// Makes the three buffer worlds that are missing; false when one cannot be made.
bool makeZoomUnzoomWorld();
short CaptreZoomUnZoom(LongPoint field, CGrafPtr port);
bool SwitchZoomUnZoom(OBJ** obj, CGrafPtr port);
GWorldPtr SwitchZoomUnZoomV3(OBJ** obj);
GWorldPtr GetRedWorldPtr(OBJ** obj);
GWorldPtr GetRedWorldPtr(long zoomed);
GWorldPtr GetNoRedWorldPtr(long zoomed);

} // namespace q7n::boardview
