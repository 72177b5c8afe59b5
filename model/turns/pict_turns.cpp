// Turning pictures and regions through offscreen worlds.
#include "model/turns/pict_turns.h"

#include "imaging/fill/image_regions.h"
#include "imaging/iutil/rotation.h"
#include "model/turns/pict_marks_impl.h"
#include "model/turns/pix_turns.h"
#include "model/turns/turn_geometry.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/pictures.h"
#include "platform/services/machine_info.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace {

// Turns pictures and regions by way of pixels: the source is drawn into an offscreen world, the
// pixels are turned, and the result is recorded as a new picture or traced as a new region. The
// two helpers make the source worlds, and saved ports are restored on the way out. RollPicture,
// turnPict90 and RollRgn return handles that the caller must dispose of, while DrawPictureInAngle
// kills its turned picture itself.
GWorldPtr ptNewWorld(short depth, const Rect& bounds) {
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, depth, &bounds, nullptr, nullptr, 0) != noErr) return nullptr;
    return w;
}

// A world of the working depth with the picture drawn at r, or null.
GWorldPtr ptDrawn(PicHandle picture, const Rect& bounds, const Rect& r) {
    GWorldPtr w = ptNewWorld(getDepth(), bounds);
    if (!w) return nullptr;
    q7n::qd::SavedGWorld keep;
    SetGWorld(w, nullptr);
    EraseRect(&bounds);
    DrawPicture(picture, &r);
    return w;
}

} // namespace

PicHandle RollPicture(PicHandle picture, short degrees) {
    if (!picture) return nullptr;
    const int a = normalizeTurnAngle(degrees);
    if (a == 0) {
        Handle h = reinterpret_cast<Handle>(picture);
        return HandToHand(&h) == noErr ? reinterpret_cast<PicHandle>(h) : nullptr;
    }
    q7n::qd::SavedGWorld keep;
    Rect f{};
    QDGetPictureBounds(picture, &f);
    GWorldPtr w = ptDrawn(picture, f, f);
    if (!w) return nullptr;
    // After a successful turn doRollWorld has already disposed w, so from then on only the
    // returned world may be used.
    GWorldPtr turned = doRollWorld(w, short(a));
    if (!turned) {
        // The first world stays with us when the turn fails: it is freed here.
        DisposeGWorld(w);
        return nullptr;
    }
    Rect b{};
    GetPortBounds(turned, &b);
    PicHandle out = getWorldPicture(turned, b);
    DisposeGWorld(turned);
    if (out) q7n::turns::pictCarryMarks(picture, out);
    return out;
}

PicHandle turnPict90(PicHandle picture, UInt8 ccw) {
    if (!picture) return nullptr;
    q7n::qd::SavedGWorld keep;
    Rect f{};
    QDGetPictureBounds(picture, &f);
    Rect r = f;
    // The target rectangle must have the picture's sides exchanged, which turning it by 90 about
    // its own centre gives.
    fRollRect((f.left + f.right) * 0.5, (f.top + f.bottom) * 0.5, 90, &r);
    GWorldPtr w1 = ptDrawn(picture, f, f);
    if (!w1) return nullptr;
    GWorldPtr w2 = ptNewWorld(getDepth(), r);
    if (!w2) {
        DisposeGWorld(w1);
        return nullptr;
    }
    if (ccw)
        turnCCW90Pix(GetGWorldPixMap(w1), GetGWorldPixMap(w2), &f, &r);
    else
        turnCW90Pix(GetGWorldPixMap(w1), GetGWorldPixMap(w2), &f, &r);
    PicHandle out = getWorldPicture(w2, r);
    DisposeGWorld(w1);
    DisposeGWorld(w2);
    return out;
}

RgnHandle RollRgn(RgnHandle region, float degrees) {
    if (!region) return nullptr;
    Rect b{};
    GetRegionBounds(region, &b);
    if (b.right <= b.left || b.bottom <= b.top) return nullptr;
    if (degrees == 0.0f) {
        RgnHandle copy = NewRgn();
        if (copy) CopyRgn(region, copy);
        return copy;
    }
    Rect r = b;
    EnoughRect(&r, 3);
    // An even side is made odd, 40 becoming 41, so that there is a single middle pixel to turn
    // about.
    if ((r.right - r.left) % 2 == 0) r.right = short(r.right + 1);
    if ((r.bottom - r.top) % 2 == 0) r.bottom = short(r.bottom + 1);
    GWorldPtr w = ptNewWorld(32, r);
    if (!w) return nullptr;
    {
        q7n::qd::SavedGWorld keep;
        SetGWorld(w, nullptr);
        EraseRect(&r);
        ForeColor(blackColor);
        PaintRgn(region);
    }
    GWorldPtr turned = rotationGWorld(w, &r, degrees, 255, 255, 255, 255);
    DisposeGWorld(w);
    if (!turned) return nullptr;
    // Tracing over r, where the region was painted, keeps the result in the region's own
    // coordinates.
    RgnHandle out = myBitMapToRegion(GetGWorldPixMap(turned), r, kRgnSelectDark);
    DisposeGWorld(turned);
    return out;
}

Rect DrawPictureInAngle(PicHandle picture, Rect fit, Rect place, short degrees) {
    if (!picture) return place;
    Rect f{};
    QDGetPictureBounds(picture, &f);
    // Without a turn the picture is drawn directly, fitted into fit, and place plays no part.
    if (degrees == 0) {
        shutUpRect(&fit, &f);
        DrawPicture(picture, &f);
        return f;
    }
    arrangeRect(&f, &place, &f);
    Rect w = f;
    // The world reaches past the picture by its gap to place's right and bottom edges plus one
    // pixel: with right edges at 60 and 100 it grows by 41 on both left and right, giving the
    // turned corners room.
    const int gh = place.right - f.right, gv = place.bottom - f.bottom;
    InsetRect(&w, short(-(gh > 0 ? gh : 0) - 1), short(-(gv > 0 ? gv : 0) - 1));
    PicHandle turned = nullptr;
    {
        GWorldPtr world = ptDrawn(picture, w, f);
        if (!world) return place;
        rollPicture(world, &place, degrees);
        turned = GWorld2PicHandle(world, &place);
        DisposeGWorld(world);
    }
    if (!turned) return place;
    Rect shown = place;
    shutUpRect(&fit, &shown);
    // ptDrawn restored the caller's port when it returned, so this draws there and not in the
    // world.
    DrawPicture(turned, &shown);
    KillPicture(turned);
    return shown;
}
