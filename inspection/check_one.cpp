// The per-object check and its registration with the model's pack hooks.
#include "inspection/check_one.h"

#include "inspection/view_zoom.h"
#include "model/stamps/pack_hooks.h"
#include "platform/base/not_yet.h"

long checkObjOne(OBJ** /*obj*/) {
    // No check is dispatched from here: nothing is judged and the inspection stops.
    Q7N_NOT_YET("checkObjOne");
    return 0;
}

namespace q7n::inspection {

void registerPackChecks() {
    auto& h = q7n::hooks::Hooks<q7n::model::PackHooks>::get();
    h.checkObjOne = [](OBJ** obj) { return ::checkObjOne(obj); };
    h.zoomToUnZoomRect = [](Rect* r) { ZoomToUnZoomRect(r); };
    h.unZoomToZoomRect = [](Rect* r) { UnZoomToZoomRect(r); };
    // Points keep half or twice their distance from the centre of the board view.
    h.zoomToUnZoomPoint = [](DoublePoint* p) {
        Rect tv = viewZoomState().tvRect;
        double th = (tv.left + tv.right) * 0.5, tvv = (tv.top + tv.bottom) * 0.5;
        p->h = th + (p->h - th) * 0.5;
        p->v = tvv + (p->v - tvv) * 0.5;
    };
    h.unZoomToZoomPoint = [](DoublePoint* p) {
        Rect tv = viewZoomState().tvRect;
        double th = (tv.left + tv.right) * 0.5, tvv = (tv.top + tv.bottom) * 0.5;
        p->h = th + (p->h - th) * 2.0;
        p->v = tvv + (p->v - tvv) * 2.0;
    };
}

} // namespace q7n::inspection
