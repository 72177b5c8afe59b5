// Taking object pictures: the live frame grabbed in the object's own lighting and the pictures
// of every selected object, cut out of an image world by the inspection layer's addObjPicture
// (inspection/object_picture.h), which the editors teach with as the run learns with it. Main
// thread only.
#pragma once

#include "inspection/object_picture.h"
#include "model/objects/obj_record.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

using inspection::add180Pic;
using inspection::addObjPicture;
using inspection::pictureArea;
using inspection::PictureArea;

// What taking pictures asks of other subsystems. Until an owner registers, the lighting-set query
// logs its debt once; the preview shows nothing; a borrowed picture is the stamp's picture of that
// index.
struct ObjPictureHooks {
    static constexpr const char* kHookBag = "editor.objPictures";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The stamp's shared picture refreshed from the object, the switch that holds back reference
    // updates and the picture an object borrows are the program files' (stamp_reference_pictures.h).
    // Whether lighting set 1..8 uses the DOAL light, as the calibration reads its record; until it
    // registers no set does.
    Slot<bool(short lightingSet)> lightingSetUsesDOAL{"lightingSetUsesDOAL", [](short) { return false; }};
    // Showing picture n of the object in the preview area is asked of the live test's bag
    // (editor/boardview/filter_chain.h); the shell's floating warning of the red content of the
    // inspection shell port (inspection/shell_port.h).
};

inline ObjPictureHooks& pictureHooks() {
    return hooks::Hooks<ObjPictureHooks>::get();
}

// The window value that asks for no preview.
inline WindowRef noPreviewWindow() {
    return reinterpret_cast<WindowRef>(static_cast<std::intptr_t>(-1));
}

// One picture for the object in a series; counter counts the pictures taken (0: the first, which
// prepares the grab). window -1 shows no preview, null the main window's.
Boolean doCapture(WindowRef window, OBJ** obj, short* counter);
// One picture with its own preparation.
Boolean doCapture(WindowRef window, OBJ** obj);
// A new picture for every selected, visible object of the current side, one per stamp; false at
// the first object that got none (the objects after it get none).
Boolean addObjPicture2(GWorldPtr world);

} // namespace q7n::boardview
