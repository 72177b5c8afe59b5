/*
 * Moves an object's rect together with what hangs on it: mask region, polygon, second rect, marker
 * and pack children. Both public functions return at once for a null object or a zero move and
 * otherwise share shiftGeometry. OffsetObj also zeroes the stored real centre and drops the cached
 * images, which the other leaves alone.
 */
#include "model/stamps/obj_offsets.h"

#include "model/objects/obj_cache.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/pack_geometry.h"
#include "model/turns/turn_hooks.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace q7n::model {

namespace {

bool isMarkerKind(OBJ** obj) {
    const SInt16 kind = (**obj).kind;
    return kind == kKindMarker2 || kind == kKindMarker1;
}

void shiftGeometry(OBJ** obj, long dh, long dv) {
    // The toolbox calls take 16-bit distances; a pack's children get the full long values.
    auto h = short(dh), v = short(dv);
    OffsetRect(&(**obj).rect, h, v);
    if (RgnHandle mask = q7n::obj::maskRgn(obj)) OffsetRgn(mask, h, v);
    if (PolyHandle poly = q7n::obj::poly(obj)) OffsetPoly(poly, h, v);
    if ((**obj).rollRectFlag) OffsetRect(&(**obj).rect2, h, v);
    if (isMarkerKind(obj) && q7n::obj::blockMarker(obj)) turnHooks().resizeMarker(obj);
    // The record keeps the pack's placement and moves the children (by half in the unzoomed scale).
    if ((**obj).kind == kKindPACK) OffsetObjSymObj(obj, dh, dv);
}

} // namespace

void OffsetObj(OBJ** obj, long dh, long dv) {
    if (!obj || (dh == 0 && dv == 0)) return;
    q7n::obj::set<SInt32>(obj, kObjRealCentreX, 0);
    q7n::obj::set<SInt32>(obj, kObjRealCentreY, 0);
    shiftGeometry(obj, dh, dv);
    ::disposeExpHandle(obj);
}

void OffsetObjExceptCash(OBJ** obj, long dh, long dv) {
    if (!obj || (dh == 0 && dv == 0)) return;
    shiftGeometry(obj, dh, dv);
}

} // namespace q7n::model
