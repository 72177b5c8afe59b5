/*
 * Paints one object's shape as a solid black mask on white ground, with the caller's port restored
 * on return.
 */
#include "inspection/object_shape.h"

#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::inspection {

void paintObjShape(OBJ** obj, GWorldPtr world, const Rect& rect) {
    const q7n::qd::SavedGWorld saved;
    SetGWorld(world, nullptr);
    BackColor(whiteColor);
    ForeColor(blackColor);
    EraseRect(&rect);
    if ((**obj).kind == kKindOVAL) {
        PaintOval(&rect);
    } else if ((**obj).kind == kKindRGN) {
        // A region or polygon is painted at its own coordinates; rect shapes the oval only,
        // besides the erased area.
        if (RgnHandle own = q7n::obj::maskRgn(obj)) PaintRgn(own);
    } else if (PolyHandle poly = q7n::obj::poly(obj)) {
        PaintPoly(poly);
    }
}

} // namespace q7n::inspection
