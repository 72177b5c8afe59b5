// Object turns: the search-area margin turn; flips and turned copies wait for the rasterising of
// regions and pictures by the editing tools.
#include "model/turns/obj_turns.h"

#include "platform/system/not_yet.h"

void doRollAntenna(OBJ** obj) {
    if (!obj || (**obj).rollRectFlag != 0) return;
    UInt16 m = (**obj).searchMargins;
    if (m != 0) (**obj).searchMargins = UInt16((m >> 8) | (m << 8));
}

Boolean doMirrorObj(OBJ** obj, Rect, Rect, WindowPtr, short) {
    if (!obj) return true;
    Q7N_NOT_YET("doMirrorObj");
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
