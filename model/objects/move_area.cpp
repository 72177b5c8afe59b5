// The move area of a side.
#include "model/objects/move_area.h"

#include <algorithm>

#include "model/objects/obj_lists.h"

bool getMoveAreaRect(LongRect* r) {
    if (!r) return false;
    *r = LongRect{0x7FFFFFFF, 0x7FFFFFFF, -1, -1};
    bool any = false;
    for (OBJ** obj = getHeadObj(); obj; obj = q7n::obj::next(obj)) {
        // Only the hidden bit itself counts: an object the only-selected-stamps mode hides for
        // the moment (bit 19 with bit 0) is out of the area as well.
        if ((**obj).flags & kObjFlagHidden) continue;
        const SInt32 x = (**obj).moveX, y = (**obj).moveY;
        // The first point sets the right and bottom edges too, so that move points left of or
        // above the stage origin (a program shifted onto a smaller board) still give their own
        // rectangle, and an object at -1 still counts.
        if (!any) {
            *r = LongRect{x, y, x, y};
            any = true;
            continue;
        }
        r->left = std::min(r->left, x);
        r->top = std::min(r->top, y);
        r->right = std::max(r->right, x);
        r->bottom = std::max(r->bottom, y);
    }
    return any;
}

bool getMoveAreaRect(long side, LongRect* r) {
    const SideScope scope(side);
    return getMoveAreaRect(r);
}
