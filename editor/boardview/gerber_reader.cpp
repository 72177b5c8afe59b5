// The Gerber part-image reader. The file is checked whole before anything is allocated for it:
// every record header and image must lie inside the bytes held, so the creation pass below reads
// only what the check pass has measured (the record offsets it keeps).
#include "editor/boardview/gerber_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "checks/stampkinds/doughnut_stamp.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/nc_format.h"
#include "editor/boardview/nc_teach_port.h"
#include "editor/boardview/obj_geometry.h"
#include "imaging/fill/image_regions.h"
#include "imaging/pixels/pixels.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/objects/universal_convert.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/obj_rolls.h"
#include "model/turns/obj_turns.h"
#include "model/turns/turn_geometry.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/marks.h"
#include "platform/system/byte_order.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/alerts.h"

// Turns the bytes of a Gerber part-image file into board objects and, for some modes, stamps.
// ReadMyGarberFile runs the steps in order: the records are measured, written as NCFormat records
// for the edit window, made into objects and finally named. The measured records and the NCFormat
// records are paired by index throughout, so refused ones stay in place with a zero position. The
// objects carry provisional stamp numbers and refCon 1 from makeObject to nameStamps, which swaps
// them for the final numbers. The window's answers arrive through the mode and through the globals
// below, which are read only after it returns.
SInt32 gGarberAllZoom = 0;
// Nonzero forces the area kind and the naming of stamps, whatever mode the window returned.
SInt32 gNCPosEdit_Win_form2 = 0;
SInt32 gNCPosEdit_Win_roll = 0;
UInt8 gNCPosEdit_Win_H = 0;
UInt8 gNCPosEdit_Win_V = 0;

namespace {

constexpr UInt32 kGarberMagic = 0x47425431;    // "GBT1"
constexpr UInt32 kGarberRecMagic = 0x622A2A2A; // "b***"
constexpr SInt16 kMaxFrameSide = 32767;

// Rewrites big-endian words in host order, in place. On a little-endian host a second call would
// swap them back, so each header is converted exactly once, right after it is copied out of the
// file.
void swapWords(void* p, std::size_t words) {
    auto* b = static_cast<UInt8*>(p);
    for (std::size_t i = 0; i < words; ++i) {
        const std::uint32_t v = q7n::getBE32(b + 4 * i);
        std::memcpy(b + 4 * i, &v, 4);
    }
}

// The sums are halved in int, so they cannot overflow short; an odd sum is cut toward zero, so
// edges 0 and 5 give 2.
Point rectCentre(const Rect& r) {
    return Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
}

} // namespace

void MyGarberHead_ConvertToHost(MyGarberHead* head) {
    if (head) swapWords(head, 10);
}

void MyGarberHeadOne_ConvertToHost(MyGarberHeadOne* head) {
    if (head) swapWords(head, 13);
}

// The move point plus the distance from the frame's centre to the view's centre, in real units.
// The subtraction runs view minus frame: with the view centre at 320 and the frame centre at 300,
// the real h is moveX plus the real length of 20 pixels. A null object gives (0, 0).
LongPoint GetRealObjectCenter(OBJ** obj) {
    if (!obj || !*obj) return LongPoint{};
    using namespace q7n::boardview;
    const Point tv = rectCentre(currentTvRect());
    const Point c = rectCentre((**obj).rect);
    // A zoomed object has its frame in zoomed pixels, so its distances need the zoomed scale.
    const UInt8 zoomed = ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
    const long dh = long(tv.h) - c.h, dv = long(tv.v) - c.v;
    const long rh = zoomed ? pixelToRealZoom(dh, 1) : pixelToReal(dh);
    const long rv = zoomed ? pixelToRealZoom(dv, 1) : pixelToReal(dv);
    LongPoint p{};
    p.h = SInt32((**obj).moveX + rh);
    p.v = SInt32((**obj).moveY + rv);
    return p;
}

// Stores every listed object's centre for hideWhenCovered to compare against, and returns how many
// objects there were. It must run before the import adds its own.
int SetRealObjectCenter() {
    int n = 0;
    for (OBJ** o = getHeadObj(); o && *o; o = q7n::obj::next(o)) {
        const LongPoint c = GetRealObjectCenter(o);
        q7n::obj::set<SInt32>(o, kObjRealCentreX, c.h);
        q7n::obj::set<SInt32>(o, kObjRealCentreY, c.v);
        ++n;
    }
    return n;
}

namespace q7n::boardview {
namespace {

// One record as the check pass measured it.
struct GarberRecord {
    MyGarberHeadOne head{};
    std::size_t image = 0; // offset of its image in the file
    Rect scaled{};         // the scaled frame, (0, 0) at its top left
};

// The value 25 is taken as it stands and others as tenths, so 25 and 250 both give 25.0 while 100
// gives 10.0.
double micronsPerPixel(SInt32 resolution) {
    return resolution == 25 ? 25.0 : resolution / 10.0;
}

// Percent from image pixels to screen pixels at the zoom given.
double screenPercent(SInt32 resolution, unsigned char zoomed) {
    const double unitsPerPixel = pixelToRealZoom(1.0, zoomed);
    if (unitsPerPixel == 0.0) return 0.0;
    return micronsPerPixel(resolution) / (unitsPerPixel * 10.0) * 100.0;
}

// (0, 0, h, w) scaled about its centre to p %, moved back to (0, 0); the sizes are limited so that
// an absurd scale never leaves the 16-bit range (such a frame is too big for any picture anyway).
Rect scaledFrame(SInt32 w, SInt32 h, double p) {
    // Sizes are rounded to the nearest pixel: 25 wide at 50 percent is 12.5 and becomes 13.
    const double s = p / 100.0;
    const double sw = std::floor(w * s + 0.5), sh = std::floor(h * s + 0.5);
    auto clamp = [](double v) { return short(v < 0 ? 0 : (v > kMaxFrameSide ? kMaxFrameSide : v)); };
    return Rect{0, 0, clamp(sh), clamp(sw)};
}

short frameWidth(const Rect& r) {
    return short(r.right - r.left);
}
short frameHeight(const Rect& r) {
    return short(r.bottom - r.top);
}

bool sameRect(const Rect& a, const Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

constexpr const char* kDataAbnormal = "Because data are abnormal, it is not continued work";

// The check pass: false when the data are abnormal (the alert is shown then).
bool checkRecords(const UInt8* bytes, std::size_t size, SInt32 count, std::vector<GarberRecord>& out) {
    // Bounding the count by the bytes held also keeps the reserve below from asking for memory on
    // the word of a false header.
    if (count <= 0 || std::size_t(count) > (size - kGarberHeadSize) / kGarberHeadOneSize) {
        myAlert(kDataAbnormal);
        return false;
    }
    const Rect tv = currentTvRect();
    const short tvWidth = frameWidth(tv), tvHeight = frameHeight(tv);
    // Each kind of refusal is reported once per file, however many records share it.
    bool shownEmpty = false, shownBig = false, shownSmall = false;
    std::size_t at = kGarberHeadSize;
    out.clear();
    out.reserve(std::size_t(count));
    for (SInt32 i = 0; i < count; ++i) {
        GarberRecord rec;
        if (size - at < kGarberHeadOneSize) {
            myAlert(kDataAbnormal);
            return false;
        }
        std::memcpy(&rec.head, bytes + at, kGarberHeadOneSize);
        MyGarberHeadOne_ConvertToHost(&rec.head);
        const MyGarberHeadOne& h = rec.head;
        // This word came from the file; it is cleared because from here on it holds this pass's
        // own verdict.
        rec.head.refused = 0;
        at += kGarberHeadOneSize;
        // The image must be held whole, and a row must hold the width's bits.
        const bool badSize = h.magic != kGarberRecMagic || h.height < 0 || h.rowBytes < 0 || h.width < 0 ||
                             (std::int64_t(h.rowBytes) * 8 < std::int64_t(h.width));
        // Both factors are known to be non-negative here and below 2^31, so the 64-bit product
        // cannot overflow before it is compared with the bytes left.
        const std::uint64_t imageBytes = badSize ? 0 : std::uint64_t(h.height) * std::uint64_t(h.rowBytes);
        if (badSize || imageBytes > size - at) {
            myAlert(kDataAbnormal);
            return false;
        }
        // Kept as an offset, not a pointer, so the creation loop can take the handle's address
        // afresh for each object.
        rec.image = at;
        at += std::size_t(imageBytes);

        const bool representable = h.width <= kMaxFrameSide && h.height <= kMaxFrameSide;
        // Always measured at the unzoomed scale. A side above 32767 gives an empty frame and so
        // falls into the first refusal below.
        rec.scaled = representable ? scaledFrame(h.width, h.height, screenPercent(h.resolution, 0)) : Rect{};
        const short w = frameWidth(rec.scaled), hh = frameHeight(rec.scaled);
        if (w <= 0 || hh <= 0) {
            if (!shownEmpty) myAlert("An abnormal rectangle be including");
            shownEmpty = true;
            rec.head.refused = 1;
        } else if (w > tvWidth || hh > tvHeight) {
            if (!shownBig) myAlert("A too big rectangle be including");
            shownBig = true;
            rec.head.refused = 1;
        } else if (w < 3 || hh < 3) {
            if (!shownSmall) myAlert("A too small rectangle be including");
            shownSmall = true;
            rec.head.refused = 1;
        }
        // Refused records are kept too: dropping one would shift the indexes that pair this list
        // with the NCFormat records.
        out.push_back(rec);
    }
    return true;
}

// Writes one NCFormat record per measured record. Parts with the same scaled size share a type
// number in z, and in keyed versions their keys must match as well.
void fillRecords(const std::vector<GarberRecord>& recs, SInt32 version, Handle nc) {
    const bool keyed = version >= kGarberKeyedVersion;
    SInt32 nextType = 1;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        const MyGarberHeadOne& h = recs[i].head;
        NCFormat rec{};
        // A refused record keeps x and y at 0, the mark by which the creation loop skips it.
        if (!h.refused) {
            // The midpoint of the two corners divided by 10, with x negated: x1 = 1000 and x2 =
            // 1200 give -110. The sum is made in 64 bits because two 32-bit values may overflow.
            rec.x = SInt32(-((std::int64_t(h.x1) + h.x2) / 20));
            rec.y = SInt32((std::int64_t(h.y1) + h.y2) / 20);
        }
        rec.angle = h.height > h.width ? 90 : 0;
        const Rect& f = recs[i].scaled;
        // The frame travels in the record's box words, top, left, bottom, right.
        rec.viewBox[0] = f.top;
        rec.viewBox[1] = f.left;
        rec.viewBox[2] = f.bottom;
        rec.viewBox[3] = f.right;
        rec.sequence = keyed ? h.key : SInt32(i);
        SInt32 type = 0;
        // Looks only at records already written. Unkeyed sizes 20x10, 30x10, 20x10 get types 1, 2,
        // 1; if the third had a different key from the first in a keyed file, it would get type 3.
        for (std::size_t j = 0; j < i && type == 0; ++j) {
            NCFormat earlier{};
            std::memcpy(&earlier, *nc + j * kNCFormatSize, kNCFormatSize);
            if (sameRect(recs[j].scaled, f) && (!keyed || earlier.sequence == rec.sequence)) type = earlier.z;
        }
        rec.z = type != 0 ? type : nextType++;
        std::memcpy(*nc + i * kNCFormatSize, &rec, kNCFormatSize);
    }
}

NCFormat recordAt(Handle nc, std::size_t i) {
    NCFormat rec{};
    std::memcpy(&rec, *nc + i * kNCFormatSize, kNCFormatSize);
    return rec;
}

// The text may fill its field with no terminating zero, so the length is bounded by the field.
std::string fieldText(const char* field, std::size_t n) {
    return std::string(field, strnlen(field, n));
}

// The image drawn into a 16-bit world of the frame: a set bit marks the pixel (0x80 in its first
// byte, as the region reader looks for it). The mask region and the number of set bits.
RgnHandle imageMask(const UInt8* image, const MyGarberHeadOne& h, Rect frame, long* count) {
    *count = 0;
    GWorldPtr world = nullptr;
    if (EmptyRect(&frame) || NewGWorld(&world, 16, &frame, nullptr, nullptr, 0) != noErr || !world)
        return nullptr;
    PixMapHandle pm = GetGWorldPixMap(world);
    LockPixels(pm);
    for (SInt32 v = 0; v < h.height; ++v) {
        const UInt8* row = image + std::size_t(v) * std::size_t(h.rowBytes);
        for (SInt32 x = 0; x < h.width; ++x) {
            UInt8* px = pixelAddress(pm, frame.left + x, frame.top + v);
            // Bits run from the high end of each byte: x = 10 is byte 1, mask 0x80 >> 2 = 0x20.
            const bool set = (row[x >> 3] & (0x80 >> (x & 7))) != 0;
            px[0] = set ? 0x80 : 0;
            px[1] = 0;
            *count += set;
        }
    }
    // The region has to be read while the pixels are still locked and the world exists.
    RgnHandle mask = Fill2Rgn(pm, frame);
    UnlockPixels(pm);
    DisposeGWorld(world);
    return mask;
}

// Frees the region and clears the object's reference together, so no stale id remains.
void dropMask(OBJ** o) {
    if (RgnHandle m = obj::maskRgn(o)) DisposeRgn(m);
    (**o).maskRgn = 0;
}

// The mask turned and mirrored as the NC edit window asked, each result mapped onto the frame.
void turnAndMirror(OBJ** o) {
    RgnHandle mask = obj::maskRgn(o);
    // Whole turns drop out, so 450 becomes 90; the sign is kept.
    const SInt32 roll = gNCPosEdit_Win_roll % 360;
    if (!mask || (roll == 0 && !gNCPosEdit_Win_H && !gNCPosEdit_Win_V)) return;
    Rect frame = (**o).rect;
    // Takes ownership of the new region, fits it to the frame, then frees the old one and updates
    // the object. A null result leaves the former mask in place. The frame is captured by
    // reference, so a turn made before the call is seen here.
    auto replace = [&](RgnHandle made) {
        if (!made) return;
        Rect bounds = (**made).rgnBBox;
        MapRgn(made, &bounds, &frame);
        DisposeRgn(mask);
        mask = made;
        (**o).maskRgn = obj::toId(mask);
    };
    if (roll != 0) {
        // The frame is turned first because the rolled mask is then mapped onto it.
        turnRect(&frame, short(-roll));
        (**o).rect = frame;
        replace(doRollRgn(mask, -roll));
    }
    if (gNCPosEdit_Win_H) replace(doMirrorRgn_(mask, 0));
    if (gNCPosEdit_Win_V) replace(doMirrorRgn_(mask, 1));
}

// The solder-paste area record filled from the preference record's area defaults.
void addAreaRecord(OBJ** o, long pixels) {
    UniObj** u = newUniversalHandleTypes(o, 5);
    // The record is written only when the handle really holds a whole AreaTypeUni.
    if (!u || GetHandleSize(reinterpret_cast<Handle>(u)) < long(sizeof(AreaTypeUni))) return;
    SolPasteParam& a = reinterpret_cast<AreaTypeUni*>(*u)->param;
    using prefs::read;
    a.baseColor16 = read<SInt16>(kPrefAreaBaseColor16);
    a.baseColor32 = read<SInt32>(kPrefAreaBaseColor32);
    a.sense = read<SInt32>(kPrefAreaSense);
    a.levelShift = read<SInt32>(kPrefAreaLevelShift);
    a.flag = 0;
    a.outside = read<SInt32>(kPrefAreaOutside);
    a.inside = read<SInt32>(kPrefAreaInside);
    const UInt32 v = UInt32(read<SInt32>(kPrefConfigWord2074));
    // Packs three hex digits of the setting and adds 1: 0x12305 gives 0x1000 | 0x0300 | 0x0050,
    // then 0x1351.
    a.version = UInt16((((v >> 4) & 0xF000) | (v & 0x0F00) | ((v & 0xF) << 4)) + 1);
    a.reserve = 0;
    SolPasteBlock set{};
    const UInt32 limits = UInt32(read<SInt32>(kPrefAreaPosDiff));
    // Two 16-bit limits share one word: 0x00050003 means 5 for x and 3 for y.
    set.posDiffX = SInt16(limits >> 16);
    set.posDiffY = SInt16(limits & 0xFFFF);
    // The 16-bit setting is the low half of its word (the record is in host order).
    set.shapeDiff = read<SInt16>(kPrefAreaShapeDiff);
    a.set = set;
    // Copied before the frame and dot count go into set, so result starts with the limits alone.
    a.result = set;
    a.set.rect = (**o).rect;
    a.set.dots = SInt32(pixels);
    // Small parts, up to 575 dots, get half the shape limit, in set only.
    if (pixels <= 575) a.set.shapeDiff = SInt16(a.set.shapeDiff / 2);
}

// Made hidden when an object present before the import lies within 1.2 times its size.
void hideWhenCovered(OBJ** made) {
    const LongPoint c = GetRealObjectCenter(made);
    const UInt8 zoomed = ((**made).flags & kObjFlagZoomed) ? 1 : 0;
    // The distance is doubled below, so the limit is 0.6 of the size to each side of the centre: a
    // part 100 units wide gives 120, and an older centre less than 60 away counts.
    const double bw = pixelToRealZoom(double(frameWidth((**made).rect)), zoomed) * 1.2;
    const double bh = pixelToRealZoom(double(frameHeight((**made).rect)), zoomed) * 1.2;
    for (OBJ** o = getHeadObj(); o && *o; o = obj::next(o)) {
        if (o == made) continue;
        const SInt32 x = obj::get<SInt32>(o, kObjRealCentreX), y = obj::get<SInt32>(o, kObjRealCentreY);
        // makeObject zeroes the stored centres of its objects, so parts of the same import do not
        // hide one another.
        if (x == 0 && y == 0) continue;
        if (std::fabs(double(x) - c.h) * 2 < bw && std::fabs(double(y) - c.v) * 2 < bh) {
            (**made).flags |= kObjFlagHidden;
            (**made).undoMark = kUndoMarkHideShow;
            // The hiding is recorded as a show/hide undo job, together with the mark on the
            // object.
            undoJob = kUndoHideShow;
            return;
        }
    }
}

// The values equal the window's mode less 1. Any other value leaves makeObject's switch at its
// default, a plain SOLD object with its mask.
enum MadeKind { kMakeArea = 0, kMakeRegion = 1, kMakePending = 2, kMakeDoughnut = 3 };

// One object for a record; false when creation must stop.
bool makeObject(const UInt8* bytes, const GarberRecord& rec, const NCFormat& nc, long kind, SInt16 base,
                bool existed) {
    OBJ** o = newObj();
    if (!o) return false;
    const MyGarberHeadOne& h = rec.head;
    (**o).picNum = 0;
    SetMovePoint(o, nc.x, nc.y);
    // Zero means no stored centre, which keeps this object out of hideWhenCovered's comparison for
    // later parts.
    obj::set<SInt32>(o, kObjRealCentreX, 0);
    obj::set<SInt32>(o, kObjRealCentreY, 0);

    const Rect tv = currentTvRect();
    const Point tc = rectCentre(tv);
    Rect frame{0, 0, short(h.height), short(h.width)};
    // With the frame centred on the view, the part's real position comes from its move point,
    // apart from rounding.
    OffsetRect(&frame, short(tc.h - h.width / 2), short(tc.v - h.height / 2));
    long pixels = 0;
    if (RgnHandle mask = imageMask(bytes + rec.image, h, frame, &pixels)) (**o).maskRgn = obj::toId(mask);
    (**o).rect = frame;

    double p = screenPercent(h.resolution, 0);
    bool zoomed = false;
    if (getNowDZoom2() != -1) {
        const Rect at = scaledFrame(h.width, h.height, p);
        // A part under 12 pixels on either side is shown zoomed, if zoom is available;
        // gGarberAllZoom asks for it regardless of size.
        if (gGarberAllZoom || frameWidth(at) < 12 || frameHeight(at) < 12) {
            zoomed = true;
            p = screenPercent(h.resolution, 1);
        }
    }
    // At 20 percent or less, or 300 or more, the frame and mask keep the image's own pixel size.
    if (p > 20 && p < 300) {
        const Rect old = frame;
        InsetRectPercent(&frame, p);
        (**o).rect = frame;
        if (!EmptyRect(&frame)) {
            if (RgnHandle mask = obj::maskRgn(o)) {
                MapRgn(mask, &old, &frame);
                // A count of dots scales with the area: 400 dots at 50 percent become 100. MapRgn
                // changes the region in place, so the id held by the object stays good.
                pixels = long(pixels * (p / 100.0) * (p / 100.0));
            }
        }
    }
    (**o).kind = kKindSOLD;
    if (zoomed) (**o).flags |= kObjFlagZoomed;
    // Provisional number: the part type counted on from the numbers already in use.
    const SInt16 stamp = SInt16(nc.z + base);
    switch (kind) {
    case kMakeRegion:
        (**o).kind = kKindRGN;
        break;
    // The frame shrinks to a point at the view's centre. refCon is not set, so nameStamps would
    // pass this object over.
    case kMakePending:
        (**o).kind = kKindRECT;
        (**o).flags |= kObjFlagPlacementPoint;
        (**o).rect = Rect{tc.v, tc.h, tc.v, tc.h};
        (**o).stampNo = stamp;
        dropMask(o);
        break;
    case kMakeDoughnut: {
        // The doughnut must be initialised before its outer rectangle is asked for, and that
        // rectangle becomes the frame.
        initDoughnut(o);
        Rect outer = (**o).rect;
        OuterRectDoughnut(o, &outer);
        (**o).rect = outer;
        (**o).stampNo = stamp;
        (**o).refCon = 1;
        dropMask(o);
        break;
    }
    case kMakeArea:
        // Turning comes first because the area record copies the object's frame.
        turnAndMirror(o);
        addAreaRecord(o, pixels);
        (**o).stampNo = stamp;
        (**o).refCon = 1;
        break;
    default:
        break;
    }
    obj::set<UInt16>(o, kObjFilterState, 0);
    const std::string symbol = fieldText(nc.symbol, sizeof nc.symbol);
    const std::string name = fieldText(nc.name, sizeof nc.name);
    if (!setObjSymbol(o, symbol.c_str(), 0) || !setObjName(o, name.c_str())) return false;
    // Done last, since the test uses the final frame and zoom flag. It is skipped when the board
    // was empty before the import.
    if (existed) hideWhenCovered(o);
    return true;
}

// Sizes are in tenths of the real width and height: 240 by 125 units gives s24x12. While the name
// is taken a plus sign is added; at 251 characters a counter overwrites the tail instead, so the
// name stops growing yet keeps changing.
std::string stampNameFor(OBJ** o) {
    const UInt8 zoomed = ((**o).flags & kObjFlagZoomed) ? 1 : 0;
    char buf[300];
    std::snprintf(buf, sizeof buf, "s%ldx%ld", pixelToRealZoom(long(frameWidth((**o).rect)), zoomed) / 10,
                  pixelToRealZoom(long(frameHeight((**o).rect)), zoomed) / 10);
    std::string name = buf;
    int counter = 0;
    while (checkDoubleBoxingStampName(name.c_str(), nullptr)) {
        if (name.size() < 251) {
            name += '+';
        } else {
            std::snprintf(buf, sizeof buf, "%d", ++counter);
            name.replace(name.size() - std::strlen(buf), std::strlen(buf), buf);
        }
    }
    return name;
}

// One stamp per part type, named after the pad size.
void nameStamps() {
    for (OBJ** o = getHeadObj(); o && *o; o = obj::next(o)) {
        // refCon 1 marks an object whose part type still has no stamp.
        if ((**o).refCon != 1) continue;
        const std::string name = stampNameFor(o);
        PicHandle pic = nullptr;
        // A doughnut has no mask by now and goes on without a picture.
        if (RgnHandle mask = obj::maskRgn(o); mask && obj::picSlotCapacity(o) >= 1) {
            const Rect frame = (**o).rect;
            pic = Rgn2Picture(mask, &frame);
            obj::setPicSlot(o, 0, pic);
            (**o).picNum = pic ? 1 : 0;
        }
        const SInt16 former = (**o).stampNo;
        OBJ** stamp = addShapeObj(o, name.c_str());
        if (stamp) (**stamp).stampNo = former;
        // Read again after addShapeObj, because the call may have changed the object's number.
        const SInt16 made = (**o).stampNo;
        // Later objects with the same provisional number take the final one and lose their mark,
        // so each type yields one stamp. The object itself is tested by address, as its number may
        // no longer equal former.
        for (OBJ** p = o; p && *p; p = obj::next(p)) {
            if ((**p).stampNo == former || p == o) {
                (**p).stampNo = made;
                (**p).refCon = 0;
            }
        }
        if (pic) {
            // The picture is lent to the slot for addShapeObj only; the slot is emptied before the
            // picture is destroyed.
            obj::setPicSlot(o, 0, nullptr);
            KillPicture(pic);
        }
        (**o).picNum = 0;
        (**o).refCon = 0;
    }
}

} // namespace

// Returns 0 when the data is not of this format, and the handle then stays with the caller.
// Otherwise the handle is disposed here: -1 means refused or cancelled, and a positive result is
// the number of records in the file, not of objects made.
int ReadMyGarberFile(Handle data, Boolean flag) {
    if (!data || !*data) return 0;
    const std::size_t size = std::size_t(GetHandleSize(data));
    if (size < 4 || getBE32(*data) != kGarberMagic) return 0;
    auto refuse = [&] {
        DisposeHandle(data);
        return -1;
    };
    // checkRecords subtracts the header size from size, which would wrap for a shorter file.
    if (size < kGarberHeadSize) {
        myAlert(kDataAbnormal);
        return refuse();
    }
    MyGarberHead head{};
    std::memcpy(&head, *data, kGarberHeadSize);
    MyGarberHead_ConvertToHost(&head);

    std::vector<GarberRecord> recs;
    if (!checkRecords(reinterpret_cast<const UInt8*>(*data), size, head.count, recs)) return refuse();

    Handle nc = NewHandleClear(Size(recs.size() * kNCFormatSize));
    if (!nc) return refuse();
    fillRecords(recs, head.version, nc);

    short mode = 1;
    if (!ncTeachServices().doEditNCdata(nullptr, nc, &mode, flag)) {
        DisposeHandle(nc);
        return refuse();
    }
    // The window may have changed the number of records; only records it still holds are read.
    const std::size_t kept = std::min(recs.size(), std::size_t(GetHandleSize(nc)) / kNCFormatSize);
    const long kind = gNCPosEdit_Win_form2 ? 0 : mode - 1;
    const bool naming = mode == 1 || mode == 4 || gNCPosEdit_Win_form2;

    // With a single record the window is still shown and 1 returned, but no object is made here.
    if (recs.size() >= 2) {
        clearUndo(nullptr);
        // Taken before any object is made, so the count and the stored centres belong to older
        // objects only.
        const int existing = SetRealObjectCenter();
        // nameStamps finds its objects by refCon, so old marks must be gone before new ones are
        // set.
        ClearObjRefcon();
        const short next = getNewShapeNoMax();
        // Types start at 1, so with next = 5 the base is 4 and the first type becomes number 5.
        const SInt16 base = SInt16(next == 0 ? 0 : next - 1);
        for (std::size_t i = 0; i < kept; ++i) {
            const NCFormat rec = recordAt(nc, i);
            // A zero position marks a record to leave out, such as one refused by the check pass.
            if (rec.x == 0 && rec.y == 0) continue;
            if (!makeObject(reinterpret_cast<const UInt8*>(*data), recs[i], rec, kind, base, existing > 0))
                break;
        }
        if (naming) nameStamps();
    }
    DisposeHandle(nc);
    DisposeHandle(data);
    InitCursor();
    return int(recs.size());
}

} // namespace q7n::boardview
