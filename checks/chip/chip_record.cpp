// The adjustments of the chip record made when the object's rectangle moves, is resized or zoomed,
// and the outline points of a chip.
#include "checks/chip/chip_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "checks/chip/chip_check.h"
#include "model/settings/prefers.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/rotation.h"
#include "platform/toolbox/quickdraw.h"

namespace {

bool bothChipObjects(OBJ** obj, OBJ** reference) {
    return (**obj).kind == kKindCHIP && (**reference).kind == kKindCHIP;
}

// The record's regions kept inside the object's image.
void clipChipRegionsToImage(Chip* c, const Rect& image) {
    // A region wholly outside the image becomes the zero rectangle, as SectRect does for an empty
    // intersection. Centres of gravity are not clipped.
    for (ChipPart& p : c->parts) SectRect(&p.rect, &image, &p.rect);
}

// Board units (10 um) of a pixel distance, as the board view converts them: the zoom flag halves
// the pixel size.
double chipPixelsToBoard(double pixels, bool zoomed) {
    // At a resolution of 200, 56 pixels give 280 units, or 140 when zoomed. The zero test avoids a
    // division by zero.
    const SInt32 resolution = q7n::prefs::read<SInt32>(kPrefResolution);
    return resolution == 0 ? 0.0 : pixels * (zoomed ? 500.0 : 1000.0) / double(resolution);
}

} // namespace

// Rect lists top, left, bottom, right, so an object 30 wide and 80 high gets a frame 80 wide and
// 30 high. A square object counts as not turned.
Rect chipFrameOf(const Rect& objectRect) {
    const short w = short(objectRect.right - objectRect.left);
    const short h = short(objectRect.bottom - objectRect.top);
    return h > w ? Rect{0, 0, w, h} : Rect{0, 0, h, w};
}

// The record's coordinates live in the chip frame (turned for an object taller than wide), so the
// centring and the mapping are done between the two chip frames: for an upright object the object
// rectangle's width runs along the chip's length.
void repositionChipParam(OBJ** obj, OBJ** reference) {
    if (!obj || !reference || !*obj || !*reference) return;
    (**obj).inspected = 0;
    (**obj).flags &= ~UInt32(kObjFlagNG);
    // The judged and NG flags are already cleared at this point, so objects of other kinds lose
    // them too.
    if (!bothChipObjects(obj, reference)) return;
    const Rect from = chipFrameOf((**reference).rect);
    const Rect to = chipFrameOf((**obj).rect);
    const Point c1 = Rect2Center(&from);
    const Point c2 = Rect2Center(&to);
    const Chip* ref = getChipPartsPtr(reference);
    if (!ref) return;
    Chip* c = getChipPartsPtr(obj);
    if (!c) return;
    // Results measured at the old position no longer apply; the taught regions in parts are kept
    // and moved.
    std::memset(c->result, 0, sizeof c->result);
    // Going from an 80 x 30 frame to a 100 x 40 one moves the centre from (40, 15) to (50, 20), so
    // every region shifts by 10 and 5 with its size unchanged.
    const short dh = short(c2.h - c1.h), dv = short(c2.v - c1.v);
    for (ChipPart& p : c->parts) {
        OffsetRect(&p.rect, dh, dv);
        p.gravity.h = short(p.gravity.h + dh);
        p.gravity.v = short(p.gravity.v + dv);
    }
    clipChipRegionsToImage(c, to);
}

void changeChipParamSize(OBJ** obj, OBJ** reference) {
    if (!obj || !reference || !*obj || !*reference) return;
    (**obj).inspected = 0;
    (**obj).flags &= ~UInt32(kObjFlagNG);
    if (!bothChipObjects(obj, reference)) return;
    const Rect from = chipFrameOf((**reference).rect);
    const Rect to = chipFrameOf((**obj).rect);
    Chip* c = getChipPartsPtr(obj);
    if (!c) return;
    // Cleared before the reference is examined, so old results go even when nothing can be scaled.
    std::memset(c->result, 0, sizeof c->result);
    const Chip* ref = getChipPartsPtr(reference);
    const long fromArea = long(from.bottom) * from.right;
    // Nothing to scale from: an empty reference maps nothing.
    if (!ref || fromArea <= 0) return;
    // The region size is an area, hence the ratio of areas: 80 x 30 to 160 x 60 gives 4, and a
    // size of 500 becomes 2,000.
    const float scale = float(long(to.bottom) * to.right) / float(fromArea);
    for (ChipPart& p : c->parts) {
        // Kept modulo 65536, as the stored word does.
        const double scaled = std::trunc(double(p.size) * double(scale));
        // Going through a 64-bit integer keeps the wrap defined: 80,000 is stored as 14,464.
        p.size = UInt16(static_cast<unsigned long long>(scaled) & 0xFFFFu);
        MapRect(&p.rect, &from, &to);
        MapPt(&p.gravity, &from, &to);
    }
    clipChipRegionsToImage(c, to);
}

void changeChipParamZoom(OBJ** obj, OBJ** reference) {
    changeChipParamSize(obj, reference);
}

short getChipPartsFilletPoints(OBJ**, Point*) {
    return 0;
}

ChipPointDictionary getChipPartsPointArray(OBJ** obj, const Chip* chip, float dx, float dy) {
    if (!obj || !*obj) return {};
    if (!chip) chip = getChipPartsPtr(obj);
    if (!chip) return {};
    const short theta = short(thetaOfChipResult(chip));
    DoublePoint left[4], right[4];
    Rect l = chip->result[kChipLeftElectrode].rect;
    Rect r = chip->result[kChipRightElectrode].rect;
    // Right and bottom are moved out by one before the corners are taken; l and r are copies, so
    // the record is untouched.
    ++l.bottom, ++l.right, ++r.bottom, ++r.right;
    FrameRectAngle(&l, &l, theta, left);
    FrameRectAngle(&r, &r, theta, right);
    // Corners top-left 0, top-right 1, bottom-right 2, bottom-left 3.
    const DoublePoint outer[4] = {right[1], left[0], left[3], right[2]};
    const DoublePoint inner[4] = {right[0], left[1], left[2], right[3]};

    const Rect objRect = (**obj).rect;
    const Rect frame = chipFrameOf(objRect);
    const DoublePoint frameCentre = fRect2Center(&frame);
    const DoublePoint objCentre = fRect2Center(&objRect);
    const bool upright = objRect.bottom - objRect.top > objRect.right - objRect.left;
    // The 90 degrees undo the quarter turn of the chip frame for an upright object. Roll counts
    // modulo 180, so an upright object rolled by 190 turns by 80.
    const double turn = (upright ? 90.0 : 0.0) - double((**obj).rollAngle % 180);
    auto place = [&](const DoublePoint(&corners)[4]) {
        std::vector<NSPoint> out(5);
        double sumX = 0, sumY = 0;
        for (int i = 0; i < 4; ++i) {
            DoublePoint p = corners[i];
            if (turn != 0) fRollPoint(frameCentre.h, frameCentre.v, turn, &p);
            // The corner was turned about the frame's centre; swapping that centre for the
            // object's puts it in the object's coordinates, then dx and dy are added.
            const double x = objCentre.h + (p.h - frameCentre.h) + dx;
            const double y = objCentre.v + (p.v - frameCentre.v) + dy;
            // Slot 0 is left for the mean, so corner i goes to slot i + 1.
            out[std::size_t(i + 1)] = NSPoint{float(x), float(y)};
            sumX += x;
            sumY += y;
        }
        out[0] = NSPoint{float(sumX / 4), float(sumY / 4)};
        return out;
    };
    return {{"pointArray", place(outer)}, {"innerPointArray", place(inner)}};
}

Boolean IsChipParts3DAvailable(OBJ** obj, const Chip* chip) {
    if (!obj || !*obj) return false;
    const Chip* source = chip ? chip : getChipPartsPtr(obj);
    if (!source) return false;
    Chip copy = *source;
    // An inspected object is judged by its stored results, even when the caller passed another
    // chip. Otherwise the taught regions stand in for the results, in a copy so that neither
    // record changes.
    if ((**obj).inspected) {
        if (const Chip* stored = getChipPartsPtr(obj)) copy = *stored;
    } else {
        for (int i = 0; i < 5; ++i) copy.result[i].rect = copy.parts[i].rect;
    }
    const ChipPointDictionary points = getChipPartsPointArray(obj, &copy, 0, 0);
    const auto it = points.find("pointArray");
    if (it == points.end() || it->second.size() < 5) return false;
    const std::vector<NSPoint>& p = it->second;
    auto distance = [](NSPoint a, NSPoint b) { return std::hypot(double(a.x - b.x), double(a.y - b.y)); };
    const bool zoomed = ((**obj).flags & kObjFlagZoomed) != 0;
    // Points 1 and 4 are the right electrode's outer corners, points 1 and 2 span both electrodes.
    // Dividing 10 um units by 100 gives millimetres.
    const double height = chipPixelsToBoard(distance(p[1], p[4]), zoomed) / 100.0;
    const double length = chipPixelsToBoard(distance(p[1], p[2]), zoomed) / 100.0;
    // Comparing the shorter and longer side makes the test independent of which one is the height.
    // Both limits are exclusive: a shorter side of exactly 2.8 fails.
    return std::min(height, length) < 2.8 && std::max(height, length) < 5.3;
}
