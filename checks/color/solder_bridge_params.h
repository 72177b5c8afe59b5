// A solder-bridge object's defaults and the stored form of its colour list.
//
// The colour list is kept in the object's attachment of type 22: the 32-byte header (type 22,
// version 0) followed by the keyed archive of an array of dictionaries "red", "green", "blue" and
// "group". Storing replaces an earlier attachment only once the new one is whole, so a list that
// cannot be archived or allocated leaves the object as it was.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/quickdraw_types.h"

// Writes the defaults of a new solder-bridge object: kind 30, own lighting 1, lamp-colour channel
// 3, level 16, no growth; detection lighting 4 and reduction lighting 1 on machines with DOAL
// lighting, else 0 and 0. No colour list. Nothing for a null handle.
void initSolderBridgeObj(OBJ** obj);

// The lighting of a pick or a preview switched on (a live-view step when it changed), and with update
// one more live-view step so that the screen shows it.
void SolderBridge_switchWorld(int kind, bool update);
// The lighting the colours are picked in: the reduction lighting, 1 where it is 0.
UInt8 SolderBridge_pickLighting(OBJ** obj);
// A picked colour as the list keeps it: its red, green, blue and its tolerance as "group".
q7n::plist::Value SolderBridge_colourEntry(int red, int green, int blue, int range);
// The editor's colour pick without the live view: the pick lighting switched on, the object's
// picture of it blurred and sampled under the press at click with the tolerance of the drag to
// release (both in picture coordinates), and the colour appended to the list. False, the list
// unchanged, when the release takes no sample.
bool SolderBridge_pickColour(OBJ** obj, q7n::plist::Array& list, Point click, Point release);

// Stores the list (an array value) as the object's type-22 attachment, version 0, replacing an
// earlier one; false, the object unchanged, when the archive or the attachment cannot be made.
bool SolderBridge_storeColourList(OBJ** obj, const q7n::plist::Value& list);
