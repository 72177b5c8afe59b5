/*
 * Finds how far each picture has to be shifted to lie best on a captured world, and builds the
 * mask of a shaped object. coarseSearch scores the trial shifts itself, while fineSearch sets up a
 * search rectangle and leaves the work to a vector routine or to FindFillet. Both write their
 * answer to each picture's found point, so a later call replaces an earlier one's result.
 * ShapeMask paints the shape once into a 16-bit world, from which the masked search, the outside
 * bytes and outsideRegion all work.
 */
#include "inspection/run/check_basic_search.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "imaging/fill/image_regions.h"
#include "imaging/filters/template_search.h"
#include "imaging/numeric/image_difference.h"
#include "inspection/fillet/fillet_judge.h"
#include "model/settings/prefers.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace q7n::inspection::basic {

namespace {

// Preference record offsets of the coarse search.
enum : std::size_t {
    kPrefCoarseSmall = 32,
    kPrefCoarseRange = 36,
    kPrefCoarseSampling = 40,
};
// Below LONG_MAX even where long has 32 bits, leaving room for the distance penalty to be added
// without overflow.
constexpr long kOutOfWorldCost = 0x7FFF0000L;
// The fifteen colour bits of a white 16-bit pixel; the top bit is masked off before comparing.
constexpr UInt16 kWhite16 = 0x7FFF;

Rect boundsOf(GWorldPtr w) {
    return (**GetGWorldPixMap(w)).bounds;
}

// The picture worlds live at their own origin; the vector searches read them at the object's
// rectangle. For the call their maps are placed there.
class PlacedPictures {
public:
    // Saves each map's bounds before moving it, at the same position in saved as the world has in
    // worlds.
    PlacedPictures(std::span<TrialPicture> pictures, const Rect& rect) {
        for (TrialPicture& p : pictures) {
            PixMapHandle pm = GetGWorldPixMap(p.world);
            saved.push_back((**pm).bounds);
            (**pm).bounds = rect;
            worlds.push_back(p.world);
        }
        worlds.push_back(nullptr);
    }
    ~PlacedPictures() {
        // Stops before the closing null, which has no saved bounds. Without this the pictures
        // would stay at the object's rectangle, and code reading them at their own origin would
        // miss the pixels.
        for (std::size_t i = 0; i + 1 < worlds.size(); ++i) (**GetGWorldPixMap(worlds[i])).bounds = saved[i];
    }
    PlacedPictures(const PlacedPictures&) = delete;
    PlacedPictures& operator=(const PlacedPictures&) = delete;
    std::vector<GWorldPtr> worlds; // null-ended
    std::vector<Rect> saved;
};

} // namespace

// A plain rectangle needs no mask, and neither does a shape whose rollRectFlag is set.
bool hasShapeMask(OBJ** obj) {
    const SInt16 kind = (**obj).kind;
    return (kind == kKindOVAL || kind == kKindRGN || kind == kKindPOLY) && (**obj).rollRectFlag == 0;
}

ShapeMask::~ShapeMask() {
    if (world) DisposeGWorld(world);
}

// Returns false, with no world, for an object without a shape, an empty rectangle or a failed
// allocation. The world takes r as its bounds, so the shape is painted in the object's own
// coordinates. If the object has no region or polygon to paint, the world stays white and every
// pixel counts as outside.
bool ShapeMask::make(OBJ** obj, const Rect& r) {
    if (!hasShapeMask(obj) || r.right <= r.left || r.bottom <= r.top) return false;
    if (NewGWorld(&world, 16, &r, nullptr, nullptr, 0) != noErr || !world) {
        world = nullptr;
        return false;
    }
    rect = r;
    {
        const q7n::qd::SavedGWorld drawing(world);
        BackColor(whiteColor);
        ForeColor(blackColor);
        EraseRect(&r);
        const Rect objRect = (**obj).rect;
        switch ((**obj).kind) {
        case kKindOVAL:
            PaintOval(&r);
            break;
        case kKindRGN:
            if (RgnHandle own = obj::maskRgn(obj)) {
                // Works on a copy because MapRgn would alter the object's own region.
                RgnHandle shape = NewRgn();
                CopyRgn(own, shape);
                Rect b{};
                GetRegionBounds(shape, &b);
                const bool within =
                    b.top >= r.top && b.left >= r.left && b.bottom <= r.bottom && b.right <= r.right;
                // A region already inside r is painted as it stands; otherwise it is moved and
                // scaled from the object's rectangle to r.
                if (!within) MapRgn(shape, &objRect, &r);
                PaintRgn(shape);
                DisposeRgn(shape);
            }
            break;
        case kKindPOLY:
            if (PolyHandle poly = obj::poly(obj)) {
                // the polygon follows the rectangle where the check moved it
                const short dh = short(r.left - objRect.left), dv = short(r.top - objRect.top);
                // This shifts the object's own polygon, so the opposite shift below must follow,
                // or the polygon would drift with every mask made.
                OffsetPoly(poly, dh, dv);
                PaintPoly(poly);
                OffsetPoly(poly, short(-dh), short(-dv));
            }
            break;
        default:
            break;
        }
    }
    PixMapHandle pm = GetGWorldPixMap(world);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // One byte per pixel, row by row without padding: 1 where the world stayed white, 0 where the
    // shape was painted. The pixel at column x of row v is at v * w + x.
    outside.assign(std::size_t(w) * std::size_t(h), 0);
    for (int v = 0; v < h; ++v) {
        const auto* row = reinterpret_cast<const UInt8*>((**pm).baseAddr + v * (**pm).rowBytes);
        for (int x = 0; x < w; ++x) {
            const UInt16 word = UInt16(row[2 * x] << 8 | row[2 * x + 1]);
            outside[std::size_t(v) * std::size_t(w) + std::size_t(x)] = (word & kWhite16) == kWhite16;
        }
    }
    return true;
}

RgnHandle ShapeMask::outsideRegion() const {
    if (!world) return nullptr;
    return myBitMapToRegion(GetGWorldPixMap(world), rect, kWhite16);
}

// Tries each shift in a window around the rectangle and keeps the cheapest, separately for each
// picture.
void coarseSearch(GWorldPtr world, const Rect& rect, UInt16 axisRange, std::span<TrialPicture> pictures) {
    PixMapHandle pm = GetGWorldPixMap(world);
    const Rect bounds = (**pm).bounds;
    const long W = rect.right - rect.left, H = rect.bottom - rect.top;
    const long divisor = std::max<long>(1, prefs::read<SInt32>(kPrefCoarseRange));
    long dh = W / divisor, dv = H / divisor;
    if (axisRange != 0) {
        // The low byte is the horizontal range and the high byte the vertical: 0x0308 gives 8
        // across and 3 down.
        dh = axisRange & 0xFF;
        dv = axisRange >> 8;
    }
    const long small = prefs::read<SInt32>(kPrefCoarseSmall);
    const long sampling = std::max<long>(1, prefs::read<SInt32>(kPrefCoarseSampling));
    for (TrialPicture& pic : pictures) {
        PixMapHandle picPM = GetGWorldPixMap(pic.world);
        Rect area{0, 0, short(H), short(W)}; // of the picture
        Rect start = rect;
        long nh, nv;
        if (W <= small || H <= small) {
            // A small picture is compared whole, from -dh to dh - 1 across: with dh 8, nh is 16
            // and the shifts run from -8 to 7.
            start = Rect{short(rect.top - dv), short(rect.left - dh), short(rect.bottom - dv),
                         short(rect.right - dh)};
            nh = 2 * dh;
            nv = 2 * dv;
        } else {
            // A larger picture is compared by its middle part, and the margin cut off sets the
            // range instead of dh and dv. With W 100 the part spans 25 to 75, nh is 50 and the
            // shifts run from -25 to 24.
            area = Rect{short(H / 4), short(W / 4), short(H - H / 4), short(W - W / 4)};
            start = Rect{rect.top, rect.left, short(rect.top + area.bottom - area.top),
                         short(rect.left + area.right - area.left)};
            nh = W - (area.right - area.left);
            nv = H - (area.bottom - area.top);
        }
        // At least one trial is made per axis, even with a range of zero, and that single trial is
        // the unshifted place.
        nh = std::max<long>(1, nh);
        nv = std::max<long>(1, nv);
        const long stepX = std::max<long>(1, nh / sampling), stepY = std::max<long>(1, nv / sampling);
        long best = LONG_MAX, bestH = 0, bestV = 0;
        for (long v = 0; v < nv; ++v)
            for (long h = 0; h < nh; ++h) {
                Rect trial = start;
                OffsetRect(&trial, short(h), short(v));
                long score = kOutOfWorldCost;
                if (trial.top >= bounds.top && trial.left >= bounds.left && trial.bottom <= bounds.bottom &&
                    trial.right <= bounds.right)
                    score = SubBits3(picPM, pm, &area, &trial, stepX, stepY, best);
                // The penalty is zero at the unshifted place, so among equal scores the smaller
                // shift wins. If every trial leaves the world, the result is therefore no shift at
                // all.
                const long cost = score + std::labs(h - nh / 2) + std::labs(v - nv / 2);
                if (cost < best) {
                    best = cost;
                    // Taking off area.left turns the place of the middle part into a shift of the
                    // whole picture: with W 100 and h 25 it gives 0.
                    bestH = trial.left - area.left - rect.left;
                    bestV = trial.top - area.top - rect.top;
                }
            }
        pic.found = Point{short(bestV), short(bestH)};
    }
}

void fineSearch(OBJ** obj, GWorldPtr world, const Rect& rect, UInt16 axisRange, long passes,
                std::span<TrialPicture> pictures, const ShapeMask* mask) {
    if (pictures.empty()) return;
    if (axisRange == 0) {
        // Without a range of its own the search uses the number of passes for both axes: 3 becomes
        // 0x0303. The clamp keeps the value within one byte.
        const auto p = UInt16(std::clamp<long>(passes, 0, 255));
        axisRange = UInt16(p << 8 | p);
    }
    Rect search{short(rect.top - (axisRange >> 8)), short(rect.left - (axisRange & 0xFF)),
                short(rect.bottom + (axisRange >> 8)), short(rect.right + (axisRange & 0xFF))};
    const Rect bounds = boundsOf(world);
    // The widened rectangle may reach past the captured world near its edges, so it is cut to the
    // world's bounds.
    SectRect(&search, &bounds, &search);
    std::vector<Point> points(pictures.size() + 1, Point{0, 0});
    short best = 0;
    Rect objectRect = rect;
    if (gHasSSE) {
        PlacedPictures placed(pictures, rect);
        Rect maskRect = rect;
        // the masked search reads 16-bit worlds only; a deeper world is searched unmasked
        if (mask && !mask->empty() && (**GetGWorldPixMap(world)).pixelSize == 16)
            VecFind16WithMask(world, mask->world, placed.worlds.data(), &search, &maskRect, &objectRect,
                              points.data(), &best);
        else
            VecFind16(world, placed.worlds.data(), &search, &objectRect, points.data(), &best);
    } else {
        std::vector<GWorldPtr> worlds;
        for (TrialPicture& p : pictures) worlds.push_back(p.world);
        worlds.push_back(nullptr);
        // Here best carries the number of pictures into the call, unlike in the vector branch,
        // where it goes in as 0.
        best = short(pictures.size());
        FindFillet(obj, world, worlds.data(), points.data(), &best, &objectRect, 3);
    }
    for (std::size_t i = 0; i < pictures.size(); ++i) pictures[i].found = points[i];
}

} // namespace q7n::inspection::basic
