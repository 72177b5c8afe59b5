// Carrying a change of one placed object through its stamp to every other object of the stamp.
//
// Users of a stamp are the records of sides A and B with its number; placement points (flag bit
// 8) are never touched. The copies themselves are those of stamp_copy.h. The stamp-wide switches
// are the picture lock (flag bit 18: users show the stamp's pictures) and the 180-degree flag
// (bit 17: a one-picture stamp or user also gets the picture turned by 180 degrees).
#pragma once

#include "model/objects/obj_record.h"

struct OpaqueMenuRef;

constexpr UInt32 kObjFlagStamp180 = 0x20000; // bit 17

// The change dialog and its choice: 1 cancelled or failed, 3 a new stamp is to be made, 2 the
// change was carried out, 0 any other answer.
short doChangeShape(OBJ** obj, OBJ** stamp);
// Applies the stamp to every other user (and to group stamps made from it); 1 when some user
// could not take the new outline (it is marked NG and stays), else 0.
short FitOhToStamp(OBJ** obj, OBJ** stamp, unsigned char takeOutline, unsigned char animate,
                   unsigned char dropPictures);
// Turns the stamp by the angle and keeps its users as they lie on the board.
void RollStamp(OBJ** stamp, short angle);
// Turns the object's stamp and every user by the angle about their own centres, with undo
// copies.
void RollStampAll(OBJ** obj, short angle);
// After confirmation, the object's filter fields go to its stamp and all users; 1 when done.
short changeAllStampFilter(OBJ** obj);
// Locks or unlocks the stamp's pictures for all users; 1 when done, 0 when refused.
short setStampLock(OpaqueMenuRef* menu, OBJ** obj, unsigned char lock);
// Every user of the object's stamp takes the object's picture-lock bit.
void SetUseStampPickAllObj(OBJ** obj);
// Sets or clears the 180-degree flag of the current (or the selected object's) stamp and its
// users; 1 when done, 0 without a stamp.
short setStamp180Flag(OpaqueMenuRef* menu, unsigned char set);
// Adds the second picture turned by 180 degrees to a record with one own picture (the result of
// the append), or lets a borrowing record borrow all its stamp's pictures (0).
short add180StampPic(OBJ** record);
