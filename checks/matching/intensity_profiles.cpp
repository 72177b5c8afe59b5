// Profiles of 32-bit buffers. Every pass walks the picture row by row and adds into a row of
// 32-bit column sums, so the X profiles read memory in order as the Y profiles do. The grey
// column sums of the X profile have an SSE2 path: per pixel, floor(sum / 3) is the high half of
// sum × 21846 (exact for sums up to 765), and the range is max - min of the three channels, all in
// 16-bit lanes before the sums are widened to 32 bits.
#include "checks/matching/intensity_profiles.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "checks/matching/intensity_profiles_impl.h"
#include "imaging/vimage/vimage.h"
#include "platform/system/system_globals.h"

namespace {

// Only 32-bit buffers with pixels are profiled.
bool profUsable(const vImage_Buffer* b) {
    // The stride stands in for a test of pixel size: a tightly packed 16-bit row 100 pixels wide
    // has 200 bytes, short of the 400 asked for, and is refused.
    return b && b->data && b->width > 0 && b->height > 0 && b->rowBytes >= b->width * 4;
}

// Rows may carry padding, so a row is reached through rowBytes and not through width × 4.
const std::uint8_t* profRowOf(const vImage_Buffer& b, std::size_t y) {
    return static_cast<const std::uint8_t*>(b.data) + y * b.rowBytes;
}

// The memory comes from calloc because callers release the profile with free. Asking for one float
// when n is 0 keeps null meaning refused memory.
float* profZeroProfile(std::size_t n) {
    return static_cast<float*>(std::calloc(n ? n : 1, sizeof(float)));
}

// Byte 0 of a pixel is alpha, so the lower limit of 1 keeps alpha from being summed as a colour.
int profChannelIndex(int channel) {
    return std::clamp(channel, 1, 3);
}

// |R - B| + |R - G| + |G - B| is twice the range of the three values, so the halves' floor(S / 2)
// is the range itself and the thirds' trunc(S / 3) is trunc(2 × range / 3).
int profRange(int r, int g, int b) {
    // For (200, 100, 50) the three differences are 150 + 100 + 50 = 300, twice the range of 150.
    return std::max(r, std::max(g, b)) - std::min(r, std::min(g, b));
}

// The product 2 × range is formed before the division. (200, 100, 50) gives 350 / 3 = 116 less 300
// / 3 = 100, so 16; pure red gives 85 - 170 = -85.
int profGreyThirds(const std::uint8_t* p) {
    const int r = p[1], g = p[2], b = p[3];
    return (r + g + b) / 3 - 2 * profRange(r, g, b) / 3;
}

// Takes off the full range, so colour costs more here than in the thirds form: (200, 100, 50)
// gives 116 - 150 = -34. Results run from -170 for a pure primary to 255 for white, which fits the
// signed 16-bit lanes of the vector path.
int profGreyHalves(const std::uint8_t* p) {
    const int r = p[1], g = p[2], b = p[3];
    return (r + g + b) / 3 - profRange(r, g, b);
}

// The columns and rows of r inside the buffer (empty when they do not meet).
struct ProfSpan {
    long top, left, bottom, right;
};

ProfSpan profClipped(const vImage_Buffer& b, Rect r) {
    ProfSpan s{std::max<long>(r.top, 0), std::max<long>(r.left, 0), std::min<long>(r.bottom, long(b.height)),
               std::min<long>(r.right, long(b.width))};
    // A rectangle wholly outside, or one with swapped sides, would leave an end before its start.
    // Columns 120 to 150 of a buffer 100 wide become 120 to 120, so the loops over the span read
    // no pixel.
    if (s.bottom < s.top) s.bottom = s.top;
    if (s.right < s.left) s.right = s.left;
    return s;
}

// Column sums of value(pixel) over rows [s.top, s.bottom) and columns [s.left, s.right), written
// from out[offset] on.
template <class Value>
void profColumnSums(const vImage_Buffer& b, ProfSpan s, float* out, long offset, Value value) {
    const long w = s.right - s.left;
    if (w <= 0) return;
    // Summing in integers keeps each addition exact; a float total would begin to lose units above
    // 2^24.
    std::vector<std::int32_t> sum(std::size_t(w), 0);
    for (long y = s.top; y < s.bottom; ++y) {
        const std::uint8_t* p = profRowOf(b, std::size_t(y)) + 4 * s.left;
        std::int32_t* acc = sum.data();
        for (long x = 0; x < w; ++x, p += 4) acc[x] += value(p);
    }
    // The offset moves buffer columns to their place in the rectangle's profile. With rect.left =
    // -10 the span starts at column 0 and the offset is 10, so column 0 lands in out[10].
    for (long x = 0; x < w; ++x) out[offset + x] = float(sum[std::size_t(x)]);
}

// Row sums of value(pixel) over the rows and columns of s, into out[y].
template <class Value> void profRowSums(const vImage_Buffer& b, ProfSpan s, float* out, Value value) {
    for (long y = s.top; y < s.bottom; ++y) {
        const std::uint8_t* p = profRowOf(b, std::size_t(y)) + 4 * s.left;
        std::int32_t acc = 0;
        for (long x = s.left; x < s.right; ++x, p += 4) acc += value(p);
        // The index is the row of the buffer, not of the rectangle, so out must have the buffer's
        // full height even for a small span.
        out[y] = float(acc);
    }
}

// Lifts the profWhole profile so that a negative smallest entry becomes 0.
void profShiftToZero(float* p, std::size_t n) {
    // An empty range has no smallest element to dereference.
    if (n == 0) return;
    // One constant is added throughout, so differences between entries survive: {-30, 10, 5}
    // becomes {0, 40, 35}. A profile without negative entries is not lowered.
    const float low = *std::min_element(p, p + n);
    if (low < 0)
        for (std::size_t i = 0; i < n; ++i) p[i] -= low;
}

ProfSpan profWhole(const vImage_Buffer& b) {
    return ProfSpan{0, 0, long(b.height), long(b.width)};
}

} // namespace

namespace q7n::profiles {

// Adds to what sums already holds, so the caller must clear it first. The vector loop takes whole
// groups of eight pixels and the plain loop finishes the row from the same x and p; a width of 21
// splits into 16 and 5.
void greyHalvesColumnSums(const vImage_Buffer& buffer, long top, long left, long bottom, long right,
                          std::int32_t* sums, bool vector) {
    const long w = right - left;
    for (long y = top; y < bottom; ++y) {
        const std::uint8_t* p = profRowOf(buffer, std::size_t(y)) + 4 * left;
        long x = 0;
        if (vector) {
            const __m128i byteMask = _mm_set1_epi32(0xFF);
            const __m128i third = _mm_set1_epi16(21846);
            auto channels = [&](const std::uint8_t* q, __m128i& r, __m128i& g, __m128i& b) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
                const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16));
                // Loaded as a little-endian 32-bit value, a pixel has alpha in its lowest byte and
                // red in the next, hence the shift by 8 and the mask. The signed pack leaves
                // values of 0 to 255 unchanged and keeps the pixels in order.
                r = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, 8), byteMask),
                                    _mm_and_si128(_mm_srli_epi32(c, 8), byteMask));
                g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, 16), byteMask),
                                    _mm_and_si128(_mm_srli_epi32(c, 16), byteMask));
                // Blue is the top byte, and the logical shift brings in zeros, so no mask is
                // needed.
                b = _mm_packs_epi32(_mm_srli_epi32(a, 24), _mm_srli_epi32(c, 24));
            };
            // The test on x + 8 keeps the 32-byte read inside the row's span.
            for (; x + 8 <= w; x += 8, p += 32) {
                __m128i r, g, b;
                channels(p, r, g, b);
                // For a sum of 350 the product is 7646100, whose high half is 116, the same as 350
                // / 3 in the plain loop.
                const __m128i mean = _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(r, g), b), third);
                const __m128i hi = _mm_max_epi16(_mm_max_epi16(r, g), b);
                const __m128i lo = _mm_min_epi16(_mm_min_epi16(r, g), b);
                const __m128i grey = _mm_sub_epi16(mean, _mm_sub_epi16(hi, lo));
                // Pairing each lane with itself puts the value in the upper half of a 32-bit lane,
                // and the arithmetic shift brings it down with its sign. Widening with zeros would
                // turn -34 into 65502.
                const __m128i grey0 = _mm_srai_epi32(_mm_unpacklo_epi16(grey, grey), 16);
                const __m128i grey1 = _mm_srai_epi32(_mm_unpackhi_epi16(grey, grey), 16);
                auto* acc = reinterpret_cast<__m128i*>(sums + x);
                // Unaligned loads and stores are used because sums + x need not lie on a 16-byte
                // boundary.
                _mm_storeu_si128(acc, _mm_add_epi32(_mm_loadu_si128(acc), grey0));
                _mm_storeu_si128(acc + 1, _mm_add_epi32(_mm_loadu_si128(acc + 1), grey1));
            }
        }
        for (; x < w; ++x, p += 4) sums[x] += profGreyHalves(p);
    }
}

} // namespace q7n::profiles

// The grey column sums of the X profiles, on the vector path when the processor has one.
static void profGreyColumns(const vImage_Buffer& b, ProfSpan s, float* out, long offset) {
    const long w = s.right - s.left;
    if (w <= 0) return;
    // The sums must start at zero because greyHalvesColumnSums accumulates into them.
    std::vector<std::int32_t> sum(std::size_t(w), 0);
    q7n::profiles::greyHalvesColumnSums(b, s.top, s.left, s.bottom, s.right, sum.data(), gHasSSE >= 1);
    for (long x = 0; x < w; ++x) out[offset + x] = float(sum[std::size_t(x)]);
}

float* vImageSampling_Y(const vImage_Buffer* buffer) {
    if (!profUsable(buffer)) return nullptr;
    float* out = profZeroProfile(buffer->height);
    // Negative greys are cut to 0 pixel by pixel, before summing, so coloured pixels cannot cancel
    // bright ones: a white and a pure red pixel give 255, not 255 - 85 = 170.
    if (out)
        profRowSums(*buffer, profWhole(*buffer), out,
                    [](const std::uint8_t* p) { return std::max(0, profGreyThirds(p)); });
    return out;
}

float* vImageSampling_Y(const vImage_Buffer* buffer, int channel) {
    if (!profUsable(buffer)) return nullptr;
    float* out = profZeroProfile(buffer->height);
    const int c = profChannelIndex(channel);
    if (out) profRowSums(*buffer, profWhole(*buffer), out, [c](const std::uint8_t* p) { return int(p[c]); });
    return out;
}

float* vImageSampling_Y(const vImage_Buffer* buffer, Rect rect, bool clamp, int mode) {
    if (!profUsable(buffer)) return nullptr;
    float* out = profZeroProfile(buffer->height);
    if (!out) return nullptr;
    const ProfSpan s = profClipped(*buffer, rect);
    // Mode 0 is free to mean grey because byte 0 is alpha; modes 1 to 3 serve directly as byte
    // indices. The clamp flag matters for grey alone, as channel bytes are never negative.
    const int m = std::clamp(mode, 0, 3);
    if (m != 0)
        profRowSums(*buffer, s, out, [m](const std::uint8_t* p) { return int(p[m]); });
    else if (clamp)
        profRowSums(*buffer, s, out, [](const std::uint8_t* p) { return std::max(0, profGreyThirds(p)); });
    else
        profRowSums(*buffer, s, out, [](const std::uint8_t* p) { return profGreyThirds(p); });
    return out;
}

float* vImageSampling_X(const vImage_Buffer* buffer) {
    if (!profUsable(buffer)) return nullptr;
    float* out = profZeroProfile(buffer->width);
    if (!out) return nullptr;
    profGreyColumns(*buffer, profWhole(*buffer), out, 0);
    // Unlike the Y profile, negative pixels do count against their column here, and the finished
    // profile is lifted as a whole.
    profShiftToZero(out, buffer->width);
    return out;
}

float* vImageSampling_X(const vImage_Buffer* buffer, Rect rect) {
    // The sides are checked before the subtraction, since a negative width turned into size_t
    // would ask for a huge array.
    if (!profUsable(buffer) || rect.right <= rect.left) return nullptr;
    const std::size_t n = std::size_t(rect.right - rect.left);
    float* out = profZeroProfile(n);
    if (!out) return nullptr;
    const ProfSpan s = profClipped(*buffer, rect);
    profGreyColumns(*buffer, s, out, s.left - rect.left);
    // The lift covers all n entries, including those for columns outside the buffer. If the lowest
    // sum is -50, those places end at 50 and not at 0.
    profShiftToZero(out, n);
    return out;
}

float* vImageSampling_X(const vImage_Buffer* buffer, int channel) {
    if (!profUsable(buffer)) return nullptr;
    float* out = profZeroProfile(buffer->width);
    const int c = profChannelIndex(channel);
    if (out)
        profColumnSums(*buffer, profWhole(*buffer), out, 0, [c](const std::uint8_t* p) { return int(p[c]); });
    return out;
}

float* vImageSampling_X(const vImage_Buffer* buffer, int channel, Rect rect) {
    if (!profUsable(buffer) || rect.right <= rect.left) return nullptr;
    float* out = profZeroProfile(std::size_t(rect.right - rect.left));
    if (!out) return nullptr;
    const ProfSpan s = profClipped(*buffer, rect);
    const int c = profChannelIndex(channel);
    // Channel sums cannot be negative, so no lift follows and columns outside the buffer stay 0.
    profColumnSums(*buffer, s, out, s.left - rect.left, [c](const std::uint8_t* p) { return int(p[c]); });
    return out;
}

float* vImageSampling_X(const vImage_Buffer* buffer, int channel, const std::uint8_t* mask) {
    if (!profUsable(buffer) || !mask) return nullptr;
    const std::size_t w = buffer->width;
    float* out = profZeroProfile(w);
    if (!out) return nullptr;
    const int c = profChannelIndex(channel);
    std::vector<std::int32_t> sum(w, 0);
    for (std::size_t y = 0; y < buffer->height; ++y) {
        const std::uint8_t* p = profRowOf(*buffer, y);
        // The mask has no row padding, so its rows advance by w while the picture's advance by
        // rowBytes.
        const std::uint8_t* m = mask + y * w;
        for (std::size_t x = 0; x < w; ++x)
            if (m[x] == 0) sum[x] += p[4 * x + std::size_t(c)];
    }
    for (std::size_t x = 0; x < w; ++x) out[x] = float(sum[x]);
    return out;
}

namespace {

// Divides the profile by its sum; a profile summing to 0 stays all 0.
void profNormalise(float* dst, const float* src, int n) {
    // The total is kept in double to limit rounding over long profiles. {1, 3} becomes {0.25,
    // 0.75}; the zero test avoids a division by 0.
    double total = 0;
    for (int i = 0; i < n; ++i) total += src[i];
    for (int i = 0; i < n; ++i) dst[i] = total != 0 ? float(src[i] / total) : 0.0f;
}

} // namespace

void vImageSampling_XY(const vImage_Buffer* buffer, float* rowProfile, float* columnProfile, int n) {
    if (!rowProfile || !columnProfile || n <= 0) return;
    // Clearing both outputs before the first test that can fail means each later early return
    // leaves zeros behind.
    std::fill(rowProfile, rowProfile + n, 0.0f);
    std::fill(columnProfile, columnProfile + n, 0.0f);
    if (!profUsable(buffer)) return;
    // Rounds the row up to a multiple of 16 bytes: n = 10 needs 40 bytes and gets 48.
    const std::size_t rowBytes = (std::size_t(4) * std::size_t(n) + 15) & ~std::size_t(15);
    // Owns the scaled pixels and frees them on each way out; scaled merely points into this
    // memory, so block has to outlive it.
    struct Block {
        void* p;
        ~Block() { std::free(p); }
    } block{std::calloc(rowBytes * std::size_t(n), 1)};
    if (!block.p) return;
    const vImage_Buffer scaled{block.p, std::size_t(n), std::size_t(n), rowBytes};
    // Scaling to a square ignores the picture's proportions, which makes profiles of differently
    // sized pictures comparable entry by entry.
    if (vImageScale_ARGB8888(buffer, &scaled, nullptr, kvImageNoFlags) != kvImageNoError) return;
    struct Profile {
        float* p;
        ~Profile() { std::free(p); }
    } y{vImageSampling_Y(&scaled)}, x{vImageSampling_X(&scaled)};
    // The two profiles are handled separately, so if memory for one is refused the other is still
    // filled. Neither has negative entries by now, so a sum of 0 means a profile of zeros.
    if (y.p) profNormalise(rowProfile, y.p, n);
    if (x.p) profNormalise(columnProfile, x.p, n);
}

void Sampling_LPF(float* profile, int n) {
    if (!profile || n < 2) return;
    // The copy is needed because each result uses its left neighbour's old value, already
    // overwritten in profile. {3, 6, 9, 0} becomes {4.5, 6, 5, 4.5}.
    const std::vector<float> t(profile, profile + n);
    profile[0] = (t[0] + t[1]) * 0.5f;
    for (int i = 1; i < n - 1; ++i) profile[i] = (t[i - 1] + t[i] + t[i + 1]) / 3;
    profile[n - 1] = (t[n - 1] + t[n - 2]) * 0.5f;
}

void Sampling_Laplacian(float* profile, int n) {
    if (!profile || n < 2) return;
    const std::vector<float> t(profile, profile + n);
    // The ends act as if a 0 lay beyond them, so a flat {5, 5, 5} becomes {-5, 0, -5}. Inside, a
    // peak turns negative: {0, 4, 0} gives {4, -8, 4}.
    profile[0] = t[1] - 2 * t[0];
    for (int i = 1; i < n - 1; ++i) profile[i] = t[i - 1] + t[i + 1] - 2 * t[i];
    profile[n - 1] = t[n - 2] - 2 * t[n - 1];
}
