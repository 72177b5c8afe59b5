// Object flips, and turned copies of a stamp's mask, polygon and pictures into an object.
#include "model/turns/obj_turns.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "imaging/fill/image_regions.h"
#include "imaging/filters/mirror.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/objects/store_hooks.h"
#include "model/objects/undo.h"
#include "model/turns/obj_rolls.h"
#include "model/turns/pict_marks_impl.h"
#include "model/turns/turn_geometry.h"
#include "model/turns/turn_hooks.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/rotation.h"
#include "platform/qd/marks.h"
#include "platform/qd/pictures.h"
#include "platform/services/machine_info.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace {

// Reflects every point after the first about the first (v for a non-zero code, h for 0).
void mirrorPoly(PolyHandle poly, long code) {
    if (!poly || !*poly) return;
    // The smaller of polySize and the real handle size limits the count, so an overstated size
    // does not lead past the block.
    const long bytes = std::min<long>((**poly).polySize, GetHandleSize(reinterpret_cast<Handle>(poly)));
    const long head = long(offsetof(MacPolygon, polyPoints));
    const long n = bytes > head ? (bytes - head) / long(sizeof(Point)) : 0;
    char* pts = reinterpret_cast<char*>(*poly) + head;
    Point first;
    if (n >= 2) std::memcpy(&first, pts, sizeof first);
    // The first point is the axis and stays put: with it at h = 10, a point at h = 14 goes to 6.
    // The whole polygon shifts, which doMirrorObj settles by mapping its box onto the new
    // rectangle.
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

// The low two bits of rollFlag count quarter turns modulo 4, so 1 becomes 3 and 3 becomes 1; the
// higher bits are kept.
void addHalfTurn(OBJ** obj) {
    const SInt16 f = (**obj).rollFlag;
    (**obj).rollFlag = SInt16((f & ~3) | ((f + 2) & 3));
}

} // namespace

void doRollAntenna(OBJ** obj) {
    if (!obj || (**obj).rollRectFlag != 0) return;
    UInt16 m = (**obj).searchMargins;
    // The cast drops what the left shift pushes past 16 bits: 0x0310 becomes 0x1003.
    if (m != 0) (**obj).searchMargins = UInt16((m >> 8) | (m << 8));
}

// The order matters: the polygon may correct newRect, the object's rectangle is stored from it,
// and the pictures are then made for that rectangle. A null window means the existing pictures are
// flipped, since there is nothing to capture them from.
Boolean doMirrorObj(OBJ** obj, Rect newRect, Rect oldRect, WindowPtr window, short code) {
    if (!obj) return true;
    // Put back whole once the pictures are done, so the lock bit set for a null window and the
    // bits cleared further down last no longer than that.
    const UInt32 savedFlags = (**obj).flags;
    if (!window) (**obj).flags |= kObjFlagStampPicLocked;
    if (!((**obj).flags & kObjFlagStampPicLocked)) disposePicHandle(obj);
    if (RgnHandle mask = q7n::obj::maskRgn(obj)) {
        // The mask keeps its offset inside the rectangle, mirrored along the flip axis.
        Rect b{};
        GetRegionBounds(mask, &b);
        Rect m = b;
        OffsetRect(&m, short(newRect.left - oldRect.left), short(newRect.top - oldRect.top));
        if (code == 1) {
            // The gap above the mask becomes the gap below it. In a rectangle 100 high, a mask 20
            // high at offset 10 moves by 100 - 20 - 2 * 10 = 60 to offset 70, which leaves 10
            // under it.
            const int off = b.top - oldRect.top;
            OffsetRect(&m, 0, short((newRect.bottom - newRect.top) - (b.bottom - b.top) - 2 * off));
        } else {
            const int off = b.left - oldRect.left;
            OffsetRect(&m, short((newRect.right - newRect.left) - (b.right - b.left) - 2 * off), 0);
        }
        // The flip makes a new region, so the old one is freed here and the field zeroed before
        // the result is looked at.
        RgnHandle flipped = doMirrorRgn(mask, code);
        DisposeRgn(mask);
        (**obj).maskRgn = 0;
        // A mask that could not be flipped, an empty one included, sets the kind to 0; the later
        // steps still run.
        if (!flipped) {
            (**obj).kind = 0;
        } else {
            (**obj).maskRgn = q7n::obj::toId(flipped);
            Rect from{};
            GetRegionBounds(flipped, &from);
            myMapRgn(flipped, &from, &m);
        }
    }

    if (PolyHandle p = q7n::obj::poly(obj)) {
        mirrorPoly(p, code);
        const Rect from = (**p).polyBBox;
        myMapPoly(p, &from, &newRect);
        // From here on newRect is the mapped polygon's own box, so the object's rectangle and
        // pictures follow the outline.
        newRect = (**p).polyBBox;
        if ((**obj).rollRectFlag != 0) {
            // Either flip reverses the angle, and adding 360 before the remainder keeps it from
            // going negative: 30 gives 330, and 200 gives 360 - 200 + 360 = 520, which is 160.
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
    if ((**obj).kind < 0) q7n::model::turnHooks().resizeMarker(obj);
    if (!window || ((**obj).flags & kObjFlagStampPicLocked))
        doMirrorPicture(obj, &newRect, code);
    else
        q7n::model::turnHooks().captureObject(window, obj);
    (**obj).flags = savedFlags;

    if ((**obj).kind == kKindBC39) {
        // Both parts change sign together when the offset lies mainly along the flip axis: for
        // code 1, (2, 10) becomes (-2, -10) while (10, 2) stays.
        const int x = (**obj).badMarkX, y = (**obj).badMarkY;
        if (code == 1 ? std::abs(y) > std::abs(x) : std::abs(x) > std::abs(y)) {
            (**obj).badMarkX = SInt16(-x);
            (**obj).badMarkY = SInt16(-y);
        }
    }
    const int a = (**obj).rollAngle;
    if (a != 0 && (**obj).rollRectFlag == 0 && (**obj).kind != kKindLBADM) {
        // A top-to-bottom flip equals a left-to-right one followed by a half turn, hence the extra
        // two quarters.
        if (code == 1) addHalfTurn(obj);
        // The negated angle is kept within -180 to 180: 270 gives 360 - 270 = 90, and -270 gives
        // -360 + 270 = -90.
        const int neg = -a;
        (**obj).rollAngle = SInt16(neg >= -180 && neg <= 180 ? neg : (a >= 181 ? 360 - a : -360 - a));
    }
    return true;
}

// Paints the region black on white in a world of its own bounds, reverses the pixels and traces
// what is not white. The region passed in is untouched; the caller owns the new one.
RgnHandle doMirrorRgn(RgnHandle region, short code) {
    if (!region) return nullptr;
    Rect b{};
    GetRegionBounds(region, &b);
    if (b.right <= b.left || b.bottom <= b.top) return nullptr;
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, getDepth(), &b, nullptr, nullptr, 0) != noErr || !w) return nullptr;
    {
        const q7n::qd::SavedGWorld saved(w);
        EraseRect(&b);
        ForeColor(blackColor);
        PaintRgn(region);
    }
    PixMapHandle pm = GetGWorldPixMap(w);
    if (code == 1)
        reversVertical(pm, &b);
    else
        reversHorizontal(pm, &b);
    RgnHandle out = myBitMapToRegion(pm, b, kRgnSelectNotWhite);
    DisposeGWorld(w);
    return out;
}

RgnHandle doMirrorRgn_(RgnHandle region, short code) {
    return doMirrorRgn(region, code);
}

Boolean doMirrorPicture(OBJ** obj, const Rect* r, short code) {
    if (!obj || !r || (**obj).picNum <= 0) return false;
    // An object that borrows its stamp's pictures gets copies of them first, so that it has
    // pictures of its own to flip.
    if (!q7n::obj::picSlot(obj, 0)) {
        auto& store = q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get();
        for (int i = 0; i < (**obj).picNum && i < q7n::obj::picSlotCapacity(obj); ++i) {
            q7n::obj::setPicSlotId(obj, i, 0);
            Handle copy = reinterpret_cast<Handle>(store.getCopyObjPic(obj, short(i)));
            // The slot is filled only after HandToHand has duplicated the handle. A failed copy
            // leaves it empty, so KillPicture below cannot free a picture that still belongs to
            // the stamp.
            if (copy && HandToHand(&copy) == noErr) q7n::obj::setPicSlotId(obj, i, q7n::HandleToId(copy));
        }
    }
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, getDepth(), r, nullptr, nullptr, 0) != noErr || !w) return false;
    PixMapHandle pm = GetGWorldPixMap(w);
    const q7n::qd::SavedGWorld saved;
    Boolean ok = true;
    for (int i = 0; i < (**obj).picNum; ++i) {
        PicHandle pic = q7n::obj::picSlot(obj, i);
        if (!pic) continue;
        {
            const q7n::qd::SavedGWorld drawing(w);
            EraseRect(r);
            DrawPicture(pic, r);
        }
        Rect area = *r;
        if (code == 1)
            reversVertical(pm, &area);
        else
            reversHorizontal(pm, &area);
        PicHandle flipped = getWorldPicture(w, *r);
        if (!flipped) {
            // The slot keeps its old picture rather than losing it.
            ok = false;
            continue;
        }
        // The marks are read from the old picture's bytes, so this has to come before it is
        // killed.
        q7n::turns::pictCarryMarks(pic, flipped);
        KillPicture(pic);
        q7n::obj::setPicSlot(obj, i, flipped);
    }
    DisposeGWorld(w);
    return ok;
}

namespace {

// Landscape 1, portrait -1, square 0.
int tcShape(const Rect& r) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    return w > h ? 1 : (h > w ? -1 : 0);
}

// The target is not square and has the source's orientation.
bool tcAgrees(OBJ** from, OBJ** to) {
    const int t = tcShape((**to).rect);
    return t != 0 && t == tcShape((**from).rect);
}

bool tcSquare(OBJ** to) {
    return tcShape((**to).rect) == 0;
}

} // namespace

// The shapes decide how many quarters are really turned. A target lying the same way as the source
// gets no quarter turn even when 90 or 270 is asked for; one lying the other way gets a quarter
// even at 0. A square target follows the requested angle.
void turnCopyMask(OBJ** from, OBJ** to, short codeOrAngle, UInt8) {
    if (!from || !to) return;
    if (RgnHandle old = q7n::obj::maskRgn(to)) DisposeRgn(old);
    (**to).maskRgn = 0;
    const int a = normalizeTurnAngle(codeOrAngle);
    RgnHandle src = q7n::obj::maskRgn(from);
    const bool agrees = tcAgrees(from, to), square = tcSquare(to);
    RgnHandle region = nullptr;
    long applied = 0;
    auto copy = [&] {
        RgnHandle c = src ? NewRgn() : nullptr;
        if (c) CopyRgn(src, c);
        return c;
    };
    switch (a) {
    case 0:
        if (!square && !agrees) {
            region = doRollRgn(src, -90);
            applied = -90;
        } else {
            region = copy();
        }
        break;
    case 90:
        if (!square && agrees) {
            region = copy();
        } else {
            region = doRollRgn(src, 90);
            applied = 90;
        }
        break;
    case 180: {
        region = doRollRgn(src, 90);
        applied = 90;
        // When the target lies the other way, one quarter already gives its orientation and the
        // second is left out. The intermediate region is freed even if the second turn fails.
        if (region && (square || agrees)) {
            RgnHandle twice = doRollRgn(region, 90);
            DisposeRgn(region);
            region = twice;
            applied = 180;
        }
        break;
    }
    case 270:
        if (!square && agrees) {
            region = copy();
        } else {
            region = doRollRgn(src, -90);
            applied = 270;
        }
        break;
    default:
        break;
    }
    // A missing mask, a failed turn and an angle that is no multiple of 90 all end here, with the
    // target's old mask already gone.
    if (!region) {
        (**to).kind = 0;
        return;
    }
    Rect m = (**to).rect;
    getMapRect(from, applied, &m);
    (**to).maskRgn = q7n::obj::toId(region);
    Rect b{};
    GetRegionBounds(region, &b);
    myMapRgn(region, &b, &m);
    // A right or bottom edge one pixel off the target's is snapped onto it: 99 against 100 becomes
    // 100, while 98 stays. Other shapes are left alone, as RectRgn would replace them with a box.
    if (IsRegionRectangular(region)) {
        GetRegionBounds(region, &b);
        const Rect t = (**to).rect;
        if (std::abs(b.right - t.right) == 1) b.right = t.right;
        if (std::abs(b.bottom - t.bottom) == 1) b.bottom = t.bottom;
        RectRgn(region, &b);
    }
}

// Follows the shape rule of turnCopyMask. The target's old polygon is disposed first, so a missing
// source polygon, another angle or no memory leaves the target with none.
void turnCopyPoly(OBJ** from, OBJ** to, short codeOrAngle, UInt8) {
    if (!from || !to) return;
    disposePolyHandle(to);
    const int a = normalizeTurnAngle(codeOrAngle);
    PolyHandle src = q7n::obj::poly(from);
    if (!src || (a != 0 && a != 90 && a != 180 && a != 270)) return;
    const long bytes = std::min<long>((**src).polySize, GetHandleSize(reinterpret_cast<Handle>(src)));
    Handle h = NewHandle(bytes);
    if (!h) return;
    std::memcpy(*h, *src, std::size_t(bytes));
    auto* p = reinterpret_cast<PolyHandle>(h);
    (**to).poly = q7n::obj::toId(p);
    const bool agrees = tcAgrees(from, to), square = tcSquare(to);
    // rollPoly turns clockwise for a positive angle, so a counter-clockwise 90 is passed as -90
    // and 270 as 90.
    switch (a) {
    case 0:
        if (!square && !agrees) rollPoly(p, -90, nullptr);
        break;
    case 90:
        if (square || !agrees) rollPoly(p, -90, nullptr);
        break;
    case 180:
        rollPoly(p, (square || agrees) ? 180 : 90, nullptr);
        break;
    default:
        if (square || !agrees) rollPoly(p, 90, nullptr);
        break;
    }
    Rect m = (**to).rect;
    getMapRect(from, a == 90 ? 1 : a == 180 ? 2 : a == 270 ? 3 : 0, &m);
    const Rect box = (**p).polyBBox;
    myMapPoly(p, &box, &m);
}

Boolean turnCopyPict(OBJ** from, OBJ** to, short codeOrAngle) {
    if (!from || !to) return false;
    disposePicHandle(to);
    const bool agrees = tcAgrees(from, to), square = tcSquare(to);
    const Rect src = (**from).rect, dst = (**to).rect;
    int a;
    if (codeOrAngle == 0) {
        a = 0;
    } else if (codeOrAngle == 1 || codeOrAngle == -3 || codeOrAngle == 90 || codeOrAngle == -270) {
        a = 90;
    } else if (codeOrAngle == 2 || codeOrAngle == -2 || codeOrAngle == 180 || codeOrAngle == -180) {
        a = 180;
    } else if (codeOrAngle == 3 || codeOrAngle == -1 || codeOrAngle == 270 || codeOrAngle == -90) {
        a = 270;
    } else {
        return true;
    }
    Boolean result = dupPicture(from, to);
    switch (a) {
    case 0:
        if (!square && !agrees) result = doRollPicture(to, &src, &dst, -90);
        break;
    case 90:
        if (square || !agrees) result = doRollPicture(to, &src, &dst, 90);
        break;
    case 180:
        // Flipping along both axes makes the half turn. If the shapes disagree, a quarter turn
        // comes first so that the pictures already fit dst when flipped.
        if (!square && !agrees) result = doRollPicture(to, &src, &dst, 90);
        result = doMirrorPicture(to, &dst, 0);
        result = doMirrorPicture(to, &dst, 1);
        break;
    default:
        if (square || !agrees) result = doRollPicture(to, &src, &dst, -90);
        break;
    }
    return result;
}

Boolean doMirrorObj(WindowPtr window, short code) {
    auto& hooks = q7n::model::turnHooks();
    // With Shift held the pictures are flipped with the objects: no window to capture through.
    WindowPtr through = q7n::model::plainShiftKeyDown() ? nullptr : window;
    clearUndo(nullptr);
    Rect all{};
    const std::vector<OBJ**> list = hooks.selectionList(&all);
    if (list.empty()) return false;
    const Point c = Rect2Center(&all);
    for (OBJ** o : list) {
        const Rect old = (**o).rect;
        Rect n = old;
        if (code == 1) {
            // Reflection exchanges the edges: about a centre of 50, top 20 and bottom 40 become 80
            // and 60, and the swaps below order them as 60 and 80.
            n.top = short(2 * c.v - old.top);
            n.bottom = short(2 * c.v - old.bottom);
        } else {
            n.left = short(2 * c.h - old.left);
            n.right = short(2 * c.h - old.right);
        }
        if (n.left > n.right) std::swap(n.left, n.right);
        if (n.top > n.bottom) std::swap(n.top, n.bottom);
        ::disposeExpHandle(o);
        // The undo copy must be taken before the flip to hold the old state. If one fails, doUnDo
        // brings back the objects this loop has already flipped, and the undo list is emptied.
        if (!makeClone(o)) {
            doUnDo();
            clearUndo(nullptr);
            return false;
        }
        doMirrorObj(o, n, old, through, code);
    }
    return true;
}
