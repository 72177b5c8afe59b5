// The lighting image the lead colours are judged on: the object's area of the lighting image the
// record names, grabbed once more under that lighting on a DOAL machine when it is missing; during
// a re-check from the IC type store, the image recorded under that lighting.
#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_view_step.h"
#include "checks/chip/ic_type_store.h"
#include "checks/chip/lead_core.h"
#include "checks/matching/buffer_bridge.h"
#include "machine/lighting_state.h"

namespace q7n::chip {

void getVimForLead(const IC_Check_Param* param, vImage_Buffer* out) {
    if (!param || !out || param->leadKindOfWorld == 0) return;
    OBJ** obj = icParamObject(*param);
    if (!obj || !*obj) return;
    const auto kind = UInt8(param->leadKindOfWorld);
    if ((**obj).inspected == kICStoreRecheckFlag) {
        // A re-check from the IC type store judges the recorded images, not the camera's.
        ::read_obj_image(obj, out, kind);
        return;
    }
    const UInt8 zoom = ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
    GWorldPtr world = GetTargetWorld(kind, zoom);
    if (!world && gHasDOAL) {
        SwitchWorld(kind);
        doSGIdleIdle();
        world = GetTargetWorld(kind, zoom);
    }
    if (!world) return;
    const Rect& f = param->findRect;
    const bool findEmpty = f.bottom <= f.top || f.right <= f.left;
    const Rect area = ((**obj).searchMargins != 0 && !findEmpty) ? f : (**obj).rect;
    vImage_Buffer b{};
    if (CopyWorld2Vimage(world, area, &b) == noErr && b.data) *out = b;
}

} // namespace q7n::chip
