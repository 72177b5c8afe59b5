#include "imaging/filters/binarise.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "imaging/filters/noise.h"
#include "imaging/pixels/pixel_area.h"

using q7n::px::PixelArea;

Q7N_HOOK_BAG(q7n::imaging::BinariseHooks)

namespace {

int brightness(const PixelArea& a, int h, int v) {
    const q7n::px::Levels c = q7n::px::levelsAt(a.at(h, v), a.bytesPerPixel());
    return c.r + c.g + c.b;
}

struct Bin {
    SInt32 value;
    SInt32 count;
};

// One line of pixels of a directional pass, given as its positions in order.
void cutLine(const PixelArea& a, const std::vector<std::pair<int, int>>& line, long contrast) {
    if (line.empty()) return;
    int mn = 1 << 30;
    int mx = -1;
    for (auto [h, v] : line) {
        const int b = brightness(a, h, v);
        mn = std::min(mn, b);
        mx = std::max(mx, b);
    }
    const int range = mx - mn;
    const int mid = mn + range / 2;
    const long c = a.depth() == 16 ? contrast : 8 * contrast;
    if (c >= range) {
        const bool white = mid > (a.depth() == 16 ? 48 : 384);
        for (auto [h, v] : line) a.set(h, v, white ? a.white() : a.black());
        return;
    }
    for (auto [h, v] : line) a.set(h, v, brightness(a, h, v) > mid ? a.white() : a.black());
}

long positive(long contrast) {
    return contrast <= 0 ? 1 : contrast;
}

} // namespace

void autoBW(PixMapHandle map, Rect* rect, long offset) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(map, *rect, a) || a.empty()) return;
    // Brightness never exceeds 3 x 255, so counting each value gives the histogram in ascending
    // order without sorting every pixel's value.
    std::vector<SInt32> counts(766, 0);
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) ++counts[size_t(brightness(a, h, v))];
    std::vector<Bin> bins;
    for (SInt32 x = 0; x < 766; ++x)
        if (counts[size_t(x)] > 0) bins.push_back(Bin{x, counts[size_t(x)]});
    // A stable sort of the ascending values keeps, among equal counts, the smallest value first, so
    // the one-pixel value kept does not depend on the sort.
    std::stable_sort(bins.begin(), bins.end(), [](const Bin& x, const Bin& y) { return x.count > y.count; });
    size_t kept = 0;
    while (kept < bins.size() && bins[kept].count >= 2) ++kept;
    if (kept < bins.size()) ++kept;
    bins.resize(kept);
    std::sort(bins.begin(), bins.end(), [](const Bin& x, const Bin& y) { return x.value < y.value; });
    const long k = long(bins.size());
    std::vector<long> smooth(bins.size());
    long total = 0;
    for (long j = 0; j < k; ++j) {
        long sum = 0;
        long n = 0;
        for (long i = std::max(0L, j - 2); i <= std::min(k - 1, j + 2); ++i, ++n)
            sum += bins[size_t(i)].count;
        smooth[size_t(j)] = sum / n;
        total += smooth[size_t(j)];
    }
    const long half = total / 2;
    long running = 0;
    long at = 0;
    for (; at < k; ++at) {
        running += smooth[size_t(at)];
        if (running > half) break;
    }
    const long pick = std::clamp(at + offset, 0L, k - 1);
    const int threshold = bins[size_t(pick)].value;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h)
            a.set(h, v, brightness(a, h, v) > threshold ? a.white() : a.black());
    CutAloneWhite(map, *rect);
}

void autoBW_forML(CGrafPtr port, Rect* rect, long type) {
    if (!port || !rect) return;
    PixelArea a;
    if (!q7n::px::areaOf(GetPortPixMap(port), *rect, a) || a.empty()) return;
    const Rect r = a.r;
    GWorldPtr world = nullptr;
    if (MyNewGWorld(&world, 32, &r) != noErr || !world) return;
    PixelArea b;
    q7n::px::areaOf(GetGWorldPixMap(world), r, b);
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            const UInt32 px = a.get(h, v);
            b.set(h, v, a.depth() == 16 ? _16to32(short(px)) : px);
        }
    vImage_Buffer buffer{b.at(r.left, r.top), vImagePixelCount(b.height()), vImagePixelCount(b.width()),
                         std::size_t(b.pb.rowBytes)};
    q7n::hooks::Hooks<q7n::imaging::BinariseHooks>::get().blur3x3(&buffer);
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            UInt8* p = b.at(h, v);
            const int mn = std::min({p[1], p[2], p[3]});
            const int mx = std::max({p[1], p[2], p[3]});
            const int mid = (mn + mx) / 2;
            const float scale = mx == mn ? 1.0f : 255.0f / float(mx - mn);
            const auto stretch = [&](int c) {
                return std::clamp(int(float(c - mid) * scale + 127.0f), 0, 255);
            };
            const int red = stretch(p[1]);
            const int green = stretch(p[2]);
            const int blue = stretch(p[3]);
            if (type == 1 || type == 2) {
                const bool white = type == 2 ? (blue < red || blue < green) : (red < green || red < blue);
                p[1] = p[2] = p[3] = white ? 255 : 0;
            } else {
                p[1] = UInt8(red);
                p[2] = UInt8(green);
                p[3] = UInt8(blue);
            }
        }
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            const UInt32 px = b.get(h, v);
            if (a.depth() == 32) {
                // The port pixel's own alpha stays.
                std::memcpy(a.at(h, v) + 1, b.at(h, v) + 1, 3);
            } else {
                a.set(h, v, ((px >> 19) & 31) << 10 | ((px >> 11) & 31) << 5 | ((px >> 3) & 31));
            }
        }
    MyDisposeGWorld(world);
}

void mojiH(PixMapHandle map, Rect rect, long contrast) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return;
    std::vector<std::pair<int, int>> line;
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        line.clear();
        for (int h = a.r.left; h < a.r.right; ++h) line.emplace_back(h, v);
        cutLine(a, line, contrast);
    }
}

void mojiV(PixMapHandle map, Rect rect, long contrast) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return;
    std::vector<std::pair<int, int>> line;
    for (int h = a.r.left; h < a.r.right; ++h) {
        line.clear();
        for (int v = a.r.top; v < a.r.bottom; ++v) line.emplace_back(h, v);
        cutLine(a, line, contrast);
    }
}

void searchMoji45(CGrafPtr port, Rect rect, long contrast, short direction) {
    if (!port) return;
    PixelArea a;
    if (!q7n::px::areaOf(GetPortPixMap(port), rect, a)) return;
    const int w = a.width();
    const int ht = a.height();
    std::vector<std::pair<int, int>> line;
    for (int k = 0; k < w + ht; ++k) {
        line.clear();
        int h = direction > 0 ? a.r.left + k : a.r.right - 1 - k;
        const int step = direction > 0 ? -1 : 1;
        for (int v = a.r.top; v < a.r.bottom; ++v, h += step)
            if (h >= a.r.left && h < a.r.right) line.emplace_back(h, v);
        cutLine(a, line, contrast);
    }
}

void copyAnd(PixMapHandle source, Rect rect, PixMapHandle destination) {
    PixelArea s;
    PixelArea d;
    if (!q7n::px::areaOf(source, rect, s) || !q7n::px::areaOf(destination, s.r, d) || s.depth() != d.depth())
        return;
    for (int v = d.r.top; v < d.r.bottom; ++v)
        for (int h = d.r.left; h < d.r.right; ++h) {
            const bool differ =
                d.depth() == 16 ? s.get(h, v) != d.get(h, v) : std::memcmp(s.at(h, v), d.at(h, v), 2) != 0;
            if (differ) d.set(h, v, d.black());
        }
}

void moji(PixMapHandle map, Rect rect, long contrast) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return;
    const long c = positive(contrast);
    const Rect r = a.r;
    GWorldPtr worlds[3] = {nullptr, nullptr, nullptr};
    bool made = true;
    for (GWorldPtr& w : worlds) made = made && MyNewGWorld(&w, short(a.depth()), &r) == noErr && w;
    if (!made) {
        for (GWorldPtr w : worlds)
            if (w) MyDisposeGWorld(w);
        return;
    }
    const size_t bytes = size_t(a.width()) * size_t(a.bytesPerPixel());
    for (GWorldPtr w : worlds) {
        PixelArea b;
        q7n::px::areaOf(GetGWorldPixMap(w), r, b);
        for (int v = r.top; v < r.bottom; ++v) std::memcpy(b.at(r.left, v), a.at(r.left, v), bytes);
    }
    mojiV(map, r, c);
    mojiH(GetGWorldPixMap(worlds[0]), r, c);
    searchMoji45(worlds[1], r, c, 1);
    searchMoji45(worlds[2], r, c, -1);
    for (GWorldPtr w : worlds) copyAnd(GetGWorldPixMap(w), r, map);
    for (GWorldPtr w : worlds) MyDisposeGWorld(w);
    CutAloneWhite(map, r);
}

void RGB_AverageImage(PixMapHandle map, Rect rect, int channel) {
    PixelArea a;
    if (!q7n::px::areaOf(map, rect, a)) return;
    const int bpp = a.bytesPerPixel();
    const int full = bpp == 2 ? 31 : 255;
    const int base = bpp == 2 ? 15 : 127;
    const int limR = channel == 2 || channel == 3 ? 0 : full;
    const int limG = channel == 1 || channel == 3 ? 0 : full;
    const int limB = channel == 1 || channel == 2 ? 0 : full;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) {
            UInt8* p = a.at(h, v);
            const q7n::px::Levels c = q7n::px::levelsAt(p, bpp);
            const int mx = std::max({c.r, c.g, c.b});
            const int mn = std::min({full, c.r, c.g, c.b});
            const int mid = (mx + mn) / 2;
            const float k = mx == mn ? float(full) : float(full) / float(mx - mn);
            const auto stretch = [&](int x, int limit) {
                return std::clamp(int(float(x - mid) * k + float(base)), 0, limit);
            };
            q7n::px::storeLevels(
                p, bpp, q7n::px::Levels{stretch(c.r, limR), stretch(c.g, limG), stretch(c.b, limB)}, -1);
        }
}

void RGB_AverageImage(CGrafPtr port, Rect rect, int channel) {
    if (port) RGB_AverageImage(GetPortPixMap(port), rect, channel);
}

int compareLong(const void* a, const void* b) {
    SInt32 x;
    SInt32 y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    // The sign of the difference, without the overflow of subtracting values far apart.
    return (x > y) - (x < y);
}

int compareLongPointH(const void* a, const void* b) {
    return compareLong(a, b);
}

int compareLongPointV(const void* a, const void* b) {
    return compareLong(static_cast<const char*>(a) + 4, static_cast<const char*>(b) + 4);
}

int compareLongPointVBA(const void* a, const void* b) {
    return compareLong(static_cast<const char*>(b) + 4, static_cast<const char*>(a) + 4);
}
