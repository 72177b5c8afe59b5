#include "inspection/cellaid/simple_cell_aid.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "checks/matching/find_pic.h"
#include "imaging/numeric/image_difference.h"
#include "imaging/pixels/pixels.h"
#include "inspection/cell_aid.h"
#include "inspection/cellaid/cell_aid_marker.h"
#include "inspection/cellaid/cell_aid_run.h"
#include "inspection/markers/marker_picture.h"
#include "model/objects/obj_memory.h"
#include "model/objects/obj_pictures.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"

namespace {

q7n::cellaid::HeldOffset held;

using q7n::obj::get;
using q7n::obj::set;

bool zoomedObj(OBJ** obj) {
    return ((**obj).flags & kObjFlagZoomed) != 0;
}

// A working world over rect (same coordinates) with the depth of world; null when refused.
GWorldPtr workingWorld(GWorldPtr world, const Rect& rect) {
    const short depth = (**GetGWorldPixMap(world)).pixelSize;
    GWorldPtr w = nullptr;
    if (MyNewGWorld(&w, depth, &rect) != noErr || !w) return nullptr;
    return w;
}

void drawInto(GWorldPtr w, PicHandle picture) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect local = (**pm).bounds;
    std::memset((**pm).baseAddr, 0,
                std::size_t((**pm).rowBytes & 0x3FFF) * std::size_t(local.bottom - local.top));
    CGrafPtr port = nullptr;
    GDHandle gd = nullptr;
    GetGWorld(&port, &gd);
    SetGWorld(w, nullptr);
    DrawPicture(picture, &local);
    SetGWorld(port, gd);
}

bool holds(const Rect& r, const Rect& bounds) {
    return r.left >= bounds.left && r.top >= bounds.top && r.right <= bounds.right &&
           r.bottom <= bounds.bottom;
}

} // namespace

namespace q7n::cellaid {
const HeldOffset& heldOffset() {
    return held;
}
short searchRange(OBJ** obj) {
    const SInt8 r = get<SInt8>(obj, kObjCellAidRange);
    return r == 0 ? 12 : r;
}
} // namespace q7n::cellaid

void clearCellAid() {
    held = q7n::cellaid::HeldOffset{.zoomed = held.zoomed};
}

void clearCellAidAll() {
    if (held.object) {
        set<SInt16>(held.object, kObjCellAidStoredH, 0);
        set<SInt16>(held.object, kObjCellAidStoredV, 0);
        set<UInt8>(held.object, kObjCellAidStoredState, 0);
    }
    clearCellAid();
}

void setCellAidNGFlag() {
    if (held.object) {
        (**held.object).flags |= kObjFlagNG;
        set<UInt8>(held.object, kObjCellAidStoredState, 0);
    }
    held.zoomed = 0;
}

void getCellOffsetXY(Point* offset) {
    if (offset) *offset = Point{held.v, held.h};
}

void getCellOffset(OBJ** obj, Rect* rect) {
    if (!obj || !rect || !(held.flag & 1) || (**obj).moveX != held.cellX || (**obj).moveY != held.cellY)
        return;
    int h = held.h, v = held.v;
    const bool objZoomed = zoomedObj(obj);
    if (objZoomed && !held.zoomed)
        h *= 2, v *= 2;
    else if (!objZoomed && held.zoomed)
        h /= 2, v /= 2; // C division truncates toward zero
    OffsetRect(rect, short(h), short(v));
}

short cellAid2(GWorldPtr world, OBJ** obj, short rangeH, short rangeV, Rect rect, long* score) {
    const long area = long(rect.right - rect.left) * long(rect.bottom - rect.top);
    if (!world || !obj || area <= 0) {
        if (score) *score = 0;
        return 0;
    }
    GWorldPtr work = workingWorld(world, rect);
    if (!work) {
        memLessMsg();
        return 0;
    }
    PixMapHandle capture = GetGWorldPixMap(world);
    PixMapHandle picture = GetGWorldPixMap(work);
    const Rect local = (**picture).bounds;
    const Rect bounds = (**capture).bounds;
    long best = LONG_MAX > 2147483647L ? 2147483647L : LONG_MAX;
    short bestH = 0, bestV = 0;
    for (short i = 0; i < (**obj).picNum; ++i) {
        PicHandle pic = GetCurrentPicture(obj, i);
        if (!pic) continue;
        drawInto(work, pic);
        long picBest = 2147483647L;
        short picH = 0, picV = 0;
        for (int dy = -rangeV; dy < rangeV; ++dy) {
            for (int dx = -rangeH; dx < rangeH; ++dx) {
                Rect moved = rect;
                OffsetRect(&moved, short(dx), short(dy));
                // A place partly outside the capture has no pixels to compare: it cannot match.
                if (!holds(moved, bounds)) continue;
                const long cost =
                    SubBits3(picture, capture, &local, &moved, 1, 1, picBest) + std::abs(dx) + std::abs(dy);
                if (cost < picBest) picBest = cost, picH = short(dx), picV = short(dy);
            }
        }
        if (picBest < best) best = picBest, bestH = picH, bestV = picV;
    }
    MyDisposeGWorld(work);
    held.h = bestH;
    held.v = bestV;
    if (score) *score = 100 - ((best / 384) * 100) / area;
    const UInt16 lock = get<UInt16>(obj, kObjAxisLock);
    if (lock & 0x8000) {
        if (lock & 0x4) held.h = 0;
        if (lock & 0x8) held.v = 0;
    }
    return 1;
}

short simpleCellAid(OBJ** obj, GWorldPtr world, Rect* rect) {
    if (held.flag & 1) {
        OffsetRect(rect, held.h, held.v);
        return 1;
    }
    const UInt8 state = get<UInt8>(obj, kObjCellAidStoredState);
    if (state != 0) {
        held.flag = 1;
        held.cellX = (**obj).moveX;
        held.cellY = (**obj).moveY;
        held.h = get<SInt16>(obj, kObjCellAidStoredH);
        held.v = get<SInt16>(obj, kObjCellAidStoredV);
        held.zoomed = state == 2;
        (**obj).flags &= ~kObjFlagNG;
        return 1;
    }
    clearCellAid();
    const short range = q7n::cellaid::searchRange(obj);
    long score = 0;
    const short result = cellAid2(world, obj, range, range, (**obj).rect, &score);
    if (result != 1) return result;
    held.flag = 1;
    held.cellX = (**obj).moveX;
    held.cellY = (**obj).moveY;
    set<SInt16>(obj, kObjCellAidStoredH, held.h);
    set<SInt16>(obj, kObjCellAidStoredV, held.v);
    held.zoomed = zoomedObj(obj) ? 1 : 0;
    set<UInt8>(obj, kObjCellAidStoredState, UInt8(held.zoomed ? 2 : 1));
    (**obj).flags &= ~kObjFlagNG;
    held.object = obj;
    return 1;
}

short cellAidForMarker(GWorldPtr world, OBJ** obj, short rangeH, short rangeV, Rect rect, long* score) {
    if (score) *score = 0;
    if (!world || !obj || (**obj).picNum <= 0 || !GetCurrentPicture(obj, 0)) return 0;
    GWorldPtr work = workingWorld(world, rect);
    if (!work) {
        memLessMsg();
        return 0;
    }
    const Rect local = (**GetGWorldPixMap(work)).bounds;
    drawInto(work, GetCurrentPicture(obj, 0));
    Rect search = rect;
    InsetRect(&search, short(-rangeH), short(-rangeV));
    doMakeFilter(world, obj, rect);
    double bestScore = 0.0;
    {
        FindPic finder;
        finder.SetReso(4);
        finder.SetColorValue(2.0);
        finder.SetShapeValue(2.0);
        finder.NewFindPic(world, work, search, rect, 1, 1);
        for (short i = 0; i < (**obj).picNum; ++i) {
            PicHandle pic = GetCurrentPicture(obj, i);
            if (!pic) continue;
            drawInto(work, pic);
            doMakeFilter(work, obj, local);
            finder.ChangeFindPic(work);
            Rect found = rect;
            const double s = finder.Find(&found);
            if (s > bestScore) {
                bestScore = s;
                held.h = short(found.left - rect.left);
                held.v = short(found.top - rect.top);
            }
        }
        finder.Dispose();
    }
    MyDisposeGWorld(work);
    if (score) *score = long(bestScore);
    return 1;
}
