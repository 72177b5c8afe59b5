// What the code objects' grey-filter editor keeps below its window: whether it is open (the grey
// filter and the idle step ask), and the block sheet numbers of the code objects, which the editor
// hands out so that on one board side every number from 1 to 255 is held by one object at most.
#pragma once

#include <functional>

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

// What the grey-filter editor edits of a code object: the grey-filter flag word, the camera set,
// the lighting kind, the option word (the use-as-part-number bit) and the block sheet choice.
struct BarCodeGrayValues {
    UInt16 grayFlags = 0;
    SInt16 gainSet = 0;
    UInt8 lighting = 0;
    UInt16 options = 0;
    bool useForIndividualSheet = false; // the object holds a block sheet number of its own
    int blockSheetNo = 0;
};
// The values the editor opens with for the object.
BarCodeGrayValues barCodeGrayValuesOf(OBJ** obj);
// OK: the flags, camera set, lighting and options written into the object when any of them
// differs from what the editor opened with (a stamp's object is then marked as a filter change,
// and the answer is true so that the editor shows the stamp as changed); then the block sheet
// number given (none while the code serves as part number, or without a sheet of its own).
bool storeBarCodeGrayOK(OBJ** obj, const BarCodeGrayValues& edited, const BarCodeGrayValues& opened);

// A new code object taught as an operator makes one: its code kind (QR, Data Matrix, Code 128 or
// Code 39) and the frame drawn around the symbol, then the grey-filter editor opened on it, the
// operator's edits of the values (none when edits is empty) and OK.
void teachCodeObj(OBJ** obj, SInt16 kind, Rect frame,
                  const std::function<void(BarCodeGrayValues&)>& edits = {});

} // namespace q7n::matching
