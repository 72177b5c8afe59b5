// Borrowed stamp pictures: an object may leave a picture slot empty and borrow its stamp's
// picture of that index, turned to the object's orientation.
//
// A stamp keeps one turned copy of each of its pictures per right angle in its reference-picture
// table (the handle at +422: 24 rows of 3 picture handle ids, row m for picture m, columns 90,
// 180 and 270 degrees; the table owns its pictures). Any object may keep a first-priority table
// (the handle at +426: 24 signed bytes, made as the identity on first need): entry i names the
// stamp picture shown as the object's picture i. The picture-analysis block of a stamp is the
// handle at +436 with its size at +434; it is freed with the tables.
//
// Invariants: a stamp holds at most 24 pictures; a borrowed picture belongs to the stamp (its own
// picture or its table) and is never disposed by the caller; whenever a stamp's pictures change,
// its table is rebuilt and the first-priority tables of its users are dropped, so that they start
// again from the identity.
#pragma once

#include "model/objects/obj_record.h"

constexpr int kReferRows = 24;
constexpr int kReferColumns = 3; // 90, 180, 270 degrees

// Picture n of the object: its own, else the stamp's picture its first-priority entry n names,
// turned by the object's opposite angle; null when there is none. Not owned by the caller.
PicHandle get_copyobjPic(OBJ** obj, short n);
// Builds the record's reference-picture table when it has none; the number of turned copies
// made (0 when a table existed).
long set_referStampPics(OBJ** stamp);
// Frees the first-priority table, the reference-picture table with its pictures and the
// picture-analysis block of the record.
void release_referStampPics(OBJ** obj);
// release_referStampPics for every stamp.
void release_referStampPics_all();
// Frees only the first-priority table.
void release_firstPriorityPics(OBJ** obj);
// Moves first-priority entry n (clamped to 0 ... 23) to the front; nothing without a table.
void set_firstPriorityPics(OBJ** obj, int n);
// Moves the entry at `from` to `to` among the first picture-count entries.
void change_firstPriorityPics(OBJ** obj, short from, short to);
// The same with the object's own picture handles.
void change_picHandle(OBJ** obj, short from, short to);
// Brings every user of the object's stamp (sides A, B and the stamp side, and pack children) in
// step with the stamp's pictures.
void update_copyobjPic(OBJ** obj);
// Adds a picture taken on the object to its stamp (a turned copy; the picture stays the
// caller's): 1 added, 0 no stamp, -1 the stamp is full or adding failed.
short add_copyobjPic(OBJ** obj, PicHandle picture);
// While non-zero, update_stampPicture does nothing; callers set it around bulk placements.
extern UInt8 gUpdate_stampPicture;
void setReferStampPicNoUpdate(Boolean flag);
// Makes the object's pictures its stamp's (turned back by the object's angle), then brings every
// user of the stamp in step. A stamp record that cannot grow to the object's count keeps the
// slots it holds and is logged.
void update_stampPicture(OBJ** obj);
// Removes the object's own picture n and the matching picture of its stamp.
void cut_copyobjPic(OBJ** obj, short n);
// Asks, then removes from the stamp the picture a pack borrows at n: 1 removed, else 0 (also
// when the pack has no stamp to remove it from).
short cutPicHandle_pack(OBJ** pack, short n);
// Closes the holes of stamp z's picture list and resets the users whose count no longer matches.
void RepairStampPics(short z);
// Re-checks all stamps, packs and pack children of the program: repairs every stamp's picture
// list, lets packs borrow their stamps' pictures, gives pack children named under an outdated
// number the stamp's number, and lays out again the packs whose children moved. A show-progress
// switch of 1 shows progress for passes longer than a second. The number of stamps that some pack
// child on side A or B names.
long set_referStampPics_all(long showProgress);
long set_referStampPics_all();
// Diagnostics of pack records, to the log: every stamp's pack children are looked up by name,
// and a child under another number takes the stamp's.
void zdataDupCheckForStampList();
// Diagnostics: the stamps whose pack children name the same stamps, in the same order, as the
// given pack's.
void sameStampList(OBJ** pack);
// Fills the object's empty picture slots with copies of the pictures it borrows.
void fillBorrowedPictures(OBJ** obj);
