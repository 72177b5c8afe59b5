// Group instances on the current side.
#include "model/objects/obj_groups.h"

#include <algorithm>

#include "model/objects/obj_lists.h"

using q7n::obj::next;
using q7n::obj::prev;

long GetGroupObj(OBJ** obj, OBJ*** first, OBJ*** last) {
    updatePrevious();
    return GetGroupObj2(obj, first, last);
}

long GetGroupObj2(OBJ** obj, OBJ*** first, OBJ*** last) {
    if (first) *first = nullptr;
    if (last) *last = nullptr;
    if (!obj) return 0;
    const SInt16 group = (**obj).groupNo, sub = (**obj).groupSubNo;
    OBJ** start = obj;
    for (OBJ** p = prev(obj); p && (**p).groupNo == group; p = prev(p)) {
        if ((**p).groupSubNo != sub) break;
        start = p;
    }
    long count = 0;
    OBJ** end = start;
    for (OBJ** o = start; o && (**o).groupNo == group && (**o).groupSubNo == sub; o = next(o)) {
        (**o).refCon = 1;
        end = o;
        ++count;
    }
    if (first) *first = start;
    if (last) *last = end;
    return count;
}

Rect GetGroupObjRect(OBJ** obj) {
    Rect u{0, 0, 0, 0};
    if (!obj || (**obj).groupNo == 0) return u;
    OBJ** first = nullptr;
    OBJ** last = nullptr;
    if (GetGroupObj(obj, &first, &last) == 0) return u;
    u = (**first).rect;
    for (OBJ** o = first; o; o = next(o)) {
        const Rect& r = (**o).rect;
        u.top = std::min(u.top, r.top);
        u.left = std::min(u.left, r.left);
        u.bottom = std::max(u.bottom, r.bottom);
        u.right = std::max(u.right, r.right);
        if (o == last) break;
    }
    return u;
}
