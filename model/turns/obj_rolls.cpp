// Turning one object about a point.
#include "model/turns/obj_rolls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "imaging/fill/image_regions.h"
#include "imaging/filters/mirror.h"
#include "imaging/iutil/rotation.h"
#include "imaging/labelling/bump_objects.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/tasks/world_copies.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/undo.h"
#include "model/turns/obj_turns.h"
#include "model/turns/pict_marks_impl.h"
#include "model/turns/pix_turns.h"
#include "model/turns/turn_geometry.h"
#include "model/turns/turn_hooks.h"
#include "platform/base/not_yet.h"
#include "platform/base/pascal_strings.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/marks.h"
#include "platform/qd/pictures.h"
#include "platform/services/machine_info.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace {

constexpr UInt32 orKeepPictures = 0x40000; // turn the own pictures instead of capturing anew
constexpr UInt32 orSelected = 0x4;

bool orQuarter(long a) {
    return a == 90 || a == 270 || a == -90 || a == -270;
}

// Two erased worlds at the working depth; false (none kept) when either cannot be made.
bool orWorlds(const Rect& a, const Rect& b, GWorldPtr* wa, GWorldPtr* wb) {
    *wa = *wb = nullptr;
    const short depth = getDepth();
    if (NewGWorld(wa, depth, &a, nullptr, nullptr, 0) != noErr || !*wa) return false;
    if (NewGWorld(wb, depth, &b, nullptr, nullptr, 0) != noErr || !*wb) {
        DisposeGWorld(*wa);
        *wa = nullptr;
        return false;
    }
    return true;
}

// Turns the pixels of a's rect into b's rect by a quarter or half turn (or copies them).
void orTurnPixels(GWorldPtr wa, const Rect& ra, GWorldPtr wb, const Rect& rb, long a) {
    PixMapHandle pa = GetGWorldPixMap(wa), pb = GetGWorldPixMap(wb);
    if (a == 90) {
        turnCCW90Pix(pa, pb, &ra, &rb);
    } else if (a == 270 || a == -90) {
        turnCW90Pix(pa, pb, &ra, &rb);
    } else {
        myCopyBits(pa, pb, &ra, &rb, srcCopy, nullptr);
        if (a == 180 || a == -180) {
            Rect r = rb;
            reversHorizontal(pb, &r);
            reversVertical(pb, &r);
        }
    }
}

bool orWithin(const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Each picture redrawn scaled into a painted 32-bit world of r and replaced by that world's
// picture, keeping its marks. false when the world or a picture cannot be made (the pictures
// done so far stay redrawn).
bool orRefitPictures(OBJ** obj, const Rect& r) {
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &r, nullptr, nullptr, 0) != noErr || !world) return false;
    const q7n::qd::SavedGWorld saved;
    bool ok = true;
    for (int i = 0; i < (**obj).picNum && ok; ++i) {
        PicHandle pic = q7n::obj::picSlot(obj, i);
        if (!pic) continue;
        {
            const q7n::qd::SavedGWorld drawing(world);
            PaintRect(&r);
            DrawPicture(pic, &r);
        }
        PicHandle fitted = getWorldPicture(world, r);
        if (!fitted) {
            ok = false;
            break;
        }
        q7n::turns::pictCarryMarks(pic, fitted);
        KillPicture(pic);
        q7n::obj::setPicSlot(obj, i, fitted);
    }
    DisposeGWorld(world);
    return ok;
}

} // namespace

UInt8 unCaptureNeed = 0;

void exactRectCentre(const Rect& r, float* cx, float* cy) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    *cx = float((r.left + r.right) * 0.5 + (w % 2 == 0 ? 0.5 : 0.0));
    *cy = float((r.top + r.bottom) * 0.5 + (h % 2 == 0 ? 0.5 : 0.0));
}

RgnHandle paintedRollRgn(RgnHandle region, long degrees) {
    if (!region) return nullptr;
    const long a = normalizeTurnAngle(int(degrees));
    Rect b{};
    GetRegionBounds(region, &b);
    if (b.right <= b.left || b.bottom <= b.top) return nullptr;
    if (a == 0) {
        RgnHandle copy = NewRgn();
        if (copy) CopyRgn(region, copy);
        return copy;
    }
    Rect t = b;
    if (orQuarter(a))
        t = Rect{b.top, b.left, short(b.top + (b.right - b.left)), short(b.left + (b.bottom - b.top))};
    arrangeRect(&t, &b, &t);
    GWorldPtr wa = nullptr, wb = nullptr;
    if (!orWorlds(b, t, &wa, &wb)) return nullptr;
    {
        const q7n::qd::SavedGWorld saved;
        SetGWorld(wb, nullptr);
        EraseRect(&t);
        SetGWorld(wa, nullptr);
        EraseRect(&b);
        ForeColor(blackColor);
        PaintRgn(region);
    }
    if (a % 90 == 0) {
        orTurnPixels(wa, b, wb, t, a);
    } else if (GWorldPtr turned = rotationGWorld(wa, &b, float(a))) {
        DisposeGWorld(wb);
        wb = turned;
    }
    RgnHandle out = myBitMapToRegion(GetGWorldPixMap(wb), t, kRgnSelectNotWhite);
    DisposeGWorld(wa);
    DisposeGWorld(wb);
    return out;
}

namespace {

// The largest region the span turn makes itself: the painted turn refuses regions past its
// bitmap record limit, and any region up to this size stays well inside it.
constexpr long orSpanTurnMaxBytes = 30000;
// Coordinates the span turn keeps to, clear of the scan-line end mark and of the cut at its edge.
constexpr int orSpanTurnLimit = 32000;
// Scratch bytes kept between turns: masks of pack children are far smaller.
constexpr std::size_t orSpanScratchKeep = std::size_t(1) << 20;

bool orInsideLimit(const Rect& r) {
    return r.left > -orSpanTurnLimit && r.top > -orSpanTurnLimit && r.right < orSpanTurnLimit &&
           r.bottom < orSpanTurnLimit;
}

// Scratch of the span turn, kept per thread: a pack's instances are turned one after another
// during a program load, and each would otherwise allocate the same buffers again.
struct OrSpanScratch {
    std::vector<UInt8> grid;
    std::vector<std::pair<short, std::vector<q7n::rgn::Span>>> rows;
};

// The region of b turned by a (90, 180 or 270 / -90) into t, from its pixels directly, with the
// pixel mapping of the painted turn's quarter and half turns. Null where only the painted turn
// can answer exactly (a depth it does not turn, coordinates near the limits, a large result).
RgnHandle orSpanTurn(RgnHandle region, const Rect& b, const Rect& t, long a) {
    const short depth = getDepth();
    if (depth != 8 && depth != 16 && depth != 32) return nullptr;
    if (!orInsideLimit(b) || !orInsideLimit(t)) return nullptr;
    const int w = b.right - b.left, h = b.bottom - b.top;
    thread_local OrSpanScratch scratch;
    std::vector<UInt8>& grid = scratch.grid;
    grid.assign(std::size_t(w) * std::size_t(h), 0);
    q7n::rgn::forEachRow(region, [&](short v, std::span<const q7n::rgn::Span> spans) {
        if (v < b.top || v >= b.bottom) return;
        UInt8* row = grid.data() + std::size_t(v - b.top) * std::size_t(w);
        for (const q7n::rgn::Span& s : spans) {
            const int h0 = std::max<int>(s.h0, b.left), h1 = std::min<int>(s.h1, b.right);
            if (h0 < h1) std::memset(row + (h0 - b.left), 1, std::size_t(h1 - h0));
        }
    });
    // Target pixel (x, y), relative to t, takes the source pixel the painted turn puts there.
    const bool half = a == 180 || a == -180;
    const int tw = half ? w : h, th = half ? h : w;
    auto source = [&](int x, int y) -> UInt8 {
        int sx, sy;
        if (half) {
            sx = w - 1 - x;
            sy = h - 1 - y;
        } else if (a == 90) {
            sx = w - 1 - y;
            sy = x;
        } else {
            sx = y;
            sy = h - 1 - x;
        }
        return grid[std::size_t(sy) * std::size_t(w) + std::size_t(sx)];
    };
    auto& rows = scratch.rows;
    std::size_t used = 0;
    for (int y = 0; y < th; ++y) {
        if (used == rows.size()) rows.emplace_back();
        std::vector<q7n::rgn::Span>& spans = rows[used].second;
        spans.clear();
        int x = 0;
        while (x < tw) {
            while (x < tw && !source(x, y)) ++x;
            if (x == tw) break;
            const int x0 = x;
            while (x < tw && source(x, y)) ++x;
            spans.push_back({short(t.left + x0), short(t.left + x)});
        }
        if (spans.empty()) continue;
        rows[used].first = short(t.top + y);
        ++used;
    }
    RgnHandle out = NewRgn();
    if (out && (q7n::rgn::setFromRows(out, std::span(rows.data(), used)) != noErr ||
                GetHandleSize(reinterpret_cast<Handle>(out)) > orSpanTurnMaxBytes)) {
        DisposeRgn(out);
        out = nullptr;
    }
    // The scratch of an unusually large mask is not kept for the rest of the thread's life.
    if (grid.capacity() > orSpanScratchKeep) std::vector<UInt8>().swap(grid);
    if (rows.size() > orSpanScratchKeep / 256) decltype(scratch.rows)().swap(rows);
    return out;
}

} // namespace

RgnHandle doRollRgn(RgnHandle region, long degrees) {
    if (!region) return nullptr;
    const long a = normalizeTurnAngle(int(degrees));
    Rect b{};
    GetRegionBounds(region, &b);
    if (b.right <= b.left || b.bottom <= b.top) return nullptr;
    if (a == 90 || a == 180 || a == 270 || a == -90 || a == -180) {
        // Quarter and half turns move whole pixels: they are taken on the region's spans, with
        // the same pixels as painting the region into a world and turning that.
        Rect t = b;
        if (orQuarter(a))
            t = Rect{b.top, b.left, short(b.top + (b.right - b.left)), short(b.left + (b.bottom - b.top))};
        arrangeRect(&t, &b, &t);
        if (RgnHandle turned = orSpanTurn(region, b, t, a)) return turned;
    }
    return paintedRollRgn(region, degrees);
}

void getMapRect(OBJ** obj, long codeOrAngle, Rect* m) {
    if (!obj || !m) return;
    int e;
    switch (codeOrAngle) {
    case 0:
        e = 0;
        break;
    case 1:
        e = -90;
        break;
    case 2:
    case -2:
        e = 180;
        break;
    case 3:
    case -1:
        e = 90;
        break;
    case -3:
        e = -90;
        break;
    default:
        e = normalizeTurnAngle(int(codeOrAngle));
        if (e == 90)
            e = 270;
        else if (e == 270)
            e = 90;
        break;
    }
    Rect r1 = (**obj).rect, r2 = r1;
    if (PolyHandle p = q7n::obj::poly(obj)) r2 = (**p).polyBBox;
    if (RgnHandle mask = q7n::obj::maskRgn(obj)) GetRegionBounds(mask, &r2);
    const double cx = (r1.left + r1.right) * 0.5, cy = (r1.top + r1.bottom) * 0.5;
    rollRect(cx, cy, short(e), &r1);
    rollRect(cx, cy, short(e), &r2);
    MapRect(&r2, &r1, m);
    *m = r2;
}

void rollBadMarkOffset(OBJ** obj, short degrees) {
    if (!obj || degrees == 0) return;
    long x = (**obj).badMarkX, y = (**obj).badMarkY;
    rollPoint2(0, 0, degrees, &x, &y);
    (**obj).badMarkX = SInt16(x);
    (**obj).badMarkY = SInt16(y);
}

void doRollObjOne(OBJ** obj, short degrees, double cx, double cy) {
    if (!obj) return;
    const Rect old = (**obj).rect;
    float ex = 0, ey = 0;
    exactRectCentre(old, &ex, &ey);
    if ((**obj).exactCentreX == 0.0f) (**obj).exactCentreX = ex;
    if ((**obj).exactCentreY == 0.0f) (**obj).exactCentreY = ey;
    const int a = normalizeTurnAngle(degrees);
    if (!((**obj).flags & orKeepPictures)) disposePicHandle(obj);

    Rect r = old;
    fRollRect(cx, cy, short(-a), &r);
    float rx = 0, ry = 0;
    exactRectCentre(r, &rx, &ry);
    const int dx = int(std::trunc((**obj).exactCentreX - rx)),
              dy = int(std::trunc((**obj).exactCentreY - ry));
    if (dx != 0 || dy != 0) {
        // Small drifts snap back onto the stored centre; a real move takes the new centre.
        const int tol = (**obj).kind == kKindPACK ? 2 : 1;
        if (std::abs(dx) <= tol && std::abs(dy) <= tol) {
            OffsetRect(&r, short(dx), short(dy));
        } else {
            (**obj).exactCentreX = ex;
            (**obj).exactCentreY = ey;
        }
    }

    if (RgnHandle mask = q7n::obj::maskRgn(obj)) {
        RgnHandle turned = doRollRgn(mask, a);
        if (!turned) {
            DisposeRgn(mask);
            (**obj).maskRgn = 0;
            (**obj).kind = 0;
        } else {
            const long k = a == 90 ? 1 : (a == 180 || a == -180) ? 2 : (a == 270 || a == -90) ? 3 : 0;
            Rect m = r;
            getMapRect(obj, k, &m);
            DisposeRgn(mask);
            (**obj).maskRgn = q7n::obj::toId(turned);
            Rect from{};
            GetRegionBounds(turned, &from);
            myMapRgn(turned, &from, &m);
            if (IsRegionRectangular(turned)) {
                Rect nb{};
                GetRegionBounds(turned, &nb);
                if (std::abs(nb.right - r.right) == 1) nb.right = r.right;
                if (std::abs(nb.bottom - r.bottom) == 1) nb.bottom = r.bottom;
                RectRgn(turned, &nb);
            }
        }
    }

    if (PolyHandle p = q7n::obj::poly(obj)) {
        const bool rolled = (**obj).rollRectFlag != 0;
        if (rolled) {
            Rect upright = (**obj).rect2;
            rectPoly(p, &upright);
            const int turnBy = (**obj).rollAngle + a;
            (**obj).rollAngle = SInt16(turnBy % 360);
            rollPoly(p, turnBy, nullptr);
        } else {
            rollPoly(p, 360 - a, nullptr);
        }
        const Rect from = (**p).polyBBox;
        myMapPoly(p, &from, &r);
        if (rolled) {
            Rect upright = (**obj).rect2;
            centerRectRect(&r, &upright);
            (**obj).rect2 = upright;
        }
    }

    (**obj).rect = r;
    (**obj).flags &= ~UInt32(0x17F);
    (**obj).inspected = 0;
    if ((**obj).kind == kKindBC39) rollBadMarkOffset(obj, short(a));
    if ((**obj).kind == kKindHISTs) q7n::model::turnHooks().TurnHistDeFrame(obj, float(a));
}

Boolean doRollObj(OBJ** obj, short degrees, double cx, double cy) {
    if (!obj) return true;
    int a = degrees;
    if (a >= 361) a %= 360;
    if (a < 0) a = a % 360 + (a % 360 < 0 ? 360 : 0);
    if (a == 0 || a == 360) return true;
    if (a == 270) a = -90;
    const Rect old = (**obj).rect;
    doRollObjOne(obj, short(a), cx, cy);
    (**obj).flags |= orSelected;
    if ((**obj).stampNo != 0) {
        const int f = UInt16((**obj).rollFlag);
        int q = f & 0x7FFF;
        int top = f & 0x8000;
        if (a == 180)
            q = (q + 2) % 4;
        else if (a == 90)
            q -= 1;
        else if (a == -90)
            q += 1;
        if (q > 3) q = 0;
        if (q < 0) q += 4;
        if (a == 90 || a == -90) top ^= 0x8000;
        (**obj).rollFlag = SInt16(UInt16(top | q));
    }
    if (a == 90 || a == -90) {
        const UInt16 m = (**obj).searchMargins;
        if (m != 0 && (**obj).rollRectFlag == 0) (**obj).searchMargins = UInt16((m >> 8) | (m << 8));
    }
    if ((**obj).kind < 0) q7n::model::turnHooks().resizeMarker(obj);
    if ((**obj).flags & orKeepPictures) {
        const Rect now = (**obj).rect;
        return doRollPicture(obj, &old, &now, short(a));
    }
    return true;
}

Boolean checkEqualRect(const Rect* oldRect, Rect* newRect, short degrees, UInt8 alert) {
    const int ow = oldRect->right - oldRect->left, oh = oldRect->bottom - oldRect->top;
    Rect t = *newRect;
    if (degrees == 90 || degrees == 270 || degrees == -90) {
        t.right = short(t.left + oh);
        t.bottom = short(t.top + ow);
    }
    arrangeRect(&t, newRect, &t);
    if (EqualRect(&t, newRect)) return true;
    const int nw = newRect->right - newRect->left, nh = newRect->bottom - newRect->top;
    const int tw = t.right - t.left, th = t.bottom - t.top;
    if (tw - nw > 2 || th - nh > 2) {
        if (alert) doStopAlert2(q7n::PascalString("Can't copy picture\r Not equal rectangle").p());
        return false;
    }
    newRect->right = short(newRect->left + tw);
    newRect->bottom = short(newRect->top + th);
    return true;
}

Boolean doRollPicture(OBJ** obj, const Rect* oldRect, const Rect* newRect, short degrees) {
    if (!obj || degrees == 0 || (**obj).picNum <= 0 || !q7n::obj::picSlot(obj, 0)) return true;
    Rect target = *newRect;
    // The pictures are turned out of `source`: the old rectangle, or, when the new rectangle is
    // too far from the turned old one to be fitted to it, the new rectangle turned back, into
    // which the pictures are first redrawn so that their turn lands exactly on the new one.
    Rect source = *oldRect;
    if (!checkEqualRect(oldRect, &target, degrees, 0)) {
        const short w = short(target.right - target.left), h = short(target.bottom - target.top);
        source = orQuarter(degrees) ? Rect{0, 0, w, h} : Rect{0, 0, h, w};
        if (!orRefitPictures(obj, source)) return false;
    }
    GWorldPtr wa = nullptr, wb = nullptr;
    if (!orWorlds(source, target, &wa, &wb)) return false;
    const q7n::qd::SavedGWorld saved;
    Boolean ok = true;
    for (int i = 0; i < (**obj).picNum && ok; ++i) {
        PicHandle pic = q7n::obj::picSlot(obj, i);
        if (!pic) continue;
        {
            const q7n::qd::SavedGWorld drawing(wa);
            DrawPicture(pic, &source);
        }
        orTurnPixels(wa, source, wb, target, degrees);
        PicHandle turned = getWorldPicture(wb, target);
        if (!turned) {
            doStopAlert2(q7n::PascalString("OpenPicture Memory Error").p());
            ok = false;
            break;
        }
        Rect frame{};
        QDGetPictureBounds(turned, &frame);
        if (!EqualRect(&frame, &target)) {
            KillPicture(turned);
            doStopAlert2(q7n::PascalString("OpenPicture Rect Error").p());
            ok = false;
            break;
        }
        q7n::turns::pictCarryMarks(pic, turned);
        KillPicture(pic);
        q7n::obj::setPicSlot(obj, i, turned);
    }
    DisposeGWorld(wa);
    DisposeGWorld(wb);
    return ok;
}

Boolean doRollObjs(WindowPtr window, short degrees) {
    auto& hooks = q7n::model::turnHooks();
    const bool keepPictures = q7n::model::plainShiftKeyDown() || unCaptureNeed != 0;
    Rect all{};
    const std::vector<OBJ**> list = hooks.selectionList(&all);
    if (list.empty()) return false;

    // While a zoom view is shown the union is measured in the zoom view, and the zoom copies of
    // the objects are about to be stale.
    const bool zoomShown = gWorld != gVDWorld;
    if (zoomShown) {
        bool first = true;
        for (OBJ** o : list) {
            Rect r = (**o).rect;
            if (!((**o).flags & kObjFlagZoomed)) q7n::labelling::labellingHooks().unZoomToZoomRect(&r);
            if (first)
                all = r;
            else
                UnionRect(&all, &r, &all);
            first = false;
            ::disposeExpHandle(o);
        }
    }
    const double cx = (all.left + all.right) * 0.5, cy = (all.top + all.bottom) * 0.5;
    Rect turned = all;
    fRollRect(cx, cy, short(-degrees), &turned);
    const Rect tv = ::tvRect;
    Rect view = tv;
    if (zoomShown && gVDWorld) GetPortBounds(gVDWorld, &view);
    if (!orWithin(turned, view)) {
        if (!unCaptureNeed) doError(128, 14);
        return true;
    }

    clearUndo(nullptr);
    const double tvx = (tv.left + tv.right) * 0.5, tvy = (tv.top + tv.bottom) * 0.5;
    for (OBJ** o : list) {
        if (!makeClone(o)) {
            doUnDo();
            clearUndo(nullptr);
            return false;
        }
        const UInt32 savedFlags = (**o).flags;
        if (keepPictures) (**o).flags |= orKeepPictures;
        const Rect old = (**o).rect;
        double ox = cx, oy = cy;
        if (zoomShown && !(savedFlags & kObjFlagZoomed)) {
            if (list.size() == 1) {
                float ex = 0, ey = 0;
                exactRectCentre(old, &ex, &ey);
                ox = ex;
                oy = ey;
            } else {
                ox = (cx - tvx) * 0.5 + tvx;
                oy = (cy - tvy) * 0.5 + tvy;
            }
        }
        doRollObjOne(o, degrees, ox, oy);
        (**o).flags |= orSelected;
        if ((**o).stampNo != 0) {
            const int f = UInt16((**o).rollFlag);
            int q = (f & 0x7FFF) + (degrees == -90 ? 1 : -1);
            if (q > 3) q = 0;
            if (q < 0) q += 4;
            (**o).rollFlag = SInt16(UInt16(((f & 0x8000) ^ 0x8000) | q));
        }
        doRollAntenna(o);
        if ((**o).kind < 0) hooks.resizeMarker(o);
        if ((**o).flags & orKeepPictures) {
            const Rect now = (**o).rect;
            if (!doRollPicture(o, &old, &now, degrees)) {
                // The flags go back as after a good turn: a kept picture bit would stop every
                // later capture of this object.
                (**o).flags = savedFlags;
                return false;
            }
        } else {
            hooks.captureObject(window, o);
        }
        (**o).flags = savedFlags;
        AddGroupAngle(o, -degrees);
    }
    return true;
}
