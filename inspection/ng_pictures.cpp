/*
 * Cuts the picture of an NG object out of an image world and attaches it to the object. The two
 * gated entries skip this on the first pass while retries are on, and the angle entry works from
 * an upright copy of the world.
 */
#include "inspection/ng_pictures.h"

#include "imaging/quartz/picture_handles.h"
#include "inspection/angle_world.h"
#include "inspection/run_state.h"
#include "model/objects/obj_lists.h"
#include "model/settings/sys_config.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

Boolean registErrorPic2(OBJ** obj, GWorldPtr world) {
    const q7n::qd::SavedGWorld saved;
    PicHandle pic = world ? MakeErrPic(world, (**obj).rect) : nullptr;
    const Boolean added = pic ? addErrPic(obj, pic) : Boolean(false);
    return added;
}

Boolean registErrorPic(OBJ** obj, GWorldPtr world) {
    // While retries are on, the first pass keeps no picture: the repeat pass judges again.
    if (myConfig[3] != 0 && !gNowReTry) return true;
    return registErrorPic2(obj, world);
}

Boolean registErrorPic_angle(OBJ** obj, GWorldPtr world) {
    if (myConfig[3] != 0 && !gNowReTry) return true;
    if ((**obj).rollAngle == 0) return registErrorPic2(obj, world);
    GWorldPtr upright = ForAngleWorld(obj, world, 0, 0);
    if (!upright) return true;
    const Boolean added = registErrorPic2(obj, upright);
    // The upright copy belongs to this function and is released once the picture has been taken
    // from it.
    DisposeGWorld(upright);
    return added;
}
