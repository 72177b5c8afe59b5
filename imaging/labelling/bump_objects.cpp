// The object access and the upward calls of the labelling.
#include "imaging/labelling/bump_objects.h"

#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::labelling {

BumpObject readBumpObject(OBJ** obj) {
    BumpObject o;
    // A failed read may have filled part of o, so it is zeroed again; a null obj skips the hook
    // and yields the same zeros.
    if (obj && !objectAccess().read(obj, &o)) o = BumpObject{};
    return o;
}

// The default of the drawPictureInWorld slot; a null argument draws nothing.
void LabellingHooks::plainDrawPictureInWorld(GWorldPtr world, PicHandle picture, const Rect* r) {
    if (!world || !picture || !r) return;
    const q7n::qd::SavedGWorld saved(world);
    DrawPicture(picture, r);
}

} // namespace q7n::labelling

Q7N_HOOK_BAG(q7n::labelling::ObjectAccess)
Q7N_HOOK_BAG(q7n::labelling::LabellingHooks)
