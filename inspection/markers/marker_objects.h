// Marker objects: board objects turned into fiducial markers (kind -1 master, -2 second, -3 third),
// each with a block marker (its MarkerRec and last AidParam, 152 bytes), the conversions between
// the side's marker table and the block markers when programs are loaded and saved, and the
// marker editor's commands on the board view.
//
// Every refusal of changeToMaker leaves the object as it was.
#pragma once

#include "model/markers/marker_record.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// The size handed to the marker editor for a new marker.
extern SInt32 gForNewMarkerCm;

namespace q7n::markers {

// Flags a marker object keeps when it becomes a marker.
constexpr UInt32 kMarkerObjectFlagsKept = 0x3AF00137;
// Flags a record of an older program gains when its binarisation is brought up to date.
constexpr UInt32 kMarkerFlagsUpdated = 0x20000010;
constexpr UInt32 kMarkerFlagDotCount = 0x40;

// The marker object's block marker, or null when it has none of the full size.
BlockMarker* blockMarkerOf(OBJ** object);

// Fills the program files' marker hooks (load and save conversions) and the model's questions
// about the block markers of edited, copied, turned and deleted objects.
void registerMarkerObjects();

} // namespace q7n::markers

// Makes the object a marker (the first free of master, second, third of its block).
void changeToMaker(OBJ** object);
// Gives the object a fresh block marker (the old one freed); the handle, or null without memory.
Handle newBlockMarker(OBJ** object);
// A fresh block marker holding the side's table record of a master or second marker.
Handle markerVerUp25(OBJ** object);
// Loading programs of format 25 and older: masters and seconds of sides A and B get block markers.
void markerObjVerUp25();
// Saving: the side's marker table takes the records of the first master and second marker.
void markerObjVerDown25();
// Loading: older binarisation settings of master and second markers brought up to date.
void upDateMarkerV2();
void setMarkerProcPtr(MarkerRec* record);
// The block marker follows its object: the move point into its position, the rectangle into its
// search rectangle (the marker editor told). Nothing for an object without a block marker.
void updateMarkerPosition(OBJ** object);
void resizeMarker(OBJ** object);
// Closes the marker editor and frees the block markers of the chain that starts at the object: a
// master's own and those of a second and a third that follow it in the side's list, a second's
// own and a following third's, a third's own.
void disposeMarker(OBJ** object);
// Opens or closes the marker editor for the selected object.
void updateMarker();
// The click on the marker button: the new-marker size. 0.
short checkInMarkerButton(WindowRef window, Point where);
short doEditMarker(WindowRef window, OBJ** object);
// Searches the marker of the object in the live picture; the search's code (1 for objects that
// are no markers or hidden).
short TestMarker(OBJ** object, WindowRef window, GWorldPtr world, Rect* found, Point* centre);
// The match type follows the object's picture-match byte; false without a block marker.
Boolean doChangeMarkerMacthType(OBJ** object);
// The first object of the current side with that kind and block, or null.
OBJ** findMarkerObj(short kind, short block);
// The robot-marker editing mode: a click in the main window, and the idle.
void MKHandleMouseDown(Point where, short modifiers);
void MKIdle();
