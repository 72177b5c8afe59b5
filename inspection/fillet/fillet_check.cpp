// The fillet judgement of one object on the red world: the taught pictures are found around the
// object's rectangle, each is tried at up to nine one-pixel places with the capture's red brought
// to the picture's brightness, and the first good trial decides; with none good the object is NG
// with the best values found.
#include "imaging/labelling/bump_objects.h"
#include "inspection/analysis_display.h"
#include "inspection/fillet/fillet_judge.h"
#include "inspection/object_shape.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include "camera/digital_zoom.h"
#include "checks/color/color_hooks.h"
#include "checks/color/fillet_spectrum.h"
#include "checks/matching/picture_search.h"
#include "imaging/fill/image_regions.h"
#include "imaging/filters/contrast.h"
#include "imaging/filters/template_search.h"
#include "imaging/numeric/image_difference.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/picture_worlds.h"
#include "imaging/quartz/picture_handles.h"
#include "imaging/tasks/mp_tasks.h"
#include "imaging/tasks/world_copies.h"
#include "inspection/angle_world.h"
#include "inspection/board_view_port.h"
#include "inspection/cellaid/cell_aid_judge.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/fillet/fillet_red_image.h"
#include "inspection/fillet/fillet_rules.h"
#include "inspection/fillet/upright_picture.h"
#include "inspection/judgement_watchers.h"
#include "inspection/measure_port.h"
#include "inspection/ng_pictures.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "inspection/trial_reuse.h"
#include "machine/run_port.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_judge_fields.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/store_hooks.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/pack_judge.h"
#include "model/turns/pix_turns.h"
#include "model/turns/turn_geometry.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/system/stopwatch.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/memory.h"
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

// The part of rect outside the object's shape, painted into world; none for a kind without a
// shape of its own.
RgnHandle outsideOfShape(OBJ** obj, GWorldPtr world, const Rect& rect) {
    if (!hasShape(obj)) return nullptr;
    q7n::inspection::paintObjShape(obj, world, rect);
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

// The object's own search range, back in the object whatever way the check ends.
struct RangeBack {
    RangeBack(OBJ** o, UInt16 range) : obj(o), own(range) {}
    ~RangeBack() { q7n::obj::set<UInt16>(obj, kObjAxisRange, own); }
    RangeBack(const RangeBack&) = delete;
    RangeBack& operator=(const RangeBack&) = delete;
    OBJ** obj;
    UInt16 own;
};

// What the comparison of one trial position gave.
struct Compared {
    SInt16 ngCode = kFilletNG;
    long total = 0;
    long lowest = 0;
    long ngCells = 0;
};

// How the trials of one picture ended.
enum class PictureEnd { good, notGood, brokenOff };

// One fillet judgement of an object, step by step; the worlds it makes and the search range it
// lends the object go back when it ends, whatever way.
class FilletCheck {
public:
    FilletCheck(GWorldPtr judged, OBJ** object) : world(judged), obj(object) {}
    Boolean run();

private:
    void begin();
    void readParameters();
    bool placeCheck();
    bool prepareCells();
    bool readCachedCounts(short count, std::array<long, kCacheSlots>& cachedCounts);
    bool collectPictures();
    bool redrawWithoutCache();
    void keepBestRanked();
    Boolean judgeWithoutPictures();
    void prepare(FilletPicture& p);
    bool prepareSearch();
    bool findPictures();
    void showFoundPlace();
    void decideBeforeTrials();
    bool makeMarginWorld();
    bool runTrials();
    PictureEnd tryPicture(FilletPicture& pic);
    std::optional<Compared> compareAt(FilletPicture& pic, long p, const Rect& trial);
    SInt16 prepareCapture(const FilletPicture& pic, GWorldPtr capture, const Rect& area,
                          const Rect& measured);
    SInt16 captureTrial(FilletPicture& pic, Point off, const Rect& trial);
    Compared scoreTrial(const FilletPicture& pic, SInt16 ngCode, const Rect& trial);
    void takeGoodTrial(const FilletPicture& pic, long overall);
    void finishVerdict();
    Boolean showNG(bool ng);
    void frameResult(bool ng);
    bool storeInCache();
    void addInspectTime();

    GWorldPtr world;
    OBJ** obj;
    q7n::inspection::BoardViewPort& view = q7n::inspection::boardViewPort();
    bool vuzo = false;
    bool analysis = false;
    Worlds w;
    std::optional<RangeBack> rangeBack;

    // The world judged (an upright copy for an object at an angle) and the plain image.
    GWorldPtr plain = nullptr;
    GWorldPtr source = nullptr;
    Rect sourceBounds{};
    short depth = 0;
    UInt32 flags = 0;
    bool spectrum = false;

    // Parameters.
    long averaging = 0;
    long passes = 1;
    long positions = 9;
    bool blackWhite = false;
    bool rotated = false;
    Rect rect{};
    long margin = 0;
    long passMark = 0;
    DiffCell* cells = nullptr;

    // Pictures.
    bool cacheOn = false;
    bool fromCache = false;
    bool prepared = false;
    bool preFilter = false;
    bool rejection = false;

    // The position search.
    UInt16 range = 0;
    Rect search{};
    GWorldPtr searched = nullptr;
    short best = 0;
    long score = 0;
    Point shift{0, 0};
    short angle = 0;

    // The trials.
    bool decided = false;
    short movedToFront = 0;
    Rect lastTrial{};
    Rect bestRect{};
    long bestTotal = -1;
    long ngScore = 0;
};

// The reference cleared, the timer started, the analysis overlay placed and the world to judge.
void FilletCheck::begin() {
    vuzo = analyzeFromVuzo != 0;
    analysis = vuzo || Analysis != 0;
    q7n::obj::set<SInt32>(obj, kObjReference, 0);
    start_timer();
    if (analysis) {
        q7n::inspection::analysis::placeOverlay();
        w.overlay = true;
    }
    plain = q7n::camera::GetNoRedWorldPtr(((**obj).flags & kObjFlagZoomed) != 0 ? 1 : 0);
    // An object placed at an angle is judged on an upright copy of its neighbourhood.
    w.turned = ForAngleWorld(obj, world, 0, 0);
    source = w.turned ? w.turned : world;
    sourceBounds = worldBounds(source);
    depth = (**GetGWorldPixMap(source)).pixelSize;
    flags = (**obj).flags;
    spectrum = (flags & kFlagSpectrum) != 0;
}

void FilletCheck::readParameters() {
    using q7n::obj::get;
    averaging = SInt8(get<UInt8>(obj, kObjAveraging));
    if (averaging <= 1) averaging = myConfig[4];
    passes = (flags & kFlagInvert) ? 1 : q7n::prefs::read<SInt32>(kPrefPasses);
    positions = 9;
    const long high = SInt8(get<UInt8>(obj, kObjAveraging + 1));
    if (flags & kFlagPassesFromWord) {
        passes = high == 0 ? 1 : high;
        positions = high == 0 ? 1 : 9;
    }
    passes = std::max<long>(passes, 1);
    if ((get<UInt8>(obj, kObjOptions) & kOptionEarlyVolume) && get<UInt16>(obj, kObjAxisRange) == 0 &&
        passes >= 2 && !(flags & kFlagNoTempRange))
        q7n::obj::set<UInt16>(obj, kObjAxisRange, UInt16(UInt8(high) * 0x0101)); // the object keeps it
    const SInt16 whiteHigh = SInt16(UInt32(get<SInt32>(obj, kObjWhiteLevelWord)) >> 16);
    blackWhite = (flags & kFlagOwn) && (whiteHigh == -15 || (flags & (kFlagBW11 | kFlagBW16)));
}

// The check rectangle and the worlds of its size. A rotated shape is judged upright: its second
// rectangle centred on its outline, its area laid upright in the source world itself.
bool FilletCheck::placeCheck() {
    rotated = (**obj).rollRectFlag != 0;
    rect = (**obj).rect;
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
    return true;
}

// The pass mark and the cell grid, cells outside the object's mask (and for the stamp debugger
// outside its shape) left out.
bool FilletCheck::prepareCells() {
    margin = q7n::prefs::read<SInt32>(kPrefNGCellMargin);
    passMark = filletPassMark(q7n::obj::get<SInt16>(obj, kObjThresholdWord), margin);
    calcDCellSize(&rect, q7n::obj::get<SInt16>(obj, kObjCellSizeWord), (flags & kFlagStrip) ? 1 : 0);
    cells = gDCellPtr;
    if (!cells) return false;
    w.outside = outsideOfShape(obj, w.compare, rect);
    if (vuzo && w.outside && !q7n::obj::maskRgn(obj)) setDCellReject(cells, &rect, w.outside, 1);
    setDCellReject(cells, &rect, q7n::obj::maskRgn(obj), 0);
    return true;
}

// True when the object's image cache holds the filtered worlds of every picture (their red counts
// into cachedCounts); with the cache off the object's cache is dropped.
bool FilletCheck::readCachedCounts(short count, std::array<long, kCacheSlots>& cachedCounts) {
    if (cacheOn && count > 0 && q7n::obj::picSlot(obj, 0)) {
        bool all = GetCacheWorld(obj, cachedCounts.data());
        const CacheWorld* c = q7n::cache::cacheOf(obj);
        for (short i = 0; i < count && all; ++i) all = c && i < kCacheSlots && c->filterSlots[i];
        return all;
    }
    if (!cacheOn) disposeExpHandle(obj);
    return false;
}

// Pictures: the NG samples first, then the others; the filtered worlds and their red counts from
// the object's image cache when it holds them for every picture.
bool FilletCheck::collectPictures() {
    const short count = short(std::min<long>((**obj).picNum, analysis ? 1 : kMaxObjPictures));
    cacheOn = q7n::prefs::read<SInt32>(kPrefImageCache) != 0;
    std::array<long, kCacheSlots> cachedCounts{};
    fromCache = readCachedCounts(count, cachedCounts);
    for (int round = 0; round < 2; ++round)
        for (short i = 0; i < count && i < q7n::obj::picSlotCapacity(obj); ++i) {
            PicHandle h = q7n::obj::picSlot(obj, i);
            // a picture the object does not hold itself is borrowed from its stamp
            if (!h) h = q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().getCopyObjPic(obj, i);
            if (!h) continue;
            const bool ngSample = isNGSamplePic(h);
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
    return redrawWithoutCache();
}

// The cache refused a copy and is gone: its worlds cannot be trusted, the pictures are drawn
// afresh.
bool FilletCheck::redrawWithoutCache() {
    if (!fromCache || q7n::cache::cacheOf(obj)) return true;
    fromCache = false;
    for (FilletPicture& p : w.pictures) {
        DisposeGWorld(p.world);
        p.world = drawnPicture(obj, pictureAt(obj, p.index), rect, depth);
        p.redCount = 0;
        if (!p.world) return false;
    }
    return true;
}

// Ranking: only the k best stay (a fresh set with the cache on stays whole, so that all of its
// pictures reach the cache).
void FilletCheck::keepBestRanked() {
    const long keep = q7n::prefs::read<SInt16>(kPrefRankKeep);
    if (keep <= 0 || keep >= long(w.pictures.size()) || (cacheOn && !fromCache)) return;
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
    if (!whole) return; // a ranking that lost or repeated an entry changes nothing
    std::vector<FilletPicture> ranked;
    for (short k : order) ranked.push_back(w.pictures[std::size_t(k)]);
    for (std::size_t i = std::size_t(keep); i < ranked.size(); ++i) DisposeGWorld(ranked[i].world);
    ranked.resize(std::size_t(keep));
    w.pictures = std::move(ranked);
}

// Nothing to compare with: NG, the run goes on.
Boolean FilletCheck::judgeWithoutPictures() {
    setNG(obj, true);
    (**obj).score = 0;
    (**obj).inspected = 1;
    addInspectTime();
    return ::registErrorPic(obj, source);
}

// A picture made ready for comparing: its red counted, the filter applied (the cache's are ready).
void FilletCheck::prepare(FilletPicture& p) {
    if (fromCache) return;
    prepared = true;
    const Rect b = worldBounds(p.world);
    p.redCount = MPFilletRedCount(p.world, b, 0);
    q7n::color::colorHooks().filtering(p.world, b, w.averaged, obj, averaging);
}

// The search area: the object's range (a range of 0 is the passes in both directions, for the
// search only) around the rectangle; with the pictures filtered first, the search reads a filtered
// capture of it.
bool FilletCheck::prepareSearch() {
    using q7n::obj::get;
    rangeBack.emplace(obj, get<UInt16>(obj, kObjAxisRange));
    range = rangeBack->own != 0 ? rangeBack->own : UInt16(std::min<long>(passes, 255) * 0x0101);
    q7n::obj::set<UInt16>(obj, kObjAxisRange, range);
    if (preFilter)
        for (FilletPicture& p : w.pictures) prepare(p);
    search = rect;
    InsetRect(&search, short(-(range & 0xFF)), short(-(range >> 8)));
    SectRect(&search, &sourceBounds, &search);
    searched = source;
    if (!preFilter) return true;
    w.capture = newWorld(search, depth);
    if (!w.capture) return false;
    copyRect(source, w.capture, search, search);
    if (spectrum && rejection) MPRejectRed(w.capture, plain, search, search);
    const SInt16 offset = get<SInt16>(obj, kObjRedOffset);
    q7n::color::colorHooks().filtering(w.capture, search, nullptr, obj, averaging);
    q7n::obj::set<SInt16>(obj, kObjRedOffset, offset);
    searched = w.capture;
    return true;
}

// Each picture's place in the search area and the best picture: by spectra, by the vector search
// (inside the shape only for a shaped object), or by the fillet search. A weak search leaves every
// picture at the rectangle.
bool FilletCheck::findPictures() {
    std::vector<GWorldPtr> worlds;
    std::vector<Point> points;
    for (const FilletPicture& p : w.pictures) {
        worlds.push_back(p.world);
        points.push_back(p.found);
    }
    worlds.push_back(nullptr); // the vector search reads the list up to its end
    best = short(w.pictures.size());
    Rect found = rect;
    score = 0;
    if (spectrum) {
        score = spectrumSearch(obj, w.pictures, searched, search, points, &best);
    } else if (gHasSSE) {
        best = 0;
        if (hasShape(obj)) {
            GWorldPtr mask = newWorld(rect, depth);
            if (!mask) return false;
            q7n::inspection::paintObjShape(obj, mask, rect);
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
    q7n::obj::set<UInt16>(obj, kObjAxisRange, rangeBack->own);
    if (score <= 2) {
        found = rect;
        best = 0;
        for (Point& p : points) p = Point{0, 0};
    }
    best = std::clamp<short>(best, 0, short(w.pictures.size() - 1));
    for (std::size_t i = 0; i < w.pictures.size(); ++i)
        w.pictures[i].found = (points[i].v == -1 && points[i].h == -1) ? Point{0, 0} : points[i];
    return true;
}

// The best picture's found place, where the fillet overlay is drawn.
void FilletCheck::showFoundPlace() {
    shift = w.pictures[std::size_t(best)].found;
    q7n::obj::set<UInt16>(obj, kObjFoundShift, foundShiftWord(shift));
    angle = (**obj).rollAngle;
    if (analysis) {
        Rect at = rect;
        OffsetRect(&at, shift.h, shift.v);
        q7n::inspection::analysis::showFoundFrame(at, rotated ? short(-angle) : angle, kFoundFrameTicks);
    }
}

// A taught NG sample as the clear best match decides the object; else the best picture goes first
// and an object asking for the early volume check may be decided by it.
void FilletCheck::decideBeforeTrials() {
    FilletPicture& top = w.pictures[std::size_t(best)];
    q7n::obj::set<SInt32>(obj, kObjReference, top.index);
    if (!analysis && score >= 4 && top.ngSample) {
        setNG(obj, true);
        (**obj).ngCode = kFilletNGSample;
        (**obj).score = SInt32(score);
        decided = true;
        return;
    }
    std::swap(w.pictures[0], top);
    if (!preFilter)
        for (FilletPicture& p : w.pictures) prepare(p);
    if (!(q7n::obj::get<UInt8>(obj, kObjOptions) & kOptionEarlyVolume)) return;
    Rect at = rect;
    OffsetRect(&at, w.pictures[0].found.h, w.pictures[0].found.v);
    long volumeScore = (**obj).score;
    if (const short code = q7n::inspection::measurePort().VolumeCheck(obj, source, at, &volumeScore)) {
        setNG(obj, true);
        (**obj).ngCode = code;
        (**obj).score = SInt32(volumeScore);
        decided = true;
    }
}

// With the image cache on, a plain rectangle takes its captures from a margin world.
bool FilletCheck::makeMarginWorld() {
    if (decided || !cacheOn || w.outside || (**obj).kind != kKindRECT) return true;
    Rect m = rect;
    InsetRect(&m, -1, -1);
    SectRect(&m, &sourceBounds, &m);
    w.margin = newWorld(m, depth);
    return w.margin != nullptr;
}

// Every picture is tried at its positions, pass after pass (two for spectrum mode); the first good
// trial decides. False when the run or the operator broke the check off.
bool FilletCheck::runTrials() {
    const long trialPasses = spectrum ? 2 : 1;
    for (long pass = 0; pass < trialPasses && !decided; ++pass) {
        for (FilletPicture& pic : w.pictures) {
            const PictureEnd end = tryPicture(pic);
            if (end == PictureEnd::brokenOff) return false;
            if (end == PictureEnd::good) break;
        }
    }
    return true;
}

// One picture at each of its positions around its found place; without a good one the next pass
// is centred on the position with the lowest total difference.
PictureEnd FilletCheck::tryPicture(FilletPicture& pic) {
    pic.marginReady = false;
    long lowestTotal = -1;
    SInt16 bestPosition = 0;
    for (long p = 0; p < positions; ++p) {
        const Point off = kTrialOffsets[p];
        Rect trial = rect;
        OffsetRect(&trial, short(pic.found.h + off.h), short(pic.found.v + off.v));
        trial = keepTrialInside(trial, sourceBounds);
        lastTrial = trial;
        if (q7n::machine::runPort().inspectBreak()) return PictureEnd::brokenOff;
        setNG(obj, false);
        (**obj).ngCode = kFilletNG;
        const std::optional<Compared> c = compareAt(pic, p, trial);
        if (!c) return PictureEnd::brokenOff;
        pic.now[std::size_t(p)] = PositionResult{c->ngCode, c->total, c->lowest};
        const long overall =
            spectrum ? c->total : trialOverall(c->total, trial.right - trial.left, trial.bottom - trial.top);
        if (trialGood(overall, passMark, c->ngCells, cells->ngCellLimit, c->lowest)) {
            takeGoodTrial(pic, overall);
            return PictureEnd::good;
        }
        setNG(obj, true);
        (**obj).ngCode = c->ngCode;
        if (lowestTotal < 0 || c->total < lowestTotal) {
            lowestTotal = c->total;
            bestPosition = SInt16(p);
        }
        ngScore = std::max(ngScore, c->lowest);
        (**obj).score = SInt32(ngScore);
    }
    if (analysis) q7n::inspection::analysis::showTrialCursor(kTrialCursors[bestPosition]);
    pic.found = addPoints(pic.found, Point{kTrialOffsets[bestPosition].v, kTrialOffsets[bestPosition].h});
    pic.centre = bestPosition;
    pic.before = pic.now;
    return PictureEnd::notGood;
}

// Position p of the picture: the result of the previous pass where it compared the same place
// (only its lowest cell can still make it good), else the capture compared. None when the operator
// broke the analysis off.
std::optional<Compared> FilletCheck::compareAt(FilletPicture& pic, long p, const Rect& trial) {
    const SInt8 old = (pic.centre >= 0 && !analysis)
                          ? q7n::inspection::reuseTable[std::size_t(pic.centre)][std::size_t(p)]
                          : -1;
    if (old >= 0) {
        const PositionResult& r = pic.before[std::size_t(old)];
        return Compared{r.ngCode, r.total, r.lowest, 10000};
    }
    const SInt16 ngCode = captureTrial(pic, kTrialOffsets[p], trial);
    // Only the inside of the shape can differ.
    if (w.outside)
        CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(pic.world)),
                 reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w.compare)), &rect, &rect, srcCopy,
                 w.outside);
    const Compared c = scoreTrial(pic, ngCode, trial);
    if (analysis &&
        q7n::inspection::analysis::showTrial(obj, w.compare, pic.world, trial, cells, passMark, kTrialTicks))
        return std::nullopt;
    return c;
}

// The capture made ready like the picture: its red brought to the picture's (for this trial only),
// the red of the plain image removed, the filter. Returns the NG code of the red correction.
SInt16 FilletCheck::prepareCapture(const FilletPicture& pic, GWorldPtr capture, const Rect& area,
                                   const Rect& measured) {
    using q7n::obj::get;
    const SInt16 offset = get<SInt16>(obj, kObjRedOffset);
    SInt16 code = kFilletNG;
    if (!pic.ngSample && pic.redCount > 0) {
        const long c = MPFilletRedCount(capture, measured, 0);
        if (c > 0) {
            const double ratio = double(pic.redCount) / double(c);
            const RedCorrection rc =
                spectrum ? spectrumRedCorrection(offset, ratio,
                                                 UInt32(q7n::prefs::read<SInt32>(kPrefSpectrumSwitches)),
                                                 q7n::prefs::read<SInt32>(kPrefSpectrumLimit), code)
                         : redLevelCorrection(offset, get<SInt16>(obj, kObjRedRange), ratio, code);
            q7n::obj::set<SInt16>(obj, kObjRedOffset, rc.offset);
            code = rc.ngCode;
        }
    }
    if (rejection) MPRejectRed(capture, plain, area, area);
    q7n::color::colorHooks().filtering(capture, area, w.averaged, obj, averaging);
    q7n::obj::set<SInt16>(obj, kObjRedOffset, offset);
    return code;
}

// The trial's capture in the compare world. From the margin world, one capture with a margin of a
// pixel per picture and pass serves every position; else the trial place is copied and prepared.
SInt16 FilletCheck::captureTrial(FilletPicture& pic, Point off, const Rect& trial) {
    if (!w.margin) {
        copyRect(source, w.compare, trial, rect);
        return prepareCapture(pic, w.compare, rect, rect);
    }
    const Rect m = worldBounds(w.margin);
    if (!pic.marginReady) {
        Rect from = m;
        OffsetRect(&from, pic.found.h, pic.found.v);
        from = keepTrialInside(from, sourceBounds);
        copyRect(source, w.margin, from, m);
        Rect measured = m;
        InsetRect(&measured, 1, 1);
        pic.marginCode = prepareCapture(pic, w.margin, m, measured);
        pic.marginReady = true;
    }
    Rect cut = rect;
    OffsetRect(&cut, off.h, off.v);
    copyRect(w.margin, w.compare, keepTrialInside(cut, m), rect);
    return pic.marginCode;
}

// The capture against the picture: by spectra, or cell by cell (the best trial so far kept, with
// its cells for the stamp debugger).
Compared FilletCheck::scoreTrial(const FilletPicture& pic, SInt16 ngCode, const Rect& trial) {
    Compared c;
    c.ngCode = ngCode;
    if (spectrum) {
        const auto sv = FilletSpectrumCheck(obj, w.compare, pic.world, rect, passMark);
        const SpectrumOutcome so = spectrumOutcome(sv.first, sv.second, passMark, ngCode);
        c.ngCode = so.ngCode;
        c.total = c.lowest = so.score;
        return c;
    }
    PixMapHandle a = GetGWorldPixMap(pic.world), b = GetGWorldPixMap(w.compare);
    const long signedMode = q7n::prefs::read<UInt8>(kPrefSignedDiff) & 1;
    const long d = blackWhite ? SubBitsBW(a, b, &rect, &rect, 6, signedMode, cells)
                              : SubBits(a, b, &rect, &rect, 6, signedMode, cells);
    const CellScores cs = scoreCells(cells, passMark, margin);
    c.lowest = cs.lowest;
    c.ngCells = cs.ngCells;
    c.total = 3 * d;
    if (bestTotal < 0 || d < bestTotal) {
        bestTotal = d;
        bestRect = trial;
        if (vuzo) w.keptCells = copyDCell(cells, w.keptCells);
    }
    return c;
}

// A good trial decides: on a taught NG sample the object is NG; a good picture other than the
// first moves to the front of the object's list.
void FilletCheck::takeGoodTrial(const FilletPicture& pic, long overall) {
    (**obj).score = SInt32(overall);
    (**obj).ngCode = 0;
    q7n::obj::set<SInt32>(obj, kObjReference, pic.index);
    if (pic.ngSample) {
        setNG(obj, true);
        (**obj).ngCode = kFilletNGSample;
    } else if (pic.index != 0) {
        movedToFront = pic.index;
        firstPriorityPic(obj, pic.index);
        q7n::obj::set<SInt32>(obj, kObjReference, 0);
    }
    decided = true;
}

// The field under a rotated shape is as it was (an upright copy of the surroundings of an object
// at an angle is only a copy and never goes back); the measure offset, the end volume check and
// the inversion.
void FilletCheck::finishVerdict() {
    w.putBack();
    if ((q7n::prefs::read<SInt32>(kPrefMeasureEvery) & 1) && !(flags & kFlagNoMeasure))
        q7n::obj::set<UInt16>(obj, kObjMeasureOffset,
                              measureOffsetWord(lastTrial, (**obj).rect, rotated ? angle : short(0)));
    if ((q7n::obj::get<UInt8>(obj, kObjOptions) & kOptionEndVolume) && !((**obj).flags & kObjFlagNG)) {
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
}

// An NG object is marked on the view, its NG picture kept and, where the review settings ask, the
// fillet overlay drawn on the live view at the found place; a good one loses its NG picture.
// Returns false when the NG picture could not be kept.
Boolean FilletCheck::showNG(bool ng) {
    if (!ng) {
        disposeErrPic(obj);
        return true;
    }
    if (q7n::inspection::debuggingStamp()) return true;
    if (myConfig[kConfigHiSpeed] != 0) {
        view.frameHighSpeedNG(obj);
    } else {
        char text[24];
        std::snprintf(text, sizeof text, "%ld%%", long((**obj).score));
        view.drawScoreText(obj, text);
    }
    const Boolean result = ::registErrorPic(obj, source);
    if ((q7n::prefs::read<UInt8>(kPrefNGCellsToOverlay) & 2) &&
        (q7n::prefs::read<UInt8>(kPrefFilletReview) & 4) && gWorld != gVDWorld) {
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
    return result;
}

// The result framed: a rotated shape only from the stamp debugger, not for a spectrum analysis
// and not behind the global view; the stamp debugger sees the cells of the best trial.
void FilletCheck::frameResult(bool ng) {
    if (myConfig[kConfigHiSpeed] != 0 || q7n::inspection::debuggingStamp() || gGlobalViewShown ||
        (rotated && !vuzo) || (spectrum && analysis))
        return;
    if (vuzo && w.keptCells)
        q7n::inspection::analysis::drawDebugCells(obj, bestRect, w.keptCells);
    else if (!(q7n::obj::get<UInt8>(obj, q7n::obj::judge::kRunFlags) &
               q7n::obj::judge::kRunFlagNoResultFrame))
        view.frameResult(obj, Boolean(ng));
}

// Freshly prepared pictures go into the object's image cache, each under its place in the object's
// list now: a good picture moved to the front took the others one place down. False when the
// cache refused one.
bool FilletCheck::storeInCache() {
    if (fromCache || !prepared || !q7n::cache::cacheOf(obj)) return true;
    for (const FilletPicture& p : w.pictures) {
        short index = p.index;
        if (movedToFront > 0)
            index = p.index == movedToFront ? 0 : short(p.index < movedToFront ? p.index + 1 : p.index);
        if (!ResistCacheWorld(obj, p.world, index, 1, p.redCount)) return false;
    }
    return true;
}

void FilletCheck::addInspectTime() {
    const UInt32 elapsed = stop_timer();
    (**obj).inspectTime = SInt32(elapsed);
    gTTLInspectTime = SInt32(UInt32(gTTLInspectTime) + elapsed);
}

Boolean FilletCheck::run() {
    begin();
    readParameters();
    if (!placeCheck() || !prepareCells()) return false;
    if (!collectPictures()) return false;
    keepBestRanked();
    (**obj).ngCode = kFilletNG;
    if (w.pictures.empty()) return judgeWithoutPictures();
    prepared = fromCache;
    preFilter = fromCache || spectrum || (q7n::prefs::read<SInt32>(kPrefPreFilter) & 1);
    rejection = source != plain && plain && q7n::prefs::read<SInt32>(kPrefRedReject) != 0 &&
                !(q7n::obj::get<UInt8>(obj, kObjCheckBits) & kCheckNoRedRejection);
    if (!prepareSearch() || !findPictures()) return false;
    showFoundPlace();
    lastTrial = bestRect = rect;
    decideBeforeTrials();
    if (!makeMarginWorld() || !runTrials()) return false;
    finishVerdict();
    const bool ng = ((**obj).flags & kObjFlagNG) != 0;
    Boolean result = showNG(ng);
    frameResult(ng);
    (**obj).inspected = 1;
    q7n::inspection::tellJudged(obj, source, bestTotal >= 0 ? bestRect : lastTrial);
    if (!storeInCache()) result = false;
    addInspectTime();
    return result;
}

} // namespace

Boolean checkObjOneFillet(WindowRef, GWorldPtr world, OBJ** obj) {
    if (!world || !obj || !*obj) return false;
    return FilletCheck(world, obj).run();
}
