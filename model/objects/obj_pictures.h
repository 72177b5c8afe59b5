// Object pictures: up to 24 reference pictures per record, held in the slots at the record's
// end (slot i at +1238 + 4 * i, the count at +96).
//
// The record's size follows its count: at least 1,242 bytes and at least 1,238 + 4 * count. An
// empty slot within the count is a picture borrowed from the object's stamp, kept by the
// stamp-picture reference code of the editing tools.
#pragma once

#include "model/objects/obj_record.h"

Boolean addPic(OBJ** obj, PicHandle picture);
// addPic for a reader that has already asked the memory guard for room for the picture and the
// record's growth together (a program load asks once for an object's whole stored length).
Boolean addPicRoomChecked(OBJ** obj, PicHandle picture);
// The same for a reader that knows the record's size (as it read or last grew it), which is then
// not asked again: the record's size after the picture was taken, 0 when it was not (the picture
// is freed then, as above).
long addPicRoomChecked(OBJ** obj, PicHandle picture, long recordSize);
PicHandle GetCurrentPicture(OBJ** obj, short index);
void cutPicHandle(OBJ** obj, short index);
void firstPriorityPic(OBJ** obj, short index);
short FitObjHandleSizeWithNumPic(OBJ** obj, short count);
Boolean checkObjHandleSize(OBJ** obj);
long copyObjPicTostampAll(OBJ** obj, OBJ** stamp);
void ReSizePicture(OBJ** obj, Rect rect);
Boolean validObjHanldeOfAllSide();

// The stamp record (side 2) of a stamp number, null when there is none.
OBJ** findStampObj(short number);
