// The learn update. Threading: the two-sided rule's bands are disjoint row ranges of the overlap,
// each task writing only its own rows of the five worlds; the planar threads each write one plane
// of one half. Every split is joined before the call returns, and the caller holds the world locks.
#include "checks/learndiff/learndiff_update.h"

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

#include "imaging/pixels/float_worlds.h"
#include "imaging/tasks/mp_tasks.h"
#include "platform/system/clock.h"
#include "platform/system/system_globals.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define Q7N_LEARN_AVX2 1
#endif

namespace q7n::learndiff {

namespace {

// Image bounds of a world: a float world holds three floats per image pixel in two world pixels.
Rect imageBounds(GWorldPtr w, bool floatWorld) {
    Rect r = (**GetGWorldPixMap(w)).bounds;
    if (floatWorld) r.right = short(r.left + (r.right - r.left) / 2);
    return r;
}

UInt8* rowOf(GWorldPtr w, int v) {
    const PixMap& p = **GetGWorldPixMap(w);
    return reinterpret_cast<UInt8*>(p.baseAddr) + std::ptrdiff_t(v - p.bounds.top) * p.rowBytes;
}

int leftOf(GWorldPtr w) {
    return (**GetGWorldPixMap(w)).bounds.left;
}

UInt8 clampByte(int v) {
    return UInt8(std::clamp(v, 0, 255));
}

// Steps 1 to 5 of the two-sided rule on one channel: the new mean into l, the difference value into
// t, a grown envelope into d or d2. Answers the envelope that grew, or -1 when none grew.
struct ByteStep {
    int lOld, lNew, dev, grown;
};

// The new means of one step for every (old mean, target) pair, index l << 8 | t: one division per
// pair instead of one per pixel and channel.
std::vector<UInt8> meanTable(UInt64 n, bool halfTerm) {
    std::vector<UInt8> table(256 * 256);
    const UInt64 divisor = n + 1, half = halfTerm ? divisor / 2 : 0;
    for (unsigned l = 0; l < 256; ++l) {
        // Along a row the numerator grows by one per target level: carry quotient and remainder.
        const UInt64 start = half + UInt64(l) * n;
        UInt64 q = start / divisor, r = start % divisor;
        for (unsigned t = 0; t < 256; ++t) {
            table[l << 8 | t] = UInt8(q);
            if (++r == divisor) ++q, r = 0;
        }
    }
    return table;
}

// x / d for x below 2^16 and d in 1..255 by one multiplication: m = ceil(2^32 / d) leaves an error
// below d, far too small to reach the next integer for such x.
struct Reciprocals {
    UInt64 m[256] = {};
    constexpr Reciprocals() {
        for (UInt64 d = 1; d < 256; ++d) m[d] = ((UInt64(1) << 32) + d - 1) / d;
    }
};
constexpr Reciprocals kReciprocals;

unsigned divSmall(unsigned x, unsigned d) {
    return unsigned((UInt64(x) * kReciprocals.m[d]) >> 32);
}

// Without branches: on a noisy image the sign of the deviation and whether it leaves its envelope
// are a coin toss per channel, and mispredicted branches cost more than both sides computed.
ByteStep twoSidedStep(UInt8& l, UInt8& t, UInt8& d, UInt8& d2, const UInt8* means, float limit,
                      unsigned weight, float w) {
    const int l0 = l, t0 = t;
    const int lNew = means[l0 << 8 | t0];
    const int dev = t0 - l0;
    // Envelopes are never negative: at most one of the two sides grows.
    const bool up = dev > int(d), down = -dev > int(d2);
    const bool grows = up || down;
    const int envelope = up ? int(d) : int(d2);
    const int size = up ? dev : -dev;
    // The side's scale: what is left above the mean, or the mean itself (never 0 where it is used).
    const unsigned room = unsigned(up ? 255 - l0 : l0);
    // The scaled value saturates: a wrapped byte would report a strong deviation as a weak one.
    const int scaled = int(divSmall(unsigned(size) * weight, room) + weight);
    const int value = grows && float(size) > float(envelope) * limit ? scaled : 0;
    const int widened = envelope + int(float(size - envelope) * w);
    if (up) d = UInt8(widened);
    if (down) d2 = UInt8(widened);
    t = UInt8(std::min(value, 255));
    l = UInt8(lNew);
    return {l0, lNew, dev, grows ? widened & 0xFF : -1};
}

int meanShift(const ByteStep& s) {
    return int(static_cast<SInt8>(UInt8(s.lOld - s.lNew)));
}

// The counter rule's tail on one channel: follow the mean inside 0..255, then count down unless a
// grown envelope is still below twice the deviation; an expired counter shrinks both envelopes.
void counterTail(const ByteStep& s, UInt8& d, UInt8& d2, unsigned& counter, UInt8 reset, UInt8 percent,
                 unsigned mask) {
    const int delta = meanShift(s);
    d = clampByte(d + delta);
    d2 = clampByte(d2 - delta);
    if (s.grown >= 0 && (s.grown >> 1) < std::abs(s.dev)) return;
    counter = (counter - 1) & mask;
    if (counter != 0) return;
    counter = reset;
    d = UInt8(d * percent / 100);
    d2 = UInt8(d2 * percent / 100);
}

#ifdef Q7N_LEARN_AVX2
__attribute__((target("avx2"))) __m256i loadBytes(const UInt8* at) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
}

__attribute__((target("avx2"))) void storeBytes(UInt8* at, __m256i v) {
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(words, words));
}

// floor(x / d) for |x| < 2^23 and d > 0.
__attribute__((target("avx2"))) __m256i floorDiv(__m256i x, __m256i d) {
    const __m256i one = _mm256_set1_epi32(1);
    __m256i q =
        _mm256_cvtps_epi32(_mm256_floor_ps(_mm256_div_ps(_mm256_cvtepi32_ps(x), _mm256_cvtepi32_ps(d))));
    const __m256i rest = _mm256_sub_epi32(x, _mm256_mullo_epi32(q, d));
    q = _mm256_sub_epi32(q, _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), rest), one));
    return _mm256_add_epi32(q, _mm256_andnot_si256(_mm256_cmpgt_epi32(d, rest), one));
}

// The two-sided step of twoSidedStep and its mean shift, two pixels (eight bytes, alpha first) at
// a time in 32-bit lanes. The new mean is l + floor((half + t - l) / (n + 1)), the table's value
// without the table; both divisions are taken in floats and mended by one step, exact for these
// small operands. Answers the pixels done, an even count; the rest is for the plain loop.
__attribute__((target("avx2"))) int twoSidedRowAVX2(UInt8* lrow, UInt8* trow, UInt8* drow, UInt8* d2row,
                                                    int cols, const MakeLearnDiffParamRec& p) {
    const UInt64 n = p.learnCount;
    // From 511 images on, half + t - l lies in 0 .. n: the mean does not move.
    const bool moves = n < 511;
    const int divisor = moves ? int(n) + 1 : 1, half = divisor / 2;
    const __m256i vDivisor = _mm256_set1_epi32(divisor), vHalf = _mm256_set1_epi32(half);
    const __m256i weight =
        _mm256_setr_epi32(0, p.weight[0], p.weight[1], p.weight[2], 0, p.weight[0], p.weight[1], p.weight[2]);
    const __m256 limit =
        _mm256_setr_ps(0, p.limit[0], p.limit[1], p.limit[2], 0, p.limit[0], p.limit[1], p.limit[2]);
    const __m256 w = _mm256_set1_ps(p.appliedLearnWeight);
    const __m256i alpha = _mm256_setr_epi32(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1), full = _mm256_set1_epi32(255);
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    int x = 0;
    for (; x + 2 <= cols; x += 2) {
        const int at = 4 * x;
        const __m256i l0 = loadBytes(lrow + at), t0 = loadBytes(trow + at), d = loadBytes(drow + at),
                      d2 = loadBytes(d2row + at);
        const __m256i lNew =
            moves
                ? _mm256_add_epi32(l0, floorDiv(_mm256_sub_epi32(_mm256_add_epi32(vHalf, t0), l0), vDivisor))
                : l0;
        const __m256i dev = _mm256_sub_epi32(t0, l0), negDev = _mm256_sub_epi32(zero, dev);
        const __m256i up = _mm256_cmpgt_epi32(dev, d), down = _mm256_cmpgt_epi32(negDev, d2);
        const __m256i grows = _mm256_andnot_si256(alpha, _mm256_or_si256(up, down));
        const __m256i envelope = _mm256_blendv_epi8(d2, d, up);
        const __m256i size = _mm256_blendv_epi8(negDev, dev, up);
        const __m256i room = _mm256_blendv_epi8(l0, _mm256_sub_epi32(full, l0), up);
        // Lanes that do not grow may divide anything by anything: their value is dropped.
        const __m256i safeRoom = _mm256_max_epi32(room, one);
        const __m256i safeSize = _mm256_max_epi32(size, zero);
        const __m256i scaled =
            _mm256_add_epi32(floorDiv(_mm256_mullo_epi32(safeSize, weight), safeRoom), weight);
        const __m256i past = _mm256_castps_si256(_mm256_cmp_ps(
            _mm256_cvtepi32_ps(size), _mm256_mul_ps(_mm256_cvtepi32_ps(envelope), limit), _CMP_GT_OQ));
        const __m256i value = _mm256_and_si256(_mm256_and_si256(grows, past), _mm256_min_epi32(scaled, full));
        const __m256i widened = _mm256_and_si256(
            _mm256_add_epi32(envelope, _mm256_cvttps_epi32(_mm256_mul_ps(
                                           _mm256_cvtepi32_ps(_mm256_sub_epi32(size, envelope)), w))),
            byteMask);
        __m256i dNew = _mm256_blendv_epi8(d, widened, up), d2New = _mm256_blendv_epi8(d2, widened, down);
        // The tolerated band stays put in absolute brightness; a full envelope stays full.
        const __m256i shift = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_sub_epi32(l0, lNew), 24), 24);
        const __m256i dMoved = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(dNew, shift), zero), full);
        const __m256i d2Moved =
            _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(d2New, shift), zero), full);
        dNew = _mm256_blendv_epi8(dMoved, dNew, _mm256_cmpeq_epi32(dNew, full));
        d2New = _mm256_blendv_epi8(d2Moved, d2New, _mm256_cmpeq_epi32(d2New, full));
        storeBytes(lrow + at, _mm256_blendv_epi8(lNew, l0, alpha));
        storeBytes(trow + at, _mm256_blendv_epi8(value, t0, alpha));
        storeBytes(drow + at, _mm256_or_si256(dNew, _mm256_and_si256(alpha, full)));
        storeBytes(d2row + at, _mm256_or_si256(d2New, _mm256_and_si256(alpha, full)));
    }
    return x;
}
#endif

// Channel byte offsets in a 32-bit pixel (alpha first).
constexpr int kChannelByte[3] = {1, 2, 3};
// Counter fields of a 16-bit counter pixel.
constexpr int kCounterShift[3] = {10, 5, 0};

UInt16 readBig16(const UInt8* p) {
    return UInt16(p[0] << 8 | p[1]);
}
void writeBig16(UInt8* p, UInt16 v) {
    p[0] = UInt8(v >> 8);
    p[1] = UInt8(v);
}

enum class ByteRule { TwoSided, Single, Counter };

// One instance per rule, so that the per-channel loop carries no rule tests.
template <ByteRule rule> void byteRule(const MakeLearnDiffParamRec& p, Rect lb, Rect tb) {
    const int rows = lb.bottom - lb.top, cols = lb.right - lb.left;
    if (rows <= 0 || cols <= 0) return;
    const std::vector<UInt8> means = meanTable(p.learnCount, rule != ByteRule::Single);
    const float w = p.appliedLearnWeight;
    [[maybe_unused]] const bool vector = gHasSSE != 0 && hasAVX2();
    for (int y = 0; y < rows; ++y) {
        UInt8* lrow = rowOf(p.learned, lb.top + y) + (lb.left - leftOf(p.learned)) * 4;
        UInt8* trow = rowOf(p.target, tb.top + y) + (tb.left - leftOf(p.target)) * 4;
        UInt8* drow = rowOf(p.difference, lb.top + y) + (lb.left - leftOf(p.difference)) * 4;
        UInt8* d2row = p.difference2
                           ? rowOf(p.difference2, lb.top + y) + (lb.left - leftOf(p.difference2)) * 4
                           : nullptr;
        UInt8* crow = rule == ByteRule::Counter
                          ? rowOf(p.counter, lb.top + y) + (lb.left - leftOf(p.counter)) * 2
                          : nullptr;
        int x = 0;
#ifdef Q7N_LEARN_AVX2
        if constexpr (rule == ByteRule::TwoSided)
            if (vector) x = twoSidedRowAVX2(lrow, trow, drow, d2row, cols, p);
#endif
        for (; x < cols; ++x) {
            UInt8* lp = lrow + 4 * x;
            UInt8* tp = trow + 4 * x;
            UInt8* dp = drow + 4 * x;
            dp[0] = 255;
            if constexpr (rule == ByteRule::Single) {
                for (int c = 0; c < 3; ++c) {
                    const int k = kChannelByte[c];
                    const int l0 = lp[k], t0 = tp[k], d = dp[k];
                    lp[k] = means[l0 << 8 | t0];
                    const int dev = std::abs(t0 - l0);
                    if (dev > d) {
                        tp[k] = float(dev) > float(d) * p.limit[c] ? p.weight[c] : 0;
                        dp[k] = UInt8(d + int(float(dev - d) * w));
                    } else {
                        tp[k] = 0;
                    }
                }
                continue;
            }
            UInt8* d2p = d2row + 4 * x;
            d2p[0] = 255;
            unsigned counters[3] = {};
            UInt16 packed = 0;
            if (crow) {
                packed = readBig16(crow + 2 * x);
                for (int c = 0; c < 3; ++c) counters[c] = (packed >> kCounterShift[c]) & 31u;
            }
            for (int c = 0; c < 3; ++c) {
                const int k = kChannelByte[c];
                ByteStep s =
                    twoSidedStep(lp[k], tp[k], dp[k], d2p[k], means.data(), p.limit[c], p.weight[c], w);
                if constexpr (rule == ByteRule::Counter) {
                    counterTail(s, dp[k], d2p[k], counters[c], p.counterResetValue, p.counterShrinkPercent,
                                31u);
                    continue;
                }
                // The tolerated band stays put in absolute brightness; a full envelope stays full.
                const int delta = meanShift(s);
                if (dp[k] != 255) dp[k] = clampByte(dp[k] + delta);
                if (d2p[k] != 255) d2p[k] = clampByte(d2p[k] - delta);
            }
            if (crow) {
                packed = UInt16(packed & 0x8000u);
                for (int c = 0; c < 3; ++c) packed = UInt16(packed | (counters[c] & 31u) << kCounterShift[c]);
                writeBig16(crow + 2 * x, packed);
            }
        }
    }
}

// The float rule on one channel value set; target receives value (the weight, or |dev| on planes).
struct FloatChannel {
    float* l;
    float* t;
    float* d;
    float* d2;
};

// Answers whether the counter step applies.
bool floatStep(FloatChannel ch, UInt64 n, float limit, float weight, float w, bool planarValue) {
    const float l0 = *ch.l, t0 = *ch.t;
    const float lNew = (float(n) * l0 + t0) / float(n + 1);
    const float dev = t0 - l0;
    float value = 0.0f, grown = -1.0f;
    if (dev >= 0 && dev > *ch.d) {
        if (planarValue || dev > *ch.d * limit) value = planarValue ? dev : weight;
        *ch.d = (dev - *ch.d) * w + *ch.d;
        grown = *ch.d;
    } else if (dev < 0 && -dev > *ch.d2) {
        if (planarValue || -dev > *ch.d2 * limit) value = planarValue ? -dev : weight;
        *ch.d2 = (-dev - *ch.d2) * w + *ch.d2;
        grown = *ch.d2;
    }
    *ch.t = value;
    *ch.l = lNew;
    const float delta = l0 - lNew;
    *ch.d += delta;
    *ch.d2 -= delta;
    return grown < 0 || std::abs(dev) <= 0.5f * grown;
}

void floatCounter(float& d, float& d2, unsigned& counter, UInt8 reset, UInt8 percent, unsigned mask) {
    counter = (counter - 1) & mask;
    if (counter != 0) return;
    counter = reset;
    d = d * float(percent) / 100.0f;
    d2 = d2 * float(percent) / 100.0f;
}

bool hasWorlds(LearnDiffRule rule, const MakeLearnDiffParamRec& p) {
    if (!p.learned || !p.target || !p.difference) return false;
    switch (rule) {
    case LearnDiffRule::Single:
        return true;
    case LearnDiffRule::TwoSided:
        return p.difference2;
    case LearnDiffRule::Counter:
    case LearnDiffRule::Float:
        return p.difference2 && p.counter;
    }
    return false;
}

bool overlapOf(const MakeLearnDiffParamRec& p, bool floatWorlds, Rect* inL, Rect* inT) {
    return LearnDiffOverlap(imageBounds(p.learned, floatWorlds), imageBounds(p.target, floatWorlds),
                            p.baseOffset, p.matchingOffset, inL, inT);
}

SInt32 twoSidedBand(MPTaskRec* rec) {
    const auto* p = static_cast<const MakeLearnDiffParamRec*>(rec->ptrParam);
    if (p) MakeLearnDiff_TwoSided(*p, rec->rect1, rec->rect2);
    return 0;
}

} // namespace

bool LearnRulesNeedLowerEnvelope(UInt16 learnMode) {
    return learnMode != kModeSingleEnvelope;
}

bool LearnRulesNeedCounters(UInt16 learnMode) {
    return (learnMode & (kModeCounters | kModeFloat | kModePlanar)) != 0;
}

LearnDiffRule chooseLearnDiffRule(UInt16 learnMode, UInt32 learnCount, UInt16 learnStartCount,
                                  UInt16 addLearnCount) {
    if (learnMode & kModeFloat) return LearnDiffRule::Float;
    if (learnMode == kModeSingleEnvelope) return LearnDiffRule::Single;
    if ((learnMode & kModeCounters) && learnCount >= learnStartCount && addLearnCount == 0)
        return LearnDiffRule::Counter;
    return LearnDiffRule::TwoSided;
}

bool LearnDiffOverlap(Rect learnedBounds, Rect targetBounds, Point baseOffset, Point matchingOffset,
                      Rect* inLearned, Rect* inTarget) {
    OffsetRect(&learnedBounds, baseOffset.h, baseOffset.v);
    OffsetRect(&targetBounds, matchingOffset.h, matchingOffset.v);
    Rect s{};
    if (!SectRect(&learnedBounds, &targetBounds, &s)) return false;
    *inLearned = s;
    OffsetRect(inLearned, short(-baseOffset.h), short(-baseOffset.v));
    *inTarget = s;
    OffsetRect(inTarget, short(-matchingOffset.h), short(-matchingOffset.v));
    return true;
}

void MakeLearnDiff_TwoSided(const MakeLearnDiffParamRec& p, Rect lb, Rect tb) {
    byteRule<ByteRule::TwoSided>(p, lb, tb);
}

void MakeLearnDiff_Single(const MakeLearnDiffParamRec& p, Rect lb, Rect tb) {
    byteRule<ByteRule::Single>(p, lb, tb);
}

void MakeLearnDiff_Counter(const MakeLearnDiffParamRec& p, Rect lb, Rect tb) {
    byteRule<ByteRule::Counter>(p, lb, tb);
}

void MakeLearnDiff_Float(const MakeLearnDiffParamRec& p, Rect lb, Rect tb) {
    const int rows = lb.bottom - lb.top, cols = lb.right - lb.left;
    for (int y = 0; y < rows; ++y) {
        auto floats = [&](GWorldPtr wd, Rect b) {
            return reinterpret_cast<float*>(rowOf(wd, b.top + y) + (b.left - leftOf(wd)) * 12);
        };
        float* l = floats(p.learned, lb);
        float* t = floats(p.target, tb);
        float* d = floats(p.difference, lb);
        float* d2 = floats(p.difference2, lb);
        UInt8* crow = rowOf(p.counter, lb.top + y) + (lb.left - leftOf(p.counter)) * 2;
        for (int x = 0; x < cols; ++x) {
            UInt16 packed = readBig16(crow + 2 * x);
            UInt16 out = UInt16(packed & 0x8000u);
            for (int c = 0; c < 3; ++c) {
                const int i = 3 * x + c;
                unsigned counter = (packed >> kCounterShift[c]) & 31u;
                if (floatStep({l + i, t + i, d + i, d2 + i}, p.learnCount, p.limit[c], float(p.weight[c]),
                              p.appliedLearnWeight, false))
                    floatCounter(d[i], d2[i], counter, p.counterResetValue, p.counterShrinkPercent, 31u);
                out = UInt16(out | (counter & 31u) << kCounterShift[c]);
            }
            writeBig16(crow + 2 * x, out);
        }
    }
}

void MP_MakeLearnDiff(const MakeLearnDiffParamRec& p) {
    if (!hasWorlds(LearnDiffRule::TwoSided, p)) return;
    Rect inL{}, inT{};
    if (!overlapOf(p, false, &inL, &inT)) return;
    static bool triedOpen = false;
    if (!triedOpen) {
        triedOpen = true;
        if (!myTaskData) OpenMPTasks();
    }
    const int n = int(numProcessors);
    const bool pooled = n >= 2 && tasks::jobKernel(kMPJobLearnDiffUpdate) &&
                        tasks::runJob(kMPJobLearnDiffUpdate, [&](MPTaskRec& rec, int i) {
                            rec.ptrParam = const_cast<MakeLearnDiffParamRec*>(&p);
                            rec.rect1 = q7n::tasks::bandOf(inL, n, i);
                            rec.rect2 = q7n::tasks::bandOf(inT, n, i);
                        });
    if (!pooled) MakeLearnDiff_TwoSided(p, inL, inT);
}

void MakeLearnDiffWithRule(LearnDiffRule rule, const MakeLearnDiffParamRec& p) {
    if (rule == LearnDiffRule::TwoSided) return MP_MakeLearnDiff(p);
    if (!hasWorlds(rule, p)) return;
    Rect inL{}, inT{};
    if (!overlapOf(p, rule == LearnDiffRule::Float, &inL, &inT)) return;
    if (rule == LearnDiffRule::Single) MakeLearnDiff_Single(p, inL, inT);
    if (rule == LearnDiffRule::Counter) MakeLearnDiff_Counter(p, inL, inT);
    if (rule == LearnDiffRule::Float) MakeLearnDiff_Float(p, inL, inT);
}

// ---- planar path -------------------------------------------------------------------------------

namespace {

const vImage_Buffer& planeOf(const Iutil_BufferRec* rec, Iutil_SelectImage plane) {
    return plane == Iutil_SelectR ? rec->planeR : plane == Iutil_SelectG ? rec->planeG : rec->planeB;
}

Rect planeBounds(const Iutil_BufferRec* rec) {
    return Rect{0, 0, short(rec->planeR.height), short(rec->planeR.width)};
}

template <typename T> T* planeRow(const Iutil_BufferRec* rec, Iutil_SelectImage plane, int v, int h) {
    const vImage_Buffer& b = planeOf(rec, plane);
    return reinterpret_cast<T*>(static_cast<UInt8*>(b.data) + std::ptrdiff_t(v) * b.rowBytes) + h;
}

bool planarComplete(const vImageMakeLearnDiffParamRec& p) {
    for (const Iutil_BufferRec* r : {p.learned, p.target, p.difference, p.difference2, p.counter})
        if (!r || r->type == 0 || !planeOf(r, p.plane).data) return false;
    return true;
}

} // namespace

void vImage_MakeLearnDiff(const vImageMakeLearnDiffParamRec& p) {
    if (!planarComplete(p)) return;
    Rect inL{}, inT{};
    if (!LearnDiffOverlap(planeBounds(p.learned), planeBounds(p.target), p.baseOffset, p.matchingOffset, &inL,
                          &inT))
        return;
    const int height = inL.bottom - inL.top, half = height / 2;
    const int first = p.part == kMakeLearnUpperHalf ? 0 : half;
    const int last = p.part == kMakeLearnUpperHalf ? half : height;
    const int cols = inL.right - inL.left;
    const int c = p.plane - Iutil_SelectR;
    const bool floats = p.learned->type == Iutil_PlanerF;
    const UInt64 n = p.learnCount;
    const std::vector<UInt8> means = floats ? std::vector<UInt8>{} : meanTable(n, true);
    for (int y = first; y < last; ++y) {
        const int lv = inL.top + y, tv = inT.top + y;
        UInt8* cnt = planeRow<UInt8>(p.counter, p.plane, lv, inL.left);
        if (floats) {
            float* l = planeRow<float>(p.learned, p.plane, lv, inL.left);
            float* t = planeRow<float>(p.target, p.plane, tv, inT.left);
            float* d = planeRow<float>(p.difference, p.plane, lv, inL.left);
            float* d2 = planeRow<float>(p.difference2, p.plane, lv, inL.left);
            for (int x = 0; x < cols; ++x) {
                unsigned counter = cnt[x];
                if (floatStep({l + x, t + x, d + x, d2 + x}, n, p.limit[c], float(p.weight[c]),
                              p.appliedLearnWeight, true))
                    floatCounter(d[x], d2[x], counter, p.counterResetValue, p.counterShrinkPercent, 0xFFu);
                cnt[x] = UInt8(counter);
            }
            continue;
        }
        UInt8* l = planeRow<UInt8>(p.learned, p.plane, lv, inL.left);
        UInt8* t = planeRow<UInt8>(p.target, p.plane, tv, inT.left);
        UInt8* d = planeRow<UInt8>(p.difference, p.plane, lv, inL.left);
        UInt8* d2 = planeRow<UInt8>(p.difference2, p.plane, lv, inL.left);
        for (int x = 0; x < cols; ++x) {
            ByteStep s = twoSidedStep(l[x], t[x], d[x], d2[x], means.data(), p.limit[c], p.weight[c],
                                      p.appliedLearnWeight);
            unsigned counter = cnt[x];
            counterTail(s, d[x], d2[x], counter, p.counterResetValue, p.counterShrinkPercent, 0xFFu);
            cnt[x] = UInt8(counter);
        }
    }
}

void vImage_MakeLearnDiffThreads(const vImageMakeLearnDiffParamRec& common) {
    // One thread per plane and half, started in this order: red, green, blue of the upper half,
    // then of the lower half.
    vImageMakeLearnDiffParamRec recs[6];
    std::thread threads[6];
    for (int i = 0; i < 6; ++i) {
        recs[i] = common;
        recs[i].plane = Iutil_SelectImage(Iutil_SelectR + i % 3);
        recs[i].part = i < 3 ? kMakeLearnUpperHalf : kMakeLearnLowerHalf;
        threads[i] = std::thread(vImage_MakeLearnDiff, std::cref(recs[i]));
    }
    for (std::thread& t : threads) t.join();
}

namespace {

template <typename Rec> void fillFromNode(const ULearnDiff& node, Rec& p) {
    p.baseOffset = node.matchingBaseOffset;
    p.matchingOffset = node.matchingOffset;
    p.learnCount = node.learnCount;
    for (int c = 0; c < 3; ++c) {
        p.limit[c] = node.rgbLimit[c];
        p.weight[c] = node.rgbWeight[c];
    }
    p.appliedLearnWeight = node.appliedLearnWeight;
    p.counterResetValue = node.counterResetValue;
    p.counterShrinkPercent = node.counterShrinkPercent;
}

// RGB to the compared colour space in place (forward) or back: HSL for float worlds, else HSV.
void convertSpace(GWorldPtr w, bool floatWorld, bool forward) {
    if (!w) return;
    if (floatWorld)
        ConvertGWorldRGBHSL(w, forward);
    else if (forward)
        ConvertHSVGWorldFromRGBGWorld(w);
    else
        ConvertRGBGWorldFromHSVGWorld(w);
}

} // namespace

void doCalc_LearnDiffGWorld(ULearnDiff& node) {
    const std::uint64_t start = time::microseconds();
    node.ShareMemLockImages();
    const LearnDiffGImagesRec& set = node.current;
    MakeLearnDiffParamRec p;
    p.learned = set.learned;
    p.target = set.target;
    p.difference = set.difference;
    p.difference2 = set.difference2;
    p.counter = set.counter;
    fillFromNode(node, p);
    const bool floats = node.IsFloat();
    const bool hsv = (node.learnMode & kModeHSV) != 0;
    if (hsv) {
        convertSpace(p.learned, floats, true);
        convertSpace(p.target, floats, true);
    }
    MakeLearnDiffWithRule(
        chooseLearnDiffRule(node.learnMode, node.learnCount, node.learnStartCount, node.addLearnCount), p);
    // The target keeps the difference values the rule wrote; only the mean goes back.
    if (hsv) convertSpace(p.learned, floats, false);
    node.ShareMemUnlockImages();
    node.learnTime = UInt32(time::microseconds() - start);
}

void doCalc_LearnDiffvImage(ULearnDiff& node) {
    const std::uint64_t start = time::microseconds();
    LearnDiffvImagesRec& v = node.current.v;
    vImageMakeLearnDiffParamRec p;
    p.learnMode = node.learnMode;
    p.learned = &v.learned;
    p.target = &v.target;
    p.difference = &v.difference;
    p.difference2 = &v.difference2;
    p.counter = &v.counter;
    fillFromNode(node, p);
    vImage_MakeLearnDiffThreads(p);
    node.learnTime = UInt32(time::microseconds() - start);
}

void registerPoolJobs() {
    tasks::setJobKernel(kMPJobLearnDiffUpdate, twoSidedBand);
}

} // namespace q7n::learndiff
