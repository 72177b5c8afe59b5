// Growing packs from marked objects, keeping every pack of one stamp number alike, following
// changed or vanished child stamps, and unpacking.
//
// All pack objects that use one pack stamp carry the same entries; the pack whose layout changed
// hands its record to the others (UpdateSymbolObjects), which keep their own rectangle, rotation
// and, when nothing moved, their children's placed centres.
#pragma once

#include "model/objects/obj_record.h"

// Makes a pack from the selected objects of the current side, or adds them to a selected pack;
// returns the number of objects taken, 0 when refused.
int SelObjsToSymbolObj();
// Adds the objects of the current side marked with the pack's mark (ref-con 1, or the barcode
// kind of the pack's first child stamp) to the pack; `area` is the union of their rectangles in
// zoom scale. Returns the pack, or null when the pack has no record or nothing is marked.
OBJ** AddSymbolObj(OBJ** pack, Rect area);
// Copies the pack's record to every other pack of its stamp number on sides A and B (not under
// edit, with a record), shifting their rectangles by (dh, dv) turned to each pack's rotation.
void UpdateSymbolObjects(OBJ** pack, double dh, double dv, unsigned char force);
// Every pack of the stamp's number on sides A and B takes the stamp's picture count and its
// stamp-picture bit.
void UpdateSymbolPicture(OBJ** stamp);
// Erases, in every pack of sides A and B not under edit, the instances of the stamp number.
void UpdateSymbolInStamp(short stampNumber);
// Drops the entries whose stamp no longer exists from every pack of the pack's stamp number on
// sides A and B; a pack left without entries becomes a hidden kind-0 object and its stamp is
// deleted. Returns the pack.
OBJ** ReduceSymbolObj(OBJ** pack);
// Every pack of sides A and B not under edit gives its children back as ordinary objects and is
// disposed with the other hidden objects; returns the number of packs unpacked.
int UnpackSymObject();
// Clears the finished marks of every instance of the pack; returns the pack, null for a non-pack.
OBJ** clearFinshNewGroup(OBJ** pack);
