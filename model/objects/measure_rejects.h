// The places of the components that the solder-paste area measurement leaves out: the objects
// placed at one camera field, in list order, as the paint pattern's reject painter takes them.
#pragma once

#include <vector>

#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"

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

// The board view's rectangle conversion, which lies above the model; the zoom conversions of the
// inspection run are the labelling's (imaging/labelling/bump_objects.h), asked the same question.
struct RejectConversions {
    static constexpr const char* kHookBag = "model.rejectConversions";
    template <class Sig> using Slot = hooks::Slot<Sig>;
    // An object rectangle to the board view's coordinates (zoomed: the object's zoom flag).
    // Without a board view the rectangle stays as it is.
    Slot<void(Rect* r, bool zoomed)> toView{"toView", [](Rect*, bool) {}};
};

inline RejectConversions& rejectConversions() {
    return hooks::Hooks<RejectConversions>::get();
}

// The places in the coordinates of port. Not the camera world (gVDWorld): mode 1 zooms the places
// of unzoomed objects, mode 0 unzooms those of zoomed ones, other modes keep them; the view form
// converts every place to the view. The camera world: only the view form converts, zooming the
// places of unzoomed objects. A conversion nobody filled leaves the rectangle as it is.
std::vector<Rect> measureRejectRects(CGrafPtr port, LongPoint pos, short mode, bool forView);

// Lets the paint pattern's reject painter list the places (start-up).
void registerMeasureRejects();

} // namespace q7n::model

extern template class q7n::hooks::Hooks<q7n::model::RejectConversions>;
