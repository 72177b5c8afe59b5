// The per-object check and its registration with the model's pack hooks.
#include "inspection/check_one.h"

#include <cmath>

#include "camera/digital_zoom.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/judge/dispatch.h"
#include "inspection/view_placing.h"
#include "inspection/view_zoom.h"
#include "model/shell_state.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/stamp_merge.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

long checkObjOne(OBJ** obj) {
    // The board world when it is the live frame, else the world that fits the object's zoom.
    GWorldPtr world = gWorld;
    if (gWorld != gVDWorld) {
        if (GWorldPtr zoomed = q7n::camera::SwitchZoomUnZoomV3(obj)) world = zoomed;
    }
    const q7n::qd::SavedGWorld saved;
    RgnHandle savedClip = nullptr;
    if (gMainWin) {
        // The main window's port, clipped to the live view while the object is judged.
        SetGWorld(GetWindowPort(gMainWin), nullptr);
        savedClip = NewRgn();
        GetClip(savedClip);
        const Rect tv = q7n::inspection::viewZoomState().tvRect;
        ClipRect(&tv);
    }
    const Boolean judged = q7n::inspection::judgeHooks().checkObjOneInWorld(gMainWin, world, obj);
    if (savedClip) {
        SetClip(savedClip);
        DisposeRgn(savedClip);
    }
    return judged;
}

namespace q7n::inspection {

void registerPackChecks() {
    auto& h = q7n::hooks::Hooks<q7n::model::PackHooks>::get();
    h.checkObjOne = [](OBJ** obj) { return ::checkObjOne(obj); };
    h.zoomToUnZoomPoint = [](DoublePoint* p) { ZoomToUnZoomPoint(p); };
    h.unZoomToZoomPoint = [](DoublePoint* p) { UnZoomToZoomPoint(p); };
    // A stamp put on an object of the other scale: the pack search and the stamp copy convert the
    // object's rectangle, the merge its centre (to the nearest pixel).
    q7n::hooks::Hooks<q7n::model::StampHooks>::get().convertZoomRect = [](Rect* r, bool toZoomed) {
        if (toZoomed)
            UnZoomToZoomRect(r);
        else
            ZoomToUnZoomRect(r);
    };
    q7n::hooks::Hooks<q7n::model::StampMergeHooks>::get().convertZoomPoint = [](Point c, bool toZoomed) {
        DoublePoint p{double(c.v), double(c.h)};
        if (toZoomed)
            UnZoomToZoomPoint(&p);
        else
            ZoomToUnZoomPoint(&p);
        return Point{short(std::lround(p.v)), short(std::lround(p.h))};
    };
}

} // namespace q7n::inspection
