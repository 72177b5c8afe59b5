// The grey-filter editor's open flag and the block sheet numbers of the code objects.
#include "checks/matching/barcode_gray_editor.h"

#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "platform/log/debug_log.h"

// Keeps the block sheet numbers of the code objects distinct and moves the editor's values into
// and out of an object. setBlockSheetNumber counts the holders by walking the object list, then
// assigns, swaps or shifts numbers, and its writes go through bgeSetNumber. The filter values
// travel as snapshots: barCodeGrayValuesOf reads one, the caller edits a copy, and
// storeBarCodeGrayOK compares the two before writing. teachCodeObj runs this same path without a
// window.
Boolean gBarCodeGrayOpen = 0;

Boolean isOpenQRPicEdit() {
    return gBarCodeGrayOpen;
}

namespace {

// The change mark of a stamp's object whose filter values changed.
constexpr SInt16 kCodeFilterChange = 0x2;

// One slot for each UInt8 value; slot 0 stays at zero because 0 means no sheet.
constexpr int kSheetNumbers = 256;

// Expects a checked object. A swap calls it twice, so upeddata then rises by two.
void bgeSetNumber(OBJ** obj, UInt8 number) {
    q7n::obj::set<UInt8>(obj, kObjCodeSheetNo, number);
    setModifyDay(obj);
    ++upeddata;
}

} // namespace

int SheetBarcode_GetUsedSheetNo(int* counts, int size) {
    int largest = 0;
    if (!counts) return 0;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if (!isBarcodeObject(o)) continue;
        const int n = q7n::matching::blockSheetNumber(o);
        if (n <= 0 || n >= size) continue;
        ++counts[n];
        if (n > largest) largest = n;
    }
    return largest;
}

namespace q7n::matching {

UInt8 blockSheetNumber(OBJ** obj) {
    return obj && *obj ? obj::get<UInt8>(obj, kObjCodeSheetNo) : UInt8(0);
}

int freeBlockSheetNumber() {
    int counts[kSheetNumbers] = {};
    const int largest = SheetBarcode_GetUsedSheetNo(counts, kSheetNumbers);
    // The largest number is held, so the search stops below it: 1, 2 and 4 held gives 3; 1, 2 and
    // 3 held gives 4; none held gives 1.
    for (int n = 1; n < largest; ++n)
        if (counts[n] == 0) return n;
    return largest < kSheetNumbers - 1 ? largest + 1 : kSheetNumbers - 1;
}

bool setBlockSheetNumber(OBJ** obj, UInt8 number) {
    if (!obj || !*obj) return false;
    const UInt8 old = blockSheetNumber(obj);
    // Returning here keeps an unchanged number from marking the object as modified.
    if (number == old) return true;
    if (number == 0) {
        bgeSetNumber(obj, 0);
        return true;
    }
    int counts[kSheetNumbers] = {};
    const int largest = SheetBarcode_GetUsedSheetNo(counts, kSheetNumbers);
    bool heldByOther = false;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        if (o != obj && isBarcodeObject(o) && blockSheetNumber(o) == number) heldByOther = true;
    if (heldByOther && old == 0) {
        // The holders from the number up to the first free one move up; the first free one is
        // searched up to the largest held, which itself moves when nothing below it is free.
        int end = largest;
        // With old at 0 the object itself is not in counts. Example: 3, 4 and 6 are held and 3 is
        // wanted; 5 is free, so end is 5, 3 and 4 become 4 and 5, and 6 stays.
        for (int n = number; n < largest; ++n)
            if (counts[n] == 0) {
                end = n;
                break;
            }
        // Must come before the first write, so that a refusal leaves all numbers as they were.
        if (end >= kSheetNumbers - 1 && counts[end] != 0) {
            DebugPrintfWithTime("[Barcode] sheet number %d refused: every number up to 255 is held",
                                int(number));
            return false;
        }
        bgeSetNumber(obj, number);
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
            if (o == obj || !isBarcodeObject(o)) continue;
            const int n = blockSheetNumber(o);
            if (n >= number && n <= end) bgeSetNumber(o, UInt8(n + 1));
        }
        return true;
    }
    // The swap case: an object with 2 that asks for 5 gets 5, and the former holder of 5 gets 2.
    bgeSetNumber(obj, number);
    if (!heldByOther) return true;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o))
        if (o != obj && isBarcodeObject(o) && blockSheetNumber(o) == number) bgeSetNumber(o, old);
    return true;
}

BarCodeGrayValues barCodeGrayValuesOf(OBJ** obj) {
    BarCodeGrayValues v;
    if (!obj || !*obj) return v;
    v.grayFlags = obj::get<UInt16>(obj, kObjCodeGrayFlags);
    v.gainSet = (**obj).gainSet;
    v.lighting = (**obj).worldNo;
    v.options = obj::get<UInt16>(obj, kObjCodeOptions);
    v.blockSheetNo = blockSheetNumber(obj);
    v.useForIndividualSheet = v.blockSheetNo != 0;
    return v;
}

bool storeBarCodeGrayOK(OBJ** o, const BarCodeGrayValues& edited, const BarCodeGrayValues& opened) {
    if (!o || !*o) return false;
    bool stampChanged = false;
    // Compares the two snapshots, not the object, so equal snapshots leave these four fields
    // unwritten.
    if (edited.grayFlags != opened.grayFlags || edited.gainSet != opened.gainSet ||
        edited.lighting != opened.lighting || edited.options != opened.options) {
        obj::set<UInt16>(o, kObjCodeGrayFlags, edited.grayFlags);
        (**o).gainSet = edited.gainSet;
        (**o).worldNo = edited.lighting;
        obj::set<UInt16>(o, kObjCodeOptions, edited.options);
        if ((**o).stampNo != 0) {
            (**o).changeBits = SInt16((**o).changeBits | kCodeFilterChange);
            stampChanged = true;
        }
    }
    UInt8 number = edited.useForIndividualSheet ? UInt8(edited.blockSheetNo & 0xFF) : UInt8(0);
    // Reads the option word back after the write above, so a part-number bit set in this edit
    // already clears the sheet number.
    if (obj::get<UInt16>(o, kObjCodeOptions) & kObjCodeUseForPartsNo) number = 0;
    setBlockSheetNumber(o, number);
    return stampChanged;
}

void teachCodeObj(OBJ** o, SInt16 kind, Rect frame, const std::function<void(BarCodeGrayValues&)>& edits) {
    if (!o || !*o) return;
    (**o).kind = kind;
    (**o).rect = frame;
    // Taken after kind and frame are set; neither is part of the snapshot.
    const BarCodeGrayValues opened = barCodeGrayValuesOf(o);
    BarCodeGrayValues edited = opened;
    if (edits) edits(edited);
    storeBarCodeGrayOK(o, edited, opened);
}

} // namespace q7n::matching
