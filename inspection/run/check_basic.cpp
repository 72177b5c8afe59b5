#include "inspection/run/check_basic.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "checks/color/gradation.h"
#include "checks/matching/picture_search.h"
#include "checks/matching/replace_color.h"
#include "checks/measure/length_measure.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/filters/color_stats.h"
#include "imaging/filters/contrast.h"
#include "imaging/numeric/image_difference.h"
#include "imaging/pixels/picture_worlds.h"
#include "imaging/tasks/mp_tasks.h"
#include "imaging/tasks/world_copies.h"
#include "inspection/analysis_display.h"
#include "inspection/angle_world.h"
#include "inspection/board_view_port.h"
#include "inspection/cellaid/cell_aid_judge.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/filtering.h"
#include "inspection/judge/basic_judge.h"
#include "inspection/judgement_watchers.h"
#include "inspection/measure_port.h"
#include "inspection/ng_pictures.h"
#include "inspection/run/check_basic_pictures.h"
#include "inspection/run/check_basic_search.h"
#include "inspection/run/check_basic_trials.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/step_machine.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "inspection/shell_port.h"
#include "machine/controller_flags.h"
#include "model/objects/continuous_ng.h"
#include "model/objects/obj_judge_fields.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/pix_turns.h"
#include "model/turns/turn_geometry.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/system/stopwatch.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace q7n::inspection::basic {

namespace {

// Preference record offsets read here.
enum : std::size_t {
    kPrefPasses = 8,
    kPrefNGCellMargin = 28,
    kPrefHueThreshold = 104,
    kPrefSaturationThreshold = 108,
    kPrefHueGrace = 112,
    kPrefPictureSearch = 1066,
    kPrefLeastMatch = 1070,
    kPrefMeasureOffset = 1538,
    kPrefSignedDifference = 1838,
};

UInt32 flagsOf(OBJ** obj) {
    return (**obj).flags;
}

struct WorldDisposer {
    void operator()(GWorldPtr w) const {
        if (w) DisposeGWorld(w);
    }
};

} // namespace

BasicParameters basicParameters(OBJ** obj) {
    BasicParameters p;
    const UInt32 flags = flagsOf(obj);
    const auto averagingLow = SInt8(obj::get<UInt8>(obj, kObjAveraging));
    const UInt8 high = obj::get<UInt8>(obj, kObjPassesByte);
    p.averaging = averagingLow <= 1 ? myConfig[4] : averagingLow;
    p.ngCellMargin = prefs::read<SInt32>(kPrefNGCellMargin);
    p.passMark = passMark(obj::get<SInt16>(obj, kObjPassPercent), (flags & kBasicOwnParameters) != 0,
                          myConfig[0], p.ngCellMargin);
    p.positions = 9;
    p.passes = prefs::read<SInt32>(kPrefPasses);
    if (flags & kBasicInvert) p.passes = 1;
    if (flags & kBasicPassesFromWord) {
        p.positions = high != 0 ? 9 : 1;
        p.passes = high != 0 ? high : 1;
    }
    if (p.passes < 1) p.passes = 1;
    p.axisRange = obj::get<UInt16>(obj, kObjAxisRange);
    bool rangeSet = false;
    if ((obj::get<UInt8>(obj, kObjOptions) & 1) && p.axisRange == 0 && p.passes >= 2 &&
        !(flags & kBasicNoTempRange)) {
        p.axisRange = UInt16(high << 8 | high);
        rangeSet = true;
    }
    p.asksSearch = rangeSet || ((flags & kBasicOwnParameters) && (flags & kBasicNoTempRange));

    p.hueStep = obj::get<SInt16>(obj, kObjHueStep);
    p.saturationStep = obj::get<SInt16>(obj, kObjSaturationStep);
    if (flags & kBasicRedWorld) p.hueStep = p.saturationStep = -16;
    const auto whiteHigh = SInt16(UInt32(obj::get<SInt32>(obj, kObjWhiteLevel)) >> 16);
    if (whiteHigh == kFilterHighContrast && !(flags & (kBasicRedWorld | kBasicBW16))) {
        if (p.saturationStep < 0) p.saturationStep = 0;
        p.whiteRange = p.saturationStep;
    }
    p.colour.hue = steppedThreshold(prefs::read<SInt32>(kPrefHueThreshold), p.hueStep, kHueTestOff);
    p.colour.saturation =
        steppedThreshold(prefs::read<SInt32>(kPrefSaturationThreshold), p.saturationStep, kSaturationTestOff);
    p.colour.grace = prefs::read<SInt32>(kPrefHueGrace);
    p.blackWhite = (flags & kBasicOwnParameters) &&
                   ((flags & (kBasicBW11 | kBasicBW16)) || whiteHigh == kFilterHighContrast);
    return p;
}

namespace {

constexpr std::size_t kPrefRankKeepWord = 1558;

void finishNG(OBJ** obj, UInt16 code, long score) {
    (**obj).flags |= kObjFlagNG;
    (**obj).ngCode = SInt16(code);
    (**obj).score = SInt32(score);
}

bool highSpeed() {
    return myConfig[kConfigHiSpeed] != 0;
}

// A picture the object counts but neither holds nor borrows: logged, shown with a repair button
// that rebuilds the stamp's picture list.
void referStampPicError(OBJ** obj, short number, short count) {
    long present = 0;
    for (short i = 0; i < count && i < 31; ++i)
        if (basicPictureAt(obj, i)) present |= 1L << i;
    OBJ** stamp = (**obj).stampNo > 0 ? findStampObj((**obj).stampNo) : nullptr;
    char name[kStampNameBufferSize] = "No Stamp";
    if (stamp) getStampNameText(stamp, name);
    char text[kStampNameBufferSize + 64];
    std::snprintf(text, sizeof text, "ReferStampPic Error %d/%d\r%s Z=%d.%ld", number, count, name,
                  (**obj).stampNo, present);
    DebugPrintfWithTime("%s", text);
    q7n::ui::AlertPanel panel;
    panel.message = text;
    panel.style = q7n::ui::AlertStyle::Critical;
    panel.buttons = {{"OK", kReferStampOK}};
    if (stamp) panel.buttons.push_back({"Repair", kReferStampRepair});
    q7n::ui::ModalSession session;
    const int button = q7n::hooks::Hooks<q7n::ui::AlertHooks>::get().runModal(panel, session);
    if (stamp && button == kReferStampRepair) {
        RepairStampPics((**obj).stampNo);
        DebugPrintfWithTime("ReferStampPic push button:%d", button);
    }
}

// The area of the world saved before the check changes it in place (turning, colour replacement),
// put back at the finish.
class SavedArea {
public:
    // Every way out of the check puts the area back.
    ~SavedArea() { restore(); }
    bool saved() const { return copy != nullptr; }
    void save(GWorldPtr world, Rect area) {
        if (copy) return;
        const Rect bounds = (**GetGWorldPixMap(world)).bounds;
        SectRect(&area, &bounds, &area);
        if (area.right <= area.left || area.bottom <= area.top) return;
        if (NewGWorld(&copy, (**GetGWorldPixMap(world)).pixelSize, &area, nullptr, nullptr, 0) != noErr) {
            copy = nullptr;
            return;
        }
        copyPixels(GetGWorldPixMap(world), GetGWorldPixMap(copy), area);
        from = world;
        rect = area;
    }
    // Takes over a backup of the world made elsewhere (the turn of a rotated shape); the part of
    // it that lies in the world is what goes back.
    void adopt(GWorldPtr world, GWorldPtr backup) {
        if (copy || !backup) return;
        const Rect bounds = (**GetGWorldPixMap(world)).bounds;
        const Rect area = (**GetGWorldPixMap(backup)).bounds;
        copy = backup;
        from = world;
        if (!SectRect(&area, &bounds, &rect)) rect = Rect{0, 0, 0, 0};
    }
    void restore() {
        if (!copy) return;
        copyPixels(GetGWorldPixMap(copy), GetGWorldPixMap(from), rect);
        DisposeGWorld(copy);
        copy = nullptr;
    }

private:
    // The bytes as they are (a drawing copy would set the spare byte); area lies in both maps.
    static void copyPixels(PixMapHandle src, PixMapHandle dst, const Rect& area) {
        const long bytes = (**src).pixelSize / 8;
        const Rect sb = (**src).bounds, db = (**dst).bounds;
        const auto length = std::size_t((area.right - area.left) * bytes);
        for (long v = area.top; v < area.bottom; ++v)
            std::memcpy((**dst).baseAddr + (v - db.top) * (**dst).rowBytes + (area.left - db.left) * bytes,
                        (**src).baseAddr + (v - sb.top) * (**src).rowBytes + (area.left - sb.left) * bytes,
                        length);
    }
    GWorldPtr copy = nullptr;
    GWorldPtr from = nullptr;
    Rect rect{};
};

// The picture search reads each picture at the object's place in the coordinates of the world it
// searches, while the trials' pictures lie at their own origin: the search is handed copies laid
// at the object's rectangle. A copy that cannot be made is searched as absent.
class PlacedPictures {
public:
    PlacedPictures(const std::vector<GWorldPtr>& pictures, const Rect& rect) {
        for (GWorldPtr p : pictures) {
            GWorldPtr w = nullptr;
            PixMapHandle pm = p ? GetGWorldPixMap(p) : nullptr;
            if (pm && NewGWorld(&w, (**pm).pixelSize, &rect, nullptr, nullptr, 0) == noErr && w)
                copyRows(pm, GetGWorldPixMap(w));
            else
                w = nullptr;
            placed.push_back(w);
        }
    }
    ~PlacedPictures() {
        for (GWorldPtr w : placed)
            if (w) DisposeGWorld(w);
    }
    PlacedPictures(const PlacedPictures&) = delete;
    PlacedPictures& operator=(const PlacedPictures&) = delete;
    GWorldPtr* data() { return placed.data(); }

private:
    // The bytes as they are, row by row; both maps have the same size and depth.
    static void copyRows(PixMapHandle src, PixMapHandle dst) {
        const Rect b = (**src).bounds;
        const auto length = std::size_t((b.right - b.left) * ((**src).pixelSize / 8));
        for (long v = 0; v < b.bottom - b.top; ++v)
            std::memcpy((**dst).baseAddr + v * (**dst).rowBytes, (**src).baseAddr + v * (**src).rowBytes,
                        length);
    }
    std::vector<GWorldPtr> placed;
};

// The colour replacement of the capture before the trials; true when it was weak (a replaced
// share below 50 where the world was replaced once).
bool replaceColours(GWorldPtr world, OBJ** obj, const Rect& rect, PictureSet& pics, SavedArea& saved) {
    UniObj** list = getUniversalHandle(obj, ReplaceColorTypeUniversal);
    if (!list || pics.list.empty()) return false;
    const Rect bounds = (**GetGWorldPixMap(world)).bounds;
    Rect found = rect;
    OffsetRect(&found, pics.list[0].found.h, pics.list[0].found.v);
    Rect area = found;
    EnoughRect(&area, 0);
    SectRect(&area, &bounds, &area);
    saved.save(world, area);
    bool weak = false;
    if (pics.list.size() > 1 && myConfig[5] != 0) {
        for (std::size_t i = 0; i < pics.list.size(); ++i) {
            const Point f = pics.list[i].found;
            bool done = false;
            for (std::size_t j = 0; j < i && !done; ++j)
                done = std::abs(pics.list[j].found.h - f.h) <= 1 && std::abs(pics.list[j].found.v - f.v) <= 1;
            if (done) continue; // the earlier picture's replacement serves this one
            Rect r = rect;
            OffsetRect(&r, f.h, f.v);
            ::ReplaceObjColor(world, obj, r);
        }
    } else {
        weak = ::ReplaceObjColor(world, obj, found) < 50;
    }
    SInt32 paintMaster = 0;
    std::memcpy(&paintMaster, *reinterpret_cast<Handle>(list) + q7n::replace::kPaintMaster,
                sizeof paintMaster);
    if (paintMaster != 0) {
        std::vector<GWorldPtr> worlds;
        for (TrialPicture& p : pics.list) worlds.push_back(p.world);
        const Rect picBounds = (**GetGWorldPixMap(pics.list[0].world)).bounds;
        ::doPaintMasterAll(worlds.data(), obj, picBounds, short(worlds.size()));
    }
    return weak;
}

void setReference(OBJ** obj, SInt32 index) {
    q7n::obj::set<SInt32>(obj, q7n::obj::judge::kReferenceField, index);
}

// ---- The steps of the check ---------------------------------------------------------------------

using WorldOwner = std::unique_ptr<OpaqueGrafPtr, WorldDisposer>;

// Where the object is judged in the world: its rectangle (a rotated shape's upright one, centred
// on its outline) moved by the cell offset and kept inside the world.
struct CheckPlace {
    Rect rect;
    Rect bounds; // the rectangle's size at the origin
    short depth;
    bool rotated;
    short turnAngle; // the shape's angle, 0 when it is not rotated
};

CheckPlace checkPlace(OBJ** obj, GWorldPtr world) {
    PixMapHandle pm = GetGWorldPixMap(world);
    const Rect worldRect = (**pm).bounds;
    CheckPlace p;
    p.depth = (**pm).pixelSize;
    p.rotated = (**obj).rollRectFlag != 0;
    p.turnAngle = p.rotated ? (**obj).rollAngle : short(0);
    p.rect = (**obj).rect;
    if (p.rotated) {
        if (PolyHandle poly = q7n::obj::poly(obj)) {
            const Rect box = (**poly).polyBBox, upright = (**obj).rect2;
            arrangeRect(&upright, &box, &p.rect);
        }
    }
    getCellOffset(obj, &p.rect);
    putInRectInRect(&worldRect, &p.rect);
    p.bounds = Rect{0, 0, short(p.rect.bottom - p.rect.top), short(p.rect.right - p.rect.left)};
    return p;
}

// The world the averaging filter works in, none for an averaging below 2; false when memory is
// short (told).
bool makeAveragedWorld(long averaging, const CheckPlace& place, WorldOwner& averaged, bool quiet) {
    if (std::labs(averaging) < 2) return true;
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, place.depth, &place.bounds, nullptr, nullptr, 0) != noErr || !w) {
        if (!quiet) memLessMsg();
        return false;
    }
    averaged.reset(w);
    preparBump(GetGWorldPixMap(w), short(averaging));
    return true;
}

// What the check changes in the world itself, saved to go back at the finish: a rotated shape is
// laid upright (the turn grows the area by the search margins; the object's flag is its own again
// after), ST05 is judged on its area averaged and graded. False when memory is short (told).
bool changeWorldInPlace(GWorldPtr world, OBJ** obj, const CheckPlace& place, SavedArea& saved) {
    if (place.rotated) {
        const UInt32 ownFlags = (**obj).flags;
        (**obj).flags |= kBasicNoTempRange;
        GWorldPtr backup = rollRectPicture(world, obj);
        (**obj).flags = ownFlags;
        if (!backup) {
            memLessMsg();
            return false;
        }
        saved.adopt(world, backup);
    }
    if ((**obj).kind == kKindST05) {
        Rect area = place.rect;
        EnoughRect(&area, 0);
        saved.save(world, area);
        PixMapHandle pm = GetGWorldPixMap(world);
        Rect r = place.rect;
        ::averaging(pm, &r, 1001);
        r = place.rect;
        q7n::color::doGrade(pm, &r, short(0));
    }
    return true;
}

// The difference-cell grid of this thread sized for the rectangle; the run makes the main one at
// start-up, a check called alone makes it here.
DiffCell* sizedCells(OBJ** obj, const Rect& rect, UInt32 flags) {
    DiffCell* cells = q7n::inspection::threadDiffCell();
    calcDCellSize(cells, &rect, q7n::obj::get<SInt16>(obj, kObjCellSize), (flags & kBasicStripCells) ? 1 : 0);
    return cells;
}

// The pictures of the check, the NG samples first (one in analysis mode), ranked; false when the
// check ends here (a picture the object counts but cannot reach makes it NG). Quiet: nothing is
// told or decided, the check is only given up.
bool picturesForCheck(GWorldPtr world, OBJ** obj, bool analysis, const CheckPlace& place, PictureSet& pics,
                      bool quiet) {
    const short count = analysis ? std::min<short>(1, (**obj).picNum) : (**obj).picNum;
    short missing = 0;
    const GatherResult gathered = gatherPictures(obj, count, place.rect, place.depth, pics, &missing);
    if (quiet && gathered != GatherResult::ok) return false;
    switch (gathered) {
    case GatherResult::missingPicture:
        referStampPicError(obj, missing, count);
        finishNG(obj, 1, 0);
        (**obj).inspected = 1;
        return false;
    case GatherResult::noMemory:
        memLessMsg();
        return false;
    case GatherResult::cacheRefused:
        return false;
    case GatherResult::ok:
        break;
    }
    if (pics.list.empty()) return false;
    rankPictures(world, place.rect, pics, q7n::prefs::read<SInt32>(kPrefImageCache) != 0);
    return true;
}

// Cells outside the object are not judged: its own mask's, and for the stamp debugger those
// outside its shape.
void rejectOutsideCells(OBJ** obj, DiffCell* cells, const Rect& rect, const ShapeMask& mask, bool vuzo) {
    if (vuzo && !q7n::obj::maskRgn(obj) && !mask.empty()) {
        if (RgnHandle outside = mask.outsideRegion()) {
            setDCellReject(cells, &rect, outside, 1);
            DisposeRgn(outside);
        }
    }
    if (RgnHandle own = q7n::obj::maskRgn(obj)) setDCellReject(cells, &rect, own, 0);
}

// Where the search put the pictures, and whether it already decided the object.
struct SearchOutcome {
    Rect foundRect;       // the place of the search, the object's own without one
    short bestFound = -1; // the best picture of a search, tried first
    bool decided = false;
};

std::vector<GWorldPtr> worldsOf(const PictureSet& pics) {
    std::vector<GWorldPtr> worlds;
    for (const TrialPicture& p : pics.list) worlds.push_back(p.world);
    return worlds;
}

// The NG code of a search with limits: no match, off along one or both axes, or turned too far;
// 0 within the limits.
UInt16 limitsCode(long score, bool overH, bool overV, short angle, long angleLimit) {
    if (score <= 0) return 24;
    if (overH && overV) return 23;
    if (overH) return 21;
    if (overV) return 22;
    if (angle != 0 && std::labs(angle) > angleLimit) return 26;
    return 0;
}

// The search with limits: the best picture's place and angle are measured and must lie within the
// object's limits; pictures found beyond them are left out of the trials.
SearchOutcome searchWithLimits(OBJ** obj, GWorldPtr world, const Rect& rect, UInt16 ownAxisRange,
                               const BasicParameters& prm, PictureSet& pics) {
    SearchOutcome s{rect};
    const UInt16 side = q7n::obj::get<UInt16>(obj, kObjSideRange);
    const bool wide = rect.right - rect.left >= rect.bottom - rect.top;
    const long along = side >> 8, across = side & 0xFF;
    const long limitH = wide ? along : across, limitV = wide ? across : along;
    const long rangeH = std::max<long>(limitH + 8, ownAxisRange & 0xFF),
               rangeV = std::max<long>(limitV + 8, ownAxisRange >> 8);
    q7n::obj::set<UInt16>(obj, kObjAxisRange, UInt16(rangeV << 8 | rangeH));
    std::vector<Point> points(pics.list.size(), Point{0, 0});
    short best = short(pics.list.size());
    short angle = 0;
    Rect found = rect;
    PlacedPictures placed(worldsOf(pics), rect);
    const long score = ::FindObjNew(obj, world, placed.data(), points.data(), &best, &found, 3, &angle);
    q7n::obj::set<UInt16>(obj, kObjAxisRange, prm.axisRange);
    if (best < 0 || best >= short(pics.list.size())) best = 0;
    const Point off = points[std::size_t(best)];
    q7n::obj::set<SInt16>(obj, kObjMeasureOffset, SInt16(UInt8(off.h) << 8 | UInt8(off.v)));
    q7n::obj::set<SInt16>(obj, q7n::obj::judge::kMeasuredAngle, SInt16(std::abs(angle)));
    s.bestFound = best;
    setReference(obj, pics.index[std::size_t(best)]);
    s.foundRect = found;
    const bool overH = limitH != 0 && std::labs(off.h) > limitH;
    const bool overV = limitV != 0 && std::labs(off.v) > limitV;
    const UInt16 code = limitsCode(score, overH, overV, angle, q7n::obj::get<SInt16>(obj, kObjAngleLimit));
    if (code != 0) {
        finishNG(obj, code, score);
        s.decided = true;
        return s;
    }
    for (std::size_t i = 0; i < pics.list.size(); ++i) {
        pics.list[i].found = points[i];
        if ((limitH != 0 && std::labs(points[i].h) > limitH) ||
            (limitV != 0 && std::labs(points[i].v) > limitV))
            pics.list[i].excluded = true;
    }
    return s;
}

// The picture search: a match above the least level places every picture; a taught NG sample as
// the clear best match makes the object NG (code 20).
SearchOutcome searchByPictures(OBJ** obj, GWorldPtr world, const Rect& rect, bool analysis,
                               PictureSet& pics) {
    SearchOutcome s{rect};
    const long level = q7n::prefs::read<SInt32>(kPrefLeastMatch) + 1;
    std::vector<Point> points(pics.list.size(), Point{0, 0});
    short best = short(pics.list.size());
    short angle = 0;
    Rect found = rect;
    PlacedPictures placed(worldsOf(pics), rect);
    const long score = ::FindObjNew(obj, world, placed.data(), points.data(), &best, &found, level, &angle);
    if (score > level) {
        for (std::size_t i = 0; i < pics.list.size(); ++i) pics.list[i].found = points[i];
        s.bestFound = best;
        s.foundRect = found;
        if (analysis) q7n::inspection::analysis::showFoundFrame(found, angle, kFoundFrameTicks);
        if (!analysis && score > level + 1 && best >= 0 && best < short(pics.list.size()) &&
            pics.list[std::size_t(best)].ngSample) {
            setReference(obj, pics.index[std::size_t(best)]);
            finishNG(obj, 20, score);
            s.decided = true;
        }
    } else if (!highSpeed()) {
        char text[64];
        std::snprintf(text, sizeof text, "No match %ld", score);
        q7n::inspection::shellPort().runMessageLine(text);
    }
    return s;
}

// The search the object asks for (with limits, by pictures, coarse, or the fine search of the
// configuration); the best picture found goes first.
SearchOutcome searchPictures(OBJ** obj, GWorldPtr world, const Rect& rect, UInt16 ownAxisRange, UInt32 flags,
                             BasicParameters& prm, bool analysis, const ShapeMask& mask, PictureSet& pics) {
    SearchOutcome s{rect};
    if (flags & kBasicSearchWithLimits) {
        s = searchWithLimits(obj, world, rect, ownAxisRange, prm, pics);
    } else if (prm.asksSearch && q7n::prefs::read<SInt32>(kPrefPictureSearch) != 0) {
        s = searchByPictures(obj, world, rect, analysis, pics);
    } else if (prm.asksSearch) {
        coarseSearch(world, rect, prm.axisRange, pics.list);
        if (analysis) {
            for (const TrialPicture& p : pics.list) {
                Rect place = rect;
                OffsetRect(&place, p.found.h, p.found.v);
                q7n::inspection::analysis::showSearchPlace(place, kFoundFrameTicks);
            }
        }
    } else if (myConfig[5] != 0) {
        fineSearch(obj, world, rect, prm.axisRange, prm.passes, pics.list, mask.empty() ? nullptr : &mask);
        prm.passes = std::min<long>(prm.passes, 2);
    }
    if (!s.decided && s.bestFound > 0 && s.bestFound < short(pics.list.size())) {
        std::swap(pics.list[0], pics.list[std::size_t(s.bestFound)]);
        std::swap(pics.index[0], pics.index[std::size_t(s.bestFound)]);
    }
    return s;
}

PreparationSettings preparationSettings(OBJ** obj, const BasicParameters& prm, GWorldPtr averaged,
                                        bool redRange) {
    PreparationSettings ps;
    ps.obj = obj;
    ps.averaging = prm.averaging;
    ps.averagedWorld = averaged;
    ps.redReference = redRange;
    ps.whiteRange = prm.whiteRange;
    return ps;
}

TrialSettings trialSettings(OBJ** obj, const BasicParameters& prm, UInt32 flags, GWorldPtr averaged,
                            bool redRange, const ShapeMask& mask, bool analysis, WindowRef window) {
    TrialSettings s;
    s.passMark = prm.passMark;
    s.ngCellMargin = prm.ngCellMargin;
    s.passes = prm.passes;
    s.positions = prm.positions;
    s.restrictByShape = (**obj).kind == kKindST05;
    s.colour = prm.colour;
    s.blackWhite = prm.blackWhite;
    s.signedMode = q7n::prefs::read<UInt8>(kPrefSignedDifference) & 1;
    s.refineStep = (flags & kBasicBW16) ? 16 : 3;
    s.obj = obj;
    s.averaging = prm.averaging;
    s.averagedWorld = averaged;
    s.redCorrection = redRange;
    s.whiteRange = prm.whiteRange;
    s.outside = mask.outside;
    s.analysis = analysis;
    s.window = window;
    return s;
}

// The trials' verdict in the object. A good picture other than the first moves to the front of the
// object's list, after the cache has taken the set under the present order; false when the cache
// refused it.
bool takeTrialVerdict(OBJ** obj, const TrialOutcome& out, PictureSet& pics) {
    const auto slot = out.picture >= 0 ? pics.index[std::size_t(out.picture)] : short(0);
    if (out.good && out.ngCode == 0) {
        (**obj).flags &= ~kObjFlagNG;
        (**obj).ngCode = 0;
        (**obj).score = SInt32(out.score);
        setReference(obj, slot);
        if (slot > 0) {
            if (!storePrepared(obj, pics)) return false;
            firstPriorityPic(obj, slot);
            setReference(obj, 0);
        }
    } else {
        // NG trials, or a good trial on a taught NG sample (code 20)
        if (out.good) setReference(obj, slot);
        finishNG(obj, out.ngCode, out.score);
    }
    return true;
}

// The measurement offset: the best trial's centre from the object's centre (a search with limits
// has measured its own).
void putMeasureOffset(OBJ** obj, UInt32 flags, const TrialOutcome& out, const CheckPlace& place,
                      bool lengthData) {
    if (out.tried && (lengthData || (q7n::prefs::read<SInt32>(kPrefMeasureOffset) & 1)) &&
        !(flags & kBasicSearchWithLimits))
        q7n::obj::set<SInt16>(obj, kObjMeasureOffset,
                              SInt16(measureOffsetWord(out.bestRect, place.rect, place.turnAngle)));
}

// A good object asking for the volume check is judged once more at its best trial.
void volumeCheckOfGood(OBJ** obj, GWorldPtr world, const TrialOutcome& out) {
    if (!(q7n::obj::get<UInt8>(obj, kObjOptions) & kOptionVolumeCheck) || ((**obj).flags & kObjFlagNG))
        return;
    long score = (**obj).score;
    const short code = q7n::inspection::measurePort().VolumeCheck(obj, world, out.bestRect, &score);
    if (code != 0) finishNG(obj, UInt16(code), score);
}

// An inverted object is NG where the judgement found it good and the other way round.
void invertWhenAsked(OBJ** obj, UInt32 flags) {
    if (!(flags & kBasicInvert)) return;
    bool ng = ((**obj).flags & kObjFlagNG) != 0;
    long score = (**obj).score;
    invertVerdict(ng, score);
    (**obj).flags = ng ? ((**obj).flags | kObjFlagNG) : ((**obj).flags & ~kObjFlagNG);
    (**obj).score = SInt32(score);
    if (!ng) (**obj).ngCode = 0;
    if (ng && (**obj).ngCode == 0) (**obj).ngCode = 1;
}

// The verdict shown: the NG picture and score text of an NG the continuous-NG rule counts (none
// for the stamp debugger), the result frame, and the cells for the stamp debugger.
void showVerdict(OBJ** obj, GWorldPtr world, const char* scoreText, bool stampDebug, bool lengthData,
                 bool vuzo, const Rect& cellsRect, DiffCell* cells) {
    auto& view = q7n::inspection::boardViewPort();
    const bool ng = ((**obj).flags & kObjFlagNG) != 0;
    if (ng) {
        // an NG that the continuous-NG rule does not count yet keeps no picture and no mark here
        if (!stampDebug && !checkContinuousNG(obj, true)) {
            if (!highSpeed()) view.drawScoreText(obj, scoreText);
            registErrorPic(obj, world);
        }
    } else {
        disposeErrPic(obj);
        if (lengthData) registErrorPic(obj, world);
    }
    if (!(q7n::obj::get<UInt8>(obj, q7n::obj::judge::kRunFlags) & q7n::obj::judge::kRunFlagNoResultFrame) &&
        !stampDebug && !gGlobalViewShown)
        view.frameResult(obj, Boolean(ng));
    if (vuzo) q7n::inspection::analysis::drawDebugCells(obj, cellsRect, cells);
}

// What the judgement of an object made from the field, held until its finish: the worlds, the
// pictures and the trials' outcome. The members go in the order in which the check makes them, so
// that they are let go in the reverse order (the axis range goes back after the pictures and the
// averaged world are gone, as the check always did).
struct BasicJudgement {
    WorldOwner turned;         // the upright copy of an object placed at an angle
    GWorldPtr world = nullptr; // where the object is judged: the field or its upright copy
    BasicParameters prm;
    UInt32 flags = 0;
    bool vuzo = false;
    bool analysis = false;
    CheckPlace place{};
    // The per-axis range set for this call stays in the object until the check is over.
    struct RangeBack {
        OBJ** obj = nullptr;
        UInt16 range = 0;
        ~RangeBack() {
            if (obj) q7n::obj::set<UInt16>(obj, kObjAxisRange, range);
        }
    } rangeBack;
    WorldOwner averaged;
    SavedArea saved;
    DiffCell* cells = nullptr;
    PictureSet pics;
    ShapeMask mask;
    SearchOutcome search{};
    bool weakReplacement = false;
    TrialOutcome out;
    // Computed ahead on a pool task: nothing is told or shown while computing, and the time it took
    // there counts with the finish's.
    bool ahead = false;
    UInt32 computedMicros = 0;
};

// The judgement up to the trials' outcome; false where the check breaks off.
bool computeBasic(WindowRef window, GWorldPtr world, OBJ** obj, BasicJudgement& j) {
    setReference(obj, 0);
    // An object placed at an angle is judged on an upright copy of its neighbourhood.
    j.turned.reset(ForAngleWorld(obj, world, 0, 0));
    if (j.turned) world = j.turned.get();
    j.world = world;
    j.prm = basicParameters(obj);
    BasicParameters& prm = j.prm;
    const UInt32 flags = j.flags = (**obj).flags;
    const bool vuzo = j.vuzo = !j.ahead && analyzeFromVuzo != 0;
    const bool analysis = j.analysis = Analysis != 0 || vuzo;
    if (analysis) q7n::inspection::analysis::placeOverlay();
    j.place = checkPlace(obj, world);
    const CheckPlace& place = j.place;
    const Rect& rect = place.rect;

    const UInt16 ownAxisRange = q7n::obj::get<UInt16>(obj, kObjAxisRange);
    q7n::obj::set<UInt16>(obj, kObjAxisRange, prm.axisRange);
    j.rangeBack.obj = obj;
    j.rangeBack.range = ownAxisRange;

    if (!makeAveragedWorld(prm.averaging, place, j.averaged, j.ahead)) return false;
    if (!changeWorldInPlace(world, obj, place, j.saved)) return false;
    j.cells = sizedCells(obj, rect, flags);
    if (!j.cells) return false;
    if (!picturesForCheck(world, obj, analysis, place, j.pics, j.ahead)) return false;
    j.mask.make(obj, rect);
    rejectOutsideCells(obj, j.cells, rect, j.mask, vuzo);

    (**obj).ngCode = 1;
    (**obj).flags &= ~kObjFlagNG;
    j.search = searchPictures(obj, world, rect, ownAxisRange, flags, prm, analysis, j.mask, j.pics);

    if (!j.search.decided) {
        const bool redRange = (flags & kBasicRedWorld) && q7n::obj::get<SInt16>(obj, kObjSaturationStep) != 0;
        preparePictures(j.pics, preparationSettings(obj, prm, j.averaged.get(), redRange));
        j.weakReplacement = replaceColours(world, obj, rect, j.pics, j.saved);
        j.out =
            runTrials(world, rect, j.pics.list, j.cells,
                      trialSettings(obj, prm, flags, j.averaged.get(), redRange, j.mask, analysis, window));
        if (j.out.broken) {
            j.saved.restore();
            return false;
        }
    }
    return true;
}

// The verdict taken into the object and shown, the pictures kept for the next judgement, the
// time counted.
Boolean finishBasic(OBJ** obj, BasicJudgement& j) {
    GWorldPtr world = j.world;
    const UInt32 flags = j.flags;
    const TrialOutcome& out = j.out;
    if (!j.search.decided && !takeTrialVerdict(obj, out, j.pics)) return false;
    j.saved.restore();

    const bool lengthData = ::hasLengthMeasureData(obj) != 0;
    putMeasureOffset(obj, flags, out, j.place, lengthData);
    volumeCheckOfGood(obj, world, out);
    // The score text is that of the judgement as made, before an inversion.
    const bool stampDebug = q7n::inspection::debuggingStamp();
    char scoreText[24] = "";
    if (!highSpeed() && !stampDebug) std::snprintf(scoreText, sizeof scoreText, "%ld%%", long((**obj).score));
    invertWhenAsked(obj, flags);
    showVerdict(obj, world, scoreText, stampDebug, lengthData, j.vuzo,
                out.tried ? out.bestRect : j.place.rect, j.cells);

    (**obj).inspected = 1;
    q7n::inspection::tellJudged(obj, world, out.tried ? out.bestRect : j.search.foundRect);
    const Boolean result = storePrepared(obj, j.pics);
    if (j.weakReplacement) (**obj).ngCode = SInt16(UInt16((**obj).ngCode) | kWeakReplacementBit);
    const UInt32 elapsed = stop_timer() + j.computedMicros;
    (**obj).inspectTime = SInt32(elapsed);
    gTTLInspectTime = SInt32(UInt32(gTTLInspectTime) + elapsed);
    return result;
}

// ---- Judgements computed ahead on the worker pool --------------------------------------------------
//
// The objects of one field are judged one after another, and what each leaves (its verdict, its NG
// picture, the frames drawn, the loop ended at an NG) must come in that order. The computing part
// of a plain object reads only the field, its own record and its pictures, so it may run earlier,
// on a pool task, as long as nothing it reads has changed by the object's turn; the turn then
// takes the computed result and finishes in order. Whatever may have changed (the record, the
// pictures, the place, the field's pixels around the object, the world) sends the object through
// the judgement of its turn as before: the pixels are kept and compared, not summed, so that no
// change can pass unseen.

// Whether the object's computing part stays within the object: the ordinary check of a rectangle
// or an oval of no group, upright, without a mask region, whose filter chain is the imaging
// layer's own (edge, black and white, averaging contrast; the others call into other layers),
// without colour replacement, picture ranking, search by pictures or with limits, fine search
// without vector support, or volume check.
bool computableHere(GWorldPtr world, OBJ** obj) {
    if (!q7n::inspection::judgedByBasicCheck(world, obj)) return false;
    const OBJ& o = **obj;
    // A group's members are judged together by the group's own check.
    if (o.groupNo != 0 || o.rollAngle != 0 || o.rollRectFlag != 0 || q7n::obj::maskRgn(obj)) return false;
    constexpr UInt32 kOtherLayers = UInt32(kObjFilterRedScale) | kObjFilterGrade;
    if (o.flags & (UInt32(kBasicSearchWithLimits) | kOtherLayers)) return false;
    // The black-and-white filters are the imaging layer's own, but the one of the RGB camera draws.
    if ((o.flags & kObjFilterBW) && gMMCBIs198_RGB && q7n::obj::get<UInt8>(obj, kObjFilterMLBinarise) != 0)
        return false;
    if (q7n::obj::get<SInt16>(obj, kObjFilterGamma) != 0 ||
        q7n::obj::get<UInt8>(obj, kObjFilterEmphasis) != 0)
        return false;
    if (SInt16(UInt32(q7n::obj::get<SInt32>(obj, kObjFilterWhiteLevel)) >> 16) == kFilterHighContrast)
        return false;
    if ((q7n::obj::get<UInt8>(obj, kObjOptions) & kOptionVolumeCheck) ||
        getUniversalHandle(obj, ReplaceColorTypeUniversal))
        return false;
    const BasicParameters prm = basicParameters(obj);
    if (prm.asksSearch && q7n::prefs::read<SInt32>(kPrefPictureSearch) != 0) return false;
    if (!prm.asksSearch && myConfig[5] != 0 && !gHasSSE) return false;
    const long keep = q7n::prefs::read<SInt16>(kPrefRankKeepWord);
    return keep <= 0 || keep >= o.picNum;
}

std::vector<char> recordBytes(OBJ** obj) {
    Handle h = q7n::obj::asHandle(obj);
    return std::vector<char>(*h, *h + GetHandleSize(h));
}

bool recordIs(OBJ** obj, const std::vector<char>& bytes) {
    Handle h = q7n::obj::asHandle(obj);
    return std::size_t(GetHandleSize(h)) == bytes.size() && std::memcmp(*h, bytes.data(), bytes.size()) == 0;
}

void putRecord(OBJ** obj, const std::vector<char>& bytes) {
    Handle h = q7n::obj::asHandle(obj);
    if (std::size_t(GetHandleSize(h)) != bytes.size()) {
        SetHandleSize(h, Size(bytes.size()));
        if (MemError() != noErr) return;
    }
    std::memcpy(*h, bytes.data(), bytes.size());
}

// The pictures the check would take, in order; a null one where the object counts a picture it
// cannot reach.
std::vector<PicHandle> picturesOf(OBJ** obj) {
    std::vector<PicHandle> out;
    for (short i = 0; i < (**obj).picNum; ++i) out.push_back(basicPictureAt(obj, i));
    return out;
}

// How far around its place the computing part may read the field: the search range, then in
// each pass a step to a neighbouring position and the one refinement of each picture.
long readMargin(OBJ** obj, const Rect& place) {
    const BasicParameters prm = basicParameters(obj);
    long margin = 4 + 2 * prm.passes + std::max<long>(prm.axisRange & 0xFF, prm.axisRange >> 8);
    if (prm.asksSearch) margin += std::max(place.right - place.left, place.bottom - place.top);
    return margin;
}

// The rows of the field within margin of the place: the row of each line, row after row.
template <class F> void forAreaRows(GWorldPtr world, const Rect& place, long margin, F&& row) {
    PixMapHandle pm = GetGWorldPixMap(world);
    const Rect b = (**pm).bounds;
    auto clip = [](long x) { return short(std::clamp(x, long(SHRT_MIN), long(SHRT_MAX))); };
    Rect r{clip(place.top - margin), clip(place.left - margin), clip(place.bottom + margin),
           clip(place.right + margin)};
    if (!SectRect(&r, &b, &r)) return;
    const long bytes = (**pm).pixelSize / 8;
    const auto length = std::size_t((r.right - r.left) * bytes);
    for (long v = r.top; v < r.bottom; ++v)
        if (!row((**pm).baseAddr + (v - b.top) * (**pm).rowBytes + (r.left - b.left) * bytes, length)) return;
}

std::vector<char> areaPixels(GWorldPtr world, const Rect& place, long margin) {
    std::vector<char> out;
    forAreaRows(world, place, margin, [&](const char* row, std::size_t length) {
        out.insert(out.end(), row, row + length);
        return true;
    });
    return out;
}

bool areaIs(GWorldPtr world, const Rect& place, long margin, const std::vector<char>& pixels) {
    std::size_t at = 0;
    bool same = true;
    forAreaRows(world, place, margin, [&](const char* row, std::size_t length) {
        same = at + length <= pixels.size() && std::memcmp(row, pixels.data() + at, length) == 0;
        at += length;
        return same;
    });
    return same && at == pixels.size();
}

struct AheadEntry {
    OBJ** obj = nullptr;
    GWorldPtr world = nullptr;
    std::vector<char> original; // the record before the judgement's own clearing
    std::vector<char> cleared;  // the record the judgement starts from
    std::vector<char> computed; // the record as the computing part left it
    std::vector<PicHandle> pictures;
    Rect place{};
    long margin = 0;
    std::vector<char> area;
    std::unique_ptr<BasicJudgement> judgement;

    // A computed judgement not taken: its worlds are let go, and the object's axis range is not
    // written back (the record is put back whole where it is the judgement's).
    void discard() {
        if (judgement) judgement->rangeBack.obj = nullptr;
        judgement.reset();
    }
};

// Main thread only: filled and emptied there, read by the tasks only while the main thread waits.
std::unordered_map<OBJ**, std::unique_ptr<AheadEntry>>& aheadEntries() {
    static std::unordered_map<OBJ**, std::unique_ptr<AheadEntry>> entries;
    return entries;
}

std::size_t& takenCount() {
    static std::size_t taken = 0;
    return taken;
}

struct AheadRun {
    std::vector<AheadEntry*> entries;
    std::atomic<std::size_t> next{0};
};

// A pool task takes the next object not yet taken until none is left. Each object's record and the
// field are touched by its own task only, and the field is not written while the tasks run: what
// the turn will compare is kept here, and the record is put back as the judgement starts from it.
SInt32 computeAheadTask(MPTaskRec* rec) {
    auto* run = static_cast<AheadRun*>(rec->ptrParam);
    for (std::size_t i = run->next++; i < run->entries.size(); i = run->next++) {
        AheadEntry& e = *run->entries[i];
        const std::uint64_t start = q7n::time::microseconds();
        e.original = recordBytes(e.obj);
        q7n::inspection::clearBeforeJudgement(e.obj);
        e.cleared = recordBytes(e.obj);
        e.place = checkPlace(e.obj, e.world).rect;
        e.margin = readMargin(e.obj, e.place);
        e.area = areaPixels(e.world, e.place, e.margin);
        auto j = std::make_unique<BasicJudgement>();
        j->ahead = true;
        if (computeBasic(nullptr, e.world, e.obj, *j)) {
            j->cells = nullptr; // the task's own grid, which its next object lays out again
            e.computed = recordBytes(e.obj);
            e.judgement = std::move(j);
        } else {
            // given up: its worlds go here, the axis range is not written back over the record
            j->rangeBack.obj = nullptr;
            j.reset();
        }
        putRecord(e.obj, e.cleared);
        if (e.judgement) e.judgement->computedMicros = UInt32(q7n::time::microseconds() - start);
    }
    return 0;
}

// The judgement computed ahead for obj in world when nothing it read has changed since, with the
// record as the computation left it; null otherwise (the object is then judged as it comes).
std::unique_ptr<BasicJudgement> takeAhead(GWorldPtr world, OBJ** obj) {
    auto& entries = aheadEntries();
    const auto it = entries.find(obj);
    if (it == entries.end()) return nullptr;
    const std::unique_ptr<AheadEntry> e = std::move(it->second);
    entries.erase(it);
    bool unchanged =
        e->judgement && e->world == world && recordIs(obj, e->cleared) && picturesOf(obj) == e->pictures;
    if (unchanged) {
        const Rect place = checkPlace(obj, world).rect;
        unchanged = EqualRect(&e->place, &place) && areaIs(world, e->place, e->margin, e->area);
    }
    if (!unchanged) {
        e->discard();
        return nullptr;
    }
    putRecord(obj, e->computed);
    ++takenCount();
    return std::move(e->judgement);
}

} // namespace

bool computedAhead(OBJ** obj) {
    return aheadEntries().count(obj) != 0;
}

std::size_t judgeAhead(std::span<const FieldObject> objects) {
    dropAhead();
    if (objects.size() < 2 || !q7n::tasks::poolReady() || numProcessors < 2) return 0;
    if (Analysis != 0 || analyzeFromVuzo != 0 || q7n::inspection::debuggingStamp()) return 0;
    if (q7n::prefs::read<SInt32>(kPrefImageCache) != 0) return 0;
    // The contrast tables are made on first use: here, before the tasks read them.
    if (!makeCoustomOk) makeCoustomHiconTable(0);
    auto& entries = aheadEntries();
    AheadRun run;
    for (const FieldObject& f : objects) {
        if (entries.count(f.obj) || !computableHere(f.world, f.obj)) break;
        auto e = std::make_unique<AheadEntry>();
        e->obj = f.obj;
        e->world = f.world;
        // A stamp's turned pictures are made on first use: here, on this thread.
        e->pictures = picturesOf(f.obj);
        if (std::find(e->pictures.begin(), e->pictures.end(), nullptr) != e->pictures.end()) break;
        run.entries.push_back(e.get());
        entries.emplace(f.obj, std::move(e));
    }
    if (run.entries.size() < 2) {
        dropAhead();
        return 0;
    }
    const bool pooled = q7n::tasks::runJob(kMPJobCallback, [&run](MPTaskRec& rec, int) {
        rec.callback = computeAheadTask;
        rec.ptrParam = &run;
    });
    if (!pooled) {
        dropAhead();
        return 0;
    }
    return std::size_t(std::count_if(run.entries.begin(), run.entries.end(),
                                     [](const AheadEntry* e) { return e->judgement != nullptr; }));
}

std::size_t takenAhead() {
    return takenCount();
}

void dropAhead() {
    auto& entries = aheadEntries();
    for (auto& [obj, e] : entries) {
        e->discard();
        // an entry no task reached changed nothing
        if (!e->cleared.empty() && recordIs(obj, e->cleared)) putRecord(obj, e->original);
    }
    entries.clear();
}

} // namespace q7n::inspection::basic

using namespace q7n::inspection::basic;

Boolean checkObjOneBasic(WindowRef window, GWorldPtr world, OBJ** obj) {
    if (!world || !obj || !*obj) return false;
    start_timer();
    if (std::unique_ptr<BasicJudgement> ahead = takeAhead(world, obj)) return finishBasic(obj, *ahead);
    BasicJudgement j;
    if (!computeBasic(window, world, obj, j)) return false;
    return finishBasic(obj, j);
}
