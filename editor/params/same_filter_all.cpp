/*
 * Copies one object's filter to the other objects with the same stamp number, on both sides and on
 * the stamp list, and to matching members inside packs. doSameFilterAll finds the targets and
 * takeSourceFilter changes each one. A flag in the source's filter state decides whether the
 * pictures go along, and targets on the stamp list also get time stamps.
 */
#include "editor/params/same_filter_all.h"

#include <string_view>

#include "files/stamp_identity.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_store.h"
#include "platform/log/debug_log.h"

namespace q7n::params {

namespace {

// 0x0508 becomes 0x0805; the cast drops the bits shifted above 16.
UInt16 swappedBytes(UInt16 w) {
    return UInt16((w << 8) | (w >> 8));
}

void takeSourceFilter(OBJ** source, OBJ** target, bool onStampList, bool picturesAlong) {
    copyFilterToShape(source, target);
    if (onStampList) SetTimeStamp(target, kStampMarkFilter);
    if (picturesAlong) {
        copyPictureObj2Obj(source, target);
        if (onStampList) SetTimeStamp(target, kStampMarkPictures);
    }
    // The limits are horizontal and vertical in the object's own sense: a quarter turn exchanges
    // them.
    const UInt16 w = (**source).searchMargins;
    // Bit 0 of rollFlag tells the sense, so 1 and 3 agree while 0 and 1 differ and exchange the
    // two bytes.
    const bool sameSense = ((**target).rollFlag & 1) == ((**source).rollFlag & 1);
    (**target).searchMargins = sameSense ? w : swappedBytes(w);
}

} // namespace

void doSameFilterAll(OBJ** source) {
    if (!source || !*source) return;
    const SInt16 number = (**source).stampNo;
    Write2LogPrintf("----> doSameFilterAll() z:%d type:%d numPic:%d flag:0x%X wData:0x%X\n", number,
                    (**source).kind, (**source).picNum, unsigned((**source).flags),
                    unsigned(obj::get<UInt16>(source, kObjFilterState)));
    // Objects without a stamp all carry number 0; they are not one another's mates.
    if (number != 0) {
        char name[256] = {};
        searchShapeName(number, name);
        const std::string_view stampName(name);
        const bool along = (obj::get<UInt16>(source, kObjFilterState) & kFilterStatePicturesAlong) != 0;
        for (long side : {kSideA, kSideB, kSideStamp}) {
            for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) {
                if (o != source && (**o).stampNo == number)
                    takeSourceFilter(source, o, side == kSideStamp, along);
                // Not an else: a pack that has just taken the filter, or is the source itself,
                // still has its members searched.
                if ((**o).kind != kKindPACK) continue;
                SymbolObjUni** rec = pack::record(o);
                for (long i = 0; rec && i < pack::packEntries(rec); ++i) {
                    OBJ** member = pack::instance(rec, i);
                    // A member must match in name as well as in number, and is not time-stamped
                    // even when its pack is on the stamp list.
                    if (member && member != source && (**member).stampNo == number &&
                        pack::stampName(rec, i) == stampName)
                        takeSourceFilter(source, member, false, along);
                }
            }
        }
    }
    Write2LogPrintf("<---- doSameFilterAll()\n");
}

} // namespace q7n::params
