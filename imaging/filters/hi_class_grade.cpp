// Edge-preserving smoothing. The blurred picture and the noise values live in work copies of the
// rectangle; the image is written only after everything it is chosen from has been computed.
#include "imaging/filters/hi_class_grade.h"

#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/filters/grade.h"
#include "imaging/pixels/pixel_area.h"
#include "platform/system/system_globals.h"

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

// Per pixel of `over`, the position of its 3 x 3 neighbourhood inside r with the smallest noise,
// scanning row by row and keeping the first of equal values; then the pixel takes the blurred
// value there.
template <typename Noise, typename Take>
void pickQuietest(const Rect& over, const Rect& r, Noise noise, Take take) {
    for (int v = over.top; v < over.bottom; ++v)
        for (int h = over.left; h < over.right; ++h) {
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

template <typename Noise, typename Take> void pickQuietest(const Rect& r, Noise noise, Take take) {
    pickQuietest(r, r, noise, take);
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

// Scratch memory kept on the thread between calls of the smoothing (each pool task has its own):
// a fresh block of megabytes per call spends more time faulting in new pages than the filter
// takes. A block stays only up to kKeptScratchBytes (a 2,048 x 2,048 ARGB picture); a larger
// request gets a block of the call's own, freed when the call ends, so that one huge picture pins
// nothing.
constexpr std::size_t kKeptScratchBytes = std::size_t(16) << 20;

struct KeptBlock {
    void* p = nullptr;
    std::size_t size = 0;
    bool busy = false;
    ~KeptBlock() { std::free(p); }
};

class Scratch {
public:
    Scratch(KeptBlock& kept, std::size_t bytes) {
        bytes = std::max<std::size_t>(bytes, 1);
        if (bytes > kKeptScratchBytes || kept.busy) {
            own_ = std::malloc(bytes);
            p_ = own_;
            return;
        }
        if (kept.size < bytes) {
            std::free(kept.p);
            kept.p = std::malloc(bytes);
            kept.size = kept.p ? bytes : 0;
        }
        p_ = kept.p;
        if (p_) {
            kept_ = &kept;
            kept.busy = true;
        }
    }
    ~Scratch() {
        std::free(own_);
        if (kept_) kept_->busy = false;
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    void* get() const { return p_; }

private:
    void* p_ = nullptr;
    void* own_ = nullptr;
    KeptBlock* kept_ = nullptr;
};

KeptBlock& keptCopy() {
    thread_local KeptBlock block;
    return block;
}
KeptBlock& keptTrend() {
    thread_local KeptBlock block;
    return block;
}
KeptBlock& keptSums() {
    thread_local KeptBlock block;
    return block;
}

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

namespace {

// The noise trend of the rectangle r into trend (rows of `stride` entries). The window sum of
// (c - s)^2 is n c^2 - 2 c S1 + S2, with S1 and S2 the window sums of the source channel and of its
// square: exact integers, so the same value as the direct sum. Column sums over the window's rows
// roll down the rectangle; T holds them (32 bits while the largest window sum fits).
template <typename T>
bool noiseTrendOf(const PixelArea& s, const PixelArea& b, const Rect& r, int radius, UInt32* trend,
                  std::size_t stride) {
    const int w = r.right - r.left;
    std::vector<T> planes;
    try {
        planes.assign(std::size_t(w) * 6, 0);
    } catch (...) {
        return false;
    }
    // col[k], k = 0..5: S1 of red, green, blue, then S2 of red, green, blue.
    T* col[6];
    for (int k = 0; k < 6; ++k) col[k] = planes.data() + std::size_t(k) * std::size_t(w);
    auto addRow = [&](int vv, int sign) {
        const UInt8* p = s.at(r.left, vv);
        for (int x = 0; x < w; ++x, p += 4) {
            const T pr = p[1], pg = p[2], pb = p[3];
            col[0][x] += sign * pr;
            col[1][x] += sign * pg;
            col[2][x] += sign * pb;
            col[3][x] += sign * pr * pr;
            col[4][x] += sign * pg * pg;
            col[5][x] += sign * pb * pb;
        }
    };
    for (int vv = r.top; vv < std::min<int>(r.bottom, r.top + radius); ++vv) addRow(vv, 1);
    for (int v = r.top; v < r.bottom; ++v) {
        if (v + radius < r.bottom) addRow(v + radius, 1);
        if (v - radius - 1 >= r.top) addRow(v - radius - 1, -1);
        const T rows = T(std::min<int>(r.bottom - 1, v + radius) - std::max<int>(r.top, v - radius) + 1);
        UInt32* out = trend + std::size_t(v) * stride + std::size_t(r.left);
        const UInt8* q = b.at(r.left, v);
        auto one = [&](int x) {
            const int x0 = std::max(0, x - radius), x1 = std::min(w - 1, x + radius);
            T sums[6] = {0, 0, 0, 0, 0, 0};
            for (int k = 0; k < 6; ++k)
                for (int xx = x0; xx <= x1; ++xx) sums[k] += col[k][xx];
            const T n = rows * T(x1 - x0 + 1);
            const T cr = q[4 * x + 1], cg = q[4 * x + 2], cb = q[4 * x + 3];
            const T sum = n * (cr * cr + cg * cg + cb * cb) -
                          2 * (cr * sums[0] + cg * sums[1] + cb * sums[2]) + sums[3] + sums[4] + sums[5];
            out[x] = UInt32(sum / n);
        };
        if (radius == 1 && rows == 3 && w >= 3) {
            // The 3 x 3 windows of the row's interior: straight-line code over the planes.
            one(0);
            for (int x = 1; x < w - 1; ++x) {
                auto win = [&](int k) { return col[k][x - 1] + col[k][x] + col[k][x + 1]; };
                const T cr = q[4 * x + 1], cg = q[4 * x + 2], cb = q[4 * x + 3];
                const T sum = 9 * (cr * cr + cg * cg + cb * cb) -
                              2 * (cr * win(0) + cg * win(1) + cb * win(2)) + win(3) + win(4) + win(5);
                out[x] = UInt32(sum) / 9u;
            }
            one(w - 1);
        } else {
            for (int x = 0; x < w; ++x) one(x);
        }
    }
    return true;
}

// The vector twin of noiseTrendOf for 3 x 3 windows: the column sums of a pixel's four channels
// are one vector of 32-bit lanes (alpha summed but masked out), squares and products come from
// 16-bit multiply-adds (every factor is below 2^15: a channel, 9 channels' sum, 9 times a channel).
bool noiseTrend3x3Vec(const PixelArea& s, const PixelArea& b, const Rect& r, UInt32* trend,
                      std::size_t stride) {
    const int w = r.right - r.left;
    struct alignas(16) Lanes {
        std::int32_t v[4];
    };
    // 16-byte lanes: the kept block comes from malloc, aligned for them.
    static_assert(alignof(std::max_align_t) >= alignof(Lanes));
    const Scratch store(keptSums(), std::size_t(w) * 2 * sizeof(Lanes));
    if (!store.get()) return false;
    std::memset(store.get(), 0, std::size_t(w) * 2 * sizeof(Lanes));
    auto* s1 = static_cast<__m128i*>(store.get());
    __m128i* s2 = s1 + w;
    const __m128i zero = _mm_setzero_si128();
    const __m128i colours = _mm_setr_epi32(0, -1, -1, -1);
    auto widen = [&](const UInt8* p) {
        std::int32_t bytes;
        std::memcpy(&bytes, p, 4);
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
    };
    auto addRow = [&](int vv, bool subtract) {
        const UInt8* p = s.at(r.left, vv);
        for (int x = 0; x < w; ++x, p += 4) {
            const __m128i c = widen(p), c2 = _mm_madd_epi16(c, c);
            s1[x] = subtract ? _mm_sub_epi32(s1[x], c) : _mm_add_epi32(s1[x], c);
            s2[x] = subtract ? _mm_sub_epi32(s2[x], c2) : _mm_add_epi32(s2[x], c2);
        }
    };
    addRow(r.top, false);
    for (int v = r.top; v < r.bottom; ++v) {
        if (v + 1 < r.bottom) addRow(v + 1, false);
        if (v - 2 >= r.top) addRow(v - 2, true);
        const int rows = std::min<int>(r.bottom - 1, v + 1) - std::max<int>(r.top, v - 1) + 1;
        UInt32* out = trend + std::size_t(v) * stride + std::size_t(r.left);
        const UInt8* q = b.at(r.left, v);
        for (int x = 0; x < w; ++x, q += 4) {
            const int x0 = std::max(0, x - 1), x1 = std::min(w - 1, x + 1);
            __m128i w1, w2;
            if (x0 + 2 == x1) {
                w1 = _mm_add_epi32(_mm_add_epi32(s1[x0], s1[x0 + 1]), s1[x1]);
                w2 = _mm_add_epi32(_mm_add_epi32(s2[x0], s2[x0 + 1]), s2[x1]);
            } else {
                w1 = s1[x0];
                w2 = s2[x0];
                for (int xx = x0 + 1; xx <= x1; ++xx) {
                    w1 = _mm_add_epi32(w1, s1[xx]);
                    w2 = _mm_add_epi32(w2, s2[xx]);
                }
            }
            const int n = rows * (x1 - x0 + 1);
            const __m128i c = widen(q);
            const __m128i nc2 = _mm_madd_epi16(c, _mm_mullo_epi16(c, _mm_set1_epi32(n)));
            const __m128i cw = _mm_madd_epi16(c, w1);
            __m128i lanes = _mm_add_epi32(_mm_sub_epi32(nc2, _mm_add_epi32(cw, cw)), w2);
            lanes = _mm_and_si128(lanes, colours);
            lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 0, 3, 2)));
            lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(2, 3, 0, 1)));
            const auto sum = UInt32(_mm_cvtsi128_si32(lanes));
            out[x] = n == 9 ? sum / 9u : sum / UInt32(n);
        }
    }
    return true;
}

} // namespace

namespace {

// The noise trend into trend, of width x height entries (the source's size; the caller checked the
// product); false without memory for the work.
bool noiseTrendInto(const PixelArea& s, const PixelArea& b, const Rect& r, std::size_t width,
                    std::size_t height, int radius, UInt32* trend) {
    // All one bits outside the rectangle; inside, every entry is written below.
    const std::size_t stride = width;
    for (std::size_t v = 0; v < height; ++v) {
        UInt32* row = trend + v * stride;
        if (int(v) < r.top || int(v) >= r.bottom) {
            std::memset(row, 0xFF, stride * sizeof(UInt32));
            continue;
        }
        std::memset(row, 0xFF, std::size_t(r.left) * sizeof(UInt32));
        std::memset(row + r.right, 0xFF, (stride - std::size_t(r.right)) * sizeof(UInt32));
    }
    radius = std::clamp(radius, 0, 32767);
    const long long window = (2LL * radius + 1) * (2LL * radius + 1);
    // n c^2 over three channels, the largest term, stays below 2^31 for windows up to 11,000 pixels.
    const bool narrow = window * 3 * 255 * 255 < (1LL << 31);
    return radius == 1 && gHasSSE ? noiseTrend3x3Vec(s, b, r, trend, stride)
           : narrow               ? noiseTrendOf<std::int32_t>(s, b, r, radius, trend, stride)
                                  : noiseTrendOf<std::int64_t>(s, b, r, radius, trend, stride);
}

// The areas and the rectangle of a noise trend; false when there is none to measure.
bool noiseTrendAreas(const vImage_Buffer* src, const vImage_Buffer* blurred, const Rect* rect, PixelArea& s,
                     PixelArea& b, Rect& r) {
    if (!rect || !q7n::px::bufferOf(src, 32, s) || !q7n::px::bufferOf(blurred, 32, b)) return false;
    if (!SectRect(rect, &s.r, &r) || !SectRect(&r, &b.r, &r)) return false;
    return src->width == 0 || src->height <= SIZE_MAX / sizeof(UInt32) / src->width;
}

} // namespace

UInt32* vImageNoiseTrend(const vImage_Buffer* src, const vImage_Buffer* blurred, const Rect* rect,
                         int radius) {
    PixelArea s, b;
    Rect r;
    if (!noiseTrendAreas(src, blurred, rect, s, b, r)) return nullptr;
    const std::size_t count = std::size_t(src->width) * std::size_t(src->height);
    auto* trend = static_cast<UInt32*>(std::malloc(std::max<std::size_t>(count, 1) * sizeof(UInt32)));
    if (!trend) return nullptr;
    if (!noiseTrendInto(s, b, r, src->width, src->height, radius, trend)) {
        std::free(trend);
        return nullptr;
    }
    return trend;
}

void vImageHiClassGrade5(vImage_Buffer* buffer, const Rect* rect) {
    PixelArea a;
    if (!rect || !q7n::px::bufferOf(buffer, 32, a)) return;
    Rect r;
    if (!SectRect(rect, &a.r, &r)) return;
    // The blurred copy (the caller's buffer keeps the originals the noise is measured against).
    // Only each row's pixels are copied: the buffer may lie over part of a larger map, whose last
    // row ends before a whole row's bytes from the buffer's start.
    const std::size_t rowLen = std::size_t(buffer->width) * 4;
    if (buffer->height != 0 && rowLen > SIZE_MAX / buffer->height) return;
    const Scratch copyBlock(keptCopy(), rowLen * buffer->height);
    vImage_Buffer copy{copyBlock.get(), buffer->height, buffer->width, rowLen};
    if (!copy.data) return;
    for (std::size_t v = 0; v < buffer->height; ++v)
        std::memcpy(static_cast<UInt8*>(copy.data) + v * rowLen,
                    static_cast<const UInt8*>(buffer->data) + v * buffer->rowBytes, rowLen);
    // Without the blur there is nothing to measure the noise against: the picture stays.
    if (q7n::filters::gradeHooks().vImageBlur(&copy, 5) == q7n::filters::kNoBlur) return;
    PixelArea ts, tb;
    Rect tr;
    if (!noiseTrendAreas(buffer, &copy, &r, ts, tb, tr)) return;
    const Scratch trendBlock(keptTrend(), std::size_t(buffer->width) * buffer->height * sizeof(UInt32));
    auto* trend = static_cast<UInt32*>(trendBlock.get());
    if (!trend || !noiseTrendInto(ts, tb, tr, buffer->width, buffer->height, 1, trend)) return;
    PixelArea c;
    q7n::px::bufferOf(&copy, 32, c);
    const std::size_t width = buffer->width;
    auto noiseAt = [&](int h, int v) { return trend[std::size_t(v) * width + std::size_t(h)]; };
    auto take = [&](int h, int v, int bh, int bv) { std::memcpy(a.at(h, v), c.at(bh, bv), 4); };
    // The ring of the rectangle checks which neighbours lie inside; the interior needs no check.
    const Rect inner{short(r.top + 1), short(r.left + 1), short(r.bottom - 1), short(r.right - 1)};
    if (inner.bottom <= inner.top || inner.right <= inner.left) {
        pickQuietest(r, noiseAt, take);
        return;
    }
    pickQuietest(Rect{r.top, r.left, inner.top, r.right}, r, noiseAt, take);
    pickQuietest(Rect{inner.bottom, r.left, r.bottom, r.right}, r, noiseAt, take);
    pickQuietest(Rect{inner.top, r.left, inner.bottom, inner.left}, r, noiseAt, take);
    pickQuietest(Rect{inner.top, inner.right, inner.bottom, r.right}, r, noiseAt, take);
    auto* base = static_cast<UInt8*>(buffer->data);
    const auto* blurredBase = static_cast<const UInt8*>(copy.data);
    const std::size_t rowBytes = buffer->rowBytes;
    for (int v = inner.top; v < inner.bottom; ++v) {
        const UInt32* rows[3] = {trend + std::size_t(v - 1) * width, trend + std::size_t(v) * width,
                                 trend + std::size_t(v + 1) * width};
        UInt8* out = base + std::size_t(v) * rowBytes;
        auto takeAt = [&](int h, int at) {
            const UInt8* from =
                blurredBase + std::size_t(v - 1 + at / 3) * copy.rowBytes + std::size_t(h - 1 + at % 3) * 4;
            std::memcpy(out + std::size_t(h) * 4, from, 4);
        };
        int h = inner.left;
        if (gHasSSE) {
            // Four pixels at a time. Inside the rectangle every noise value is below 2^31 (at most
            // 3 x 255^2), so the signed comparison orders them as the unsigned one does.
            for (; h + 4 <= inner.right; h += 4) {
                auto load = [&](int k) {
                    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k / 3] + h - 1 + k % 3));
                };
                __m128i best = load(0), at = _mm_setzero_si128();
                for (int k = 1; k < 9; ++k) {
                    const __m128i n = load(k);
                    const __m128i lower = _mm_cmpgt_epi32(best, n);
                    best = _mm_or_si128(_mm_and_si128(lower, n), _mm_andnot_si128(lower, best));
                    at = _mm_or_si128(_mm_and_si128(lower, _mm_set1_epi32(k)), _mm_andnot_si128(lower, at));
                }
                alignas(16) std::int32_t idx[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(idx), at);
                for (int i = 0; i < 4; ++i) takeAt(h + i, idx[i]);
            }
        }
        for (; h < inner.right; ++h) {
            UInt32 best = rows[0][h - 1];
            int at = 0;
            for (int k = 1; k < 9; ++k) {
                const UInt32 n = rows[k / 3][h - 1 + k % 3];
                if (n < best) {
                    best = n;
                    at = k;
                }
            }
            takeAt(h, at);
        }
    }
}

void hiClassGrade5(PixMapHandle pixMap, const Rect* rect) {
    PixelArea a;
    if (!rect || !q7n::px::areaOf(pixMap, *rect, a)) return;
    if (a.depth() == 16) {
        hiClassGrade5Of16(a, pixMap);
        return;
    }
    // A buffer laid over the rectangle's own pixels: the operator keeps its own blurred copy, so
    // the image can be worked on in place.
    vImage_Buffer buffer{a.at(a.r.left, a.r.top), vImagePixelCount(a.height()), vImagePixelCount(a.width()),
                         std::size_t(a.pb.rowBytes)};
    const Rect whole{0, 0, short(a.height()), short(a.width())};
    vImageHiClassGrade5(&buffer, &whole);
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
