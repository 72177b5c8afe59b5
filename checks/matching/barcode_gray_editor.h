// What the code objects' grey-filter editor keeps below its window: whether it is open (the grey
// filter and the idle step ask), and the block sheet numbers of the code objects, which the editor
// hands out so that on one board side every number from 1 to 255 is held by one object at most.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

// Not 0 while the editor is open. Written only by the editor's window (checks/matching/panels).
extern Boolean gBarCodeGrayOpen;
Boolean isOpenQRPicEdit();

// For every code object of the current side whose block sheet number n satisfies 0 < n < size,
// one is added to counts[n] (the caller clears them); the largest such n, 0 when none.
int SheetBarcode_GetUsedSheetNo(int* counts, int size);

namespace q7n::matching {

// The block sheet number of a code object (0 none).
UInt8 blockSheetNumber(OBJ** obj);

// The smallest number from 1 up that no code object of the current side holds: the largest held
// plus 1 when every number below it is taken, 255 when all of 1 to 255 are.
int freeBlockSheetNumber();

// Gives the object the block sheet number, keeping every number on the side held once: another
// holder of the number takes the object's old one; without an old one, the holders from the
// number up to the first free one move up by one. Each object changed gets its modification day
// and counts one program change. A move that would carry a number past 255 is refused (false):
// nothing changes then.
bool setBlockSheetNumber(OBJ** obj, UInt8 number);

} // namespace q7n::matching
