// Lead arrangement in side strips: the leads of one strip as rectangles of equal width, outsiders
// by colour dropped, and a narrow gap probe between every two neighbouring leads.
//
// Across is the axis along which leads follow each other (x for direction 0, y for direction 1),
// along is the lead's own. Rectangles are in strip coordinates while a strip is searched and in
// image coordinates in the side dictionary.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "checks/chip/lead_core.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/fills_lbp.h"
#include "checks/matching/filters.h"
#include "checks/matching/ic_image_ops.h"
#include "imaging/numeric/fft2d.h"

namespace q7n::chip {

namespace {

// Finds the leads of one strip and places gap probes around them. GetLeadRect copies the strip and
// hands the copy to arrangeLead, which finds the lead frequency from row spectra, builds a
// brightness profile across, paints it back as a black and white mask and turns the mask's regions
// into rectangles. GetLeadRect then drops outsiders by their colours in the untouched image, sets
// the probes and appends one side dictionary. The wave helpers depend on their order, because each
// changes the rows that the next one reads.
bool ls_empty(const Rect& r) {
    return r.bottom <= r.top || r.right <= r.left;
}
int ls_start(const Rect& r, int direction) {
    return direction == 0 ? r.left : r.top;
}
int ls_end(const Rect& r, int direction) {
    return direction == 0 ? r.right : r.bottom;
}
void ls_setAcross(Rect& r, int direction, int start, int end) {
    if (direction == 0) {
        r.left = SInt16(start);
        r.right = SInt16(end);
    } else {
        r.top = SInt16(start);
        r.bottom = SInt16(end);
    }
}
void ls_offset(Rect& r, int dx, int dy) {
    r.left = SInt16(r.left + dx);
    r.right = SInt16(r.right + dx);
    r.top = SInt16(r.top + dy);
    r.bottom = SInt16(r.bottom + dy);
}
// A rectangle wholly outside the buffer comes back inverted, so callers test it with ls_empty.
Rect ls_clip(Rect r, const vImage_Buffer* b) {
    r.top = std::max<SInt16>(r.top, 0);
    r.left = std::max<SInt16>(r.left, 0);
    r.bottom = std::min<SInt16>(r.bottom, SInt16(b->height));
    r.right = std::min<SInt16>(r.right, SInt16(b->width));
    return r;
}
UInt8* ls_px(const vImage_Buffer* b, long x, long y) {
    return static_cast<UInt8*>(b->data) + std::size_t(y) * b->rowBytes + std::size_t(x) * 4;
}
void ls_paintBlack(const vImage_Buffer* b) {
    for (long y = 0; y < long(b->height); ++y)
        for (long x = 0; x < long(b->width); ++x) {
            UInt8* p = ls_px(b, x, y);
            p[0] = 255;
            p[1] = p[2] = p[3] = 0;
        }
}
// The copy of an image area (clipped) in a new buffer; empty when nothing of it lies inside.
OwnedVimage ls_copyArea(const vImage_Buffer* image, Rect r) {
    r = ls_clip(r, image);
    if (ls_empty(r)) return OwnedVimage();
    OwnedVimage out(r.right - r.left, r.bottom - r.top);
    if (out.empty()) return out;
    for (long y = r.top; y < r.bottom; ++y)
        std::memcpy(out.px(0, y - r.top), ls_px(image, r.left, y), std::size_t(r.right - r.left) * 4);
    return out;
}
// Sorts pixels into 4 levels per channel, 64 bins in all: red 200, green 100, blue 30 falls into 3
// * 16 + 1 * 4 + 0 = 52. The bins are shares that add up to 1, or all zero when nothing lies
// inside.
void ls_histogram(const vImage_Buffer* b, Rect r, float* hist) {
    std::fill(hist, hist + 64, 0.0f);
    r = ls_clip(r, b);
    if (ls_empty(r)) return;
    long count = 0;
    for (long y = r.top; y < r.bottom; ++y)
        for (long x = r.left; x < r.right; ++x) {
            const UInt8* p = ls_px(b, x, y);
            ++hist[(p[1] / 64) * 16 + (p[2] / 64) * 4 + p[3] / 64];
            ++count;
        }
    for (int i = 0; i < 64; ++i) hist[i] /= float(count);
}

} // namespace

void LeadCore::getHistogram64(const vImage_Buffer* image, Rect rect, float* histTable) const {
    // An area that lies (partly) outside the image cannot be copied: all zero.
    if (!image || !image->data || rect.top < 0 || rect.left < 0 || rect.bottom > SInt16(image->height) ||
        rect.right > SInt16(image->width) || ls_empty(rect)) {
        std::fill(histTable, histTable + 64, 0.0f);
        return;
    }
    OwnedVimage area = ls_copyArea(image, rect);
    if (area.empty()) {
        std::fill(histTable, histTable + 64, 0.0f);
        return;
    }
    ls_histogram(area.get(), Rect{0, 0, SInt16(area.get()->height), SInt16(area.get()->width)}, histTable);
}

// Unlike getHistogram64, this clips the area and counts the part that lies inside.
void LeadCore::getHistogram64_rect(const vImage_Buffer* image, Rect rect, float* histTable) const {
    if (!image || !image->data) {
        std::fill(histTable, histTable + 64, 0.0f);
        return;
    }
    ls_histogram(image, rect, histTable);
}

// Compares each lead's colour histogram with the mean of all and keeps those that overlap enough.
// With three leads wholly in one bin and a fourth in another, the mean is 0.75 and 0.25, so the
// overlaps are 0.75 and 0.25, and a level of 0.5 drops the fourth. The offsets turn strip
// coordinates into image coordinates.
int LeadCore::rejectOutLead(const vImage_Buffer* image, std::vector<Rect>& rects, int num, int offsetX,
                            int offsetY) const {
    if (num <= 0) return 0;
    std::vector<std::array<float, 64>> hists(static_cast<std::size_t>(num));
    std::array<float, 64> mean{};
    for (int i = 0; i < num; ++i) {
        Rect r = rects[std::size_t(i)];
        ls_offset(r, offsetX, offsetY);
        getHistogram64(image, r, hists[std::size_t(i)].data());
        for (int b = 0; b < 64; ++b)
            mean[std::size_t(b)] += hists[std::size_t(i)][std::size_t(b)] / float(num);
    }
    std::vector<Rect> kept;
    for (int i = 0; i < num; ++i) {
        float meet = 0;
        for (int b = 0; b < 64; ++b)
            meet += std::min(hists[std::size_t(i)][std::size_t(b)], mean[std::size_t(b)]);
        if (meet >= rejectOutLeadLevel) kept.push_back(rects[std::size_t(i)]);
    }
    if (int(kept.size()) == num) return num;
    // The kept leads move to the front in their old order, but the vector is not shortened.
    // Entries past the returned count are leftovers.
    std::copy(kept.begin(), kept.end(), rects.begin());
    return int(kept.size());
}

int LeadCore::GetBestHzForLead(std::span<WaveResult> wave) const {
    int count1 = 0, count2 = 0, hz2 = 0;
    float norm1 = 0, norm2 = 0;
    const int H = GetBestHz2(wave, &count1, &norm1, &count2, &norm2, &hz2);
    // A row of leads whose every lead shows two edges (a dark toe fillet inside a bright pad) rings
    // at twice the lead frequency, more strongly than the rows of the feet and knees ring at it.
    if (const int f = fundamentalBelow(wave, H, count1)) return f;
    if (norm2 == 0 || norm1 <= 0 || norm2 / norm1 <= 0.5f || count2 <= count1) return H;
    const float share = count1 > 0 && count2 > 0
                            ? std::min(float(count1) / float(count2), float(count2) / float(count1))
                            : 0.0f;
    if (norm2 / norm1 > 0.7f && share > 0.7f && std::abs(hz2 - 2 * H) <= 1) return H;
    return hz2;
}

// Pulls rows one step off onto the lead frequency, so with 12 chosen, rows at 11 and 13 also count
// as 12.
void LeadCore::arrangeLeadHz(std::span<WaveResult> wave, int maxHz) const {
    bool changed = false;
    for (WaveResult& w : wave)
        if (std::abs(w.hz - maxHz) == 1) {
            w.hz = maxHz;
            changed = true;
        }
    if (changed) sortWaveResult_Index(wave);
}

// Sets the frequency of weak rows to 0, whatever it was. If the rows at maxHz average a norm of 10
// and the level is 0.5, rows below 5 lose theirs. Without a row at maxHz there is no measure and
// nothing changes.
void LeadCore::arrangeMaxHz(std::span<WaveResult> wave, int maxHz) const {
    double sum = 0;
    long count = 0;
    for (const WaveResult& w : wave)
        if (w.hz == maxHz) {
            sum += w.norm;
            ++count;
        }
    if (count == 0) return;
    const float cut = rejectPatternLevel * float(sum / double(count));
    for (WaveResult& w : wave)
        if (w.norm < cut) w.hz = 0;
}

void LeadCore::reNewWave(std::span<WaveResult> wave, vImage_Buffer* vim, std::vector<float>& profile,
                         bool reverse, int maxHz) const {
    std::fill(profile.begin(), profile.end(), 0.0f);
    if (!vim || !vim->data || wave.empty()) return;
    const int H = maxHz;
    int first = -1, last = -1;
    for (const WaveResult& w : wave)
        if (H != 0 && w.hz == H) {
            first = first < 0 ? w.row : std::min(first, w.row);
            last = std::max(last, w.row);
        }
    // Rows outside the lead band carry nothing.
    for (long y = 0; y < long(vim->height); ++y) {
        if (first >= 0 && y >= first && y <= last) continue;
        for (long x = 0; x < long(vim->width); ++x) {
            UInt8* p = ls_px(vim, x, y);
            p[1] = p[2] = p[3] = 0;
        }
    }
    // Only rows at the lead frequency speak for the leads' places: a row across the toe fillets,
    // ringing at twice the frequency with two edges per lead, would split every lead in two.
    std::vector<WaveResult> byNorm;
    for (const WaveResult& w : wave)
        if (H == 0 || w.hz == H) byNorm.push_back(w);
    if (byNorm.empty()) return;
    std::stable_sort(byNorm.begin(), byNorm.end(), [](const WaveResult& a, const WaveResult& b) {
        return a.norm != b.norm ? a.norm > b.norm : a.row < b.row;
    });
    float cut = byNorm.front().norm * 0.5f;
    if (byNorm.front().hz <= 2)
        for (const WaveResult& w : byNorm)
            if (w.hz > 2) {
                cut = w.norm * 0.5f;
                break;
            }
    const long width = long(vim->width);
    for (const WaveResult& w : byNorm) {
        if (w.norm < cut) break;
        if (w.row < 0 || w.row >= long(vim->height)) continue;
        for (long x = 0; x < width && x < long(profile.size()); ++x) {
            const UInt8* p = ls_px(vim, x, w.row);
            profile[std::size_t(reverse ? long(profile.size()) - 1 - x : x)] += float(p[1] + p[2] + p[3]);
        }
    }
    const double total = std::accumulate(profile.begin(), profile.end(), 0.0);
    if (total > 0)
        for (float& v : profile) v = float(double(v) / total);
}

// Returns the strongest number of cycles over the whole profile, or 0 when it is too short or has
// no variation. The transform needs a power of two, so a profile of 300 is sampled at 256 evenly
// spread positions, which keeps the cycle count unchanged.
int LeadCore::TestWaveHz(std::span<const float> profile) const {
    const long length = long(profile.size());
    if (length < 2) return 0;
    long log2n = 0;
    while ((2L << log2n) <= length) ++log2n;
    const long n = 1L << log2n;
    std::vector<float> re(static_cast<std::size_t>(n)), im(static_cast<std::size_t>(n), 0.0f);
    for (long i = 0; i < n; ++i) re[std::size_t(i)] = profile[std::size_t(i * length / n)];
    FFTSetup setup = vDSP_create_fftsetup(log2n, 0);
    if (!setup) return 0;
    DSPSplitComplex c{re.data(), im.data()};
    vDSP_fft_zip(setup, &c, 1, log2n, kFFTDirection_Forward);
    vDSP_destroy_fftsetup(setup);
    float best = 0;
    int bin = 0;
    // Bin 0 is the mean and the upper half mirrors the lower for real input, so both are left out.
    for (long k = 1; k < n / 2; ++k) {
        const float power = re[std::size_t(k)] * re[std::size_t(k)] + im[std::size_t(k)] * im[std::size_t(k)];
        if (power > best) {
            best = power;
            bin = int(k);
        }
    }
    return bin;
}

int LeadCore::leadLPF(std::span<float> profile, int LPFLevel) const {
    const int length = int(profile.size());
    const int c = TestWaveHz(profile);
    // Smoothing runs only if its window is shorter than one lead pitch. With a level of 8 and a
    // length of 300, 12 cycles give a pitch of 25 and pass, while 20 cycles give 15 and leave the
    // profile alone.
    if (c == 0 || !(2 * LPFLevel < length / c)) return 0;
    const std::vector<float> original(profile.begin(), profile.end());
    for (int i = 0; i < length; ++i) {
        double sum = 0;
        int count = 0;
        for (int j = i - LPFLevel; j < i + LPFLevel; ++j)
            if (j >= 0 && j < length) {
                sum += original[std::size_t(j)];
                ++count;
            }
        const float mean = count ? float(sum / count) : 0.0f;
        // Taking the larger value fills dips inside a lead without lowering its peaks. The mean is
        // read from the untouched copy, so earlier results do not feed into later ones.
        profile[std::size_t(i)] = std::max(mean, original[std::size_t(i)]);
    }
    const double total = std::accumulate(profile.begin(), profile.end(), 0.0);
    if (total > 0)
        for (float& v : profile) v = float(double(v) / total);
    return 1;
}

int LeadCore::arrangeLead(vImage_Buffer* strip, std::vector<float>& wave, int direction, int item,
                          std::vector<Rect>& rects) const {
    rects.clear();
    if (!strip || !strip->data) return 0;
    const long sw = long(strip->width), sh = long(strip->height);
    // A strip narrower than two pixels across holds no lead.
    if ((direction == 0 ? sw : sh) < 2) return 0;
    // 1. Row spectra of the rows (the strip's columns for direction 1).
    OwnedVimage turned;
    vImage_Buffer* rowsImage = strip;
    if (direction == 1) {
        vImage_Buffer t{};
        if (vImageRotate90(strip, &t, 0) != 0 || !t.data) return 0;
        turned = OwnedVimage(t);
        rowsImage = turned.get();
    }
    std::vector<WaveResult> rows = GetLeadXY(rowsImage);
    if (rows.empty()) return 0;
    // 2-3. The lead frequency and its strong rows.
    const int H = GetBestHzForLead(rows);
    arrangeLeadHz(rows, H);
    sortWaveResult_Index(rows);
    arrangeMaxHz(rows, H);
    // 4. The lead band along the leads, its body end at the strip's body edge.
    int first = -1, last = -1;
    for (const WaveResult& w : rows)
        if (H != 0 && w.hz == H) {
            if (first < 0) first = w.row;
            last = w.row;
        }
    const long depth = direction == 0 ? sh : sw;
    long a = first, b = last;
    switch (item) {
    case 2:
        b = long(double(depth) * (1.0 - LeadBodySideShrink));
        break;
    case 3:
        a = long(double(depth) * LeadBodySideShrink);
        break;
    case 0:
        b = long(double(depth) * (1.0 - LeadBodySideShrink));
        break;
    case 1:
        a = long(double(depth) * LeadBodySideShrink);
        break;
    default:
        break;
    }
    // 5. The across profile of the strong rows.
    const long length = direction == 0 ? sw : sh;
    wave.assign(std::size_t(length), 0.0f);
    reNewWave(rows, rowsImage, wave, direction == 1, H);
    // 6. Smoothing of fine structure.
    leadLPF(wave, 8);
    // 7. The lead mask: a line across the band wherever the profile is strong.
    if (H <= 2 || first < 0) return 0;
    std::vector<float> squares(wave.size());
    double sum = 0;
    for (std::size_t i = 0; i < wave.size(); ++i) {
        squares[i] = wave[i] * wave[i];
        sum += squares[i];
    }
    const double T = sum / (double(length) * 1.5);
    ls_paintBlack(strip);
    a = std::max(0L, a);
    b = std::min(b, depth - 1);
    for (long i = 0; i < length; ++i) {
        if (!(double(squares[std::size_t(i)]) > T)) continue;
        for (long j = a; j <= b; ++j) {
            UInt8* p = direction == 0 ? ls_px(strip, i, j) : ls_px(strip, j, i);
            p[1] = p[2] = p[3] = 255;
        }
    }
    // 8. Closing.
    vImageDilate(strip, 3, 3);
    vImageErode(strip, 3, 3);
    // 9. The white regions in row order.
    std::vector<UInt16> labels(std::size_t(sw * sh), 0);
    std::vector<Rect> regions;
    UInt16 label = 0;
    for (long y = 0; y < sh && label < 0xFFFF; ++y)
        for (long x = 0; x < sw && label < 0xFFFF; ++x) {
            if (ls_px(strip, x, y)[1] != 255 || labels[std::size_t(y * sw + x)] != 0) continue;
            long count = 0;
            const Rect r = vImageFill(strip, labels.data(), ++label, int(x), int(y), 255, 0, false, &count);
            if (count > 0) regions.push_back(r);
        }
    if (regions.empty()) return 0;
    // 10. Size filter and the merging of split leads.
    auto size = [&](const Rect& r) { return ls_end(r, direction) - ls_start(r, direction); };
    long total = 0;
    for (const Rect& r : regions) total += size(r);
    const long M = std::lround(double(total) / double(regions.size()));
    const auto minSize = long(0.3 * double(M)), maxSize = long(2.0 * double(M)), half = long(0.5 * double(M));
    std::vector<Rect> kept;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        Rect& r = regions[i];
        const long s = size(r);
        if (s > maxSize || s < minSize) continue;
        if (s <= half && i + 1 < regions.size()) {
            Rect& next = regions[i + 1];
            const long gap = ls_start(next, direction) - ls_end(r, direction);
            // A lead whose foot stands dark between its pad's bright edges (lifted off the pad,
            // no fillet) shows as two narrow edges further apart than a split lead's halves; both
            // together are still no wider than a lead may be.
            const bool oneLead =
                std::abs(gap) <= half || ls_end(next, direction) - ls_start(r, direction) <= maxSize;
            if (size(next) <= half + 2 && oneLead) {
                next = Rect{std::min(r.top, next.top), std::min(r.left, next.left),
                            std::max(r.bottom, next.bottom), std::max(r.right, next.right)};
                continue;
            }
        }
        kept.push_back(r);
    }
    if (kept.empty()) return 0;
    // 11. One width for all, grown by a pixel on both sides.
    total = 0;
    for (const Rect& r : kept) total += size(r);
    const long N = std::lround(double(total) / double(kept.size()));
    for (Rect& r : kept) {
        const long start = (ls_start(r, direction) + ls_end(r, direction)) / 2 - N / 2;
        ls_setAcross(r, direction, int(start - 1), int(start + N + 1));
    }
    // 12. In order across.
    std::stable_sort(kept.begin(), kept.end(), [&](const Rect& x, const Rect& y) {
        return ls_start(x, direction) < ls_start(y, direction);
    });
    rects = std::move(kept);
    return int(rects.size());
}

// Returns the number of leads and appends one side dictionary to leadArray. When it returns 0,
// nothing is appended.
int LeadCore::GetLeadRect(const vImage_Buffer* image, Rect strip, int direction, plist::Array& leadArray,
                          int item) const {
    if (!image || !image->data || ls_empty(strip)) return 0;
    // 1. The strip's own copy.
    OwnedVimage copy = ls_copyArea(image, strip);
    if (copy.empty()) return 0;
    // The same clipping as in ls_copyArea, so the offsets belong to the copy's first pixel even if
    // the strip starts outside the image.
    const Rect stripArea = ls_clip(strip, image);
    const int offX = stripArea.left, offY = stripArea.top;
    const Rect inside{0, 0, SInt16(copy.get()->height), SInt16(copy.get()->width)};
    // 2-3. The leads, outsiders dropped until none is left.
    std::vector<float> wave;
    std::vector<Rect> leads;
    int n = arrangeLead(copy.get(), wave, direction, item, leads);
    // Dropping a lead changes the mean histogram, so the remaining ones are compared again until
    // the count holds. The count can only fall, which ends the loop.
    for (int before = -1; n > 0 && n != before;) {
        before = n;
        n = rejectOutLead(image, leads, n, offX, offY);
    }
    leads.resize(std::size_t(std::max(n, 0)));
    if (n < 1) return 0;
    // 4. Probe width: 3 unless leads overlap.
    int F = 3;
    for (int k = 0; k + 1 < n; ++k)
        F = std::max(F, ls_end(leads[std::size_t(k)], direction) -
                            ls_start(leads[std::size_t(k) + 1], direction));
    // 5. The probes' extent along the leads.
    int along0 = direction == 0 ? leads[0].top : leads[0].left;
    int along1 = direction == 0 ? leads[0].bottom : leads[0].right;
    // The extent is shortened by a share at each end. For a top side from 10 to 50 with gapLeftP
    // 0.25 and gapRightP 0.5, the body end loses 10 and the tip end 20, which leaves 30 to 40.
    if (gapLeftP != 0 || gapRightP != 0) {
        const int extent = along1 - along0;
        const int bodyCut = int(gapLeftP * float(extent)), tipCut = int(gapRightP * float(extent));
        // The body end: bottom of a top side, top of a bottom side, right of a left side, left of a right
        // side.
        if (item == 2 || item == 0) {
            along1 -= bodyCut;
            along0 += tipCut;
        } else if (item == 3 || item == 1) {
            along0 += bodyCut;
            along1 -= tipCut;
        }
    }
    // 6. Probe starts.
    std::vector<Rect> gaps(static_cast<std::size_t>(n) + 1);
    auto probe = [&](int start) {
        Rect r{};
        if (direction == 0)
            r = Rect{SInt16(along0), SInt16(start), SInt16(along1), SInt16(start + F)};
        else
            r = Rect{SInt16(start), SInt16(along0), SInt16(start + F), SInt16(along1)};
        return r;
    };
    // Starting 3 * F before the first lead leaves 2 * F free between probe and lead, the same
    // distance as after the last lead.
    gaps[0] = probe(ls_start(leads[0], direction) - 3 * F);
    for (int k = 1; k < n; ++k)
        gaps[std::size_t(k)] = probe(
            (ls_end(leads[std::size_t(k) - 1], direction) + ls_start(leads[std::size_t(k)], direction)) / 2 -
            F / 2);
    gaps[std::size_t(n)] = probe(ls_end(leads[std::size_t(n) - 1], direction) + 2 * F);
    // 7. Probes wholly inside the strip, all in image coordinates.
    for (Rect& g : gaps) {
        // This test needs strip coordinates, so the offset follows it. Rejected probes are zeroed
        // and not removed, which keeps the numbering.
        if (g.top < inside.top || g.left < inside.left || g.bottom > inside.bottom ||
            g.right > inside.right || ls_empty(g))
            g = Rect{0, 0, 0, 0};
        else
            ls_offset(g, offX, offY);
    }
    for (Rect& r : leads) ls_offset(r, offX, offY);
    // With gapBothEnds at 0 the two outer probes are blanked, and the list still holds n + 1
    // entries.
    if (gapBothEnds == 0) gaps.front() = gaps.back() = Rect{0, 0, 0, 0};
    // 8.
    plist::Dict side;
    side[ickey::kLeads] = rectsAsData(leads);
    side[ickey::kGaps] = rectsAsData(gaps);
    side[ickey::kNum] = n;
    side[ickey::kItem] = item;
    leadArray.push_back(std::move(side));
    return n;
}

} // namespace q7n::chip
