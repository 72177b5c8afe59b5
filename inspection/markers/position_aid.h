// The position aid: the correction from a nominal board position (stage units) to the machine
// position where that point of the real board lies, derived from the measured fiducial markers.
// Each side (index 0 side A, 1 any other side) has a main aid for the board and a sub aid for the
// block whose markers were loaded; the sub aid applies on top of the main one.
#pragma once

#include "machine/position_aid.h" // mainAid, subAid, aidSide, aidPosoition: what the stage moves read
#include "model/markers/marker_record.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

// The block whose sub aid is loaded (0 none).
extern short myBlockNo;
// Set: unAidPosition leaves every point alone.
extern UInt8 gStopUnAidPosition;

namespace q7n::markers {
// The resolution the marker offsets are computed with: the preference (0 counts as 200), doubled
// while the digital zoom is on.
long markerResolution();
} // namespace q7n::markers

// Machine to nominal by one aid; the displacement (old minus new).
LongPoint unAidPosition2(LongPoint* p, const AidParam* aid);
// Machine to nominal by the current side's sub aid, then its main aid (or its marker map); 1 when
// the point moved. Nothing happens while gStopUnAidPosition is set.
short unAidPosition(LongPoint* p);
void SetStopUnAidPosition(UInt8 stop);

// The current side's main state (a state-2 aid without offset or angle is cleared first).
short nowPosAiding();
// Forgets every correction of the current side. 0.
short clearPosAid();
// The main offset when the main state is positive, else (0, 0).
void getMainMarkerOffset(LongPoint* offset);
// Saves the current side's main and sub state and sets both; popPosAid restores them.
void pushPosAid(short state);
void popPosAid();
void resetSubAid();
// Start-up: every marker record gets its defaults, side A's pair is current, the aid is cleared.
short iniPosAid();

// The master marker's aid from its found centre (state 1, offset in stage units).
void calcMainMarkerAid(const MarkerRec* record, AidParam* aid, Point found);
// The rotation from the second marker found at *found, nominally (dx, dy) from the master; the
// pixel deviation is written back to *found. State 2.
void calcSubMarkerAid(const MarkerRec* record, AidParam* aid, Point* found, long dx, long dy);
// Measure the master or second marker and compute its aid; false when the measurement must stop.
Boolean getMasterMarker(MarkerRec* record, WindowRef window, GWorldPtr world, long resolution, AidParam* aid);
Boolean getSubMarker(MarkerRec* record, WindowRef window, GWorldPtr world, long resolution, long dx, long dy,
                     AidParam* aid, Point* deviation);

// Measures the master marker object and the second marker after it and sets the side's aid (the
// sub aid for markers inside a block). true also when there was nothing to measure or the
// operator went on without a marker; false when the measurement failed or was broken off.
Boolean makePosAid(WindowRef window, GWorldPtr world, OBJ** master, UInt8 showOffset);

// 1 when the current side is aided; else the stored state of a marker object's block marker; 0.
short nowPosAiding(OBJ** object);
// The board's turn in degrees, or the block's for an object in a block with a turning sub aid.
float getFiducialAngleOf(OBJ** object);
// Loads the sub aid of the object's block when another block's is loaded.
void updateSubAid(OBJ** object);

// The marker object's picture found by the cell-aid match: its offset, and 1 when the match
// reached minimumPercent. 0 for other objects.
short calcCenterMarkerDiff(GWorldPtr world, OBJ** object, Point* offset, long minimumPercent);
// Measures the board's markers and moves every object of both sides onto the measured board:
// marker objects by their move points (and their records' positions), the others by their
// rectangles in view pixels. The aid is cleared and the stage returned afterwards. 1 on success.
short autoRePositionObj(WindowRef window);
