#include "inspection/run/check_basic.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "imaging/numeric/image_difference.h"
#include "imaging/pixels/picture_worlds.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/judge/basic_judge.h"
#include "inspection/run/check_basic_trials.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/filtering.h"
#include "inspection/run/run_results.h"
#include "inspection/run/step_machine.h"
#include "model/objects/continuous_ng.h"
#include "model/objects/obj_judge_fields.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "platform/system/stopwatch.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/services/matching_services.h"
#include "ui/services/measure_services.h"

namespace q7n::inspection::basic {

namespace {

// Preference record offsets read here.
enum : std::size_t {
    kPrefPasses = 8,
    kPrefNGCellMargin = 28,
    kPrefCoarseSmall = 32,
    kPrefCoarseRange = 36,
    kPrefCoarseSampling = 40,
    kPrefHueThreshold = 104,
    kPrefSaturationThreshold = 108,
    kPrefHueGrace = 112,
    kPrefPictureSearch = 1066,
    kPrefLeastMatch = 1070,
    kPrefMeasureOffset = 1538,
    kPrefSignedDifference = 1838,
};
constexpr long kOutOfWorldCost = 0x7FFF0000L;

UInt32 flagsOf(OBJ** obj) {
    return (**obj).flags;
}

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

struct Pictures {
    std::vector<TrialPicture> list;
    std::vector<short> index; // slot in the object's picture list
    ~Pictures() {
        for (TrialPicture& p : list)
            if (p.world) DisposeGWorld(p.world);
    }
};

// Slot i of the object's pictures; none beyond the record's room.
PicHandle pictureAt(OBJ** obj, short i) {
    return i < obj::picSlotCapacity(obj) ? obj::picSlot(obj, i) : nullptr;
}

bool pictureIsNGSample(PicHandle h) {
    if (!h || !*h) return false;
    const auto size = std::size_t(GetHandleSize(reinterpret_cast<Handle>(h)));
    return isNGSamplePicture({reinterpret_cast<const std::uint8_t*>(*h), size});
}

// The picture drawn into a world of the rectangle's size and filtered like the captures.
GWorldPtr preparePicture(PicHandle h, const Rect& rect, short depth, OBJ** obj, long averaging) {
    const Rect bounds{0, 0, short(rect.bottom - rect.top), short(rect.right - rect.left)};
    GWorldPtr w = GetPictureWorld(h, bounds, depth);
    if (!w) return nullptr;
    filtering(w, bounds, nullptr, obj, averaging);
    return w;
}

void referStampPicError(OBJ** obj, short number, short count) {
    long present = 0;
    for (short i = 0; i < count && i < 31; ++i)
        if (pictureAt(obj, i)) present |= 1L << i;
    const char* name = (**obj).stampNo > 0 ? "Stamp" : "No Stamp";
    char text[256];
    std::snprintf(text, sizeof text, "ReferStampPic Error %d/%d\r%s Z=%d.%ld", number, count, name,
                  (**obj).stampNo, present);
    DebugPrintfWithTime("%s", text);
    q7n::alerts::toolkitMessage(text, q7n::ui::AlertStyle::Critical);
}

void finishNG(OBJ** obj, UInt16 code, long score) {
    (**obj).flags |= kObjFlagNG;
    (**obj).ngCode = SInt16(code);
    (**obj).score = SInt32(score);
}

// The coarse search by sampled difference (no picture search): each picture's offset.
void coarseSearch(GWorldPtr world, const Rect& rect, UInt16 axisRange, Pictures& pics) {
    PixMapHandle pm = GetGWorldPixMap(world);
    const Rect bounds = (**pm).bounds;
    const long W = rect.right - rect.left, H = rect.bottom - rect.top;
    const long divisor = std::max<long>(1, prefs::read<SInt32>(kPrefCoarseRange));
    long dh = W / divisor, dv = H / divisor;
    if (axisRange != 0) {
        dh = axisRange & 0xFF;
        dv = axisRange >> 8;
    }
    const long small = prefs::read<SInt32>(kPrefCoarseSmall);
    const long sampling = std::max<long>(1, prefs::read<SInt32>(kPrefCoarseSampling));
    for (TrialPicture& pic : pics.list) {
        PixMapHandle picPM = GetGWorldPixMap(pic.world);
        Rect area{0, 0, short(H), short(W)}; // of the picture
        Rect start = rect;
        long nh, nv;
        if (W <= small || H <= small) {
            start = Rect{short(rect.top - dv), short(rect.left - dh), short(rect.bottom - dv),
                         short(rect.right - dh)};
            nh = 2 * dh;
            nv = 2 * dv;
        } else {
            area = Rect{short(H / 4), short(W / 4), short(H - H / 4), short(W - W / 4)};
            start = Rect{rect.top, rect.left, short(rect.top + area.bottom - area.top),
                         short(rect.left + area.right - area.left)};
            nh = W - (area.right - area.left);
            nv = H - (area.bottom - area.top);
        }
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
                const long cost = score + std::labs(h - nh / 2) + std::labs(v - nv / 2);
                if (cost < best) {
                    best = cost;
                    bestH = trial.left - area.left - rect.left;
                    bestV = trial.top - area.top - rect.top;
                }
            }
        pic.found = Point{short(bestV), short(bestH)};
    }
}

} // namespace

} // namespace q7n::inspection::basic

using namespace q7n::inspection::basic;

Boolean checkObjOneBasic(WindowRef window, GWorldPtr world, OBJ** obj) {
    (void)window;
    if (!world || !obj || !*obj) return false;
    start_timer();
    const BasicParameters prm = basicParameters(obj);
    const UInt32 flags = (**obj).flags;
    PixMapHandle pm = GetGWorldPixMap(world);
    const Rect worldRect = (**pm).bounds;
    Rect rect = (**obj).rect;
    putInRectInRect(&worldRect, &rect);

    if (!gDCellPtr) iniDiffCell(); // the run makes it at start-up; a check called alone makes it here
    calcDCellSize(&rect, q7n::obj::get<SInt16>(obj, kObjCellSize), (flags & kBasicStripCells) ? 1 : 0);
    DiffCell* cells = gDCellPtr;
    if (!cells) return false;

    // Pictures: the NG samples first, then the others.
    const short count = Analysis != 0 ? std::min<short>(1, (**obj).picNum) : (**obj).picNum;
    Pictures pics;
    for (int pass = 0; pass < 2; ++pass) {
        for (short i = 0; i < count; ++i) {
            PicHandle h = pictureAt(obj, i);
            if (!h) {
                if (pass == 0) {
                    referStampPicError(obj, short(i + 1), count);
                    finishNG(obj, 1, 0);
                    (**obj).inspected = 1;
                    return false;
                }
                continue;
            }
            const bool sample = pictureIsNGSample(h);
            if (sample != (pass == 0)) continue;
            TrialPicture p;
            p.world = preparePicture(h, rect, (**pm).pixelSize, obj, prm.averaging);
            if (!p.world) return false;
            p.ngSample = sample;
            p.refined = myConfig[5] == 0;
            pics.list.push_back(p);
            pics.index.push_back(i);
        }
    }
    if (pics.list.empty()) return false;

    (**obj).ngCode = 1;
    (**obj).flags &= ~kObjFlagNG;
    bool decided = false;
    auto& match = q7n::services::matchingServices();
    std::vector<GWorldPtr> worlds;
    for (TrialPicture& p : pics.list) worlds.push_back(p.world);
    std::vector<Point> points(pics.list.size(), Point{0, 0});
    short bestFound = -1; // the best picture of a search, tried first

    if (flags & kBasicSearchWithLimits) {
        const UInt16 side = q7n::obj::get<UInt16>(obj, kObjSideRange);
        const bool wide = rect.right - rect.left >= rect.bottom - rect.top;
        const long along = side >> 8, across = side & 0xFF;
        const long limitH = wide ? along : across, limitV = wide ? across : along;
        const UInt16 own = q7n::obj::get<UInt16>(obj, kObjAxisRange);
        const long rangeH = std::max<long>(limitH + 8, own & 0xFF),
                   rangeV = std::max<long>(limitV + 8, own >> 8);
        q7n::obj::set<UInt16>(obj, kObjAxisRange, UInt16(rangeV << 8 | rangeH));
        short best = short(pics.list.size());
        short angle = 0;
        Rect found = rect;
        const long score =
            match.FindObjNew(obj, world, worlds.data(), points.data(), &best, &found, 3, &angle);
        q7n::obj::set<UInt16>(obj, kObjAxisRange, own);
        if (best < 0 || best >= short(pics.list.size())) best = 0;
        const Point off = points[std::size_t(best)];
        q7n::obj::set<SInt16>(obj, kObjMeasureOffset, SInt16(UInt8(off.h) << 8 | UInt8(off.v)));
        q7n::obj::set<SInt16>(obj, q7n::obj::judge::kMeasuredAngle, SInt16(std::abs(angle)));
        bestFound = best;
        const bool overH = limitH != 0 && std::labs(off.h) > limitH;
        const bool overV = limitV != 0 && std::labs(off.v) > limitV;
        const long angleLimit = q7n::obj::get<SInt16>(obj, kObjAngleLimit);
        UInt16 code = 0;
        if (score <= 0)
            code = 24;
        else if (overH && overV)
            code = 23;
        else if (overH)
            code = 21;
        else if (overV)
            code = 22;
        else if (angle != 0 && std::labs(angle) > angleLimit)
            code = 26;
        if (code != 0) {
            finishNG(obj, code, score);
            decided = true;
        } else {
            for (std::size_t i = 0; i < pics.list.size(); ++i) {
                pics.list[i].found = points[i];
                if ((limitH != 0 && std::labs(points[i].h) > limitH) ||
                    (limitV != 0 && std::labs(points[i].v) > limitV))
                    pics.list[i].excluded = true;
            }
        }
    } else if (prm.asksSearch && q7n::prefs::read<SInt32>(kPrefPictureSearch) != 0) {
        const long level = q7n::prefs::read<SInt32>(kPrefLeastMatch) + 1;
        short best = short(pics.list.size());
        short angle = 0;
        Rect found = rect;
        const long score =
            match.FindObjNew(obj, world, worlds.data(), points.data(), &best, &found, level, &angle);
        if (score > level) {
            for (std::size_t i = 0; i < pics.list.size(); ++i) pics.list[i].found = points[i];
            bestFound = best;
            if (Analysis == 0 && score > level + 1 && best >= 0 && best < short(pics.list.size()) &&
                pics.list[std::size_t(best)].ngSample) {
                finishNG(obj, 20, score);
                decided = true;
            }
        }
    } else if (prm.asksSearch) {
        coarseSearch(world, rect, prm.axisRange, pics);
    }

    if (!decided && bestFound > 0 && bestFound < short(pics.list.size())) {
        std::swap(pics.list[0], pics.list[std::size_t(bestFound)]);
        std::swap(pics.index[0], pics.index[std::size_t(bestFound)]);
    }

    TrialOutcome out;
    if (!decided) {
        TrialSettings s;
        s.passMark = prm.passMark;
        s.ngCellMargin = prm.ngCellMargin;
        s.passes = prm.passes;
        s.positions = prm.positions;
        s.restrictByShape = (**obj).kind == 7;
        s.colour = prm.colour;
        s.blackWhite = prm.blackWhite;
        s.signedMode = q7n::prefs::read<UInt8>(kPrefSignedDifference) & 1;
        s.refineStep = (flags & kBasicBW16) ? 16 : 3;
        s.obj = obj;
        s.averaging = prm.averaging;
        out = runTrials(world, rect, pics.list, cells, s);
        if (out.good && out.ngCode == 0) {
            (**obj).flags &= ~kObjFlagNG;
            (**obj).ngCode = 0;
            (**obj).score = SInt32(out.score);
        } else {
            // NG trials, or a good trial on a taught NG sample (code 20)
            finishNG(obj, out.ngCode, out.score);
        }
    }

    if (flags & kBasicInvert) {
        bool ng = ((**obj).flags & kObjFlagNG) != 0;
        long score = (**obj).score;
        invertVerdict(ng, score);
        (**obj).flags = ng ? ((**obj).flags | kObjFlagNG) : ((**obj).flags & ~kObjFlagNG);
        (**obj).score = SInt32(score);
        if (!ng) (**obj).ngCode = 0;
        if (ng && (**obj).ngCode == 0) (**obj).ngCode = 1;
    }
    // The measurement offset: the best trial's centre from the object's centre.
    const bool lengthData = q7n::services::measureServices().hasLengthMeasureData(obj);
    if (out.tried && (lengthData || (q7n::prefs::read<SInt32>(kPrefMeasureOffset) & 1)) &&
        !(flags & kBasicSearchWithLimits)) {
        const long dh = (out.bestRect.left + out.bestRect.right) / 2 - (rect.left + rect.right) / 2;
        const long dv = (out.bestRect.top + out.bestRect.bottom) / 2 - (rect.top + rect.bottom) / 2;
        q7n::obj::set<SInt16>(obj, kObjMeasureOffset, SInt16(UInt8(dh) << 8 | UInt8(dv)));
    }
    if ((**obj).flags & kObjFlagNG) {
        // an NG that the continuous-NG rule does not count yet keeps no picture here
        if (!checkContinuousNG(obj, true)) registErrorPic(obj, world);
    } else {
        disposeErrPic(obj);
        if (lengthData) registErrorPic(obj, world);
    }
    (**obj).inspected = 1;
    const UInt32 elapsed = stop_timer();
    (**obj).inspectTime = SInt32(elapsed);
    gTTLInspectTime = SInt32(UInt32(gTTLInspectTime) + elapsed);
    return true;
}
