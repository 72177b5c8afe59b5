// The zoom attribute of objects (flag 0x100000: taught on the 2x digitally zoomed picture) and the
// picture worlds that fit it: switching the attribute with the geometry, hiding and showing
// objects by attribute, the pair of buffer pictures (zoomed and unzoomed grab of one field) and
// the choice of the image world for an object, also with a red-filtered copy in use.
//
// subBufferMode says which buffer picture the board image world holds: -1 none (no pair belongs
// to the current field), 0 the unzoomed grab, 1 the zoomed grab.
#pragma once

#include "camera/doal_worlds.h"
#include "model/objects/obj_record.h"
#include "platform/base/not_yet.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

extern SInt32 gNumOfZoomObj;
extern SInt32 gNumOfUnZoomObj;
extern SInt16 subBufferMode;
extern SInt16 gLastZoom;
extern GWorldPtr gWorldNoZoomBuffer;
extern GWorldPtr gWorldZoomedBuffer;
extern GWorldPtr gWorldZoomUnzoomBuffer;

namespace q7n::boardview {

// What a flip of the attribute asks of the parts above the board view. Until an owner registers,
// extension buttons and chip parameters log their debt once, and the DOAL target world is unknown
// (the plain world choice then applies). The object's results are cleared by the run's own
// clearFinshInObj (inspection/run/run_results.h).
struct ZoomAttributeHooks {
    static constexpr const char* kHookBag = "editor.zoomAttribute";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The main window's extension buttons updated for a flipped object are the run's board view
    // port's slot (inspection/board_view_port.h).
    // Chip checks: the chip parameters of obj converted to its new size; old still holds the
    // geometry before the flip.
    Slot<void(OBJ** obj, OBJ** old)> changeChipParamZoom{
        "changeChipParamZoom", [](OBJ**, OBJ**) { Q7N_NOT_YET("changeChipParamZoom"); }};
    // The DOAL lighting picture's world for the zoom flag is asked of the machine's bag
    // (machine::AutoAdjustHooks::GetTargetWorld), which the application fills from the cameras.
};

inline ZoomAttributeHooks& zoomHooks() {
    return hooks::Hooks<ZoomAttributeHooks>::get();
}

void changeAllAZoomUnZoomObj();
int FlipZoomAtt();
// Converts the geometry for a zoom change: mode 1 to the zoomed picture, 0 to the unzoomed one.
void ReSizeObj(OBJ** obj, short mode);
void UnShowUnZoomZoomObj(unsigned char hide, unsigned char which);
int HideUnZoomObj(unsigned char hide);
int HideZoomObj(unsigned char hide);
int GetHidUnZoomObjs();
int GetHidZoomObjs();
// Makes the three buffer worlds that are missing; false when one cannot be made.
bool makeZoomUnzoomWorld();
short CaptreZoomUnZoom(LongPoint field, CGrafPtr port);
bool SwitchZoomUnZoom(OBJ** obj, CGrafPtr port);
GWorldPtr SwitchZoomUnZoomV3(OBJ** obj);
GWorldPtr GetRedWorldPtr(OBJ** obj);
GWorldPtr GetRedWorldPtr(long zoomed);
GWorldPtr GetNoRedWorldPtr(long zoomed);

} // namespace q7n::boardview
