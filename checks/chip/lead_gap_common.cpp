// The lead-gap check's entry and the operations every version shares: the gap runs along the
// row's middle line, dot smoothing, the tracer's entry pixel, the lead-block search, the object's
// short-point list and the conversion of older objects to the third version.
//
// Pixels are read as the image stores them: 16-bit words big-endian, 32-bit pixels as alpha, red,
// green, blue bytes. A colour given as a 16-bit value is compared with a 32-bit pixel on the
// 5-bit channels, the form the tracers compare in, so an entry pixel found here is one the tracer
// can step on.
#include <algorithm>
#include <cstring>
#include <memory>

#include "checks/chip/lead_gap.h"
#include "checks/chip/lead_gap_entry.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/numeric/image_difference.h"
#include "imaging/pixels/picture_worlds.h"
#include "imaging/pixels/pixel_area.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/settings/prefers.h"
#include "model/turns/pix_turns.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alerts.h"

namespace {

constexpr SInt32 kGapNoEntry = 0x7FFFFFFF;
constexpr SInt32 kGapNoSum = 0x7FFFFFFF;

// A 32-bit pixel reduced to the 16-bit form (5 bits a channel), alpha left out.
UInt16 gapReduce32(UInt32 p) {
    return UInt16(((p >> 19) & 0x1F) << 10 | ((p >> 11) & 0x1F) << 5 | ((p >> 3) & 0x1F));
}

bool gapPixelIs(const UInt8* p, int depth, UInt16 colour) {
    return depth == 16 ? load16(p) == colour : gapReduce32(load32(p)) == (colour & 0x7FFF);
}

bool gapRectInside(const Rect& r, const Rect& bounds) {
    return r.top >= bounds.top && r.left >= bounds.left && r.bottom <= bounds.bottom &&
           r.right <= bounds.right;
}

// The sampling divisor of the search; a value of 0 or less in the preference file counts as 1, so
// that a damaged file cannot stop the check with a division by zero.
long leadBlockDivisor() {
    const long s = q7n::prefs::read<SInt32>(kPrefLeadBlockSampling);
    return s > 0 ? s : 1;
}

struct GapWorldOwner {
    GWorldPtr world = nullptr;
    ~GapWorldOwner() {
        if (world) DisposeGWorld(world);
    }
};

// The search proper: every position of `r` moved within the object's range whose rectangle lies
// inside `area` is compared with the picture world's `pictureRect`; the best one found first wins.
SInt32 gapSearchBest(OBJ** obj, PixMapHandle picture, const Rect& pictureRect, PixMapHandle image,
                     const Rect& area, Rect* r) {
    const long s = leadBlockDivisor();
    const long stepX = std::max<long>(1, (r->right - r->left) / s);
    const long stepY = std::max<long>(1, (r->bottom - r->top) / s);
    const int rows = q7n::obj::leadSearchRows(obj), columns = q7n::obj::leadSearchColumns(obj);
    long best = kGapNoSum;
    Rect bestRect = *r;
    for (int dy = -rows; dy <= rows; ++dy)
        for (int dx = -columns; dx <= columns; ++dx) {
            Rect moved = *r;
            OffsetRect(&moved, short(dx), short(dy));
            if (!gapRectInside(moved, area)) continue;
            const long sum = SubBits3(picture, image, &pictureRect, &moved, stepX, stepY, best);
            if (sum < best) {
                best = sum;
                bestRect = moved;
            }
        }
    *r = bestRect;
    return SInt32(std::min<long>(best, kGapNoSum));
}

PicHandle leadStampPicture(OBJ** obj) {
    if ((**obj).picNum <= 0) return nullptr;
    return get_copyobjPic(obj, 0);
}

// The conversion itself, without asking.
void convertToThirdVersion(OBJ** obj) {
    using namespace q7n::obj;
    const UInt16 flags = gapFlags(obj);
    const UInt16 version = flags & kGapFlagVersionMask;
    if (version == kGapFlagSecond) {
        set<UInt16>(obj, kObjGapFlags, UInt16(flags | kGapFlagThird | kGapFlagSecond | kGapFlagGrading));
        set<SInt16>(obj, kObjLeadLevel, 0);
        set<SInt16>(obj, kObjLeadContrast, 0);
    } else if (version == 0) {
        set<SInt16>(obj, kObjGapLevel, SInt16(get<SInt16>(obj, kObjGapLevel) - 16));
        UInt16 converted = flags == 0 ? 0xC005 : 0xC105;
        set<UInt16>(obj, kObjGapMark, kGapMark);
        if (get<SInt8>(obj, kObjShadeLevel) != 0) converted |= kGapFlagGrading | kGapFlagArrange;
        set<UInt16>(obj, kObjGapFlags, converted);
        set<SInt8>(obj, kObjShadeLevel, 0);
    }
    (**obj).flags |= kObjFlagChangedMark;
}

bool isFirstVersionGap(OBJ** o) {
    return (**o).kind == kKindICGAP && (q7n::obj::gapFlags(o) & kGapFlagVersionMask) == 0;
}

} // namespace

short ICLeadGap::countLegs(PixMapHandle pixmap, const Rect& lead, Rect* runs, SInt16* values) {
    values[0] = 0;
    q7n::px::PixelArea a;
    if (!q7n::px::mapOf(pixmap, a)) return 0;
    const bool rowScan = lead.right - lead.left > lead.bottom - lead.top;
    // the line and the positions p (each compared with p + 1) that lie inside the image
    const int line = rowScan ? (lead.top + lead.bottom) / 2 : (lead.left + lead.right) / 2;
    const int lineLow = rowScan ? a.r.top : a.r.left, lineHigh = rowScan ? a.r.bottom : a.r.right;
    if (line < lineLow || line >= lineHigh) return 0;
    const int first = std::max<int>(rowScan ? lead.left : lead.top, rowScan ? a.r.left : a.r.top);
    const int last =
        std::min<int>((rowScan ? lead.right : lead.bottom) - 2, (rowScan ? a.r.right : a.r.bottom) - 2);
    if (last < first) return 0;
    const UInt32 bright = a.white();
    auto at = [&](int p) { return rowScan ? a.get(p, line) : a.get(line, p); };
    short count = 0;
    bool open = false;
    int start = 0;
    UInt32 here = at(first);
    for (int p = first; p <= last; ++p) {
        const UInt32 next = at(p + 1);
        if (here != next) {
            const bool isBright = a.depth() == 16 ? here != 0 : here == bright;
            if (isBright) {
                start = p;
                open = true;
            } else if (open) {
                // a run found when the list is full takes the last place
                const int i = count < kLeadGapRuns - 1 ? count++ : kLeadGapRuns - 2;
                runs[i] = rowScan ? Rect{lead.top, short(start), lead.bottom, short(p + 1)}
                                  : Rect{short(start), lead.left, short(p + 1), lead.right};
                values[i] = SInt16(start);
                open = false;
            }
        }
        here = next;
    }
    values[count] = 0;
    return count;
}

void ICLeadGap::smash1WhiteDot(PixMapHandle pixmap, const Rect& r, UInt16 colour, Boolean rowWise) {
    q7n::px::PixelArea a;
    if (!q7n::px::areaOf(pixmap, r, a)) return;
    const UInt32 set = a.fromColor16(colour);
    const int depth = a.depth();
    const int lines = rowWise ? a.height() : a.width(), length = rowWise ? a.width() : a.height();
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) {
            return rowWise ? a.at(a.r.left + i, a.r.top + l) : a.at(a.r.left + l, a.r.top + i);
        };
        for (int i = 0; i < length; ++i) {
            UInt8* p = at(i);
            if (gapPixelIs(p, depth, colour)) continue;
            const bool before = i == 0 || gapPixelIs(at(i - 1), depth, colour);
            const bool after = i == length - 1 || gapPixelIs(at(i + 1), depth, colour);
            // a line of one pixel has no neighbour to agree with
            if (length < 2 || !before || !after) continue;
            if (depth == 16)
                store16(p, UInt16(set));
            else
                store32(p, set);
        }
    }
}

namespace {

SInt32 gapTraceEnter(Ptr pixel, const Rect& r, UInt16 colour, Boolean rowWise, long rowBytes, int depth) {
    const auto* p = reinterpret_cast<const UInt8*>(pixel);
    if (gapPixelIs(p, depth, colour)) return 0;
    const int n = rowWise ? r.right - r.left : r.bottom - r.top;
    if (n < 2) return kGapNoEntry;
    const long step = rowWise ? depth / 8 : rowBytes;
    for (int k = 1; k <= n / 2 - 1; ++k)
        if (gapPixelIs(p + k * step, depth, colour)) return k;
    for (int k = 1; k <= n / 2 - 1; ++k)
        if (gapPixelIs(p - k * step, depth, colour)) return -k;
    return kGapNoEntry;
}

} // namespace

SInt32 ICLeadGap::findTraceEnter(Ptr pixel, const Rect& r, UInt16 colour, Boolean rowWise, long rowBytes) {
    return gapTraceEnter(pixel, r, colour, rowWise, rowBytes, 16);
}

SInt32 ICLeadGap::findTraceEnter32(Ptr pixel, const Rect& r, UInt16 colour, Boolean rowWise, long rowBytes) {
    return gapTraceEnter(pixel, r, colour, rowWise, rowBytes, 32);
}

SInt32 ICLeadGap::findLeadBlock(GWorldPtr world, OBJ** obj, Rect* r) {
    if ((**obj).rollRectFlag != 0) return findLeadBlockAngle(world, obj, r);
    PicHandle pic = leadStampPicture(obj);
    if (!pic) return 0;
    PixMapHandle image = GetGWorldPixMap(world);
    const Rect pictureRect{0, 0, short(r->bottom - r->top), short(r->right - r->left)};
    GapWorldOwner picture{GetPictureWorld(pic, pictureRect, (**image).pixelSize)};
    if (!picture.world) {
        memLessMsg();
        return -1;
    }
    return gapSearchBest(obj, GetGWorldPixMap(picture.world), pictureRect, image, (**image).bounds, r);
}

SInt32 ICLeadGap::findLeadBlockAngle(GWorldPtr world, OBJ** obj, Rect* r) {
    PicHandle pic = leadStampPicture(obj);
    if (!pic) return 0;
    PixMapHandle image = GetGWorldPixMap(world);
    const short depth = (**image).pixelSize;
    const long angle = (**obj).rollAngle;
    // the picture at its own size, centred on the rectangle
    Rect frame{};
    QDGetPictureBounds(pic, &frame);
    const short ch = short((r->left + r->right) / 2), cv = short((r->top + r->bottom) / 2);
    const short pw = short(frame.right - frame.left), ph = short(frame.bottom - frame.top);
    const Rect centred{short(cv - ph / 2), short(ch - pw / 2), short(cv - ph / 2 + ph),
                       short(ch - pw / 2 + pw)};
    // drawn into a world that also covers the rectangle, so that the angled copy reads inside it
    Rect both;
    UnionRect(&centred, r, &both);
    GapWorldOwner drawn;
    if (NewGWorld(&drawn.world, depth, &both, nullptr, nullptr, 0) == noErr) {
        const q7n::qd::SavedGWorld saved(drawn.world);
        EraseRect(&both);
        DrawPicture(pic, &centred);
    }
    GapWorldOwner upright;
    if (drawn.world) NewGWorld(&upright.world, depth, r, nullptr, nullptr, 0);
    // the search area, the rectangle grown by the range and kept inside the image
    Rect area{
        short(r->top - q7n::obj::leadSearchRows(obj)), short(r->left - q7n::obj::leadSearchColumns(obj)),
        short(r->bottom + q7n::obj::leadSearchRows(obj)), short(r->right + q7n::obj::leadSearchColumns(obj))};
    SectRect(&area, &(**image).bounds, &area);
    GapWorldOwner searched;
    if (upright.world && !EmptyRect(&area)) NewGWorld(&searched.world, depth, &area, nullptr, nullptr, 0);
    if (!drawn.world || !upright.world || (!searched.world && !EmptyRect(&area))) {
        memLessMsg();
        return -1;
    }
    if (!searched.world) return kGapNoSum; // nothing of the range lies inside the image
    CopyBitsAngleA(GetGWorldPixMap(drawn.world), GetGWorldPixMap(upright.world), r, angle, 0, 0);
    CopyBitsAngleA(image, GetGWorldPixMap(searched.world), &area, angle, 0, 0);
    return gapSearchBest(obj, GetGWorldPixMap(upright.world), *r, GetGWorldPixMap(searched.world), area, r);
}

std::unique_ptr<ICLeadGap1> q7n::chip::makeLeadGap(UInt16 gapFlags) {
    const UInt16 version = gapFlags & kGapFlagVersionMask;
    if (version & kGapFlagThird) return std::make_unique<ICLeadGap3>();
    if (version & kGapFlagSecond) return std::make_unique<ICLeadGap2>();
    return std::make_unique<ICLeadGap1>();
}

short checkLegShort(WindowRef window, GWorldPtr world, OBJ** obj) {
    // the instance goes also when the check ends abnormally
    const std::unique_ptr<ICLeadGap1> gap = q7n::chip::makeLeadGap(q7n::obj::gapFlags(obj));
    return gap->checkLegShort(window, world, obj);
}

Boolean upDateNewGapLeadStamp(OBJ** obj) {
    if (!obj || (**obj).kind != kKindICGAP) return false;
    convertToThirdVersion(obj);
    return true;
}

Boolean upDateSolShortType(OBJ** obj) {
    if (obj) {
        if (doCaution(129, 43) != 1) return false;
        return upDateNewGapLeadStamp(obj);
    }
    const SideScope side(gSide);
    bool asked = false, converted = false;
    for (long s = 0; s <= 5; ++s) {
        gSide = s;
        for (OBJ** o = getHeadObjSide(s); o; o = q7n::obj::next(o)) {
            if (!isFirstVersionGap(o)) continue;
            if (!asked) {
                asked = true;
                if (doCaution(129, 42) != 1) return false;
            }
            converted = upDateNewGapLeadStamp(o) || converted;
        }
    }
    return converted;
}
