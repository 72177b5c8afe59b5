// The Scratch check. Its working world W (a 32-bit copy of the object rectangle) and mask world M
// (white inside the object's mask region, black outside) live within one call; the verdict stays
// in the object.
//
// Invariants:
//  - W and M have the object rectangle as bounds, so one coordinate addresses the same place in
//    them and in the source picture; every fill box is already in board image coordinates.
//  - The candidate and NG lists never hold more than kScratchMaxRects entries; counts go on.
//  - Blob labels are 16-bit and 0xFFFF marks the pixels outside the mask; the label counter cycles
//    through 1 .. 0xFFFE, which is safe because a fill only takes pixels whose label is still 0.
#include "checks/stampkinds/scratch_check.h"
#include "checks/stampkinds/scratch_stamp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "checks/color/scratch_detect.h"
#include "checks/color/scratch_points.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/fills_lbp.h"
#include "checks/matching/filters.h"
#include "checks/matching/open_cv_utility.h"
#include "checks/matching/point_ops.h"
#include "checks/stampkinds/image_utilities.h"
#include "imaging/fill/seed_fill.h"
#include "imaging/pixels/pixels.h"
#include "imaging/pixels/side_led.h"
#include "imaging/tasks/mp_tasks.h"
#include "inspection/angle_world.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/ng_pictures.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/scratch_fields.h"
#include "model/objects/unconfigured_check.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_hooks.h"
#include "platform/base/pascal_strings.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_forwarders.h"

// Limits the newer-format message to one showing: CheckScratch sets it just before the alert and
// skips the alert while it is true. The verdict does not depend on it, since such objects are
// marked on each call.
bool q7n::stampkinds::varsionOver = false;

namespace q7n::stampkinds {

namespace {

namespace sf = q7n::obj::scratch;

constexpr UInt32 kScWhite = 0xFFFFFFFFu; // words as the pixels read high byte first: A R G B
constexpr UInt32 kScBlack = 0xFF000000u;
constexpr UInt32 kScRed = 0xFFFF0000u;
constexpr UInt32 kScGreen = 0xFF00FF00u;
constexpr UInt32 kScBlue = 0xFF0000FFu;
constexpr UInt16 kScOutsideMask = 0xFFFF;
// Smallest difference in grey levels between the flat average and the chosen edge average for
// which automatic detection goes on. With 8 or less scRegular stops before it binarises anything.
constexpr int kScAutoContrast = 9;
constexpr short kScMessageSize = 12;
constexpr std::size_t kScListRoom = kScratchMaxRects;

// Sole owner of a working world, disposed when the scope ends, so the early returns need no
// clean-up. Copying is deleted because two owners would dispose the same world twice; a null world
// is allowed and ignored.
struct ScWorld {
    GWorldPtr w = nullptr;
    ScWorld() = default;
    explicit ScWorld(GWorldPtr world) : w(world) {}
    ScWorld(const ScWorld&) = delete;
    ScWorld& operator=(const ScWorld&) = delete;
    ~ScWorld() {
        if (w) DisposeGWorld(w);
    }
};

// An empty or inverted rectangle gives null just as a refused allocation does, so callers test one
// thing. The bounds are r itself, not a rectangle moved to 0,0, and all later addressing in object
// coordinates rests on that.
GWorldPtr scNewWorld(const Rect& r) {
    GWorldPtr w = nullptr;
    if (r.right <= r.left || r.bottom <= r.top) return nullptr;
    if (NewGWorld(&w, 32, &r, nullptr, nullptr, 0) != noErr) return nullptr;
    return w;
}
Rect scBounds(GWorldPtr w) {
    return (**GetGWorldPixMap(w)).bounds;
}
UInt8* scPixel(GWorldPtr w, int x, int y) {
    return pixelAddress(GetGWorldPixMap(w), x, y);
}
// The pixels of a working world addressed without a look-up per pixel (the hot loops use it).
struct ScView {
    UInt8* base = nullptr;
    std::ptrdiff_t rowBytes = 0;
    Rect r{};
    explicit ScView(GWorldPtr w) {
        PixMapHandle pm = GetGWorldPixMap(w);
        r = (**pm).bounds;
        // Raw address of the top left pixel, so a view must not be used after its world is
        // disposed.
        base = pixelAddress(pm, r.left, r.top);
        rowBytes = std::ptrdiff_t(GetPixRowBytes(pm));
    }
    // y is a coordinate in the world's bounds, not a row index: with bounds starting at top 200,
    // row(203) is three strides below base.
    UInt8* row(int y) const { return base + (y - r.top) * rowBytes; }
    UInt8* at(int x, int y) const { return row(y) + 4 * (x - r.left); }
};
UInt32 scWord(GWorldPtr w, int x, int y) {
    return load32(scPixel(w, x, y));
}
void scPut(GWorldPtr w, int x, int y, UInt32 word) {
    store32(scPixel(w, x, y), word);
}
// Callers filter through this buffer and then read the result from the world, so it has to
// describe the world's own pixels and not a copy. Positions in the buffer count from 0,0, those in
// the world from the object's left and top.
vImage_Buffer scBuffer(GWorldPtr w) {
    vImage_Buffer b{};
    GWorld2vImage_Buffer(w, scBounds(w), &b);
    return b;
}
// A copy of a working world (same bounds); null when refused.
GWorldPtr scCopy(GWorldPtr from) {
    GWorldPtr to = scNewWorld(scBounds(from));
    if (!to) return nullptr;
    const Rect r = scBounds(from);
    // Row by row and pixel bytes only, so the two worlds may have different row strides.
    for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(scPixel(to, r.left, y), scPixel(from, r.left, y), std::size_t(r.right - r.left) * 4);
    return to;
}

// M: white everywhere, or white inside the region and black outside.
void scMaskWorld(GWorldPtr mask, RgnHandle region) {
    const Rect r = scBounds(mask);
    const ScView m(mask);
    if (!region) {
        for (int y = r.top; y < r.bottom; ++y) std::memset(m.row(y), 0xFF, std::size_t(r.right - r.left) * 4);
        return;
    }
    {
        const q7n::qd::SavedGWorld saved;
        SetGWorld(mask, nullptr);
        // QuickDraw leaves the opposite of the mask at first, the region black on an erased
        // background; the loop after the block turns that round.
        EraseRect(&r);
        ForeColor(blackColor);
        PaintRgn(region);
        ForeColor(blackColor);
    }
    // The painted region turns white, the rest black.
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            UInt8* p = m.at(x, y);
            const bool painted = p[1] == 0 && p[2] == 0 && p[3] == 0;
            // The whole word is stored, alpha byte included, because scratchEnclosedCandidates
            // compares complete words with kScWhite.
            store32(p, painted ? kScWhite : kScBlack);
        }
}

// One byte is enough while the mask holds just black and white. Once scSingleColour has painted
// blue marks into it, those read as outside here too, as blue has a red byte of 0.
bool scInside(GWorldPtr mask, int x, int y) {
    return scPixel(mask, x, y)[1] != 0;
}

inline UInt8 scGrey(UInt8 red, UInt8 green, UInt8 blue) {
    // The sum is narrowed to float before it is cut, so a double that lands a hair below a whole
    // number is rounded up to it first. Fractions are dropped, not rounded: 100, 150, 200 gives
    // 140.75 and so 140.
    const float g = float(0.299 * red + 0.587 * green + 0.114 * blue);
    return UInt8(std::min(255.0f, std::trunc(g)));
}

// Both scRegular and judgeScratchCandidates convert pixel sizes through these units, so the limits
// mean the same for each method. A zoomed object counts half as much per pixel, 500 instead of
// 1000.
ScratchUnits scUnits(OBJ** obj) {
    ScratchUnits u;
    u.perPixel = ((**obj).flags & kObjFlagZoomed) ? 500.0 : 1000.0;
    u.resolution = q7n::prefs::read<SInt32>(kPrefResolution);
    return u;
}

// What one call found, before the report.
struct ScFound {
    ScratchJudgement j;
    bool keepList = false; // area mode of the multi-point method: the list is kept even when good
};

// ---- Regular method ----

void scGreyWorld(GWorldPtr work, int lighting) {
    const Rect r = scBounds(work);
    const bool blue = gSideLedIsBlue != 0;
    const ScView v(work);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            UInt8* p = v.at(x, y);
            // Lighting 4 takes one channel unweighted, blue or red depending on the side LED;
            // other lightings use the weighted grey. The value goes into all three colour bytes,
            // which lets later steps read byte 1 alone.
            const UInt8 g = lighting == 4 ? (blue ? p[3] : p[1]) : scGrey(p[1], p[2], p[3]);
            p[1] = p[2] = p[3] = g;
        }
}

// Smooths the picture, turns it to grey, splits it at one level and fills the blobs of the rarer
// side. It judges the blobs itself and writes straight into f.j, without candidates. A return
// before the fill leaves f.j without defects, which scReport reports as good.
void scRegular(OBJ** obj, GWorldPtr work, GWorldPtr mask, ScFound& f) {
    const Rect r = scBounds(work);
    const int width = r.right - r.left, height = r.bottom - r.top;
    vImage_Buffer w = scBuffer(work);
    vImageBlur(&w, 3);
    const int hi = q7n::obj::get<SInt8>(obj, sf::kAutoDetectHi);
    // The lowest sensitivity smooths twice and also gets the highest edge threshold. With hi = -2
    // and lighting 3 the picture is blurred by 3, 3 and 5 before it turns grey, and the threshold
    // is 96.
    if (hi == -2) vImageBlur(&w, 3);
    const int edge = scratchEdgeThreshold(hi);
    const int lighting = (**obj).worldNo;
    if (lighting == 2 || lighting == 3 || lighting == 5) vImageBlur(&w, 5);
    scGreyWorld(work, lighting);
    const ScView wv(work), mv(mask);
    // Takes positions counted from 0,0 and adds the object's corner, unlike wv.at, which expects
    // board coordinates. It must be used after scGreyWorld, when byte 1 holds the grey value.
    auto grey = [&](int x, int y) { return int(wv.at(r.left + x, r.top + y)[1]); };

    int level = q7n::obj::get<UInt8>(obj, sf::kDetectLevel);
    if (q7n::obj::get<UInt8>(obj, sf::kAutoDetect) != 0) {
        // The blurred picture is convolved straight from the work picture and both edge pictures
        // straight from it, into blocks of their own: no copies and no copying back.
        ScWorld blurred(scNewWorld(r));
        if (!blurred.w) return;
        const vImage_Buffer b1 = scBuffer(blurred.w);
        if (!vImageBlurNonFree(&w, &b1, 3)) return;
        vImage_Buffer e1{}, e2{};
        const bool edges = vImageEdgeNonFree(&b1, &e1, 100) && vImageEdgeNonFree(&b1, &e2, 102);
        // Both blocks get their owner before the result is tested, so the first one is freed even
        // when the second edge call fails. A null pointer is not passed to free.
        const std::unique_ptr<void, decltype(&std::free)> own1(e1.data, &std::free),
            own2(e2.data, &std::free);
        if (!edges) return;
        auto edgeAt = [&](const vImage_Buffer& e, int x, int y) {
            return int(
                static_cast<const UInt8*>(e.data)[std::size_t(y) * e.rowBytes + 4 * std::size_t(x) + 1]);
        };
        long flatN = 0, edgeN = 0, flatSum = 0, sumA = 0, sumB = 0;
        // The outermost row and column are left out because the diagonal neighbours at -1 and +1
        // are read below.
        for (int y = 1; y <= height - 2; ++y)
            for (int x = 1; x <= width - 2; ++x) {
                const int px = r.left + x, py = r.top + y;
                // A place outside the mask gets edge strength 0 and so counts among the flat
                // pixels; it is not skipped.
                const int e = mv.at(px, py)[1] != 0 ? (edgeAt(e1, x, y) + edgeAt(e2, x, y)) / 2 : 0;
                if (e > edge) {
                    ++edgeN;
                    // Edge pixels contribute their upper left and lower right neighbours instead
                    // of themselves, so A and B sample the two sides of an edge.
                    sumA += grey(x - 1, y - 1);
                    sumB += grey(x + 1, y + 1);
                } else {
                    ++flatN;
                    flatSum += grey(x, y);
                }
            }
        if (flatN == 0 || edgeN == 0) return;
        const long F = flatSum / flatN, A = sumA / edgeN, B = sumB / edgeN;
        const long dA = std::labs(F - A), dB = std::labs(F - B);
        // The side that differs more from the flat average becomes the level; a tie goes to A.
        // With F = 120, A = 110 and B = 60 the distances are 10 and 60, so the level is 60.
        level = int(dB > dA ? B : A);
        // Stored before the contrast test, so the record shows the level found even when the check
        // stops on the next line.
        q7n::obj::set<UInt8>(obj, sf::kAutoDetectResult, UInt8(level));
        if (std::max(dA, dB) < kScAutoContrast) return;
    }

    long bright = 0, dark = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            UInt8* p = wv.at(x, y);
            // A pixel equal to the level counts as dark. Both counts cover the whole rectangle,
            // including places outside the mask.
            const bool b = p[1] > level;
            p[1] = p[2] = p[3] = b ? 255 : 0;
            ++(b ? bright : dark);
        }
    if (bright == 0 || dark == 0) return;

    vImageBlur(&w, 3);
    // The rarer side is taken as the defect. An equal split gives 255, so the bright pixels are
    // then the defect.
    const UInt8 defect = bright > dark ? 0 : 255;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            UInt8* p = wv.at(x, y);
            // The blur has left greys along the borders, and each of them goes to the defect side
            // here. The blobs grow a little, narrow gaps close, and the picture holds two values
            // again before the fill.
            if (defect == 0 && p[1] != 255) p[1] = p[2] = p[3] = 0;
            if (defect == 255 && p[1] != 0) p[1] = p[2] = p[3] = 255;
        }

    // One label per pixel, packed without row padding, so the index is y * width + x counted from
    // 0,0. Zero means free; pixels outside the mask are taken beforehand so the scan passes over
    // them.
    std::vector<UInt16> labels(std::size_t(width) * std::size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (mv.at(r.left + x, r.top + y)[1] == 0) labels[std::size_t(y) * width + x] = kScOutsideMask;

    const ScratchUnits units = scUnits(obj);
    const float mn = q7n::obj::get<SInt16>(obj, sf::kMin), mx = q7n::obj::get<SInt16>(obj, sf::kMax);
    UInt16 label = 0;
    for (int y = 0; y < height; ++y) {
        const UInt8* row = wv.row(r.top + y);
        const UInt16* lrow = &labels[std::size_t(y) * width];
        for (int x = 0; x < width; ++x) {
            const UInt8* p = row + 4 * x;
            if (lrow[x] != 0 || (p[1] != defect && p[2] != defect && p[3] != defect)) continue;
            // The modulus is 65534: label 65533 is followed by 65534, and 65534 by 1, so neither 0
            // nor 0xFFFF is ever handed out.
            label = UInt16(label % (kScOutsideMask - 1) + 1);
            long count = 0;
            const Rect box = vImageFill(&w, labels.data(), label, x, y, defect, 0xFF0000u, true, &count);
            const float bw = float(units.toBoard(box.right - box.left));
            const float bh = float(units.toBoard(box.bottom - box.top));
            // Updated before the limits are tested, so the reported size is that of the largest
            // blob even if it is no defect.
            f.j.result = std::max(f.j.result, SInt32(std::max(bw, bh)));
            // One side strictly between the limits is enough, provided that neither exceeds the
            // maximum. With limits 100 and 500, 300 x 40 is a defect, while 300 x 600 and 100 x 40
            // are not. judgeScratchCandidates differs: it includes the limits and tests both
            // sides.
            const bool between = (bw > mn && bw < mx) || (bh > mn && bh < mx);
            if (bw > mx || bh > mx || !between) continue;
            ++f.j.defects;
            if (f.j.ngList.size() < kScListRoom) {
                // The fill works on the buffer and gives a box counted from 0,0, so it is moved to
                // the object's place before it is stored.
                Rect moved = box;
                OffsetRect(&moved, r.left, r.top);
                f.j.ngList.push_back(moved);
            }
        }
    }
}

// ---- Hole method ----

void scHole(OBJ** obj, GWorldPtr work, GWorldPtr mask, bool masked,
            std::vector<ScratchCandidate>& candidates) {
    const Rect r = scBounds(work);
    const int level = scratchHoleLevel(q7n::obj::get<UInt8>(obj, sf::kDetectLevel), (**obj).worldNo);
    vImage_Buffer w = scBuffer(work);
    // The edge picture is blurred and then binarised in place, because scratchHoleCandidates looks
    // for exactly white words.
    Sobel4(&w);
    vImageBlur(&w, 5);
    vImageBW(&w, level);
    // Done after the edge filter on purpose: blacking the outside earlier would make the mask's
    // outline an edge of its own.
    if (masked)
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (!scInside(mask, x, y)) scPut(work, x, y, kScBlack);
    scratchHoleCandidates(work, candidates);
}

// ---- Single-colour method ----

void scSingleColour(OBJ** obj, GWorldPtr work, GWorldPtr mask, bool masked,
                    std::vector<ScratchCandidate>& candidates) {
    const Rect r = scBounds(work);
    int red = q7n::obj::get<SInt16>(obj, sf::kSpuitRed), green = q7n::obj::get<SInt16>(obj, sf::kSpuitGreen),
        blue = q7n::obj::get<SInt16>(obj, sf::kSpuitBlue);
    // Compared with squared channel differences, so it is a square too. A level of 50 gives 1600,
    // which lets each channel differ by up to 40.
    long tolerance = 0;
    // CheckScratch switches automatic detection off when the spuit value is set and the lighting
    // is not 0, so through that path this branch runs with lighting 0.
    if (q7n::obj::get<UInt8>(obj, sf::kAutoDetect) != 0) {
        tolerance = long(q7n::obj::get<SInt16>(obj, sf::kSpuitP)) *
                    scratchColourFactor(q7n::obj::get<SInt8>(obj, sf::kAutoDetectHi));
        ScWorld bw(scCopy(work));
        if (bw.w) {
            // The copy is thresholded merely to choose pixels; their colours are averaged from the
            // untouched work picture. If the copy is refused or no pixel is chosen, the colour
            // from the record stays.
            vImage_Buffer b = scBuffer(bw.w);
            cvThreshold(&b);
            long n = 0, sr = 0, sg = 0, sb = 0;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    if (scPixel(bw.w, x, y)[1] == 0) continue;
                    const UInt8* p = scPixel(work, x, y);
                    ++n, sr += p[1], sg += p[2], sb += p[3];
                }
            if (n > 0) red = int(sr / n), green = int(sg / n), blue = int(sb / n);
        }
    } else {
        tolerance = long(q7n::obj::get<UInt8>(obj, sf::kDetectLevel)) * 32;
    }
    // Taken before the loop paints over the mask, as the enclosed search still needs to know what
    // lay outside. Null means no region, and then every place counts as inside.
    ScWorld maskCopy(masked ? scCopy(mask) : nullptr);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const UInt8* p = scPixel(work, x, y);
            const long dr = p[1] - red, dg = p[2] - green, db = p[3] - blue;
            // Each channel is tested by itself, so a large difference in one cannot be made up by
            // the other two.
            if (dr * dr <= tolerance && dg * dg <= tolerance && db * db <= tolerance)
                scPut(mask, x, y, kScBlue);
        }
    scratchEnclosedCandidates(mask, maskCopy.w, candidates);
}

// ---- Report ----

void scSetPointMemory(OBJ** obj, const std::vector<Rect>& list) {
    Handle h = NewHandle(Size(list.size() * 8));
    // If the handle is refused, the id stays 0 from scReset and the verdict still stands, just
    // without its rectangles.
    if (!h) return;
    UInt8* d = reinterpret_cast<UInt8*>(*h);
    for (const Rect& r : list) {
        // Each entry is four 16-bit values in the order top, left, bottom, right, 8 bytes in all;
        // the number of entries follows from the handle's size.
        const SInt16 v[4] = {r.top, r.left, r.bottom, r.right};
        std::memcpy(d, v, 8);
        d += 8;
    }
    (**obj).pointMem = q7n::HandleToId(h);
}

void scReset(OBJ** obj) {
    (**obj).flags &= ~kObjFlagNG;
    (**obj).ngCode = 0;
    // The old handle is found through pointMem, so it must be disposed before the id is cleared.
    // scSetPointMemory overwrites the id without disposing anything and relies on this.
    if (Handle old = q7n::obj::pointMem(obj)) DisposeHandle(old);
    (**obj).pointMem = 0;
    disposeErrPic(obj);
    (**obj).score = 0;
    q7n::obj::set<SInt32>(obj, sf::kResultShort, 0);
    q7n::obj::set<UInt16>(obj, sf::kResultArea, 0);
    q7n::obj::set<UInt16>(obj, sf::kCleared474, 0);
    q7n::obj::set<UInt8>(obj, sf::kAreaNG, 0);
    q7n::obj::set<UInt8>(obj, sf::kAutoDetectResult, 0);
}

// Records written before the short-side limits existed are brought to the limits they read as, so
// that the panel shows what was judged.
void scReadOlderRecord(OBJ** obj) {
    const ScratchLimits l = scratchLimitsOf(obj);
    if (!l.older) return;
    q7n::obj::set<UInt16>(obj, sf::kMinShort, l.minShort);
    q7n::obj::set<UInt16>(obj, sf::kMaxShort, l.maxShort);
    q7n::obj::set<UInt16>(obj, sf::kAreaVal, 0);
    q7n::obj::set<UInt8>(obj, sf::kArea, 0);
    q7n::obj::set<UInt8>(obj, sf::kDetectEachArea, 0);
}

// Writes sizes and area for good and bad results alike. The object stores the code plus 100 while
// the message uses the plain code: for variant 1 a defect is stored as 142 and announced as 42.
// Only a defect sets the NG flag and registers the error picture.
void scReport(OBJ** obj, GWorldPtr source, const ScFound& f) {
    const ScratchCodes codes = scratchCodes(q7n::obj::get<SInt16>(obj, sf::kVariant));
    (**obj).score = f.j.result;
    q7n::obj::set<SInt32>(obj, sf::kResultShort, f.j.resultShort);
    q7n::obj::set<UInt16>(obj, sf::kResultArea, f.j.resultArea);
    if (f.j.areaNG) q7n::obj::set<UInt8>(obj, sf::kAreaNG, 1);
    char text[256] = {};
    if (f.j.defects > 0) {
        (**obj).flags |= kObjFlagNG;
        (**obj).ngCode = SInt16(codes.ngCode + 100);
        setUniInspectionResultMessage(codes.ngCode, GetCStringsByKey(codes.ngText, text));
        scSetPointMemory(obj, f.j.ngList);
        registErrorPic(obj, source);
        return;
    }
    (**obj).ngCode = SInt16(codes.goodCode + 100);
    setUniInspectionResultMessage(codes.goodCode, GetCStringsByKey(codes.goodText, text));
    if (f.keepList) scSetPointMemory(obj, f.j.ngList);
}

} // namespace

// Variant 0 and unknown variants share codes 7 and 6 and differ in text alone, so the code does
// not tell them apart.
ScratchCodes scratchCodes(int variant) {
    switch (variant) {
    case 1:
        return {42, "Non coverage areas were found.", 41, "Coverage is OK."};
    case 2:
        return {44, "Splushes were found.", 43, "There were no splushes."};
    case 0:
        return {7, "Scratches were found.", 6, "Scratch check OK."};
    default:
        return {7, "Flaws were found.", 6, "No flaws were found."};
    }
}

// The order of the tests is the priority: colour points win over everything, a spuit value of 0
// means Regular under any lighting, and lighting decides just between the remaining two.
ScratchMethod scratchMethod(bool hasPoints, int spuitP, int lighting) {
    if (hasPoints) return ScratchMethod::MultiPoint;
    if (spuitP == 0) return ScratchMethod::Regular;
    return lighting == 1 || lighting == 3 ? ScratchMethod::Hole : ScratchMethod::SingleColour;
}

UInt8 scratchGrey(UInt8 red, UInt8 green, UInt8 blue) {
    return scGrey(red, green, blue);
}

// A higher setting lowers the threshold, so weaker edges count. Zero and values outside -2 to 2
// give 64.
int scratchEdgeThreshold(int hi) {
    switch (hi) {
    case -2:
    case -1:
        return 96;
    case 1:
        return 32;
    case 2:
        return 24;
    default:
        return 64;
    }
}

// Levels below 128 are drawn towards 128, less strongly under lighting 1. Level 28 becomes 108
// there and 118 otherwise. The division cuts towards zero, so 125 already gives 128.
int scratchHoleLevel(int level, int lighting) {
    if (level >= 128) return level;
    return 128 + (level - 128) / (lighting == 1 ? 5 : 10);
}

// Multiplies the spuit value into a squared tolerance, so a higher setting accepts fewer colours.
// A value of 10 with the middle factor 64 gives 640, a difference of up to 25 per channel.
int scratchColourFactor(int hi) {
    switch (hi) {
    case -2:
        return 256;
    case -1:
        return 128;
    case 1:
        return 48;
    case 2:
        return 32;
    default:
        return 64;
    }
}

// Turns the candidates of the other three methods into a verdict. Outside area mode each candidate
// within the limits is a defect. In area mode it must also reach the area limit, and its kind then
// decides between a defect and a place that is just kept for the list.
ScratchJudgement judgeScratchCandidates(const std::vector<ScratchCandidate>& candidates,
                                        const ScratchJudgeLimits& l, const ScratchUnits& units) {
    ScratchJudgement j;
    std::vector<Rect> defects, kept;
    long smallestBelow = -1;
    for (const ScratchCandidate& c : candidates) {
        // Sizes are rounded to whole units before they are compared, so what is judged equals what
        // is reported.
        const long w = long(std::nearbyint(units.toBoard(c.r.right - c.r.left)));
        const long h = long(std::nearbyint(units.toBoard(c.r.bottom - c.r.top)));
        const long lng = std::max(w, h), shrt = std::min(w, h);
        j.result = std::max<SInt32>(j.result, SInt32(lng));
        j.resultShort = std::max<SInt32>(j.resultShort, SInt32(shrt));
        // Both sides must lie within their own limits, ends included. With 100 to 500 for the long
        // side and 20 to 60 for the short one, 300 x 40 passes and 300 x 80 does not.
        const bool passes = lng >= l.min && lng <= l.max && shrt >= l.minShort && shrt <= l.maxShort;
        if (!passes) continue;
        if (!l.areaMode) {
            ++j.defects;
            if (defects.size() < kScListRoom) defects.push_back(c.r);
            continue;
        }
        // The limit is kept in ten-thousandths, so a value of 0.0123 is compared as 123.
        const long a = long(std::rint(c.value * 10000));
        if (a < l.areaVal) {
            if (smallestBelow < 0 || a < smallestBelow) smallestBelow = a;
            continue;
        }
        // Holds the smallest area that reached the limit, with 0 standing for none yet: 300
        // followed by 120 leaves 120. The clamp keeps it within the 16-bit field.
        if (j.resultArea == 0 || j.resultArea > a) j.resultArea = UInt16(std::clamp(a, 0L, 65535L));
        if (c.normal == 0) {
            ++j.defects;
            if (defects.size() < kScListRoom) defects.push_back(c.r);
        } else if (kept.size() < kScListRoom) {
            kept.push_back(c.r);
        }
    }
    if (j.defects > 0) {
        j.ngList = std::move(defects);
        j.areaNG = true;
    } else if (l.areaMode) {
        j.ngList = std::move(kept);
    }
    // In area mode an empty list is itself a defect unless an exclusion point exists. It counts as
    // one defect without a rectangle, so the NG list stays empty.
    if (l.areaMode && j.ngList.empty() && !l.hasExclusionPoint) {
        j.defects = 1;
        j.areaNG = true;
    }
    // When no area reached the limit, the smallest rejected one is reported: with a limit of 200
    // and areas of 150 and 90 the result is 90.
    if (j.resultArea == 0 && smallestBelow > 0) j.resultArea = UInt16(std::min(smallestBelow, 65535L));
    return j;
}

// Each fill turns a white region red in the work picture itself, so the scan does not start in the
// same region twice. The picture is used up by this.
void scratchHoleCandidates(GWorldPtr work, std::vector<ScratchCandidate>& out) {
    const Rect r = scBounds(work);
    CMyFill fill;
    Rect limit = r;
    fill.SetUp(GetGWorldPixMap(work), &limit, 0);
    fill.SetUpFillColor(kScWhite, kScRed);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            if (scWord(work, x, y) != kScWhite) continue;
            fill.limitRect = r;
            fill.resetResult();
            try {
                fill.myFill32(x, y);
            } catch (const unsigned char*) {
                // A region cut at the fill's nesting limit is judged on what was painted.
            }
            Rect box{};
            fill.reportBounds(&box);
            if (fill.count >= 5 && box.right - box.left >= 3 && box.bottom - box.top >= 3 &&
                out.size() < kScListRoom)
                out.push_back(ScratchCandidate{box, 0, 0});
        }
}

// Finds places surrounded by marked colour. Blue blobs are filled red, then pixels with red on
// both sides in their row and column turn green, and the green regions are the candidates. A
// closed red ring of 5 x 5 pixels, one pixel thick, yields its nine inner pixels. The marks are
// altered on the way.
void scratchEnclosedCandidates(GWorldPtr marks, GWorldPtr maskCopy, std::vector<ScratchCandidate>& out) {
    const Rect r = scBounds(marks);
    CMyFill fill;
    Rect limit = r;
    fill.SetUp(GetGWorldPixMap(marks), &limit, 0);
    auto fillFrom = [&](int x, int y, UInt32 target) {
        fill.SetUpFillColor(target, kScRed);
        fill.limitRect = r;
        fill.resetResult();
        try {
            fill.myFill32(x, y);
        } catch (const unsigned char*) {
        }
        Rect box{};
        fill.reportBounds(&box);
        return box;
    };
    auto red = [&](int x, int y) { return scWord(marks, x, y) == kScRed; };
    std::vector<int> first, last;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            if (scWord(marks, x, y) != kScBlue) continue;
            const Rect box = fillFrom(x, y, kScBlue);
            if (box.right <= box.left || box.bottom <= box.top) continue;
            // The first and last red pixel of every column of the box; marking never changes them,
            // as it only turns pixels strictly between them.
            const int bw = box.right - box.left;
            // -1 marks a column of the box without red; it cannot enclose anything and is passed
            // over below.
            first.assign(std::size_t(bw), -1);
            last.assign(std::size_t(bw), -1);
            for (int cx = 0; cx < bw; ++cx)
                for (int cy = box.top; cy < box.bottom; ++cy)
                    if (red(box.left + cx, cy)) {
                        if (first[std::size_t(cx)] < 0) first[std::size_t(cx)] = cy;
                        last[std::size_t(cx)] = cy;
                    }
            for (int yy = box.top; yy < box.bottom; ++yy) {
                int xFirst = -1, xLast = -1;
                for (int xx = box.left; xx < box.right; ++xx)
                    if (red(xx, yy)) {
                        if (xFirst < 0) xFirst = xx;
                        xLast = xx;
                    }
                if (xFirst < 0) continue;
                for (int xx = xFirst; xx < xLast; ++xx) {
                    // Just red is skipped, so a blue island inside a ring that has not been filled
                    // yet is turned as well and becomes part of the enclosed place.
                    if (red(xx, yy)) continue;
                    const int yFirst = first[std::size_t(xx - box.left)],
                              yLast = last[std::size_t(xx - box.left)];
                    if (yFirst < 0 || !(yFirst < yy && yy < yLast)) continue;
                    // Outside the mask the pixel turns red instead of green, which keeps it out of
                    // the candidates without opening the ring.
                    const bool outside = maskCopy && scWord(maskCopy, xx, yy) != kScWhite;
                    scPut(marks, xx, yy, outside ? kScRed : kScGreen);
                }
            }
        }
    // Runs after all blue blobs are done, so green places marked by different blobs can join into
    // one region before they are measured.
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            if (scWord(marks, x, y) != kScGreen) continue;
            const Rect box = fillFrom(x, y, kScGreen);
            if (box.right > box.left && box.bottom > box.top && out.size() < kScListRoom)
                out.push_back(ScratchCandidate{box, 0, 0});
        }
}

} // namespace q7n::stampkinds

// The return value tells whether the check could run, not its verdict: false comes just from
// refused working worlds, and an NG object still returns true.
Boolean CheckScratch(WindowRef, GWorldPtr world, OBJ** obj, int analysis) {
    using namespace q7n::stampkinds;
    if (!obj || !*obj || (**obj).kind != kKindSCRA) return true;
    if (isNewerScratchFormat(obj)) {
        if (!varsionOver) {
            varsionOver = true;
            ErrorX(q7n::PascalString(kScratchNewerFormat).p());
        }
        // The record's settings cannot be read: the object must not pass unseen.
        q7n::services::markUncheckedNG(obj);
        return true;
    }
    ScWorld turned(world ? ForAngleWorld(obj, world, 0, 0) : nullptr);
    // Without a turned world the given one is used. The turned world belongs to this call and is
    // disposed at the end, so nothing may keep source beyond it.
    GWorldPtr source = turned.w ? turned.w : world;
    scReset(obj);
    // Has to come before the limits are read, because the multi-point branch takes the short-side
    // limits and the area mode straight from the record.
    scReadOlderRecord(obj);

    const Rect r = (**obj).rect;
    ScWorld work(scNewWorld(r)), mask(work.w ? scNewWorld(r) : nullptr);
    if (!work.w || !mask.w) {
        q7n::hooks::Hooks<q7n::model::PackHooks>::get().drawMsgAtSize(kScratchNoMemory, kScMessageSize);
        memLessMsg();
        return false;
    }
    if (source) copySourceWidened(source, work.w);
    RgnHandle region = q7n::obj::maskRgn(obj);
    scMaskWorld(mask.w, region);

    const bool points = hasMultiSpuitPoints(obj) != 0;
    const int spuitP = q7n::obj::get<SInt16>(obj, sf::kSpuitP);
    const int lighting = (**obj).worldNo;
    // Changes the record itself, and must do so before scSingleColour reads the flag; that method
    // then uses the stored colour and the detect level.
    if (!points && spuitP != 0 && lighting != 0) q7n::obj::set<UInt8>(obj, sf::kAutoDetect, 0);
    const ScratchMethod method = scratchMethod(points, spuitP, lighting);

    ScFound f;
    std::vector<ScratchCandidate> candidates;
    ScratchJudgeLimits limits;
    limits.min = q7n::obj::get<SInt16>(obj, sf::kMin);
    limits.max = q7n::obj::get<SInt16>(obj, sf::kMax);
    // Hole and SingleColour have no short-side limits of their own, so both sides are held to the
    // same pair; MultiPoint replaces these two below.
    limits.minShort = limits.min;
    limits.maxShort = limits.max;
    switch (method) {
    case ScratchMethod::Regular:
        scRegular(obj, work.w, mask.w, f);
        break;
    case ScratchMethod::Hole:
        scHole(obj, work.w, mask.w, region != nullptr, candidates);
        break;
    case ScratchMethod::SingleColour:
        scSingleColour(obj, work.w, mask.w, region != nullptr, candidates);
        break;
    case ScratchMethod::MultiPoint: {
        limits.minShort = q7n::obj::get<UInt16>(obj, sf::kMinShort);
        limits.maxShort = q7n::obj::get<UInt16>(obj, sf::kMaxShort);
        limits.areaMode = q7n::obj::get<UInt8>(obj, sf::kArea) != 0;
        limits.areaVal = q7n::obj::get<UInt16>(obj, sf::kAreaVal);
        if (const auto pts = getSpuitPoints(obj))
            limits.hasExclusionPoint = std::any_of(
                pts->begin(), pts->end(), [](const q7n::color::SpuitPoint& p) { return p.exclusion != 0; });
        // Full length from the start, since the detectors write through plain pointers. The zeros
        // in values and kinds stay when the detector without areas runs, as it receives neither.
        std::vector<Rect> rects(kScListRoom);
        std::vector<double> values(kScListRoom);
        std::vector<UInt8> kinds(kScListRoom);
        const UInt32 tasks = numProcessors;
        // With fewer rows than tasks the detection runs as one task: 6 rows and 8 processors give
        // 1. The setting is shared, so it is put back right after the call.
        if (r.bottom - r.top < long(tasks)) numProcessors = 1;
        const long n =
            !source ? 0
            : limits.areaMode
                ? scratch_area_detects(obj, source, mask.w, kScratchMaxRects, rects.data(), values.data(),
                                       kinds.data(), analysis != 0)
                : scratch_multi_points(obj, source, mask.w, kScratchMaxRects, rects.data(), analysis != 0);
        numProcessors = tasks;
        // The loop is capped at the arrays' length, so a larger count from the detector does not
        // read past their end.
        for (long i = 0; i < std::min<long>(n, kScratchMaxRects); ++i)
            candidates.push_back(
                ScratchCandidate{rects[std::size_t(i)], values[std::size_t(i)], kinds[std::size_t(i)]});
        f.keepList = limits.areaMode;
        break;
    }
    }
    // Regular has already filled f.j and left the candidates empty; judging them would replace its
    // defects with an empty result.
    if (method != ScratchMethod::Regular) f.j = judgeScratchCandidates(candidates, limits, scUnits(obj));
    scReport(obj, source, f);
    return true;
}
