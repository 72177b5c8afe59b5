// The object store's answers to the image layer's questions about objects.
#include "model/imaging_access.h"

#include <vector>

#include "imaging/formats/png_pictures.h"
#include "imaging/labelling/bump_objects.h"
#include "model/objects/obj_cache.h" // packChildren
#include "model/objects/obj_groups.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/obj_record.h"
#include "model/objects/universal_handle.h"
#include "model/objects/universal_impl.h"
#include "model/settings/prefers.h"
#include "model/stamps/stamp_copy.h"
#include "platform/ui/cell_list.h"

using namespace q7n::obj;

namespace q7n::model {

namespace {

// The read slot refuses a null or emptied handle, whereas writeResult and setNG dereference theirs
// unchecked, so their callers must pass a live object.
void fillLabellingAccess(q7n::labelling::ObjectAccess& a) {
    a.read = [](OBJ** o, q7n::labelling::BumpObject* out) {
        if (!o || !*o || !out) return false;
        const OBJ& r = **o;
        out->rect = r.rect;
        out->viewRect = r.viewRect;
        out->moveX = r.moveX;
        out->moveY = r.moveY;
        out->flags = r.flags;
        out->kind = r.kind;
        out->aspectLimit = get<SInt16>(o, kObjBumpAspectLimit);
        // The record keeps its turn as a flag code, which is converted here so that the labelling
        // receives an angle.
        out->rollAngle = rollFlag2Angle(r.rollFlag);
        out->bumpDiameter = get<SInt16>(o, kObjBumpDiameter);
        out->minDiameter = get<SInt16>(o, kObjBumpMinDiameter);
        out->aspectCheck = get<UInt8>(o, kObjBumpAspectCheck);
        out->mode = get<UInt8>(o, kObjBumpMode);
        out->innerMinCount = get<UInt8>(o, kObjBumpInnerMinCount);
        // The four areas lie as consecutive 16-bit words, so i = 3 reads at kObjBumpArea + 6.
        for (int i = 0; i < 4; ++i) out->bumpArea[i] = get<SInt16>(o, kObjBumpArea + 2 * std::size_t(i));
        out->colourCheck = get<UInt8>(o, kObjBumpColourCheck);
        // Read as signed, like minCount below: a stored 0xFF gives -1 here, where the unsigned
        // bytes above would give 255.
        out->colourLimit = get<SInt8>(o, kObjBumpColourLimit);
        out->minCount = get<SInt8>(o, kObjBumpMinCount);
        out->pictureCount = r.picNum;
        return true;
    };
    a.writeDiameters = [](OBJ** o, SInt16 d, SInt16 e) {
        set<SInt16>(o, kObjBumpDiameter, d);
        set<SInt16>(o, kObjBumpMinDiameter, e);
    };
    // The count travels in the record's score field. The NG flag is left alone, as setNG raises it
    // separately.
    a.writeResult = [](OBJ** o, SInt16 code, SInt32 count) {
        (**o).ngCode = code;
        (**o).score = count;
    };
    a.setNG = [](OBJ** o) { (**o).flags |= kObjFlagNG; };
    a.ngPicture = [](OBJ** o) { return reinterpret_cast<PicHandle>(errPic(o)); };
    a.replaceNgPicture = [](OBJ** o, PicHandle picture) {
        // The old picture must go while the record still holds its ID; once the field is
        // overwritten, nothing here could find it again.
        disposeErrPic(o);
        (**o).errPic = HandleToId(reinterpret_cast<Handle>(picture));
    };
    a.headObj = [] { return getHeadObj(); };
    a.packMembers = [](OBJ** o) { return packChildren(o); };
    // The setting is looked up at each call, as is the margin below, so a changed preference
    // counts from the next question on.
    a.xResolution = [] { return q7n::prefs::read<SInt32>(kPrefResolution); };
    a.bumpSizeMargin = [] { return q7n::prefs::read<SInt32>(kPrefBumpSizeMargin); };
}

void fillPictureAccess(q7n::formats::ObjectAccess& a) {
    a.headObjSide = [](long side) { return getHeadObjSide(side); };
    a.firstPicture = [](OBJ** o) -> PicHandle {
        // Both the count and the slot capacity must allow slot 0: picNum 2 with a capacity of 0
        // still answers null.
        if ((**o).picNum <= 0 || picSlotCapacity(o) < 1) return nullptr;
        return picSlot(o, 0);
    };
}

} // namespace

// Every slot is assigned afresh, so a repeated call leaves the same functions in place.
void installImagingAccess() {
    // The number of pictures an object keeps, for the NG list's cells.
    q7n::hooks::Hooks<q7n::ui::CellListHooks>::get().pictureCount = [](OBJ** o) {
        // Only a null handle is caught and counts as no pictures; an emptied one would still be
        // dereferenced.
        return o != nullptr ? short((**o).picNum) : short(0);
    };
    fillLabellingAccess(q7n::labelling::objectAccess());
    fillPictureAccess(q7n::formats::objectAccess());
}

} // namespace q7n::model
