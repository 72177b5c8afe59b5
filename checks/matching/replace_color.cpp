// Colour replacement. The list's fields are read and written at their named places with memcpy,
// in host order; the fill works on the world's stored pixels through CMyFillGroup, whose painted
// mark (the top bit) keeps it from taking a pixel twice and is cleared after every pass.
#include "checks/matching/replace_color.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/fill/seed_fill.h"
#include "imaging/filters/hole_filling.h"
#include "imaging/pixels/picture_worlds.h"
#include "imaging/pixels/pixels.h"
#include "model/objects/chip_record.h"
#include "model/objects/universal_handle.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/memory.h"

namespace {

using namespace q7n::replace;

// Entries that lie wholly inside the handle, whatever its count says.
long entriesOf(Handle list) {
    const long count = readAt<SInt32>(list, kEntryCount);
    if (count <= 0) return 0;
    // The fixed part ends at byte 70 and each entry takes 8, so a 94-byte handle holds at most 3
    // entries whatever larger count it states. A handle shorter than 70 bytes can make room
    // negative, which the clamp turns into 0.
    const long room = (long(GetHandleSize(list)) - long(kEntries)) / long(kEntrySize);
    return std::min(count, std::max(room, 0L));
}

// Empty and inverted rectangles both give 0, and callers test for that before they divide by the
// area.
long areaOf(const Rect& r) {
    if (r.right <= r.left || r.bottom <= r.top) return 0;
    return long(r.right - r.left) * long(r.bottom - r.top);
}

// Keeps the top five bits of each channel and leaves bit 15 clear, because the fill uses that bit
// as its mark. Full red, 65535, becomes 31 << 10 = 0x7C00.
UInt32 to1555(RGBColor c) {
    return UInt32(c.red >> 11) << 10 | UInt32(c.green >> 11) << 5 | UInt32(c.blue >> 11);
}
// The top byte stays 0, matching the pixels whose first byte fillRegion clears before it fills.
UInt32 toRGB888(RGBColor c) {
    return UInt32(c.red >> 8) << 16 | UInt32(c.green >> 8) << 8 | UInt32(c.blue >> 8);
}

// A 5-bit channel widened to 16 bits: v × 0x842 with bit 4 copied to bit 0 (31 gives 65535).
UInt16 widen5(long v) {
    // For v from 0 to 31, shifting the result right by 11 gives v back, so to1555 and the distance
    // in DoReplace see the same 5-bit channel that was averaged.
    const UInt16 w = UInt16(v * 0x842);
    return UInt16(w | ((v >> 4) & 1));
}

// The caller owns the handle. Only the type word is set, since DoReplace refuses a list without
// it; the zeros elsewhere mean no entries and no widening.
Handle newClearedList() {
    Handle h = NewHandleClear(Size(kListSize));
    if (!h) return nullptr;
    writeAt<SInt32>(h, 0, ReplaceColorTypeUniversal);
    return h;
}

} // namespace

// ---- Rectangles ------------------------------------------------------------------------------

void ReplaceMakeInsideRect(const Rect* area, Rect* inside, Rect* sample, short percent, short size) {
    // Only the longer side is shortened. An area 100 wide and 40 high at 60 percent gives an inner
    // area of 60 × 40, and a square area is shortened in width.
    const short h = short(area->bottom - area->top), w = short(area->right - area->left);
    // Integer arithmetic gives the exact truncation of percent / 100 × side.
    if (h > w)
        *inside = Rect{0, 0, short(long(percent) * h / 100), w};
    else
        *inside = Rect{0, 0, h, short(long(percent) * w / 100)};
    // The rectangle was built at the origin, so it has to be centred before it is clipped. The
    // clip then matters when percent is above 100.
    centerRectRect(area, inside);
    SectRect(inside, area, inside);

    *sample = Rect{0, 0, size, size};
    centerRectRect(area, sample);
    // A sample of 12 in an area 8 wide and 40 high first becomes 8 wide and 12 high here, then 8 ×
    // 8 in the step that makes it square.
    if (area->right < sample->right) {
        sample->left = area->left;
        sample->right = area->right;
    }
    if (area->bottom < sample->bottom) {
        sample->top = area->top;
        sample->bottom = area->bottom;
    }
    // The longer side is cut at the bottom or right only, which shifts the centre, so the square
    // is centred again. That centre is also the seed of the fill.
    const short sh = short(sample->bottom - sample->top), sw = short(sample->right - sample->left);
    if (sh != sw) {
        if (sh > sw)
            sample->bottom = short(sample->top + sw);
        else
            sample->right = short(sample->left + sh);
        centerRectRect(area, sample);
    }
    SectRect(sample, area, sample);
}

// ---- CReplaceColor ---------------------------------------------------------------------------

CReplaceColor::CReplaceColor() {
    // The handle members already start as null through their initialisers, so the disposals in
    // InitReplaceColor find nothing to free here.
    InitReplaceColor();
}

CReplaceColor::~CReplaceColor() {
    // Both handles belong to this object. workList is a copy or a list made here, so the list
    // attached to the inspected object is not touched.
    if (workList) DisposeHandle(workList);
    if (editorHandle) DisposeHandle(editorHandle);
}

void CReplaceColor::InitReplaceColor() {
    objectRect = Rect{0, 0, 0, 0};
    sampleRect = Rect{0, 0, 0, 0};
    sampleSize = kDefaultSampleSize;
    colorLimit = kDefaultColorLimit;
    insidePercent = kDefaultInsidePercent;
    fillPasses = kDefaultFillPasses;
    masterColor = RGBColor{0, 0, 0};
    newCount = matchIndex = paintMaster = widenLevel = 0;
    // A used instance may be reset as well, so the lists it owns are released before the pointers
    // are cleared.
    if (workList) DisposeHandle(workList);
    if (editorHandle) DisposeHandle(editorHandle);
    workList = editorHandle = nullptr;
    editorFlag = 0;
    editorView = 0;
    editorWord = 0;
}

// Has to run again after objectRect, insidePercent or sampleSize changes, because AverageRGB and
// fillRegion read only the rectangles made here.
void CReplaceColor::makeInsideRect() {
    ReplaceMakeInsideRect(&objectRect, &replaceRect, &sampleRect, insidePercent, sampleSize);
}

bool CReplaceColor::AverageRGB(PixMapHandle pm, RGBColor* colour) {
    if (!pm || !*pm || !colour) return false;
    Rect r = sampleRect;
    // The outermost pixels of the square are left out: a sample of 12 averages 10 × 10 pixels, and
    // one of 2 or less leaves nothing.
    InsetRect(&r, 1, 1);
    // Only pixels of the map are read.
    const Rect bounds = (**pm).bounds;
    SectRect(&r, &bounds, &r);
    const long n = areaOf(r);
    if (n == 0) return false;
    const short depth = GetPixDepth(pm);
    if (depth != 16 && depth != 32) return false;
    long sr = 0, sg = 0, sb = 0;
    for (int v = r.top; v < r.bottom; ++v) {
        for (int h = r.left; h < r.right; ++h) {
            const UInt8* p = pixelAddress(pm, h, v);
            if (depth == 16) {
                const UInt16 c = load16(p);
                sr += (c >> 10) & 31;
                sg += (c >> 5) & 31;
                sb += c & 31;
            } else {
                // Byte 0 of a 32-bit pixel is not colour; red, green and blue follow it.
                sr += p[1];
                sg += p[2];
                sb += p[3];
            }
        }
    }
    // Both depths answer in the 16-bit range of the list's colours. At 32 bits the mean byte times
    // 257 repeats itself, so 0x80 becomes 0x8080 and 255 becomes 65535.
    if (depth == 16) {
        *colour = RGBColor{widen5((sr + 15) / n), widen5((sg + 15) / n), widen5((sb + 15) / n)};
    } else {
        *colour = RGBColor{UInt16(sr / n * 257), UInt16(sg / n * 257), UInt16(sb / n * 257)};
    }
    return true;
}

// A working list overrides the member, and a list too short to hold the field counts as level 0.
SInt32 CReplaceColor::listWidenLevel() const {
    return workList ? readAt<SInt32>(workList, kWidenLevel) : widenLevel;
}

// The limit is a squared channel difference in 5-bit steps. A colorLimit of 16 gives 16, 20, 24
// and 32 for levels 0 to 3, and other levels leave it unchanged.
long CReplaceColor::widenedTolerance() const {
    long t = colorLimit;
    switch (listWidenLevel()) {
    case 1:
        return t + t / 4;
    case 2:
        return t + t / 2;
    case 3:
        return 2 * t;
    default:
        return t;
    }
}

short CReplaceColor::fillRegion(GWorldPtr world, RGBColor target, RGBColor master, long tolerance,
                                int passes) {
    PixMapHandle pm = world ? GetGWorldPixMap(world) : nullptr;
    if (!pm || !*pm) return 0;
    const short depth = GetPixDepth(pm);
    if (depth != 16 && depth != 32) return 0;
    Rect limit = replaceRect;
    const Rect bounds = (**pm).bounds;
    SectRect(&limit, &bounds, &limit);
    // The percentage refers to the whole inner area, even where the map cuts part of it off and
    // the fill can work only in limit.
    const long area = areaOf(replaceRect);
    if (area == 0 || areaOf(limit) == 0) return 0;
    // The fill starts at a single point, so a centre outside the clipped area means there is
    // nothing to fill. Right and bottom are exclusive.
    const Point seed = Rect2Center(&sampleRect);
    if (seed.h < limit.left || seed.h >= limit.right || seed.v < limit.top || seed.v >= limit.bottom)
        return 0;

    UInt32 targetValue, masterValue;
    if (depth == 16) {
        targetValue = to1555(target);
        masterValue = to1555(master);
    } else {
        targetValue = toRGB888(target);
        masterValue = toRGB888(master);
        // One 5-bit step equals eight 8-bit steps, and 8 squared is 64. A tolerance of 16
        // therefore becomes 1024 and allows about the same colour difference at both depths.
        tolerance *= 64;
        // The fill marks its pixels with the top bit, so no pixel may carry it beforehand.
        for (int v = limit.top; v < limit.bottom; ++v)
            for (int h = limit.left; h < limit.right; ++h) pixelAddress(pm, h, v)[0] = 0;
    }
    const SInt32 lastLevel = listWidenLevel();
    long filled = 0;
    short percent = 0;
    CMyFillGroup fill;
    fill.SetUp(pm, &limit, 0);
    fill.SetUpFillColor(targetValue, masterValue);
    try {
        // A further pass runs only while the result rounds down to 0 percent. In an area of 7200
        // pixels, 71 filled pixels still give 0 and lead to a retry with four times the tolerance,
        // while 72 give 1 and end the loop.
        for (int pass = 0; pass < passes; ++pass) {
            // The fill's tolerance word is 16-bit; a larger tolerance already takes every pixel.
            fill.SetGroup(SInt16(std::min(tolerance, 32767L)));
            fill.limitRect = limit;
            fill.resetResult();
            fill.fillFrom(seed.h, seed.v);
            filled += fill.count;
            fill.RejectHiBitFlag(limit);
            percent = short(filled * 100 / area);
            if (percent != 0) break;
            tolerance *= 4;
        }
    } catch (const unsigned char* text) {
        // The exception skips RejectHiBitFlag, so the marks have to be removed here or they would
        // stay in the picture. Pixels already painted are not restored.
        clearPaintedMarks(&fill.pb, limit);
        doStopAlert2(text);
        return 0;
    }
    // Any level other than 0 also closes holes in the filled region, including levels that do not
    // change the tolerance. The count grows, so the percentage is worked out again.
    if (lastLevel != 0) {
        if (depth == 16)
            filled += Anaume(pm, limit, short(masterValue));
        else
            filled += Anaume32(pm, limit, masterValue);
        percent = short(filled * 100 / area);
    }
    return percent;
}

// Averages the sample square, picks the nearest list entry within tolerance and lets fillRegion
// spread over that entry's colour. The pixels reached get the list's master colour.
short CReplaceColor::DoReplace(GWorldPtr world) {
    if (!workList || readAt<SInt32>(workList, 0) != ReplaceColorTypeUniversal) return 0;
    PixMapHandle pm = world ? GetGWorldPixMap(world) : nullptr;
    const long t = widenedTolerance();
    RGBColor a{};
    if (!AverageRGB(pm, &a)) return 0;
    // The index is also 0 when no entry qualifies, so it does not by itself tell a match with the
    // first entry from no match.
    matchIndex = 0;
    long winner = -1, winnerDistance = 0;
    const long n = entriesOf(workList);
    for (long i = 0; i < n; ++i) {
        const RGBColor e = readColour(workList, kEntries + kEntrySize * std::size_t(i) + kEntryColor);
        // Differences are taken in 5-bit steps at either depth, so colorLimit means the same for
        // 16-bit and 32-bit worlds.
        const long dr = long(a.red >> 11) - long(e.red >> 11);
        const long dg = long(a.green >> 11) - long(e.green >> 11);
        const long db = long(a.blue >> 11) - long(e.blue >> 11);
        // Each channel must pass on its own and the comparison is strict. With t = 16 a difference
        // of 3 passes (9) and one of 4 fails (16).
        if (dr * dr >= t || dg * dg >= t || db * db >= t) continue;
        const long d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the earlier entry when two are equally near.
        if (winner < 0 || d < winnerDistance) {
            winner = i;
            winnerDistance = d;
        }
    }
    if (winner < 0) return 0;
    matchIndex = SInt32(winner);
    // The fill compares with the entry's stored colour, not with the measured average that
    // selected it.
    const RGBColor target = readColour(workList, kEntries + kEntrySize * std::size_t(winner) + kEntryColor);
    const RGBColor master = readColour(workList, kMasterColor);
    return fillRegion(world, target, master, t, std::max<int>(fillPasses, 1));
}

// No entry is looked up: the measured average is itself the colour to spread over. With a single
// pass the tolerance is never raised.
short CReplaceColor::DoReplace(GWorldPtr world, RGBColor colour) {
    PixMapHandle pm = world ? GetGWorldPixMap(world) : nullptr;
    RGBColor a{};
    if (!AverageRGB(pm, &a)) return 0;
    return fillRegion(world, a, colour, widenedTolerance(), 1);
}

void CReplaceColor::GetPicRGB(PicHandle picture, RGBColor* colour) {
    if (!picture || !colour) return;
    GWorldPtr world = GetPictureWorld(picture, 16);
    if (!world) return;
    Rect frame{};
    GetPortBounds(world, &frame);
    // objectRect is lent to the picture and put back below. sampleRect and replaceRect keep the
    // picture's values, so makeInsideRect must run before the next replacement.
    const Rect kept = objectRect;
    objectRect = frame;
    makeInsideRect();
    // When nothing can be sampled the caller's colour stays as it was, so callers should set it
    // beforehand.
    AverageRGB(GetGWorldPixMap(world), colour);
    objectRect = kept;
    DisposeGWorld(world);
}

// The measured colour becomes both the only entry and the master. The match is then exact, and the
// result tells how much of the inner area joins the centre in that colour. The world's pixels are
// still repainted.
short CReplaceColor::DoTest(GWorldPtr world, Rect r) {
    if (workList) DisposeHandle(workList);
    workList = newClearedList();
    if (!workList) return 0;
    writeAt<SInt32>(workList, kEntryCount, 1);
    objectRect = r;
    writeAt<SInt32>(workList, kSampleSize, sampleSize);
    writeAt<SInt32>(workList, kColorLimit, colorLimit);
    writeAt<SInt32>(workList, kInsidePercent, insidePercent);
    makeInsideRect();
    RGBColor a{};
    if (!AverageRGB(world ? GetGWorldPixMap(world) : nullptr, &a)) return 0;
    writeColour(workList, kMasterColor, a);
    writeColour(workList, kEntries + kEntryColor, a);
    return DoReplace(world);
}

short CReplaceColor::GetFillPercent(GWorldPtr world, Rect r) {
    // With the inner area at 100 percent the result refers to all of r. Both settings stay in the
    // object after the call.
    sampleSize = 8;
    insidePercent = 100;
    return DoTest(world, r);
}

bool CReplaceColor::takeObjectList(OBJ** obj, Rect r) {
    UniObj** list = obj ? getUniversalHandle(obj, ReplaceColorTypeUniversal) : nullptr;
    if (!list) return false;
    Handle copy = reinterpret_cast<Handle>(list);
    // HandToHand replaces the handle in copy with a new one holding the same bytes. The previous
    // workList is released only once this has succeeded.
    if (HandToHand(&copy) != noErr || !copy) return false;
    if (workList) DisposeHandle(workList);
    workList = copy;
    objectRect = r;
    // The list's own parameters replace the defaults. A list cut short before this field gives a
    // sample size of 0, so nothing can be sampled and the replacement answers 0.
    sampleSize = SInt16(readAt<SInt32>(workList, kSampleSize));
    colorLimit = SInt16(readAt<SInt32>(workList, kColorLimit));
    insidePercent = SInt16(readAt<SInt32>(workList, kInsidePercent));
    makeInsideRect();
    return true;
}

short CReplaceColor::DoReplace(GWorldPtr world, OBJ** obj, Rect r) {
    if (!takeObjectList(obj, r)) return 0;
    return DoReplace(world);
}

// The list supplies only the parameters and the widening level here; its entries and its master
// colour are not consulted.
short CReplaceColor::DoReplaceMaster(GWorldPtr world, OBJ** obj, Rect r, RGBColor colour) {
    if (!takeObjectList(obj, r)) return 0;
    return DoReplace(world, colour);
}

short CReplaceColor::DoPaintMaster(GWorldPtr world, OBJ** obj, Rect r, RGBColor colour) {
    if (!takeObjectList(obj, r)) return 0;
    RGBColor a{};
    if (!AverageRGB(world ? GetGWorldPixMap(world) : nullptr, &a)) return 0;
    // An average exactly equal to the wanted colour leaves the picture alone and answers 0, so 0
    // does not necessarily mean a failure.
    if (a.red == colour.red && a.green == colour.green && a.blue == colour.blue) return 0;
    return DoReplace(world, colour);
}

short CReplaceColor::DoPaintMasterAll(GWorldPtr* worlds, OBJ** obj, Rect r, short n) {
    UniObj** list = obj ? getUniversalHandle(obj, ReplaceColorTypeUniversal) : nullptr;
    if (!list || !worlds) return 0;
    const RGBColor master = readColour(reinterpret_cast<Handle>(list), kMasterColor);
    if (!takeObjectList(obj, r)) return 0;
    fillPasses = 1;
    // All worlds share one list copy and one master colour, but each is sampled anew, so the
    // colour spread over may differ between them. Null worlds are skipped.
    for (short k = 0; k < n; ++k)
        if (worlds[k]) DoReplace(worlds[k], master);
    return 0;
}

// ---- Entries ---------------------------------------------------------------------------------

namespace {
// Tests the dereferenced object too, which takeObjectList does not do, and spares the entries
// below from building a CReplaceColor for nothing.
bool hasList(OBJ** obj) {
    return obj && *obj && getUniversalHandle(obj, ReplaceColorTypeUniversal);
}
} // namespace

short ReplaceObjColor(GWorldPtr world, OBJ** obj, Rect r) {
    if (!hasList(obj)) return 0;
    CReplaceColor c;
    return c.DoReplace(world, obj, r);
}

short ReplaceMasterPicColor(GWorldPtr world, OBJ** obj, Rect r, RGBColor colour) {
    if (!hasList(obj)) return 0;
    CReplaceColor c;
    return c.DoReplaceMaster(world, obj, r, colour);
}

short doPaintMaster(GWorldPtr world, OBJ** obj, Rect r, RGBColor colour) {
    if (!hasList(obj)) return 0;
    CReplaceColor c;
    return c.DoPaintMaster(world, obj, r, colour);
}

void doPaintMasterAll(GWorldPtr* worlds, OBJ** obj, Rect r, short n) {
    if (!hasList(obj)) return;
    CReplaceColor c;
    c.DoPaintMasterAll(worlds, obj, r, n);
}

// The measurement runs a real fill, so a caller that still needs the original pixels must pass a
// copy.
short GetFlatNess(GWorldPtr world, Rect r) {
    CReplaceColor c;
    return c.GetFillPercent(world, r);
}

Boolean UpdateReplacePicture(OBJ** obj) {
    if (!obj || !*obj) return false;
    UniObj** list = getUniversalHandle(obj, ReplaceColorTypeUniversal);
    if (!list) return false;
    Handle h = reinterpret_cast<Handle>(list);
    // The header, the parameters and the master colour are kept; the entries are made anew.
    std::vector<UInt8> rebuilt(kListSize, 0);
    // A shorter list is padded with zeros, and old entries beyond the first are dropped.
    std::memcpy(rebuilt.data(), *h, std::min<std::size_t>(kListSize, std::size_t(GetHandleSize(h))));
    SInt32 count = 0;
    SInt32 paint = 0;
    std::memcpy(&paint, rebuilt.data() + kPaintMaster, 4);
    CReplaceColor c;
    // The stored picture count is held between 0 and the smaller of the constant and the real slot
    // capacity, so the loop cannot index past the slots.
    const int pictures = std::clamp<int>(
        (**obj).picNum, 0, int(std::min<long>(kMaxObjPictures, q7n::obj::picSlotCapacity(obj))));
    for (int i = 0; i < pictures; ++i) {
        // A missing or unreadable picture still gets an entry, in black, which keeps entry numbers
        // equal to picture numbers.
        RGBColor colour{0, 0, 0};
        c.GetPicRGB(q7n::obj::picSlot(obj, i), &colour);
        // The base size already has room for one entry, so growth starts with the second: three
        // pictures give 78 + 16 = 94 bytes.
        if (count > 0) rebuilt.resize(rebuilt.size() + kEntrySize, 0);
        // The address is taken after the resize, which may move the buffer.
        UInt8* e = rebuilt.data() + kEntries + kEntrySize * std::size_t(count);
        const UInt16 words[4] = {1, colour.red, colour.green, colour.blue};
        std::memcpy(e, words, sizeof(words));
        // The first picture also sets the master colour, unless the list's paint field is nonzero;
        // then the stored master is kept.
        if (count == 0 && paint == 0) std::memcpy(rebuilt.data() + kMasterColor, words + 1, 6);
        ++count;
    }
    std::memcpy(rebuilt.data() + kEntryCount, &count, 4);
    // The list is rewritten in its own handle, so it keeps its place among the attachments.
    SetHandleSize(h, Size(rebuilt.size()));
    // The size is read back to detect a failed resize, and the handle's contents are then left as
    // they were.
    if (std::size_t(GetHandleSize(h)) != rebuilt.size()) return false;
    // The handle is dereferenced afresh, since resizing may have moved its block.
    std::memcpy(*h, rebuilt.data(), rebuilt.size());
    return true;
}

namespace {

constexpr short kSwatchSide = 4;
// One pixel more than the side, which leaves a gap of one between swatches.
constexpr short kSwatchStep = 5;

// The swatch after the given one.
Rect nextSwatch(Rect swatch) {
    OffsetRect(&swatch, kSwatchStep, 0);
    return swatch;
}

void paintDisc(const Rect& swatch, const RGBColor& colour) {
    RGBForeColor(&colour);
    PaintOval(&swatch);
}

} // namespace

long DrawObjColorList(OBJ** obj, Rect r) {
    if (!obj || !*obj) return 0;
    UniObj** list = getUniversalHandle(obj, ReplaceColorTypeUniversal);
    const bool chip = !list && (**obj).kind == kKindCHIP;
    if (!list && !chip) return 0;
    UInt8 red = 0, green = 0, blue = 0;
    // Fetches the first body colour before any drawing state changes. The loop below uses it for
    // index 0 and asks again only from index 1.
    if (chip && !getBody_Color(obj, &red, &green, &blue, 0)) return 0;

    RGBColor foreColour{};
    GetForeColor(&foreColour);
    PenState pen{};
    GetPenState(&pen);
    PenNormal();
    InsetRect(&r, 1, 1);
    Rect swatch{short(r.bottom - kSwatchStep), r.left, short(r.bottom - kSwatchStep + kSwatchSide),
                short(r.left + kSwatchSide)};
    long result = 1;
    if (list) {
        const Handle h = reinterpret_cast<Handle>(list);
        RGBColor master = readColour(h, q7n::replace::kMasterColor);
        RGBForeColor(&master);
        PaintRect(&swatch);
        // The stored count is what the function returns, even if fewer entries lie in the handle
        // or fit in r.
        const long count = readAt<SInt32>(h, q7n::replace::kEntryCount);
        for (long i = 0, n = entriesOf(h); i < n; ++i) {
            swatch = nextSwatch(swatch);
            // The first disc is drawn even when it does not fit; later ones end the row.
            if (i > 0 && !RectInRect(&swatch, &r)) break;
            paintDisc(swatch,
                      readColour(h, q7n::replace::kEntries + std::size_t(i) * q7n::replace::kEntrySize +
                                        q7n::replace::kEntryColor));
        }
        result = count;
    } else {
        for (short index = 0;; ++index) {
            if (index > 0 && !getBody_Color(obj, &red, &green, &blue, index)) break;
            swatch = nextSwatch(swatch);
            if (index > 0 && !RectInRect(&swatch, &r)) break;
            paintDisc(swatch, RGBColor{UInt16(red * 256), UInt16(green * 256), UInt16(blue * 256)});
        }
    }
    // Puts back the caller's pen and colour, so every path that has changed them must reach this
    // point.
    SetPenState(&pen);
    RGBForeColor(&foreColour);
    return result;
}
