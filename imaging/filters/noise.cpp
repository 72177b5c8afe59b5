// Noise level, posterising, lone-pixel removal, one-colour dilate and erode.
#include "imaging/filters/noise.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/pixels/pixel_area.h"
#include "platform/base/not_yet.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/system/folders.h"
#include "platform/toolbox/quickdraw.h"

using q7n::px::PixelArea;

namespace {

bool portArea(OpaqueGrafPtr* port, const Rect& rect, PixelArea& a) {
    return port && q7n::px::areaOf(GetPortPixMap(port), rect, a);
}

// The three 5-bit channels of a pixel (32 bits: the top five bits of each byte).
struct C5 {
    int c[3];
};
C5 channels5(const PixelArea& a, int h, int v) {
    const UInt32 p = a.get(h, v);
    if (a.depth() == 16) return C5{{int(p >> 10) & 31, int(p >> 5) & 31, int(p) & 31}};
    return C5{{int(p >> 19) & 31, int(p >> 11) & 31, int(p >> 3) & 31}};
}

// The Roberts value g of the pixel (h, v): the largest channel (P - D)^2 + (R - L)^2.
int roberts(const PixelArea& a, int h, int v) {
    const C5 p = channels5(a, h, v), r = channels5(a, h + 1, v), l = channels5(a, h, v + 1),
             d = channels5(a, h + 1, v + 1);
    int g = 0;
    for (int k = 0; k < 3; ++k) {
        const int x = p.c[k] - d.c[k], y = r.c[k] - l.c[k];
        g = std::max(g, x * x + y * y);
    }
    return g;
}

// Every pixel of the edge-count range of the area (the rectangle less its last row and column).
template <class F> void forEdgeRange(const PixelArea& a, F f) {
    for (int v = a.r.top; v < a.r.bottom - 1; ++v)
        for (int h = a.r.left; h < a.r.right - 1; ++h) f(h, v, roberts(a, h, v));
}

// The rectangle's pixels as read before any is written.
std::vector<UInt32> copyOf(const PixelArea& a) {
    std::vector<UInt32> c;
    c.reserve(std::size_t(a.width()) * std::size_t(a.height()));
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) c.push_back(a.get(h, v));
    return c;
}

struct Copy {
    const PixelArea& a;
    std::vector<UInt32> px;
    UInt32 at(int h, int v) const {
        return px[std::size_t(v - a.r.top) * std::size_t(a.width()) + std::size_t(h - a.r.left)];
    }
};

bool isBlack(const PixelArea& a, UInt32 p) {
    return a.depth() == 16 ? p == 0 : p == 0xFF000000u;
}

constexpr int kDh[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int kDv[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

// The 16-bit area inset by one, or false when there is none.
bool inner16(PixMapHandle map, const Rect& rect, PixelArea& a, Rect& in) {
    if (!q7n::px::areaOf(map, rect, a) || a.depth() != 16) return false;
    in = Rect{short(a.r.top + 1), short(a.r.left + 1), short(a.r.bottom - 1), short(a.r.right - 1)};
    return in.top < in.bottom && in.left < in.right;
}

} // namespace

long getNoiseLevel(OpaqueGrafPtr* port, Rect rect, long* raw) {
    if (raw) *raw = 0;
    PixelArea a;
    if (!portArea(port, rect, a)) return 0;
    long count = 0, sum = 0;
    forEdgeRange(a, [&](int, int, int g) {
        count += std::min(31, 3 * g / 32);
        sum += std::min(3 * g, 31);
    });
    if (raw && a.depth() == 32) *raw = sum;
    return count;
}

long getNoiseLevel(OpaqueGrafPtr* port, Rect rect) {
    return getNoiseLevel(port, rect, nullptr);
}

float getNoiseLevel_100(OpaqueGrafPtr* port, Rect rect, float* rawLevel) {
    long raw = 0;
    const long count = getNoiseLevel(port, rect, &raw);
    const long n = long(rect.bottom - 1 - rect.top) * long(rect.right - 1 - rect.left);
    // Fewer than two rows or columns: no pixel has the neighbours an edge needs.
    if (rect.bottom - 1 - rect.top <= 0 || rect.right - 1 - rect.left <= 0) {
        if (rawLevel) *rawLevel = 0;
        return 0;
    }
    if (rawLevel) *rawLevel = float(200.0 * double(raw) / (255.0 * double(n)));
    return float(200.0 * double(count) / (31.0 * double(n)));
}

float getNoiseLevel_100(OpaqueGrafPtr* port, Rect rect) {
    return getNoiseLevel_100(port, rect, nullptr);
}

long getNoiseLevelAndPict(OpaqueGrafPtr* port, Rect rect) {
    PixelArea a;
    if (!portArea(port, rect, a)) return 0;
    if (a.depth() == 16) return getNoiseLevel(port, rect);
    // The picture has the world's size: white, each pixel of the range red at v * 8.
    const Rect& bounds = a.pb.bounds;
    const long width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    auto picture = NSBitmapImageRep::make(width, height, 3, 0);
    if (picture)
        for (long y = 0; y < height; ++y) std::memset(picture->row(y), 255, std::size_t(width) * 3);
    long sum = 0;
    forEdgeRange(a, [&](int h, int v, int g) {
        const int value = std::min(3 * g, 31);
        sum += value;
        if (!picture) return;
        UInt8* p = picture->row(v - bounds.top) + 3 * (h - bounds.left);
        p[0] = UInt8(value * 8);
        p[1] = p[2] = 0;
    });
    const auto file = q7n::folders::path(q7n::folders::Folder::Documents) / "noiseworld.tiff";
    const auto tiff = picture ? q7n::cocoa::encodeTiff(*picture) : std::nullopt;
    std::string error;
    if (!tiff)
        q7n::reportFault("noise", "the noise picture cannot be encoded as TIFF");
    else if (!q7n::cocoa::writeFileReplacing(file, *tiff, &error))
        q7n::reportFault("noise", error);
    return sum;
}

void SSE_Poster(PixMapHandle map, Rect rect, short redLow, short redHigh, short greenLow, short greenHigh,
                short blueLow, short blueHigh) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return;
    const auto level = [](int c, int lo, int hi) { return c > hi ? 31 : c > lo ? 16 : 0; };
    // Every pixel is handled on its own, so a row whose width is not a multiple of the vector
    // step never reaches past the rectangle.
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        for (int h = a.r.left; h < a.r.right; ++h) {
            const UInt32 px = a.get(h, v);
            const int r = a.depth() == 16 ? int(px >> 10) & 31 : int(px >> 19) & 31;
            const int g = a.depth() == 16 ? int(px >> 5) & 31 : int(px >> 11) & 31;
            const int b = a.depth() == 16 ? int(px) & 31 : int(px >> 3) & 31;
            const UInt16 code = UInt16(level(r, redLow, redHigh) << 10 | level(g, greenLow, greenHigh) << 5 |
                                       level(b, blueLow, blueHigh));
            a.set(h, v, a.depth() == 16 ? UInt32(code) : _16to32(short(code)));
        }
    }
}

void postering(PixMapHandle map, Rect* rect, short shift, short level) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(map, *rect, a)) return;
    const int lo = std::clamp(level + 11, 0, 31) + shift;
    const int hi = std::clamp(level + 22, 0, 31) - shift;
    // One table for every channel value on the 5-bit scale.
    int band[32];
    for (int c = 0; c < 32; ++c) band[c] = c > hi ? 31 : c > lo ? 16 : 0;
    if (a.depth() == 16) {
        // Every stored word (as it lies in memory) straight to its stored result.
        std::vector<UInt16> table(65536);
        for (unsigned w = 0; w < 65536; ++w) {
            UInt16 out;
            const UInt16 host = UInt16(w);
            UInt8 bytes[2];
            std::memcpy(bytes, &host, 2);
            const UInt16 value = UInt16(bytes[0] << 8 | bytes[1]); // the stored word, high byte first
            const UInt16 result =
                UInt16(band[(value >> 10) & 31] << 10 | band[(value >> 5) & 31] << 5 | band[value & 31]);
            const UInt8 outBytes[2] = {UInt8(result >> 8), UInt8(result)};
            std::memcpy(&out, outBytes, 2);
            table[w] = out;
        }
        for (int v = a.r.top; v < a.r.bottom; ++v) {
            UInt8* p = a.at(a.r.left, v);
            for (int h = a.r.left; h < a.r.right; ++h, p += 2) {
                UInt16 w;
                std::memcpy(&w, p, 2);
                w = table[w];
                std::memcpy(p, &w, 2);
            }
        }
        return;
    }
    UInt8 byteTable[256];
    for (int c = 0; c < 256; ++c) byteTable[c] = _16to32Table[band[c >> 3]];
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        UInt8* p = a.at(a.r.left, v);
        for (int h = a.r.left; h < a.r.right; ++h, p += 4) {
            p[0] = 255;
            p[1] = byteTable[p[1]];
            p[2] = byteTable[p[2]];
            p[3] = byteTable[p[3]];
        }
    }
}

long GetPosteringGrayCount(OpaqueGrafPtr* port, Rect rect, short shift, short level, long* fill) {
    PixelArea a;
    if (!portArea(port, rect, a)) return 0;
    const int lo = level + 11 + shift, hi = level + 22 - shift;
    long n = 0;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) {
            const UInt32 p = a.get(h, v);
            bool mid = true;
            if (a.depth() == 16) {
                for (int s : {10, 5, 0}) {
                    const int c = int(p >> s) & 31;
                    mid = mid && lo < c && c <= hi;
                }
            } else {
                for (int s : {16, 8, 0}) {
                    const int c = int(p >> s) & 255;
                    mid = mid && 8 * lo <= c && c < 8 * hi;
                }
            }
            if (!mid) continue;
            ++n;
            if (fill) a.set(h, v, a.depth() == 16 ? UInt32(*fill) & 0xFFFF : UInt32(*fill));
        }
    return n;
}

void rejectHuePix(PixMapHandle map, Rect* rect, short tolerance) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(map, *rect, a) || a.depth() != 16) return;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) {
            const C5 c = channels5(a, h, v);
            if (std::abs(c.c[0] - c.c[1]) > tolerance || std::abs(c.c[0] - c.c[2]) > tolerance)
                a.set(h, v, 0);
        }
}

void keepKeyColor(PixMapHandle map, Rect* rect, short key, short other) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(map, *rect, a) || a.depth() != 16) return;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h)
            if (a.get(h, v) != UInt16(key)) a.set(h, v, UInt16(other));
}

void CutAloneWhite(PixMapHandle map, Rect rect) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return;
    const Copy copy{a, copyOf(a)};
    const UInt32 grey = a.depth() == 16 ? UInt32(22 << 10 | 22 << 5 | 22) : 0xFFB0B0B0u;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) {
            if (isBlack(a, copy.at(h, v))) continue;
            int lit = 0;
            for (int k = 0; k < 8; ++k) {
                const int x = h + kDh[k], y = v + kDv[k];
                if (x < a.r.left || x >= a.r.right || y < a.r.top || y >= a.r.bottom) continue;
                lit += !isBlack(a, copy.at(x, y));
            }
            if (lit == 0) a.set(h, v, a.black());
            if (lit == 1) a.set(h, v, grey);
        }
}

namespace {

struct DotCounts {
    long expanded = 0; // (pixel, neighbour) pairs that matched
    long cutSum = 0;   // differing neighbours - 2, summed over pixels with more than two
    long cutPixels = 0;
};

// The shared walk of expandDot, cutDot and expandAndCutDot.
DotCounts dotPass(PixMapHandle map, const Rect& rect, short colour, bool expand, bool cut, bool lone) {
    DotCounts n;
    PixelArea a;
    Rect in;
    if (!inner16(map, rect, a, in)) return n;
    const Copy copy{a, copyOf(a)};
    const UInt32 c = UInt16(colour);
    for (int v = in.top; v < in.bottom; ++v)
        for (int h = in.left; h < in.right; ++h) {
            const UInt32 self = copy.at(h, v);
            int same = 0;
            for (int k = 0; k < 8; ++k) same += copy.at(h + kDh[k], v + kDv[k]) == c;
            if (self != c) {
                if (expand && same) {
                    n.expanded += same;
                    a.set(h, v, c);
                }
                continue;
            }
            const int differing = 8 - same;
            if (differing > 2) {
                n.cutSum += differing - 2;
                ++n.cutPixels;
                if (cut) a.set(h, v, c == 0 ? 0x7FFF : 0);
            }
            if (lone && same == 0) a.set(h, v, 0);
        }
    return n;
}

// The HV pass: vertical neighbours when the rectangle is wider than high, else horizontal ones.
template <class F> void hvPass(PixMapHandle map, Rect* rect, F f) {
    PixelArea a;
    Rect in;
    if (!rect || !inner16(map, *rect, a, in)) return;
    const Copy copy{a, copyOf(a)};
    const bool wide = a.width() > a.height();
    const int dh = wide ? 0 : 1, dv = wide ? 1 : 0;
    for (int v = in.top; v < in.bottom; ++v)
        for (int h = in.left; h < in.right; ++h) f(a, copy, h, v, dh, dv);
}

} // namespace

long expandDot(PixMapHandle map, Rect rect, short colour) {
    return dotPass(map, rect, colour, true, false, false).expanded;
}

long cutDot(PixMapHandle map, Rect rect, short colour) {
    return dotPass(map, rect, colour, false, true, false).cutSum;
}

long expandAndCutDot(PixMapHandle map, Rect rect, short colour) {
    const DotCounts n = dotPass(map, rect, colour, true, false, true);
    return n.expanded - n.cutPixels;
}

void expandDotHV(PixMapHandle map, Rect* rect, short colour) {
    const UInt32 c = UInt16(colour);
    hvPass(map, rect, [c](const PixelArea& a, const Copy& copy, int h, int v, int dh, int dv) {
        if (copy.at(h, v) != c) return;
        a.set(h - dh, v - dv, c);
        a.set(h + dh, v + dv, c);
    });
}

void cutDotHV(PixMapHandle map, Rect* rect, short colour) {
    const UInt32 c = UInt16(colour);
    hvPass(map, rect, [c](const PixelArea& a, const Copy& copy, int h, int v, int dh, int dv) {
        if (copy.at(h, v) != c) return;
        if (copy.at(h - dh, v - dv) != c || copy.at(h + dh, v + dv) != c) a.set(h, v, ~c & 0x7FFF);
    });
}
