// Object turns and flips. The flip of one object mirrors its outline, polygon, marks and angles;
// its mask region and pictures need the rasterising of the editing tools and are left as they are,
// with a log line.
#include "model/turns/obj_turns.h"

#include <cstdlib>
#include <cstring>

#include "model/objects/obj_lists.h"
#include "platform/base/not_yet.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/rotation.h"
#include "platform/qd/marks.h"

namespace {

// Reflects every point after the first about the first (v for a non-zero code, h for 0).
void mirrorPoly(PolyHandle poly, long code) {
    if (!poly || !*poly) return;
    const long bytes = std::min<long>((**poly).polySize, GetHandleSize(reinterpret_cast<Handle>(poly)));
    const long head = long(offsetof(MacPolygon, polyPoints));
    const long n = bytes > head ? (bytes - head) / long(sizeof(Point)) : 0;
    char* pts = reinterpret_cast<char*>(*poly) + head;
    Point first;
    if (n >= 2) std::memcpy(&first, pts, sizeof first);
    for (long i = 1; i < n; ++i) {
        Point p;
        std::memcpy(&p, pts + i * sizeof(Point), sizeof p);
        if (code != 0)
            p.v = short(2 * first.v - p.v);
        else
            p.h = short(2 * first.h - p.h);
        std::memcpy(pts + i * sizeof(Point), &p, sizeof p);
    }
    makePolyBBox(poly);
}

void addHalfTurn(OBJ** obj) {
    const SInt16 f = (**obj).rollFlag;
    (**obj).rollFlag = SInt16((f & ~3) | ((f + 2) & 3));
}

} // namespace

void doRollAntenna(OBJ** obj) {
    if (!obj || (**obj).rollRectFlag != 0) return;
    UInt16 m = (**obj).searchMargins;
    if (m != 0) (**obj).searchMargins = UInt16((m >> 8) | (m << 8));
}

Boolean doMirrorObj(OBJ** obj, Rect newRect, Rect oldRect, WindowPtr window, short code) {
    (void)oldRect;
    if (!obj) return true;
    const UInt32 savedFlags = (**obj).flags;
    if (!window) (**obj).flags |= kObjFlagStampPicLocked;
    if ((**obj).maskRgn != 0) Q7N_NOT_YET("doMirrorRgn");

    if (PolyHandle p = q7n::obj::poly(obj)) {
        mirrorPoly(p, code);
        const Rect from = (**p).polyBBox;
        myMapPoly(p, &from, &newRect);
        newRect = (**p).polyBBox;
        if ((**obj).rollRectFlag != 0) {
            const int a = (**obj).rollAngle;
            (**obj).rollAngle = SInt16(((a / 180) * 360 - a + 360) % 360);
            Rect r2 = (**obj).rect2;
            centerRectRect(&newRect, &r2);
            (**obj).rect2 = r2;
        }
    }
    (**obj).rect = newRect;
    (**obj).flags &= ~UInt32(0x17F);

    if ((**obj).stampNo != 0) {
        (**obj).flags204 ^= code == 1 ? kObjFlags204MirrorV : kObjFlags204MirrorH;
        const UInt16 both = kObjFlags204MirrorV | kObjFlags204MirrorH;
        if (((**obj).flags204 & both) == both) {
            // Two flips make a half turn.
            (**obj).flags204 &= UInt16(~both);
            addHalfTurn(obj);
        }
    }
    if ((**obj).kind < 0) Q7N_NOT_YET("resizeMarker");
    if ((**obj).picNum > 0) Q7N_NOT_YET("doMirrorPicture");
    (**obj).flags = savedFlags;

    if ((**obj).kind == kKindBC39) {
        const int x = (**obj).badMarkX, y = (**obj).badMarkY;
        if (code == 1 ? std::abs(y) > std::abs(x) : std::abs(x) > std::abs(y)) {
            (**obj).badMarkX = SInt16(-x);
            (**obj).badMarkY = SInt16(-y);
        }
    }
    const int a = (**obj).rollAngle;
    if (a != 0 && (**obj).rollRectFlag == 0 && (**obj).kind != kKindLBADM) {
        if (code == 1) addHalfTurn(obj);
        const int neg = -a;
        (**obj).rollAngle = SInt16(neg >= -180 && neg <= 180 ? neg : (a >= 181 ? 360 - a : -360 - a));
    }
    return true;
}

void turnCopyMask(OBJ** from, OBJ** to, short, UInt8) {
    if (!from || !to) return;
    Q7N_NOT_YET("turnCopyMask");
}

void turnCopyPoly(OBJ** from, OBJ** to, short, UInt8) {
    if (!from || !to) return;
    Q7N_NOT_YET("turnCopyPoly");
}

Boolean turnCopyPict(OBJ** from, OBJ** to, short) {
    if (!from || !to) return false;
    Q7N_NOT_YET("turnCopyPict");
    return false;
}
