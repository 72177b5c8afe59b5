#include "inspection/object_picture.h"

#include "inspection/board_view_port.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_store.h"
#include "platform/system/stopwatch.h"
#include "platform/toolbox/quickdraw.h"

Boolean GetObjectPicture(GWorldPtr world, OBJ** obj) {
    if ((**obj).picNum > 0) return true;
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    Boolean answer = false;
    bool learnt = false;
    if ((**obj).stampNo != 0 && ((**obj).flags & kObjFlagStampPicLocked) && (**obj).kind != kKindCELLA) {
        OBJ** stamp = getShapeObj2((**obj).stampNo);
        if (!stamp) {
            // A locked picture whose stamp is gone: the object is passed, never taught anew.
            (**obj).inspected = 1;
            (**obj).inspectTime = SInt32(stop_timer());
            SetGWorld(port, device);
            return true;
        }
        if ((**stamp).picNum > 0) {
            answer = copyStampPic(obj);
            learnt = true;
        }
    }
    if (!learnt) answer = q7n::inspection::boardViewPort().addObjPicture(world, obj, false);
    if (answer == 1) (**obj).inspected = 1;
    (**obj).inspectTime = SInt32(stop_timer());
    SetGWorld(port, device);
    return answer;
}

Boolean HideOverLayTVWin() {
    auto& shell = q7n::inspection::shellPort();
    if (!shell.overlayTVWindowShown() || analyzeFromVuzo != 0) return false;
    shell.hideOverlayTVWindow();
    return true;
}
