// Lead finding from intensity waveforms: the row spectra, the lead frequency and its bands, the
// body between them, and the check that runs the strips and the judgement over every side.
//
// Invariants: a waveform array holds one record per row of the image it was taken from, and rows
// are numbered 0 .. n - 1, so a row number is also its place in the array sorted by row. Every
// temporary image is a private copy freed before return; the check image is never written.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "checks/chip/ic_drawing.h"
#include "checks/chip/lead_core.h"
#include "checks/matching/buffer_copies.h"
#include "checks/matching/fills_lbp.h"
#include "checks/matching/ic_image_ops.h"
#include "imaging/numeric/fft2d.h"
#include "machine/controller_flags.h"

namespace q7n::chip {

// Allocates zeroed pixels at 4 bytes each with no padding between rows. A zero or negative size
// returns early, and a failed calloc resets the whole buffer, so width and height do not describe
// pixels that were not allocated.
OwnedVimage::OwnedVimage(long width, long height) {
    if (width <= 0 || height <= 0) return;
    b_.width = vImagePixelCount(width);
    b_.height = vImagePixelCount(height);
    b_.rowBytes = std::size_t(width) * 4;
    b_.data = std::calloc(b_.rowBytes * b_.height, 1);
    if (!b_.data) b_ = vImage_Buffer{};
}
// Frees its own pixels before taking over the other's, then clears the source so that its
// destructor does not free the same block again. The self test matters: without it, a self-move
// would free the pixels and keep a dangling pointer.
OwnedVimage& OwnedVimage::operator=(OwnedVimage&& o) noexcept {
    if (this != &o) {
        std::free(b_.data);
        b_ = o.b_;
        o.b_ = vImage_Buffer{};
    }
    return *this;
}
// Pixels are released with free, so a buffer handed to this class must come from the malloc
// family. An empty holder has a null pointer, which free ignores.
OwnedVimage::~OwnedVimage() {
    std::free(b_.data);
}

// One instance serves all callers and is built on the first call. Check_IC and Check_LeadArray
// overwrite its settings at the start of each run, so its state is that of the latest run.
LeadCore& sharedLeadCore() {
    static LeadCore core;
    return core;
}

// Highest frequency first, so the rows without one (hz 0) end up last and loops can stop at the
// first zero. Rows ascend within a frequency, which variance and the block search in FindLead need
// to measure row steps.
void sortWaveResult_hz(std::span<WaveResult> wave) {
    std::stable_sort(wave.begin(), wave.end(), [](const WaveResult& a, const WaveResult& b) {
        return a.hz != b.hz ? a.hz > b.hz : a.row < b.row;
    });
}
// Highest block number first with unassigned rows (block 0) at the end, and rows ascending inside
// each block. FindLead takes its bands off the front in this order.
void sortWaveResult_block(std::span<WaveResult> wave) {
    std::stable_sort(wave.begin(), wave.end(), [](const WaveResult& a, const WaveResult& b) {
        return a.block != b.block ? a.block > b.block : a.row < b.row;
    });
}
// Restores the place-equals-row-number order, after which wave[r] is the record of row r.
void sortWaveResult_Index(std::span<WaveResult> wave) {
    std::stable_sort(wave.begin(), wave.end(),
                     [](const WaveResult& a, const WaveResult& b) { return a.row < b.row; });
}

namespace {

// Counts the shifts until the value is gone: 640 gives 9, so GetLeadXY works with 512 samples.
// Zero gives -1, and the caller rules that out by its width test.
long wf_log2Floor(unsigned long v) {
    long k = -1;
    while (v) {
        v >>= 1;
        ++k;
    }
    return k;
}

} // namespace

// Gives each image row one record with its mean brightness and its strongest spectral bin. hz is
// the number of periods across the row and norm the power of that bin; both stay 0 for a black row
// or one too narrow to transform.
std::vector<WaveResult> LeadCore::GetLeadXY(const vImage_Buffer* image) const {
    std::vector<WaveResult> out;
    if (!image || !image->data) return out;
    const long width = long(image->width), height = long(image->height);
    out.resize(std::size_t(height));
    // All records are filled in before any early exit, so even an image without columns returns
    // one record per row.
    for (long y = 0; y < height; ++y) out[std::size_t(y)] = WaveResult{SInt32(y), 0, 0, 0, 0.0f, 0.0f};
    if (width < 1) return out;
    const long log2n = wf_log2Floor(static_cast<unsigned long>(width));
    const long n = 1L << log2n;
    // Slot j takes the last column that falls into it.
    std::vector<long> source(static_cast<std::size_t>(n), 0);
    // Since n is at most the width, no slot is skipped. With width 640 and n 512, columns 0 and 1
    // both map to slot 0, which keeps column 1; column 2 goes to slot 1 and column 3 to slot 2.
    for (long x = 0; x < width; ++x) source[std::size_t(x * n / width)] = x;
    const int channel = targetColor;
    const float channels = channel == 0 ? 3.0f : 1.0f;
    // The N real samples travel as N/2 complex ones (even samples real, odd imaginary) through a
    // transform of half the size, and the spectrum of the real row is unfolded from it: the same
    // bins as a full complex transform with zero imaginary parts, at half the work.
    FFTSetup setup = n >= 4 ? vDSP_create_fftsetup(log2n, 0) : nullptr;
    // The setup is made for n points although the transform runs on m, because the unfolding below
    // needs the sine and cosine steps of the full length. Below 4 samples there is no setup and
    // the rows get only their lightness.
    const long m = n / 2;
    std::vector<float> re(static_cast<std::size_t>(std::max(m, 1L))),
        im(static_cast<std::size_t>(std::max(m, 1L))), samples(static_cast<std::size_t>(width));
    for (long y = 0; y < height; ++y) {
        const auto* row = static_cast<const UInt8*>(image->data) + std::size_t(y) * image->rowBytes;
        float rowSum = 0;
        for (long x = 0; x < width; ++x) {
            const UInt8* p = row + 4 * x;
            // Byte 0 of a pixel is left out. Channel 0 adds up the three colour bytes, which is
            // why the lightness divisor then counts three channels.
            const float s = channel >= 1 && channel <= 3 ? float(p[channel]) : float(p[1] + p[2] + p[3]);
            samples[std::size_t(x)] = s;
            rowSum += s;
        }
        WaveResult& w = out[std::size_t(y)];
        // Mean brightness as a fraction below 1, taken over all columns and not just the sampled
        // ones: a row of 255s gives 255 / 256, about 0.996.
        w.lightness = rowSum / 256.0f / (channels * float(width));
        if (!setup) continue;
        // A row whose width is a power of two takes every sample in place.
        const bool whole = n == width;
        // The divisor must be the sum of exactly the samples that enter the transform. They then
        // add up to 1, so the power of a bin depends on contrast and not on exposure, and dim and
        // bright rows can be compared.
        float total = whole ? rowSum : 0.0f;
        if (!whole)
            for (long j = 0; j < n; ++j) total += samples[std::size_t(source[std::size_t(j)])];
        // A black row has no spectrum to speak of.
        if (total <= 0) continue;
        const float scale = 1.0f / total;
        if (whole) {
            for (long j = 0; j < m; ++j) {
                re[std::size_t(j)] = samples[std::size_t(2 * j)] * scale;
                im[std::size_t(j)] = samples[std::size_t(2 * j + 1)] * scale;
            }
        } else {
            for (long j = 0; j < m; ++j) {
                re[std::size_t(j)] = samples[std::size_t(source[std::size_t(2 * j)])] * scale;
                im[std::size_t(j)] = samples[std::size_t(source[std::size_t(2 * j + 1)])] * scale;
            }
        }
        DSPSplitComplex c{re.data(), im.data()};
        vDSP_fft_zip(setup, &c, 1, log2n - 1, kFFTDirection_Forward);
        float best = 0;
        int bin = 0;
        // Bin 0 is only the row's mean and would beat the others, so the search starts at 1. That
        // also keeps the mirrored index m - k inside the arrays.
        for (long k = 1; k < m; ++k) {
            const float a = re[std::size_t(k)], b = im[std::size_t(k)];
            const float cr = re[std::size_t(m - k)], d = im[std::size_t(m - k)];
            // Splits the packed result by symmetry: er and ei belong to the even samples, orr and
            // oi to the odd ones. The odd part is then turned by the angle of bin k and added,
            // which gives bin k of the full row.
            const float er = 0.5f * (a + cr), ei = 0.5f * (b - d);
            const float orr = 0.5f * (b + d), oi = -0.5f * (a - cr);
            const float cs = setup->cosTable[std::size_t(k)], sn = setup->sinTable[std::size_t(k)];
            const float xr = er + cs * orr + sn * oi, xi = ei + cs * oi - sn * orr;
            const float power = xr * xr + xi * xi;
            // The strict comparison keeps the lower bin when two have equal power.
            if (power > best) {
                best = power;
                bin = int(k);
            }
        }
        w.hz = bin;
        w.norm = best;
    }
    if (setup) vDSP_destroy_fftsetup(setup);
    return out;
}

// Picks one frequency for the whole wave and changes the wave doing so: it is re-sorted, and rows
// one bin beside the winner are moved onto it. byCount goes both ways: nonzero on entry ranks by
// number of rows, zero or null by mean norm, and on return it holds the row count of the winner.
int LeadCore::GetBestHz(std::span<WaveResult> wave, int* byCount, float* MaxNorm) const {
    sortWaveResult_hz(wave);
    // The rule is read before anything is written to byCount, since the same variable carries the
    // result.
    const bool rule = byCount && *byCount != 0;
    if (wave.empty()) {
        if (byCount) *byCount = 0;
        if (MaxNorm) *MaxNorm = 0;
        return 0;
    }
    int bestHz = 0, bestCount = 0;
    float bestMean = 0;
    // Walks over runs of equal frequency, which the sort has made contiguous, and ends at the
    // first row without a frequency.
    for (std::size_t i = 0; i < wave.size() && wave[i].hz != 0;) {
        std::size_t j = i;
        double sum = 0;
        while (j < wave.size() && wave[j].hz == wave[i].hz) sum += wave[j++].norm;
        const int count = int(j - i);
        const float mean = float(sum / double(count));
        const int hz = wave[i].hz;
        // The count rule accepts 2 periods and more, the mean rule only 3 and more. This is why
        // FindLead tests the result again after switching to the count rule.
        if (rule ? (count > bestCount && hz >= 2) : (mean > bestMean && hz >= 3)) {
            bestHz = hz;
            bestCount = count;
            bestMean = mean;
        }
        i = j;
    }
    // A peak between two bins scatters its rows over both. With 10 rows at 19, 40 at 20 and 8 at
    // 21, the count rule picks 20 and folds the others in, making 58.
    bool changed = false;
    if (bestHz != 0)
        for (WaveResult& w : wave)
            if (std::abs(w.hz - bestHz) == 1) {
                w.hz = bestHz;
                changed = true;
            }
    // Folding changes counts and means, so the choice is made again under the same rule. Each fold
    // removes at least one distinct frequency, so the recursion ends.
    if (changed) {
        int count = rule ? 1 : 0;
        float norm = 0;
        const int hz = GetBestHz(wave, &count, &norm);
        if (norm != 0) {
            if (byCount) *byCount = count;
            if (MaxNorm) *MaxNorm = norm;
            return hz;
        }
    }
    if (MaxNorm) *MaxNorm = bestMean;
    // Without a winner the count is set to 0, because counting hz 0 would report the rows that
    // have no frequency.
    if (byCount)
        *byCount = bestHz == 0 ? 0 : int(std::count_if(wave.begin(), wave.end(), [&](const WaveResult& w) {
            return w.hz == bestHz;
        }));
    return bestHz;
}

// The runner-up comes from a copy in which the winner's rows are blanked. Neighbours folded in
// during the second search change only that copy, so the wave still holds them unmerged for the
// caller.
int LeadCore::GetBestHz2(std::span<WaveResult> wave, int* byCount, float* MaxNorm, int* byCount2,
                         float* MaxNorm2, int* MaxHz2) const {
    const int best = GetBestHz(wave, byCount, MaxNorm);
    std::vector<WaveResult> copy(wave.begin(), wave.end());
    for (WaveResult& w : copy)
        if (w.hz == best) {
            w.hz = 0;
            w.norm = 0;
        }
    const int second = GetBestHz(copy, byCount2, MaxNorm2);
    if (MaxHz2) *MaxHz2 = second;
    return best;
}

int fundamentalBelow(std::span<const WaveResult> wave, int best, int bestCount, int highest) {
    // An odd harmonic lies between two lower frequencies; the one more rows carry wins.
    int chosen = 0, chosenCount = 0;
    for (int k = 2; k <= highest; ++k)
        for (int f = (best - 1) / k; f <= (best + 1) / k; ++f) {
            if (f < 3 || std::abs(k * f - best) > 1) continue;
            const auto count = int(std::count_if(wave.begin(), wave.end(), [&](const WaveResult& w) {
                return w.hz != 0 && std::abs(w.hz - f) <= 1;
            }));
            if (count > chosenCount) {
                chosen = f;
                chosenCount = count;
            }
        }
    return chosenCount > bestCount ? chosen : 0;
}

// Returns the norm lying the given share of the way from the weakest to the strongest row at
// maxHz: norms from 0.10 to 0.60 at 0.2 give 0.20. If no row has that frequency, the huge start
// value dominates, and FindLead limits it with its own cap.
float LeadCore::getWeak(std::span<const WaveResult> wave, int maxHz, float percent) const {
    float lo = 123456792.0f, hi = 0;
    for (const WaveResult& w : wave)
        if (w.hz == maxHz) {
            lo = std::min(lo, w.norm);
            hi = std::max(hi, w.norm);
        }
    return lo + (hi - lo) * percent;
}

// Mean row step within the first frequency group, less 1, so unbroken rows give 0 and every second
// row gives 1. It needs the wave sorted by frequency.
float LeadCore::variance(std::span<const WaveResult> wave) const {
    if (wave.size() < 2 || wave[0].hz != wave[1].hz) return 0;
    const long half = long(wave.size()) / 2;
    double sum = 0;
    long steps = 0;
    for (std::size_t i = 0; i + 1 < wave.size() && wave[i + 1].hz == wave[0].hz; ++i) {
        const long step = long(wave[i + 1].row) - long(wave[i].row);
        // A step of half the wave or more is the jump from one side of the chip to the other, not
        // scatter. In a wave of 400, rows 10, 11, 300, 301 have steps 1, 289 and 1; the 289 is
        // left out and the result is 0.
        if (step < half) {
            sum += double(step);
            ++steps;
        }
    }
    return steps == 0 ? 0.0f : float(sum / double(steps) - 1.0);
}

// Returns 1 for every band, which is the value FindLead requires before it writes a rectangle.
int LeadCore::recheckHz(std::span<const WaveResult>, int, int) const {
    return 1;
}

void LeadCore::debugWaveResultView(std::span<const WaveResult>, int, int, int) const {}

// Groups the rows that have a frequency by row number, as one-dimensional k-means with up to seven
// slots seeded from the block numbers. Stretched slots are then dissolved and close ones joined.
// It returns the number of slots left, or 0 if 25 rounds did not settle, and writes only the areas
// of surviving slots, so the caller must clear the array first.
int LeadCore::clustering(std::span<WaveResult> wave, int union_level, std::array<LeadArea, 7>& areas) const {
    constexpr int K = 7;
    const std::size_t n = wave.size();
    for (std::size_t i = 0; i < n; ++i) {
        WaveResult& w = wave[i];
        // Block numbers start at 1, so block 1 seeds slot 0 and block 8 shares that slot again.
        // Rows without a frequency get -1 and take no part.
        w.cluster = w.hz == 0 ? -1 : (w.block != 0 ? (w.block - 1) % K : int(i % K));
        if (w.cluster < 0 && w.hz != 0) w.cluster += K;
    }
    std::array<double, K> previous{};
    bool converged = false;
    for (int iteration = 0; iteration < 25 && !converged; ++iteration) {
        std::array<double, K> sums{};
        std::array<long, K> counts{};
        for (const WaveResult& w : wave)
            if (w.cluster >= 0) {
                sums[std::size_t(w.cluster)] += w.row;
                ++counts[std::size_t(w.cluster)];
            }
        bool update = false;
        for (int k = 0; k < K; ++k) {
            // Settling is judged by the row sums: once they repeat those of the last round, up to
            // the first empty slot, the assignment is taken as final.
            if (sums[std::size_t(k)] != previous[std::size_t(k)]) {
                update = true;
                break;
            }
            if (counts[std::size_t(k)] == 0 || k == K - 1) {
                converged = true;
                break;
            }
        }
        if (!update) break;
        previous = sums;
        // An empty slot has no centroid and attracts nobody.
        std::array<double, K> centroid{};
        for (int k = 0; k < K; ++k)
            if (counts[std::size_t(k)] > 0)
                centroid[std::size_t(k)] = sums[std::size_t(k)] / double(counts[std::size_t(k)]);
        for (WaveResult& w : wave) {
            if (w.cluster < 0) continue;
            double nearest = 123456792.0;
            int slot = w.cluster;
            for (int k = 0; k < K; ++k) {
                if (counts[std::size_t(k)] == 0) continue;
                const double d = std::abs(double(w.row) - centroid[std::size_t(k)]);
                if (d < nearest) {
                    nearest = d;
                    slot = k;
                }
            }
            w.cluster = slot;
        }
    }
    if (!converged) return 0;

    std::array<long, K> count{};
    std::array<double, K> gapSum{};
    std::array<int, K> first{}, last{}, lastRow{};
    std::array<bool, K> seen{};
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const int s = wave[i].cluster;
        if (s < 0) continue;
        const auto k = std::size_t(s);
        if (!seen[k]) {
            seen[k] = true;
            first[k] = wave[i].row;
        } else {
            gapSum[k] += double(wave[i].row - lastRow[k]);
        }
        lastRow[k] = wave[i].row;
        last[k] = wave[i].row;
        ++count[k];
    }
    auto dissolve = [&](int s) {
        for (WaveResult& w : wave)
            if (w.cluster == s) w.cluster = -1;
        count[std::size_t(s)] = 0;
        first[std::size_t(s)] = last[std::size_t(s)] = 0;
    };
    for (int k = 0; k < K; ++k) {
        const auto s = std::size_t(k);
        if (count[s] == 0) continue;
        // Dissolves a slot whose rows lie too far apart for their number. Ten rows spread over 90
        // have a gap sum of 90, so 9 per row against a limit of 5, and go; ten neighbouring rows
        // give 0.9 and stay.
        if (gapSum[s] / double(count[s]) > double(count[s] / 2)) dissolve(k);
    }
    // Union of a slot with one that ends just before it.
    int kStart = 0;
    for (bool again = true; again;) {
        again = false;
        for (int k = kStart; k < K && !again; ++k) {
            const auto sk = std::size_t(k);
            if (count[sk] == 0) continue;
            for (int l = 0; l < K; ++l) {
                const auto sl = std::size_t(l);
                if (l == k || count[sl] == 0) continue;
                const int c = last[sl];
                // Only a slot that ends strictly before this one begins, and by less than
                // union_level rows, is joined. With a first row of 50 and a level of 12, a slot
                // ending at row 39 to 49 is taken and one ending at 38 is not.
                if (std::max(0, first[sk] - union_level) < c && c < first[sk]) {
                    for (WaveResult& w : wave)
                        if (w.cluster == l) w.cluster = k;
                    first[sk] = std::min(first[sk], first[sl]);
                    last[sk] = std::max(last[sk], last[sl]);
                    count[sk] += count[sl];
                    count[sl] = 0;
                    first[sl] = last[sl] = 0;
                    // The scan restarts after each union because the slot now begins earlier and
                    // may reach another one. Each union empties a slot, so this ends.
                    again = true;
                    kStart = 1;
                    break;
                }
            }
        }
    }
    int surviving = 0;
    for (int k = 0; k < K; ++k) {
        const auto s = std::size_t(k);
        if (count[s] == 0) continue;
        areas[s] = LeadArea{first[s], last[s]};
        ++surviving;
    }
    // Rows outside the surviving slots lose their frequency, so they do not count in the next norm
    // statistics or clustering pass of FindLead.
    for (WaveResult& w : wave)
        if (w.cluster < 0) w.hz = 0;
    return surviving;
}

std::optional<plist::Array> LeadCore::FindLead(const vImage_Buffer* image, const vImage_Buffer*,
                                               std::span<WaveResult> wave, int direction) const {
    const int n = int(wave.size());
    if (!image || n == 0) return std::nullopt;
    // 1. Best and second best frequency.
    int count1 = 0, count2 = 0, hz2 = 0;
    float norm1 = 0, norm2 = 0;
    int H = GetBestHz2(wave, &count1, &norm1, &count2, &norm2, &hz2);
    if (H <= 2) {
        count1 = count2 = 1;
        H = GetBestHz2(wave, &count1, &norm1, &count2, &norm2, &hz2);
        if (H < 3) return std::nullopt;
    }
    const int best = H;
    // 2. A strong second frequency: its harmonic is ignored, an unrelated one makes the search fail.
    const double along = direction == 0 ? double(image->width) : double(image->height);
    auto takeSecond = [&] {
        H = hz2;
        for (WaveResult& w : wave)
            if (std::abs(w.hz - hz2) == 1) w.hz = hz2;
    };
    if (norm2 != 0 && norm1 > 0 && hz2 >= 3 && norm2 / norm1 > 0.5f) {
        const float share = count1 > 0 && count2 > 0
                                ? std::min(float(count1) / float(count2), float(count2) / float(count1))
                                : 0.0f;
        if (norm2 / norm1 > 0.7f && share > 0.7f) {
            // A best frequency that is a harmonic of the lead frequency is no unrelated one.
            if (std::abs(hz2 - 2 * H) <= 1)
                count2 = 0;
            else if (fundamentalBelow(wave, H, count1, 3) == 0)
                return std::nullopt;
        }
        if (count2 > count1 && along / double(hz2) >= 6.0) takeSecond();
    }
    // Where each lead shows two edges (a dark toe fillet inside a bright pad) a few rows ring at
    // twice the lead frequency more strongly than the feet and knees ring at it; the band of those
    // rows alone would put the body's edge across the leads.
    if (const int f = H == best ? fundamentalBelow(wave, H, count1, 3) : 0;
        f != 0 && along / double(f) >= 6.0) {
        hz2 = f;
        takeSecond();
    }
    // Rows across the toes, whose dark fillet between two bright pad edges averages near the mask's
    // grey, may ring at three times the lead frequency instead; they are lead rows of the band as
    // much as the knees' rows are.
    if (H != best && std::abs(best - 3 * H) <= 1)
        for (WaveResult& w : wave)
            if (std::abs(w.hz - best) <= 1) w.hz = H;
    // 3. Only strong rows of the lead frequency stay.
    // The cut lies a fifth of the way from the weakest to the strongest row at H, but never above a
    // fifth of the strongest: when every row at H is a lead row, their norms differ by noise only,
    // and a cut inside that spread would drop lead rows at random and shorten the bands.
    float strongest = 0;
    for (const WaveResult& w : wave)
        if (w.hz == H) strongest = std::max(strongest, w.norm);
    const float weak = std::min(getWeak(wave, H, 0.2f), 0.2f * strongest);
    for (WaveResult& w : wave) {
        w.block = 0;
        if (w.hz != H || w.norm < weak) w.hz = 0;
    }
    // 4. Scattered rows are no lead row.
    sortWaveResult_hz(wave);
    if (variance(wave) > 5.0f) return std::nullopt;
    // 5. Blocks of neighbouring rows.
    const int step = std::max(4, n / 100);
    int blockNo = 1, walked = 0;
    for (int i = 0; i < n - 1 && wave[std::size_t(i)].hz != 0; ++i) {
        wave[std::size_t(i)].block = wave[std::size_t(i)].cluster = blockNo;
        ++walked;
        if (wave[std::size_t(i) + 1].row - wave[std::size_t(i)].row > step) ++blockNo;
    }
    if (blockNo > 8 || walked * 100 < 3 * n) return std::nullopt;
    // 6. Clusters, weak rows of the small ones dropped while there are too many.
    sortWaveResult_block(wave);
    std::array<LeadArea, 7> areas{};
    int unionLevel = 12;
    int clusters = clustering(wave, unionLevel, areas);
    while (clusters >= 3) {
        std::vector<float> norms;
        for (const WaveResult& w : wave)
            if (w.hz != 0) norms.push_back(w.norm);
        std::sort(norms.begin(), norms.end());
        const float p = norms.empty() ? 0.0f : norms[norms.size() / 8];
        std::array<int, 7> members{};
        for (const WaveResult& w : wave)
            if (w.cluster >= 0 && w.hz != 0) ++members[std::size_t(w.cluster)];
        std::array<int, 7> rank{0, 1, 2, 3, 4, 5, 6};
        std::stable_sort(rank.begin(), rank.end(),
                         [&](int a, int b) { return members[std::size_t(a)] > members[std::size_t(b)]; });
        for (WaveResult& w : wave)
            if (w.cluster != rank[0] && w.cluster != rank[1] && w.norm < p) w.hz = 0;
        unionLevel += 4;
        if (unionLevel > n / 8) break;
        areas = {};
        clusters = clustering(wave, unionLevel, areas);
    }
    // 7. Bands over the cluster extents.
    for (WaveResult& w : wave) w.block = 0;
    sortWaveResult_Index(wave);
    int band = 1;
    for (const LeadArea& a : areas) {
        if (a.y - a.x < 3) continue;
        bool marked = false;
        for (int r = std::max(0, a.x); r <= std::min(n - 1, a.y); ++r) {
            wave[std::size_t(r)].hz = H;
            wave[std::size_t(r)].block = band;
            marked = true;
        }
        if (marked) ++band;
    }
    const int bands = band - 1;
    sortWaveResult_block(wave);
    if (bands > 2 || bands == 0) return std::nullopt;
    // 9. One rectangle per band, highest number first.
    plist::Array out;
    while (!wave.empty() && wave[0].block != 0) {
        const int b = wave[0].block;
        const int r1 = wave[0].row;
        int r2 = r1;
        bool broken = false;
        for (std::size_t i = 0; i < wave.size() && wave[i].block == b; ++i) {
            if (wave[i].hz == 0) {
                broken = true;
                break;
            }
            r2 = wave[i].row;
        }
        if (!broken) {
            // Rows r1 to r2 inclusive: the rectangle ends after r2, so that the band's last lead row
            // is not left to the body (which would cut every lead of the band's far side short).
            Rect r = direction == 0 ? Rect{SInt16(r1), 0, SInt16(r2 + 1), SInt16(image->width)}
                                    : Rect{0, SInt16(r1), SInt16(image->height), SInt16(r2 + 1)};
            if (recheckHz(wave, r1, r2) == 1) {
                plist::Dict d;
                d[ickey::kBandRect] = rectsAsData(std::span<const Rect>(&r, 1));
                d[ickey::kMaxHz] = H;
                out.push_back(std::move(d));
            }
        }
        for (WaveResult& w : wave)
            if (w.block == b) w.block = 0;
        sortWaveResult_block(wave);
    }
    return out;
}

// Labels each connected white area by flood fill and returns the bounding rectangle of the one
// with the most pixels. Of equal areas the first in reading order wins, and an image without white
// gives an empty rectangle.
Rect LeadCore::GetBodyRect(const vImage_Buffer* bw) const {
    Rect best{0, 0, 0, 0};
    if (!bw || !bw->data || bw->width == 0 || bw->height == 0) return best;
    const long w = long(bw->width), h = long(bw->height);
    std::vector<UInt16> labels(std::size_t(w * h), 0);
    long bestCount = 0;
    UInt16 label = 0;
    for (long y = 0; y < h; ++y) {
        const auto* row = static_cast<const UInt8*>(bw->data) + std::size_t(y) * bw->rowBytes;
        for (long x = 0; x < w; ++x) {
            if (row[4 * x + 1] != 255 || labels[std::size_t(y * w + x)] != 0) continue;
            // Label 0 marks unvisited pixels, so 65535 areas can be told apart. Beyond that the
            // largest found so far is returned, since a wrapped label would look unvisited.
            if (label == 0xFFFF) return best;
            ++label;
            long count = 0;
            const Rect r = vImageFill(bw, labels.data(), label, int(x), int(y), 255, 0, false, &count);
            if (count > bestCount) {
                bestCount = count;
                best = r;
            }
        }
    }
    return best;
}

// Loads the settings for one run and turns percentages into fractions, so 85 becomes 0.85;
// gapBypassLevel is taken over unscaled. It must run before GetLeadXY, which reads targetColor,
// set here to the sum of the three colours.
void LeadCore::setCheckState(const IC_Check_Param& p) {
    myLeadNGLevel = float(p.LeadNGLevel) / 100.0f;
    rejectOutLeadLevel = float(p.LeadRejectOutLevel) / 100.0f;
    rejectPatternLevel = float(p.LeadRejectPatternLevel) / 100.0f;
    LeadBodySideShrink = float(p.LeadBodySideShrink) / 100.0f;
    gapAllowLevel = float(p.GapAllowLevel) / 100.0f;
    gapBypassLevel = p.GapBypassLevel;
    gapBothEnds = p.gapBothEnds;
    gapLeftP = float(p.gapLeftP) / 100.0f;
    gapRightP = float(p.gapRightP) / 100.0f;
    isRGBlight = gMMCBIs198_RGB ? 1 : 0;
    targetColor = 0;
}

namespace {

OwnedVimage wf_copy(const vImage_Buffer* image) {
    vImage_Buffer b{};
    if (!copyVimage(image, &b)) return OwnedVimage();
    return OwnedVimage(b);
}

// Clips the rectangle to the image, so one that reaches outside or is empty paints only what fits.
// Right and bottom are exclusive, and byte 0 is set to 255 whatever the value.
void wf_fill(const vImage_Buffer* b, Rect r, UInt8 value) {
    const long top = std::max<long>(0, r.top), left = std::max<long>(0, r.left);
    const long bottom = std::min<long>(long(b->height), r.bottom),
               right = std::min<long>(long(b->width), r.right);
    for (long y = top; y < bottom; ++y) {
        auto* row = static_cast<UInt8*>(b->data) + std::size_t(y) * b->rowBytes;
        for (long x = left; x < right; ++x) {
            row[4 * x] = 255;
            row[4 * x + 1] = row[4 * x + 2] = row[4 * x + 3] = value;
        }
    }
}

// Removes what lives only during the run; notes each item's lead length.
void wf_finishSide(plist::Dict& side, const vImage_Buffer* image, const IC_Check_Param& param,
                   std::array<int, 4>& lengths) {
    side.erase(ickey::kGaps);
    side.erase(ickey::kLeads);
    side.erase(ickey::kLeadsLightness);
    const plist::Value sideValue(side);
    // A side without an item number gets -1, which keeps it out of the count comparison and the
    // length table below.
    const long item = dictInteger(sideValue, ickey::kItem, -1);
    side[ickey::kVimSize] = sizeValue(int(image->width), int(image->height));
    if (item >= 0 && item < 4)
        side[ickey::kNumofLeadResult] = dictInteger(sideValue, ickey::kNum) - param.numofLead[item];
    side[ickey::kObjAngle] = int(param.objAngle);
    auto it = side.find(ickey::kLeadFrames);
    if (it == side.end() || !it->second.array()) return;
    for (plist::Value& lead : *it->second.array()) {
        plist::Dict* d = lead.dict();
        if (!d) continue;
        d->erase(ickey::kLeadImage);
        d->erase(ickey::kLeadWaves);
        const plist::Value* r = lead.find(ickey::kLeadRect);
        const plist::Geometry* g = r ? r->geometry() : nullptr;
        // Leads of items 0 and 1 lie across the image and are measured by width, those of 2 and 3
        // by height. Each lead overwrites the entry, so the last one with a rectangle gives the
        // side's length.
        if (g && item >= 0 && item < 4) lengths[std::size_t(item)] = int(item >= 2 ? g->height : g->width);
    }
}

// The smaller length as a percentage of the larger, in either order: 45 and 50 give 90. A side
// with no measured lead has length 0, and the balance is then 0.
SInt16 wf_balance(int a, int b) {
    if (a == 0 || b == 0) return 0;
    const double ratio = std::min(double(a) / double(b), double(b) / double(a));
    return SInt16(std::lround(100.0 * ratio));
}

} // namespace

// Finds the lead bands, takes the largest area between them as the body, and then judges the
// strips between body and image border. The caller's image is only read; results go to the
// returned archive and into param. Without a value returned, the balances and bodyRect in param
// are zero, unless the arguments were null or the image had no data.
std::optional<std::vector<std::uint8_t>> LeadCore::Check_IC(const vImage_Buffer* image,
                                                            IC_Check_Param* param) {
    if (!image || !image->data || !param) return std::nullopt;
    // 1. State from the record; results cleared.
    setCheckState(*param);
    param->leadBalanceLR = 0;
    param->leadBalanceTB = 0;
    param->bodyRect = Rect{0, 0, 0, 0};
    // 2. The judgement copy and the mask canvas.
    OwnedVimage judged = wf_copy(image);
    // The copy only supplies a canvas of the right size; its pixels are painted over before the
    // body search.
    OwnedVimage canvas = wf_copy(image);
    if (judged.empty() || canvas.empty()) return std::nullopt;
    // 3. Body traps masked out of the searched image.
    OwnedVimage masked;
    vImage_Buffer maskedBuffer{};
    const std::optional<plist::Array> maskRects = makePathDeMask(icParamObject(*param), image, &maskedBuffer);
    if (maskRects) masked = OwnedVimage(maskedBuffer);
    const vImage_Buffer* searched = maskRects && !masked.empty() ? masked.get() : image;
    // 4. Bands of both directions.
    std::optional<plist::Array> bands0, bands1;
    // Type 3 searches the upright rows, type 2 the turned ones and type 1 both. With another type
    // no band is found and the check ends without a result.
    const int type = param->IC_DetectType;
    if (type == 1 || type == 3) {
        std::vector<WaveResult> wave = GetLeadXY(searched);
        bands0 = FindLead(image, searched, wave, 0);
    }
    if (type == 1 || type == 2) {
        vImage_Buffer turned{};
        // Leads that lie across the image form their pattern along its columns. Turning a copy
        // lets the same row search handle them.
        if (vImageRotate90(searched, &turned, 0) == 0 && turned.data) {
            OwnedVimage owned(turned);
            std::vector<WaveResult> wave = GetLeadXY(owned.get());
            bands1 = FindLead(image, owned.get(), wave, 1);
        }
    }
    // 5. Bands black on a white canvas.
    wf_fill(canvas.get(), Rect{0, 0, SInt16(image->height), SInt16(image->width)}, 255);
    int H0 = 0, H1 = 0;
    for (const auto* bands : {&bands0, &bands1}) {
        if (!*bands) continue;
        for (const plist::Value& b : **bands) {
            for (const Rect& r : rectsFromData(b.find(ickey::kBandRect))) wf_fill(canvas.get(), r, 0);
            (bands == &bands0 ? H0 : H1) = int(dictInteger(b, ickey::kMaxHz));
        }
    }
    // 6. The body is the largest free area.
    if (H0 == 0 && H1 == 0) return std::nullopt;
    const Rect B = GetBodyRect(canvas.get());
    const auto W = SInt16(image->width), Hh = SInt16(image->height);
    // 7. The side strips.
    plist::Array sides;
    // Each strip runs from the image border to the body, limited to the body's extent so that the
    // corners stay out. With a body from column 60 to 300 in an image 360 wide, the strips are
    // columns 0 to 60 and 300 to 360.
    if (H1 != 0) {
        GetLeadRect(searched, Rect{B.top, 0, B.bottom, B.left}, 1, sides, 0);
        GetLeadRect(searched, Rect{B.top, B.right, B.bottom, W}, 1, sides, 1);
    }
    if (H0 != 0) {
        GetLeadRect(searched, Rect{0, B.left, B.top, B.right}, 0, sides, 2);
        GetLeadRect(searched, Rect{B.bottom, B.left, Hh, B.right}, 0, sides, 3);
    }
    // 8. Lead colours on the lead image, gaps on the judgement copy.
    OwnedVimage leadImage;
    {
        vImage_Buffer b{};
        getVimForLead(param, &b);
        if (b.data) leadImage = OwnedVimage(b);
    }
    for (plist::Value& s : sides) {
        plist::Dict* side = s.dict();
        if (!side) continue;
        // If no separate lead image was supplied, the colours are judged on the judgement copy as
        // well.
        checkLead(leadImage.empty() ? judged.get() : leadImage.get(), *side, param);
        if (maskRects) rejectGap(judged.get(), *side, *maskRects);
        checkGap(judged.get(), *side);
    }
    // 9. The body, shrunk.
    param->bodyRect = Rect{SInt16(B.top + 5), SInt16(B.left + 5), SInt16(B.bottom - 5), SInt16(B.right - 5)};
    // 10-11. Archive keys and the balances.
    std::array<int, 4> lengths{};
    // Runs after all judging, because it erases the gap and lead entries, and before archiving, so
    // that they are not stored. A side that was not found leaves its length at 0.
    for (plist::Value& s : sides)
        if (plist::Dict* side = s.dict()) wf_finishSide(*side, image, *param, lengths);
    param->leadBalanceLR = wf_balance(lengths[0], lengths[1]);
    param->leadBalanceTB = wf_balance(lengths[2], lengths[3]);
    // 12.
    return archiveICResult(sides);
}

// Judges an image that is one strip of leads, so there is no band or body search and the whole
// image goes to GetLeadRect with item number -1. Unlike Check_IC it writes to the caller's image,
// which receives the drawn result.
std::optional<std::vector<std::uint8_t>> LeadCore::Check_LeadArray(vImage_Buffer* image,
                                                                   IC_Check_Param* param) {
    if (!image || !image->data || !param) return std::nullopt;
    setCheckState(*param);
    OwnedVimage copy = wf_copy(image);
    if (copy.empty()) return std::nullopt;
    // The longer side decides the direction; a square image counts as upright.
    const int direction = image->height >= image->width ? 1 : 0;
    plist::Array sides;
    GetLeadRect(copy.get(), Rect{0, 0, SInt16(image->height), SInt16(image->width)}, direction, sides, -1);
    for (plist::Value& s : sides) {
        plist::Dict* side = s.dict();
        if (!side) continue;
        checkLead(copy.get(), *side, param);
        checkGap(copy.get(), *side);
        side->insert_or_assign(ickey::kVimSize, sizeValue(int(image->width), int(image->height)));
        // The judged strip shows its leads, probes and NG marks where they were found.
        drawLeadGapResult(copy.get(), *side, nullptr);
        // The working entries are still present while the result is drawn and are removed only
        // afterwards, before the sides are archived.
        side->erase(ickey::kGaps);
        side->erase(ickey::kLeads);
        side->erase(ickey::kLeadsLightness);
        auto it = side->find(ickey::kLeadFrames);
        if (it != side->end() && it->second.array())
            for (plist::Value& lead : *it->second.array())
                if (plist::Dict* d = lead.dict()) {
                    d->erase(ickey::kLeadImage);
                    d->erase(ickey::kLeadWaves);
                }
    }
    // Pasting comes after the loop, so the caller's image stays unmarked while the sides are being
    // judged.
    vImagePaste(copy.get(), image, Point{0, 0});
    return archiveICResult(sides);
}

} // namespace q7n::chip
