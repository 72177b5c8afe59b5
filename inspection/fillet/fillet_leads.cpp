#include "inspection/fillet/fillet_leads.h"

#include <algorithm>
#include <cstdlib>
#include <deque>

#include "imaging/pixels/live_view.h"
#include "inspection/fillet/fillet_hooks.h"
#include "inspection/fillet/fillet_judge.h"
#include "inspection/judge/dispatch.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_judge_fields.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/stamps/pack_judge.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/marks.h"
#include "platform/qd/pictures.h"
#include "platform/system/stopwatch.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "ui/services/board_view_services.h"
#include "ui/services/chip_services.h"
#include "ui/services/inspection_run_services.h"

namespace {

namespace jf = q7n::obj::judge;

constexpr UInt32 kFlagNG = 1u << 3;
constexpr UInt32 kFlagAskInclusion = 1u << 7;
constexpr UInt32 kFlagZoomed = 1u << 20;
constexpr UInt32 kFlagIncluded = 1u << 27;
constexpr UInt32 kFlagInclusionDone = 1u << 28;
constexpr UInt8 kRunFlagNoFrame = 0x1;
constexpr SInt16 kPointGood = 8;
constexpr SInt16 kPointNG = 4;
constexpr SInt16 kLeadNG = 19;
constexpr SInt16 kLeadGapNGBit = 8;

short width(const Rect& r) {
    return short(r.right - r.left);
}
short height(const Rect& r) {
    return short(r.bottom - r.top);
}
bool meets(const Rect& a, const Rect& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}
bool emptyRect(const Rect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}
Rect boundsOf(GWorldPtr w) {
    PixMapHandle pm = GetGWorldPixMap(w);
    return pm ? (**pm).bounds : Rect{0, 0, 0, 0};
}

bool coveringKind(SInt16 kind) {
    return (kind >= kKindRECT && kind <= kKindPOLY) || kind == kKindPACK || kind == kKindHISTs;
}

void setNoFrame(OBJ** o, bool on) {
    UInt8 flags = q7n::obj::get<UInt8>(o, jf::kRunFlags);
    flags = on ? UInt8(flags | kRunFlagNoFrame) : UInt8(flags & ~kRunFlagNoFrame);
    q7n::obj::set<UInt8>(o, jf::kRunFlags, flags);
}

// The covering object's geometry while it visits the leads.
struct SavedGeometry {
    Rect rect, rect2;
    RgnHandle mask = nullptr;
    Handle poly = nullptr;

    explicit SavedGeometry(OBJ** c) : rect((**c).rect), rect2((**c).rect2) {
        if (RgnHandle m = q7n::obj::maskRgn(c)) {
            mask = NewRgn();
            CopyRgn(m, mask);
        }
        if (PolyHandle p = q7n::obj::poly(c)) {
            poly = reinterpret_cast<Handle>(p);
            if (HandToHand(&poly) != noErr) poly = nullptr;
        }
    }
    ~SavedGeometry() {
        if (mask) DisposeRgn(mask);
        if (poly) DisposeHandle(poly);
    }
    SavedGeometry(const SavedGeometry&) = delete;
    SavedGeometry& operator=(const SavedGeometry&) = delete;

    void restore(OBJ** c) const {
        (**c).rect = rect;
        (**c).rect2 = rect2;
        if (RgnHandle m = q7n::obj::maskRgn(c); m && mask) CopyRgn(mask, m);
        if (PolyHandle p = q7n::obj::poly(c); p && poly) {
            const Size n = GetHandleSize(poly);
            SetHandleSize(reinterpret_cast<Handle>(p), n);
            BlockMoveData(*poly, *reinterpret_cast<Handle>(p), n);
        }
    }
};

// C placed on lead L: centred on it, kept inside the world, and only along the lead-gap object's
// longer side (a tall lead-gap object moves C vertically, a wide one horizontally).
Rect placeOnLead(const Rect& own, const Rect& lead, const Rect& gapRect, const Rect& bounds) {
    Rect r = own;
    centerRectRect(&lead, &r);
    putInRectInRect(&bounds, &r);
    if (height(gapRect) > width(gapRect)) {
        r.left = own.left;
        r.right = own.right;
    } else {
        r.top = own.top;
        r.bottom = own.bottom;
    }
    return r;
}

Boolean judgeCovering(WindowRef window, GWorldPtr world, OBJ** c) {
    if ((**c).flags & kObjFlagFillet)
        return q7n::inspection::fillet::filletHooks().checkObjOneFillet(window, world, c);
    (**c).flags &= ~kFlagNG;
    (**c).inspected = 0;
    return q7n::inspection::judgeHooks().checkObjOne(window, world, c);
}

} // namespace

OBJ** CheckIncudeFilletRect(OBJ** gap, OBJ*** pack) {
    if (pack) *pack = nullptr;
    if (!gap || (**gap).gainSet != 0) return nullptr;
    const Rect g = (**gap).rect;
    const UInt32 zoom = (**gap).flags & kFlagZoomed;
    PolyHandle gapPoly = q7n::obj::poly(gap);
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if (o == gap || (**o).moveX != (**gap).moveX || (**o).moveY != (**gap).moveY) continue;
        if (!coveringKind((**o).kind) || q7n::obj::isHidden(o) || ((**o).flags & kFlagZoomed) != zoom)
            continue;
        const Rect r = (**o).rect;
        if (width(r) > width(g) || height(r) > height(g) || !meets(r, g)) continue;
        if (gapPoly && !RectInPoly(&r, gapPoly)) continue;
        (**o).flags |= kFlagIncluded;
        return o;
    }
    return nullptr;
}

Boolean CheckIncudeFilletObj(WindowRef window, GWorldPtr world, OBJ** gap) {
    if (!gap || (**gap).gainSet != 0) return true;
    OBJ** pack = nullptr;
    OBJ** c = CheckIncudeFilletRect(gap, &pack);
    if (!c) return true;
    GWorldPtr judged =
        ((**c).flags & kObjFlagFillet) ? q7n::services::boardViewServices().GetRedWorldPtr(c) : world;
    if (!judged) return false;

    if ((**c).picNum <= 0) {
        const Boolean learnt = q7n::services::boardViewServices().addObjPicture(judged, c, false);
        if (learnt) (**c).inspected = 1;
        (**c).inspectTime = SInt32(stop_timer());
        if (q7n::services::inspectionRunServices().inspectBreak()) return false;
        return learnt;
    }

    const std::vector<Rect> leads = q7n::services::chipServices().leadRects();
    const Rect bounds = boundsOf(judged);
    Boolean answer = true;
    long timeSum = 0;
    int ngLeads = 0;
    {
        const SavedGeometry saved(c);
        for (const Rect& lead : leads) {
            if (emptyRect(lead)) continue;
            const Rect placed = placeOnLead(saved.rect, lead, (**gap).rect, bounds);
            (**c).rect = placed;
            if (RgnHandle m = q7n::obj::maskRgn(c)) MapRgn(m, &saved.rect, &placed);
            if (PolyHandle p = q7n::obj::poly(c)) myMapPoly(p, &saved.rect, &placed);
            LegShortInfo record;
            record.type = kPointGood;
            record.rect = placed;
            record.obj = c;
            setNoFrame(c, true);
            answer = judgeCovering(window, judged, c);
            setNoFrame(c, false);
            timeSum += (**c).inspectTime;
            saved.restore(c);
            if (!answer) break;
            if ((**c).flags & kFlagNG) {
                record.type = kPointNG;
                ++ngLeads;
            }
            if (!q7n::services::chipServices().addShortPoint(gap, record)) {
                answer = false;
                break;
            }
        }
    }
    long counted = 0;
    for (const Rect& lead : leads) counted += emptyRect(lead) ? 0 : 1;
    (**c).flags &= ~kFlagNG;
    (**c).inspected = 1;
    (**c).ngCode = 0;
    (**c).inspectTime = SInt32(counted > 0 ? timeSum / counted : timeSum);
    disposeErrPic(c);
    if ((**c).kind == kKindPACK) {
        SInt32 value = 1;
        SymObject(c, kSymGainPass, &value);
    }
    if (ngLeads > 0) {
        (**gap).ngCode = SInt16(((**gap).flags & kFlagNG) ? kLeadNG + kLeadGapNGBit : kLeadNG);
        (**gap).flags |= kFlagNG;
        (**c).flags |= kFlagNG;
    } else if ((**gap).flags & kFlagNG) {
        (**c).flags |= kFlagNG;
    }
    (**gap).flags |= kFlagInclusionDone;
    return answer;
}

long ICLeadInFilletAdjust() {
    auto& view = q7n::services::boardViewServices();
    view.ClearObjRefcon();
    if (!gVDWorld) return 0;
    const Rect live = boundsOf(gVDWorld);
    const long w = view.pixelToRealZoom(width(live), 0);
    const long h = view.pixelToRealZoom(height(live), 0);
    long moved = 0;
    for (OBJ** gap = getHeadObj(); gap; gap = q7n::obj::next(gap)) {
        if ((**gap).kind != kKindICGAP || !((**gap).flags & kFlagAskInclusion) ||
            ((**gap).flags & kFlagInclusionDone))
            continue;
        const long x = (**gap).moveX, y = (**gap).moveY;
        const UInt32 zoom = (**gap).flags & kFlagZoomed;
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
            if (o == gap || (**o).kind == kKindICGAP || (**o).refCon == -1) continue;
            if ((**o).moveX == x && (**o).moveY == y) continue;
            if (std::labs((**o).moveX - x) > w || std::labs((**o).moveY - y) > h) continue;
            if (((**o).flags & kFlagZoomed) != zoom) continue;
            const long dh = view.realToPixelZoom(x - (**o).moveX, zoom ? 1 : 0);
            const long dv = view.realToPixelZoom(y - (**o).moveY, zoom ? 1 : 0);
            Rect r = (**o).rect;
            OffsetRect(&r, short(dh), short(dv));
            if (!meets(r, (**gap).rect)) continue;
            view.OffsetObj(o, dh, dv);
            view.SetMovePoint(o, x, y);
            (**o).refCon = -1;
            ++moved;
            break;
        }
    }
    return moved;
}

std::vector<Rect> maskParts(RgnHandle mask, const Rect& frame) {
    std::vector<Rect> parts;
    if (!mask || emptyRect(frame)) return parts;
    const int w = width(frame), h = height(frame);
    std::vector<UInt8> state(std::size_t(w) * std::size_t(h), 0); // 0 outside, 1 inside, 2 taken
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (PtInRgn(Point{short(frame.top + y), short(frame.left + x)}, mask))
                state[std::size_t(y * w + x)] = 1;
    std::deque<std::pair<int, int>> queue;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (state[std::size_t(y * w + x)] != 1) continue;
            Rect part{short(frame.top + y), short(frame.left + x), short(frame.top + y + 1),
                      short(frame.left + x + 1)};
            state[std::size_t(y * w + x)] = 2;
            queue.emplace_back(x, y);
            while (!queue.empty()) {
                const auto [px, py] = queue.front();
                queue.pop_front();
                part.top = std::min(part.top, short(frame.top + py));
                part.bottom = std::max(part.bottom, short(frame.top + py + 1));
                part.left = std::min(part.left, short(frame.left + px));
                part.right = std::max(part.right, short(frame.left + px + 1));
                const int nx[4] = {px - 1, px + 1, px, px};
                const int ny[4] = {py, py, py - 1, py + 1};
                for (int k = 0; k < 4; ++k) {
                    if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
                    UInt8& s = state[std::size_t(ny[k] * w + nx[k])];
                    if (s != 1) continue;
                    s = 2;
                    queue.emplace_back(nx[k], ny[k]);
                }
            }
            parts.push_back(part);
        }
    return parts;
}

Boolean MaskObjToEachFrame(WindowRef window, GWorldPtr world, OBJ** obj) {
    if (!obj) return false;
    const Rect frame = (**obj).rect;
    GWorldPtr drawn = nullptr;
    if (NewGWorld(&drawn, 32, &frame, nullptr, nullptr, 0) != noErr || !drawn) {
        if (drawn) DisposeGWorld(drawn);
        return false;
    }
    const std::vector<Rect> parts = maskParts(q7n::obj::maskRgn(obj), frame);
    bool anyNG = false;
    Boolean answer = true;
    for (const Rect& part : parts) {
        OBJ** copy = newDefaultObj(kObjBaseSize);
        if (!copy || !copyObj(obj, copy)) {
            if (copy) EraseObj(copy);
            answer = false;
            break;
        }
        disposePicHandle(copy);
        disposeMaskHandle(copy);
        (**copy).kind = kKindRECT;
        (**copy).rect = part;
        (**copy).next = (**copy).prev = 0;
        for (int i = 0; i < (**obj).picNum; ++i) {
            PicHandle pic = q7n::obj::picSlot(obj, i);
            if (!pic) continue;
            CGrafPtr savedPort = nullptr;
            GDHandle savedDevice = nullptr;
            GetGWorld(&savedPort, &savedDevice);
            SetGWorld(drawn, nullptr);
            DrawPicture(pic, &frame);
            SetGWorld(savedPort, savedDevice);
            if (PicHandle cut = getWorldPicture(drawn, part)) addPic(copy, cut);
        }
        answer = q7n::inspection::fillet::filletHooks().checkObjOneFillet(window, world, copy);
        if ((**copy).flags & kFlagNG) anyNG = true;
        EraseObj(copy);
        if (!answer) break;
    }
    DisposeGWorld(drawn);
    (**obj).inspected = 1;
    (**obj).flags &= ~kFlagNG;
    (**obj).ngCode = 0;
    if (anyNG) {
        (**obj).flags |= kFlagNG;
        (**obj).ngCode = kLeadNG;
        q7n::inspection::fillet::filletHooks().registErrorPic(obj, world);
    }
    return true;
}
