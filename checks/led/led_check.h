// The LED package check: finds the lit LED body in a picture, decides whether an LED is there,
// measures the package's tilt, stores an upright picture of the package centred on its light in
// the object, and looks for air bubbles in the resin (led_bubbles.h). Everything it finds is
// written into the object (kind 136); nothing is answered.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw_types.h"

// Checks the LED package of object in world. With preview set only the working picture is shown
// in the world (an object is then optional); with preview 0 an object is required.
void BubbleCheck(GWorldPtr world, OBJ** object, unsigned char preview);

// The kind of block that holds a stored LED picture. The record keeps only the block's id: a copy
// of the object, or a program read back, may carry an id whose block was freed since or now holds
// something else, and only a live block of this kind is the object's picture.
constexpr q7n::HandleKind kLedStoredPictureKind = FOUR_CHAR_CODE("LEDp");
// The object's stored LED picture (encoded bytes), or null when it has none.
Handle ledStoredPicture(OBJ** object);
// Makes picture (encoded bytes, taken over) the object's stored LED picture, (dx, dy) its offset
// from the check rectangle. The caller has released the previous one.
void setLedStoredPicture(OBJ** object, Handle picture, SInt16 dx, SInt16 dy);

// Forgets the object's stored LED picture; frees it only on the board sides (stamps and working
// lists share their handles with the board's objects).
void bubbleImageRelease(OBJ** object);

// Writes the search margin of every LED package object of both board sides and the stamps.
void setBubbleCheck_findVH(short value);
