// Edge-preserving smoothing. The blurred picture and the noise values live in work copies of the
// rectangle; the image is written only after everything it is chosen from has been computed.
#include "imaging/filters/hi_class_grade.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/filters/grade.h"
#include "imaging/pixels/pixel_area.h"

// clang-format off
const short patternHiGra3[9][25] = {
    {0,1,1,1,0, 0,1,1,1,0, 0,0,1,0,0, 0,0,0,0,0, 0,0,0,0,0}, // up
    {0,0,0,0,0, 0,0,0,0,0, 0,0,1,0,0, 0,1,1,1,0, 0,1,1,1,0}, // down
    {0,0,0,0,0, 1,1,0,0,0, 1,1,1,0,0, 1,1,0,0,0, 0,0,0,0,0}, // left
    {0,0,0,0,0, 0,0,0,1,1, 0,0,1,1,1, 0,0,0,1,1, 0,0,0,0,0}, // right
    {1,1,0,0,0, 1,1,1,0,0, 0,1,1,0,0, 0,0,0,0,0, 0,0,0,0,0}, // up-left
    {0,0,0,1,1, 0,0,1,1,1, 0,0,1,1,0, 0,0,0,0,0, 0,0,0,0,0}, // up-right
    {0,0,0,0,0, 0,0,0,0,0, 0,1,1,0,0, 1,1,1,0,0, 1,1,0,0,0}, // down-left
    {0,0,0,0,0, 0,0,0,0,0, 0,0,1,1,0, 0,0,1,1,1, 0,0,0,1,1}, // down-right
    {0,0,0,0,0, 0,1,1,1,0, 0,1,1,1,0, 0,1,1,1,0, 0,0,0,0,0}, // centre
};
// clang-format on

namespace {

using q7n::px::PixelArea;

struct Channels {
    int r, g, b;
};
inline Channels ch16(unsigned w) {
    return Channels{int(w >> 10) & 31, int(w >> 5) & 31, int(w) & 31};
}
inline Channels ch32(const UInt8* p) {
    return Channels{p[1], p[2], p[3]};
}
inline int sq(int x) {
    return x * x;
}
inline int dist2(Channels a, Channels b) {
    return sq(a.r - b.r) + sq(a.g - b.g) + sq(a.b - b.b);
}

// A world with the rectangle as bounds holding a copy of the image's rectangle; null on failure.
GWorldPtr copyOfRect(const PixelArea& a) {
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, short(a.depth()), &a.r, nullptr, nullptr, 0) != noErr || !w) return nullptr;
    PixMapHandle pm = GetGWorldPixMap(w);
    for (int v = a.r.top; v < a.r.bottom; ++v)
        std::memcpy(pixelAddress(pm, a.r.left, v), a.at(a.r.left, v),
                    std::size_t(a.width() * a.bytesPerPixel()));
    return w;
}

// Per pixel, the position of its 3 x 3 neighbourhood inside r with the smallest noise, scanning
// row by row and keeping the first of equal values; then the pixel takes the blurred value there.
template <typename Noise, typename Take> void pickQuietest(const Rect& r, Noise noise, Take take) {
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            int bh = h, bv = v;
            UInt32 best = UINT32_MAX;
            bool any = false;
            for (int dv = -1; dv <= 1; ++dv) {
                const int vv = v + dv;
                if (vv < r.top || vv >= r.bottom) continue;
                for (int dh = -1; dh <= 1; ++dh) {
                    const int hh = h + dh;
                    if (hh < r.left || hh >= r.right) continue;
                    const UInt32 n = noise(hh, vv);
                    if (!any || n < best) {
                        best = n;
                        bh = hh;
                        bv = vv;
                        any = true;
                    }
                }
            }
            take(h, v, bh, bv);
        }
}

void hiClassGrade5Of16(const PixelArea& a, PixMapHandle pm) {
    GWorldPtr blurred = copyOfRect(a);
    if (!blurred) return;
    GWorldPtr noise = copyOfRect(a);
    if (!noise) {
        DisposeGWorld(blurred);
        return;
    }
    PixMapHandle bpm = GetGWorldPixMap(blurred), npm = GetGWorldPixMap(noise);
    Grade(bpm, &a.r);
    getNoiseTrend(pm, bpm, npm, &a.r);
    pickQuietest(
        a.r, [&](int h, int v) { return UInt32(load16(pixelAddress(npm, h, v))); },
        [&](int h, int v, int bh, int bv) { std::memcpy(a.at(h, v), pixelAddress(bpm, bh, bv), 2); });
    DisposeGWorld(noise);
    DisposeGWorld(blurred);
}

// Frees a malloc'd block at the end of a scope.
struct FreeOnExit {
    void* p;
    ~FreeOnExit() { std::free(p); }
};

// The nine-region filters: regions as offset lists, in the order given.
struct Region {
    int n = 0;
    int dv[9], dh[9];
};

std::vector<Region> regionsOf(const int (&order)[9]) {
    std::vector<Region> out;
    for (int k : order) {
        Region g;
        for (int i = 0; i < 25; ++i)
            if (patternHiGra3[k][i]) {
                g.dv[g.n] = i / 5 - 2;
                g.dh[g.n] = i % 5 - 2;
                ++g.n;
            }
        out.push_back(g);
    }
    return out;
}

void nineRegions(PixMapHandle pm, const Rect* rect, const int (&order)[9]) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(pm, *rect, a) || a.depth() != 16) return;
    GWorldPtr work = copyOfRect(a);
    if (!work) return;
    PixMapHandle wpm = GetGWorldPixMap(work);
    const auto regions = regionsOf(order);
    const Rect& r = a.r;
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            unsigned long bestSpread = ULONG_MAX;
            Channels bestMean{0, 0, 0};
            for (const Region& g : regions) {
                Channels s{0, 0, 0}, samples[9];
                int n = 0;
                for (int i = 0; i < g.n; ++i) {
                    const int hh = h + g.dh[i], vv = v + g.dv[i];
                    if (hh < r.left || hh >= r.right || vv < r.top || vv >= r.bottom) continue;
                    const Channels c = ch16(load16(a.at(hh, vv)));
                    samples[n++] = c;
                    s.r += c.r;
                    s.g += c.g;
                    s.b += c.b;
                }
                unsigned long spread = ULONG_MAX;
                Channels mean{0, 0, 0};
                if (n > 0) {
                    mean = Channels{s.r / n, s.g / n, s.b / n};
                    unsigned long sum = 0;
                    for (int i = 0; i < n; ++i) sum += unsigned(dist2(mean, samples[i]));
                    spread = 100 * sum / unsigned(n);
                }
                if (spread <= bestSpread) {
                    bestSpread = spread;
                    bestMean = mean;
                }
            }
            store16(pixelAddress(wpm, h, v), UInt16(bestMean.r << 10 | bestMean.g << 5 | bestMean.b));
        }
    for (int v = r.top; v < r.bottom; ++v)
        std::memcpy(a.at(r.left, v), pixelAddress(wpm, r.left, v), std::size_t(a.width()) * 2);
    DisposeGWorld(work);
}

constexpr int kTableOrder[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
// up, up-right, right, down-right, down, down-left, left, up-left, centre
constexpr int kRoundOrder[9] = {0, 5, 3, 7, 1, 6, 2, 4, 8};

} // namespace

void getNoiseTrend(PixMapHandle src, PixMapHandle blurred, PixMapHandle out, const Rect* rect) {
    PixelArea s, b, o;
    if (!rect || !q7n::px::areaOf(src, *rect, s) || !q7n::px::areaOf(blurred, *rect, b) ||
        !q7n::px::areaOf(out, *rect, o))
        return;
    if (s.depth() != 16 || b.depth() != 16 || o.depth() != 16) return;
    Rect r;
    if (!SectRect(&s.r, &b.r, &r) || !SectRect(&r, &o.r, &r)) return;
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            const Channels c = ch16(load16(b.at(h, v)));
            const int v0 = std::max<int>(r.top, v - 2), v1 = std::min<int>(r.bottom - 1, v + 2);
            const int h0 = std::max<int>(r.left, h - 2), h1 = std::min<int>(r.right - 1, h + 2);
            int sum = 0;
            for (int vv = v0; vv <= v1; ++vv)
                for (int hh = h0; hh <= h1; ++hh) sum += dist2(c, ch16(load16(s.at(hh, vv))));
            store16(o.at(h, v), UInt16(sum / ((v1 - v0 + 1) * (h1 - h0 + 1))));
        }
}

UInt32* vImageNoiseTrend(const vImage_Buffer* src, const vImage_Buffer* blurred, const Rect* rect,
                         int radius) {
    PixelArea s, b;
    if (!rect || !q7n::px::bufferOf(src, 32, s) || !q7n::px::bufferOf(blurred, 32, b)) return nullptr;
    Rect r;
    if (!SectRect(rect, &s.r, &r) || !SectRect(&r, &b.r, &r)) return nullptr;
    if (src->width != 0 && src->height > SIZE_MAX / sizeof(UInt32) / src->width) return nullptr;
    const std::size_t count = std::size_t(src->width) * std::size_t(src->height);
    auto* trend = static_cast<UInt32*>(std::malloc(std::max<std::size_t>(count, 1) * sizeof(UInt32)));
    if (!trend) return nullptr;
    std::memset(trend, 0xFF, count * sizeof(UInt32));
    radius = std::max(radius, 0);
    for (int v = r.top; v < r.bottom; ++v) {
        UInt32* row = trend + std::size_t(v) * std::size_t(src->width);
        const int v0 = std::max<int>(r.top, v - radius), v1 = std::min<int>(r.bottom - 1, v + radius);
        for (int h = r.left; h < r.right; ++h) {
            const Channels c = ch32(b.at(h, v));
            const int h0 = std::max<int>(r.left, h - radius), h1 = std::min<int>(r.right - 1, h + radius);
            UInt32 sum = 0;
            for (int vv = v0; vv <= v1; ++vv) {
                const UInt8* p = s.at(h0, vv);
                for (int hh = h0; hh <= h1; ++hh, p += 4) sum += UInt32(dist2(c, ch32(p)));
            }
            const UInt32 n = UInt32((v1 - v0 + 1) * (h1 - h0 + 1));
            row[h] = n == 9 ? sum / 9 : sum / n;
        }
    }
    return trend;
}

void vImageHiClassGrade5(vImage_Buffer* buffer, const Rect* rect) {
    PixelArea a;
    if (!rect || !q7n::px::bufferOf(buffer, 32, a)) return;
    Rect r;
    if (!SectRect(rect, &a.r, &r)) return;
    q7n::filters::BlurKernel blur = q7n::filters::blurKernel();
    if (!blur) return;
    // The blurred copy (the caller's buffer keeps the originals the noise is measured against).
    const std::size_t bytes = std::size_t(buffer->height) * buffer->rowBytes;
    vImage_Buffer copy{std::malloc(std::max<std::size_t>(bytes, 1)), buffer->height, buffer->width,
                       buffer->rowBytes};
    if (!copy.data) return;
    FreeOnExit copyOwner{copy.data};
    std::memcpy(copy.data, buffer->data, bytes);
    blur(&copy, 5);
    UInt32* trend = vImageNoiseTrend(buffer, &copy, &r, 1);
    if (!trend) return;
    FreeOnExit trendOwner{trend};
    PixelArea c;
    q7n::px::bufferOf(&copy, 32, c);
    const std::size_t width = buffer->width;
    pickQuietest(
        r, [&](int h, int v) { return trend[std::size_t(v) * width + std::size_t(h)]; },
        [&](int h, int v, int bh, int bv) { std::memcpy(a.at(h, v), c.at(bh, bv), 4); });
}

void hiClassGrade5(PixMapHandle pixMap, const Rect* rect) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(pixMap, *rect, a)) return;
    if (a.depth() == 16) {
        hiClassGrade5Of16(a, pixMap);
        return;
    }
    if (!q7n::filters::blurKernel()) return;
    GWorldPtr work = copyOfRect(a);
    if (!work) return;
    PixMapHandle wpm = GetGWorldPixMap(work);
    vImage_Buffer buffer{GetPixBaseAddr(wpm), vImagePixelCount(a.height()), vImagePixelCount(a.width()),
                         std::size_t(GetPixRowBytes(wpm))};
    const Rect whole{0, 0, short(a.height()), short(a.width())};
    vImageHiClassGrade5(&buffer, &whole);
    for (int v = a.r.top; v < a.r.bottom; ++v)
        std::memcpy(a.at(a.r.left, v), pixelAddress(wpm, a.r.left, v), std::size_t(a.width()) * 4);
    DisposeGWorld(work);
}

void hiClassGrade(PixMapHandle pixMap, const Rect* rect) {
    nineRegions(pixMap, rect, kRoundOrder);
}

void hiClassGrade2(PixMapHandle pixMap, const Rect* rect) {
    nineRegions(pixMap, rect, kTableOrder);
}

void hiClassGrade3(PixMapHandle pixMap, const Rect* rect) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(pixMap, *rect, a) || a.depth() != 16) return;
    GWorldPtr work = copyOfRect(a);
    if (!work) return;
    PixMapHandle wpm = GetGWorldPixMap(work);
    const Rect& r = a.r;
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            Channels sum[9] = {};
            int n[9] = {};
            unsigned long run[9] = {};
            for (int i = 0; i < 25; ++i) {
                const int hh = h + i % 5 - 2, vv = v + i / 5 - 2;
                if (hh < r.left || hh >= r.right || vv < r.top || vv >= r.bottom) continue;
                const Channels c = ch16(load16(a.at(hh, vv)));
                for (int k = 0; k < 9; ++k) {
                    if (!patternHiGra3[k][i]) continue;
                    sum[k].r += c.r;
                    sum[k].g += c.g;
                    sum[k].b += c.b;
                    ++n[k];
                    run[k] += unsigned(dist2(Channels{sum[k].r / n[k], sum[k].g / n[k], sum[k].b / n[k]}, c));
                }
            }
            int best = 8;
            for (int k = 0; k < 9; ++k)
                if (n[k] > 0 && run[k] <= run[best]) best = k;
            const Channels m{sum[best].r / n[best], sum[best].g / n[best], sum[best].b / n[best]};
            store16(pixelAddress(wpm, h, v), UInt16(m.r << 10 | m.g << 5 | m.b));
        }
    for (int v = r.top; v < r.bottom; ++v)
        std::memcpy(a.at(r.left, v), pixelAddress(wpm, r.left, v), std::size_t(a.width()) * 2);
    DisposeGWorld(work);
}
