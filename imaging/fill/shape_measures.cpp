// Shape measures, overlays and the saturation-boost count.
#include "imaging/fill/shape_measures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/pixels/picture_worlds.h"
#include "imaging/pixels/pixel_area.h"
#include "platform/qd/copy_bits.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

using q7n::px::PixelArea;

SInt32 gSatUpNum = 0;

namespace {

// East, south-east, south, south-west, west, north-west, north, north-east (v grows downward).
constexpr int kStepH[8] = {1, 1, 0, -1, -1, -1, 0, 1};
// Index d selects the same step in both tables: even entries are straight, odd ones diagonal, and
// adding 1 turns clockwise on screen. doOutLineLen relies on all three, so the tables can only be
// reordered together with its turning and length rules.
constexpr int kStepV[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// Right and bottom are exclusive. The outline walk asks this before it reads a pixel, since its
// neighbours can lie outside the map.
bool inMap(const PixelArea& a, int h, int v) {
    const Rect& b = a.bounds();
    return h >= b.left && h < b.right && v >= b.top && v < b.bottom;
}

// Applies f to each of the three channels (as a value of 0..full) of every pixel of the area.
template <class F> void forChannels(const PixelArea& a, F f) {
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) {
            UInt8* p = a.at(h, v);
            // The level range follows the depth, 0..31 at 16 bits and 0..255 at 32, so an f that
            // limits its result needs the maximum from full(). The second argument of f is the
            // channel index: 0 red, 1 green, 2 blue.
            q7n::px::Levels c = q7n::px::levelsAt(p, a.bytesPerPixel());
            c.r = f(c.r, 0);
            c.g = f(c.g, 1);
            c.b = f(c.b, 2);
            // The -1 keeps the pixel's own alpha. The OverLay functions passed in do their own
            // limiting before the value gets here.
            q7n::px::storeLevels(p, a.bytesPerPixel(), c, -1);
        }
}

int full(const PixelArea& a) {
    return a.depth() == 16 ? 31 : 255;
}

} // namespace

// Scans rect row by row for the first pixel of the colour, then follows the boundary clockwise
// from pixel centre to pixel centre until it is back at that pixel. A 2 x 2 block therefore
// measures 4, and a 10 x 10 block 36 rather than 40.
long double doOutLineLen(PixMapHandle map, Rect* rect, short colour, RgnHandle*) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(map, *rect, a)) return 0;
    const UInt32 c = a.fromColor16(colour);
    int sh = -1, sv = -1;
    for (int v = a.r.top; v < a.r.bottom && sh < 0; ++v)
        for (int h = a.r.left; h < a.r.right; ++h)
            if (a.get(h, v) == c) {
                sh = h, sv = v;
                break;
            }
    if (sh < 0) return 0;
    // The walk follows the area beyond rect, but only over pixels of the map.
    auto matches = [&](int h, int v) { return inMap(a, h, v) && a.get(h, v) == c; };
    long double length = 0;
    int h = sh, v = sv, d = 0;
    // A closed boundary of a finite area returns to its start; the step limit only guards a walk
    // that could not (it cannot exceed eight steps per pixel of the map).
    const long long limit = 8LL * a.bounds().right * a.bounds().bottom + 8;
    for (long long steps = 0; steps < limit; ++steps) {
        // Six steps forward in eight is a quarter turn back to the left, so each search begins on
        // the outer side of the last move and the walk hugs the edge. After a step east (0) the
        // search starts north (6), then tries north-east, east and so on clockwise.
        d = (d + 6) % 8;
        int k = 0;
        while (k < 8 && !matches(h + kStepH[d], v + kStepV[d])) {
            d = (d + 1) % 8;
            ++k;
        }
        // After eight failed directions the pixel has no neighbour of its colour, so there is no
        // outline to measure.
        if (k == 8) return 0;
        h += kStepH[d];
        v += kStepV[d];
        length += d % 2 ? 1.4142L : 1.0L;
        if (h == sh && v == sv) break;
    }
    return length;
}

long countDot(PixMapHandle map, Rect* rect, short colour) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(map, *rect, a)) return 0;
    const UInt32 c = a.fromColor16(colour);
    long n = 0;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) n += a.get(h, v) == c;
    return n;
}

// Derives the area an ideal shape would have from the measured outline and compares it with the
// counted pixels. For a 10 x 10 square the outline is 36, the expected area (36 / 4)² = 81 and the
// deviation 19 / 100 = 0.19: tolerance 20 gives 0, tolerance 10 gives 1.
short shapeCheck(PixMapHandle map, Rect* rect, long kind, long tolerance, short colour) {
    if (tolerance == 0 || (kind != 0 && kind != 1)) return 0;
    const long double outline = doOutLineLen(map, rect, colour, nullptr);
    if (outline == 0) return 0;
    const long double area = countDot(map, rect, colour);
    if (area == 0) return 0;
    // The square's side is a quarter of the outline; the circle's radius is the outline divided by
    // 2 pi.
    const long double expected =
        kind == 1 ? (outline / 4) * (outline / 4) : M_PI * (outline / (2 * M_PI)) * (outline / (2 * M_PI));
    // The deviation is relative to the counted area, not the expected one; the zero test above
    // keeps the divisor valid.
    const long double dev = std::fabs(expected - area) / area;
    if (dev <= static_cast<long double>(tolerance) / 100) return 0;
    return area > expected ? 1 : -1;
}

void checkTargetBW(PixMapHandle map, Rect* rect) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(map, *rect, a)) return;
    long sum = 0;
    // Black votes -1 and anything else +1. Each corner lies on two edges and votes twice, and a
    // tie leaves the picture unchanged.
    auto look = [&](int h, int v) { sum += a.get(h, v) == a.black() ? -1 : 1; };
    for (int h = a.r.left; h < a.r.right; ++h) look(h, a.r.top), look(h, a.r.bottom - 1);
    for (int v = a.r.top; v < a.r.bottom; ++v) look(a.r.left, v), look(a.r.right - 1, v);
    if (sum <= 0) return;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h)
            a.set(h, v, a.get(h, v) == a.black() ? a.white() : a.black());
}

void OverLay(PixMapHandle map, Rect rect) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return;
    const int f = full(a);
    // Only the upper limit is needed, because a doubled level cannot be negative: 100 becomes 200,
    // and 200 is held at 255.
    forChannels(a, [f](int c, int) { return std::min(2 * c, f); });
}

void OverLay(PixMapHandle map, Rect rect, short gain) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return;
    const int f = full(a);
    // 16.16 fixed point.
    const long k = gain >= 0 ? (long(gain) + 16) * 65536 / 16 : (long(gain) + 32) * 65536 / 32;
    forChannels(a, [f, k](int c, int) { return int(std::clamp<long>(long(c) * k >> 16, 0, f)); });
}

void OverLay(PixMapHandle map, Rect rect, short percent, RGBColor colour) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return;
    const int f = full(a);
    const long long scale[3] = {colour.red, colour.green, colour.blue};
    forChannels(a, [&](int c, int k) {
        // The product can pass 32 bits, hence long long. The divisor is 65536 while a colour
        // channel ends at 65535, so even white at 100 percent lowers a level slightly: 200 becomes
        // 199 after truncation.
        const long long v = static_cast<long long>(c) * percent * scale[k] / (100LL * 65536);
        return int(std::clamp<long long>(v, 0, f));
    });
}

// The two unnamed shorts only select this overload. Each level c becomes about c * (full - c) /
// half: at 32 bits 64 gives 95, 200 gives 85, and both 0 and 255 give 0.
void OverLay(PixMapHandle map, Rect rect, short, short) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return;
    const int f = full(a), half = (f + 1) / 2;
    forChannels(a, [f, half](int c, int) {
        const long inverse = f - c;
        // The inverse at or above half scales the channel up, below half down.
        const long k = inverse * 65536 / half;
        return int(std::clamp<long>(long(c) * k >> 16, 0, f));
    });
}

namespace {

// The picture resource drawn into a 16-bit world at its own size; null without it.
GWorldPtr pictureWorld16(short pictureId) {
    PicHandle pic = GetPicture(pictureId);
    if (!pic) return nullptr;
    Rect frame{};
    QDGetPictureBounds(pic, &frame);
    if (frame.right <= frame.left || frame.bottom <= frame.top) return nullptr;
    return GetPictureWorld(pic, frame, 16);
}

const BitMap* bitsOf(GWorldPtr w) {
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w));
}

} // namespace

void makeContendPicture(Rect target, short pictureId) {
    const short w = short(target.right - target.left), h = short(target.bottom - target.top);
    // The fixed corners take 10 pixels on each side. At exactly 20 the middle strip has no width;
    // below that the corners would overlap.
    if (w < 20 || h < 20) return;
    GWorldPtr src = pictureWorld16(pictureId);
    if (!src) return;
    GWorldPtr dst = nullptr;
    const Rect bounds{0, 0, h, w};
    if (MyNewGWorld(&dst, 16, &bounds) == noErr && dst) {
        // The top-left 30 x 30 pixels as nine 10 x 10 cells: corners unscaled, edges stretched
        // along their length, the centre both ways.
        const Rect pic = (**GetGWorldPixMap(src)).bounds;
        const short sx[4] = {short(pic.left), short(pic.left + 10), short(pic.left + 20),
                             short(pic.left + 30)};
        const short sy[4] = {short(pic.top), short(pic.top + 10), short(pic.top + 20), short(pic.top + 30)};
        // For w = 50 the cuts are 0, 10, 40 and 50, so the middle column stretches 10 source
        // pixels over 30.
        const short dx[4] = {0, 10, short(w - 10), w};
        const short dy[4] = {0, 10, short(h - 10), h};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                const Rect from{sy[row], sx[col], sy[row + 1], sx[col + 1]};
                const Rect to{dy[row], dx[col], dy[row + 1], dx[col + 1]};
                QDCopyBits(bitsOf(src), bitsOf(dst), &from, &to, srcCopy, nullptr);
            }
        // Nobody takes the scaled picture: it goes with the world.
        MyDisposeGWorld(dst);
    }
    MyDisposeGWorld(src);
}

void blendContendPicture(OpaqueGrafPtr* port, short pictureId) {
    if (!port) return;
    GWorldPtr src = pictureWorld16(pictureId);
    if (!src) return;
    const q7n::qd::SavedPort saved(port);
    const RGBColor half{0x7FFF, 0x7FFF, 0x7FFF}, none{0, 0, 0};
    // The blend mode takes its source weight from the port's OpColor, here about one half. It is
    // set after the port becomes current and put back to black before leaving, so later arithmetic
    // transfers do not inherit it.
    OpColor(&half);
    const Rect from = (**GetGWorldPixMap(src)).bounds;
    const Rect to = (**GetPortPixMap(port)).bounds;
    QDCopyBits(bitsOf(src), reinterpret_cast<const BitMap*>(*GetPortPixMap(port)), &from, &to, blend,
               nullptr);
    OpColor(&none);
    MyDisposeGWorld(src);
}

void OpenSatUpClass() {}

SInt32 GetSatUpNum() {
    return gSatUpNum;
}
