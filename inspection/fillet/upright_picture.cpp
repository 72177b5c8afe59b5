/*
 * Makes an object's picture world, taking the turned drawing only when the roll flag is set and
 * the angle is nonzero.
 */
#include "inspection/fillet/upright_picture.h"

#include "imaging/pixels/picture_worlds.h"
#include "model/turns/pict_turns.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

GWorldPtr drawnPicture(OBJ** obj, PicHandle h, const Rect& bounds, short depth) {
    if ((**obj).rollRectFlag == 0 || (**obj).rollAngle == 0) return GetPictureWorld(h, bounds, depth);
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, depth, &bounds, nullptr, nullptr, 0) != noErr) return nullptr;
    // The drawing call names no world, so w must be current before it; the caller then owns w.
    const q7n::qd::SavedGWorld saved(w);
    DrawPictureInAngle(h, bounds, bounds, (**obj).rollAngle);
    return w;
}
