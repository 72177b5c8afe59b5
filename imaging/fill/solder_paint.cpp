/*
 * Turns a camera picture into a two-tone pattern of paste blocks, has the block finder list them,
 * and draws the result for the operator. PaintSolderPat is the centre: it smooths the port's
 * pixels in place, separates the wanted colour by one of three methods, removes short runs and
 * passes the picture with a second buffer to the finder, whose handle may then go through
 * JointCrossRegion. ViewSolderPat wraps it, saving the picture first so that BlendSolderPat can
 * lay the found blocks over the original. LookPaintSolderPat works on a finished handle and the
 * painted pixels. The settings and the layout of unmeasured components come through
 * SolderPaintHooks, and gArea_USE_DOAL alters several of the steps.
 */
#include "imaging/fill/solder_paint.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "imaging/fill/color_markers.h"
#include "imaging/filters/grade.h"
#include "imaging/filters/hole_filling.h"
#include "imaging/filters/hsl.h"
#include "imaging/filters/noise.h"
#include "imaging/pixels/pixel_area.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/keyboard_mouse.h"

// Read in four places here: it limits PaintSolderPat's work area to rect, picks the tint in
// BlendSolderPat, paints rejected places yellow, and keeps ViewSolderPat from using the brightness
// threshold. Changing it between painting and blending would mix the two modes.
Boolean gArea_USE_DOAL = 0;

Q7N_HOOK_BAG(q7n::imaging::SolderPaintHooks)

using q7n::px::Levels;
using q7n::px::PixelArea;
using q7n::px::PixelLine;

void BandWhite(PixMapHandle map, Rect rect, short percent) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return;
    const int bpp = a.bytesPerPixel();
    // The threshold is truncated to the depth's own scale: 50 percent is 15 at 16 bits and 127 at
    // 32 bits. A mean equal to it counts as light, so 0 percent turns everything white.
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
                // Byte 0 is the alpha and stays as it is.
                p[1] = p[2] = p[3] = x;
            }
        }
    }
}

namespace {

// Both colours are kept in the pixel format of the area, so cutLine can compare and store them
// without converting each pixel.
struct RunColours {
    UInt32 key;
    UInt32 repl;
};

RunColours runColours(const PixelArea& a, short key, short repl) {
    // Going through UInt16 stops sign extension: a code with its top bit set would otherwise widen
    // to 0xFFFFxxxx and never equal a 16-bit pixel.
    if (a.depth() == 16) return {UInt32(UInt16(key)), UInt32(UInt16(repl))};
    return {_16to32(key), repl < 2 ? 0xFF000000u : _16to32(repl)};
}

// Replaces the short ended runs of one line of pixels; (h, v) walks by (dh, dv) for n pixels.
long cutLine(const PixelArea& a, RunColours c, int h, int v, int dh, int dv, int n, long longest) {
    // A run is the half-open range from runStart to i and is judged only when a different pixel
    // ends it. With longest 2, the line K K . K K K . K loses the first two pixels, keeps the run
    // of three, keeps the last K because nothing ends it, and returns 2.
    if (n <= 0) return 0;
    const PixelLine line(a, h, v, dh, dv);
    long replaced = 0;
    int runStart = -1;
    for (int i = 0; i < n; ++i) {
        const bool isKey = line.get(i) == c.key;
        if (isKey) {
            if (runStart < 0) runStart = i;
            continue;
        }
        if (runStart >= 0 && i - runStart <= longest) {
            for (int k = runStart; k < i; ++k) line.set(k, c.repl);
            replaced += i - runStart;
        }
        // Cleared for long runs as well as replaced ones, or the next run would be measured from
        // the old start.
        runStart = -1;
    }
    return replaced;
}

bool lineHasKey(const PixelArea& a, UInt32 key, int h, int v, int dh, int dv, int n) {
    if (n <= 0) return false;
    const PixelLine line(a, h, v, dh, dv);
    for (int i = 0; i < n; ++i)
        if (line.get(i) == key) return true;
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
    // The edge rows are tested after the cutting, so a row whose key pixels were all just replaced
    // is dropped too. Each call moves an edge by one row at most.
    if (longest != 2) {
        if (!lineHasKey(a, c.key, a.r.left, a.r.top, 1, 0, a.width())) ++rect->top;
        if (!lineHasKey(a, c.key, a.r.left, a.r.bottom - 1, 1, 0, a.width())) --rect->bottom;
    }
    return replaced;
}

// The column counterpart of CutSmallLenX. It works on whatever the row pass left, so a run kept
// for its width can still go here for its height.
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
    // The row pass may narrow r, and the column pass then works on the narrowed rectangle. The
    // caller's rect is a copy and does not change.
    const long x = CutSmallLenX(map, &r, key, repl, longest);
    return x + CutSmallLenY(map, &r, key, repl, longest);
}

long GetNumOfPaintSolderPat(PaintParamHandle h) {
    return PaintParamCount(h);
}

void DisposePaintParamHandle(PaintParamHandle h) {
    DisposePaintParam(h);
}

// The centre given to a merged block: the middle of its region's bounds.
static Point regionCentre(RgnHandle rgn) {
    Rect b{};
    GetRegionBounds(rgn, &b);
    return Point{short((b.top + b.bottom) / 2), short((b.left + b.right) / 2)};
}

// Entries are taken in order and a merged entry can itself be absorbed later, so chains can close
// within one call. With three blocks in a row, each 5 apart, and distance 6, entry 0 absorbs 1,
// entry 1 is skipped, and entry 2 absorbs 0 and ends up holding all three.
PaintParamHandle JointCrossRegion(PaintParamHandle h, long distance) {
    const long n = PaintParamCount(h);
    if (n == 0) return h;
    // The lower limit is -32767 rather than -32768 so that -d still fits a short.
    const short d = short(std::clamp(distance, -32767L, 32767L));
    RgnHandle grown = NewRgn();
    RgnHandle meet = NewRgn();
    for (long i = 0; i < n; ++i) {
        if (!(*h)[i].region) continue;
        CopyRgn((*h)[i].region, grown);
        // A negative inset grows the region. It is done on a copy, so the entry's own region and
        // area are not inflated by the search distance.
        InsetRgn(grown, short(-d), short(-d));
        long j = 0;
        for (; j < n; ++j) {
            // The handle comparison keeps two entries that share one region from merging, which
            // would dispose of the region still in use.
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
        // The null region marks the entry as absorbed: both loops here and LookPaintSolderPat skip
        // it. The entries are not moved up, so the indexes and the block count stay the same.
        b.region = nullptr;
        b.area = 0;
        b.rect = Rect{0, 0, 0, 0};
        a.centre = regionCentre(a.region);
    }
    DisposeRgn(meet);
    DisposeRgn(grown);
    return h;
}

// The result is written into pattern; source is only read. Passing o.r to the second areaOf clips
// to both maps, so one pair of coordinates is valid in each.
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
            // This compares the whole stored value, so at 32 bits the alpha must be 0xFF as well,
            // whereas isBlockPixel ignores it.
            if (q.get(h, v) != block) {
                q.set(h, v, o.get(h, v));
                continue;
            }
            const UInt8* src = o.at(h, v);
            const Levels s = q7n::px::levelsAt(src, bpp);
            Levels t{};
            // Without the lamp, a 32-bit source pixel of (100, 80, 40) becomes (50, 40, 147): red
            // and green are halved and blue is averaged with full.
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

// The listed greys and pure colours are separated by posterising in PaintSolderPat; other colours
// go to matchHueAndLightness.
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
    // The second areaOf takes the already clipped rectangle, so b.r lies inside both maps. A depth
    // mismatch copies nothing and is not reported.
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
    // The table is indexed by a 15-bit colour. An entry carries hue in bits 10 to 14 and lightness
    // in bits 0 to 4; the five bits between them are not used for the match.
    const unsigned target = table[UInt16(colour) & 0x7FFF];
    const int hueC = int(target >> 10) & 31;
    const int lightC = int(target) & 31;
    const UInt32 ink = a.fromColor16(colour);
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        for (int h = a.r.left; h < a.r.right; ++h) {
            const UInt32 px = a.get(h, v);
            // 32-bit pixels are reduced to the top five bits of each channel to fit the table:
            // 0x00FF8040 gives 31, 16 and 8, which is code 0x7E08.
            const unsigned code = a.depth() == 16
                                      ? px & 0x7FFF
                                      : ((px >> 19) & 31) << 10 | ((px >> 11) & 31) << 5 | ((px >> 3) & 31);
            const unsigned hsl = table[code];
            const int hue = int(hsl >> 10) & 31;
            const int light = int(hsl) & 31;
            // A higher level widens the hue range and a higher shift narrows the lightness range.
            // Level 2 with shift 1 accepts hues less than 6 apart and lightness less than 7 apart;
            // from shift 8 on nothing matches.
            const bool near = std::abs(hue - hueC) < level + 4 && std::abs(light - lightC) < 8 - shift;
            a.set(h, v, near ? ink : a.black());
        }
    }
}

} // namespace

// The order of the steps matters: smoothing comes before the copy so both buffers start from the
// same picture, and run removal follows the separation because it looks for exact pixels of
// colour. The caller owns the returned handle and releases it with DisposePaintParamHandle.
PaintParamHandle PaintSolderPat(CGrafPtr port, Rect rect, short colour, short shift, short level, long flags,
                                unsigned char band) {
    if (!port) return nullptr;
    PixMapHandle map = GetPortPixMap(port);
    if (!map || !*map || ((**map).pixelSize != 16 && (**map).pixelSize != 32)) return nullptr;
    Rect bounds{};
    // These bounds size the work world and are also the area SSE_Poster processes, which without
    // the lamp is the whole port rather than rect.
    if (gArea_USE_DOAL)
        bounds = rect;
    else
        GetPortBounds(port, &bounds);
    GWorldPtr work = nullptr;
    if (MyNewGWorld(&work, (**map).pixelSize, &bounds) != noErr || !work) return nullptr;
    PixMapHandle second = GetGWorldPixMap(work);
    const bool depth16 = (**map).pixelSize == 16;
    const auto prefs = q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>::get().paintSettings();

    if (prefs.smoothingPasses > 0) {
        // The preference is compared as a 32-bit value before the cast, so a very large setting
        // becomes 5 and does not wrap.
        const short passes = short(std::min<SInt32>(prefs.smoothingPasses, 5));
        // With vector instructions the 3 x 3 mean (the matching toolkit's vector form when it is
        // registered, else its plain twin) runs once per pass; without, the box mean.
        if (gHasSSE) {
            for (short i = 0; i < passes; ++i) Grade(map, &rect);
        } else {
            GradeBig(map, &rect, passes, 0);
        }
    }
    copyArea(map, second, rect);
    if (!(flags & 1) && prefs.saturationBoost >= 3 && prefs.saturationBoost <= 29)
        MoreUpSatu(map, second, rect, prefs.saturationBoost);

    if (band) {
        // Level 10 asks for 80 percent; level 20 would be 110 and is held at 100.
        BandWhite(map, rect, short(std::clamp(3 * level + 50, 0, 100)));
        if (depth16)
            Anaume(map, rect, colour, 10, 3);
        else
            Anaume32(map, rect, _16to32(colour) & 0x00FFFFFFu, 10, 3);
        // Thresholding and hole filling changed only map, so second is refreshed and the finder
        // sees two equal buffers.
        copyArea(map, second, rect);
    } else if (isSpecialColour(colour)) {
        if (depth16 && gHasSSE) {
            // The limits are clamped before shift is applied. Level 0 with shift 1 gives 12 and 21
            // for map, and 13 and 20 for second, so the second buffer uses a band narrower by one
            // at each end.
            const short lo = short(std::clamp(level + 11, 0, 31));
            const short hi = short(std::clamp(level + 22, 0, 31));
            SSE_Poster(map, bounds, short(lo + shift), short(hi - shift), short(lo + shift),
                       short(hi - shift), short(lo + shift), short(hi - shift));
            SSE_Poster(second, bounds, short(lo + shift + 1), short(hi - shift - 1), short(lo + shift + 1),
                       short(hi - shift - 1), short(lo + shift + 1), short(hi - shift - 1));
        } else {
            Rect r = rect;
            postering(map, &r, shift, level);
            // postering receives a pointer to r, so r is set again in order that both buffers are
            // processed over the same rectangle.
            r = rect;
            postering(second, &r, short(shift + 1), level);
        }
    } else {
        matchHueAndLightness(map, rect, colour, shift, level);
        copyArea(map, second, rect);
    }

    // With band the limit is one pixel shorter: a setting of 3 removes runs of up to 2. A setting
    // of 0 then becomes -1, which replaces nothing because a run has at least one pixel.
    const SInt32 streak = band ? prefs.longestStreak - 1 : prefs.longestStreak;
    if (streak != 0) {
        // The trimming done by the two passes stays in this copy; the finder below still gets the
        // full rect. Only map is cut, and second keeps its short runs.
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
    // second belongs to this world, so it can only go once the finder has finished.
    MyDisposeGWorld(work);
    return result;
}

namespace {

// With no rectangles it returns before touching the port, so the pen colour turns black only when
// something was painted.
long paintRejects(CGrafPtr port, LongPoint pos, short mode, bool forView, Rect* list) {
    if (!port) return 0;
    const std::vector<Rect> rects =
        q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>::get().measureRejectRects(port, pos, mode, forView);
    if (rects.empty()) return 0;
    const q7n::qd::SavedGWorld saved(port);
    if (gArea_USE_DOAL) {
        const RGBColor yellow{65535, 65535, 0};
        RGBForeColor(&yellow);
    }
    long count = 0;
    for (const Rect& r : rects) {
        PaintRect(&r);
        if (count < kMeasureRejectPlaces) ++count;
        // Once count has reached 4095 it stops, so rectangle 4096 and later ones are still painted
        // but overwrite list[4094]. A caller's list needs room for 4095 entries.
        if (list) list[count - 1] = r;
    }
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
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
    // The picture is saved before the rejects and the pattern are painted over it, because the
    // blend at the end takes its pixels from this copy.
    copyArea(map, GetGWorldPixMap(work), rect);
    PaintMeasureRejectForView(port, q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>::get().stagePosition());
    const unsigned char band = UInt16(colour) == 0x7FFF && !gArea_USE_DOAL;
    // Only the painted pixels are wanted, so the block handle is released at once. Flags of 1
    // leave out the saturation boost and, with bit 2 clear, the joining of blocks.
    DisposePaintParamHandle(PaintSolderPat(port, rect, colour, shift, level, 1, band));
    BlendSolderPat(GetGWorldPixMap(work), map, rect);
    MyDisposeGWorld(work);
}

namespace {

// The accepted-block colour of the block finders, ignoring the painted mark and alpha.
bool isBlockPixel(const PixelArea& a, int h, int v) {
    const UInt32 px = a.get(h, v);
    return a.depth() == 16 ? (px & 0x7FFF) == 0x7FE0 : (px & 0x00FFFFFF) == 0x00FFFF00;
}

void drawText(short h, short v, const char* text) {
    Str255 p;
    CopyCStringToPascal(text, p);
    MoveTo(h, v);
    DrawString(p);
}

double axisLength(Point a, Point b) {
    return std::hypot(double(b.h - a.h), double(b.v - a.v));
}

// The block's axes, angle and shape frame.
void lookAtShape(PixMapHandle map, const PaintParam& e) {
    constexpr long kBlockColour = 0x7FE0;
    char name[64] = {};
    const bool known =
        q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>::get().whatShape(map, e.rect, kBlockColour, name);
    Rect r = e.rect;
    Point g[4] = {};
    GetFourGravity(map, &r, g, kBlockColour);
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    // The axes join opposite quadrants: top-left to bottom-right, top-right to bottom-left.
    MoveTo(g[0].h, g[0].v);
    LineTo(g[2].h, g[2].v);
    MoveTo(g[1].h, g[1].v);
    LineTo(g[3].h, g[3].v);
    const double a = axisLength(g[0], g[2]);
    const double b = axisLength(g[1], g[3]);
    // Testing b first avoids a division by zero. Axes of 30 and 10 give a ratio of 3 and get an
    // angle; 15 and 10 are too alike for a meaningful direction.
    if (b > 0 && (a / b > 2 || a / b < 0.5)) {
        const Point from = a > b ? g[0] : g[1];
        const Point to = a > b ? g[2] : g[3];
        // v grows downward, so positive angles turn clockwise on screen: an axis running 10 right
        // and 10 down reads 45.
        const double degrees =
            std::atan2(double(to.v - from.v), double(to.h - from.h)) * 180.0 / std::numbers::pi;
        char text[32];
        std::snprintf(text, sizeof text, "%0.0f", degrees);
        drawText(e.rect.left, e.rect.top, text);
    }
    const std::string_view shape = known ? std::string_view(name) : std::string_view();
    if (shape == "rect") {
        FrameRect(&e.rect);
    } else if (shape == "round8" || shape == "round16" || shape == "round24" || shape == "round28") {
        // Skips the five letters of "round", so "round16" gives a corner 16 wide and high.
        const short corner = short(std::atoi(name + 5));
        FrameRoundRect(&e.rect, corner, corner);
    } else if (shape == "oval") {
        FrameOval(&e.rect);
    } else {
        const RGBColor red{65535, 0, 0};
        RGBForeColor(&red);
        FrameRect(&e.rect);
        RGBForeColor(&black);
    }
}

// The block under the mouse, filled and described.
void lookAtBlock(PixMapHandle map, const PixelArea& a, const PaintParam& e, Point mouse) {
    Point gravity{};
    if (a.depth() == 16)
        GetGravity(map, e.rect, &gravity, 0x7FE0);
    else
        q7n::imaging::GetGravityOfValue(map, e.rect, &gravity, a.get(mouse.h, mouse.v));
    // Gravity and angle are measured before the fill, which recolours the very pixels they look
    // for.
    const long double angle = GetShapeAngle(map, e.rect, 0x7FE0);
    CMyFill fill;
    Rect limit = e.rect;
    fill.SetUp(map, &limit, 0);
    const long fillColour = a.depth() == 16 ? 0x7C00 : long(0xFFFF0000u);
    try {
        fill.myFillColor(&limit, mouse.h, mouse.v, fillColour);
    } catch (const unsigned char*) {
        // A block too large for the fill's stack is described all the same.
    }
    const int width = e.rect.right - e.rect.left;
    const int height = e.rect.bottom - e.rect.top;
    const double box = double(width) * double(height);
    char lines[5][48];
    std::snprintf(lines[0], sizeof lines[0], "Count  = %ld", long(fill.count));
    // A block of 60 pixels in a 10 x 8 rectangle shows 75 percent here and 1.25 as its ratio; the
    // guards print 0 for an empty rectangle.
    std::snprintf(lines[1], sizeof lines[1], "percent= %0.0f", box > 0 ? 100.0 * double(e.area) / box : 0.0);
    std::snprintf(lines[2], sizeof lines[2], "ratio  = %0.2f",
                  height > 0 ? double(width) / double(height) : 0.0);
    std::snprintf(lines[3], sizeof lines[3], "gravity= %d,%d", int(gravity.h), int(gravity.v));
    std::snprintf(lines[4], sizeof lines[4], "angle  = %0.0f", double(angle));
    for (int i = 0; i < 5; ++i) drawText(short(mouse.h + 12), short(mouse.v + 12 * (i + 1)), lines[i]);
}

} // namespace

void LookPaintSolderPat(PixMapHandle map, PaintParamHandle h) {
    PixelArea a;
    const long n = PaintParamCount(h);
    if (n == 0 || !q7n::px::mapOf(map, a)) return;
    if (checkKey(kKeyMaskShift)) {
        for (long i = 0; i < n; ++i)
            if ((*h)[i].region) lookAtShape(map, PaintParam((*h)[i])); // a copy: drawing may move the block
        return;
    }
    Point mouse{};
    GetMouse(&mouse);
    // The bounds test has to come first, because isBlockPixel reads the pixel at the mouse
    // position directly.
    if (!PtInRect(mouse, &a.pb.bounds) || !isBlockPixel(a, mouse.h, mouse.v)) return;
    for (long i = 0; i < n; ++i) {
        // Copied: the fill and the drawing may move the handle's block.
        const PaintParam e = (*h)[i];
        if (e.region && PtInRgn(mouse, e.region)) {
            lookAtBlock(map, a, e, mouse);
            return;
        }
    }
}
