/*
 * Replaces a frame in place with the enclosed mark's edges, rebuilt from the frame's centre and
 * the object's stored offsets.
 */
#include "model/objects/bad_mark_frame.h"

#include <cstdint>
#include <cstdlib>

#include "platform/geometry/rect_geometry.h"

void setEnclosedBadMark(OBJ** obj, Rect* frame) {
    if (!obj || !frame) return;
    int own = (**obj).rect.right - (**obj).rect.left;
    int given = frame->right - frame->left;
    double scale = 1.0;
    // An own width of 40 with a given 42 keeps scale 1.0; a given 80 doubles the offsets, a given
    // 20 halves them.
    if (std::abs(own - given) >= 3) scale = own < given ? 2.0 : 0.5;
    Point c = Rect2Center(frame);
    const Rect offsets = (**obj).rect2;
    frame->top = short(std::int32_t(c.v + offsets.top * scale));
    frame->left = short(std::int32_t(c.h + offsets.left * scale));
    frame->bottom = short(std::int32_t(c.v + offsets.bottom * scale));
    frame->right = short(std::int32_t(c.h + offsets.right * scale));
}
