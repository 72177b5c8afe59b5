// Area rendering. Invariants kept here:
//  - every block handle that leaves a function belongs to the caller; every region of a block that
//    is not handed on is disposed, so a rendering never leaks the paint engine's regions;
//  - the current port and the foreground colour are what the caller had when a function returns;
//  - a stored record's level shift moved for a trial is always put back;
//  - a division by a mask's pixel count never happens for a mask without pixels.
#include "checks/measure/area_rendering.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <iterator>
#include <vector>

#include "camera/doal_worlds.h"
#include "camera/live_capture.h"
#include "checks/color/color_up.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/measure/area_record.h"
#include "imaging/fill/color_markers.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "inspection/run_results.h"
#include "inspection/view_zoom.h"
#include "model/objects/obj_lists.h"
#include "model/shell_state.h"
#include "model/stamps/pack_record.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/keyboard_mouse.h"

GWorldPtr gAreaMeasureWorld0 = nullptr;
GWorldPtr gAreaMeasureWorld1 = nullptr;
GWorldPtr gAreaMeasureWorld2 = nullptr;
GWorldPtr gAreaMeasureWorld9 = nullptr;
SInt16 gLocalRenderingInSet = -16;

namespace {

// A region owned for the length of a scope.
class AreaOwnedRgn {
public:
    AreaOwnedRgn() : rgn_(NewRgn()) {}
    ~AreaOwnedRgn() {
        if (rgn_) DisposeRgn(rgn_);
    }
    AreaOwnedRgn(const AreaOwnedRgn&) = delete;
    AreaOwnedRgn& operator=(const AreaOwnedRgn&) = delete;
    RgnHandle get() const { return rgn_; }

private:
    RgnHandle rgn_;
};

Rect areaWorldBounds(GWorldPtr world) {
    Rect r{0, 0, 0, 0};
    if (world) GetPortBounds(world, &r);
    return r;
}

short areaWorldDepth(GWorldPtr world) {
    return world ? GetPixDepth(GetGWorldPixMap(world)) : 0;
}

const BitMap* areaBits(GWorldPtr world) {
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world));
}

// Copies r of src into the same place of dst, converting 32 to 16 bits or 16 to 32 bits where the
// depths call for it; r is clipped to both worlds.
void areaCopyRect(GWorldPtr src, GWorldPtr dst, Rect r) {
    if (!src || !dst || src == dst) return;
    const Rect sb = areaWorldBounds(src), db = areaWorldBounds(dst);
    if (!SectRect(&r, &sb, &r) || !SectRect(&r, &db, &r)) return;
    const short sd = areaWorldDepth(src), dd = areaWorldDepth(dst);
    if (sd == 32 && dd == 16)
        SSE_32to16WorldWorld(src, dst, r, r);
    else if (sd == 16 && dd == 32)
        SSE_16to32WorldWorld(src, dst, r, r);
    else
        CopyBits(areaBits(src), areaBits(dst), &r, &r, srcCopy, nullptr);
}

bool areaIsFullRes(OBJ** obj) {
    return ((**obj).flags & kObjFlagZoomed) != 0;
}

// The object's rectangle moved in by level on each side (out for a negative level), clipped to
// the world; empty when nothing of it lies in the world.
Rect areaRenderRect(OBJ** obj, GWorldPtr world, SInt16 level) {
    Rect r = (**obj).rect;
    InsetRect(&r, level, level);
    const Rect b = areaWorldBounds(world);
    if (!SectRect(&r, &b, &r)) return Rect{0, 0, 0, 0};
    return r;
}

// The part of the picture the blocks must touch: the mask, or the whole rectangle for an object
// without one.
void areaMaskOrRect(OBJ** obj, RgnHandle into) {
    if (RgnHandle mask = q7n::obj::maskRgn(obj))
        CopyRgn(mask, into);
    else
        RectRgn(into, &(**obj).rect);
}

bool areaRgnsMeet(RgnHandle a, RgnHandle b, RgnHandle scratch) {
    if (!a || !b) return false;
    SectRgn(a, b, scratch);
    return !EmptyRgn(scratch);
}

// The rejected places inside r painted yellow; the foreground is black again afterwards.
void areaPaintRejects(GWorldPtr world, Rect r, const Rect* rejects, SInt32 count) {
    if (!rejects || count <= 0) return;
    q7n::qd::SavedGWorld saved;
    SetGWorld(world, nullptr);
    const RGBColor yellow{0xFFFF, 0xFFFF, 0};
    RGBForeColor(&yellow);
    for (SInt32 i = 0; i < count; ++i) {
        Rect cut;
        if (SectRect(&rejects[i], &r, &cut)) PaintRect(&cut);
    }
    ForeColor(blackColor);
}

// The paste picture of r before the paint engine: the object's lighting image, its colour-up
// amounts (the stored record's nibbles), the paste colour emphasised and the rejected places.
void areaPreparePicture(OBJ** obj, GWorldPtr world, Rect r, SInt16 fullRes, SInt16 colour,
                        const Rect* rejects, SInt32 count) {
    areaCopyRect(GetTargetWorld((**obj).worldNo, UInt8(fullRes != 0)), world, r);
    if (AreaTypeUni** rec = q7n::measure::areaRecordOf(obj)) {
        const UInt16 v = (**rec).param.version;
        ColorUp(world, r, short((v >> 12) & 0xF), short((v >> 8) & 0xF), short((v >> 4) & 0xF));
        EmphasisColor(world, r, colour);
    }
    areaPaintRejects(world, r, rejects, count);
}

PaintParamHandle areaPaint(GWorldPtr world, Rect r, SInt16 colour, SInt32 sense, SInt32 levelShift) {
    return PaintSolderPat(world, r, colour, short(-sense), short(levelShift), 2, 0);
}

bool areaAppend(PaintParamHandle list, const PaintParam& entry) {
    const long n = PaintParamCount(list);
    SetHandleSize(reinterpret_cast<Handle>(list), Size((n + 1) * long(sizeof(PaintParam))));
    if (PaintParamCount(list) != n + 1) return false;
    (*list)[n] = entry;
    return true;
}

bool areaRendersObject(OBJ** obj, SInt16 fullRes) {
    if ((**obj).kind != kKindSOLD) return false;
    if (areaIsFullRes(obj) != (fullRes != 0)) return false;
    if (Analysis != 0 && ((**obj).flags & kObjFlagSelected) == 0) return false;
    return q7n::measure::areaRecordOf(obj) != nullptr;
}

bool areaSameField(OBJ** a, OBJ** b) {
    return (**a).moveX == (**b).moveX && (**a).moveY == (**b).moveY;
}

// The pixels of the region inside bounds (all of them for an empty bounds), counted the slow,
// defensive way: row by row. The same count as painting it black on an erased canvas and counting
// the black pixels.
SInt32 areaCountPixelsByRows(RgnHandle rgn, const Rect& bounds, bool clip) {
    q7n::rgn::RowCursor rows(rgn);
    if (rows.empty()) return 0;
    Rect box = rows.bounds();
    if (clip && !SectRect(&box, &bounds, &box)) return 0;
    SInt32 n = 0;
    for (short v = box.top; v < box.bottom; ++v)
        for (const q7n::rgn::Span& sp : rows.row(v)) {
            const short h0 = std::max(sp.h0, box.left), h1 = std::min(sp.h1, box.right);
            if (h1 > h0) n += h1 - h0;
        }
    return n;
}

// The same straight from the scan lines: between two lines every row has the spans of the
// inversion points met so far, so a band of rows costs one pass over the points that are open.
// Anything but the normalised form (points out of order or repeated, an odd line, spans left open)
// goes the slow way, which reads damaged data as empty.
SInt32 areaCountPixels(RgnHandle rgn, const Rect& bounds) {
    if (!rgn || !*rgn) return 0;
    const bool clip = bounds.bottom > bounds.top && bounds.right > bounds.left;
    const Rect lim = clip ? bounds : Rect{-32767, -32767, 32767, 32767};
    const Size have = GetHandleSize(reinterpret_cast<Handle>(rgn));
    UInt16 size;
    if (have < 10) return areaCountPixelsByRows(rgn, bounds, clip);
    std::memcpy(&size, *rgn, 2);
    if (size == 0) return 0;
    if (size < 10 || Size(size) > have || (size & 1)) return areaCountPixelsByRows(rgn, bounds, clip);
    if (size == 10) {
        Rect box;
        std::memcpy(&box, reinterpret_cast<const char*>(*rgn) + 2, sizeof(Rect));
        if (!SectRect(&box, &lim, &box)) return 0;
        return SInt32(box.bottom - box.top) * SInt32(box.right - box.left);
    }
    const char* data = reinterpret_cast<const char*>(*rgn) + 10;
    const std::size_t words = std::size_t(size - 10) / 2;
    auto word = [&](std::size_t i) {
        short w;
        std::memcpy(&w, data + 2 * i, 2);
        return w;
    };
    // The open points of the current band, merged with each line's points into the other buffer;
    // a shape with more open points than this goes the slow way.
    constexpr int kMaxOpen = 512;
    short bufA[kMaxOpen], bufB[kMaxOpen];
    short* open = bufA;
    short* next = bufB;
    int nOpen = 0;
    SInt64 total = 0;
    SInt32 width = 0; // of the open spans inside the limits
    int prevV = INT_MIN;
    std::size_t pos = 0;
    for (;;) {
        if (pos >= words) return areaCountPixelsByRows(rgn, bounds, clip);
        const short v = word(pos++);
        if (v == kRgnEndMark) break;
        if (v <= prevV) return areaCountPixelsByRows(rgn, bounds, clip);
        if (prevV != INT_MIN) {
            const int rows = std::min<int>(v, lim.bottom) - std::max<int>(prevV, lim.top);
            if (rows > 0) total += SInt64(rows) * width;
        }
        prevV = v;
        int i = 0, k = 0, count = 0;
        short last = 0;
        for (;;) {
            if (pos >= words) return areaCountPixelsByRows(rgn, bounds, clip);
            const short p = word(pos++);
            if (p == kRgnEndMark) break;
            if (count++ > 0 && p <= last) return areaCountPixelsByRows(rgn, bounds, clip);
            last = p;
            while (i < nOpen && open[i] < p) {
                if (k == kMaxOpen) return areaCountPixelsByRows(rgn, bounds, clip);
                next[k++] = open[i++];
            }
            if (i < nOpen && open[i] == p) {
                ++i; // a point met again closes its span
            } else {
                if (k == kMaxOpen) return areaCountPixelsByRows(rgn, bounds, clip);
                next[k++] = p;
            }
        }
        if (count & 1) return areaCountPixelsByRows(rgn, bounds, clip);
        while (i < nOpen) {
            if (k == kMaxOpen) return areaCountPixelsByRows(rgn, bounds, clip);
            next[k++] = open[i++];
        }
        std::swap(open, next);
        nOpen = k;
        width = 0;
        for (int j = 0; j + 1 < nOpen; j += 2) {
            const int w = std::min<int>(open[j + 1], lim.right) - std::max<int>(open[j], lim.left);
            if (w > 0) width += w;
        }
    }
    if (nOpen != 0) return areaCountPixelsByRows(rgn, bounds, clip);
    return SInt32(total);
}

// Black pixels of r in the world (pixels are stored with their high byte first): a 16-bit pixel of
// 0 apart from its spare bit; at 32 bits 0 or opaque black (alpha 255), as painting black leaves it.
SInt32 areaCountBlack(GWorldPtr world, Rect r) {
    const Rect b = areaWorldBounds(world);
    if (!SectRect(&r, &b, &r)) return 0;
    PixMapHandle pm = GetGWorldPixMap(world);
    const Ptr base = GetPixBaseAddr(pm);
    const SInt32 rowBytes = GetPixRowBytes(pm);
    const short depth = GetPixDepth(pm);
    if (!base) return 0;
    SInt32 n = 0;
    for (short v = r.top; v < r.bottom; ++v) {
        const char* row = base + long(v - b.top) * rowBytes;
        const char* p = row + long(r.left - b.left) * (depth == 16 ? 2 : 4);
        if (depth == 16) {
            for (short h = r.left; h < r.right; ++h, p += 2) n += (load16(p) & 0x7FFF) == 0;
        } else {
            for (short h = r.left; h < r.right; ++h, p += 4) {
                const UInt32 w = load32(p);
                n += (w == 0 || w == 0xFF000000u);
            }
        }
    }
    return n;
}

// Erases box of the measuring canvas and paints the region black in it.
void areaDrawOnCanvas(GWorldPtr world, RgnHandle rgn, const Rect& box) {
    q7n::qd::SavedGWorld saved;
    SetGWorld(world, nullptr);
    ForeColor(blackColor);
    BackColor(whiteColor);
    EraseRect(&box);
    PaintRgn(rgn);
}

Point areaRectCentre(const Rect& r) {
    return Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
}

// The yielding feedback of the search: the object's place inverted on the main window while it
// lies inside the live view.
void areaSearchFeedback(OBJ** obj) {
    const Rect tv = q7n::inspection::viewZoomState().tvRect;
    Rect view = (**obj).viewRect;
    Rect inside;
    if (EmptyRect(&view) || EmptyRect(&tv) || !SectRect(&view, &tv, &inside) || !EqualRect(&inside, &view))
        return;
    CGrafPtr port = GetWindowPort(gMainWin);
    if (!port) return;
    {
        q7n::qd::SavedGWorld saved;
        SetGWorld(port, nullptr);
        InvertRect(&view);
        QDFlushPortBuffer(port, nullptr);
    }
    ButtonX();
}

} // namespace

void OpenAreaMeasureWorlds() {
    if (gAreaMeasureWorld9) return;
    GWorldPtr model = (gWorld != gVDWorld && gVDWorld) ? gVDWorld : gWorld;
    if (!model) return;
    Rect bounds = areaWorldBounds(model);
    for (GWorldPtr* w : {&gAreaMeasureWorld0, &gAreaMeasureWorld1, &gAreaMeasureWorld2, &gAreaMeasureWorld9})
        if (!*w) *w = MakeGW16(&bounds);
}

void DisposeAreaMeasureWorlds() {
    for (GWorldPtr* w :
         {&gAreaMeasureWorld0, &gAreaMeasureWorld1, &gAreaMeasureWorld2, &gAreaMeasureWorld9}) {
        if (*w) DisposeGWorld(*w);
        *w = nullptr;
    }
}

PaintParamHandle areaRenderingEachObj(OBJ** obj, GrafPtr world, PaintParamHandle list, SInt16 level,
                                      Rect* rejects, SInt32 rejectCount, SInt16 fullRes, UInt8 keep) {
    if (!obj || !world || !areaRendersObject(obj, fullRes)) return list;
    const Rect r = areaRenderRect(obj, world, level);
    if (EmptyRect(&r)) return list;
    AreaTypeUni** rec = q7n::measure::areaRecordOf(obj);
    const SInt16 colour = (**rec).param.baseColor16;
    areaPreparePicture(obj, world, r, fullRes, colour, rejects, rejectCount);
    PaintParamHandle found = areaPaint(world, r, colour, (**rec).param.sense, (**rec).param.levelShift);
    if (!found) return list;

    PaintParamHandle into = list;
    const bool made = into == nullptr;
    if (made) into = reinterpret_cast<PaintParamHandle>(NewHandle(0));
    AreaOwnedRgn mask, scratch;
    areaMaskOrRect(obj, mask.get());
    long appended = 0;
    const long n = PaintParamCount(found);
    for (long i = 0; i < n; ++i) {
        PaintParam entry = (*found)[i];
        if (into && areaRgnsMeet(entry.region, mask.get(), scratch.get()) && areaAppend(into, entry)) {
            ++appended;
            continue;
        }
        if (entry.region) DisposeRgn(entry.region);
    }
    DisposeHandle(reinterpret_cast<Handle>(found));
    if (appended > 0) return into;
    if (made) {
        if (into) DisposeHandle(reinterpret_cast<Handle>(into));
        return nullptr;
    }
    return keep ? list : nullptr;
}

PaintParamHandle areaRenderingEach(OBJ** obj, GrafPtr world, Rect* rejects, SInt32 rejectCount,
                                   SInt16 fullRes, UInt8 all) {
    if (!obj || !world) return nullptr;
    const SInt16 level = SInt16(fullRes ? gLocalRenderingInSet * 2 : gLocalRenderingInSet);
    GWorldPtr target = world;
    if (world == gVDWorld || world == gWorld) {
        OpenAreaMeasureWorlds();
        target = world == gVDWorld ? gAreaMeasureWorld2 : gAreaMeasureWorld1;
        if (!target) return nullptr;
    }

    // Only the rendered rectangles are copied: each one takes its object's lighting image in the
    // scratch world and goes back into the picture passed in when the field is done.
    std::vector<Rect> rendered;
    PaintParamHandle list = nullptr;
    auto render = [&](OBJ** o) {
        if (target != world && areaRendersObject(o, fullRes)) {
            const Rect r = areaRenderRect(o, target, level);
            if (!EmptyRect(&r)) rendered.push_back(r);
        }
        list = areaRenderingEachObj(o, target, list, level, rejects, rejectCount, fullRes, 1);
    };
    const bool analysis = Analysis != 0;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if (!areaSameField(o, obj)) continue;
        const UInt32 flags = (**o).flags;
        if ((analysis && (flags & kObjFlagSelected) == 0) || (flags & kObjFlagHidden) != 0) continue;
        if ((**o).inspected != 0 && !all) continue;
        if ((**o).kind == kKindSOLD) {
            render(o);
        } else if ((**o).kind == kKindPACK) {
            SymbolObjUni** rec = q7n::pack::record(o);
            const long children = q7n::pack::packEntries(rec);
            for (long i = 0; i < children; ++i) {
                OBJ** child = q7n::pack::instance(rec, i);
                if (!child || (**child).kind != kKindSOLD || areaIsFullRes(child) != (fullRes != 0)) continue;
                if ((**child).inspected != 0 && !all) continue;
                // The child counts as selected while it renders, so that the analysis mode lets the
                // children of a selected pack through.
                const UInt32 childFlags = (**child).flags;
                (**child).flags = childFlags | kObjFlagSelected;
                render(child);
                (**child).flags =
                    ((**child).flags & ~UInt32(kObjFlagSelected)) | (childFlags & kObjFlagSelected);
            }
        }
    }
    // The paint goes back into the picture passed in, so that the editor sees it on the board.
    for (const Rect& r : rendered) areaCopyRect(target, world, r);
    return list;
}

SInt32 areaRenderingRetry(OBJ** obj, GrafPtr world, Rect* rejects, SInt32 rejectCount, SInt16 fullRes,
                          SInt16 step, SInt16 phase, SolPasteParam work, RgnHandle found, SInt32* dots,
                          Point* centre) {
    if (dots) *dots = 0;
    if (centre) *centre = Point{0, 0};
    if (!obj || !world) return work.levelShift;
    const SInt16 level = SInt16(fullRes ? gLocalRenderingInSet * 2 : gLocalRenderingInSet);
    const Rect r = areaRenderRect(obj, world, level);
    static constexpr std::array<SInt32, 6> kStepChange{1, -1, 2, -2, 3, -3};
    if (step >= 1 && step <= 6) {
        if (phase == 1)
            work.sense += kStepChange[step - 1];
        else if (phase == 0)
            work.levelShift += kStepChange[step - 1];
    }
    if (EmptyRect(&r)) return work.levelShift;
    areaPreparePicture(obj, world, r, fullRes, work.baseColor16, rejects, rejectCount);
    PaintParamHandle blocks = areaPaint(world, r, work.baseColor16, work.sense, work.levelShift);
    if (!blocks) return work.levelShift;

    const long n = PaintParamCount(blocks);
    if (n > 0 && found) {
        AreaOwnedRgn mask, scratch;
        areaMaskOrRect(obj, mask.get());
        SetEmptyRgn(found);
        bool first = true;
        SInt32 sum = 0;
        for (long i = 0; i < n; ++i) {
            const PaintParam e = (*blocks)[i];
            if (!areaRgnsMeet(e.region, mask.get(), scratch.get())) continue;
            if (first)
                CopyRgn(e.region, found);
            else
                UnionRgn(found, e.region, found);
            first = false;
            sum += e.area;
        }
        if (dots) *dots = sum;
        if (centre && !first) GetGravity(found, centre);
    }
    DisposePaintParamHandle(blocks);
    return work.levelShift;
}

PaintParamHandle GetPaintParamHandle1(OBJ** obj, GrafPtr /*world*/) {
    if (!obj) return nullptr;
    AreaTypeUni** rec = q7n::measure::areaRecordOf(obj);
    if (!rec) return nullptr;
    Rect around = (**obj).rect;
    InsetRectPercent(&around, 300);
    OpenAreaMeasureWorlds();
    const bool full = areaIsFullRes(obj);
    GWorldPtr canvas = full ? gAreaMeasureWorld2 : gAreaMeasureWorld1;
    if (!canvas) return nullptr;
    areaCopyRect(GetTargetWorld((**obj).worldNo, UInt8(full)), canvas, around);

    const SInt16 fullRes = full ? 1 : 0;
    PaintParamHandle h = areaRenderingEachObj(obj, canvas, nullptr, -16, nullptr, 0, fullRes, 0);
    if (h) return h;
    const SInt32 stored = (**rec).param.levelShift;
    for (SInt32 d = 1; d <= 4 && !h; ++d) {
        for (const SInt32 shift : {-d, d}) {
            (**rec).param.levelShift = stored + shift;
            h = areaRenderingEachObj(obj, canvas, nullptr, -16, nullptr, 0, fullRes, 0);
            if (h) break;
        }
    }
    if (AreaTypeUni** again = q7n::measure::areaRecordOf(obj)) (**again).param.levelShift = stored;
    return h;
}

double areaShapeMatch(GWorldPtr world, RgnHandle mask, RgnHandle found, SInt32 dots, RgnHandle work,
                      Rect* where) {
    if (!world || !mask || !found || !work) return 0;
    Rect v;
    GetRegionBounds(mask, &v);
    CopyRgn(mask, work);
    Rect w = v;
    if (!EmptyRgn(found)) GetRegionBounds(found, &w);
    const Point cw = areaRectCentre(w), cv = areaRectCentre(v);
    const short dh = short(cw.h - cv.h), dv = short(cw.v - cv.v);
    OffsetRect(&v, dh, dv);
    OffsetRgn(work, dh, dv);
    UnionRect(&v, &w, &v);
    XorRgn(work, found, work);
    areaDrawOnCanvas(world, work, v);
    const Rect b = areaWorldBounds(world);
    Rect counted{0, 0, 0, 0};
    SectRect(&v, &b, &counted);
    if (where) *where = v;
    if (dots == 0) return 0;
    const SInt32 n = areaCountBlack(world, counted);
    return std::clamp(100.0 - 100.0 * double(n) / double(dots), 0.0, 100.0);
}

void areaAutoAdjust(OBJ** obj, GrafPtr world, Rect* rejects, SInt32 rejectCount, SInt16 fullRes,
                    SolPasteParam work, RgnHandle found, SInt32* dots, Point* centre) {
    if (!obj || !world || !found) return;
    RgnHandle mask = q7n::obj::maskRgn(obj);
    if (!mask) return;
    areaSearchFeedback(obj);

    static constexpr std::array<SInt32, 9> kSenses{0, 1, -1, 2, -2, 3, -3, 4, -4};
    SInt32 levels[25];
    levels[0] = 0;
    for (SInt32 i = 1; i <= 12; ++i) {
        levels[2 * i - 1] = i;
        levels[2 * i] = -i;
    }
    AreaOwnedRgn scratch;
    double best = 0;
    SInt32 bestSense = 0, bestLevel = 0;
    bool anyPaste = false;
    SInt32 n = 0;
    Point c{0, 0};
    for (const SInt32 s : kSenses) {
        for (const SInt32 l : levels) {
            work.sense = s;
            work.levelShift = l;
            areaRenderingRetry(obj, world, rejects, rejectCount, fullRes, -1, 0, work, found, &n, &c);
            if (n == 0 || EmptyRgn(found)) continue;
            anyPaste = true;
            const double match = double(SInt32(
                areaShapeMatch(world, q7n::obj::maskRgn(obj), found, work.set.dots, scratch.get(), nullptr)));
            if (match > best) {
                best = match;
                bestSense = s;
                bestLevel = l;
            }
        }
    }
    if (!anyPaste) {
        if (dots) *dots = n;
        if (centre) *centre = c;
        return;
    }
    work.sense = bestSense;
    work.levelShift = bestLevel;
    if (AreaTypeUni** rec = q7n::measure::areaRecordOf(obj)) {
        (**rec).param.sense = bestSense;
        (**rec).param.levelShift = bestLevel;
    }
    areaRenderingRetry(obj, world, rejects, rejectCount, fullRes, -1, 0, work, found, dots, centre);
}

SInt32 RegionDotCount(RgnHandle rgn) {
    if (!rgn) return 0;
    OpenAreaMeasureWorlds();
    return areaCountPixels(rgn, areaWorldBounds(gAreaMeasureWorld9));
}

SInt32 GetAreaLimitDot(OBJ** obj, SInt32 percent) {
    if (!obj || percent == 0) return 0;
    RgnHandle mask = q7n::obj::maskRgn(obj);
    if (!mask) return 0;
    OpenAreaMeasureWorlds();
    AreaOwnedRgn ring;
    CopyRgn(mask, ring.get());
    const short by = percent > 0 ? -1 : 1;
    InsetRgn(ring.get(), by, by);
    XorRgn(mask, ring.get(), ring.get());
    const SInt32 n = areaCountPixels(ring.get(), areaWorldBounds(gAreaMeasureWorld9));
    // In whole numbers: a percent that has no exact binary fraction (29 % of 100 pixels) must not
    // lose a pixel to rounding before the truncation.
    return SInt32(SInt64(percent) * n / 100);
}

void GetGravity(RgnHandle rgn, Point* point) {
    if (!rgn || !point || EmptyRgn(rgn)) return;
    OpenAreaMeasureWorlds();
    if (!gAreaMeasureWorld9) return;
    Rect box;
    GetRegionBounds(rgn, &box);
    const Rect b = areaWorldBounds(gAreaMeasureWorld9);
    if (!SectRect(&box, &b, &box)) return;
    areaDrawOnCanvas(gAreaMeasureWorld9, rgn, box);
    GetGravity(GetGWorldPixMap(gAreaMeasureWorld9), box, point, 0);
}
