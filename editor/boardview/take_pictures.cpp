// Taking object pictures: the live frame and the pictures of the selected objects.
#include "editor/boardview/take_pictures.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "camera/camera_kind.h"
#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "checks/color/fillet_red_measure.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/zoom_attribute.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/iutil/rotation.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/tasks/world_copies.h"
#include "inspection/shell_port.h"
#include "machine/auto_adjust_move_point.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/turn_geometry.h"
#include "platform/log/debug_log.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::boardview {

namespace {

// Or'ed into changeBits by addObjPicture2 when an object with locked stamp pictures has got a new
// one.
constexpr UInt16 kFilterStatePicturesChanged = 0x8;
constexpr UInt32 kKeyTab = 0x100;

bool usesStampPictures(OBJ** o) {
    return ((**o).flags & kObjFlagStampPicLocked) != 0;
}

} // namespace

Boolean addObjPicture2(GWorldPtr world) {
    q7n::qd::SavedGWorld port;
    if (world) SetGWorld(world, nullptr);
    // refCon is the work mark of this pass: non-zero means the object's stamp has had its turn. It
    // must start at 0, or objects would be skipped for an old value, and it is cleared again after
    // the loop.
    ClearObjRefcon();
    Boolean ok = true;
    for (OBJ** o = getHeadObj(); o && ok; o = obj::next(o)) {
        const UInt32 flags = (**o).flags;
        if (!(flags & kObjFlagSelected) || (flags & kObjFlagHidden) || (**o).refCon != 0) continue;
        const short screen = (**o).kind == kKindDONUT ? 0 : (**o).worldNo;
        // The object's own world number and zoom state choose the image world. When the hook names
        // none, the caller's world is used instead.
        GWorldPtr source =
            machine::autoAdjustHooks().GetTargetWorld(UInt8(screen), (flags & kObjFlagZoomed) ? 1 : 0);
        if (!source) source = world;
        if (source) SetGWorld(source, nullptr);
        // One new picture per stamp: every object of this stamp is passed over from now on.
        const SInt16 stampNo = (**o).stampNo;
        (**o).refCon = stampNo;
        for (OBJ** later = obj::next(o); later; later = obj::next(later))
            if ((**later).stampNo == stampNo) (**later).refCon = stampNo;
        if ((**o).groupNo != 0 && !((**o).groupFlags & 0x4)) continue;
        // A failure ends the loop through its condition, and the pictures already added stay. The
        // Tab key is read anew for each picture.
        ok = addObjPicture(source, o, checkKey(kKeyTab) != 0);
        if (ok && usesStampPictures(o))
            (**o).changeBits = SInt16((**o).changeBits | kFilterStatePicturesChanged);
    }
    ClearObjRefcon();
    ++upeddata;
    invalTv = 1;
    return ok;
}

Boolean doCapture(WindowRef window, OBJ** o, short* counter) {
    if (!o) return false;
    // Locked stamp pictures that already exist count as success: nothing is grabbed and the
    // counter stays where it is.
    if (usesStampPictures(o) && (**o).picNum > 0) return true;
    // Only the first picture of a series, or a call without a counter, prepares the grab and its
    // lighting.
    if (!counter || *counter == 0) {
        preparPicGet(o);
        const short set = (**o).gainSet;
        if (set >= 1 && set <= 8 && gHasDOAL && pictureHooks().lightingSetUsesDOAL(set))
            captureWithSelectMode(2);
        doSGUnPause(0);
    }
    const Boolean tab = checkKey(kKeyTab) != 0;
    Boolean ok = false;
    // With the live world current, the picture comes straight from it, and the zoom flag is then
    // rewritten from the zoom now in force. Otherwise the flag already on the object decides which
    // world is read.
    if (gWorld == gVDWorld) {
        ok = addObjPicture(gWorld, o, tab);
        (**o).flags &= ~kObjFlagZoomed;
        if (getNowDZoom2() == 1) (**o).flags |= kObjFlagZoomed;
    } else if ((**o).flags & kObjFlagZoomed) {
        ok = addObjPicture(gVDWorld, o, tab);
    } else {
        VDWorld2WorldToCenter();
        ok = addObjPicture(gWorld, o, tab);
    }
    // Counts failed pictures too, so the next call of the series does not prepare again.
    if (counter) ++*counter;
    if (isFWVideo) (**o).kindByte194 = 1;
    if ((**o).kind == kKindBC39) (**o).flags &= ~kObjFlagZoomed;
    // picNum - 1 is the index of the last picture: with 3 pictures, index 2 is shown.
    if (window != noPreviewWindow()) filterTestHooks().preViewPic(o, (**o).picNum - 1);
    return ok;
}

Boolean doCapture(WindowRef window, OBJ** o) {
    if (!o) return false;
    preparPicGet(o);
    // Starts a series of one. endPicGet closes it whether or not the picture succeeded.
    short counter = 0;
    const Boolean ok = doCapture(window, o, &counter);
    endPicGet(0);
    return ok;
}

} // namespace q7n::boardview
