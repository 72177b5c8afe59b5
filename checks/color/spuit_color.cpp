// The colour pipette's arithmetic: conversions, swatches, quadrilaterals, samples and the paint
// pass. Nothing here keeps state; the paint pass writes only the overlay rows of its own strip.
#include "checks/color/spuit_color.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "checks/color/pool_jobs.h"
#include "checks/color/spuit_match_impl.h"
#include "checks/matching/filters.h"
#include "imaging/pixels/float_worlds.h"
#include "imaging/tasks/mp_tasks.h"
#include "platform/geometry/rotation.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// Turns a pipette press into a colour reference and paints the pixels that match it. The drag
// gives a sample square and a tolerance range, spuitAverage takes the mean colour, and
// spuitReferenceOf converts it. spuitPaintPass then converts the masked pixels in the same way and
// compares them with that reference. The quadrilateral functions turn an object's rectangle into
// corners inside a work buffer and can fill the mask. Pixels in these buffers are four bytes:
// alpha, red, green, blue.
UInt8* rowOf(const vImage_Buffer* b, long y) {
    return static_cast<UInt8*>(b->data) + std::size_t(y) * b->rowBytes;
}

// Copied with memcpy because a byte pointer read as a UInt32 would break the aliasing and
// alignment rules; putWord does the same for writes.
UInt32 wordAt(const UInt8* p) {
    UInt32 w;
    std::memcpy(&w, p, 4);
    return w;
}

void putWord(UInt8* p, UInt32 w) {
    std::memcpy(p, &w, 4);
}

// The little-endian word of an opaque colour of channels 0..1.
UInt32 opaqueWord(double r, double g, double b) {
    // Clamped first, so an out-of-range channel cannot spill into its neighbour's byte; 0.5 gives
    // 127.5 and rounds to 128.
    auto byte = [](double c) { return UInt32(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
    return 0xFFu | byte(r) << 8 | byte(g) << 16 | byte(b) << 24;
}

// The sign tells on which side of the line a to b the point lies, and 0 means on it. With a at h
// 0, v 0, b at h 10, v 0 and p at h 5, v 3 it is 10 * 3 - 0 = 30. The differences are widened
// before they are multiplied.
long cross(Point a, Point b, Point p) {
    return long(b.h - a.h) * (p.v - a.v) - long(b.v - a.v) * (p.h - a.h);
}

} // namespace

void rgb2hsv(float r, float g, float b, float* h, float* s, float* v) {
    // Collected in locals so that a caller may pass null for a result it does not need.
    float hue, sat, val;
    q7n::color::hsvOf(r, g, b, &hue, &sat, &val);
    if (h) *h = hue;
    if (s) *s = sat;
    if (v) *v = val;
}

void hsv2rgb(float h, float s, float v, float* r, float* g, float* b) {
    float rr = v, gg = v, bb = v;
    if (s != 0) {
        double hh = std::fmod(double(h), 360.0);
        // fmod keeps the sign of its argument, so a hue of -30 becomes 330 here, then 5.5: sector
        // 5 with a fraction of 0.5.
        if (hh < 0) hh += 360;
        hh /= 60;
        // The remainder matters for a tiny negative hue: adding 360 can round to exactly 360,
        // which would otherwise give sector 6.
        int i = int(hh) % 6;
        double f = hh - std::trunc(hh);
        // p is the lowest channel, q falls and t rises across the sector. For hue 90 with s and v
        // at 1, the sector is 1, f is 0.5, and p, q, t are 0, 0.5, 0.5.
        double p = (1 - double(s)) * v, q = (1 - f * s) * v, t = (1 - (1 - f) * s) * v;
        double cr, cg, cb;
        hsvSectorRGB(i, v, p, q, t, &cr, &cg, &cb);
        rr = float(cr), gg = float(cg), bb = float(cb);
    }
    if (r) *r = rr;
    if (g) *g = gg;
    if (b) *b = bb;
}

SpuitSwatch makeSpuitColorImage2(float a, float b, float c, int kind) {
    SpuitSwatch swatch;
    // A kind other than 0 and 1 leaves the inside at this zero word, with only the two frames
    // drawn.
    UInt32 fill = 0;
    if (kind == 0) {
        fill = opaqueWord(a, b, c);
    } else if (kind == 1) {
        float r, g, bl;
        // Kind 1 takes the hue as a fraction of a turn, so 0.5 becomes 180 degrees.
        hsv2rgb(a * 360, b, c, &r, &g, &bl);
        fill = opaqueWord(r, g, bl);
    }
    constexpr int W = SpuitSwatch::kWidth, H = SpuitSwatch::kHeight;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            bool outer = x == 0 || y == 0 || x == W - 1 || y == H - 1;
            bool inner = !outer && (x == 1 || y == 1 || x == W - 2 || y == H - 2);
            // With alpha in the low byte, 0x000000FF is opaque black: a black frame, a white one
            // inside it, then the fill.
            swatch.pixels[std::size_t(y * W + x)] = outer ? 0x000000FFu : inner ? 0xFFFFFFFFu : fill;
        }
    return swatch;
}

SpuitSwatch makeSpuitColorImage(int r, int g, int b) {
    return makeSpuitColorImage2(float(r) / 255, float(g) / 255, float(b) / 255, 0);
}

int stripHeightFor(long height, long processors) {
    long n = std::clamp<long>(processors, 1, 4);
    // Rounded up so that the strips cover every row: 1001 rows on 4 processors give strips of 251,
    // the last one holding 248.
    return int(std::ceil(float(height) / float(n)));
}

int getStripHeightOf(const vImage_Buffer* buffer) {
    return buffer ? stripHeightFor(long(buffer->height), long(numProcessors)) : 0;
}

void spuitQuadrilateral(Rect rect, short angle, Rect* work, Point corners[4]) {
    if (angle == 0) {
        corners[0] = Point{rect.top, rect.left};
        corners[1] = Point{rect.top, rect.right};
        corners[2] = Point{rect.bottom, rect.right};
        corners[3] = Point{rect.bottom, rect.left};
        *work = rect;
        return;
    }
    DoublePoint turned[4];
    FrameRectAngle(&rect, &rect, short(-angle), turned);
    for (int i = 0; i < 4; ++i) {
        // Cut to whole pixels before the bounding rectangle is taken, so that the work rectangle
        // is built from the same corners the caller receives.
        turned[i].h = std::trunc(turned[i].h);
        turned[i].v = std::trunc(turned[i].v);
        corners[i] = Point{short(turned[i].v), short(turned[i].h)};
    }
    BoundingRect(turned, 4, work);
}

void quadrilateralInBuffer(const Point corners[4], Rect work, long width, long height, Point out[4]) {
    for (int i = 0; i < 4; ++i) {
        // A right or bottom edge lies one past the last pixel: offset 10 in a buffer 10 wide
        // becomes 9. The inner maximum keeps the clamp's limits in order when the width is 0.
        out[i].h = short(std::clamp<long>(corners[i].h - work.left, 0, std::max(0L, width - 1)));
        out[i].v = short(std::clamp<long>(corners[i].v - work.top, 0, std::max(0L, height - 1)));
    }
}

// Bresenham's line in any direction, both ends included. Points outside the buffer are skipped one
// by one, so an end may lie outside it. From 0,0 to h 3, v 1 it sets h 0 and 1 in row 0, then h 2
// and 3 in row 1.
void strokeLine(vImage_Buffer* buffer, Point a, Point b, UInt32 word) {
    if (!buffer || !buffer->data) return;
    long dx = std::abs(b.h - a.h), dy = -std::abs(b.v - a.v);
    int sx = a.h < b.h ? 1 : -1, sy = a.v < b.v ? 1 : -1;
    long err = dx + dy, x = a.h, y = a.v;
    for (;;) {
        if (x >= 0 && y >= 0 && x < long(buffer->width) && y < long(buffer->height))
            putWord(rowOf(buffer, y) + 4 * x, word);
        if (x == b.h && y == b.v) break;
        // Taken once for both tests, because the first step already changes err.
        long e2 = 2 * err;
        if (e2 >= dy) err += dy, x += sx;
        if (e2 <= dx) err += dx, y += sy;
    }
}

void fillQuadrilateral(vImage_Buffer* buffer, const Point corners[4], UInt32 word) {
    if (!buffer || !buffer->data) return;
    short top = corners[0].v, bottom = corners[0].v;
    for (int i = 1; i < 4; ++i) top = std::min(top, corners[i].v), bottom = std::max(bottom, corners[i].v);
    // Only the rows are limited, not the corners, so the slopes stay true; an outline wholly above
    // or below leaves top greater than bottom and the loop does not run.
    top = short(std::max<long>(top, 0));
    bottom = short(std::min<long>(bottom, long(buffer->height) - 1));
    for (long y = top; y <= bottom; ++y) {
        UInt8* row = rowOf(buffer, y);
        for (long x = 0; x < long(buffer->width); ++x) {
            Point p{short(y), short(x)};
            // A pixel is inside a convex outline when it lies on the same side of all four edges.
            // Both signs are tried, so the corners may run either way round.
            bool pos = true, neg = true;
            for (int i = 0; i < 4; ++i) {
                long c = cross(corners[i], corners[(i + 1) % 4], p);
                pos = pos && c >= 0;
                neg = neg && c <= 0;
            }
            if (pos || neg) putWord(row + 4 * x, word);
        }
    }
    // The border lines belong to the quadrilateral whatever the inside test says of them, drawn
    // both ways so that a side stroked in either direction lies inside.
    for (int i = 0; i < 4; ++i) {
        strokeLine(buffer, corners[i], corners[(i + 1) % 4], word);
        strokeLine(buffer, corners[(i + 1) % 4], corners[i], word);
    }
}

Rect spuitSampleSquare(Point click, int dist) {
    // One pixel of side for each 10 of distance, from 1 to 6: 35 gives a 3 by 3 square centred on
    // the click. An even side reaches one pixel further up and left, so 4 covers -2 to +1.
    int n = std::clamp(dist / 10, 1, 6);
    short top = short(click.v - n / 2), left = short(click.h - n / 2);
    return Rect{top, left, short(top + n), short(left + n)};
}

int spuitRangeOf(int width, int height, double z) {
    // Each side counts at least 1, so a drag along one axis still gives a range: 100 by 0 at scale
    // 1 yields 10, and 40 by 10 yields 20.
    long w = std::max(1L, long(std::trunc(width * z))), h = std::max(1L, long(std::trunc(height * z)));
    return int(std::trunc(std::sqrt(double(w) * double(h))));
}

bool spuitAverage(const vImage_Buffer* source, float x0, float y0, float w, float h, int* red, int* green,
                  int* blue) {
    if (!source || !source->data) return false;
    long sum[3] = {0, 0, 0}, count = 0;
    // The start is cut down and the end is exclusive: y0 2.5 with h 2 reads rows 2, 3 and 4. Rows
    // and columns outside the picture are left out of the count as well as the sum, so they do not
    // darken the mean.
    for (long y = long(std::trunc(y0)); float(y) < y0 + h; ++y) {
        if (y < 0 || y >= long(source->height)) continue;
        for (long x = long(std::trunc(x0)); float(x) < x0 + w; ++x) {
            if (x < 0 || x >= long(source->width)) continue;
            const UInt8* p = rowOf(source, y) + 4 * x;
            for (int c = 0; c < 3; ++c) sum[c] += p[c + 1];
            ++count;
        }
    }
    // Nothing of the area lay in the picture; the caller's colours stay as they were, and the
    // division by zero is avoided.
    if (count == 0) return false;
    *red = int(sum[0] / count);
    *green = int(sum[1] / count);
    *blue = int(sum[2] / count);
    return true;
}

SpuitReference spuitReferenceOf(int red, int green, int blue, const SpuitProc* proc) {
    int mode = proc ? proc->mode : 0;
    SpuitReference ref;
    // The reference must go through the same converter and mode as the pixels in spuitPaintPass,
    // or the two would be compared on different scales. Only a caller's converter can report here
    // that the hue is to be skipped.
    if (proc && proc->converter)
        ref.skipHue = proc->converter(float(red) / 255, float(green) / 255, float(blue) / 255, &ref.h, &ref.s,
                                      &ref.v) != 0;
    else
        q7n::color::hsvOf(float(red) / 255, float(green) / 255, float(blue) / 255, &ref.h, &ref.s, &ref.v);
    q7n::color::applySpuitMode(mode, &ref.h, &ref.s, &ref.v);
    return ref;
}

void spuitPaintPass(const vImage_Buffer* source, const vImage_Buffer* mask, vImage_Buffer* overlay,
                    const SpuitReference& reference, int range, const SpuitProc* proc, UInt32 paint) {
    if (!source || !mask || !overlay || !source->data || !mask->data || !overlay->data) return;
    const int mode = proc ? proc->mode : 0;
    // The tolerance on the 0..1 scale: a range of 40 gives 0.2.
    const float t = float(range) / 200;
    const long width = long(std::min({source->width, mask->width, overlay->width}));
    const long height = long(std::min({source->height, mask->height, overlay->height}));
    const float* unit = q7n::color::unitLevels().of;
    // The default converter is inlined; a caller's runs through its pointer.
    auto pass = [&](auto convert) {
        q7n::color::runStrips(height, getStripHeightOf(source), [&](long top, long bottom) {
            for (long y = top; y < bottom; ++y) {
                const UInt8* s = rowOf(source, y);
                const UInt8* m = rowOf(mask, y);
                UInt8* o = rowOf(overlay, y);
                for (long x = 0; x < width; ++x, s += 4, m += 4, o += 4) {
                    // Only a fully set mask word admits a pixel; a partly set one counts as
                    // outside.
                    if (wordAt(m) != 0xFFFFFFFFu) continue;
                    float h, sat, v;
                    convert(unit[s[1]], unit[s[2]], unit[s[3]], &h, &sat, &v);
                    q7n::color::applySpuitMode(mode, &h, &sat, &v);
                    if (q7n::color::spuitMatches(reference, h, sat, v, t)) putWord(o, paint);
                }
            }
        });
    };
    if (proc && proc->converter) {
        pass(proc->converter);
        return;
    }
    // rgb2hsv: the value alone rejects most pixels before the divisions of hue and saturation.
    const float refV = reference.v;
    pass([&](float r, float g, float b, float* h, float* sat, float* v) {
        *v = std::max(std::max(r, g), b);
        // With t 0.2 and a reference value of 0.8, a pixel whose strongest channel is 0.5 is
        // rejected here. In mode 1 the pixel's value counts as 0, so its brightness does not
        // decide. Hue and saturation are still set, since the mode step reads them next.
        if (std::fabs(refV - (mode == 1 ? 0.0f : *v)) > t) {
            *h = *sat = 0; // the value already fails the match
            return;
        }
        q7n::color::hsvHueSaturation(r, g, b, *v, h, sat);
    });
}

bool spuitPixelColor(GWorldPtr world, Point at, int* red, int* green, int* blue) {
    if (!world) return false;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !*pm) return false;
    const Rect b = (**pm).bounds;
    // The point is in the world's own coordinates, whose bounds need not start at 0, hence the
    // subtractions below.
    if (at.h < b.left || at.h >= b.right || at.v < b.top || at.v >= b.bottom) return false;
    const int depth = GetPixDepth(pm);
    const UInt8* p = static_cast<const UInt8*>(static_cast<const void*>(GetPixBaseAddr(pm))) +
                     std::size_t(at.v - b.top) * std::size_t(GetPixRowBytes(pm));
    if (depth == 16) {
        p += 2 * (at.h - b.left);
        // Five bits per channel, moved to the top of a byte with the low three bits zero, so white
        // (0x7FFF) reads as 248, not 255.
        unsigned w = unsigned(p[0]) << 8 | p[1]; // stored big-endian
        *red = int((w >> 7) & 0xF8);
        *green = int((w >> 2) & 0xF8);
        *blue = int((w & 0x1F) << 3);
        return true;
    }
    if (depth == 32) {
        p += 4 * (at.h - b.left);
        *red = p[1];
        *green = p[2];
        *blue = p[3];
        return true;
    }
    return false;
}

bool spuitAtPoint(GWorldPtr world, Rect rect, Rect visible, Point at, int option, SpuitPointSample* out) {
    if (!out) return false;
    *out = SpuitPointSample{};
    // Filled in before the tests, so the position relative to the rectangle is given even when the
    // point is outside and the colour stays at its default.
    out->point_x = at.h - rect.left;
    out->point_y = at.v - rect.top;
    Rect area = visible;
    if (option & 1) SectRect(&rect, &visible, &area);
    // Past this test the area holds at least the point itself, so w and h below are at least 1 and
    // the final read falls inside the copy.
    if (!world || !PtInRect(at, &area)) return false;
    if (!(option & 4)) {
        spuitPixelColor(world, at, &out->red, &out->green, &out->blue);
        return false;
    }
    // A blurred 32-bit copy of the area; the world itself stays as it is.
    const long w = area.right - area.left, h = area.bottom - area.top;
    // Starts at zero, so a pixel that cannot be read takes part in the blur as a zero word.
    std::vector<UInt8> pixels(std::size_t(w * h) * 4, 0);
    vImage_Buffer copy{pixels.data(), vImagePixelCount(h), vImagePixelCount(w), std::size_t(w) * 4};
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            int r = 0, g = 0, b = 0;
            if (!spuitPixelColor(world, Point{short(area.top + y), short(area.left + x)}, &r, &g, &b))
                continue;
            UInt8* p = rowOf(&copy, y) + 4 * x;
            p[0] = 0xFF, p[1] = UInt8(r), p[2] = UInt8(g), p[3] = UInt8(b);
        }
    vImageBlur(&copy, 7);
    const UInt8* p = rowOf(&copy, at.v - area.top) + 4 * (at.h - area.left);
    out->red = p[1];
    out->green = p[2];
    out->blue = p[3];
    return false;
}
