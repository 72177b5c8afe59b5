// The solder-paste area check: the field rendering shared by the objects of a field, the block
// attribution, the recovery search, the judgement with its retries and the display of the result.
#include "checks/measure/area_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "camera/camera_kind.h"
#include "camera/digital_zoom.h"
#include "camera/doal_worlds.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/measure/area_rendering.h"
#include "imaging/fill/solder_paint.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "inspection/view_zoom.h"
#include "machine/run_flag.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/turns/pict_turns.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/qd/view_ports.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/keyboard_mouse.h"

Q7N_HOOK_BAG(q7n::measure::AreaCheckHooks)

std::uint32_t gLastTickForAreaMeasure = 0;
SInt32 gAreaAutoSettingParam = 0;

namespace q7n::measure {

AreaCheckHooks& areaCheckHooks() {
    return hooks::Hooks<AreaCheckHooks>::get();
}

void resetSolderAreaResult(OBJ** obj) {
    AreaTypeUni** rec = areaRecordOf(obj);
    if (!rec) return;
    SolPasteParam& p = (**rec).param;
    p.result.shapeDiff = 100;
    p.result.large = 0;
    p.result.small = 0;
    p.result.dots = SInt32((SInt64(p.set.large) + SInt64(p.set.small)) / 2);
}

} // namespace q7n::measure

namespace {

using q7n::measure::areaCheckHooks;
using q7n::measure::areaRecordOf;

// The state one variant keeps between calls. The rendering (wd, the reject list and the blocks)
// belongs to the field at lastPoint and the flag lastZoom; the blocks' "used" marks live in pph.
struct AreaVariantState {
    LongPoint lastPoint{0, 0};
    SInt16 lastZoom = 0;
    GWorldPtr wd = nullptr;
    std::array<Rect, kMeasureRejectPlaces + 1> rectList{};
    SInt32 rectListCount = 0;
    PaintParamHandle pph = nullptr;
    SInt32 num = 0;
    // When this variant rendered: the tick shared by both variants tells only that some rendering
    // is fresh, and a rendering of the other variant must not make an old one of this look fresh.
    std::uint32_t renderedAt = 0;
};

AreaVariantState gArea10;
AreaVariantState gArea20;

// An owned region, freed on every way out.
class AreaRgn {
public:
    AreaRgn() : h_(NewRgn()) {}
    explicit AreaRgn(RgnHandle copyOf) : h_(NewRgn()) {
        if (copyOf) CopyRgn(copyOf, h_);
    }
    ~AreaRgn() {
        if (h_) DisposeRgn(h_);
    }
    AreaRgn(const AreaRgn&) = delete;
    AreaRgn& operator=(const AreaRgn&) = delete;
    RgnHandle get() const { return h_; }

private:
    RgnHandle h_;
};

bool regionsMeet(RgnHandle a, RgnHandle b) {
    if (!a || !b) return false;
    // Most blocks of a field lie apart from a given mask: their bounds tell without a region.
    Rect ra, rb, meet;
    GetRegionBounds(a, &ra);
    GetRegionBounds(b, &rb);
    if (!SectRect(&ra, &rb, &meet)) return false;
    AreaRgn both;
    SectRgn(a, b, both.get());
    return !EmptyRgn(both.get());
}

Rect boundsOf(RgnHandle r) {
    Rect b{0, 0, 0, 0};
    if (r) GetRegionBounds(r, &b);
    return b;
}

long rectArea(const Rect& r) {
    return long(std::max(0, r.right - r.left)) * long(std::max(0, r.bottom - r.top));
}

// The block's "used" word (entry byte 24), which the block finders leave 0.
bool blockUsed(const PaintParam& e) {
    UInt32 w;
    std::memcpy(&w, &e.score, sizeof w);
    return w != 0;
}
void markBlockUsed(PaintParam& e) {
    const UInt32 one = 1;
    std::memcpy(&e.score, &one, sizeof one);
}

Rect worldBounds(GWorldPtr w) {
    return w ? (**GetGWorldPixMap(w)).bounds : Rect{0, 0, 0, 0};
}

short depthOf(GWorldPtr w) {
    return w ? (**GetGWorldPixMap(w)).pixelSize : 0;
}

// The source copied into the target over rect: converted 32 to 16 bits when the depths ask for it.
void copyWorldRect(GWorldPtr source, GWorldPtr target, Rect rect) {
    if (!source || !target || source == target) return;
    if (depthOf(source) == 32 && depthOf(target) == 16) {
        SSE_32to16WorldWorld(source, target, rect, rect);
        return;
    }
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(source)),
             reinterpret_cast<const BitMap*>(*GetGWorldPixMap(target)), &rect, &rect, srcCopy, nullptr);
}

// What the judgement found: the paste region, its pixel count and centre.
struct Found {
    AreaRgn region;
    SInt32 dots = 0;
    Point centre{0, 0};
};

// Attribution: the blocks of the field that touch the mask and are not taken yet become this object's.
bool attributeBlocks(AreaVariantState& st, RgnHandle mask, Found& found) {
    if (!st.pph || !mask) return false;
    int taken = 0;
    const long n = std::min<long>(st.num, GetNumOfPaintSolderPat(st.pph));
    for (long i = 0; i < n; ++i) {
        PaintParam& e = (*st.pph)[i];
        if (blockUsed(e) || !e.region) continue;
        if (!regionsMeet(e.region, mask)) continue;
        markBlockUsed(e);
        UnionRgn(found.region.get(), e.region, found.region.get());
        found.centre = e.centre;
        found.dots += e.area;
        ++taken;
    }
    if (taken >= 2) GetGravity(found.region.get(), &found.centre);
    return taken > 0;
}

// Recovery: nothing of the field touched the mask. The object is rendered alone, with the two
// block-finding thresholds halved for this one call, and a block of comparable size that touches
// the mask is taken.
bool recoverBlock(OBJ** obj, GWorldPtr wd, RgnHandle mask, SInt16 flag, Found& found) {
    AreaTypeUni** rec = areaRecordOf(obj);
    if ((**rec).param.set.dots == 0) {
        const SInt32 large = GetAreaLimitDot(obj, (**rec).param.outside);
        const SInt32 small = GetAreaLimitDot(obj, (**rec).param.inside);
        const SInt32 dots = RegionDotCount(mask);
        Point centre = (**rec).param.set.center;
        GetGravity(mask, &centre);
        SolPasteBlock& set = (**rec).param.set;
        set.dots = dots;
        set.large = large;
        set.small = small;
        set.center = centre;
    }
    if (gAreaAutoSettingParam != 0) {
        AreaRgn region;
        SInt32 dots = 0;
        Point centre{0, 0};
        areaAutoAdjust(obj, wd, nullptr, 0, flag, (**rec).param, region.get(), &dots, &centre);
    }
    const SInt32 limit1 = q7n::prefs::read<SInt32>(kPrefBlockMinArea);
    const SInt32 limit2 = q7n::prefs::read<SInt32>(kPrefBlockMinSide);
    if (limit1 > 2) q7n::prefs::write<SInt32>(kPrefBlockMinArea, limit1 / 2);
    if (limit2 > 4) q7n::prefs::write<SInt32>(kPrefBlockMinSide, limit2 / 2);
    PaintParamHandle alone = GetPaintParamHandle1(obj, wd);
    q7n::prefs::write<SInt32>(kPrefBlockMinArea, limit1);
    q7n::prefs::write<SInt32>(kPrefBlockMinSide, limit2);
    bool took = false;
    const double maskArea = double(rectArea(boundsOf(mask)));
    const long n = GetNumOfPaintSolderPat(alone);
    for (long i = 0; i < n && !took; ++i) {
        const PaintParam& e = (*alone)[i];
        if (!e.region) continue;
        const double blockArea = double(rectArea(boundsOf(e.region)));
        const double larger = std::max(maskArea, blockArea);
        if (larger <= 0 || std::min(maskArea, blockArea) / larger <= 0.2) continue;
        if (!regionsMeet(e.region, mask)) continue;
        CopyRgn(e.region, found.region.get());
        found.centre = e.centre;
        found.dots = e.area;
        (**obj).ngCode = SInt16((**obj).ngCode | q7n::measure::kAreaRecovered);
        took = true;
    }
    DisposePaintParamHandle(alone);
    return took;
}

// Taught values: the stored ones are made again from the mask when they are missing or stale,
// and the working record takes them.
void takeTaughtValues(OBJ** obj, RgnHandle mask, SInt16 cutDots, SolPasteParam& work) {
    AreaTypeUni** rec = areaRecordOf(obj);
    const SolPasteParam& stored = (**rec).param;
    const Rect rect = (**obj).rect;
    const bool stale = !EqualRect(&stored.set.rect, &rect) || stored.set.subDots != cutDots ||
                       stored.set.dots == 0 || (stored.set.large == 0 && stored.outside != 0) ||
                       (stored.set.small == 0 && stored.inside != 0) ||
                       (stored.set.center.h == 0 && stored.set.center.v == 0);
    if (stale) {
        const SInt32 large = GetAreaLimitDot(obj, stored.outside);
        const SInt32 small = GetAreaLimitDot(obj, stored.inside);
        const SInt32 dots = RegionDotCount(mask);
        Point centre = stored.set.center;
        GetGravity(mask, &centre);
        SolPasteBlock& set = (**rec).param.set;
        set.large = large;
        set.small = small;
        set.dots = dots;
        set.center = centre;
        set.rect = rect;
        set.subDots = cutDots;
    }
    const SolPasteBlock& set = (**rec).param.set;
    work.set.large = set.large;
    work.set.small = set.small;
    work.set.dots = set.dots;
    work.set.subDots = set.subDots;
    work.set.center = set.center;
}

// Analysis: the mismatch in red on a white picture of V, shown on the main window.
void showAnalysis(RgnHandle mismatch, Rect v, GWorldPtr world, SInt16 flag) {
    if (EmptyRect(&v)) return;
    Rect at = v;
    AreaRgn shown(mismatch);
    if (world != gVDWorld) {
        RectToViewRect(&at, flag);
        MapRgn(shown.get(), &v, &at);
    }
    Rect local{0, 0, short(at.bottom - at.top), short(at.right - at.left)};
    if (EmptyRect(&local)) return;
    GWorldPtr picture = nullptr;
    if (NewGWorld(&picture, 32, &at, nullptr, nullptr, 0) != noErr || !picture) return;
    {
        q7n::qd::SavedGWorld keep;
        SetGWorld(picture, nullptr);
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, red{0xFFFF, 0, 0}, black{0, 0, 0};
        RGBBackColor(&white);
        EraseRect(&at);
        RGBForeColor(&red);
        PaintRgn(shown.get());
        RGBForeColor(&black);
    }
    // Onto the main window at the rectangle, for 30 ticks or until the button goes down.
    if (CGrafPtr port = gMainWin ? GetWindowPort(gMainWin) : nullptr)
        CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(picture)),
                 reinterpret_cast<const BitMap*>(*GetPortPixMap(port)), &at, &at, srcCopy, nullptr);
    const std::uint32_t shownAt = q7n::time::ticks();
    while (q7n::time::ticks() - shownAt < 30 && !ButtonX()) q7n::time::sleepTicks(1);
    DisposeGWorld(picture);
}

// The found paste on the overlay over the live view, red for NG, blue for good.
void paintOnOverlay(RgnHandle found, GWorldPtr world, SInt16 flag, bool ng) {
    if (!gOverLayTVWin || !found || EmptyRgn(found)) return;
    if (world == gVDWorld) {
        areaCheckHooks().paintOverlayRegion(gOverLayTVWin, found, ng);
        return;
    }
    const Rect from = boundsOf(found);
    Rect at = from;
    RectToViewRect(&at, flag);
    OffsetRect(&at, -20, -20);
    const Rect tv = q7n::inspection::viewZoomState().tvRect;
    Rect inside;
    if (!SectRect(&at, &tv, &inside) || !EqualRect(&inside, &at)) return;
    AreaRgn shown(found);
    MapRgn(shown.get(), &from, &at);
    areaCheckHooks().paintOverlayRegion(gOverLayTVWin, shown.get(), ng);
}

// The field rendered into the variant's scratch world, with the unmeasured components
// painted yellow and listed, and the blocks of every unjudged area object of the field found.
// False (with the alert) when the automatic sensitivity setting runs and nothing was found.
bool renderField(AreaVariantState& st, OBJ** obj, GWorldPtr world, SInt16 flag) {
    GWorldPtr source = GetTargetWorld(0, UInt8(flag));
    GWorldPtr target = flag ? gAreaMeasureWorld2 : gAreaMeasureWorld1;
    if (target && source) copyWorldRect(source, target, worldBounds(world));
    st.wd = target;
    st.rectListCount = 0;
    if (st.wd) {
        q7n::qd::SavedGWorld keep;
        SetGWorld(st.wd, nullptr);
        const RGBColor yellow{0xFFFF, 0xFFFF, 0};
        RGBForeColor(&yellow);
        st.rectListCount = SInt32(
            PaintMeasureReject(st.wd, LongPoint{(**obj).moveX, (**obj).moveY}, flag, st.rectList.data()));
        const RGBColor black{0, 0, 0};
        RGBForeColor(&black);
    }
    gLastTickForAreaMeasure = q7n::time::ticks();
    st.renderedAt = gLastTickForAreaMeasure;
    st.lastPoint = LongPoint{(**obj).moveX, (**obj).moveY};
    st.num = 0;
    DisposePaintParamHandle(st.pph);
    st.pph = st.wd ? areaRenderingEach(obj, st.wd, st.rectList.data(), st.rectListCount, flag, 0) : nullptr;
    if (!st.pph && gAreaAutoSettingParam != 0) {
        const std::string text = q7n::res::localizedString(q7n::measure::kAreaAutoEmptyError)
                                     .value_or(q7n::measure::kAreaAutoEmptyError);
        ErrorX(q7n::PascalString(text).bytes);
        return false;
    }
    st.num = SInt32(GetNumOfPaintSolderPat(st.pph));
    return true;
}

// The judgement of one object by one variant (flag 0: reduced board image, 1: full resolution).
Boolean inspectAreaVariant(AreaVariantState& st, UInt8& recheck, OBJ** obj, GWorldPtr world, SInt16 flag) {
    if (isFWVideo == 0) return true;
    AreaTypeUni** rec = areaRecordOf(obj);
    if (!rec) {
        // The editor always gives an area object its record; one without it cannot be judged and
        // must not pass.
        DebugPrintfWithTime("InspectAreaMeasure: object without its area record is NG");
        (**obj).ngCode = SInt16((**obj).ngCode | q7n::measure::kAreaNotFound);
        (**obj).flags |= kObjFlagNG;
        return true;
    }
    OpenAreaMeasureWorlds();

    const SInt16 zoom = ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
    if ((**obj).moveX != st.lastPoint.h || (**obj).moveY != st.lastPoint.v || zoom != st.lastZoom ||
        Analysis != 0 || recheck != 0) {
        gLastTickForAreaMeasure = 0;
        recheck = 0;
    }
    st.lastZoom = zoom;
    const std::uint32_t now = q7n::time::ticks();
    const bool reuse = gLastTickForAreaMeasure != 0 &&
                       now - gLastTickForAreaMeasure <= q7n::measure::kAreaReuseTicks &&
                       now - st.renderedAt <= q7n::measure::kAreaReuseTicks;
    if (reuse) {
        st.wd = zoom ? gAreaMeasureWorld2 : gAreaMeasureWorld1;
    } else if (!renderField(st, obj, world, flag)) {
        return false;
    }

    // The evaluation's own copies.
    Found found;
    AreaRgn mismatch;
    const Rect savedRect = (**obj).rect;
    SolPasteParam work = (**rec).param;
    work.result.dots = 0;
    work.result.posDiffX = 0;
    work.result.posDiffY = 0;
    work.result.subDots = 0;
    work.result.shapeDiff = 0;

    RgnHandle mask = q7n::obj::maskRgn(obj);
    RgnHandle uncut = nullptr;
    SInt16 code = 0;
    bool judged = false;
    Rect v{0, 0, 0, 0};

    if (!st.pph || st.num == 0 || !mask) {
        code = q7n::measure::kAreaNotFound;
    } else {
        // The unmeasured components are cut out of the mask, unless that empties it.
        SInt16 cutDots = 0;
        for (SInt32 i = 0; i < st.rectListCount; ++i) {
            Rect meet;
            const Rect objRect = (**obj).rect;
            if (!SectRect(&st.rectList[size_t(i)], &objRect, &meet)) continue;
            if (!uncut) {
                uncut = NewRgn();
                CopyRgn(mask, uncut);
            }
            AreaRgn cut;
            RectRgn(cut.get(), &st.rectList[size_t(i)]);
            DiffRgn(mask, cut.get(), mask);
            if (EmptyRgn(mask)) {
                CopyRgn(uncut, mask);
                continue;
            }
            cutDots = SInt16(cutDots + rectArea(meet));
            (**obj).rect = boundsOf(mask);
        }

        bool have = attributeBlocks(st, mask, found);
        if (!have) have = recoverBlock(obj, st.wd, mask, flag, found);
        if (!have) {
            code = q7n::measure::kAreaNotFound;
        } else {
            // Judged, and with an NG retried with the level shift, then the sense,
            // moved around the best so far.
            const SInt32 base = q7n::prefs::read<SInt32>(kPrefAreaRetryBase);
            SInt32 budget = 2 * base;
            double bestDiff = 1'000'000.0;
            SInt32 bestLevel = work.levelShift, lastLevel = work.levelShift;
            SInt16 phase = 0;
            bool first = true;
            for (;;) {
                takeTaughtValues(obj, mask, cutDots, work);
                if (gAreaAutoSettingParam != 0) {
                    areaAutoAdjust(obj, st.wd, st.rectList.data(), st.rectListCount, flag, work,
                                   found.region.get(), &found.dots, &found.centre);
                    budget = 0;
                }
                code = 0;
                const long dx = found.centre.h - work.set.center.h;
                const long dy = found.centre.v - work.set.center.v;
                if (q7n::prefs::read<UInt8>(kPrefAreaShiftByte) & 1)
                    (**obj).kindWord184 = SInt16(UInt16((dx << 8) | (dy & 0xFF)));
                const long x = q7n::camera::pixelToRealZoom(dx, UInt8(flag));
                const long y = q7n::camera::pixelToRealZoom(dy, UInt8(flag));
                work.result.posDiffX = SInt16(x);
                work.result.posDiffY = SInt16(y);
                if (std::labs(y) > work.set.posDiffY || std::labs(x) > work.set.posDiffX)
                    code = q7n::measure::kAreaShifted;
                const double d = double(found.dots) - double(work.set.dots);
                if (d > work.set.large) {
                    code = q7n::measure::kAreaTooMuch;
                    work.result.large = SInt32(d);
                }
                if (d < work.set.small) {
                    code = q7n::measure::kAreaTooLittle;
                    work.result.small = SInt32(d);
                }
                gSolderAreaResult += float(found.dots);
                gSolderAreaOrigin += float(work.set.dots);
                work.result.dots = SInt32(d);
                // The canvas is the shared scratch world of the shape comparison.
                const double match = areaShapeMatch(gAreaMeasureWorld0, mask, found.region.get(),
                                                    work.set.dots, mismatch.get(), &v);
                work.result.shapeDiff = SInt16(match);
                if (match < work.set.shapeDiff) code = q7n::measure::kAreaShapeDiffers;
                work.result.center = found.centre;
                judged = true;
                if (code == 0) break;

                SInt32 candidate;
                if (first) {
                    bestDiff = std::fabs(d);
                    candidate = work.levelShift;
                } else {
                    candidate = std::fabs(d) < bestDiff ? lastLevel : bestLevel;
                    bestDiff = std::min(bestDiff, std::fabs(d));
                    if (budget == 0 && phase == 0) {
                        phase = 1;
                        budget = 2 * base;
                        work.levelShift = candidate;
                    }
                }
                first = false;
                if (budget <= 0) break;
                bestLevel = candidate;
                const SInt32 keptDots = found.dots;
                const Point keptCentre = found.centre;
                lastLevel =
                    areaRenderingRetry(obj, st.wd, st.rectList.data(), st.rectListCount, flag, SInt16(budget),
                                       phase, work, found.region.get(), &found.dots, &found.centre);
                if (found.dots == 0) {
                    found.dots = keptDots;
                    found.centre = keptCentre;
                }
                --budget;
            }
        }
    }

    if (judged) {
        if (Analysis != 0) showAnalysis(mismatch.get(), v, world, flag);
        const bool overlay =
            (turboSw == 0 || q7n::prefs::read<SInt32>(kPrefNoNgFrameInHiSpeed) != 0) && Analysis == 0;
        if (overlay) paintOnOverlay(found.region.get(), world, flag, code != 0);
    }

    // The mask and frame back as they were, the result stored, the code given to the object.
    if (uncut) {
        CopyRgn(uncut, mask);
        DisposeRgn(uncut);
        (**obj).rect = savedRect;
    }
    (**rec).param.result = work.result;
    (**obj).ngCode = SInt16((**obj).ngCode | code);
    if (code != 0) (**obj).flags |= kObjFlagNG;
    return true;
}

} // namespace

Boolean InspectAreaMeasure10(OBJ** obj, GWorldPtr world) {
    return inspectAreaVariant(gArea10, gRechekStart10, obj, world, 0);
}

Boolean InspectAreaMeasure20(OBJ** obj, GWorldPtr world) {
    return inspectAreaVariant(gArea20, gRechekStart20, obj, world, 1);
}

Boolean InspectAreaMeasure(OBJ** obj, GWorldPtr world) {
    if (!obj) return true;
    // The overlay of the checks outside a run (the editor's measurements) opens with the first.
    const bool quiet = turboSw != 0 && q7n::prefs::read<SInt32>(kPrefNoNgFrameInHiSpeed) == 0;
    if (quiet || Analysis != 0) {
        gInspectAreaMeasure_OverLayWin = 0;
    } else if (gNowRun == 0) {
        if (gInspectAreaMeasure_OverLayWin == 0) {
            // An overlay left from before is released, never lost.
            if (gOverLayTVWin) areaCheckHooks().closeOverlayWindow(gOverLayTVWin);
            gOverLayTVWin = areaCheckHooks().openOverlayWindow(q7n::inspection::viewZoomState().tvRect);
        }
        ++gInspectAreaMeasure_OverLayWin;
    }
    gSendSolderRate = 1;

    // A turned object is measured with its mask turned; the stored mask comes back untouched.
    RgnHandle stored = q7n::obj::maskRgn(obj);
    RgnHandle turned = nullptr;
    if ((**obj).rollAngle != 0 && (**obj).rollRectFlag == 0 && (**obj).kind != 15 && stored) {
        turned = RollRgn(stored, float((**obj).rollAngle));
        if (turned) (**obj).maskRgn = q7n::obj::toId(turned);
    }
    const bool fullRes = gWorld != gVDWorld && ((**obj).flags & kObjFlagZoomed) != 0;
    const Boolean result = fullRes ? InspectAreaMeasure20(obj, world) : InspectAreaMeasure10(obj, world);
    if (turned) {
        disposeMaskHandle(obj);
        (**obj).maskRgn = q7n::obj::toId(stored);
    }
    return result;
}

void disposeAreaCheckState() {
    for (AreaVariantState* st : {&gArea10, &gArea20}) {
        DisposePaintParamHandle(st->pph);
        st->pph = nullptr;
        st->num = 0;
        st->rectListCount = 0;
        st->wd = nullptr;
    }
    gLastTickForAreaMeasure = 0;
}

void ifNeedCloseOverlayWindow() {
    // A check in analysis or in the fast mode zeroes the count with the overlay still up: the
    // overlay is closed whenever it exists, so that it never stays over the live view.
    if (!areaOverlayUp()) return;
    gInspectAreaMeasure_OverLayWin = 0;
    if (gOverLayTVWin) areaCheckHooks().closeOverlayWindow(gOverLayTVWin);
    gOverLayTVWin = nullptr;
}
