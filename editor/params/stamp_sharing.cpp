/*
 * Carries an object's edited settings to its stamp and on to the other objects with the same stamp
 * number. The stamp is updated before those objects are visited, because each of them takes its
 * pictures from the stamp, while filter and attachment come from the edited object.
 */
#include "editor/params/stamp_sharing.h"

#include "editor/params/filter_params.h"
#include "files/stamp_identity.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_store.h"
#include "model/stamps/stamp_users.h"

namespace q7n::params {

namespace {

void shareWithStampMate(OBJ** edited, OBJ** stamp, OBJ** mate, long attachmentType, long side, bool inPack) {
    copyFilterParam(edited, mate);
    copyPictureStamp2Obj(stamp, mate);
    // The mate's own attachment goes first, so the old one cannot stay beside the copy.
    disposeUniversalType(mate, attachmentType);
    copyUniversalHandleType(edited, mate, attachmentType);
    if (side == kSideStamp) {
        // Reads the mate's change mark, so it must run before the mark is emptied below. A pack
        // member in the stamp list gets neither time stamp nor modification day.
        if (!inPack) SetTimeStamp(mate, (**mate).changeBits);
    } else {
        setModifyDay(mate);
    }
    (**mate).changeBits = 0;
}

} // namespace

void storeEditedObject(OBJ** o, long attachmentType) {
    if (!o || !*o) return;
    setModifyDay(o);
    (**o).flags &= ~UInt32(kObjFlagNG);
    (**o).inspected = 0;
    const SInt16 number = (**o).stampNo;
    if (number != 0) {
        (**o).changeBits = SInt16((**o).changeBits | kStampChangedFilter);
        if (OBJ** stamp = getShapeObj2(number)) {
            copyObjToShape(o, stamp);
            stamps::forEachStampUser(number, {kSideA, kSideB, kSideStamp},
                                     [&](OBJ** x, long side, bool inPack) {
                                         // The stamp already took the edit through copyObjToShape,
                                         // so it is passed over.
                                         if (x != o && (inPack || x != stamp))
                                             shareWithStampMate(o, stamp, x, attachmentType, side, inPack);
                                     });
        }
        (**o).changeBits = 0;
    }
    ++upeddata;
}

} // namespace q7n::params
