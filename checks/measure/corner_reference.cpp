// The corner reference: the edge measurement, the start-of-side check, its lighting menu and the
// placement rule.
//
// Invariants: the work world is the only image the measurement writes (the caller's frame stays as
// it was), and it is freed on every path; the profiles are indexed by the columns of the inset
// work area, so column x of a profile is column x + 1 of the work world.
#include "checks/measure/corner_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "camera/digital_zoom.h"
#include "camera/doal_lighting.h"
#include "camera/field_capture.h"
#include "camera/live_capture.h"
#include "camera/live_view_step.h"
#include "imaging/filters/edges.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixel_area.h"
#include "imaging/pixels/pixels.h"
#include "inspection/judge/dispatch.h"
#include "inspection/run_results.h"
#include "machine/doors_signals.h"
#include "machine/lighting_state.h"
#include "machine/loader_channel.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/turns/pix_turns.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/message_strings.h"
#include "platform/system/clock.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/alerts.h"
#include "platform/ui/command_buttons.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::measure {

CornerEdge analyseCornerProfiles(const std::vector<long>& I, std::vector<double>& E, int height) {
    CornerEdge out;
    const int n = int(E.size());
    if (n == 0 || int(I.size()) != n) {
        out.failure = CornerEdge::kFlat;
        return out;
    }
    const double h = height;
    const double low = *std::min_element(E.begin(), E.end());
    for (double& e : E) e -= low;
    const double high = *std::max_element(E.begin(), E.end());
    // A strongest column of less than 10 per row is noise, not a board edge.
    if (high == 0 || h / high > 0.1) {
        out.failure = CornerEdge::kFlat;
        return out;
    }
    const double scale = h / high;
    for (double& e : E) e *= scale;

    long left = 0, right = 0;
    for (int x = 0; x < n; ++x) (x < n / 2 ? left : right) += I[std::size_t(x)];
    const bool leftBrighter = left > right;

    const double strong = h / 2, flat = h / 12;
    int first = 0, last = 0;
    for (int x = 1; x < n; ++x)
        if (E[std::size_t(x)] > strong) {
            if (first == 0) first = x;
            last = x;
        }
    int found = leftBrighter ? last : first;
    // The side beyond the edge must be mostly flat; else the edge is a pattern on the board and
    // the strong edge at the other end is the board's own.
    int flatCount = 0;
    if (leftBrighter) {
        for (int x = found + 1; x < n; ++x) flatCount += E[std::size_t(x)] < flat;
        if (flatCount < n / 32) found = first;
    } else {
        for (int x = 0; x < found; ++x) flatCount += E[std::size_t(x)] < flat;
        if (flatCount < n / 32) found = last;
    }
    out.found = found;

    const double mean = std::accumulate(E.begin(), E.end(), 0.0) / n;
    double spread = 1;
    for (double e : E) spread += std::fabs(mean - e);
    const double s = spread / n / h;
    out.quality = int(100 - 100 * s);
    return out;
}

} // namespace q7n::measure

namespace {

using q7n::measure::CornerEdge;

// Frees a work world on every path.
struct CornerWorkWorld {
    GWorldPtr w = nullptr;
    CornerWorkWorld() = default;
    CornerWorkWorld(const CornerWorkWorld&) = delete;
    CornerWorkWorld& operator=(const CornerWorkWorld&) = delete;
    ~CornerWorkWorld() {
        if (w) MyDisposeGWorld(w);
    }
};

// The search axis from bytes 78 and 79, or the rectangle's shape when both are 0.
bool cornerAxisVertical(OBJ** obj, const Rect& r) {
    const UInt8 h = q7n::obj::get<UInt8>(obj, kObjCornerAxisH);
    const UInt8 v = q7n::obj::get<UInt8>(obj, kObjCornerAxisV);
    if (h == 0 && v == 0) return (r.bottom - r.top) > (r.right - r.left);
    return v > h;
}

// The brightness of one pixel: red + green + blue at its own depth.
inline long cornerPixelSum(const UInt8* p, int bytesPerPixel) {
    if (bytesPerPixel == 4) return long(p[1]) + p[2] + p[3];
    const UInt16 v = load16(p);
    return long((v >> 10) & 31) + ((v >> 5) & 31) + (v & 31);
}

// Column sums of the area's rows, one per column, into out (sized to the area's width).
template <class T> void cornerColumnSums(const q7n::px::PixelArea& a, std::vector<T>& out) {
    const int n = a.width(), bpp = a.bytesPerPixel();
    out.assign(std::size_t(n), T(0));
    std::vector<long> row(std::size_t(n), 0);
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        const UInt8* p = a.at(a.r.left, v);
        if (bpp == 4) {
            for (int x = 0; x < n; ++x, p += 4) row[std::size_t(x)] += long(p[1]) + p[2] + p[3];
        } else {
            for (int x = 0; x < n; ++x, p += 2) row[std::size_t(x)] += cornerPixelSum(p, 2);
        }
    }
    for (int x = 0; x < n; ++x) out[std::size_t(x)] = T(row[std::size_t(x)]);
}

void cornerFailure(short list, short index) {
    const bool tower = GetVelkoraInlineType() != 0 && Analysis == 0;
    if (tower) signTower(true);
    ErrorX(getPStrings(list, index));
    if (tower) signTower(false);
}

// The analysis display: the edge profile over the object's place in the board image, the strong
// and flat levels, and the found edge; shown on the main window for half a second.
void showCornerAnalysis(OBJ** obj, const std::vector<double>& E, int height, int found, bool vertical) {
    if (!gWorld || E.empty()) return;
    q7n::px::PixelArea a;
    Rect view = (**obj).viewRect;
    InsetRect(&view, 1, 1);
    if (!q7n::px::areaOf(GetGWorldPixMap(gWorld), view, a) || a.empty()) return;
    const int n = int(E.size());
    const int along = vertical ? a.height() : a.width();
    const int across = vertical ? a.width() : a.height();
    if (along <= 0 || across <= 0) return;
    auto plot = [&](int i, int level, UInt32 colour) {
        // i along the search axis, level 0 .. across - 1 from the area's far side.
        const int h = vertical ? a.r.left + level : a.r.left + i;
        const int v = vertical ? a.r.top + i : a.r.bottom - 1 - level;
        if (h < a.r.left || h >= a.r.right || v < a.r.top || v >= a.r.bottom) return;
        a.set(h, v, colour);
    };
    const UInt32 yellow = a.pb.depth == 16 ? 0x7FE0u : 0xFFFFFF00u;
    const UInt32 red = a.pb.depth == 16 ? 0x7C00u : 0xFFFF0000u;
    const UInt32 orange = a.pb.depth == 16 ? 0x7E00u : 0xFFFF8000u;
    const UInt32 green = a.pb.depth == 16 ? 0x03E0u : 0xFF00FF00u;
    auto levelOf = [&](double e) { return int(e * (across - 1) / std::max(height, 1)); };
    for (int i = 0; i < along; ++i) {
        plot(i, levelOf(height / 2.0), found ? yellow : red);
        plot(i, levelOf(height / 12.0), found ? red : orange);
    }
    for (int i = 0; i < along; ++i) {
        const int x = std::min(n - 1, i * n / along);
        const int level = levelOf(E[std::size_t(x)]);
        // A pen of 2 x 2.
        for (int d = 0; d < 2; ++d) {
            plot(i, level + d, green);
            plot(std::min(i + 1, along - 1), level + d, green);
        }
    }
    if (found) {
        const int at = found * along / n;
        for (int l = 0; l < across; ++l) plot(at, l, red);
    }
    gWorld2gMainWin(nullptr);
    q7n::time::sleepTicks(30);
}

} // namespace

long RazuRuv_By_edge(OBJ** obj, GWorldPtr world, Rect rect, unsigned char* result, unsigned char* vertical) {
    unsigned char resultFlag = 0, verticalFlag = 0;
    auto answer = [&](long offset) {
        if (result) *result = resultFlag;
        if (vertical) *vertical = verticalFlag;
        return offset;
    };
    if (!obj || !*obj || !world) return answer(0);
    q7n::obj::set<SInt16>(obj, kObjCornerFound, 0);
    (**obj).score = 0;

    PixMapHandle source = GetGWorldPixMap(world);
    q7n::px::PixelArea src;
    if (!q7n::px::areaOf(source, rect, src) || src.empty()) {
        cornerFailure(q7n::measure::kCornerSmallList, q7n::measure::kCornerSmallItem);
        return answer(0);
    }
    const Rect r = src.r;
    const bool turned = cornerAxisVertical(obj, r);
    verticalFlag = turned ? 1 : 0;
    // The columns of the work world run along the search axis: a vertical search turns the area a
    // quarter counter-clockwise, so that its rows become columns from left to right.
    const short w = short(r.right - r.left), h = short(r.bottom - r.top);
    const Rect workBounds = turned ? Rect{0, 0, w, h} : Rect{0, 0, h, w};
    Rect inset = workBounds;
    InsetRect(&inset, 1, 1);
    if (inset.right - inset.left < q7n::measure::kCornerMinColumns ||
        inset.bottom - inset.top < q7n::measure::kCornerMinRows) {
        cornerFailure(q7n::measure::kCornerSmallList, q7n::measure::kCornerSmallItem);
        return answer(0);
    }
    CornerWorkWorld work;
    if (MyNewGWorld(&work.w, short(src.depth()), &workBounds) != noErr || !work.w) return answer(0);
    PixMapHandle pm = GetGWorldPixMap(work.w);
    q7n::px::PixelArea dst;
    if (!q7n::px::mapOf(pm, dst)) return answer(0);
    if (turned) {
        turnCCW90Pix(source, pm, &r, &workBounds);
    } else {
        const std::size_t rowLen = std::size_t(w) * std::size_t(src.bytesPerPixel());
        for (int v = 0; v < h; ++v) std::memcpy(dst.at(0, v), src.at(r.left, r.top + v), rowLen);
    }

    q7n::px::PixelArea area;
    q7n::px::areaOf(pm, inset, area);
    std::vector<long> I;
    cornerColumnSums(area, I);
    Edge(pm, &workBounds);
    std::vector<double> E;
    cornerColumnSums(area, E);
    const int rows = area.height();

    CornerEdge edge = q7n::measure::analyseCornerProfiles(I, E, rows);
    if (edge.failure != CornerEdge::kNone) {
        cornerFailure(q7n::measure::kCornerFlatList, q7n::measure::kCornerFlatItem);
        (**obj).score = 0;
        return answer(0);
    }
    (**obj).score = edge.quality;

    long offset = 0;
    if (edge.found != 0) {
        const Rect tv = ::tvRect;
        if (turned) {
            offset = (tv.top + tv.bottom) / 2 - (edge.found + r.top);
            q7n::obj::setMeasureOffset(obj, {0, int(offset)});
        } else {
            offset = (tv.left + tv.right) / 2 - (edge.found + r.left + 1);
            q7n::obj::setMeasureOffset(obj, {int(offset), 0});
        }
        resultFlag = 1;
    }
    if (Analysis != 0) showCornerAnalysis(obj, E, rows, edge.found, turned);
    return answer(offset);
}

short CheckRazuRuv(OBJ** obj, WindowRef window, GWorldPtr world) {
    if (!obj || !*obj || (**obj).kind != kKindKADO) return 1;
    const unsigned char zoom = ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
    if (q7n::camera::getNowDZoom2() != zoom) q7n::camera::DZoom2(zoom);
    const UInt8 light = q7n::obj::get<UInt8>(obj, kObjKindOfWorld);
    // A new light needs a few frames to settle before the picture counts.
    SwitchWorld(light);
    if (light != 0) capture(3);
    if (!q7n::camera::moveAndCaptre(window, world, LongPoint{(**obj).moveX, (**obj).moveY})) return 0;
    capture(2);
    doSGIdleIdle();
    const Boolean judged = q7n::inspection::judgeHooks().checkObjOneInWorld(window, world, obj);
    SwitchWorld(0);
    if (light != 0) capture(3);
    if (!judged) {
        q7n::ui::activePauseButton();
        return 0;
    }
    return 1;
}

void MenuRazuRuv(OBJ** obj) {
    if (!obj || !*obj) return;
    if (gHasDOAL == 0) {
        doNote(q7n::measure::kCornerNoDoalList, q7n::measure::kCornerNoDoalItem);
        return;
    }
    std::string items = q7n::measure::kCornerLightingItems;
    char text[64];
    if (gRazuRuvOffsetY != 0) {
        std::snprintf(text, sizeof text, ";-;Offset Y:%.3fmm", double(gRazuRuvOffsetY) / 100.0);
        items += text;
    } else if (gRazuRuvOffsetX != 0) {
        std::snprintf(text, sizeof text, ";-;Offset X:%.3fmm", double(gRazuRuvOffsetX) / 100.0);
        items += text;
    }
    Str255 pascal{};
    pascal[0] = UInt8(std::min<std::size_t>(items.size(), 255));
    std::memcpy(pascal + 1, items.data(), pascal[0]);
    const UInt8 light = q7n::obj::get<UInt8>(obj, kObjKindOfWorld);
    short current = 1;
    for (short k = 0; k < 4; ++k)
        if (q7n::measure::kCornerLightingKinds[k] == light) current = short(k + 1);
    Point mouse{};
    GetMouse(&mouse);
    mouse.h = short(mouse.h + 8);
    const short chosen = doPopUpMenuCheck(mouse, pascal, current);
    if (chosen >= 1 && chosen <= 4)
        q7n::obj::set<UInt8>(obj, kObjKindOfWorld, q7n::measure::kCornerLightingKinds[chosen - 1]);
}

short BookingRazuRuv(OBJ** obj) {
    if (!obj || !*obj || (**obj).kind != kKindKADO) return 1;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if (o == obj || (**o).kind != kKindKADO || q7n::obj::isHidden(o)) continue;
        Str255 text{};
        GetPStringsByKey(q7n::measure::kCornerExistsKey, text);
        ErrorX(text);
        return 0;
    }
    return 1;
}

void Razuruv_ClearOffset() {
    gRazuRuvOffsetX = 0;
    gRazuRuvOffsetY = 0;
}
