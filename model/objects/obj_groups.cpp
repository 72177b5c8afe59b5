// Group instances on the current side.
#include "model/objects/obj_groups.h"

#include <algorithm>

#include "model/objects/obj_lists.h"
#include "model/objects/universal_impl.h"

using q7n::obj::next;
using q7n::obj::prev;

long GetGroupObj(OBJ** obj, OBJ*** first, OBJ*** last) {
    // GetGroupObj2 walks back through the previous links, so stale links would give a wrong first
    // member.
    updatePrevious();
    return GetGroupObj2(obj, first, last);
}

long GetGroupObj2(OBJ** obj, OBJ*** first, OBJ*** last) {
    if (first) *first = nullptr;
    if (last) *last = nullptr;
    if (!obj) return 0;
    // Group number 0 gets no special treatment here: neighbouring ungrouped records with equal
    // sub-numbers would count as one run, so callers that mean real groups test for 0 first, as
    // GetGroupObjRect does.
    const SInt16 group = (**obj).groupNo, sub = (**obj).groupSubNo;
    OBJ** start = obj;
    for (OBJ** p = prev(obj); p && (**p).groupNo == group; p = prev(p)) {
        if ((**p).groupSubNo != sub) break;
        start = p;
    }
    long count = 0;
    OBJ** end = start;
    // Starts again from the first member, so obj itself is counted once. With (group, sub) records
    // (5,1) (5,2) (5,2) (6,1) and obj the third, start is the second record and the count is 2.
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
    // The union begins with a real member; beginning with the empty rectangle would pull the point
    // (0, 0) into it.
    u = (**first).rect;
    for (OBJ** o = first; o; o = next(o)) {
        const Rect& r = (**o).rect;
        u.top = std::min(u.top, r.top);
        u.left = std::min(u.left, r.left);
        u.bottom = std::max(u.bottom, r.bottom);
        u.right = std::max(u.right, r.right);
        // The side list goes on after the instance, so the walk has to stop at its last member.
        if (o == last) break;
    }
    return u;
}

long GetGroupObjStamp(OBJ** stamp, OBJ*** first, OBJ*** last) {
    SideScope side(kSideStamp);
    return GetGroupObj(stamp, first, last);
}

short CopyGroupAntenna(OBJ** from, OBJ** to) {
    if (!from || !to) return 0;
    const SInt16 group = (**from).groupNo;
    if (group == 0 || (**to).groupNo != group) return 0;
    UniObj** src = getUniversalHandle(from, kGroupTypeUniversal);
    UniObj** dst = getUniversalHandle(to, kGroupTypeUniversal);
    if (!src || !dst) return 0;
    using namespace q7n::uni;
    // One check of four bytes covers both 16-bit extents, which lie side by side at +144 and +146.
    if (!has(src, kGroupFindExtentV, 4) || !has(dst, kGroupFindExtentV, 4)) return 0;
    put16(dst, kGroupFindExtentV, get16(src, kGroupFindExtentV));
    put16(dst, kGroupFindExtentH, get16(src, kGroupFindExtentH));
    // The find-area bits (set, drawn as corner ticks) follow the area itself.
    constexpr SInt16 kFindAreaBits = 0x40 | 0x800;
    (**to).groupFlags = SInt16(((**to).groupFlags & ~kFindAreaBits) | ((**from).groupFlags & kFindAreaBits));
    return 1;
}
