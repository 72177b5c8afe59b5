// Fine tuning of a cell's offset on the small objects of the cell.
//
// The master picture of every local measurement is one temporary world of the capture's size,
// black except where each taking part object's stamp picture is drawn at its corrected place, so
// that each object is compared with nothing but its own picture. An object takes part only when
// its corrected place lies wholly inside the part of the capture that the cell offset still
// covers; an object whose measurement fails stays in the count with (0, 0), so a cell with many
// doubtful objects is tuned less.
#include "inspection/cellaid/cell_aid_fine_tuning.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "checks/matching/adjust_pos.h"
#include "checks/matching/local_offset.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/pixels/pixels.h"
#include "inspection/cellaid/cell_aid_correction.h"
#include "inspection/cellaid/cell_aid_judge.h"
#include "inspection/view_zoom.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::cellaid::fine {
namespace {

constexpr std::size_t kMaxItems = 4096;
constexpr short kMaxMargin = 11;
constexpr short kMinSide = 13;
constexpr long kPitch = 12;
constexpr long kRange = 12;
constexpr float kResidualFactor = 3.5f;
constexpr UInt32 kNoFineTuning = 0x2;

struct Item {
    OBJ** obj = nullptr;
    UInt8 worldNo = 0;
    Rect rect{};
    Point offset{0, 0};
};

bool zoomed(OBJ** o) {
    return ((**o).flags & kObjFlagZoomed) != 0;
}

bool tunableKind(SInt16 kind) {
    return kind == kKindRECT || kind == kKindOVAL || kind == kKindRGN || kind == kKindPOLY ||
           kind == kKindPACK;
}

// Small objects searched narrowly: both margin bytes (low horizontal, high vertical) at most 11
// and a rectangle of at least 13 × 13.
bool smallAndNarrow(OBJ** o) {
    const UInt16 margins = (**o).searchMargins;
    if ((margins & 0xFF) > kMaxMargin || (margins >> 8) > kMaxMargin) return false;
    const Rect& r = (**o).rect;
    return r.right - r.left >= kMinSide && r.bottom - r.top >= kMinSide;
}

bool inside(const Rect& r, const Rect& area) {
    return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}

// Picture n of the object: its own, else the one its stamp lends.
PicHandle pictureOf(OBJ** o, short n) {
    if (PicHandle own = GetCurrentPicture(o, n)) return own;
    return (**o).stampNo > 0 ? get_copyobjPic(o, n) : nullptr;
}

template <class T> T listField(AdjustPosList** list, std::size_t offset) {
    return q7n::adjust::fieldOf<T>(list, offset);
}
template <class T> T recField(AdjustPosRec** rec, std::size_t offset) {
    return q7n::adjust::fieldOf<T>(rec, offset);
}

// The quadrants of r in the order top-left, top-right, bottom-right, bottom-left; the halves are
// truncated toward zero.
void quadrantsOf(const Rect& r, Rect out[4]) {
    const short midH = short(r.left + (r.right - r.left) / 2);
    const short midV = short(r.top + (r.bottom - r.top) / 2);
    out[0] = Rect{r.top, r.left, midV, midH};
    out[1] = Rect{r.top, midH, midV, r.right};
    out[2] = Rect{midV, midH, r.bottom, r.right};
    out[3] = Rect{midV, r.left, r.bottom, midH};
}

// Draws a picture into world at rect, keeping the current port.
void drawAt(GWorldPtr world, PicHandle picture, const Rect& rect) {
    const q7n::qd::SavedGWorld saved;
    SetGWorld(world, nullptr);
    DrawPicture(picture, &rect);
}

void paintBlack(GWorldPtr world, const Rect& bounds) {
    const q7n::qd::SavedGWorld savedWorld;
    SetGWorld(world, nullptr);
    ForeColor(blackColor);
    PaintRect(&bounds);
}

// The objects of the cell that take part, their stamp picture 0 drawn into master.
std::vector<Item> gatherItems(OBJ** aid, GWorldPtr master, const Rect& bounds, const Rect& valid,
                              Point cellOffset) {
    std::vector<Item> items;
    for (OBJ** o = getHeadObj(); o && items.size() < kMaxItems; o = q7n::obj::next(o)) {
        if (o == aid || q7n::obj::isHidden(o)) continue;
        if ((**o).moveX != (**aid).moveX || (**o).moveY != (**aid).moveY) continue;
        if ((**o).picNum <= 0 || !tunableKind((**o).kind) || !smallAndNarrow(o)) continue;
        Rect r = (**o).rect;
        if (zoomed(o) != zoomed(aid)) {
            if (zoomed(aid))
                UnZoomToZoomRect(&r);
            else
                ZoomToUnZoomRect(&r);
        }
        OffsetRect(&r, short(-cellOffset.h), short(-cellOffset.v));
        if (!inside(r, valid)) continue;
        PicHandle picture = pictureOf(o, 0);
        if (!picture) continue;
        drawAt(master, picture, r);
        Item item{o, (**o).worldNo, r, Point{0, 0}};
        SectRect(&r, &bounds, &item.rect);
        items.push_back(item);
    }
    return items;
}

// The world an item is measured in: its own lighting world when DOAL lighting gives one.
GWorldPtr measuredWorld(const Item& item, GWorldPtr world) {
    if (gHasDOAL && gLastWantsWorld && item.worldNo != 0) return GetTargetWorld(item.worldNo, 1);
    return world;
}

enum class Outcome { accepted, residual, failed };

Outcome measure(AdjustPosRec** rec, const Item& item, GWorldPtr live, GWorldPtr master, float residualMax,
                Point* offset) {
    *offset = Point{0, 0};
    const long result = GetLocalOffsetByAdjustPos(rec, item.rect, kRange, live, master, offset);
    if (result != 0) {
        *offset = Point{0, 0};
        return Outcome::failed;
    }
    if (recField<float>(rec, q7n::adjust::kRecResidualContrastX) > residualMax ||
        recField<float>(rec, q7n::adjust::kRecResidualContrastY) > residualMax) {
        *offset = Point{0, 0};
        return Outcome::residual;
    }
    return Outcome::accepted;
}

// The turn of one item from the local offsets of the quadrants of its rectangle. The quadrants are
// measured where the item's picture lies in the master: moved by the item's own offset, part of
// each window would fall on the black around the picture, and that band, different for each
// quadrant, reads as a turn of an object that only moved. A shift common to the quadrants cancels
// in the angle, so measuring in place loses nothing.
SInt16 measureTurn(AdjustPosRec** rec, const Item& item, GWorldPtr live, GWorldPtr master) {
    const Rect r = item.rect;
    Rect quadrants[4];
    quadrantsOf(r, quadrants);
    Point offsets[4]{};
    for (int q = 0; q < 4; ++q) {
        Point o{0, 0};
        GetLocalOffsetByAdjustPos(rec, quadrants[q], kRange, live, master, &o);
        offsets[q] = o;
    }
    return fineTuningAngle(r, offsets);
}

} // namespace
} // namespace q7n::cellaid::fine

namespace q7n::cellaid {
SInt16 fineTuningAngle(Rect r, const Point offsets[4]) {
    Rect quadrants[4];
    fine::quadrantsOf(r, quadrants);
    struct P {
        double h, v;
    } p[4];
    for (int q = 0; q < 4; ++q) {
        p[q].h = (quadrants[q].left + quadrants[q].right) / 2.0 + 2.0 * offsets[q].h;
        p[q].v = (quadrants[q].top + quadrants[q].bottom) / 2.0 + 2.0 * offsets[q].v;
    }
    const P &tl = p[0], &tr = p[1], &br = p[2], &bl = p[3];
    double sum = 0;
    if (r.right - r.left > r.bottom - r.top)
        sum = std::atan2(tl.v - tr.v, tr.h - tl.h) + std::atan2(bl.v - br.v, br.h - bl.h);
    else
        sum = std::atan2(bl.h - tl.h, bl.v - tl.v) + std::atan2(br.h - tr.h, br.v - tr.v);
    // Half the sum is the mean of the two edges' angles.
    const float degrees = float(sum) * 0.5f * 180.0f / std::numbers::pi_v<float>;
    return SInt16(degrees);
}
} // namespace q7n::cellaid

SInt32 CellAidFineTuning(OBJ** obj, GWorldPtr world) {
    using namespace q7n::cellaid::fine;
    AdjustPosList** cellList = q7n::cellaid::attachedList(obj);
    if (!cellList || !world) return 0;
    if (listField<UInt32>(cellList, q7n::adjust::kListAidFlags) & kNoFineTuning) return 0;
    AdjustPosRec** cellRec = GetAdjustPosRecord(cellList, 0);
    if (!cellRec) return 0;
    const Point cellOffset = GetAdjustPosRecOffset(cellRec);

    PixMapHandle pm = GetGWorldPixMap(world);
    const Rect bounds = (**pm).bounds;
    GWorldPtr master = nullptr;
    if (MyNewGWorld(&master, (**pm).pixelSize, &bounds) != noErr || !master) return 0;
    paintBlack(master, bounds);
    Rect moved = bounds, valid{};
    OffsetRect(&moved, short(-cellOffset.h), short(-cellOffset.v));
    SectRect(&bounds, &moved, &valid);

    std::vector<Item> items = gatherItems(obj, master, bounds, valid, cellOffset);
    long sumH = 0, sumV = 0;
    AdjustPosList** list = items.size() >= 3 ? newAdjustPosListPtr(bounds, kPitch, 0, 0) : nullptr;
    if (AdjustPosRec** rec = GetAdjustPosRecord(list, 0)) {
        const float residualMax = kResidualFactor * listField<float>(list, q7n::adjust::kListResidualLimit);
        for (Item& item : items) {
            GWorldPtr live = measuredWorld(item, world);
            Outcome outcome = measure(rec, item, live, master, residualMax, &item.offset);
            if (outcome == Outcome::residual && ((**item.obj).flags & kObjFlag180) &&
                (**item.obj).picNum >= 2) {
                // The object's alternative picture may be the one the board shows.
                if (PicHandle alternative = pictureOf(item.obj, 1)) {
                    drawAt(master, alternative, item.rect);
                    outcome = measure(rec, item, live, master, residualMax, &item.offset);
                }
            }
            if (outcome == Outcome::accepted) (**item.obj).refCon = kCellAidFineTunedMark;
            if (gCheckThetaByCellAid2)
                q7n::obj::set<SInt16>(item.obj, kObjCellAidTheta, measureTurn(rec, item, live, master));
            sumH += item.offset.h;
            sumV += item.offset.v;
        }
    }
    const bool measured = list != nullptr;
    DisposeAdjustPosList(list);
    MyDisposeGWorld(master);
    if (!measured) return 0;
    const long n = long(items.size());
    const short h = short(sumH / n), v = short(sumV / n);
    return SInt32((UInt32(UInt16(h)) << 16) | UInt16(v));
}
