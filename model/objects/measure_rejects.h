// The places of the components that the solder-paste area measurement leaves out: the objects
// placed at one camera field, in list order, as the paint pattern's reject painter takes them.
#pragma once

#include <functional>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"

namespace q7n::model {

// One rectangle to paint and whether its object lives on the zoomed (full-resolution) frame.
struct RejectPlace {
    Rect rect;
    bool zoomed;
};

// The objects of the current side whose stage position (+34, +38) is pos and that are not
// hidden: a pack (kind 14) whose members are painted (bit 2 of byte +205 clear) gives first the
// rectangle of each member of kind 0 .. 4 or 11, then every such object gives its own rectangle.
std::vector<RejectPlace> measureRejectPlaces(LongPoint pos);

// The rectangle conversions of the inspection run and the board view, which lie above the model.
struct RejectConversions {
    std::function<void(Rect*)> zoomToUnZoom;
    std::function<void(Rect*)> unZoomToZoom;
    // An object rectangle to the board view's coordinates (zoomed: the object's zoom flag).
    std::function<void(Rect*, bool zoomed)> toView;
};

// The places in the coordinates of port. Not the camera world (gVDWorld): mode 1 zooms the places
// of unzoomed objects, mode 0 unzooms those of zoomed ones, other modes keep them; the view form
// converts every place to the view. The camera world: only the view form converts, zooming the
// places of unzoomed objects. A missing conversion leaves the rectangle as it is.
std::vector<Rect> measureRejectRects(CGrafPtr port, LongPoint pos, short mode, bool forView,
                                     const RejectConversions& convert);

// Lets the paint pattern's reject painter list the places (start-up).
void registerMeasureRejects(RejectConversions convert);

} // namespace q7n::model
