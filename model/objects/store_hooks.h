// Calls from the object store up to subsystems that sit above the model (the application's quit,
// the review side, the image cache of objects, the stamp-picture reference code of the editing
// tools, the pop-up menu, the learned-difference check, the camera). Alerts and the log are the
// platform's and are called directly.
//
// The model may not include those subsystems, so each call is a slot here that the owner fills
// at start-up. Until it is filled, a slot answers as the machine does when the feature is not
// configured: no borrowed pictures or cached worlds exist to release, no pop-up choice is made,
// the camera is not the FireWire camera, nothing quits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "model/objects/obj_record.h"
#include "model/objects/universal_handle.h"

namespace q7n::model {

// A byte source and sink of the file code, for the blocks that other subsystems write into an
// object's attachment list (the learned data of an extra part).
class ByteSink;
class ByteSource;

struct ObjectStoreHooks {
    // Application shell: quits at once (the low-memory stop when the operator chose to quit).
    std::function<void()> forceQuit;
    // Review side: terminated after the low-memory stop.
    std::function<void()> terminateReview;

    // Pixel layer: drops an object's cached image worlds (+178); moves the cached world of
    // picture `index` to the first place.
    std::function<void(OBJ** obj)> disposeExpHandle;
    std::function<void(OBJ** obj, short index)> firstPriorityCache;

    // Editing tools: releases the borrowed stamp pictures of a record (+422, +426, +436);
    // replaces an object's own pictures by references to its stamp's; makes borrowed picture
    // `index` the first of the object's references.
    std::function<void(OBJ** obj)> releaseReferStampPics;
    std::function<void(OBJ** obj)> setReferStampPics;
    std::function<void(OBJ** obj, int index)> setFirstPriorityPics;

    // Window toolkit: JPEG data for a picture that is not JPEG data yet (the picture is freed),
    // null when it cannot be made. A picture turned by an angle in degrees (a new handle), null
    // on failure.
    std::function<Handle(Handle picture)> pictureToJpeg;
    std::function<PicHandle(PicHandle picture, float degrees)> turnPicture;

    // Camera: whether the camera is the FireWire camera (zoomed objects exist only with it).
    std::function<bool()> isFireWireCamera;

    // Board view: redraws the cell map after machine numbers changed.
    std::function<void()> redrawCellMap;
    // Pop-up menu of the machine number (opened 48 pixels left of the mouse): the items
    // separated by ';' and the checked item (1-based); the chosen item (1-based) or 0 when none.
    std::function<int(std::string_view items, int checkedItem)> popUpMachineNumber;

    // Learned-difference check (extra parts, universal handle type 6): the byte count of the
    // learned data, its block (a 32-bit length and the data) written after the attachment, the
    // block read back (the length word already read) returning the extra part's name, and the
    // image worlds and learned object freed with the attachment.
    std::function<std::int64_t(UniObj** attachment)> extraPartSaveSize;
    std::function<bool(OBJ** obj, UniObj** attachment, ByteSink& out)> saveExtraPart;
    std::function<bool(OBJ** obj, ByteSource& in, std::uint32_t length, std::string& name)> loadExtraPart;
    std::function<void(UniObj** attachment)> disposeExtraPartWorlds;
};

// The hooks in use. Owners assign their slots at start-up; tests assign and restore them.
ObjectStoreHooks& storeHooks();
// The hooks as they are before any owner registers: "not configured" answers.
ObjectStoreHooks defaultStoreHooks();

// Restores the default hooks at scope end (tests).
class ScopedStoreHooks {
public:
    ScopedStoreHooks() : saved_(storeHooks()) {}
    ~ScopedStoreHooks() { storeHooks() = saved_; }
    ScopedStoreHooks(const ScopedStoreHooks&) = delete;
    ScopedStoreHooks& operator=(const ScopedStoreHooks&) = delete;

private:
    ObjectStoreHooks saved_;
};

// A time-stamped line of the debug log of the object store.
void storeDebugLine(std::string_view line);

} // namespace q7n::model
