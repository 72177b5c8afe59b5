// The zoom attribute of objects (flag 0x100000: taught on the 2x digitally zoomed picture):
// switching the attribute with the geometry and hiding and showing objects by attribute. The
// pair of buffer pictures of a field and the world an object is judged in are the camera's
// (camera/digital_zoom.h).
#pragma once

#include "camera/digital_zoom.h"
#include "camera/doal_worlds.h"
#include "inspection/view_zoom.h"
#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

extern SInt32 gNumOfZoomObj;
extern SInt32 gNumOfUnZoomObj;

namespace q7n::boardview {

// A flip of the attribute clears the object's results with the run's own clearFinshInObj
// (inspection/run_results.h), updates the main window's extension buttons through the run's
// board view port (inspection/board_view_port.h), converts a chip object's parameters to its new
// size (changeChipParamZoom, checks/chip/chip_record.h) and takes the DOAL lighting picture's world
// from the machine's bag (machine::AutoAdjustHooks::GetTargetWorld).
void changeAllAZoomUnZoomObj();
int FlipZoomAtt();
// The geometry converted for a zoom change is the inspection layer's (inspection/view_zoom.h).
using ::ReSizeObj;
void UnShowUnZoomZoomObj(unsigned char hide, unsigned char which);
int HideUnZoomObj(unsigned char hide);
int HideZoomObj(unsigned char hide);
int GetHidUnZoomObjs();
int GetHidZoomObjs();
// The buffer pictures of a field and the world an object is judged in are the camera's.
using camera::CaptreZoomUnZoom;
using camera::GetNoRedWorldPtr;
using camera::GetRedWorldPtr;
using camera::makeZoomUnzoomWorld;
using camera::SwitchZoomUnZoom;
using camera::SwitchZoomUnZoomV3;

} // namespace q7n::boardview
