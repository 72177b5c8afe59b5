#include "imaging/fill/solder_paint.h"

#include <algorithm>

#include <cstdlib>
#include <cstring>

#include "imaging/filters/grade.h"
#include "imaging/filters/hole_filling.h"
#include "imaging/filters/hsl.h"
#include "imaging/filters/noise.h"
#include "imaging/pixels/pixel_area.h"
#include "platform/system/system_globals.h"

Boolean gArea_USE_DOAL = 0;

Q7N_HOOK_BAG(q7n::imaging::SolderPaintHooks)

using q7n::px::Levels;
using q7n::px::PixelArea;

void BandWhite(PixMapHandle map, Rect rect, short percent) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return;
    const int bpp = a.bytesPerPixel();
    const int t = bpp == 2 ? percent * 31 / 100 : percent * 255 / 100;
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        for (int h = a.r.left; h < a.r.right; ++h) {
            UInt8* p = a.at(h, v);
            const Levels c = q7n::px::levelsAt(p, bpp);
            const bool light = (c.r + c.g + c.b) / 3 >= t;
            if (bpp == 2) {
                store16(p, light ? 0x7FFF : 0);
            } else {
                const UInt8 x = light ? 255 : 0;
                p[1] = p[2] = p[3] = x;
            }
        }
    }
}

namespace {

struct RunColours {
    UInt32 key;
    UInt32 repl;
};

RunColours runColours(const PixelArea& a, short key, short repl) {
    if (a.depth() == 16) return {UInt32(UInt16(key)), UInt32(UInt16(repl))};
    return {_16to32(key), repl < 2 ? 0xFF000000u : _16to32(repl)};
}

// Replaces the short ended runs of one line of pixels; (h, v) walks by (dh, dv) for n pixels.
long cutLine(const PixelArea& a, RunColours c, int h, int v, int dh, int dv, int n, long longest) {
    long replaced = 0;
    int runStart = -1;
    for (int i = 0; i < n; ++i) {
        const bool isKey = a.get(h + i * dh, v + i * dv) == c.key;
        if (isKey) {
            if (runStart < 0) runStart = i;
            continue;
        }
        if (runStart >= 0 && i - runStart <= longest) {
            for (int k = runStart; k < i; ++k) a.set(h + k * dh, v + k * dv, c.repl);
            replaced += i - runStart;
        }
        runStart = -1;
    }
    return replaced;
}

bool lineHasKey(const PixelArea& a, UInt32 key, int h, int v, int dh, int dv, int n) {
    for (int i = 0; i < n; ++i)
        if (a.get(h + i * dh, v + i * dv) == key) return true;
    return false;
}

} // namespace

long CutSmallLenX(PixMapHandle map, Rect* rect, short key, short repl, long longest) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(map, *rect, a)) return 0;
    const RunColours c = runColours(a, key, repl);
    long replaced = 0;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        replaced += cutLine(a, c, a.r.left, v, 1, 0, a.width(), longest);
    if (longest != 2) {
        if (!lineHasKey(a, c.key, a.r.left, a.r.top, 1, 0, a.width())) ++rect->top;
        if (!lineHasKey(a, c.key, a.r.left, a.r.bottom - 1, 1, 0, a.width())) --rect->bottom;
    }
    return replaced;
}

long CutSmallLenY(PixMapHandle map, Rect* rect, short key, short repl, long longest) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(map, *rect, a)) return 0;
    const RunColours c = runColours(a, key, repl);
    long replaced = 0;
    for (int h = a.r.left; h < a.r.right; ++h)
        replaced += cutLine(a, c, h, a.r.top, 0, 1, a.height(), longest);
    if (!lineHasKey(a, c.key, a.r.left, a.r.top, 0, 1, a.height())) ++rect->left;
    if (!lineHasKey(a, c.key, a.r.right - 1, a.r.top, 0, 1, a.height())) --rect->right;
    return replaced;
}

long CutSmallLen(PixMapHandle map, Rect rect, short key, short repl, long longest) {
    // The pixel accessors already read and write the stored byte order, so the colour values are
    // passed on unchanged.
    Rect r = rect;
    const long x = CutSmallLenX(map, &r, key, repl, longest);
    return x + CutSmallLenY(map, &r, key, repl, longest);
}

long GetNumOfPaintSolderPat(PaintParamHandle h) {
    return PaintParamCount(h);
}

void DisposePaintParamHandle(PaintParamHandle h) {
    DisposePaintParam(h);
}

PaintParamHandle JointCrossRegion(PaintParamHandle h, long distance) {
    const long n = PaintParamCount(h);
    if (n == 0) return h;
    const short d = short(std::clamp(distance, -32767L, 32767L));
    RgnHandle grown = NewRgn();
    RgnHandle meet = NewRgn();
    for (long i = 0; i < n; ++i) {
        if (!(*h)[i].region) continue;
        CopyRgn((*h)[i].region, grown);
        InsetRgn(grown, short(-d), short(-d));
        long j = 0;
        for (; j < n; ++j) {
            if (j == i || !(*h)[j].region || (*h)[j].region == (*h)[i].region) continue;
            SectRgn(grown, (*h)[j].region, meet);
            if (!EmptyRgn(meet)) break;
        }
        if (j == n) continue;
        PaintParam& a = (*h)[i];
        PaintParam& b = (*h)[j];
        UnionRgn(a.region, b.region, a.region);
        a.area += b.area;
        UnionRect(&a.rect, &b.rect, &a.rect);
        DisposeRgn(b.region);
        b.region = nullptr;
        b.area = 0;
        b.rect = Rect{0, 0, 0, 0};
        a.centre = q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>::get().regionCentre(a.region);
    }
    DisposeRgn(meet);
    DisposeRgn(grown);
    return h;
}

void BlendSolderPat(PixMapHandle source, PixMapHandle pattern, Rect rect) {
    PixelArea o;
    PixelArea q;
    if (!q7n::px::areaOf(source, rect, o) || !q7n::px::areaOf(pattern, o.r, q)) return;
    if (o.depth() != q.depth()) return;
    const int bpp = q.bytesPerPixel();
    const bool doal = gArea_USE_DOAL != 0;
    const UInt32 block = bpp == 2 ? 0x7FE0u : 0xFFFFFF00u;
    const int top = bpp == 2 ? 31 : 255;
    for (int v = q.r.top; v < q.r.bottom; ++v) {
        for (int h = q.r.left; h < q.r.right; ++h) {
            if (q.get(h, v) != block) {
                q.set(h, v, o.get(h, v));
                continue;
            }
            const UInt8* src = o.at(h, v);
            const Levels s = q7n::px::levelsAt(src, bpp);
            Levels t{};
            if (doal)
                t = Levels{std::min(s.r + (bpp == 2 ? 20 : 160), top),
                           bpp == 2 ? std::min(s.g + 20, top) : 25, s.b / 2};
            else
                t = Levels{s.r / 2, s.g / 2, (s.b + top) / 2};
            // The pattern pixel's own alpha stays.
            q7n::px::storeLevels(q.at(h, v), bpp, t, -1);
        }
    }
}

namespace {

bool isSpecialColour(short c) {
    switch (UInt16(c)) {
    case 0x4210:
    case 0x7FFF:
    case 0x0000:
    case 0x7C00:
    case 0x03E0:
    case 0x001F:
        return true;
    default:
        return false;
    }
}

// Copies rect between two maps of the same depth, each in its own coordinates.
void copyArea(PixMapHandle from, PixMapHandle to, Rect rect) {
    PixelArea a;
    PixelArea b;
    if (!q7n::px::areaOf(from, rect, a) || !q7n::px::areaOf(to, a.r, b) || a.depth() != b.depth()) return;
    const size_t bytes = size_t(b.width()) * size_t(b.bytesPerPixel());
    for (int v = b.r.top; v < b.r.bottom; ++v) std::memmove(b.at(b.r.left, v), a.at(b.r.left, v), bytes);
}

// Pixels whose hue and lightness lie near the colour's become the colour, all others black.
void matchHueAndLightness(PixMapHandle map, Rect rect, short colour, short shift, short level) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return;
    MakeHSLTable16();
    const unsigned short* table = GetmyRGB2HSL16Table2();
    if (!table) return;
    const unsigned target = table[UInt16(colour) & 0x7FFF];
    const int hueC = int(target >> 10) & 31;
    const int lightC = int(target) & 31;
    const UInt32 ink = a.fromColor16(colour);
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        for (int h = a.r.left; h < a.r.right; ++h) {
            const UInt32 px = a.get(h, v);
            const unsigned code = a.depth() == 16
                                      ? px & 0x7FFF
                                      : ((px >> 19) & 31) << 10 | ((px >> 11) & 31) << 5 | ((px >> 3) & 31);
            const unsigned hsl = table[code];
            const int hue = int(hsl >> 10) & 31;
            const int light = int(hsl) & 31;
            const bool near = std::abs(hue - hueC) < level + 4 && std::abs(light - lightC) < 8 - shift;
            a.set(h, v, near ? ink : a.black());
        }
    }
}

} // namespace

PaintParamHandle PaintSolderPat(CGrafPtr port, Rect rect, short colour, short shift, short level, long flags,
                                unsigned char band) {
    if (!port) return nullptr;
    PixMapHandle map = GetPortPixMap(port);
    if (!map || !*map || ((**map).pixelSize != 16 && (**map).pixelSize != 32)) return nullptr;
    Rect bounds{};
    if (gArea_USE_DOAL)
        bounds = rect;
    else
        GetPortBounds(port, &bounds);
    GWorldPtr work = nullptr;
    if (MyNewGWorld(&work, (**map).pixelSize, &bounds) != noErr || !work) return nullptr;
    PixMapHandle second = GetGWorldPixMap(work);
    const bool depth16 = (**map).pixelSize == 16;
    const auto prefs = q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>::get().settings();

    if (prefs.smoothingPasses > 0) {
        // The scalar box mean stands for the vector smoothing, which this layer cannot reach.
        GradeBig(map, &rect, short(std::min<SInt32>(prefs.smoothingPasses, 5)), 0);
    }
    copyArea(map, second, rect);
    if (!(flags & 1) && prefs.saturationBoost >= 3 && prefs.saturationBoost <= 29)
        MoreUpSatu(map, second, rect, prefs.saturationBoost);

    if (band) {
        BandWhite(map, rect, short(std::clamp(3 * level + 50, 0, 100)));
        if (depth16)
            Anaume(map, rect, colour, 10, 3);
        else
            Anaume32(map, rect, _16to32(colour) & 0x00FFFFFFu, 10, 3);
        copyArea(map, second, rect);
    } else if (isSpecialColour(colour)) {
        if (depth16 && gHasSSE) {
            const short lo = short(std::clamp(level + 11, 0, 31));
            const short hi = short(std::clamp(level + 22, 0, 31));
            SSE_Poster(map, bounds, short(lo + shift), short(hi - shift), short(lo + shift),
                       short(hi - shift), short(lo + shift), short(hi - shift));
            SSE_Poster(second, bounds, short(lo + shift + 1), short(hi - shift - 1), short(lo + shift + 1),
                       short(hi - shift - 1), short(lo + shift + 1), short(hi - shift - 1));
        } else {
            Rect r = rect;
            postering(map, &r, shift, level);
            r = rect;
            postering(second, &r, short(shift + 1), level);
        }
    } else {
        matchHueAndLightness(map, rect, colour, shift, level);
        copyArea(map, second, rect);
    }

    const SInt32 streak = band ? prefs.longestStreak - 1 : prefs.longestStreak;
    if (streak != 0) {
        Rect r = rect;
        CutSmallLenX(map, &r, colour, 1, streak);
        CutSmallLenY(map, &r, colour, 1, streak);
    }

    PaintParamHandle result = FindBlockDubleBuufer(map, second, rect, colour, flags);

    if ((flags & 4) &&
        !q7n::hooks::Hooks<q7n::imaging::BlockFindingHooks>::get().settings().useSecondFinder) {
        const SInt32 join = band ? prefs.joinDistance - 1 : prefs.joinDistance;
        if (join != 0) result = JointCrossRegion(result, join);
    }
    MyDisposeGWorld(work);
    return result;
}

namespace {

long paintRejects(CGrafPtr port, LongPoint pos, short mode, bool forView, Rect* list) {
    if (!port) return 0;
    const std::vector<Rect> rects =
        q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>::get().measureRejectRects(port, pos, mode, forView);
    if (rects.empty()) return 0;
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(port, nullptr);
    if (gArea_USE_DOAL) {
        const RGBColor yellow{65535, 65535, 0};
        RGBForeColor(&yellow);
    }
    long count = 0;
    for (const Rect& r : rects) {
        PaintRect(&r);
        if (count < kMeasureRejectPlaces) ++count;
        if (list) list[count - 1] = r;
    }
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    SetGWorld(savedPort, savedDevice);
    return count;
}

} // namespace

long PaintMeasureReject(CGrafPtr port, LongPoint pos, short mode, Rect* list) {
    return paintRejects(port, pos, mode, false, list);
}

long PaintMeasureRejectForView(CGrafPtr port, LongPoint pos) {
    return paintRejects(port, pos, 0, true, nullptr);
}

void ViewSolderPat(CGrafPtr port, Rect rect, short colour, short shift, short level) {
    if (!port) return;
    PixMapHandle map = GetPortPixMap(port);
    if (!map || !*map || ((**map).pixelSize != 16 && (**map).pixelSize != 32)) return;
    GWorldPtr work = nullptr;
    if (MyNewGWorld(&work, (**map).pixelSize, &rect) != noErr || !work) return;
    copyArea(map, GetGWorldPixMap(work), rect);
    PaintMeasureRejectForView(port, q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>::get().stagePosition());
    const unsigned char band = UInt16(colour) == 0x7FFF && !gArea_USE_DOAL;
    DisposePaintParamHandle(PaintSolderPat(port, rect, colour, shift, level, 1, band));
    BlendSolderPat(GetGWorldPixMap(work), map, rect);
    MyDisposeGWorld(work);
}
