// Histogram stamps on the board: the object number, the sampling switch, the frame record's
// turning and fitting, the board drawing, the set-all commands, the jumps and the NG samples.
//
// Every walk over histogram stamps takes the plain kind-16 objects of a list and the kind-16
// children of its packs, except packs whose option byte keeps their children out of these walks.
#include "checks/learndiff/hist_board.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "checks/learndiff/hist_object.h"
#include "checks/learndiff/hist_sample_pool.h"
#include "files/variation_menu.h"
#include "imaging/pixels/pixels.h"
#include "imaging/quartz/quartz_drawing.h"
#include "imaging/tasks/world_copies.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/view_placing.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/pix_turns.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"

Q7N_HOOK_BAG(q7n::learndiff::HistBoardHooks)

UInt8 q7n::learndiff::gHistSampling = 0;
long q7n::learndiff::gHistSamplingCount = 0;

namespace q7n::learndiff {

HistBoardHooks& histBoardHooks() {
    return hooks::Hooks<HistBoardHooks>::get();
}

namespace {

// The pack-option byte's bit that keeps a pack's children out of the histogram walks (the same
// bit keeps their image caches).
constexpr UInt8 kPackChildrenSkipped = kObjPackChildrenKeepCaches;
// Flag bit 21 on an object: the target of a sample jump, shown in the zoomed camera view.
constexpr UInt32 kObjFlagHistJumpTarget = kObjFlagPackGeometryMark;
// The board sides and the stamps.
constexpr std::initializer_list<long> kAllLists = {0, 1, 2};
// Stage travel up to which a sample's stored position can be driven to.
constexpr SInt32 kMaxJumpTravel = 131070;
// The NG-sample mark: bit 0 of the last reserved byte of a version-2 picture header.
constexpr std::size_t kPicVersionOp = 10, kPicHeaderOp = 14, kPicHeaderVersion = 16, kPicSampleByte = 39;

bool walksChildren(OBJ** pack) {
    return (**pack).kind == kKindPACK &&
           (obj::get<UInt8>(pack, kObjPackCacheFlags) & kPackChildrenSkipped) == 0;
}

// visit(object, pack) for each object of the list and each child of its walked packs (pack null
// for a plain object); stops when visit answers false.
template <class Visit> bool walkList(long side, Visit visit) {
    for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) {
        if (walksChildren(o)) {
            SymbolObjUni** rec = pack::record(o);
            for (long i = 0; rec && i < pack::packEntries(rec); ++i) {
                OBJ** child = pack::instance(rec, i);
                if (child && !visit(child, o)) return false;
            }
        } else if (!visit(o, static_cast<OBJ**>(nullptr))) {
            return false;
        }
    }
    return true;
}

} // namespace

bool walkHistList(long side, const std::function<bool(OBJ** obj, OBJ** pack)>& visit) {
    return walkList(side, visit);
}

namespace {

template <class Visit> void forEachHistStamp(Visit visit) {
    for (long side : kAllLists)
        walkList(side, [&](OBJ** o, OBJ**) {
            if ((**o).kind == kKindHISTs) visit(o);
            return true;
        });
}

short quarterTurn(OBJ** obj) {
    return rollFlag2Angle((**obj).rollFlag);
}

UInt16 picWord(const UInt8* p) {
    return UInt16((p[0] << 8) | p[1]);
}

// The picture's header bytes when it is a version-2 picture with an extended header.
UInt8* version2Header(PicHandle pic) {
    if (!pic || !*pic) return nullptr;
    if (GetHandleSize(reinterpret_cast<Handle>(pic)) <= Size(kPicSampleByte)) return nullptr;
    UInt8* b = reinterpret_cast<UInt8*>(*pic);
    if (picWord(b + kPicVersionOp) != 0x0011 || picWord(b + kPicVersionOp + 2) != 0x02FF) return nullptr;
    if (picWord(b + kPicHeaderOp) != 0x0C00) return nullptr;
    const SInt16 version = SInt16(picWord(b + kPicHeaderVersion));
    return (version == -1 || version == -2) ? b : nullptr;
}

void markNGSample(PicHandle pic) {
    if (UInt8* b = version2Header(pic)) b[kPicSampleByte] |= 1;
}

Rect portRect(GWorldPtr world) {
    Rect r{};
    if (world) GetPortBounds(world, &r);
    return r;
}

int rectWidth(const Rect& r) {
    return r.right - r.left;
}
int rectHeight(const Rect& r) {
    return r.bottom - r.top;
}

// A float rectangle's 16-bit bounds: its truncated minimum and maximum.
Rect truncatedBounds(const HistFloatRect& f) {
    return Rect{SInt16(std::trunc(f.top)), SInt16(std::trunc(f.left)), SInt16(std::trunc(f.top + f.height)),
                SInt16(std::trunc(f.left + f.width))};
}

// The bounding rectangle of f turned about (0, 0) counter-clockwise on the screen (y grows
// downwards) by the angle, the sense in which the mask turns.
HistFloatRect turnedBounds(const HistFloatRect& f, double degrees) {
    const double a = degrees * M_PI / 180.0;
    double c = std::cos(a), s = std::sin(a);
    // Quarter turns stay exact.
    if (std::fmod(degrees, 90.0) == 0) {
        c = std::round(c);
        s = std::round(s);
    }
    const double xs[2] = {f.left, double(f.left) + f.width}, ys[2] = {f.top, double(f.top) + f.height};
    double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
    for (double x : xs)
        for (double y : ys) {
            const double tx = x * c + y * s, ty = -x * s + y * c;
            x0 = std::min(x0, tx);
            x1 = std::max(x1, tx);
            y0 = std::min(y0, ty);
            y1 = std::max(y1, ty);
        }
    return HistFloatRect{float(x0), float(y0), float(x1 - x0), float(y1 - y0)};
}

struct Pixels32 {
    UInt8* base = nullptr;
    long rowBytes = 0;
    UInt8* at(int x, int y) const { return base + long(y) * rowBytes + long(x) * 4; }
};

Pixels32 pixelsOf(GWorldPtr world) {
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm) return {};
    return Pixels32{reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)), long(GetPixRowBytes(pm))};
}

GWorldPtr newWorld32(int w, int h) {
    GWorldPtr world = nullptr;
    const Rect r{0, 0, SInt16(h), SInt16(w)};
    if (w <= 0 || h <= 0 || NewGWorld(&world, 32, &r, nullptr, nullptr, 0) != 0) return nullptr;
    return world;
}

} // namespace

// ---- Object number ----

std::uint64_t HistObjNumOf(const Rect& rect, SInt32 x, SInt32 y) {
    // Signed sums as the number was always made: a sum that overflows its field spills into the
    // next one, and every user of the number makes it the same way.
    const std::int64_t rows = std::int64_t(rect.top & 0x3FFF) + (rect.bottom - rect.top);
    const std::int64_t cols = std::int64_t(rect.left & 0x3FFF) + (rect.right - rect.left);
    return std::uint64_t(rows) | (std::uint64_t(cols) << 15) | (std::uint64_t(y & 0x1FFFF) << 30) |
           (std::uint64_t(std::uint32_t(x)) << 47);
}

std::uint64_t HistObjNum(OBJ** obj) {
    if (!obj || !*obj) return 0;
    return HistObjNumOf((**obj).rect, (**obj).moveX, (**obj).moveY);
}

void HistObjNumPosition(std::uint64_t objNum, long* x, long* y) {
    if (x) *x = long(objNum >> 47);
    if (y) *y = long((objNum >> 30) & 0x1FFFF);
}

// ---- Sampling switch ----

UInt8 IsHistSampling() {
    return gHistSampling;
}

void SetHistSampling(UInt8 on) {
    gHistSampling = on;
    gHistSamplingCount = 0;
}

// ---- Frame records ----

GWorldPtr TurnHistDeMask(GWorldPtr mask, short angle) {
    if (!mask) return nullptr;
    // Any other angle leaves the image as it is: the world itself serves as its unturned copy.
    if (angle != 90 && angle != 180 && angle != 270) return mask;
    // Whole 32-bit values move to their places turned counter-clockwise, the sense of the bounds.
    GWorldPtr turned = doRollWorld(mask, angle);
    if (!turned) DisposeGWorld(mask);
    return turned;
}

void CopyHistMaskWorld(GWorldPtr source, GWorldPtr target) {
    if (!source || !target) return;
    const Rect s = portRect(source), t = portRect(target);
    const long sh = rectHeight(s), sw = rectWidth(s), th = rectHeight(t), tw = rectWidth(t);
    if (sh <= 0 || sw <= 0 || th <= 0 || tw <= 0) return;
    const long H = std::max(sh, th), W = std::max(sw, tw);
    const Pixels32 src = pixelsOf(source), dst = pixelsOf(target);
    if (!src.base || !dst.base) return;
    // Both worlds are addressed from their own top-left pixel.
    for (long i = 0; i < H; ++i)
        for (long j = 0; j < W; ++j)
            std::memcpy(dst.at(int(j * tw / W), int(i * th / H)), src.at(int(j * sw / W), int(i * sh / H)),
                        4);
}

namespace {

// Replaces the record's mask by the world's pixels; false (the old mask kept) when that fails.
bool replaceMask(HistFrames* frames, GWorldPtr world) {
    if (!world) return false;
    HistFrames probe{};
    if (!setHistMaskFromWorld(&probe, world)) return false;
    freeHistMask(&probe);
    freeHistMask(frames);
    return setHistMaskFromWorld(frames, world);
}

} // namespace

void TurnHistFrames(HistFrames* frames, float angle) {
    if (!frames || angle == 0) return;
    for (SInt32 k = 0; k < std::min<SInt32>(frames->count, hist::kSlots); ++k) {
        HistFrameEntry& e = frames->frames[k];
        e.boundsF = turnedBounds(e.boundsF, angle);
        e.bounds = truncatedBounds(e.boundsF);
    }
    const vImage_Buffer view = histMaskView(frames);
    if (!view.data) return;
    const int turn = int(std::lround(angle < 0 ? angle + 360 : angle));
    // Angles other than quarter turns leave the mask as it is.
    if (float(turn) != (angle < 0 ? angle + 360 : angle) || (turn != 90 && turn != 180 && turn != 270))
        return;
    GWorldPtr world = vImage2GWorld(&view);
    // The mask world is freed by the turn, also when it fails.
    GWorldPtr turned = TurnHistDeMask(world, short(turn));
    if (!turned) return;
    replaceMask(frames, turned);
    DisposeGWorld(turned);
}

void TurnHistDeFrame(OBJ** obj, float angle) {
    if (!obj || angle == 0) return;
    TurnHistFrames(histFramesOf(histAttachmentOf(obj)), angle);
}

void ReMappingHistDeFrame(OBJ** obj) {
    if (!obj) return;
    HistFrames* frames = histFramesOf(histAttachmentOf(obj));
    if (!frames) return;
    const vImage_Buffer view = histMaskView(frames);
    if (!view.data) return;
    const Rect r = (**obj).rect;
    const long ow = long(view.width), oh = long(view.height), nw = rectWidth(r), nh = rectHeight(r);
    if (ow == nw && oh == nh) return;
    if (nw <= 0 || nh <= 0) return;
    // Both rectangles centred on the origin as the record's bounds are.
    const float fx = -float(ow / 2), fy = -float(oh / 2), tx = -float(nw / 2), ty = -float(nh / 2);
    const float sx = float(nw) / float(ow), sy = float(nh) / float(oh);
    for (SInt32 k = 0; k < std::min<SInt32>(frames->count, hist::kSlots); ++k) {
        HistFrameEntry& e = frames->frames[k];
        e.boundsF = HistFloatRect{(e.boundsF.left - fx) * sx + tx, (e.boundsF.top - fy) * sy + ty,
                                  e.boundsF.width * sx, e.boundsF.height * sy};
        e.bounds = truncatedBounds(e.boundsF);
    }
    GWorldPtr source = vImage2GWorld(&view);
    GWorldPtr target = newWorld32(int(nw), int(nh));
    if (source && target) {
        CopyHistMaskWorld(source, target);
        replaceMask(frames, target);
    }
    if (source) DisposeGWorld(source);
    if (target) DisposeGWorld(target);
}

// ---- Drawing ----

namespace {

const HistFrames* drawnRecord(OBJ** obj, bool* found) {
    *found = false;
    if (UniObj** att = histAttachmentOf(obj)) {
        *found = true;
        return histFramesOf(att); // none yet: drawn as an empty record
    }
    if ((**obj).kind != kKindHISTs) return nullptr;
    // An NG object judged with its stamp's record keeps a copy in its point memory; anything of
    // another size is not a frame record.
    Handle copy = IdToHandle((**obj).pointMem);
    if (copy && *copy && GetHandleSize(copy) == Size(sizeof(HistFrames))) {
        *found = true;
        return reinterpret_cast<const HistFrames*>(*copy);
    }
    return nullptr;
}

bool isBlack(const RGBColor& c) {
    return c.red == 0 && c.green == 0 && c.blue == 0;
}

// A frame's float bounds (relative to the object rectangle's centre) in view coordinates around
// the view rectangle's centre (cx, cy), each edge taken to the nearest whole pixel.
Rect centredRect(float cx, float cy, float sx, float sy, const HistFloatRect& f) {
    return Rect{SInt16(std::lround(cy + f.top * sy)), SInt16(std::lround(cx + f.left * sx)),
                SInt16(std::lround(cy + (f.top + f.height) * sy)),
                SInt16(std::lround(cx + (f.left + f.width) * sx))};
}

} // namespace

std::vector<HistDrawShape> HistDeFramePlan(OBJ** obj, RGBColor foreColour, Rect viewRect, unsigned char mode,
                                           int angle, int h, int v) {
    std::vector<HistDrawShape> plan;
    if (!obj || !*obj) return plan;
    bool found = false;
    const HistFrames* record = drawnRecord(obj, &found);
    if (!found) return plan;

    const bool black = isBlack(foreColour);
    const float drawAngle = float(angle != 0 ? angle : (**obj).rollAngle);
    const UInt32 flags = (**obj).flags;
    const bool judged = (**obj).inspected != 0, ng = (flags & kObjFlagNG) != 0;
    bool allFrames = true, ngOnly = false;
    if (!black) {
        if (angle != 0) {
            plan.push_back(
                {HistDrawShape::Outline, viewRect, float(angle), float(h), float(v), foreColour, 1.0f});
        } else if ((**obj).rollAngle != 0) {
            plan.push_back({HistDrawShape::RectFrame, viewRect, 0, 0, 0, foreColour, 0.9f});
            plan.push_back(
                {HistDrawShape::Outline, viewRect, float((**obj).rollAngle), 0, 0, foreColour, 1.0f});
        } else {
            plan.push_back({HistDrawShape::Outline, viewRect, 0, 0, 0, foreColour, 1.0f});
        }
        allFrames = (flags & kObjFlagSelected) != 0;
        ngOnly = !allFrames && ng && judged;
    }
    if (mode != 1 || !record || (!allFrames && !ngOnly)) return plan;

    HistBoardHooks& hooks = histBoardHooks();
    const RGBColor okColour = hooks.getFrameColor(0), ngColour = hooks.getFrameColor(1);
    const Rect& r = (**obj).rect;
    const float sx = float(rectWidth(viewRect)) / float(std::max(1, rectWidth(r)));
    const float sy = float(rectHeight(viewRect)) / float(std::max(1, rectHeight(r)));
    const float vcx = float(viewRect.left) + float(rectWidth(viewRect)) / 2;
    const float vcy = float(viewRect.top) + float(rectHeight(viewRect)) / 2;
    for (SInt32 k = 0; k < std::min<SInt32>(record->count, hist::kSlots); ++k) {
        const HistFrameEntry& e = record->frames[k];
        RGBColor colour = foreColour;
        float opacity = 0.9f;
        if (judged) {
            opacity = 1.0f;
            if (e.status & 1) {
                if (!ng) continue;
                colour = ngColour;
            } else {
                if (ngOnly || black) continue;
                colour = okColour;
            }
        }
        const Rect fr = centredRect(vcx, vcy, sx, sy, e.boundsF);
        float ph = 0, pv = 0;
        if (drawAngle != 0) {
            ph = (vcx - (float(fr.left) + float(rectWidth(fr)) / 2)) + float(h);
            pv = (vcy - (float(fr.top) + float(rectHeight(fr)) / 2)) + float(v);
        }
        const HistDrawShape::Kind kind = e.toolKind == hist::kToolOval      ? HistDrawShape::Oval
                                         : e.toolKind == hist::kToolPolygon ? HistDrawShape::DashedRect
                                                                            : HistDrawShape::RectFrame;
        plan.push_back({kind, fr, drawAngle, ph, pv, colour, opacity});
        if (e.insetPercent != 0) {
            const float scale = float(100 - e.insetPercent) / 100.0f;
            const float cx = float(fr.left) + float(rectWidth(fr)) / 2,
                        cy = float(fr.top) + float(rectHeight(fr)) / 2;
            const float hw = float(rectWidth(fr)) * scale / 2, hh = float(rectHeight(fr)) * scale / 2;
            const Rect inner{SInt16(std::lround(cy - hh)), SInt16(std::lround(cx - hw)),
                             SInt16(std::lround(cy + hh)), SInt16(std::lround(cx + hw))};
            plan.push_back({kind, inner, drawAngle,
                            ph + (cx - (float(inner.left) + float(rectWidth(inner)) / 2)),
                            pv + (cy - (float(inner.top) + float(rectHeight(inner)) / 2)), colour, opacity});
        }
    }
    return plan;
}

void DrawHistDeFrame(OBJ** obj, CGrafPtr port, Rect viewRect, unsigned char mode, int angle, int h, int v) {
    if (!port) return;
    RGBColor fore{0, 0, 0};
    QD2QuartzParam param{};
    GetQD2QuartzParam(port, &param);
    fore = param.foreColor;
    const float pen = float(hooks::Hooks<model::PackHooks>::get().getFramePensize());
    for (const HistDrawShape& s : HistDeFramePlan(obj, fore, viewRect, mode, angle, h, v)) {
        const float r = float(s.colour.red) / 65535.0f, g = float(s.colour.green) / 65535.0f,
                    b = float(s.colour.blue) / 65535.0f;
        const Point offset{SInt16(std::lround(s.pivotV)), SInt16(std::lround(s.pivotH))};
        switch (s.kind) {
        case HistDrawShape::Outline:
            CGFrameRoundRect_Angle(port, 8, &s.bounds, r, g, b, s.opacity, pen, 0, s.angle, offset);
            break;
        case HistDrawShape::RectFrame:
        case HistDrawShape::DashedRect:
            CGFrameRect_Angle(port, &s.bounds, r, g, b, s.opacity, pen,
                              s.kind == HistDrawShape::DashedRect ? 1 : 0, s.angle, offset);
            break;
        case HistDrawShape::Oval: {
            const QDFloatRect f{float(s.bounds.top), float(s.bounds.left), float(s.bounds.bottom),
                                float(s.bounds.right)};
            CGFrameOval(port, f, r, g, b, s.opacity, pen, float(s.angle * M_PI / 180.0), 0, offset);
            break;
        }
        }
    }
}

// ---- Set on every histogram stamp ----

void HistSetAllBump(int steps) {
    forEachHistStamp([&](OBJ** o) { obj::set<SInt8>(o, kObjBump, SInt8(steps)); });
}

void HistSetAllFind(int margin) {
    forEachHistStamp([&](OBJ** o) {
        obj::set<SInt8>(o, kObjSeek, SInt8(margin));
        obj::set<UInt16>(o, kObjFindVH, 0);
    });
}

void HistSetAllSatu(int on) {
    forEachHistStamp([&](OBJ** o) { obj::set<SInt16>(o, kObjSaturation, SInt16(on)); });
}

// ---- Jumps ----

OBJ** VuzoDeJump2Obj(std::uint64_t objNum, short kind, OBJ*** child, unsigned char move) {
    if (child) *child = nullptr;
    OBJ** holder = nullptr;
    OBJ** match = nullptr;
    for (OBJ** o = getHeadObj(); o && !match; o = obj::next(o)) {
        if (walksChildren(o)) {
            SymbolObjUni** rec = pack::record(o);
            for (long i = 0; rec && i < pack::packEntries(rec) && !match; ++i) {
                OBJ** c = pack::instance(rec, i);
                if (c && (kind == 0 || (**c).kind == kind) && HistObjNum(c) == objNum) {
                    holder = o;
                    match = c;
                }
            }
        } else if ((**o).kind != kKindPACK && (kind == 0 || (**o).kind == kind) && HistObjNum(o) == objNum) {
            holder = match = o;
        }
    }
    HistBoardHooks& hooks = histBoardHooks();
    if (match) {
        if (move && !nowDoBadMarking) {
            hooks.abortOKNGScreen();
            Aptp(long((**holder).moveX), long((**holder).moveY));
            hooks::Hooks<files::VariationShellHooks>::get().selObj(holder);
            (**match).flags |= kObjFlagHistJumpTarget;
            ShowZoomObjFrame(match);
        }
        if (child && holder != match) *child = match;
        return holder;
    }
    if (move && prefs::read<SInt32>(kPrefStageTravelX) <= kMaxJumpTravel &&
        prefs::read<SInt32>(kPrefStageTravelY) <= kMaxJumpTravel && !nowDoBadMarking) {
        long x = 0, y = 0;
        HistObjNumPosition(objNum, &x, &y);
        hooks.abortOKNGScreen();
        Aptp(x, y);
    }
    return nullptr;
}

Boolean HistJump2Obj(std::uint64_t objNum, unsigned char move) {
    OBJ** child = nullptr;
    return VuzoDeJump2Obj(objNum, kKindHISTs, &child, move) != nullptr;
}

short Hist_zData(std::uint64_t objNum) {
    short stamp = 0;
    walkList(gSide, [&](OBJ** o, OBJ**) {
        if ((**o).kind != kKindHISTs || HistObjNum(o) != objNum) return true;
        stamp = (**o).stampNo;
        return false;
    });
    return stamp;
}

// ---- NG samples ----

bool isHistNGSamplePicture(PicHandle pic) {
    const UInt8* b = version2Header(pic);
    return b && (b[kPicSampleByte] & 1) != 0;
}

Boolean Hist_Add_NG_Image(OBJ** obj, GWorldPtr world) {
    if (!obj || !world) return false;
    const Rect r = portRect(world);
    if (rectWidth(r) <= 0 || rectHeight(r) <= 0) return false;
    GWorldPtr copy = nullptr;
    if (NewGWorld(&copy, 16, &r, nullptr, nullptr, 0) != 0 || !copy) return false;
    CopyGWorldWithRect(world, &r, copy, &r);
    // A sample holds the object's area turned upright by its quarter turn; the object's pictures
    // hold it as the object lies, so the sample turns back once.
    if (const short q = quarterTurn(obj); q != 0) {
        GWorldPtr turned = doRollWorld(copy, short(-q));
        if (!turned) {
            DisposeGWorld(copy);
            return false;
        }
        copy = turned;
    }
    PicHandle pic = getWorldPicture(copy, portRect(copy));
    DisposeGWorld(copy);
    if (!pic) return false;
    const short before = (**obj).picNum;
    OBJ** stamp = findStampObj((**obj).stampNo);
    const short stampBefore = stamp && stamp != obj ? (**stamp).picNum : -1;
    const Boolean added = addPic(obj, pic);
    if (!added) {
        KillPicture(pic);
        return false;
    }
    for (short i = before; i < std::min<short>((**obj).picNum, short(before + 2)); ++i)
        markNGSample(obj::picSlot(obj, i));
    // A stamp without pictures takes copies of its object's first ones: they are this NG sample
    // too, and unmarked the check would match the object against them.
    if (stampBefore == 0)
        for (short i = 0; i < (**stamp).picNum; ++i) markNGSample(obj::picSlot(stamp, i));
    if ((**obj).flags & kObjFlagSelected) DrawPreviewPictureSlider(obj, 0);
    return true;
}

long Hist_Add_NG_Image(short stampNo, GWorldPtr world) {
    long count = 0;
    // The stamps first: a stamp that already holds the picture gives none of its objects' copies.
    for (long side : {long(kSideStamp), long(kSideA), long(kSideB)}) {
        const bool more = walkList(side, [&](OBJ** o, OBJ**) {
            if ((**o).kind != kKindHISTs || (**o).stampNo != stampNo) return true;
            if (!Hist_Add_NG_Image(o, world)) return false;
            ++count;
            return true;
        });
        if (!more) break;
    }
    return count;
}

// ---- Sample pool ----

void clear_HistDeAnalyze() {
    if (!HistObject::shared()) return;
    histSamplePool().clearPool();
    clear_image_path();
}

Boolean add_HistDeAnalyze(OBJ** obj, GWorldPtr world, Rect area) {
    if (!obj || !world || (**obj).kind != kKindHISTs || !gHistSampling || !HistObject::shared()) return false;
    char name[256] = {};
    if (!searchShapeName((**obj).stampNo, name) || name[0] == 0) return true;
    const short q = quarterTurn(obj);
    const long percent = (**obj).score;
    const int flag = ((**obj).flags & kObjFlagNG) ? 1 : 0;
    const std::uint64_t number = HistObjNum(obj);
    if (q == 0) {
        histSamplePool().updateWorldImage(name, world, area, number, percent, q, flag);
        return true;
    }
    GWorldPtr copy = nullptr;
    if (NewGWorld(&copy, 16, &area, nullptr, nullptr, 0) != 0 || !copy) return false;
    CopyGWorldWithRect(world, &area, copy, &area);
    GWorldPtr turned = doRollWorld(copy, q);
    if (!turned) {
        DisposeGWorld(copy);
        return false;
    }
    histSamplePool().updateWorldImage(name, turned, portRect(turned), number, percent, q, flag);
    DisposeGWorld(turned);
    return true;
}

GWorldPtr getHistDeAnalyzeImages(const char* stampName, long index, short angle, long* percent, int* flag,
                                 std::uint64_t* objNum) {
    long sampleFlag = 0;
    GWorldPtr image = histSamplePool().getHistDeAnalyzeImages(stampName, index, percent, &sampleFlag, objNum);
    if (image && flag) *flag = int(sampleFlag);
    if (!image || angle == 0) return image;
    const short back = angle == 90 ? 270 : angle == 270 ? 90 : angle;
    GWorldPtr turned = doRollWorld(image, back);
    return turned ? turned : image;
}

} // namespace q7n::learndiff
