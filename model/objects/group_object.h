// One object standing for a whole group instance, or for a group's definition: the members'
// shapes painted into one mask region and their pictures drawn into one picture, for searches
// that treat the group as one part and for the stamp list.
#pragma once

#include <functional>

#include "model/objects/group_record.h"
#include "model/objects/obj_record.h"

// A new object, linked into no list, standing for obj's instance: kind RGN over the union R of
// the members' rectangles, the first member's flag word, obj's group number, sub-number and
// group flag word; its mask is the members' shapes (OVAL, POLY by its polygon, RGN by its mask,
// SOLD by its mask only while SOLD is drawn by region, RECT; any other kind as its rectangle
// unless shapesOnly) less their colour-replacement holes; its one picture shows each member's
// chosen picture in the member's rectangle. Null for an ungrouped object, an empty union or when
// memory is short. The caller erases it (EraseObj).
OBJ** MakeGroupObject(OBJ** obj, Boolean shapesOnly);

namespace q7n::group {

// A picture that the histogram check adds as a sample of an NG result: an extended version-2
// picture (bytes 10 to 17: 00 11 02 FF 0C 00 FF FE or FF FF) whose byte 39 has bit 0 set.
bool isMarkedPicture(PicHandle picture);
// The picture of a record to show for it: the first of its pictures (its own, or its stamp's
// where its own slot is empty) that is present and not marked; else picture 0. Null when that
// slot holds nothing.
PicHandle chosenPicture(OBJ** obj);
// Erases from the current port the inside rectangle of the record's colour-replacement area when
// it has one, for the record drawn at r.
void eraseReplaceHole(OBJ** obj, const Rect& r);
// A new unlinked RGN record over r whose mask is what paint() paints black into a white world
// over r, and whose picture is what draw() draws into that world cleared again. Null when memory
// is short.
OBJ** makeCombinedObject(const Rect& r, const std::function<void()>& paint,
                         const std::function<void()>& draw);

} // namespace q7n::group
