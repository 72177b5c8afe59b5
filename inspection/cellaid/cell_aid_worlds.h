// Correcting the captured worlds of a cell by the cell aid's offset and angle: which worlds the
// cell's objects look at, turning and shifting them, and applying a stored correction again.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

// World masks of the current cell, one bit per lighting-world number (bit 0 the board world or
// the live frame): what has been or is to be turned (Rotat) or shifted (XY), in board (10) and
// live (20) geometry. Cleared at the start of every cell aid; a world is corrected once per cell.
extern UInt32 RotatItems10;
extern UInt32 RotatItems20;
extern UInt32 XY_Items10;
extern UInt32 XY_Items20;

// The worlds the objects of the cell-aid object's cell need, in board and live geometry.
void getSelectTargetWorlds(OBJ** cellAidObj, UInt32* unzoomed, UInt32* zoomed);
// Turns the world's picture about its centre by the angle in degrees; 0 for no world.
short RotateGWorld(GWorldPtr world, float angle);
// Shifts the selected worlds by (h, v), measured in live geometry when zoomed is set.
void CellAidOffsetWorlds(short h, short v, Boolean zoomed, UInt32 unzoomedMask, UInt32 zoomedMask);
// Shifts one world by (h, v); the strip no longer covered is painted red.
void CellAidOffsetWorld(GWorldPtr world, short h, short v);
// Re-applies the stored correction of the cell to the rotation and offset objects' lighting world
// before an NG picture of it is written.
void CellAid2ForOutImage(OBJ** offsetObj, OBJ** angleObj, short zoomed);
// Re-applies the cell's correction to the board world for a re-check of obj; the applied offset
// (h in the high half, v in the low half), 0 when none.
SInt32 CellAid2ForRealCheckMode(OBJ** obj);

// The lighting worlds (mask as above) a through-hole object (kind 31) needs: kinds 1, 3 and 4
// (26); 0 for a null object.
// The solder-bridge object's (kind 30) come from its own check (checks/color/solder_bridge.h).
long ThroughHole_getAidKind(OBJ** obj);
// The lighting worlds (one bit per world number: 1, 2 and 9) the capture step grabs for every chip
// object (kind 25) of a field besides the object's own.
long getCellAidWorldForChipType(OBJ** obj);

namespace q7n::cellaid {

// The turn (hundredths of a degree, 0 none), the turn switch and record 0's offset of a cell-aid
// object's attachment; false when it has none.
struct StoredCorrection {
    bool rotationOn = false;
    SInt32 angle = 0;
    bool hasList = false;
    Point offset{0, 0};
};
bool storedCorrection(OBJ** obj, StoredCorrection* out);
} // namespace q7n::cellaid
