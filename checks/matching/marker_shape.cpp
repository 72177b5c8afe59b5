// The marker shape check and the automatic black level.
//
// Invariants: the caller's image is only written at the end of an operation, by one copy of the
// processed area back into it; every intermediate image is a copy owned here. A binary image
// holds exactly three pixel values: white, opaque black and (after a verdict) red.
#include "checks/matching/marker_shape.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "checks/matching/buffer_bridge.h"
#include "checks/matching/buffer_copies.h"
#include "checks/matching/crack_detection.h"
#include "checks/matching/filters.h"
#include "checks/matching/ic_image_ops.h"
#include "checks/matching/open_cv_utility.h"
#include "imaging/labelling/colour_groups.h"
#include "imaging/numeric/fft2d.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/marks.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

// Rewritten by each call of autoBWLevel_ForBlack, so a failed search clears the centre of the mark
// before.
DoublePoint gAutoCenter{0, 0};

namespace {

using q7n::matching::LabelRegion;

// The two sweeps of the round mark's level search: down from 95 to 51, then up from 2 to 48.
constexpr int kRoundSweepHighStart = 95, kRoundSweepHighEnd = 51;
// Both sweeps go in steps of 2 from the extremes towards the middle level 50, where blackArea uses
// Otsu's level unchanged. Together they make at most 23 + 24 = 47 tries.
constexpr int kRoundSweepLowStart = 2, kRoundSweepLowEnd = 48;
// preGetHZ is given no length, so the profile arrays handed to it are sized by this constant.
constexpr int kProfileAngles = 360;

// Steps by rowBytes because rows may be padded beyond width * 4. There is no range check; the
// callers keep x and y inside the buffer.
UInt8* mkPixel(const vImage_Buffer& b, std::size_t x, std::size_t y) {
    return static_cast<UInt8*>(b.data) + y * b.rowBytes + x * 4;
}

// The first byte is alpha and has to be 255 too. A mark painted red no longer counts as white.
bool mkIsWhite(const UInt8* p) {
    return p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
}

void mkSet(UInt8* p, UInt8 r, UInt8 g, UInt8 b) {
    p[0] = 255, p[1] = r, p[2] = g, p[3] = b;
}

void mkWhite(UInt8* p) {
    mkSet(p, 255, 255, 255);
}

void mkBlack(UInt8* p) {
    mkSet(p, 0, 0, 0);
}

// The rowBytes test rejects buffers whose rows are too short for the 4 bytes per pixel that
// mkPixel assumes.
bool mkUsable(const vImage_Buffer* b) {
    return b && b->data && b->width > 0 && b->height > 0 && b->rowBytes >= b->width * 4;
}

// The white pixels of the binary image shown red: the search found nothing usable.
void mkPaintWhiteRed(const vImage_Buffer& b) {
    // mkSquareCentre calls this after a success as well, so red by itself does not tell a failed
    // search.
    for (std::size_t y = 0; y < b.height; ++y)
        for (std::size_t x = 0; x < b.width; ++x)
            if (UInt8* p = mkPixel(b, x, y); mkIsWhite(p)) mkSet(p, 255, 0, 0);
}

int mkWhiteCount(const vImage_Buffer& b) {
    int n = 0;
    for (std::size_t y = 0; y < b.height; ++y)
        for (std::size_t x = 0; x < b.width; ++x) n += mkIsWhite(mkPixel(b, x, y)) ? 1 : 0;
    return n;
}

// A 32-bit world over the caller's area (its bounds are the area, so image coordinates hold in
// it), with a buffer header over its pixels.
class MarkerWork {
public:
    // A missing map, an empty area or a failed allocation leaves world_ null. Callers have to test
    // the object before they use it, since recopy and drawBack dereference the world unchecked.
    // The buffer counts from (0, 0) at the area's top-left corner, unlike the world's own
    // coordinates.
    MarkerWork(PixMapHandle map, const Rect& area) : map_(map), area_(area) {
        if (!map || !*map || area.bottom <= area.top || area.right <= area.left) return;
        if (NewGWorld(&world_, 32, &area, nullptr, nullptr, 0) != noErr) world_ = nullptr;
        if (!world_) return;
        GWorld2vImage_Buffer(world_, area, &buffer_);
        recopy();
    }
    ~MarkerWork() {
        if (world_) DisposeGWorld(world_);
    }
    MarkerWork(const MarkerWork&) = delete;
    MarkerWork& operator=(const MarkerWork&) = delete;

    explicit operator bool() const { return world_ != nullptr; }
    vImage_Buffer& buffer() { return buffer_; }
    GWorldPtr world() const { return world_; }
    // The caller's area again.
    void recopy() {
        // Overwrites the pixels in place, so buffer_ stays valid and what blackArea blurred and
        // thresholded is undone.
        QDCopyBits(reinterpret_cast<const BitMap*>(*map_),
                   reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world_)), &area_, &area_, srcCopy,
                   nullptr);
    }
    void drawBack() {
        QDCopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world_)),
                   reinterpret_cast<const BitMap*>(*map_), &area_, &area_, srcCopy, nullptr);
    }

private:
    // Borrowed from the caller, who has to keep it alive as long as this object; the world below
    // is owned and disposed of in the destructor.
    PixMapHandle map_;
    Rect area_;
    GWorldPtr world_ = nullptr;
    vImage_Buffer buffer_{nullptr, 0, 0, 0};
};

// A buffer of its own, freed when it goes.
struct MarkerOwnedBuffer {
    vImage_Buffer b{nullptr, 0, 0, 0};
    MarkerOwnedBuffer() = default;
    // Whatever fills b has to allocate its pixels with malloc. A buffer that was never filled
    // holds null, which free accepts.
    ~MarkerOwnedBuffer() { std::free(b.data); }
    MarkerOwnedBuffer(const MarkerOwnedBuffer&) = delete;
    MarkerOwnedBuffer& operator=(const MarkerOwnedBuffer&) = delete;
};

// bottom and right are exclusive. In a buffer 100 wide, left has to be at least 1 and right at
// most 99, so the last column a region may use is 98.
bool mkInsideBorder(const Rect& r, const vImage_Buffer& b) {
    return r.top >= 1 && r.left >= 1 && r.bottom <= SInt32(b.height) - 1 && r.right <= SInt32(b.width) - 1 &&
           r.bottom > r.top && r.right > r.left;
}

float mkProfile(const vImage_Buffer& b, const Rect& centre, float* profile) {
    std::fill(profile, profile + kProfileAngles, 0.0f);
    return preGetHZ(&b, profile, &centre);
}

// A zero in either coordinate counts as no circle.
bool mkCircleFound(const vImage_Buffer& b) {
    const CGPoint c = cvHoughOval(&b, nullptr);
    return c.x != 0 && c.y != 0;
}

// A clean disc of the diameter with its bounding square's top-left at (left, top), in white.
void mkDisc(const vImage_Buffer& b, int left, int top, int diameter) {
    const double r = diameter / 2.0, cx = left + r, cy = top + r;
    for (int y = std::max(top, 0); y < std::min(top + diameter, int(b.height)); ++y)
        for (int x = std::max(left, 0); x < std::min(left + diameter, int(b.width)); ++x) {
            // Tests pixel centres, so the disc is symmetrical for odd and even diameters. With
            // diameter 4 the corner pixel lies 1.5 off in both directions, and 4.5 exceeds 4, so
            // it stays out; its neighbour gives 2.5 and is in. The loops clip to the buffer, so
            // left and top may be negative.
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy <= r * r) mkWhite(mkPixel(b, std::size_t(x), std::size_t(y)));
        }
}

DoublePoint mkCentroid(const vImage_Buffer& b) {
    const CGPoint c = cv_centroid(&b);
    // A centroid that is not a finite number becomes (0, 0), which the callers read as no mark.
    // The coordinates change order here, from x, y to v, h.
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return DoublePoint{0, 0};
    return DoublePoint{c.y, c.x};
}

// The centre of a square mark of the binary image, or (0, 0); the mark is painted red when found.
DoublePoint mkSquareCentre(const vImage_Buffer& binary, const LabelRegion& region) {
    const Rect& r = region.rect;
    // The region passed mkInsideBorder in blackArea, so its width is not zero. A mark 21 high and
    // 20 wide gives 1.05 and goes on; 40 by 46 gives 0.87 and is refused.
    const double ratio = double(r.bottom - r.top) / double(r.right - r.left);
    if (!(ratio > 0.9 && ratio < 1.1)) return DoublePoint{0, 0};
    MarkerOwnedBuffer copy;
    // The steps below alter the pixels, so they run on a copy; the binary image stays as it was
    // until the mark is accepted.
    if (!copyVimage(&binary, &copy.b)) return DoublePoint{0, 0};
    float profile[kProfileAngles];
    float spread = mkProfile(copy.b, r, profile);
    if (!(spread > 1.1f && spread < 1.6f)) {
        // Ragged edges: only the region's rectangle, closed, is profiled again.
        for (std::size_t y = 0; y < copy.b.height; ++y)
            for (std::size_t x = 0; x < copy.b.width; ++x)
                if (SInt32(y) < r.top || SInt32(y) >= r.bottom || SInt32(x) < r.left || SInt32(x) >= r.right)
                    mkBlack(mkPixel(copy.b, x, y));
        MarkerOwnedBuffer scratch;
        if (!copyVimage(&copy.b, &scratch.b)) return DoublePoint{0, 0};
        vImageDilateErode(&copy.b, &scratch.b, 3);
        spread = mkProfile(copy.b, r, profile);
    }
    // The spread is tested again because it may come from the second profile. Four corners are
    // required on top of it.
    if (!(spread > 1.1f && spread < 1.6f) || GetHZ_(profile, kProfileAngles) != 4) return DoublePoint{0, 0};
    // The whole rectangle is filled before the centroid is taken, so holes and frayed edges inside
    // it do not pull the centre to one side.
    for (std::size_t y = 0; y < copy.b.height; ++y)
        for (std::size_t x = 0; x < copy.b.width; ++x) {
            const bool in =
                SInt32(y) >= r.top && SInt32(y) < r.bottom && SInt32(x) >= r.left && SInt32(x) < r.right;
            in ? mkWhite(mkPixel(copy.b, x, y)) : mkBlack(mkPixel(copy.b, x, y));
        }
    const DoublePoint centre = mkCentroid(copy.b);
    // Leaves no white pixel behind, so the caller's later white count is 0 for a square.
    mkPaintWhiteRed(binary);
    return centre;
}

// The disc of a round mark completed where the binary image lost part of it: the clean disc that
// the widest row or column describes is matched against the mark and added at the place found.
void mkCompleteDisc(const vImage_Buffer& binary) {
    // Counts the white pixels per row and per column, gaps included, and keeps the first of equal
    // maxima. A missing part shortens the lines that cross it, so the larger of the two maxima is
    // taken as the diameter.
    const int w = int(binary.width), h = int(binary.height);
    int bestRow = 0, rowCount = 0, bestColumn = 0, columnCount = 0;
    for (int y = 0; y < h; ++y) {
        int n = 0;
        for (int x = 0; x < w; ++x) n += mkIsWhite(mkPixel(binary, std::size_t(x), std::size_t(y))) ? 1 : 0;
        if (n > rowCount) rowCount = n, bestRow = y;
    }
    for (int x = 0; x < w; ++x) {
        int n = 0;
        for (int y = 0; y < h; ++y) n += mkIsWhite(mkPixel(binary, std::size_t(x), std::size_t(y))) ? 1 : 0;
        if (n > columnCount) columnCount = n, bestColumn = x;
    }
    int diameter = 0, left = 0, top = 0;
    if (rowCount > columnCount) {
        diameter = rowCount;
        while (left < w && !mkIsWhite(mkPixel(binary, std::size_t(left), std::size_t(bestRow)))) ++left;
        // The row fixes the left edge, and the top follows from taking that row as the middle. If
        // row 50 has 40 white pixels from column 30 on, the disc has diameter 40, left 30 and top
        // 50 - 20 = 30.
        top = bestRow - diameter / 2;
    } else {
        diameter = columnCount;
        while (top < h && !mkIsWhite(mkPixel(binary, std::size_t(bestColumn), std::size_t(top)))) ++top;
        left = bestColumn - diameter / 2;
    }
    if (diameter <= 0) return;
    MarkerOwnedBuffer disc;
    if (!copyVimageClear(&binary, &disc.b)) return;
    // Makes the ground opaque black, as a binary image requires; mkDisc writes just the white
    // pixels.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) mkBlack(mkPixel(disc.b, std::size_t(x), std::size_t(y)));
    mkDisc(disc.b, left, top, diameter);
    // The template is the image cut by the smaller margin less one on both sides, which keeps a
    // black rim around the disc. With width 100, left 30 and diameter 40 the margin is 30 and the
    // piece runs from 29 to 71, one black column on either side. A margin of 1 or less would leave
    // the template no room to slide, so the mark stays as it is.
    const int hMargin = std::min(left, w - (left + diameter)), vMargin = std::min(top, h - (top + diameter));
    if (hMargin <= 1 || vMargin <= 1) return;
    const Rect piece{SInt16(vMargin - 1), SInt16(hMargin - 1), SInt16(h - (vMargin - 1)),
                     SInt16(w - (hMargin - 1))};
    MarkerOwnedBuffer templ;
    if (!vimage2vimage(&disc.b, &templ.b, piece)) return;
    float level = 0.25f, score = 0;
    CGPoint hit{0, 0};
    if (cvPatternMatching(&templ.b, &binary, &level, 1, &hit, &score) < 1) return;
    // The hit is where the template's corner lies in the image, so the disc's place inside the
    // template is added. With left 30 and piece.left 29, a hit at 29 puts the disc at 30 again.
    // White is added to the mark and nothing is removed.
    mkDisc(binary, left + int(hit.x) - piece.left, top + int(hit.y) - piece.top, diameter);
}

// The centre of a round mark: the level is swept until the mark is a circle; (0, 0) without one.
DoublePoint mkRoundCentre(MarkerWork& work, int noBlur) {
    vImage_Buffer& b = work.buffer();
    auto tryLevel = [&](int level) {
        // blackArea thresholds in place, so each try has to start from the caller's pixels again.
        work.recopy();
        int ignored = 0;
        blackArea(&b, level, noBlur, &ignored);
        return mkCircleFound(b);
    };
    bool circle = false;
    // The first level that yields a circle ends both sweeps, so levels above 50 take precedence
    // over those below.
    for (int level = kRoundSweepHighStart; !circle && level >= kRoundSweepHighEnd; level -= 2)
        circle = tryLevel(level);
    for (int level = kRoundSweepLowStart; !circle && level <= kRoundSweepLowEnd; level += 2)
        circle = tryLevel(level);
    if (!circle) return DoublePoint{0, 0};
    mkCompleteDisc(b);
    return mkCentroid(b);
}

} // namespace

std::optional<LabelRegion> blackArea(vImage_Buffer* buffer, int level, int noBlur, int* count) {
    if (!mkUsable(buffer)) return std::nullopt;
    if (!noBlur) vImageBlur(buffer, 3);
    // Level 50 keeps Otsu's level and two steps of level move the cut by one grey value. With Otsu
    // at 120, level 60 cuts at 125 and level 95 at 142. The division truncates towards zero, so 49
    // still cuts at 120.
    const int cut = OtsuThreshold(buffer) + (level - 50) / 2;
    for (std::size_t y = 0; y < buffer->height; ++y)
        for (std::size_t x = 0; x < buffer->width; ++x) {
            UInt8* p = mkPixel(*buffer, x, y);
            const int mean = (p[1] + p[2] + p[3]) / 3;
            const bool mark = noBlur ? mean < cut : mean >= cut;
            mark ? mkWhite(p) : mkBlack(p);
        }
    // One label per pixel without row padding, so it is indexed by width and not by rowBytes.
    std::vector<short> labels(buffer->width * buffer->height, 0);
    // Ranges (255 +- 1 for the white mark), never an exact colour.
    const q7n::labelling::LabelChannelRange white{255, 1};
    const q7n::labelling::LabelGroups groups = q7n::labelling::labeling_Group(
        buffer, white, white, white, nullptr, q7n::matching::kMarkerNoiseLimit, 0, nullptr,
        reinterpret_cast<UInt16*>(labels.data()), q7n::labelling::LabelColourTest::Ranges);
    const q7n::labelling::LabelGroup* best = nullptr;
    // Regions reaching the border are passed over, as they may be cut off or belong to the ground.
    for (const q7n::labelling::LabelGroup& g : groups)
        if (mkInsideBorder(q7n::labelling::labelGroupRect(g.rect), *buffer) &&
            (!best || g.count > best->count))
            best = &g;
    // Here *count is left untouched and the buffer keeps the whole thresholded image, so callers
    // set their count beforehand.
    if (!best) return std::nullopt;
    if (count) *count = best->count;
    for (std::size_t y = 0; y < buffer->height; ++y)
        for (std::size_t x = 0; x < buffer->width; ++x) {
            UInt8* p = mkPixel(*buffer, x, y);
            labels[y * buffer->width + x] == best->labelNum ? mkWhite(p) : mkBlack(p);
        }
    return LabelRegion{q7n::labelling::labelGroupRect(best->rect), best->count, best->labelNum};
}

// Works on the copy and does not draw it back, so the caller's image stays unchanged. *count
// becomes 0 when no region is found, but is not written when the area or the work world is
// missing.
bool markerShapeOrderCheck(PixMapHandle map, Rect* area, long level, int noBlur, int round, int* count) {
    if (!area) return false;
    MarkerWork work(map, *area);
    if (!work) return false;
    int n = 0;
    const auto region = blackArea(&work.buffer(), int(level), noBlur, &n);
    if (count) *count = n;
    if (!region) return false;
    float profile[kProfileAngles];
    mkProfile(work.buffer(), region->rect, profile);
    const bool corners = GetHZ_(profile, kProfileAngles) == 4;
    if (round == 0) return corners;
    // The circle search runs only when the profile does not show four corners.
    return !corners && mkCircleFound(work.buffer());
}

int isSquareMarker(vImage_Buffer*, UInt8) {
    return 1;
}

DoublePoint autoBWLevel_ForBlackOval_ForSlider(PixMapHandle map, Rect* area, long level, int noBlur,
                                               int shape, int* count) {
    DoublePoint result{0, 0};
    if (count) *count = 0;
    if (!area) return result;
    MarkerWork work(map, *area);
    if (!work) return result;
    vImage_Buffer& b = work.buffer();
    const auto region = blackArea(&b, int(level), noBlur, count);
    DoublePoint centre{0, 0};
    // For a round mark the given level merely decides whether there is a region at all;
    // mkRoundCentre then starts from fresh copies and sweeps its own levels.
    if (region) centre = shape == 1 ? mkSquareCentre(b, *region) : mkRoundCentre(work, noBlur);
    // Centres are still relative to the area here, and a zero in either coordinate counts as not
    // found.
    if (centre.v == 0 || centre.h == 0) {
        mkPaintWhiteRed(b);
    } else {
        // Moves the centre from the area into the image: 20.5 in an area whose top is 100 becomes
        // 120.5.
        result = DoublePoint{centre.v + area->top, centre.h + area->left};
        // Replaces the region's count from blackArea, since completing the disc may have added
        // pixels. When no centre is found, the count from blackArea stays.
        if (count) *count = mkWhiteCount(b);
    }
    work.drawBack();
    return result;
}

bool autoBWLevel_ForBlack(MarkerRec*, GWorldPtr world, Rect* area, int level, int noBlur, int shape,
                          int* count, Point* centre) {
    const DoublePoint found =
        world ? autoBWLevel_ForBlackOval_ForSlider(GetGWorldPixMap(world), area, level, noBlur, shape, count)
              : DoublePoint{0, 0};
    gAutoCenter = found;
    // The global keeps the fraction while *centre is rounded, halves away from zero: 120.5 becomes
    // 121.
    if (centre) *centre = Point{SInt16(std::lround(found.v)), SInt16(std::lround(found.h))};
    return found.v != 0 || found.h != 0;
}

Rect autoBWLevel_DrawResultCenter(MarkerRec* record, GWorldPtr world, Rect* area) {
    if (!world || !area) return Rect{0, 0, 0, 0};
    MarkerWork work(GetGWorldPixMap(world), *area);
    if (!work) return Rect{0, 0, 0, 0};
    Rect target = getTargetRect_(&work.buffer());
    // The rectangle comes in buffer coordinates. The world's bounds are the area, so after this
    // shift it suits both the drawing below and the caller.
    OffsetRect(&target, area->left, area->top);
    SInt16 style = 0;
    // Without a record the style stays 0 and just the red cross is drawn.
    if (record) std::memcpy(&style, reinterpret_cast<const char*>(record) + kMarkerDrawStyle, sizeof style);
    {
        // The inner scope ends before drawBack, so the caller's drawing port is current again by
        // then.
        const q7n::qd::SavedGWorld saved;
        SetGWorld(work.world(), nullptr);
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, red{0xFFFF, 0, 0}, black{0, 0, 0};
        if (style == 1) {
            RGBForeColor(&white);
            PaintRect(&target);
        }
        RGBForeColor(&red);
        DrawCross(&target);
        if (style == 1) {
            // right and bottom are exclusive, so the diagonals end one pixel before them and stay
            // inside the target.
            MoveTo(target.left, target.top);
            LineTo(SInt16(target.right - 1), SInt16(target.bottom - 1));
            MoveTo(SInt16(target.right - 1), target.top);
            LineTo(target.left, SInt16(target.bottom - 1));
        }
        RGBForeColor(&black);
    }
    work.drawBack();
    return target;
}
