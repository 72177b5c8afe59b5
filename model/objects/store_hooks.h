// Calls from the object store up to subsystems that sit above the model (the application's quit,
// the review side, the stamp-picture reference code of the editing tools, the pop-up menu, the
// learned-difference check, the camera). Alerts, the log and the image cache of objects
// (imaging/cache/cache_world.h) are below and are called directly.
//
// The model may not include those subsystems, so each call is a slot here that the owner fills
// at start-up. Until it is filled, a slot answers as the machine does when the feature is not
// configured: no borrowed pictures or cached worlds exist to release, no pop-up choice is made,
// the camera is not the FireWire camera, nothing quits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/objects/obj_record.h"
#include "model/objects/universal_handle.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"

namespace q7n::model {

// A byte source and sink of the file code, for the blocks that other subsystems write into an
// object's attachment list (the learned data of an extra part).
class ByteSink;
class ByteSource;

// A time-stamped line of the debug log of the object store.
void storeDebugLine(std::string_view line);

// The "not configured" answers that take more than a line.
void plainForceQuit();
void plainReleaseReferStampPics(OBJ** obj);
PicHandle plainGetCopyObjPic(OBJ** obj, short index);
bool plainSaveExtraPart(OBJ** obj, UniObj** attachment, ByteSink& out);

struct ObjectStoreHooks {
    static constexpr const char* kHookBag = "model.store";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Application shell: quits at once (the low-memory stop when the operator chose to quit).
    Slot<void()> forceQuit{"forceQuit", plainForceQuit};
    // Review side: terminated after the low-memory stop. The review companion is not part of
    // this system: nothing to terminate.
    Slot<void()> terminateReview{"terminateReview", [] {}};

    // Editing tools: releases the borrowed stamp pictures of a record (+422, +426, +436);
    // replaces an object's own pictures by references to its stamp's; makes borrowed picture
    // `index` the first of the object's references.
    Slot<void(OBJ** obj)> releaseReferStampPics{"releaseReferStampPics", plainReleaseReferStampPics};
    Slot<void(OBJ** obj)> setReferStampPics{"setReferStampPics",
                                            [](OBJ**) { Q7N_NOT_YET("set_referStampPics"); }};
    // Editing tools: picture `index` of an object, its own or the one it borrows from its stamp
    // (not owned by the caller); without the tools nothing is borrowed: the own picture or null.
    Slot<PicHandle(OBJ** obj, short index)> getCopyObjPic{"getCopyObjPic", plainGetCopyObjPic};
    Slot<void(OBJ** obj, int index)> setFirstPriorityPics{
        "setFirstPriorityPics", [](OBJ**, int) { Q7N_NOT_YET("set_firstPriorityPics"); }};

    // Camera: whether the camera is the FireWire camera (zoomed objects exist only with it).
    Slot<bool()> isFireWireCamera{"isFireWireCamera", [] { return false; }};

    // Board view: redraws the cell map after machine numbers changed.
    Slot<void()> redrawCellMap{"redrawCellMap", [] {}};
    // Pop-up menu of the machine number (opened 48 pixels left of the mouse): the items
    // separated by ';' and the checked item (1-based); the chosen item (1-based) or 0 when none.
    Slot<int(std::string_view items, int checkedItem)> popUpMachineNumber{
        "popUpMachineNumber", [](std::string_view, int) { return 0; }};

    // Learned-difference check (extra parts, universal handle type 6): the byte count of the
    // learned data, its block (a 32-bit length and the data) written after the attachment, the
    // block read back (the length word already read) returning the extra part's name, and the
    // image worlds and learned object freed with the attachment. Without the check an extra part
    // has no learned data: its block is written empty and a stored block is skipped.
    Slot<std::int64_t(UniObj** attachment)> extraPartSaveSize{"extraPartSaveSize",
                                                              [](UniObj**) -> std::int64_t { return 0; }};
    Slot<bool(OBJ** obj, UniObj** attachment, ByteSink& out)> saveExtraPart{"saveExtraPart",
                                                                            plainSaveExtraPart};
    Slot<bool(OBJ** obj, ByteSource& in, std::uint32_t length, std::string& name)> loadExtraPart{
        "loadExtraPart", [](OBJ**, ByteSource&, std::uint32_t, std::string&) { return true; }};
    Slot<void(UniObj** attachment)> disposeExtraPartWorlds{"disposeExtraPartWorlds", [](UniObj**) {}};
};

} // namespace q7n::model

extern template class q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>;
