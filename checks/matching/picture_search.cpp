// Picture search and candidate ranking. The ranking works on two small working worlds that live
// for one call; every pixel loop reads only pixels inside the maps it was given.
#include "checks/matching/picture_search.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "checks/matching/find_pic.h"
#include "checks/matching/replace_color.h"
#include "imaging/tasks/world_copies.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/alerts.h"

namespace {

// Both rankings compare pictures reduced to at most 32 pixels a side, so one comparison reads no
// more than 1024 pixels however large the area is.
constexpr short kRankSide = 32;
constexpr short kSmoothFrom = 96;

// Rectangles that don't overlap give an empty result, so callers test it with isEmpty before
// reading pixels.
Rect clipTo(Rect r, const Rect& bounds) {
    SectRect(&r, &bounds, &r);
    return r;
}

bool isEmpty(const Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// |ΔR| + |ΔG| + |ΔB| between two pixels.
inline long pixelDiff(const UInt8* p, const UInt8* q, short depth) {
    // At 16 bits each channel has 5 bits, so a pixel differs by at most 93; at 32 bits the limit
    // is 765. Sums taken at different depths can't be compared with each other.
    if (depth == 16) {
        const UInt16 a = load16(p), b = load16(q);
        return std::abs(int((a >> 10) & 31) - int((b >> 10) & 31)) +
               std::abs(int((a >> 5) & 31) - int((b >> 5) & 31)) + std::abs(int(a & 31) - int(b & 31));
    }
    // Byte 0 of a 32-bit pixel is left out, as it holds no colour.
    return std::abs(int(p[1]) - int(q[1])) + std::abs(int(p[2]) - int(q[2])) +
           std::abs(int(p[3]) - int(q[3]));
}

// The difference of ra in a against rb (the same size) in b; both inside their maps.
long diffAt(const PixBases* a, Rect ra, const PixBases* b, Rect rb) {
    long sum = 0;
    // The size comes from ra and the pixel format from a alone; rb gives only its corner. Nothing
    // is clipped here, so callers must match sizes and depths and keep both rectangles inside
    // their maps.
    const int w = ra.right - ra.left, h = ra.bottom - ra.top;
    for (int y = 0; y < h; ++y) {
        const UInt8* p = reinterpret_cast<const UInt8*>(pixAddr(a, ra.left, ra.top + y));
        const UInt8* q = reinterpret_cast<const UInt8*>(pixAddr(b, rb.left, rb.top + y));
        for (int x = 0; x < w; ++x, p += a->pixBytes, q += b->pixBytes) sum += pixelDiff(p, q, a->depth);
    }
    return sum;
}

// The two working worlds of a ranking at the captured world's depth.
struct RankWorlds {
    GWorldPtr first = nullptr, second = nullptr;
    RankWorlds(short depth, const Rect& firstBounds, const Rect& secondBounds) {
        // A failed allocation is kept as null, so ok() reports it and the destructor disposes only
        // of a world that was made.
        if (MyNewGWorld(&first, depth, &firstBounds) != noErr) first = nullptr;
        if (MyNewGWorld(&second, depth, &secondBounds) != noErr) second = nullptr;
        // The blocks come uncleared; the parts outside the copies stay black.
        for (GWorldPtr w : {first, second}) {
            if (!w) continue;
            PixBases pb{};
            newSetPixBaseParam(GetGWorldPixMap(w), &pb);
            VectorBlackWorld(&pb, pb.bounds);
        }
    }
    ~RankWorlds() {
        if (first) MyDisposeGWorld(first);
        if (second) MyDisposeGWorld(second);
    }
    // The struct owns its worlds; a copy would dispose of them twice.
    RankWorlds(const RankWorlds&) = delete;
    RankWorlds& operator=(const RankWorlds&) = delete;
    bool ok() const { return first && second; }
};

// Copies area of src into dst at place: with smoothing from 96 pixels on, else plainly.
void copyReduced(GWorldPtr src, GWorldPtr dst, const Rect& area, const Rect& place) {
    PixMapHandle s = GetGWorldPixMap(src), d = GetGWorldPixMap(dst);
    // One long side is enough: an area of 100 by 20 is smoothed, one of 90 by 90 is not.
    if (area.right - area.left >= kSmoothFrom || area.bottom - area.top >= kSmoothFrom)
        CopyBitsScale(s, d, &area, &place, srcCopy, nullptr);
    else
        myCopyBits(s, d, &area, &place, srcCopy, nullptr);
}

// The area reduced uniformly to fit 32 × 32, centred in the 32 × 32 square.
Rect reducedArea(const Rect& area) {
    const Rect frame{0, 0, kRankSide, kRankSide};
    // Only the size of the area counts, not its position. An area 64 wide and 32 high becomes 32
    // by 16 and takes rows 8 to 24 of the square.
    Rect s{0, 0, short(area.bottom - area.top), short(area.right - area.left)};
    shutUpRect(&frame, &s);
    return s;
}

bool sameDepthWorld(GWorldPtr w, short depth) {
    return w && GetPixDepth(GetGWorldPixMap(w)) == depth;
}

Rect worldBounds(GWorldPtr w) {
    return (**GetGWorldPixMap(w)).bounds;
}

// Puts the ranked entries back into the caller's arrays. World, picture and index travel together
// in one entry, so the arrays stay parallel. The sort is stable: equal candidates, including those
// left at INT32_MAX, keep the caller's order.
void writeBack(std::vector<PicMatchRankEntry>& entries, GWorldPtr* worlds, PicHandle* pictures,
               short* indices) {
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const PicMatchRankEntry& a, const PicMatchRankEntry& b) { return a.difference < b.difference; });
    for (std::size_t i = 0; i < entries.size(); ++i) {
        worlds[i] = entries[i].world;
        if (pictures) pictures[i] = entries[i].picture;
        if (indices) indices[i] = entries[i].index;
    }
}

} // namespace

// ---- Pixel sums ------------------------------------------------------------------------------

long GetDiffWorld(PixBases* a, PixBases* b, Rect r) {
    // Unusable input and an empty overlap both answer 0, the same as identical pictures, so
    // callers that must tell them apart check depths first, as PicMatchRank does.
    if (!a || !b || a->depth != b->depth || (a->depth != 16 && a->depth != 32)) return 0;
    r = clipTo(clipTo(r, a->bounds), b->bounds);
    if (isEmpty(r)) return 0;
    return diffAt(a, r, b, r);
}

// Clears row by row, so pixels beside the rectangle and padding at the row ends stay untouched.
// For a 32-bit world all four bytes of each pixel become 0.
void VectorBlackWorld(PixBases* pb, Rect r) {
    if (!pb || (pb->depth != 16 && pb->depth != 32)) return;
    r = clipTo(r, pb->bounds);
    if (isEmpty(r)) return;
    const std::size_t bytes = std::size_t(r.right - r.left) * std::size_t(pb->pixBytes);
    for (int v = r.top; v < r.bottom; ++v) std::memset(pixAddr(pb, r.left, v), 0, bytes);
}

// Has the form qsort expects and puts the smallest difference first. Equal entries answer 0, which
// leaves their order open under qsort, unlike the stable sort in writeBack.
int sortPicMatchRankList(const void* a, const void* b) {
    const auto* x = static_cast<const PicMatchRankEntry*>(a);
    const auto* y = static_cast<const PicMatchRankEntry*>(b);
    return x->difference < y->difference ? -1 : (x->difference > y->difference ? 1 : 0);
}

// ---- Finding an object's pictures ------------------------------------------------------------

short FindObjLevels(OBJ** obj, const Rect& r) {
    // A unit below 6 is stored as 6 but this call counts with 12, so the next call can answer
    // differently: a 30 by 30 rectangle gives 3 levels with 12 (30 > 24 but not > 32) and 4 with 6
    // (30 > 8).
    SInt32 unit = q7n::prefs::read<SInt32>(kPrefFindLevelSize);
    if (unit < 6) {
        unit = 6;
        q7n::prefs::write<SInt32>(kPrefFindLevelSize, unit);
        // This call counts with the unit of a fresh record, 12.
        unit = 12;
    }
    // The unit is at least 6 here, so d is at least 2. Both sides must exceed the limit, so a long
    // thin rectangle stays at 2 levels.
    const long d = long(unit) - 4;
    const long w = r.right - r.left, h = r.bottom - r.top;
    short levels = 2;
    if (w > 4 * d && h > 4 * d)
        levels = 4;
    else if (w > 3 * d && h > 3 * d)
        levels = 3;
    // The drop needs both the preference and the object's own flag. As the count starts from 2 to
    // 4, a dropped one is 1 to 3.
    if (q7n::prefs::read<SInt32>(kPrefFindLevelDrop) != 0 && obj && *obj &&
        ((**obj).flags & kObjFlagFindLevelDrop))
        levels = short(std::max(1, levels - 1));
    return levels;
}

Rect FindObjSearchArea(OBJ** obj, const Rect& given, GWorldPtr world) {
    Rect search = given;
    // The object must exist, as it is read without a check; FindObjNew tests it beforehand. The
    // margins pack two bytes: 0x0A14 widens the area by 0x14 = 20 pixels on the left and right and
    // by 0x0A = 10 at the top and bottom.
    const UInt16 margins = (**obj).searchMargins;
    if (margins != 0) {
        InsetRect(&search, short(-(margins & 0xFF)), short(-(margins >> 8)));
    } else {
        // A scale of 0 would leave nothing to search: the rectangle itself is searched then.
        const SInt32 scale = std::max<SInt32>(q7n::prefs::read<SInt32>(kPrefFindAreaScale), 1);
        // The scale is a multiple of the size: 1 keeps the rectangle and 3 makes it 300 percent.
        // Negative values are raised to 1 as well.
        InsetRectPercent(&search, double(scale) * 100.0);
    }
    return clipTo(search, worldBounds(world));
}

// Builds the region the search is limited to, or returns null when the object sets no limit. The
// caller owns the returned region and must dispose of it.
RgnHandle FindObjSearchMask(OBJ** obj, const Rect& given) {
    RgnHandle mask = nullptr;
    if (RgnHandle own = q7n::obj::maskRgn(obj)) {
        // The object's region is copied because the result is cut down below and disposed of by
        // the caller, while the original stays with the object.
        mask = NewRgn();
        CopyRgn(own, mask);
    }
    if (UniObj** list = getUniversalHandle(obj, ReplaceColorTypeUniversal)) {
        SInt32 percent = 0, size = 0;
        // The values sit at byte offsets in the block, so they are copied out rather than read
        // through a typed pointer that might be misaligned.
        std::memcpy(&percent, reinterpret_cast<const char*>(*list) + q7n::replace::kInsidePercent, 4);
        std::memcpy(&size, reinterpret_cast<const char*>(*list) + q7n::replace::kSampleSize, 4);
        Rect inside{}, sample{};
        // The percentage is capped at 80, so a stored 95 counts as 80.
        ReplaceMakeInsideRect(&given, &inside, &sample, short(std::min<SInt32>(SInt16(percent), 80)),
                              SInt16(size));
        RgnHandle outer = NewRgn(), inner = NewRgn();
        // What remains after the subtraction is the frame between the given rectangle and the
        // inside one, so the inside takes no part in the search.
        RectRgn(outer, &given);
        RectRgn(inner, &inside);
        DiffRgn(outer, inner, outer);
        DisposeRgn(inner);
        // With a mask of its own the object is searched only where mask and frame overlap. Without
        // one the frame itself becomes the result, so it must not be disposed of here.
        if (mask) {
            SectRgn(mask, outer, mask);
            DisposeRgn(outer);
        } else {
            mask = outer;
        }
    }
    return mask;
}

long FindObjNew(OBJ** obj, GWorldPtr world, GWorldPtr* pictures, Point* offsets, short* count, Rect* r,
                long level, short* angle) {
    // The outputs are cleared before the input check so that an early return leaves them defined.
    // The count works both ways: it brings in the number of pictures and takes out the index of
    // the best one, so it has to be read first.
    if (angle) *angle = 0;
    const short n = count ? *count : 0;
    if (count) *count = 0;
    // Only the first picture is required, because the finder is created with it; later gaps in the
    // list are skipped.
    if (!obj || !*obj || !world || !pictures || !pictures[0] || !r || n <= 0) return 0;
    const Rect given = *r;
    const short levels = FindObjLevels(obj, given);

    Rect search = FindObjSearchArea(obj, given, world);

    short reso = 4;
    // A negative level carries the resolution instead and sets the threshold to 3: -2 means
    // resolution 2 with level 3.
    if (level < 0) {
        reso = short(-level);
        level = 3;
    }
    long best = 0;
    short bestIndex = 0;
    Rect bestRect = given;
    try {
        FindPic finder;
        finder.SetReso(reso);
        finder.NewFindPic(world, pictures[0], search, given, levels, 1);
        finder.SetColorValue(2.0);
        finder.SetShapeValue(2.0);

        RgnHandle mask = FindObjSearchMask(obj, given);
        // The mask returned above belongs to this function, hence the disposal right after handing
        // it over.
        if (mask) {
            finder.SetMask(mask, given);
            DisposeRgn(mask);
        }

        for (short i = 0; i < n; ++i) {
            if (!pictures[i]) continue;
            // Picture 0 is already loaded by NewFindPic; the others replace it in the same finder,
            // which keeps the area, levels and mask.
            if (i > 0) finder.ChangeFindPic(pictures[i]);
            // Each picture starts from the given rectangle, so one result doesn't shift the next
            // search.
            Rect found = given;
            const long score = long(finder.Find(&found));
            // Only a strictly better score replaces the best: the earlier picture wins a tie, and
            // a score of 0 is never taken.
            if (score > best) {
                best = score;
                bestIndex = i;
                bestRect = found;
            }
            // Offsets are relative to the given rectangle: found at top 12 for a given top of 10
            // makes v = 2. A picture that doesn't pass the level keeps whatever the caller had in
            // its entry.
            if (score > level && offsets)
                offsets[i] = Point{short(found.top - given.top), short(found.left - given.left)};
        }
    } catch (const unsigned char*) {
        // A finder without a picture world answers what was found so far.
    }
    // Index 0 is also what a search without any hit leaves, so callers need the returned score to
    // tell the two apart.
    if (count) *count = bestIndex;
    *r = best > 0 ? bestRect : given;
    return best;
}

// ---- Ranking ---------------------------------------------------------------------------------

short PicMatchRank(GWorldPtr world, GWorldPtr* worlds, PicHandle* pictures, short* indices, Rect area,
                   short count) {
    // Here and at the later early exits the count comes back with the arrays in the caller's
    // order, so the return value doesn't show whether a ranking took place.
    if (!world || !worlds || count <= 0) return count;
    const short depth = GetPixDepth(GetGWorldPixMap(world));
    if (depth != 16 && depth != 32) return count;
    const Rect s = reducedArea(area);
    // With gHasSSE the worlds span the full 32 columns in the rows of s. The sum still runs over s
    // only, so the extra black columns never count.
    const Rect work = gHasSSE ? Rect{s.top, 0, s.bottom, kRankSide} : s;
    RankWorlds rw(depth, work, work);
    if (!rw.ok()) return count;
    // The captured picture is reduced once. Every candidate is later reduced from the same area to
    // the same place, so that equal coordinates show the same spot.
    copyReduced(world, rw.first, area, s);
    PixBases a{}, b{};
    newSetPixBaseParam(GetGWorldPixMap(rw.first), &a);
    newSetPixBaseParam(GetGWorldPixMap(rw.second), &b);

    std::vector<PicMatchRankEntry> entries(static_cast<std::size_t>(count));
    for (short i = 0; i < count; ++i) {
        PicMatchRankEntry& e = entries[std::size_t(i)];
        // The entry starts at the largest difference, which a candidate keeps if it is skipped.
        // Without an index array the position in the list serves as index.
        e = PicMatchRankEntry{INT32_MAX, worlds[i], pictures ? pictures[i] : nullptr,
                              indices ? indices[i] : i};
        // A missing candidate or one of another depth cannot be compared: it goes last.
        if (!sameDepthWorld(worlds[i], depth)) continue;
        copyReduced(worlds[i], rw.second, area, s);
        // The cap of INT32_MAX - 1 keeps every compared candidate ahead of the skipped ones.
        e.difference = SInt32(std::min<long>(GetDiffWorld(&a, &b, s), INT32_MAX - 1));
    }
    writeBack(entries, worlds, pictures, indices);
    return count;
}

namespace {
// A length-prefixed string: the first byte, 0x1b = 27, is the number of characters that follow.
const unsigned char kEmptyRectText[] = "\x1b"
                                       "PicMatchRankPlus EmptyRect!";
// Breaks the build if the text is edited without its length byte; the 2 stands for that byte and
// the closing zero.
static_assert(sizeof(kEmptyRectText) == 0x1b + 2);
} // namespace

short PicMatchRankPlus(GWorldPtr world, GWorldPtr* worlds, PicHandle* pictures, short* indices, Rect area,
                       Rect search, short count) {
    if (!world || !worlds || count <= 0) return count;
    const short depth = GetPixDepth(GetGWorldPixMap(world));
    if (depth != 16 && depth != 32) return count;
    const Rect s = reducedArea(area);
    const short aw = short(area.right - area.left), ah = short(area.bottom - area.top);
    // This has to come before the factor, which divides by a side of the area. Unlike the exits
    // above, an empty rectangle is reported and answers 0; the arrays stay as they were.
    if (isEmpty(area) || isEmpty(s) || isEmpty(search)) {
        doErrorOut2(kEmptyRectText);
        return 0;
    }
    // The factor of the larger side, so that both rectangles shrink alike.
    const double factor = aw >= ah ? double(s.right - s.left) / aw : double(s.bottom - s.top) / ah;
    // The search rectangle shrinks by the factor and its distance from the area shrinks with it.
    // For a 64 by 64 area the factor is 0.5, so a 96 by 96 search centred 8 pixels to the right
    // becomes 48 by 48, centred 4 pixels to the right of s.
    Rect reducedSearch = search;
    InsetRectPercent(&reducedSearch, factor * 100.0);
    const DoublePoint areaCentre = fRect2Center(&area), searchCentre = fRect2Center(&search);
    const DoublePoint sCentre = fRect2Center(&s);
    fMoveRect(&reducedSearch, sCentre.h + (searchCentre.h - areaCentre.h) * factor,
              sCentre.v + (searchCentre.v - areaCentre.v) * factor);
    // A very small search rectangle can vanish when reduced, hence the second check.
    if (isEmpty(reducedSearch)) {
        doErrorOut2(kEmptyRectText);
        return 0;
    }
    const Rect work = gHasSSE ? Rect{s.top, 0, s.bottom, kRankSide} : s;
    Rect secondBounds{};
    // The second world must hold the reduced search and also s, because diffAt doesn't clip and
    // the fallback below compares at s itself.
    UnionRect(&work, &reducedSearch, &secondBounds);
    RankWorlds rw(depth, work, secondBounds);
    if (!rw.ok()) return count;
    copyReduced(world, rw.first, area, s);
    PixBases a{}, b{};
    newSetPixBaseParam(GetGWorldPixMap(rw.first), &a);
    newSetPixBaseParam(GetGWorldPixMap(rw.second), &b);
    const short sw = short(s.right - s.left), sh = short(s.bottom - s.top);

    std::vector<PicMatchRankEntry> entries(static_cast<std::size_t>(count));
    for (short i = 0; i < count; ++i) {
        PicMatchRankEntry& e = entries[std::size_t(i)];
        e = PicMatchRankEntry{INT32_MAX, worlds[i], pictures ? pictures[i] : nullptr,
                              indices ? indices[i] : i};
        if (!sameDepthWorld(worlds[i], depth)) continue;
        // The candidate's whole search area is reduced at the scale of the first world, so the
        // area can be slid over it pixel by pixel.
        copyReduced(worlds[i], rw.second, search, reducedSearch);
        long least = LONG_MAX;
        // Tries every position at which s fits, the far edges included, and keeps the smallest
        // difference. A 48 by 48 search with a 32 by 32 area gives 17 by 17 = 289 comparisons per
        // candidate.
        for (int v = reducedSearch.top; v + sh <= reducedSearch.bottom; ++v)
            for (int h = reducedSearch.left; h + sw <= reducedSearch.right; ++h)
                least = std::min(least,
                                 diffAt(&a, s, &b, Rect{short(v), short(h), short(v + sh), short(h + sw)}));
        // A search area smaller than the area leaves the area's own place to compare.
        if (least == LONG_MAX) least = diffAt(&a, s, &b, s);
        e.difference = SInt32(std::min<long>(least, INT32_MAX - 1));
    }
    writeBack(entries, worlds, pictures, indices);
    return count;
}

// ---- Plain search of 16-bit worlds -----------------------------------------------------------

namespace {

// A brightness from 0 to 93. Colours with the same sum count as equal, so full red and full blue
// don't differ in this search.
inline int sum5(UInt16 p) {
    return ((p >> 10) & 31) + ((p >> 5) & 31) + (p & 31);
}

// The cost of the pattern at corner (h, v) of the world; stops once it exceeds limit.
long cornerCost(const PixBases& w, const PixBases& pic, int h, int v, int pw, int ph, long limit) {
    long cost = 0;
    for (int y = 0; y < ph; ++y) {
        const UInt8* p = reinterpret_cast<const UInt8*>(pixAddr(&w, h, v + y));
        const UInt8* q = reinterpret_cast<const UInt8*>(pixAddr(&pic, pic.bounds.left, pic.bounds.top + y));
        for (int x = 0; x < pw; ++x, p += 2, q += 2) {
            // The division drops the remainder: sums of 50 and 43 give 7 / 3 = 2 and a cost of 4,
            // while sums less than 3 apart cost nothing.
            const long d = (sum5(load16(p)) - sum5(load16(q))) / 3;
            cost += d * d;
        }
        // Checked once a row. A result above the limit may be partial, so it is good only for
        // rejecting the corner.
        if (cost > limit) break;
    }
    return cost;
}

} // namespace

short NoVecFind16(GWorldPtr world, GWorldPtr* pictures, Rect search, Rect pattern, Point* points,
                  short* best) {
    if (best) *best = 0;
    // The points are input as well as output: an entry of (-1, -1) asks for a comparison at the
    // pattern's own place only. The array needs an entry for each picture in the list.
    if (!world || !pictures || !points || GetPixDepth(GetGWorldPixMap(world)) != 16) return 0;
    const int pw = pattern.right - pattern.left, ph = pattern.bottom - pattern.top;
    const int slackH = (search.right - search.left) - pw, slackV = (search.bottom - search.top) - ph;
    if (slackH < 0 || slackV < 0 || pw <= 0 || ph <= 0) return 0;
    // These are the numbers of corners to try, at least one each way. With the search at 0 to 20
    // and the pattern at 5 to 15 the slack is 10, and the corners 0 to 9 are tried.
    const int candW = slackH == 0 ? 1 : slackH, candH = slackV == 0 ? 1 : slackV;
    Rect cand{short(pattern.top - slackV / 2), short(pattern.left - slackH / 2), 0, 0};
    cand.bottom = short(cand.top + candH);
    cand.right = short(cand.left + candW);
    // The field of corners is slid back into the search rectangle, not cut, so the number of
    // corners stays the same. It is never wider or higher than the search, so a shift from one
    // edge can't push it over the opposite one.
    if (cand.left < search.left) OffsetRect(&cand, short(search.left - cand.left), 0);
    if (cand.top < search.top) OffsetRect(&cand, 0, short(search.top - cand.top));
    if (cand.right > search.right) OffsetRect(&cand, short(search.right - cand.right), 0);
    if (cand.bottom > search.bottom) OffsetRect(&cand, 0, short(search.bottom - cand.bottom));

    PixBases w{};
    newSetPixBaseParam(GetGWorldPixMap(world), &w);
    // Corners whose pattern would leave the world are not compared.
    auto readable = [&](int h, int v) {
        return h >= w.bounds.left && v >= w.bounds.top && h + pw <= w.bounds.right &&
               v + ph <= w.bounds.bottom;
    };
    auto inCand = [&](int h, int v) {
        return h >= cand.left && h < cand.right && v >= cand.top && v < cand.bottom;
    };
    const int h0 = pattern.left, v0 = pattern.top;
    const long corners = long(candW) * long(candH);
    // The distance from the pattern's corner to the farthest candidate, so the rings reach every
    // corner even when the field was shifted away from the start. The right and bottom edges are
    // exclusive, hence the - 1.
    const int lastRing = std::max({std::abs(cand.left - h0), std::abs(cand.right - 1 - h0),
                                   std::abs(cand.top - v0), std::abs(cand.bottom - 1 - v0)});

    long least = LONG_MAX;
    // The list ends with a null entry; there is no count to limit it.
    for (int i = 0; pictures[i]; ++i) {
        // The request must be read before the entry is cleared. A picture skipped below keeps (0,
        // 0).
        const bool startOnly = points[i].h == -1 && points[i].v == -1;
        points[i] = Point{0, 0};
        PixMapHandle pm = GetGWorldPixMap(pictures[i]);
        if (GetPixDepth(pm) != 16) continue;
        PixBases pic{};
        newSetPixBaseParam(pm, &pic);
        // cornerCost reads the full pattern size from the picture without clipping, so a smaller
        // picture has to be left out here.
        if (pic.bounds.right - pic.bounds.left < pw || pic.bounds.bottom - pic.bounds.top < ph) continue;
        long picBest = LONG_MAX;
        int bestH = h0, bestV = v0;
        auto compare = [&](int h, int v) {
            if (!readable(h, v)) return;
            // The best cost so far is the limit, so a sum broken off early is above it and can't
            // pass the test below. On a tie the corner compared first stays, which is the one on
            // the nearer ring.
            const long cost = cornerCost(w, pic, h, v, pw, ph, picBest);
            if (cost < picBest) {
                picBest = cost;
                bestH = h;
                bestV = v;
            }
        };
        if (startOnly) {
            compare(h0, v0);
        } else {
            long compared = 0;
            auto visit = [&](int h, int v) {
                // Corners in the field count as visited even when they aren't readable; the ring
                // loop can then stop as soon as the whole field is covered.
                if (compared >= corners || !inCand(h, v)) return;
                compare(h, v);
                ++compared;
            };
            for (int k = 0; k <= lastRing && compared < corners; ++k) {
                if (k == 0) {
                    visit(h0, v0);
                    continue;
                }
                // Walks ring k clockwise from its top left: top row, right column, bottom row,
                // left column. Each run leaves out the corner the previous one ended on, so the 8k
                // places are visited once each.
                for (int h = h0 - k; h <= h0 + k; ++h) visit(h, v0 - k);
                for (int v = v0 - k + 1; v <= v0 + k; ++v) visit(h0 + k, v);
                for (int h = h0 + k - 1; h >= h0 - k; --h) visit(h, v0 + k);
                for (int v = v0 + k - 1; v > v0 - k; --v) visit(h0 - k, v);
            }
        }
        // No corner was readable, so the picture doesn't compete.
        if (picBest == LONG_MAX) continue;
        points[i] = Point{short(bestV - v0), short(bestH - h0)};
        // The raw costs can be compared because every picture is measured over the same pattern
        // size. The first picture wins a tie.
        if (picBest < least) {
            least = picBest;
            if (best) *best = short(i);
        }
    }
    if (least == LONG_MAX) return 0;
    // Turns the root mean square of the brightness differences into a score. The largest
    // difference per pixel is 93 / 3 = 31, which brings the score to about 0, and a perfect match
    // gives 100. A mean of 2 gives 93.55, returned as 93 because the cast drops the fraction.
    const double score = 100.0 - 3.2258064516 * std::sqrt(double(least) / double(long(pw) * ph));
    return short(std::clamp(score, 0.0, 100.0));
}
