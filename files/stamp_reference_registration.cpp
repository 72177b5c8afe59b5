// The borrowed stamp pictures' entries in the object store's and the stamp code's hook bags, and
// the stamp renumbering the program load asks for.
#include "files/stamp_reference_registration.h"

#include "files/file_hooks.h"
#include "files/stamp_reference_pictures.h"
#include "model/objects/store_hooks.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/stamp_renumber.h"

namespace q7n::files {

void registerStampReferencePictures() {
    auto& store = hooks::Hooks<model::ObjectStoreHooks>::get();
    store.releaseReferStampPics = [](OBJ** obj) { release_referStampPics(obj); };
    store.setReferStampPics = [](OBJ** obj) { set_referStampPics(obj); };
    store.setFirstPriorityPics = [](OBJ** obj, int index) { set_firstPriorityPics(obj, index); };
    store.getCopyObjPic = [](OBJ** obj, short index) { return get_copyobjPic(obj, index); };

    auto& stamps = hooks::Hooks<model::StampHooks>::get();
    stamps.fillBorrowedPictures = [](OBJ** obj) { fillBorrowedPictures(obj); };
    stamps.refreshBorrowedPictures = [](OBJ** stamp) { update_copyobjPic(stamp); };
    stamps.setReferStampPicsAll = [](long flag) { set_referStampPics_all(flag); };
}

} // namespace q7n::files
