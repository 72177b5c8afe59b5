// The fillet judgement of one object on the red world: the taught pictures are found around the
// object's rectangle, each is tried at up to nine one-pixel places with the capture's red brought
// to the picture's brightness, and the first good trial decides; with none good the object is NG
// with the best values found.
#include "imaging/labelling/bump_objects.h"
#include "inspection/fillet/fillet_judge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "checks/color/fillet_spectrum.h"
#include "checks/matching/picture_search.h"
#include "imaging/cache/cache_world.h"
#include "imaging/fill/image_regions.h"
#include "imaging/filters/contrast.h"
#include "imaging/filters/template_search.h"
#include "imaging/numeric/image_difference.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/picture_worlds.h"
#include "imaging/pixels/world_copies.h"
#include "imaging/tasks/mp_tasks.h"
#include "inspection/angle_world.h"
#include "inspection/board_view_port.h"
#include "inspection/cellaid/cell_aid_judge.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/fillet/fillet_hooks.h"
#include "inspection/fillet/fillet_red_image.h"
#include "inspection/fillet/fillet_rules.h"
#include "inspection/fillet/upright_picture.h"
#include "inspection/measure_port.h"
#include "inspection/shell_port.h"
#include "machine/run_port.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_judge_fields.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/store_hooks.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/pack_judge.h"
#include "model/turns/pix_turns.h"
#include "model/turns/turn_geometry.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/system/stopwatch.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pict_codec.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

using namespace q7n::inspection::fillet;

namespace {

// Where the judgement reads the object.
enum : std::size_t {
    kObjThresholdWord = 44, // SInt16: own pass mark when above 0
    kObjWhiteLevelWord = 62,
    kObjCellSizeWord = 66,
    kObjRedOffset = 72,   // SInt16: brightness offset of the red filter
    kObjRedRange = 74,    // SInt16: largest change of the red offset, 0 none
    kObjAveraging = 76,   // SInt8 averaging size, then SInt8 passes
    kObjAxisRange = 78,   // UInt16: low byte horizontal, high byte vertical
    kObjReference = 88,   // SInt32: the picture that decided
    kObjFoundShift = 202, // UInt16: the best picture's found point, v in the high byte, h in the low
    kObjCheckBits = 205,  // UInt8: kCheckNoRedRejection
    kObjOptions = 206,    // UInt8: bit 0 passes from the averaging word
};
// The found-shift word lies where the pack judgement keeps a pack's offset, in the same byte order.
static_assert(kObjFoundShift == kObjPackOffset);
constexpr UInt8 kCheckNoRedRejection = 0x2; // no red rejection on the search capture or the trials
// How long analysis shows the found place and each trial, in ticks.
constexpr unsigned long kFoundFrameTicks = 30;
constexpr unsigned long kTrialTicks = 12;
enum : UInt8 {
    kOptionEarlyVolume = 0x1, // the volume check before the trials (and passes from the averaging word)
    kOptionEndVolume = 0x2,   // the volume check of a good object at the end
};
enum : UInt32 {
    kFlagBW11 = 1u << 11,
    kFlagOwn = 1u << 12,
    kFlagNoTempRange = 1u << 13,
    kFlagInvert = 1u << 14,
    kFlagPassesFromWord = 1u << 15,
    kFlagBW16 = 1u << 16,
    kFlagNoMeasure = 1u << 24,
    kFlagStrip = 1u << 26,
    kFlagSpectrum = 1u << 30,
};
enum : std::size_t {
    kPrefPasses = 8,
    kPrefNGCellMargin = 28,
    kPrefMeasureEvery = 1538,
    kPrefFilletReview = 1564, // byte: bit value 4 shows the fillet overlay of the review settings
    kPrefRankKeep = 1558,     // SInt16: pictures kept after ranking, 0 all
    kPrefRedReject = 1618,
    kPrefSpectrumLimit = 1622,    // the largest spectrum correction
    kPrefSpectrumSwitches = 1626, // bit 4 upward, bit 5 downward spectrum correction allowed
    kPrefPreFilter = 1642,
    kPrefSignedDiff = 1838,
};

// The trial positions of the previous pass that coincide with a position of the new one, by the
// previous best position k and the new position p; -1 none.
constexpr std::array<std::array<SInt8, 9>, 9> kReuse{{
    {0, 1, 2, 3, 4, 5, 6, 7, 8},
    {1, -1, -1, 2, 3, 0, 7, 8, -1},
    {2, -1, -1, -1, -1, 3, 0, 1, -1},
    {3, 2, -1, -1, -1, 4, 5, 0, 1},
    {4, 3, -1, -1, -1, -1, -1, 5, 0},
    {5, 0, 3, 4, -1, -1, -1, 6, 7},
    {6, 7, 0, 5, -1, -1, -1, -1, -1},
    {7, 8, 1, 0, 5, 6, -1, -1, -1},
    {8, -1, -1, 1, 0, 7, -1, -1, -1},
}};

struct PositionResult {
    SInt16 ngCode = kFilletNG;
    long total = 0;
    long lowest = 0;
};

struct FilletPicture {
    GWorldPtr world = nullptr;
    short index = 0;   // slot in the object's picture list
    Point found{0, 0}; // vertical, horizontal offset from the check rectangle
    long redCount = 0; // the red of the prepared picture
    bool ngSample = false;
    SInt16 centre = -1;            // best position of the previous pass
    bool marginReady = false;      // the margin world holds this picture's capture of the pass
    SInt16 marginCode = kFilletNG; // the NG code of that capture's red correction
    std::array<PositionResult, 9> now{}, before{};
};

// Every world the check made, released once whatever way it ends.
struct Worlds {
    std::vector<FilletPicture> pictures;
    GWorldPtr turned = nullptr, compare = nullptr, averaged = nullptr, capture = nullptr, margin = nullptr;
    RgnHandle outside = nullptr; // the part of the check rectangle outside the object's shape
    // A rotated shape's area is laid upright in the source world itself; the backup of what was
    // there goes back whatever way the check ends.
    GWorldPtr rolled = nullptr, rolledIn = nullptr;
    DiffCell* keptCells = nullptr; // the cells of the best trial, for the stamp debugger
    bool overlay = false;          // the analysis overlay was placed
    void putBack() {
        if (!rolled) return;
        const Rect a = (**GetGWorldPixMap(rolled)).bounds, b = (**GetGWorldPixMap(rolledIn)).bounds;
        Rect common;
        if (SectRect(&a, &b, &common)) VecCopyWorld(rolled, rolledIn, common, common);
        DisposeGWorld(rolled);
        rolled = nullptr;
    }
    ~Worlds() {
        putBack();
        if (overlay) q7n::inspection::shellPort().hideOverlayTVWindow();
        if (keptCells) disposeDCell(keptCells);
        if (outside) DisposeRgn(outside);
        for (FilletPicture& p : pictures)
            if (p.world) DisposeGWorld(p.world);
        for (GWorldPtr w : {turned, compare, averaged, capture, margin})
            if (w) DisposeGWorld(w);
    }
};

Rect worldBounds(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    return pm && *pm ? (**pm).bounds : Rect{0, 0, 0, 0};
}

bool pictureIsNGSample(PicHandle h) {
    if (!h || !*h) return false;
    const auto size = std::size_t(GetHandleSize(reinterpret_cast<Handle>(h)));
    const std::span<const std::uint8_t> data{reinterpret_cast<const std::uint8_t*>(*h), size};
    // the last reserved byte of the version-2 header carries the mark
    constexpr std::size_t kMarkByte = 16 + 23;
    return q7n::pict::hasVersion2Header(data) && size > kMarkByte && (data[kMarkByte] & 1) != 0;
}

GWorldPtr newWorld(const Rect& bounds, short depth) {
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, depth, &bounds, nullptr, nullptr, 0) != noErr) return nullptr;
    return w;
}

void copyRect(GWorldPtr from, GWorldPtr to, const Rect& a, const Rect& b) {
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(from)),
             reinterpret_cast<const BitMap*>(*GetGWorldPixMap(to)), &a, &b, srcCopy, nullptr);
}

void setNG(OBJ** obj, bool ng) {
    (**obj).flags = ng ? ((**obj).flags | kObjFlagNG) : ((**obj).flags & ~UInt32(kObjFlagNG));
}

bool hasShape(OBJ** obj) {
    const SInt16 kind = (**obj).kind;
    return (kind == kKindOVAL || kind == kKindRGN || kind == kKindPOLY) && (**obj).rollRectFlag == 0;
}

// The object's shape (oval of rect, mask region or polygon) painted black into world, erased to
// white over rect.
void paintShape(OBJ** obj, GWorldPtr world, const Rect& rect) {
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    SetGWorld(world, nullptr);
    BackColor(whiteColor);
    ForeColor(blackColor);
    EraseRect(&rect);
    if ((**obj).kind == kKindOVAL) {
        PaintOval(&rect);
    } else if ((**obj).kind == kKindRGN) {
        if (RgnHandle own = q7n::obj::maskRgn(obj)) PaintRgn(own);
    } else if (PolyHandle poly = q7n::obj::poly(obj)) {
        PaintPoly(poly);
    }
    SetGWorld(port, device);
}

// The part of rect outside the object's shape, painted into world; none for a kind without a
// shape of its own.
RgnHandle outsideOfShape(OBJ** obj, GWorldPtr world, const Rect& rect) {
    if (!hasShape(obj)) return nullptr;
    paintShape(obj, world, rect);
    RgnHandle outside = NewRgn();
    RectRgn(outside, &rect);
    if (RgnHandle shape = myBitMapToRegion(GetGWorldPixMap(world), rect, kRgnSelectNotWhite)) {
        DiffRgn(outside, shape, outside);
        DisposeRgn(shape);
    }
    return outside;
}

// Picture i of the object: its own, or the one it borrows from its stamp.
PicHandle pictureAt(OBJ** obj, short i) {
    PicHandle h = q7n::obj::picSlot(obj, i);
    return h ? h : q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().getCopyObjPic(obj, i);
}

// The search of spectrum mode: each picture that is no NG sample is placed where its red spectra
// fit the capture best (its point: the row shift, the column shift); the picture with the lowest
// difference in the direction of the analyser (the earlier of equals) is best, and its percentage
// is the search score.
long spectrumSearch(OBJ** obj, const std::vector<FilletPicture>& pictures, GWorldPtr capture,
                    const Rect& search, std::vector<Point>& points, short* bestPicture) {
    SpectrumRed analyser(pictures[0].world, obj, worldBounds(pictures[0].world));
    analyser.SetShadeLoop(2);
    const short direction = analyser.GetDirection();
    long lowest = 0x7FFFFFFF, score = 0;
    std::size_t best = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        if (pictures[i].ngSample) continue;
        analyser.SetRedWorld(pictures[i].world);
        const long v = analyser.FindBySpectrumX(capture, search, 0x7FFFFFFF);
        const long h = analyser.FindBySpectrumY(capture, search, 0x7FFFFFFF);
        points[i] = Point{short(v), short(h)};
        long a = 0, b = 0;
        analyser.GetDiffXY(&a, &b);
        const long metric = direction == -1 ? a : direction == 1 ? b : a + b;
        if (metric >= lowest) continue;
        lowest = metric;
        best = i;
        analyser.GetDiff2Percent(&a, &b);
        score = direction == 1 ? b : direction == -1 ? a : (a + b) / 2;
    }
    *bestPicture = short(best);
    return score;
}

Point addPoints(Point a, Point b) {
    return Point{short(a.v + b.v), short(a.h + b.h)};
}

} // namespace

Boolean checkObjOneFillet(WindowRef, GWorldPtr world, OBJ** obj) {
    using q7n::obj::get;
    using q7n::obj::set;
    if (!world || !obj || !*obj) return false;
    FilletHooks& hooks = filletHooks();
    auto& shell = q7n::inspection::shellPort();
    const bool vuzo = shell.analyzeFromVuzo();
    const bool analysis = vuzo || q7n::hooks::Hooks<q7n::model::PackHooks>::get().analysisMode() != 0;
    auto& view = q7n::inspection::boardViewPort();
    set<SInt32>(obj, kObjReference, 0);
    start_timer();

    Worlds w;
    if (analysis) {
        view.placeAnalysisOverlay();
        w.overlay = true;
    }
    GWorldPtr plain = hooks.plainWorld(((**obj).flags & kObjFlagZoomed) != 0);
    // An object placed at an angle is judged on an upright copy of its neighbourhood.
    w.turned = ForAngleWorld(obj, world, 0, 0);
    GWorldPtr source = w.turned ? w.turned : world;
    const Rect sourceBounds = worldBounds(source);
    const short depth = (**GetGWorldPixMap(source)).pixelSize;
    const UInt32 flags = (**obj).flags;
    const bool spectrum = (flags & kFlagSpectrum) != 0;

    // Parameters.
    long averaging = SInt8(get<UInt8>(obj, kObjAveraging));
    if (averaging <= 1) averaging = myConfig[4];
    long passes = (flags & kFlagInvert) ? 1 : q7n::prefs::read<SInt32>(kPrefPasses);
    long positions = 9;
    const long high = SInt8(get<UInt8>(obj, kObjAveraging + 1));
    if (flags & kFlagPassesFromWord) {
        passes = high == 0 ? 1 : high;
        positions = high == 0 ? 1 : 9;
    }
    passes = std::max<long>(passes, 1);
    if ((get<UInt8>(obj, kObjOptions) & kOptionEarlyVolume) && get<UInt16>(obj, kObjAxisRange) == 0 &&
        passes >= 2 && !(flags & kFlagNoTempRange))
        set<UInt16>(obj, kObjAxisRange, UInt16(UInt8(high) * 0x0101)); // the object keeps it
    const SInt16 whiteHigh = SInt16(UInt32(get<SInt32>(obj, kObjWhiteLevelWord)) >> 16);
    const bool blackWhite = (flags & kFlagOwn) && (whiteHigh == -15 || (flags & (kFlagBW11 | kFlagBW16)));

    // A rotated shape is judged upright: its second rectangle centred on its outline.
    const bool rotated = (**obj).rollRectFlag != 0;
    Rect rect = (**obj).rect;
    if (rotated)
        if (PolyHandle poly = q7n::obj::poly(obj)) {
            const Rect upright = (**obj).rect2, outline = (**poly).polyBBox;
            arrangeRect(&upright, &outline, &rect);
        }
    getCellOffset(obj, &rect);
    putInRectInRect(&sourceBounds, &rect);
    w.compare = newWorld(rect, depth);
    if (!w.compare) return false;
    if (rotated) {
        // the turn takes no search margin of its own; the object's flag is its own again after
        const UInt32 own = (**obj).flags;
        (**obj).flags |= kFlagNoTempRange;
        w.rolled = rollRectPicture(source, obj);
        (**obj).flags = own;
        if (!w.rolled) return false;
        w.rolledIn = source;
    }
    if (std::labs(averaging) >= 2) {
        w.averaged = newWorld(rect, depth);
        if (w.averaged) preparBump(GetGWorldPixMap(w.averaged), short(averaging));
    }
    const long margin = q7n::prefs::read<SInt32>(kPrefNGCellMargin);
    const long passMark = filletPassMark(get<SInt16>(obj, kObjThresholdWord), margin);
    calcDCellSize(&rect, get<SInt16>(obj, kObjCellSizeWord), (flags & kFlagStrip) ? 1 : 0);
    DiffCell* cells = gDCellPtr;
    if (!cells) return false;
    w.outside = outsideOfShape(obj, w.compare, rect);
    if (vuzo && w.outside && !q7n::obj::maskRgn(obj)) setDCellReject(cells, &rect, w.outside, 1);
    setDCellReject(cells, &rect, q7n::obj::maskRgn(obj), 0);

    // Pictures: the NG samples first, then the others; the filtered worlds and their red counts
    // from the object's image cache when it holds them for every picture.
    const short count = short(std::min<long>((**obj).picNum, analysis ? 1 : kMaxObjPictures));
    const bool cacheOn = q7n::prefs::read<SInt32>(kPrefImageCache) != 0;
    std::array<long, kCacheSlots> cachedCounts{};
    bool fromCache = false;
    if (cacheOn && count > 0 && q7n::obj::picSlot(obj, 0)) {
        fromCache = GetCacheWorld(obj, cachedCounts.data());
        const CacheWorld* c = q7n::cache::cacheOf(obj);
        for (short i = 0; i < count && fromCache; ++i) fromCache = c && i < kCacheSlots && c->filterSlots[i];
    } else if (!cacheOn) {
        disposeExpHandle(obj);
    }
    for (int round = 0; round < 2; ++round)
        for (short i = 0; i < count && i < q7n::obj::picSlotCapacity(obj); ++i) {
            PicHandle h = q7n::obj::picSlot(obj, i);
            // a picture the object does not hold itself is borrowed from its stamp
            if (!h) h = q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().getCopyObjPic(obj, i);
            if (!h) continue;
            const bool ngSample = pictureIsNGSample(h);
            if (ngSample != (round == 0)) continue;
            FilletPicture p;
            p.index = i;
            p.ngSample = ngSample;
            p.found = ngSample ? Point{-1, -1} : Point{0, 0};
            if (fromCache) {
                p.world = newWorld(rect, depth);
                if (!p.world) return false;
                RemoveCacheWorld(obj, p.world, i, 1);
                p.redCount = cachedCounts[std::size_t(i)];
            } else {
                p.world = drawnPicture(obj, h, rect, depth);
                if (!p.world) return false;
            }
            w.pictures.push_back(p);
        }
    if (fromCache && !q7n::cache::cacheOf(obj)) {
        // The cache refused a copy and is gone: its worlds cannot be trusted, the pictures are
        // drawn afresh.
        fromCache = false;
        for (FilletPicture& p : w.pictures) {
            DisposeGWorld(p.world);
            p.world = drawnPicture(obj, pictureAt(obj, p.index), rect, depth);
            p.redCount = 0;
            if (!p.world) return false;
        }
    }
    // Ranking: only the k best stay (a fresh set with the cache on stays whole, so that all of
    // its pictures reach the cache).
    const long keep = q7n::prefs::read<SInt16>(kPrefRankKeep);
    if (keep > 0 && keep < long(w.pictures.size()) && !(cacheOn && !fromCache)) {
        copyRect(source, w.compare, rect, rect);
        std::vector<GWorldPtr> rankWorlds;
        std::vector<PicHandle> rankPictures;
        std::vector<short> order;
        for (std::size_t i = 0; i < w.pictures.size(); ++i) {
            rankWorlds.push_back(w.pictures[i].world);
            rankPictures.push_back(pictureAt(obj, w.pictures[i].index));
            order.push_back(short(i));
        }
        ::PicMatchRank(w.compare, rankWorlds.data(), rankPictures.data(), order.data(), rect, short(keep));
        std::vector<bool> seen(w.pictures.size(), false);
        bool whole = true;
        for (short k : order) {
            whole = whole && k >= 0 && std::size_t(k) < seen.size() && !seen[std::size_t(k)];
            if (whole) seen[std::size_t(k)] = true;
        }
        if (whole) { // a ranking that lost or repeated an entry changes nothing
            std::vector<FilletPicture> ranked;
            for (short k : order) ranked.push_back(w.pictures[std::size_t(k)]);
            for (std::size_t i = std::size_t(keep); i < ranked.size(); ++i) DisposeGWorld(ranked[i].world);
            ranked.resize(std::size_t(keep));
            w.pictures = std::move(ranked);
        }
    }
    (**obj).ngCode = kFilletNG;
    if (w.pictures.empty()) {
        // Nothing to compare with: NG, the run goes on.
        setNG(obj, true);
        (**obj).score = 0;
        (**obj).inspected = 1;
        const UInt32 elapsed = stop_timer();
        (**obj).inspectTime = SInt32(elapsed);
        hooks.addInspectTime(elapsed);
        return hooks.registErrorPic(obj, source);
    }
    bool prepared = fromCache;
    const auto prepare = [&](FilletPicture& p) {
        if (fromCache) return;
        prepared = true;
        const Rect b = worldBounds(p.world);
        p.redCount = MPFilletRedCount(p.world, b, 0);
        hooks.filtering(p.world, b, w.averaged, obj, averaging);
    };
    const bool preFilter = fromCache || spectrum || (q7n::prefs::read<SInt32>(kPrefPreFilter) & 1);
    const bool rejection = source != plain && plain && q7n::prefs::read<SInt32>(kPrefRedReject) != 0 &&
                           !(get<UInt8>(obj, kObjCheckBits) & kCheckNoRedRejection);

    // Position search.
    // A range of 0 is the passes in both directions for the search only, whatever way it ends.
    struct RangeBack {
        OBJ** obj;
        UInt16 own;
        ~RangeBack() { q7n::obj::set<UInt16>(obj, kObjAxisRange, own); }
    } rangeBack{obj, get<UInt16>(obj, kObjAxisRange)};
    const UInt16 range = rangeBack.own != 0 ? rangeBack.own : UInt16(std::min<long>(passes, 255) * 0x0101);
    set<UInt16>(obj, kObjAxisRange, range);
    if (preFilter)
        for (FilletPicture& p : w.pictures) prepare(p);
    Rect search = rect;
    InsetRect(&search, short(-(range & 0xFF)), short(-(range >> 8)));
    SectRect(&search, &sourceBounds, &search);
    GWorldPtr searched = source;
    if (preFilter) {
        w.capture = newWorld(search, depth);
        if (!w.capture) return false;
        copyRect(source, w.capture, search, search);
        if (spectrum && rejection) MPRejectRed(w.capture, plain, search, search);
        const SInt16 offset = get<SInt16>(obj, kObjRedOffset);
        hooks.filtering(w.capture, search, nullptr, obj, averaging);
        set<SInt16>(obj, kObjRedOffset, offset);
        searched = w.capture;
    }
    std::vector<GWorldPtr> worlds;
    std::vector<Point> points;
    for (const FilletPicture& p : w.pictures) {
        worlds.push_back(p.world);
        points.push_back(p.found);
    }
    worlds.push_back(nullptr); // the vector search reads the list up to its end
    short best = short(w.pictures.size());
    Rect found = rect;
    long score = 0;
    if (spectrum) {
        score = spectrumSearch(obj, w.pictures, searched, search, points, &best);
    } else if (gHasSSE) {
        best = 0;
        if (hasShape(obj)) {
            // Only the inside of the shape is compared.
            GWorldPtr mask = newWorld(rect, depth);
            if (!mask) return false;
            paintShape(obj, mask, rect);
            score = VecFind16WithMask(searched, mask, worlds.data(), &search, &found, &found, points.data(),
                                      &best);
            DisposeGWorld(mask);
        } else {
            score = VecFind16(searched, worlds.data(), &search, &found, points.data(), &best);
        }
    } else {
        score = FindFillet(obj, searched, worlds.data(), points.data(), &best, &found, 3);
    }
    if (w.capture) {
        DisposeGWorld(w.capture);
        w.capture = nullptr;
    }
    set<UInt16>(obj, kObjAxisRange, rangeBack.own);
    if (score <= 2) {
        found = rect;
        best = 0;
        for (Point& p : points) p = Point{0, 0};
    }
    best = std::clamp<short>(best, 0, short(w.pictures.size() - 1));
    for (std::size_t i = 0; i < w.pictures.size(); ++i)
        w.pictures[i].found = (points[i].v == -1 && points[i].h == -1) ? Point{0, 0} : points[i];

    // The best picture's found place, where the fillet overlay is drawn.
    const Point shift = w.pictures[std::size_t(best)].found;
    set<UInt16>(obj, kObjFoundShift, foundShiftWord(shift));
    const short angle = (**obj).rollAngle;
    if (analysis) {
        Rect at = rect;
        OffsetRect(&at, shift.h, shift.v);
        view.showFoundFrame(at, rotated ? short(-angle) : angle, kFoundFrameTicks);
    }
    bool decided = false;
    short movedToFront = 0;
    Rect lastTrial = rect;
    Rect bestRect = rect;
    if (!analysis && score >= 4 && w.pictures[std::size_t(best)].ngSample) {
        // The best match is a taught NG sample.
        set<SInt32>(obj, kObjReference, w.pictures[std::size_t(best)].index);
        setNG(obj, true);
        (**obj).ngCode = kFilletNGSample;
        (**obj).score = SInt32(score);
        decided = true;
    } else {
        set<SInt32>(obj, kObjReference, w.pictures[std::size_t(best)].index);
        std::swap(w.pictures[0], w.pictures[std::size_t(best)]);
        if (!preFilter)
            for (FilletPicture& p : w.pictures) prepare(p);
        if (get<UInt8>(obj, kObjOptions) & kOptionEarlyVolume) {
            Rect at = rect;
            OffsetRect(&at, w.pictures[0].found.h, w.pictures[0].found.v);
            long volumeScore = (**obj).score;
            if (const short code =
                    q7n::inspection::measurePort().VolumeCheck(obj, source, at, &volumeScore)) {
                setNG(obj, true);
                (**obj).ngCode = code;
                (**obj).score = SInt32(volumeScore);
                decided = true;
            }
        }
    }

    // Trials. With the image cache on, a plain rectangle takes its captures from the margin world.
    if (!decided && cacheOn && !w.outside && (**obj).kind == kKindRECT) {
        Rect m = rect;
        InsetRect(&m, -1, -1);
        SectRect(&m, &sourceBounds, &m);
        w.margin = newWorld(m, depth);
        if (!w.margin) return false;
    }
    long bestTotal = -1;
    long ngScore = 0;
    const long trialPasses = spectrum ? 2 : 1;
    for (long pass = 0; pass < trialPasses && !decided; ++pass) {
        for (FilletPicture& pic : w.pictures) {
            pic.marginReady = false;
            long lowestTotal = -1;
            SInt16 bestPosition = 0;
            for (long p = 0; p < positions; ++p) {
                const Point off = kTrialOffsets[p];
                Rect trial = rect;
                OffsetRect(&trial, short(pic.found.h + off.h), short(pic.found.v + off.v));
                trial = keepTrialInside(trial, sourceBounds);
                lastTrial = trial;
                if (q7n::machine::runPort().inspectBreak()) return false;
                setNG(obj, false);
                (**obj).ngCode = kFilletNG;
                SInt16 ngCode = kFilletNG;
                long total = 0, lowest = 0, ngCells = 0;
                const SInt8 old =
                    (pic.centre >= 0 && !analysis) ? kReuse[std::size_t(pic.centre)][std::size_t(p)] : -1;
                if (old >= 0) {
                    // The same place was compared in the previous pass: only its lowest cell can
                    // still make it good.
                    const PositionResult& r = pic.before[std::size_t(old)];
                    ngCode = r.ngCode;
                    total = r.total;
                    lowest = r.lowest;
                    ngCells = 10000;
                } else {
                    // The capture made ready like the picture: its red brought to the picture's
                    // (for this trial only), the red of the plain image removed, the filter.
                    const auto prepareCapture = [&](GWorldPtr capture, const Rect& area,
                                                    const Rect& measured) {
                        const SInt16 offset = get<SInt16>(obj, kObjRedOffset);
                        SInt16 code = kFilletNG;
                        if (!pic.ngSample && pic.redCount > 0) {
                            const long c = MPFilletRedCount(capture, measured, 0);
                            if (c > 0) {
                                const double ratio = double(pic.redCount) / double(c);
                                const RedCorrection rc =
                                    spectrum ? spectrumRedCorrection(
                                                   offset, ratio,
                                                   UInt32(q7n::prefs::read<SInt32>(kPrefSpectrumSwitches)),
                                                   q7n::prefs::read<SInt32>(kPrefSpectrumLimit), code)
                                             : redLevelCorrection(offset, get<SInt16>(obj, kObjRedRange),
                                                                  ratio, code);
                                set<SInt16>(obj, kObjRedOffset, rc.offset);
                                code = rc.ngCode;
                            }
                        }
                        if (rejection) MPRejectRed(capture, plain, area, area);
                        hooks.filtering(capture, area, w.averaged, obj, averaging);
                        set<SInt16>(obj, kObjRedOffset, offset);
                        return code;
                    };
                    if (w.margin) {
                        // One capture with a margin of a pixel per picture and pass; every position
                        // is cut from it.
                        const Rect m = worldBounds(w.margin);
                        if (!pic.marginReady) {
                            Rect from = m;
                            OffsetRect(&from, pic.found.h, pic.found.v);
                            from = keepTrialInside(from, sourceBounds);
                            copyRect(source, w.margin, from, m);
                            Rect measured = m;
                            InsetRect(&measured, 1, 1);
                            pic.marginCode = prepareCapture(w.margin, m, measured);
                            pic.marginReady = true;
                        }
                        Rect cut = rect;
                        OffsetRect(&cut, off.h, off.v);
                        copyRect(w.margin, w.compare, keepTrialInside(cut, m), rect);
                        ngCode = pic.marginCode;
                    } else {
                        copyRect(source, w.compare, trial, rect);
                        ngCode = prepareCapture(w.compare, rect, rect);
                    }
                    // Only the inside of the shape can differ.
                    if (w.outside)
                        CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(pic.world)),
                                 reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w.compare)), &rect, &rect,
                                 srcCopy, w.outside);
                    if (spectrum) {
                        const auto sv = FilletSpectrumCheck(obj, w.compare, pic.world, rect, passMark);
                        const SpectrumOutcome so = spectrumOutcome(sv.first, sv.second, passMark, ngCode);
                        ngCode = so.ngCode;
                        total = lowest = so.score;
                    } else {
                        PixMapHandle a = GetGWorldPixMap(pic.world), b = GetGWorldPixMap(w.compare);
                        const long signedMode = q7n::prefs::read<UInt8>(kPrefSignedDiff) & 1;
                        const long d = blackWhite ? SubBitsBW(a, b, &rect, &rect, 6, signedMode, cells)
                                                  : SubBits(a, b, &rect, &rect, 6, signedMode, cells);
                        const CellScores cs = scoreCells(cells, passMark, margin);
                        lowest = cs.lowest;
                        ngCells = cs.ngCells;
                        total = 3 * d;
                        if (bestTotal < 0 || d < bestTotal) {
                            bestTotal = d;
                            bestRect = trial;
                            if (vuzo) w.keptCells = copyDCell(cells, w.keptCells);
                        }
                    }
                    if (analysis &&
                        view.showTrial(obj, w.compare, pic.world, trial, cells, passMark, kTrialTicks))
                        return false; // the operator broke the analysis off
                }
                pic.now[std::size_t(p)] = PositionResult{ngCode, total, lowest};
                const long overall =
                    spectrum ? total
                             : trialOverall(total, trial.right - trial.left, trial.bottom - trial.top);
                if (trialGood(overall, passMark, ngCells, cells->ngCellLimit, lowest)) {
                    (**obj).score = SInt32(overall);
                    (**obj).ngCode = 0;
                    set<SInt32>(obj, kObjReference, pic.index);
                    if (pic.ngSample) {
                        setNG(obj, true);
                        (**obj).ngCode = kFilletNGSample;
                    } else if (pic.index != 0) {
                        movedToFront = pic.index;
                        firstPriorityPic(obj, pic.index);
                        set<SInt32>(obj, kObjReference, 0);
                    }
                    decided = true;
                    break;
                }
                setNG(obj, true);
                (**obj).ngCode = ngCode;
                if (lowestTotal < 0 || total < lowestTotal) {
                    lowestTotal = total;
                    bestPosition = SInt16(p);
                }
                ngScore = std::max(ngScore, lowest);
                (**obj).score = SInt32(ngScore);
            }
            if (decided) break;
            if (analysis) view.showTrialCursor(kTrialCursors[bestPosition]);
            pic.found =
                addPoints(pic.found, Point{kTrialOffsets[bestPosition].v, kTrialOffsets[bestPosition].h});
            pic.centre = bestPosition;
            pic.before = pic.now;
        }
    }

    // Finish. The field under a rotated shape is as it was; an upright copy of the surroundings
    // of an object at an angle is only a copy and never goes back.
    w.putBack();
    if ((q7n::prefs::read<SInt32>(kPrefMeasureEvery) & 1) && !(flags & kFlagNoMeasure))
        set<UInt16>(obj, kObjMeasureOffset,
                    measureOffsetWord(lastTrial, (**obj).rect, rotated ? angle : short(0)));
    if ((get<UInt8>(obj, kObjOptions) & kOptionEndVolume) && !((**obj).flags & kObjFlagNG)) {
        long volumeScore = (**obj).score;
        if (const short code =
                q7n::inspection::measurePort().VolumeCheck(obj, source, lastTrial, &volumeScore)) {
            setNG(obj, true);
            (**obj).ngCode = code;
            (**obj).score = SInt32(volumeScore);
        }
    }
    if (flags & kFlagInvert) {
        const Verdict v = applyInversion(Verdict{((**obj).flags & kObjFlagNG) != 0, (**obj).score}, true);
        setNG(obj, v.ng);
        (**obj).score = SInt32(v.score);
        if (!v.ng) (**obj).ngCode = 0;
        if (v.ng && (**obj).ngCode == 0) (**obj).ngCode = kFilletNG;
    }
    Boolean result = true;
    const bool ng = ((**obj).flags & kObjFlagNG) != 0;
    const bool highSpeed = myConfig[kConfigHiSpeed] != 0;
    if (ng) {
        if (!shell.debuggingStamp() && highSpeed) {
            view.frameHighSpeedNG(obj);
        } else if (!shell.debuggingStamp()) {
            char text[24];
            std::snprintf(text, sizeof text, "%ld%%", long((**obj).score));
            view.drawScoreText(obj, text);
        }
        if (!shell.debuggingStamp()) result = hooks.registErrorPic(obj, source);
        if (!shell.debuggingStamp() && (q7n::prefs::read<UInt8>(kPrefNGCellsToOverlay) & 2) &&
            (q7n::prefs::read<UInt8>(kPrefFilletReview) & 4) && gWorld != gVDWorld) {
            // The fillet overlay on the live view, at the found place.
            Rect r = (**obj).rect;
            OffsetRect(&r, shift.h, shift.v);
            if (world == gWorld || world == gWorld2) q7n::labelling::labellingHooks().unZoomToZoomRect(&r);
            GWorldPtr from = world, to = world == gVDWorld ? gVDWorld2 : gVDWorld;
            if (world == gWorld) {
                from = gVDWorld;
                to = gVDWorld2;
            } else if (world == gWorld2) {
                from = gVDWorld2;
                to = gVDWorld;
            }
            DisplayFillte(obj, r, from, to);
        }
    } else {
        disposeErrPic(obj);
    }
    // The result framed: a rotated shape only from the stamp debugger, and not for a spectrum
    // analysis; the stamp debugger sees the cells of the best trial.
    if (!highSpeed && !shell.debuggingStamp() && (!rotated || vuzo) && !(spectrum && analysis)) {
        if (vuzo && w.keptCells)
            view.drawDebugCells(obj, bestRect, w.keptCells);
        else if (!(get<UInt8>(obj, q7n::obj::judge::kRunFlags) & q7n::obj::judge::kRunFlagNoResultFrame))
            view.frameResult(obj, Boolean(ng));
    }
    (**obj).inspected = 1;
    shell.EidtFilter_Collection(obj, source, bestTotal >= 0 ? bestRect : lastTrial);
    if (!fromCache && prepared && q7n::cache::cacheOf(obj)) {
        // Each picture under its place in the object's list now: a good picture moved to the front
        // took the others one place down.
        for (const FilletPicture& p : w.pictures) {
            short index = p.index;
            if (movedToFront > 0)
                index = p.index == movedToFront ? 0 : short(p.index < movedToFront ? p.index + 1 : p.index);
            if (!ResistCacheWorld(obj, p.world, index, 1, p.redCount)) {
                result = false;
                break;
            }
        }
    }
    const UInt32 elapsed = stop_timer();
    (**obj).inspectTime = SInt32(elapsed);
    hooks.addInspectTime(elapsed);
    return result;
}
