/*
 * Cleans and classifies small pixel windows and supplies sort orders for 16-bit keys. The routines
 * that touch pixels themselves resolve map and window through areaOf and stop when that fails; the
 * shape decision rests on an outline length and a pixel count measured elsewhere. No state is kept
 * between calls, but smoothing changes the picture, so a shape measured after it can differ from
 * one measured before.
 */
#include "inspection/markers/marker_shape.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include "imaging/fill/shape_measures.h"
#include "imaging/pixels/pixel_area.h"
#include "platform/toolbox/quickdraw.h"

using q7n::px::areaOf;
using q7n::px::PixelArea;

short myMachColorFill(PixMapHandle map, Rect* window) {
    PixelArea a;
    if (!window || !areaOf(map, *window, a) || a.depth() != 16) return 1;
    // The inset of one pixel keeps the 3 x 3 reads inside the area; the border pixels are read as
    // neighbours but not changed. An area 10 pixels wide has 8 inner columns, one of 2 or less has
    // none.
    const int top = a.r.top + 1, left = a.r.left + 1, bottom = a.r.bottom - 1, right = a.r.right - 1;
    if (bottom <= top || right <= left) return 1;
    // 1 blacken, 2 whiten; the marks of the whole window first so that one change cannot feed
    // the next decision.
    const int w = right - left;
    std::vector<unsigned char> marks(std::size_t(w) * std::size_t(bottom - top), 0);
    for (int v = top; v < bottom; ++v)
        for (int h = left; h < right; ++h) {
            int white = 0;
            for (int dv = -1; dv <= 1; ++dv)
                for (int dh = -1; dh <= 1; ++dh) white += a.get(h + dh, v + dv) != 0;
            const bool isWhite = a.get(h, v) != 0;
            unsigned char& m = marks[std::size_t(v - top) * std::size_t(w) + std::size_t(h - left)];
            if (isWhite && white == 1)
                m = 1;
            else if (!isWhite && white >= 4)
                m = 2;
        }
    for (int v = top; v < bottom; ++v)
        for (int h = left; h < right; ++h) {
            const unsigned char m = marks[std::size_t(v - top) * std::size_t(w) + std::size_t(h - left)];
            if (m == 1) a.set(h, v, 0);
            if (m == 2) a.set(h, v, 0x7FFF);
        }
    return 1;
}

// A 40 x 40 square with an outline of 160 gives 160^2 / 16 = 1600, an error of 0; the circle of
// that outline has a radius of about 25.5 and an area of about 2037, an error of about 0.27, so
// the answer is 1.
short whatShape(PixMapHandle map, Rect* window, short colour) {
    if (!window) return -1;
    const long double outline = doOutLineLen(map, window, colour, nullptr);
    if (outline == 0) return -1;
    const long n = countDot(map, window, colour);
    // An empty blob must leave here, because both errors below are divided by the area.
    if (n <= 0) return -1;
    const long double area = static_cast<long double>(n);
    const long double squareErr = std::fabs(outline * outline / 16 - area) / area;
    const long double radius = outline / (2 * std::numbers::pi_v<long double>);
    const long double circleErr = std::fabs(std::numbers::pi_v<long double> * radius * radius - area) / area;
    if (std::fabs(squareErr - circleErr) <= 0.01L) return -1;
    return squareErr < circleErr ? 1 : 0;
}

short segn(short value) {
    return short(value > 0 ? 1 : value < 0 ? -1 : 0);
}

void markerEdgeUp(PixMapHandle map, Rect* window) {
    PixelArea a;
    if (!window || !areaOf(map, *window, a)) return;
    Rect scratchBounds = a.r;
    GWorldPtr scratch = nullptr;
    if (NewGWorld(&scratch, short(a.depth()), &scratchBounds, nullptr, nullptr, 0) != noErr || !scratch)
        return;
    PixelArea e;
    if (areaOf(GetGWorldPixMap(scratch), scratchBounds, e)) {
        const int bpp = a.bytesPerPixel();
        for (int v = a.r.top; v < a.r.bottom; ++v)
            for (int h = a.r.left; h < a.r.right; ++h) {
                const q7n::px::Levels c = q7n::px::levelsAt(a.at(h, v), bpp);
                q7n::px::Levels edge{0, 0, 0};
                // In the last column or row the step is 0: the pixel is compared with itself and
                // adds no edge, instead of a read outside the area.
                const int dh = h + 1 < a.r.right ? 1 : 0, dv = v + 1 < a.r.bottom ? 1 : 0;
                for (const auto& [nh, nv] : {std::pair{h + dh, v}, std::pair{h, v + dv}}) {
                    const q7n::px::Levels n = q7n::px::levelsAt(a.at(nh, nv), bpp);
                    edge.r = std::max(edge.r, std::abs(n.r - c.r));
                    edge.g = std::max(edge.g, std::abs(n.g - c.g));
                    edge.b = std::max(edge.b, std::abs(n.b - c.b));
                }
                q7n::px::storeLevels(e.at(h, v), bpp, edge, 255);
            }
    }
    DisposeGWorld(scratch);
}

int compareShort(const void* a, const void* b) {
    short x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Records must be at least 4 bytes long with the key in native byte order at byte 2; memcpy reads
// it without needing alignment.
int compareSaturation(const void* a, const void* b) {
    UInt16 x, y;
    std::memcpy(&x, static_cast<const char*>(a) + 2, sizeof x);
    std::memcpy(&y, static_cast<const char*>(b) + 2, sizeof y);
    return x < y ? -1 : x > y ? 1 : 0;
}
