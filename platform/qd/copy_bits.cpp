// copyBits: clipping, overlap, scaling, masks and the window path around pixel-for-pixel row
// copies. The mode-0 row kernels have an SSE2 path (4 pixels per step for 32-bit copies, 8 for
// conversions) and a plain twin giving the same bytes.
#include "platform/qd/copy_bits.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "platform/qd/gport.h"
#include "platform/qd/region_masks.h"
#include "platform/qd/view_ports.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/event_wrappers.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

// Copies rectangles of 16-bit and 32-bit pixels between maps and window layers, with transfer
// modes, bilinear scaling and region masks. The entry point sends masked copies, window maps and
// ordinary maps down separate paths, which hand some cases to the toolbox and describe the rest as
// CopyBitsMap records. Those end in one clipped copy that picks a row kernel by the two depths.
// Overlap within one map is solved by a snapshot, and differing sizes go through 32-bit work
// images. The window path also depends on shared state: a count of view calls, a pending
// cross-line request and a flag that holds back redraws.
Q7N_HOOK_BAG(q7n::qd::CopyBitsWindowHooks)

namespace {

// The cross-line request of the marker adjustment, kept until a camera-view copy draws it.
std::atomic<bool> gCrossLineRequested{false};

// Inverted rectangles count as empty too, so a failed intersection can be tested the same way.
bool emptyRect(const Rect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}
int widthOf(const Rect& r) {
    return r.right - r.left;
}
int heightOf(const Rect& r) {
    return r.bottom - r.top;
}
bool sameSize(const Rect& a, const Rect& b) {
    return widthOf(a) == widthOf(b) && heightOf(a) == heightOf(b);
}
// The result is written even when nothing is shared and is then empty or inverted, so callers go
// by the answer. Rectangles that merely touch share nothing.
bool sect(const Rect& a, const Rect& b, Rect& out) {
    out.top = std::max(a.top, b.top);
    out.left = std::max(a.left, b.left);
    out.bottom = std::min(a.bottom, b.bottom);
    out.right = std::min(a.right, b.right);
    return !emptyRect(out);
}

// Only reinterprets the record and checks nothing: the caller must hand in a map laid out as a
// PixMap before its later fields are read.
const PixMap* asPixMap(const BitMap* b) {
    return reinterpret_cast<const PixMap*>(b);
}

// Takes coordinates of the map's own bounds. With bounds starting at row 10, column 20, 416 bytes
// a row and 4 a pixel, originOffset is 4240 and pixel (20, 10) lands on the base address. No range
// is checked here; copyClipped keeps ordinary copies inside.
UInt8* pixelAt(const CopyBitsMap& m, int h, int v) {
    return m.baseAddr + SInt64(v) * m.rowBytes + SInt64(h) * m.pixBytes - m.originOffset;
}

// Loads and stores of the stored layouts, independent of the host's byte order.
UInt16 load16(const UInt8* p) {
    return UInt16((p[0] << 8) | p[1]);
}
void store16(UInt8* p, unsigned w) {
    p[0] = UInt8(w >> 8);
    p[1] = UInt8(w);
}
// Repeats the top three bits at the bottom so that the full range is reached: 31 becomes 255, 16
// becomes 132 and 0 stays 0.
UInt8 widen5(unsigned c) {
    return UInt8((c << 3) | (c >> 2));
}

// A work image owned by the copy: its pixels and the record that addresses them.
struct WorkImage {
    std::vector<UInt8> bytes;
    CopyBitsMap map;
    bool make(const Rect& bounds, short depth) {
        const int bpp = depth / 8;
        // Row bytes: width x bytes per pixel raised to a multiple of 16, plus 16.
        const SInt32 rowBytes = SInt32(((widthOf(bounds) * bpp + 15) & ~15) + 16);
        try {
            // The zero fill counts: pixels that a caller leaves unwritten read as fully
            // transparent black.
            bytes.assign(std::size_t(rowBytes) * std::size_t(std::max(heightOf(bounds), 0)), 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        vImage_Buffer b{bytes.data(), vImagePixelCount(std::max(heightOf(bounds), 0)),
                        vImagePixelCount(std::max(widthOf(bounds), 0)), std::size_t(rowBytes)};
        newSetPixBaseParam(&b, &bounds, depth, &map);
        return true;
    }
};

// The red part of the port's operation colour serves as the blend weight, 0 to 65535. Without a
// port, or with one of another kind, the weight is 0, which copyPixels turns into a plain copy
// except between two 16-bit maps.
UInt16 currentOpAlpha() {
    GrafPtr port = nullptr;
    GetPort(&port);
    if (!port || port->portKind != kQDPortKind) return 0;
    RGBColor c{};
    GetPortOpColor(port, &c);
    return c.red;
}

// ---- row kernels ----

void pixel16To32(const UInt8* s, UInt8* d) {
    const unsigned w = load16(s);
    d[0] = 255;
    d[1] = widen5((w >> 10) & 31);
    d[2] = widen5((w >> 5) & 31);
    d[3] = widen5(w & 31);
}
// Keeps the top five bits of each colour and drops the alpha, so the word's top bit is 0.
void pixel32To16(const UInt8* s, UInt8* d) {
    store16(d, (unsigned(s[1] >> 3) << 10) | (unsigned(s[2] >> 3) << 5) | unsigned(s[3] >> 3));
}

// Per-pixel modes other than plain copies.
void blendRow(const UInt8* s, UInt8* d, long n, int sd, int dd, UInt16 a) {
    // The two weights add up to 65535, so the blend stays between its two inputs.
    const unsigned wa = a, wb = 65535u - a;
    for (long i = 0; i < n; ++i) {
        // Between 16-bit maps the weight is not used: each component is the plain average, so 31
        // over 10 gives 20.
        if (sd == 16 && dd == 16) {
            const unsigned x = load16(s + 2 * i), y = load16(d + 2 * i);
            unsigned out = 0;
            for (int sh = 0; sh <= 10; sh += 5) out |= ((((x >> sh) & 31) + ((y >> sh) & 31)) / 2) << sh;
            store16(d + 2 * i, out);
        } else if (dd == 16) { // 32 -> 16
            // Also an unweighted average, taken after the source is cut to five bits. For c = 0,
            // 1, 2 the shift is 10, 5 and 0: red, green, blue.
            const UInt8* p = s + 4 * i;
            const unsigned y = load16(d + 2 * i);
            unsigned out = 0;
            for (int c = 0; c < 3; ++c) {
                const int sh = 10 - 5 * c;
                out |= (((unsigned(p[1 + c]) >> 3) + ((y >> sh) & 31)) / 2) << sh;
            }
            store16(d + 2 * i, out);
        } else { // 32 -> 32 or 16 -> 32
            UInt8 src[3];
            if (sd == 16) {
                const unsigned x = load16(s + 2 * i);
                // Here the five bits are shifted up and the low bits stay zero, so 31 enters the
                // blend as 248, not as the 255 that widen5 gives.
                src[0] = UInt8(((x >> 10) & 31) << 3);
                src[1] = UInt8(((x >> 5) & 31) << 3);
                src[2] = UInt8((x & 31) << 3);
            } else {
                std::memcpy(src, s + 4 * i + 1, 3);
            }
            UInt8* q = d + 4 * i;
            // With weight 32768, source 200 over destination 100 gives 150. The sum is at most 255
            // x 65535, which fits in 32 bits.
            for (int c = 0; c < 3; ++c) q[1 + c] = UInt8((src[c] * wa + q[1 + c] * wb) / 65535u);
            q[0] = 255;
        }
    }
}

void modeRow32(const UInt8* s, UInt8* d, long n, short mode) {
    for (long i = 0; i < n; ++i, s += 4, d += 4) {
        switch (mode) {
        case transparent:
            // Only opaque white is left out; white with any other alpha is copied.
            if (!(s[0] == 255 && s[1] == 255 && s[2] == 255 && s[3] == 255)) std::memcpy(d, s, 4);
            break;
        case subOver:
            // The alpha works as a switch, not a weight: from 64 up the whole pixel is copied,
            // alpha included. maskedCopy relies on this by clearing the pixels it leaves out.
            if (s[0] >= 64) std::memcpy(d, s, 4);
            break;
        case adMin:
            // Multiplies the colours and divides by 256, so the result is never brighter than the
            // destination: 128 over 200 gives 100.
            for (int c = 1; c < 4; ++c) d[c] = UInt8((unsigned(s[c]) * d[c]) >> 8);
            d[0] = 255;
            break;
        default:
            break; // the destination stays
        }
    }
}

// Runs the kernel that fits the two depths, row by row, top to bottom. It expects a rectangle
// already clipped to both maps and does not handle overlapping rows; copyMaps takes a snapshot for
// that.
void copyPixels(const CopyBitsMap& src, const CopyBitsMap& dst, int sh, int sv, int dh, int dv, int w, int h,
                short mode, UInt16 alpha) {
    const int sd = src.depth, dd = dst.depth;
    // Other depths copy nothing, and a size that clipping has brought to zero or below ends here.
    if ((sd != 16 && sd != 32) || (dd != 16 && dd != 32) || w <= 0 || h <= 0) return;
    // A weight of 0 would leave the destination as it was, so it is read as no blend being asked
    // for. Two 16-bit maps keep the mode because their average ignores the weight.
    if (mode == blend && alpha == 0 && !(sd == 16 && dd == 16)) mode = srcCopy;
    const bool vector = gHasSSE != 0;
    for (int r = 0; r < h; ++r) {
        const UInt8* s = pixelAt(src, sh, sv + r);
        UInt8* d = pixelAt(dst, dh, dv + r);
        if (mode == blend) {
            blendRow(s, d, w, sd, dd, alpha);
        } else if (sd == 32 && dd == 32) {
            if (mode == srcCopy)
                q7n::qd::copyRow32(s, d, w, vector);
            else
                modeRow32(s, d, w, mode);
        } else if (sd == 16 && dd == 16) {
            // Apart from blend, the modes make no difference between 16-bit maps or in the two
            // conversions below: the pixels are replaced.
            std::memmove(d, s, std::size_t(w) * 2);
        } else if (sd == 16) {
            q7n::qd::widenRow16To32(s, d, w, vector);
        } else {
            q7n::qd::narrowRow32To16(s, d, w, vector);
        }
    }
}

// The pixel-for-pixel copy of the common part of two rectangles of the same top-left pairing,
// clipped so that every row read and written lies inside both maps.
void copyClipped(const CopyBitsMap& src, const CopyBitsMap& dst, Rect sr, Rect dr, int w, int h, short mode,
                 UInt16 alpha) {
    int sl = sr.left, st = sr.top, dl = dr.left, dt = dr.top;
    // Moves the start on one axis of both rectangles by the larger shortfall, which keeps the
    // pixels paired. If the source starts 3 before its bounds and the destination 5 before its
    // own, both move by 5 and the length drops by 5.
    auto shiftStart = [&](int& a, int& b, int lowA, int lowB, int& len) {
        const int k = std::max({0, lowA - a, lowB - b});
        a += k;
        b += k;
        len -= k;
    };
    shiftStart(sl, dl, src.bounds.left, dst.bounds.left, w);
    shiftStart(st, dt, src.bounds.top, dst.bounds.top, h);
    // The far ends are trimmed last, from the moved starts. Lengths may become negative here;
    // copyPixels stops on them.
    w = std::min({w, src.bounds.right - sl, dst.bounds.right - dl});
    h = std::min({h, src.bounds.bottom - st, dst.bounds.bottom - dt});
    copyPixels(src, dst, sl, st, dl, dt, w, h, mode, alpha);
}

// Bilinear resize of a 32-bit image into another, sampling at pixel centres with the edges
// repeated.
void resizeBilinear(const CopyBitsMap& s, const Rect& sb, const CopyBitsMap& d, const Rect& db) {
    const int sw = widthOf(sb), shh = heightOf(sb), dw = widthOf(db), dh = heightOf(db);
    if (sw <= 0 || shh <= 0 || dw <= 0 || dh <= 0) return;
    const std::size_t n = static_cast<std::size_t>(dw);
    // Column positions and weights are the same for each row, so they are worked out once.
    std::vector<int> x0(n), x1(n);
    std::vector<float> fx(n);
    for (int x = 0; x < dw; ++x) {
        // Pixel centres are matched. Going from 4 columns to 2, column 0 falls at 0.5 and averages
        // source columns 0 and 1. Going from 2 to 4, it falls at -0.25 and is held to column 0.
        float p = (float(x) + 0.5f) * float(sw) / float(dw) - 0.5f;
        int i = int(std::floor(p));
        float f = p - float(i);
        if (i < 0) i = 0, f = 0;
        // At the last column the weight is cleared, and the right neighbour stays inside the row.
        if (i >= sw - 1) i = sw - 1, f = 0;
        x0[std::size_t(x)] = i;
        x1[std::size_t(x)] = std::min(i + 1, sw - 1);
        fx[std::size_t(x)] = f;
    }
    for (int y = 0; y < dh; ++y) {
        float p = (float(y) + 0.5f) * float(shh) / float(dh) - 0.5f;
        int j = int(std::floor(p));
        float g = p - float(j);
        if (j < 0) j = 0, g = 0;
        if (j >= shh - 1) j = shh - 1, g = 0;
        const int j1 = std::min(j + 1, shh - 1);
        const UInt8* r0 = pixelAt(s, sb.left, sb.top + j);
        const UInt8* r1 = pixelAt(s, sb.left, sb.top + j1);
        UInt8* out = pixelAt(d, db.left, db.top + y);
        for (int x = 0; x < dw; ++x) {
            const UInt8* a = r0 + 4 * x0[std::size_t(x)];
            const UInt8* b = r0 + 4 * x1[std::size_t(x)];
            const UInt8* c = r1 + 4 * x0[std::size_t(x)];
            const UInt8* e = r1 + 4 * x1[std::size_t(x)];
            const float f = fx[std::size_t(x)];
            // All four bytes are interpolated, alpha with the colours, so a mode that looks at
            // alpha sees softened edges after scaling.
            for (int k = 0; k < 4; ++k) {
                const float top = float(a[k]) + (float(b[k]) - float(a[k])) * f;
                const float bot = float(c[k]) + (float(e[k]) - float(c[k])) * f;
                out[4 * x + k] = UInt8(std::lround(std::clamp(top + (bot - top) * g, 0.0f, 255.0f)));
            }
        }
    }
}

// The insets carry their sign, top and left at least 0, bottom and right at most 0, so plain
// addition shrinks the rectangle.
void applyInsets(Rect& r, const Rect& in) {
    r.top = short(r.top + in.top);
    r.left = short(r.left + in.left);
    r.bottom = short(r.bottom + in.bottom);
    r.right = short(r.right + in.right);
}

// The ordinary path between two maps with pixels.
void copyMaps(CopyBitsMap src, const CopyBitsMap& dst, Rect sr, Rect dr, short mode, UInt16 alpha) {
    // Declared for the whole function because src may come to point into its pixels and is used
    // down to the last line.
    WorkImage snapshot;
    Rect x{};
    // Overlap is judged by equal base addresses and by the rectangles themselves. Without the
    // snapshot, a copy moving down would read rows that it had already overwritten.
    if (src.baseAddr == dst.baseAddr && sect(sr, dr, x)) {
        // Same map, overlapping rectangles: read from a copy of the source as it was.
        Rect part{};
        // Only the part inside the map is saved. The snapshot's bounds are that part in the
        // source's own coordinates, so sr stays valid unchanged.
        if (!sect(sr, src.bounds, part)) return;
        if (!snapshot.make(part, src.depth)) return;
        for (int v = part.top; v < part.bottom; ++v)
            std::memcpy(pixelAt(snapshot.map, part.left, v), pixelAt(src, part.left, v),
                        std::size_t(widthOf(part)) * std::size_t(src.pixBytes));
        src = snapshot.map;
    }
    // Scaling does its own clipping, so the trimming below is for equal sizes.
    if (!sameSize(sr, dr)) {
        copying_Different_Size(&src, &dst, &sr, &dr, mode, alpha);
        return;
    }
    Rect part{}, in{};
    if (!sect(sr, src.bounds, part)) return;
    // What is cut from one rectangle is cut from the other by the same amounts: a source starting
    // 5 columns left of its bounds moves both left edges in by 5. The destination's bounds then
    // trim both again.
    if (getClipSize(&sr, &part, &in)) {
        applyInsets(sr, in);
        applyInsets(dr, in);
    }
    if (!sect(dr, dst.bounds, part)) return;
    if (getClipSize(&dr, &part, &in)) {
        applyInsets(sr, in);
        applyInsets(dr, in);
    }
    // These checks only write to the log; copyBits_copy clips once more whatever they find.
    if (!sect(sr, src.bounds, part) ||
        !(part.top == sr.top && part.left == sr.left && part.bottom == sr.bottom && part.right == sr.right))
        DebugPrintfWithTime("Base1 NoEqualRect");
    if (!sect(dr, dst.bounds, part) ||
        !(part.top == dr.top && part.left == dr.left && part.bottom == dr.bottom && part.right == dr.right))
        DebugPrintfWithTime("Base2 NoEqualRect");
    if (!sameSize(sr, dr)) {
        DebugPrintfWithTime("Base1 %d,%d ( %d,%d ) %ld,%d  Base2 %d,%d ( %d,%d ) %ld,%d", widthOf(src.bounds),
                            heightOf(src.bounds), widthOf(sr), heightOf(sr), long(src.rowBytes), src.depth,
                            widthOf(dst.bounds), heightOf(dst.bounds), widthOf(dr), heightOf(dr),
                            long(dst.rowBytes), dst.depth);
        DebugPrintfWithTime("**** no same size ****");
    }
    if (!emptyRect(sr) && !emptyRect(dr)) copyBits_copy(&src, &dst, &sr, &dr, mode, alpha);
}

bool hasPixels(const BitMap* m) {
    return m && asPixMap(m)->baseAddr;
}

// A map without a base address is taken for a window's, as its pixels live in the views' layers.
// The main window's map counts even when it has pixels.
bool isWindowMap(const BitMap* m) {
    if (!m) return false;
    if (!asPixMap(m)->baseAddr) return true;
    return m == q7n::qd::mainWindowPixMap();
}

// The red cross of the camera view, one pixel wide, through the middle of the image.
void drawCrossLine(const q7n::qd::LayerImage& img, const Rect& box) {
    const int w = widthOf(box), h = heightOf(box);
    if (w <= 0 || h <= 0 || !img.data) return;
    auto plot = [&](int x, int y) {
        UInt8* row = static_cast<UInt8*>(img.data) + std::size_t(y) * img.rowBytes;
        if (img.depth == 32) {
            UInt8* p = row + 4 * x;
            // Opaque red in alpha, red, green, blue order; 0x7C00 below is the same colour in 16
            // bits, red 31 and the rest 0.
            p[0] = 255, p[1] = 255, p[2] = 0, p[3] = 0;
        } else {
            store16(row + 2 * x, 0x7C00);
        }
    };
    // An even size has no middle pixel, so the line takes the later of the two: column 50 of 100.
    for (int y = 0; y < h; ++y) plot(w / 2, y);
    for (int x = 0; x < w; ++x) plot(x, h / 2);
}

void windowPath(const BitMap* src, const BitMap* dst, const Rect& srcRect, const Rect& dstRect, short mode,
                UInt16 alpha) {
    auto* hooks = &q7n::hooks::Hooks<q7n::qd::CopyBitsWindowHooks>::get();
    const BitMap* mainMap = q7n::qd::mainWindowPixMap();
    if (!mainMap) {
        // No main window: the toolbox copies.
        CopyBits(src, dst, &srcRect, &dstRect, mode, nullptr);
        return;
    }
    const bool srcWin = isWindowMap(src), dstWin = isWindowMap(dst);
    // One window map means one _unQDWinPix call to answer for; two window maps, two.
    int count = --g_unQDWinPix_count;
    // The second call is only counted off when one is still outstanding, so two window maps after
    // a single call do not push the count below zero.
    if (count == 1 && srcWin && dstWin) count = --g_unQDWinPix_count;
    // These notes go to the log, not to standard output: without a display standard output
    // carries only the run's results, which outside readers parse.
    // Said once when the count leaves its balance, not again for every frame until it is back:
    // a window left waiting would otherwise fill the log a line a frame.
    static bool unbalanced = false;
    if (count != 0 && !unbalanced)
        DebugPrintfWithTime("[CopyBits] main-window copies without a view call before them (count %d): "
                            "drawn all the same, not said again until the count balances",
                            count);
    // Remembered in both directions, so a balanced copy arms the message again.
    unbalanced = count != 0;
    // Only the main window's views can be looked up, so the toolbox gets copies that involve other
    // window maps alone.
    if (src != mainMap && dst != mainMap) {
        DebugPrintfWithTime("!Not for gMainWin %d", count);
        CopyBits(src, dst, &srcRect, &dstRect, mode, nullptr);
        return;
    }
    const bool threadEnd = q7n::qd::gThreadEnd != 0;
    q7n::qd::LayerImage img;
    // Reading from the window: the pixels come from the layer of the view that holds the source
    // rectangle, addressed in that view's coordinates.
    if (src == mainMap && !hasPixels(src)) {
        if (!hooks->findLayer(srcRect, &img) || !img.data) {
            CopyBits(src, dst, &srcRect, &dstRect, mode, nullptr);
            return;
        }
        CopyBitsMap s, d;
        vImage_Buffer b{img.data, vImagePixelCount(heightOf(img.viewRect)),
                        vImagePixelCount(widthOf(img.viewRect)), img.rowBytes};
        newSetPixBaseParam(&b, &img.viewRect, img.depth, &s);
        newSetPixBaseParam(dst, &d);
        Rect sr{}, dr{};
        if (sect(srcRect, img.viewRect, sr) && sect(dstRect, d.bounds, dr))
            copyBits_copy(&s, &d, &sr, &dr, mode, alpha);
        return;
    }
    // With pixels on both sides no layer is needed, and the ordinary path brings its overlap and
    // scaling with it.
    if (hasPixels(src) && hasPixels(dst)) {
        CopyBitsMap s, d;
        newSetPixBaseParam(src, &s);
        newSetPixBaseParam(dst, &d);
        copyMaps(s, d, srcRect, dstRect, mode, alpha);
        return;
    }
    // From here the destination is a view's layer. Without one that has an image, the toolbox
    // takes the copy.
    if (!hooks->findLayer(dstRect, &img) || !img.data) {
        DebugPrintfWithTime("pic or map or dstRect is big");
        CopyBits(src, dst, &srcRect, &dstRect, mode, nullptr);
        return;
    }
    CopyBitsMap s, d;
    newSetPixBaseParam(src, &s);
    const Rect tv = ::tvRect;
    // The camera view is recognised by an exact match with tvRect; its layer is then addressed
    // with the destination's top left as its first pixel.
    const bool cameraView = dstRect.top == tv.top && dstRect.left == tv.left && dstRect.bottom == tv.bottom &&
                            dstRect.right == tv.right;
    if (cameraView) {
        vImage_Buffer b{img.data, vImagePixelCount(heightOf(dstRect)), vImagePixelCount(widthOf(dstRect)),
                        img.rowBytes};
        newSetPixBaseParam(&b, &dstRect, img.depth, &d);
        if (sameSize(srcRect, dstRect))
            copyBits_copy(&s, &d, &srcRect, &dstRect, mode, alpha);
        else
            copying_Different_Size(&s, &d, &srcRect, &dstRect, mode, alpha);
        // The request is taken and cleared in one step, so it is drawn once, and after the
        // picture, which would otherwise cover it.
        if (gCrossLineRequested.exchange(false)) drawCrossLine(img, dstRect);
        // The layer is reported as changed before its view is asked to redraw. With gThreadEnd set
        // the report still goes out and only the redraw is left off.
        hooks->layerImageChanged(img, true);
        if (!threadEnd) hooks->redrawView(img.item);
        return;
    }
    const bool inTv = dstRect.top >= tv.top && dstRect.left >= tv.left && dstRect.bottom <= tv.bottom &&
                      dstRect.right <= tv.right;
    // A rectangle inside the camera view is placed relative to tvRect, any other relative to the
    // view found, so that the same layer pixel is meant each time.
    const Rect ib = inTv ? tv : img.viewRect;
    vImage_Buffer b{img.data, vImagePixelCount(heightOf(ib)), vImagePixelCount(widthOf(ib)), img.rowBytes};
    newSetPixBaseParam(&b, &ib, img.depth, &d);
    if (sameSize(srcRect, dstRect)) {
        Rect sr{}, dr{};
        if (sect(srcRect, s.bounds, sr) && sect(dstRect, ib, dr))
            copyBits_copy(&s, &d, &sr, &dr, mode, alpha);
    } else {
        copying_Different_Size(&s, &d, &srcRect, &dstRect, mode, alpha);
    }
    hooks->layerImageChanged(img, false);
    if (!threadEnd) hooks->redrawView(img.item);
    // The run loop runs once, briefly, so that the changed layer shows.
    my_CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.000001, false);
}

// Masked copy from a 32-bit source: the source pixels the mask leaves out are cleared in a copy
// of the source rectangle, which is then copied with mode 38 (only pixels that kept their alpha).
void maskedCopy(const BitMap* src, const CopyBitsMap& d, const Rect& srcRect, const Rect& dstRect,
                RgnHandle mask) {
    vImage_Buffer m{};
    if (!Rgn2Vimage_Buffer(mask, &m)) return;
    // Holds the address of the record, not of its data, and so frees whichever mask m holds at the
    // return. That is why the steps below free the old data by hand before they replace m.
    struct Freer {
        vImage_Buffer* b;
        ~Freer() { std::free(b->data); }
    } freeMask{&m};
    Rect rb{};
    GetRegionBounds_mm(mask, &rb);
    if (GetReginType_mm(mask) == 10 && !(rb.top == srcRect.top && rb.left == srcRect.left &&
                                         rb.bottom == srcRect.bottom && rb.right == srcRect.right)) {
        // A rectangle given in other coordinates: redrawn as a mask of the source rectangle's size.
        vImage_Buffer r{};
        if (!makeMaskBuffer(widthOf(srcRect), heightOf(srcRect), &r)) return;
        std::free(m.data);
        m = r;
        for (long y = 0; y < long(m.height); ++y)
            for (long x = 0; x < long(m.width); ++x) {
                // Mask pixels are set where the source rectangle's own coordinates fall inside the
                // region; the buffer starts out as a mask of the source rectangle's size.
                const int h = srcRect.left + int(x), v = srcRect.top + int(y);
                if (h >= rb.left && h < rb.right && v >= rb.top && v < rb.bottom)
                    std::memset(static_cast<UInt8*>(m.data) + std::size_t(y) * m.rowBytes +
                                    std::size_t(x) * 4,
                                0xFF, 4);
            }
    }
    if (!sameSize(srcRect, dstRect)) {
        vImage_Buffer s{};
        // On each axis the mask takes the larger of the two sizes.
        if (!makeMaskBuffer(std::max(widthOf(srcRect), widthOf(dstRect)),
                            std::max(heightOf(srcRect), heightOf(dstRect)), &s))
            return;
        for (std::size_t y = 0; y < s.height; ++y) {
            // Takes the nearest mask row at the pixel's centre: from 4 rows to 8, row 5 reads (2 x
            // 5 + 1) x 4 / 16 = 2. Columns work the same way, and the minimum keeps both inside
            // the old mask.
            const std::size_t sy = std::min(m.height - 1, (2 * y + 1) * m.height / (2 * s.height));
            for (std::size_t x = 0; x < s.width; ++x) {
                const std::size_t sx = std::min(m.width - 1, (2 * x + 1) * m.width / (2 * s.width));
                std::memcpy(static_cast<UInt8*>(s.data) + y * s.rowBytes + x * 4,
                            static_cast<UInt8*>(m.data) + sy * m.rowBytes + sx * 4, 4);
            }
        }
        std::free(m.data);
        m = s;
    }
    CopyBitsMap s;
    newSetPixBaseParam(src, &s);
    Rect part{};
    // The work image covers only the part of the source rectangle that has pixels, yet keeps the
    // source's coordinates, so srcRect can be passed on as it is.
    if (!sect(srcRect, s.bounds, part)) return;
    WorkImage work;
    if (!work.make(part, 32)) return;
    for (int v = part.top; v < part.bottom; ++v) {
        const UInt8* from = pixelAt(s, part.left, v);
        UInt8* to = pixelAt(work.map, part.left, v);
        // Four bytes a pixel can be taken as given, since copyBits sends only 32-bit sources here.
        std::memcpy(to, from, std::size_t(widthOf(part)) * 4);
        // Mask positions count from the corner of srcRect, not of the clipped part, so clipping
        // does not shift the mask.
        const long my = v - srcRect.top;
        for (int h = part.left; h < part.right; ++h) {
            const long mx = h - srcRect.left;
            // The mask is read from its top-left over the source rectangle; beyond it is outside.
            const bool in =
                my < long(m.height) && mx < long(m.width) &&
                static_cast<UInt8*>(m.data)[std::size_t(my) * m.rowBytes + std::size_t(mx) * 4] != 0;
            if (!in) std::memset(to + std::size_t(h - part.left) * 4, 0, 4);
        }
    }
    // The mode tests alpha against 64, so kept pixels whose own alpha is lower are not drawn
    // either. When the sizes differ the alpha is interpolated first, and the threshold then
    // decides where the edge falls.
    copyMaps(work.map, d, srcRect, dstRect, subOver, 0);
}

// Masked copy into a window: into the main window only, where it lands in the image of the view
// that holds the destination rectangle (which then shows it), or in the window's own pixels when
// no view holds it. Other windows' maps take nothing.
void maskedWindowCopy(const BitMap* src, const BitMap* dst, const Rect& srcRect, const Rect& dstRect,
                      RgnHandle mask) {
    auto& hooks = q7n::hooks::Hooks<q7n::qd::CopyBitsWindowHooks>::get();
    const BitMap* mainMap = q7n::qd::mainWindowPixMap();
    if (!mainMap || dst != mainMap) return;
    q7n::qd::LayerImage img;
    // The layer is preferred to the window's own pixels even when the window has both.
    if (hooks.findLayer(dstRect, &img) && img.data) {
        vImage_Buffer b{img.data, vImagePixelCount(heightOf(img.viewRect)),
                        vImagePixelCount(widthOf(img.viewRect)), img.rowBytes};
        CopyBitsMap d;
        newSetPixBaseParam(&b, &img.viewRect, img.depth, &d);
        maskedCopy(src, d, srcRect, dstRect, mask);
        hooks.layerImageChanged(img, false);
        if (q7n::qd::gThreadEnd == 0) hooks.redrawView(img.item);
        return;
    }
    if (!hasPixels(dst)) return;
    CopyBitsMap d;
    newSetPixBaseParam(dst, &d);
    maskedCopy(src, d, srcRect, dstRect, mask);
}

} // namespace

// Fills the record from a map. A null map leaves it cleared, with no base address, and
// copyBits_copy then does nothing.
void newSetPixBaseParam(const BitMap* map, CopyBitsMap* pb) {
    if (!pb) return;
    *pb = CopyBitsMap{};
    if (!map) return;
    const PixMap* pm = asPixMap(map);
    pb->map = map;
    pb->baseAddr = reinterpret_cast<UInt8*>(pm->baseAddr);
    // In this version the base address field holds a handle, so it is followed once more to reach
    // the pixels.
    if (pm->pmVersion == 2 && pm->baseAddr)
        pb->baseAddr = reinterpret_cast<UInt8*>(*reinterpret_cast<Ptr*>(pm->baseAddr));
    pb->rowBytes = pm->rowBytes;
    pb->depth = pm->pixelSize;
    pb->pixBytes = pm->pixelSize / 8;
    pb->bounds = pm->bounds;
    // The distance from coordinate (0, 0) to the first stored pixel, which pixelAt takes off
    // again. It is negative for bounds that start below zero.
    pb->originOffset = SInt64(pm->bounds.top) * pb->rowBytes + SInt64(pm->bounds.left) * pb->pixBytes;
}

// The same record made from a plain buffer. The bounds only say which coordinates its first pixel
// has; the buffer must hold as many rows and columns as they span, because clipping trusts them.
void newSetPixBaseParam(const vImage_Buffer* buffer, const Rect* bounds, short depth, CopyBitsMap* pb) {
    if (!pb) return;
    *pb = CopyBitsMap{};
    if (!buffer || !bounds) return;
    pb->baseAddr = static_cast<UInt8*>(buffer->data);
    pb->rowBytes = SInt32(buffer->rowBytes);
    pb->depth = depth;
    pb->pixBytes = depth / 8;
    pb->bounds = *bounds;
    pb->originOffset = SInt64(bounds->top) * pb->rowBytes + SInt64(bounds->left) * pb->pixBytes;
}

short getBitMapDepth(const BitMap* map, SInt32* rowBytes) {
    if (!map) return 0;
    const SInt32 rb = map->rowBytes & 0x3FFF;
    const int width = widthOf(map->bounds);
    if (rowBytes) *rowBytes = rb;
    // The depth is read off the bytes per pixel: with 100 columns, 416 bytes a row give 4 and so
    // 32 bits, 208 give 2 and so 16. With a quotient below 2, or an empty width, the PixMap fields
    // decide, and the row bytes are then reported unmasked.
    const int r = width > 0 ? rb / width : 0;
    if (r > 3) return 32;
    if (r > 1) return 16;
    if (rowBytes) *rowBytes = asPixMap(map)->rowBytes;
    return asPixMap(map)->pixelSize;
}

// Answers how far rect must be pulled in to fit bounds, in the signed form that applyInsets adds.
// Columns 0 to 100 against bounds 10 to 80 give left 10 and right -20.
Boolean getClipSize(const Rect* rect, const Rect* bounds, Rect* insets) {
    if (!rect || !bounds || !insets) return false;
    *insets = Rect{0, 0, 0, 0};
    if (rect->top == bounds->top && rect->left == bounds->left && rect->bottom == bounds->bottom &&
        rect->right == bounds->right)
        return false;
    insets->top = short(std::max(0, bounds->top - rect->top));
    insets->left = short(std::max(0, bounds->left - rect->left));
    insets->bottom = short(std::min(0, bounds->bottom - rect->bottom));
    insets->right = short(std::min(0, bounds->right - rect->right));
    // True means only that the two differ: when rect lies wholly within larger bounds, the insets
    // are all zero.
    return true;
}

void copyBits_copy(const CopyBitsMap* src, const CopyBitsMap* dst, const Rect* srcRect, const Rect* dstRect,
                   short mode, UInt16 alpha) {
    if (!src || !dst || !srcRect || !dstRect || !src->baseAddr || !dst->baseAddr) return;
    const int sw = widthOf(*srcRect), sh = heightOf(*srcRect);
    const int dw = widthOf(*dstRect), dh = heightOf(*dstRect);
    // Differences in size are only logged; the copy goes on with the smaller width and height,
    // aligned at the top left.
    if (sw != dw) DebugPrintfWithTime("CC_width %d", sw - dw);
    if (sh != dh) DebugPrintfWithTime("CC_height %d", sh - dh);
    if (sw > dw) DebugPrintfWithTime("!not safe width %d", sw - dw);
    if (sh > dh) DebugPrintfWithTime("!not safe height %d", sh - dh);
    if (sw < 0 || sh < 0) return;
    // Only the common part is copied, and only inside both maps: a source wider or taller than
    // its destination never writes past the destination rectangle or image.
    copyClipped(*src, *dst, *srcRect, *dstRect, std::min(sw, std::max(dw, 0)), std::min(sh, std::max(dh, 0)),
                mode, alpha);
}

// Works in three steps: the source is brought to 32 bits at its own size, resized to the
// destination's full size, and copied from there with the caller's mode.
void copying_Different_Size(const CopyBitsMap* src, const CopyBitsMap* dst, const Rect* srcRect,
                            const Rect* dstRect, short mode, UInt16 alpha) {
    if (!src || !dst || !srcRect || !dstRect || emptyRect(*srcRect) || emptyRect(*dstRect)) return;
    WorkImage first, second;
    const Rect firstBounds{0, 0, short(heightOf(*srcRect)), short(widthOf(*srcRect))};
    const Rect secondBounds{0, 0, short(heightOf(*dstRect)), short(widthOf(*dstRect))};
    if (!first.make(firstBounds, 32) || !second.make(secondBounds, 32)) return;
    Rect part{};
    if (sect(*srcRect, src->bounds, part)) {
        const Rect to{0, 0, short(heightOf(part)), short(widthOf(part))};
        // A plain copy here, so that mode and weight take effect just once, against the real
        // destination in the last step.
        copyBits_copy(src, &first.map, &part, &to, srcCopy, 0);
    }
    resizeBilinear(first.map, firstBounds, second.map, secondBounds);
    Rect dr{}, in{};
    if (!sect(*dstRect, dst->bounds, dr)) return;
    Rect sr = secondBounds;
    // The resize was made for the whole destination rectangle, so what the destination's bounds
    // cut off is cut off the scaled image too. Clipping before the resize would change the scale.
    getClipSize(dstRect, &dr, &in);
    applyInsets(sr, in);
    if (!emptyRect(sr) && !emptyRect(dr)) copyBits_copy(&second.map, dst, &sr, &dr, mode, alpha);
}

// Sets a flag, not a counter: several requests before the next camera-view copy draw one cross.
void requestCrossLine() {
    gCrossLineRequested = true;
}

void copyBits(const BitMap* src, const BitMap* dst, const Rect* srcRect, const Rect* dstRect, short mode,
              RgnHandle mask) {
    if (!src || !dst || !srcRect || !dstRect) return;
    if (mask) {
        // Masking works through the alpha byte, so sources of other depths are left to the
        // toolbox.
        if (asPixMap(src)->pixelSize != 32) {
            CopyBits(src, dst, srcRect, dstRect, mode, mask);
            return;
        }
        // A masked copy out of a window map draws nothing.
        if (emptyRect(*srcRect) || emptyRect(*dstRect) || isWindowMap(src)) return;
        if (isWindowMap(dst)) {
            maskedWindowCopy(src, dst, *srcRect, *dstRect, mask);
            return;
        }
        CopyBitsMap d;
        newSetPixBaseParam(dst, &d);
        maskedCopy(src, d, *srcRect, *dstRect, mask);
        return;
    }
    if (emptyRect(*srcRect) || emptyRect(*dstRect)) return;
    // The port's colour is only looked up when the mode uses it.
    const UInt16 alpha = mode == blend ? currentOpAlpha() : 0;
    if (isWindowMap(src) || isWindowMap(dst)) {
        windowPath(src, dst, *srcRect, *dstRect, mode, alpha);
        return;
    }
    CopyBitsMap s, d;
    newSetPixBaseParam(src, &s);
    newSetPixBaseParam(dst, &d);
    copyMaps(s, d, *srcRect, *dstRect, mode, alpha);
}

void QDCopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect, const Rect* dstRect,
                short mode, RgnHandle maskRgn) {
    copyBits(srcBits, dstBits, srcRect, dstRect, mode, maskRgn);
}

namespace q7n::qd {

// While this is not zero, copies into a view's layer still report the change but do not ask the
// view to redraw.
UInt16 gThreadEnd = 0;

const BitMap* mainWindowPixMap() {
    return gMainWin == nullptr ? nullptr : unQDWinPix(gMainWin);
}

// Copies the colours and sets every alpha to 255, whatever the source held. Four pixels go per
// step and the plain loop finishes the rest, so with 10 pixels it does the last 2.
void copyRow32(const UInt8* s, UInt8* d, long n, bool vector) {
    long i = 0;
    if (vector) {
        // The alpha is the first byte in memory, which is the low byte of each word in a
        // little-endian register.
        const __m128i alpha = _mm_set1_epi32(0xFF);
        for (; i + 4 <= n; i += 4) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_or_si128(v, alpha));
        }
    }
    for (; i < n; ++i) {
        d[4 * i] = 255;
        std::memcpy(d + 4 * i + 1, s + 4 * i + 1, 3);
    }
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels a step in 256-bit lanes; answers the pixels done. The lanes unpack within their
// halves, so each pair of stores takes the low halves, then the high ones.
__attribute__((target("avx2"))) long widenRow16To32AVX2(const UInt8* s, UInt8* d, long n) {
    const __m256i m31 = _mm256_set1_epi16(31);
    const __m256i ff = _mm256_set1_epi16(0xFF);
    long i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * i));
        v = _mm256_or_si256(_mm256_slli_epi16(v, 8), _mm256_srli_epi16(v, 8)); // stored big-endian
        __m256i r = _mm256_and_si256(_mm256_srli_epi16(v, 10), m31);
        __m256i g = _mm256_and_si256(_mm256_srli_epi16(v, 5), m31);
        __m256i b = _mm256_and_si256(v, m31);
        r = _mm256_or_si256(_mm256_slli_epi16(r, 3), _mm256_srli_epi16(r, 2));
        g = _mm256_or_si256(_mm256_slli_epi16(g, 3), _mm256_srli_epi16(g, 2));
        b = _mm256_or_si256(_mm256_slli_epi16(b, 3), _mm256_srli_epi16(b, 2));
        const __m256i ar = _mm256_or_si256(ff, _mm256_slli_epi16(r, 8)); // bytes A, R
        const __m256i gb = _mm256_or_si256(g, _mm256_slli_epi16(b, 8));  // bytes G, B
        // Unpacking stays within each half: lo holds pixels 0 to 3 and 8 to 11, hi holds 4 to 7
        // and 12 to 15. Selector 0x20 joins the low halves into pixels 0 to 7, and 0x31 joins the
        // high ones into 8 to 15.
        const __m256i lo = _mm256_unpacklo_epi16(ar, gb), hi = _mm256_unpackhi_epi16(ar, gb);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i + 32),
                            _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    return i;
}
#endif

} // namespace

void widenRow16To32(const UInt8* s, UInt8* d, long n, bool vector) {
    long i = 0;
#if defined(__x86_64__) || defined(__i386__)
    // The count done is handed on, so each narrower loop starts where the wider one stopped: 29
    // pixels split into 16, 8 and 5.
    if (vector && hasAVX2()) i = widenRow16To32AVX2(s, d, n);
#endif
    if (vector) {
        const __m128i m31 = _mm_set1_epi16(31);
        const __m128i ff = _mm_set1_epi16(0xFF);
        for (; i + 8 <= n; i += 8) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i));
            v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); // stored big-endian
            __m128i r = _mm_and_si128(_mm_srli_epi16(v, 10), m31);
            __m128i g = _mm_and_si128(_mm_srli_epi16(v, 5), m31);
            __m128i b = _mm_and_si128(v, m31);
            // The same bit repetition as widen5, on eight components at once, so vector and plain
            // pixels match.
            r = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
            g = _mm_or_si128(_mm_slli_epi16(g, 3), _mm_srli_epi16(g, 2));
            b = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
            const __m128i ar = _mm_or_si128(ff, _mm_slli_epi16(r, 8)); // bytes A, R
            const __m128i gb = _mm_or_si128(g, _mm_slli_epi16(b, 8));  // bytes G, B
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_unpacklo_epi16(ar, gb));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i + 16), _mm_unpackhi_epi16(ar, gb));
        }
    }
    for (; i < n; ++i) pixel16To32(s + 2 * i, d + 4 * i);
}

void narrowRow32To16(const UInt8* s, UInt8* d, long n, bool vector) {
    long i = 0;
    if (vector) {
        const __m128i m31 = _mm_set1_epi32(31);
        auto pack4 = [&](const UInt8* p) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // Loaded little-endian, the word has alpha in bits 0 to 7, red from 8, green from 16
            // and blue from 24. Shifting by 11, 19 and 27 leaves the top five bits of each.
            const __m128i r = _mm_and_si128(_mm_srli_epi32(v, 11), m31);
            const __m128i g = _mm_and_si128(_mm_srli_epi32(v, 19), m31);
            const __m128i b = _mm_and_si128(_mm_srli_epi32(v, 27), m31);
            return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r, 10), _mm_slli_epi32(g, 5)), b);
        };
        for (; i + 8 <= n; i += 8) {
            // This pack saturates as signed 16-bit, which changes nothing here because the packed
            // colour is at most 0x7FFF.
            __m128i w = _mm_packs_epi32(pack4(s + 4 * i), pack4(s + 4 * i + 16));
            // Swaps the bytes of each word, since the 16-bit layout is stored big-endian.
            w = _mm_or_si128(_mm_slli_epi16(w, 8), _mm_srli_epi16(w, 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), w);
        }
    }
    for (; i < n; ++i) pixel32To16(s + 4 * i, d + 2 * i);
}

} // namespace q7n::qd
