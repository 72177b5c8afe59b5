// Taking object pictures: the live frame grabbed in the object's own lighting, the object's area
// cut out of an image world (straightened when the object is turned), stored as a new picture of
// the object (and a second one turned by half a turn when asked), the red-content warning of
// colour pick-up objects, and the stamp's shared pictures kept in step. Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

// Set by a caller that changes an object's size only for one capture: the next picture added then
// leaves the stamp's picture alone, and the flag is cleared.
extern UInt8 gIsTempSizeChange;

namespace q7n::boardview {

// What taking pictures asks of other subsystems. Until an owner registers, the lighting-set query
// logs its debt once; the preview shows nothing; a borrowed picture is the stamp's picture of that
// index.
struct ObjPictureHooks {
    static constexpr const char* kHookBag = "editor.objPictures";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The stamp's shared picture refreshed from the object, the switch that holds back reference
    // updates and the picture an object borrows are the program files' (stamp_reference_pictures.h).
    // Configuration: whether lighting set 1..8 uses the DOAL light.
    Slot<bool(short lightingSet)> lightingSetUsesDOAL{"lightingSetUsesDOAL", [](short) {
                                                          Q7N_NOT_YET("lightingSetUsesDOAL");
                                                          return false;
                                                      }};
    // Showing picture n of the object in the preview area is asked of the live test's bag
    // (editor/boardview/filter_chain.h).
    // Application shell: whether the floating warning message is shown. Without a main window no
    // warning is shown. Opening it, its stop time and closing it are the inspection shell port's
    // slots (inspection/shell_port.h).
    Slot<bool()> IsVisibleWarningMessage{"IsVisibleWarningMessage", [] { return false; }};
};

inline ObjPictureHooks& pictureHooks() {
    return hooks::Hooks<ObjPictureHooks>::get();
}

// The window value that asks for no preview.
inline WindowRef noPreviewWindow() {
    return reinterpret_cast<WindowRef>(static_cast<std::intptr_t>(-1));
}

// The area an object's picture is cut from: its frame (or its polygon's bounds), grown so that
// the frame turned by its angle fits when the picture is to be straightened.
struct PictureArea {
    Rect area;
    Rect frame;
    bool turned;
};
PictureArea pictureArea(OBJ** obj);

// One picture for the object in a series; counter counts the pictures taken (0: the first, which
// prepares the grab). window -1 shows no preview, null the main window's.
Boolean doCapture(WindowRef window, OBJ** obj, short* counter);
// One picture with its own preparation.
Boolean doCapture(WindowRef window, OBJ** obj);
// Cuts the object's area out of world and appends it as a new picture (and the half-turned one
// with with180 or flag bit 17); false when no picture was appended.
Boolean addObjPicture(GWorldPtr world, OBJ** obj, Boolean with180);
// A new picture for every selected, visible object of the current side, one per stamp; false at
// the first object that got none (the objects after it get none).
Boolean addObjPicture2(GWorldPtr world);
// Appends the picture of the object's frame in world turned by half a turn.
Boolean add180Pic(GWorldPtr world, OBJ** obj);

} // namespace q7n::boardview
