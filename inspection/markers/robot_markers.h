// The stage calibration by four robot markers, fixed marks at the corners of the stage travel.
//
// Measuring them gives four measured corner positions against four nominal ones (the tables of
// model/settings/robot_marker_prefs.h). A controller of type 1 corrects its own moves once it has
// both tables ("M654" measured, "M655" nominal); on every other controller the system maps each
// target itself (aidDistortion, nominal to machine; UnAidDistortion back, machine/stage_distortion.h).
// While no calibration is valid both leave every point alone.
//
// A calibration either replaces the tables (the change counter raised) or restores the whole
// preference record as it was before and resends its tables: a failed or cancelled calibration
// loses nothing.
#pragma once

#include "machine/stage_distortion.h"
#include "model/markers/marker_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

// The marker editor's close code in the robot-marker mode: 0 open, 1 accepted, 2 cancelled.
extern SInt16 editRobotEvent;

namespace q7n::markers {

// The corner tables are read and written with the stage's distortion correction
// (machine/stage_distortion.h).
using q7n::machine::FloatCorner;
using q7n::machine::robotCorner;
using q7n::machine::robotCorners;
using q7n::machine::setRobotCorner;

// The nominal corner k of a robot-marker rectangle.
FloatCorner nominalCorner(long originX, long originY, long spanX, long spanY, int k);

// The robot marker records of the preference record.
MarkerRec robotMarker(int k);
void setRobotMarker(int k, const MarkerRec& record);

// Fills the slot that reaches the robot markers from below: the settings' iniRobotMarkers.
void registerRobotMarkers();

} // namespace q7n::markers

// Resets the first count (at most 4) robot markers and their corner tables; the tables become
// invalid.
void iniRobotMarkers(short count);
// Sends both corner tables to a controller of type 1; nothing on other controllers.
void sendDistortionPrm();
// Sends the nominal corners to a controller of type 1 as its point program.
void doSorking();
// The calibration menu command: mode 0 measures, 1 teaches, 2 measures the linear-scale factors.
Boolean doRobotMarkers(WindowRef window, short mode);
// The calibration itself (teach: each marker is taught in the marker editor first).
Boolean doRobotMarkers2(WindowRef window, short teach);
// Teaches one robot marker in the marker editor; the editor's close code (cancel counts as 0).
short editRoboMaker(WindowRef window, MarkerRec* record);
// Moves to the robot marker's position; to its nominal corner.
Boolean moveToRoboMarker(short index);
Boolean moveToRoboMarkerReal(short index);
// Finds the four robot markers and returns their pixel centres (h, v); false on failure.
Boolean getRobotMarkers(WindowRef window, float centres[4][2]);
