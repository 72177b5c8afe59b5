// Packs following the moves, turns, resizes, duplicates and move points of their objects.
//
// Instances are disposable: most of these operations erase them and leave their making to the
// next walk of the pack.
#pragma once

#include "model/objects/obj_record.h"
#include "model/objects/universal_convert.h"

// The pack was moved by (dh, dv): packRect takes its rectangle, the centre and every placed
// centre follow, every instance moves (by half, truncated toward zero, when unzoomed). Returns the
// record, null when there is none or the pack is under edit.
SymbolObjUni** OffsetObjSymObj(OBJ** pack, long dh, long dv);
// The pack got a move point: every instance takes the pack's move point and block number. The
// record's centre and placed centres hold image pixels and are left alone.
void SetMovePointForSymbolObj(OBJ** pack, long x, long y);
// Every instance's move point grows by (dx, dy) and takes the pack's block number.
void OffsetMovePointForSymbolObj(OBJ** pack, long dx, long dy);
// For a pack with view mark bit 21, the visible instance whose last view rectangle's centre is
// nearest to pt (sum of the distances, the first of equals); the pack itself otherwise.
OBJ** GetSymObjWhichCloseToThePoint(OBJ** pack, Point pt);
// A duplicated cell's pack: packRect cleared, placed centres cleared, instances erased.
void ClearSymbolForDupCell(OBJ** pack);
// Scales the children's offsets with a pack resized from `from` to `to`.
void resizePackOffset(OBJ** pack, Rect from, Rect to);

// The repairs of packs after a program or its stamps were loaded with the format-flag word the
// reader found: packs get the zoom flag, objects lose their edit references, packs inside packs
// are removed, and with the angle-pack conversion (flags & 0x1800 = 0x800) packs take the angle
// of their first turned histogram child. Returns the number of packs that got the zoom flag;
// `converted`, when given, receives the number of packs converted to an angle. Without
// `editReferences` the caller knows that no object holds an edit reference.
long PackHaveToZoom(long formatFlags, long* converted = nullptr, bool editReferences = true);
// Whether those flags ask for the angle-pack conversion.
bool packAngleConversion(long formatFlags);
// Whether those repairs can change an object: it is a pack or holds an edit reference.
bool packRepairsConcern(OBJ** obj);
