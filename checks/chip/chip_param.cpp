// The chip measurement. Everything it allocates lives for one call; only sampleCopy (the editor's
// graph) survives it.
#include "checks/chip/chip_param.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "camera/digital_zoom.h"
#include "checks/chip/chip_drawing.h"
#include "checks/chip/chip_hooks.h"
#include "checks/chip/chip_image.h"
#include "checks/chip/chip_pixels.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/filters.h"
#include "checks/matching/integral_search.h"
#include "checks/matching/intensity_profiles.h"
#include "checks/matching/point_ops.h"
#include "inspection/board_view_port.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/turns/turn_geometry.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/toolbox/quickdraw.h"

// Searches a chip image for the two electrodes, then measures the body between them and the
// fillets beside them. makeChipParam runs a list of search steps: a profile step fills the working
// image W from a lighting world, sums it into a column profile and lowers a threshold until two
// bands pass the geometric tests, while step 5 relocates the stored electrodes. The steps share
// one CpSearch, which caches the worlds and carries W and the last profile. Recorded colours come
// from the caller's image, which W overwrites only at the end.
ChipSampling sampleCopy{};

using q7n::chip::OwnedBuffer;

namespace {

constexpr int kCpMaxBands = 30;
constexpr std::size_t kCpChipOptionWord = 378; // bit 0: electrodes' top and bottom on world 3

// A run of profile columns above the threshold; end() is one past the last column, like the right
// edge of a Rect.
struct CpBand {
    int start = 0, length = 0;
    int end() const { return start + length; }
};

struct CpPair {
    Rect e1{}, e3{};
    double penalty = 0;
};

int cpWidth(const Rect& r) {
    return r.right - r.left;
}
int cpHeight(const Rect& r) {
    return r.bottom - r.top;
}

// Similarity of two sizes whichever is larger: 30 and 40 give 0.75. When neither is positive the
// result is 0, and a negative value beside a positive one gives a negative ratio, so both cases
// fail the lower bounds it is compared with.
double cpRatio(double a, double b) {
    const double mx = std::max(a, b);
    return mx > 0 ? std::min(a, b) / mx : 0.0;
}

// Pixels whose red, green and blue all reach 161 become 160, 160, 160.
void cpClamp160(const vImage_Buffer& b) {
    // One channel below 161 is enough to leave a pixel alone: 200, 200, 100 stays, while 200, 180,
    // 170 is levelled. Bright greys are cut and strong colours keep their contrast.
    for (int y = 0; y < int(b.height); ++y) {
        std::uint8_t* p = q7n::chip::chipPixel(b, 0, y);
        for (int x = 0; x < int(b.width); ++x, p += 4)
            if (p[1] >= 161 && p[2] >= 161 && p[3] >= 161) p[1] = p[2] = p[3] = 160;
    }
}

// Each channel c -> c x 255 / 120, 255 from 121 on.
void cpStretch120(const vImage_Buffer& b) {
    UInt8 t[256];
    // 60 becomes 127 and 120 becomes 255. The separate case from 121 on is needed because 121 *
    // 255 / 120 = 257 would wrap to 1 in a byte.
    for (int c = 0; c < 256; ++c) t[c] = c >= 121 ? 255 : UInt8(c * 255 / 120);
    for (int y = 0; y < int(b.height); ++y) {
        std::uint8_t* p = q7n::chip::chipPixel(b, 0, y);
        for (int x = 0; x < int(b.width); ++x, p += 4) {
            p[1] = t[p[1]];
            p[2] = t[p[2]];
            p[3] = t[p[3]];
        }
    }
}

void cpFillRect(const vImage_Buffer& b, Rect r, UInt8 red, UInt8 green, UInt8 blue) {
    // Clipping comes first, so a rectangle reaching outside the image paints only its inner part.
    r = q7n::chip::chipClip(r, int(b.width), int(b.height));
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint8_t* p = q7n::chip::chipPixel(b, r.left, y);
        for (int x = r.left; x < r.right; ++x, p += 4) {
            p[0] = 255;
            p[1] = red;
            p[2] = green;
            p[3] = blue;
        }
    }
}

void cpStrokeSquare(const vImage_Buffer& b, Point centre, UInt8 v) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            // The centre pixel is left as it was, so the mark is a ring of up to eight pixels;
            // those outside the image are skipped.
            if (dx == 0 && dy == 0) continue;
            const int x = centre.h + dx, y = centre.v + dy;
            if (x < 0 || y < 0 || x >= int(b.width) || y >= int(b.height)) continue;
            std::uint8_t* p = q7n::chip::chipPixel(b, x, y);
            p[0] = 255;
            p[1] = p[2] = p[3] = v;
        }
}

// Adds a newly allocated profile into the sum (then frees it); false when it was refused.
bool cpAddProfile(std::vector<float>& sum, float* p, float sign) {
    // Callers chain these calls with &&, so after one refusal no further profile is requested. The
    // profile must hold at least as many values as the sum, whose size is the image width.
    if (!p) return false;
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += sign * p[i];
    std::free(p);
    return true;
}

// The state of one measurement.
struct CpSearch {
    OBJ** obj = nullptr;
    // Stays unchanged during the search, so the colours put into the record do not depend on how a
    // step altered W.
    const vImage_Buffer* input = nullptr;
    Chip* chip = nullptr;
    int width = 0, height = 0;
    bool dual = false;
    bool poleOption = false;
    bool hasStored = false;
    Chip stored{};
    // The working image W, which steps clamp, stretch, gamma-correct and blur in place. It starts
    // as a copy of the caller's image.
    OwnedBuffer w;
    OwnedBuffer wBlurred; // W blurred with radius 3, made on demand for the current scan
    int wWorld = 0;       // the world W was last filled from (0: the caller's image)
    OwnedBuffer worlds[4];
    // Set before the request, so a world that could not be had is not asked for again.
    bool tried[4] = {false, false, false, false};
    // Stays set once a requested world was missing; makeChipParam then stops trying steps after
    // the next one that fails.
    bool worldMissing = false;
    Rect sampling{};
    std::vector<float> profile;
    // Levels of the scaled profile, kept with it for the editor's graph.
    float mean = 0, meanPlusSigma = 0;

    const vImage_Buffer* world(int k) {
        if (!tried[k]) {
            tried[k] = true;
            // A world of another size counts as missing, because the later code uses the same
            // coordinates in the worlds, W and the input.
            if (!GetTargetVimage(obj, short(k), worlds[k].out()) || worlds[k].width() != width ||
                worlds[k].height() != height)
                worlds[k].reset();
        }
        if (!worlds[k].valid()) {
            worldMissing = true;
            return nullptr;
        }
        return worlds[k].get();
    }

    bool loadW(int k) {
        const vImage_Buffer* src = world(k);
        if (!src) return false;
        // A copy rather than a reference: the steps alter W in place, and the cached world has to
        // stay as it was for the next step or pass.
        q7n::chip::copyChipPixels(*src, *w.get());
        wWorld = k;
        return true;
    }

    void resetSampling() { sampling = Rect{0, 0, short(height), short(width)}; }
};

// W as the step wants it, and the second image of step 4.
bool cpPrepareStep(CpSearch& s, int step, const vImage_Buffer** second) {
    *second = nullptr;
    // Steps 0 and 3 use world 1, steps 1, 2 and 4 world 2; they differ in how bright areas are
    // treated. W is reloaded on each call, so a second pass does not clamp or blur it twice.
    switch (step) {
    case 0:
        if (!s.loadW(1)) return false;
        cpClamp160(*s.w.get());
        return true;
    case 1:
        if (!s.loadW(2)) return false;
        cpClamp160(*s.w.get());
        return true;
    case 2:
        if (!s.loadW(2)) return false;
        vImage_Gamma(s.w.get(), 2.0);
        return true;
    case 3:
        if (!s.loadW(1)) return false;
        cpStretch120(*s.w.get());
        return true;
    case 4:
        if (!s.loadW(2)) return false;
        cpClamp160(*s.w.get());
        *second = s.world(3);
        return *second != nullptr;
    default:
        return false;
    }
}

std::vector<CpBand> cpBands(const std::vector<float>& p, int t) {
    std::vector<CpBand> out;
    const int n = int(p.size());
    for (int x = 0; x < n && int(out.size()) < kCpMaxBands;) {
        // Strictly above the threshold: the profile 1, 5, 6, 2, 7 at 4 gives the bands (start 1,
        // length 2) and (start 4, length 1). Bands come out from left to right, which the choice
        // of the pair in cpScan relies on.
        if (p[std::size_t(x)] > float(t)) {
            const int start = x;
            while (x < n && p[std::size_t(x)] > float(t)) ++x;
            out.push_back(CpBand{start, x - start});
        } else {
            ++x;
        }
    }
    return out;
}

// Top and bottom of both electrodes by the methods of the lighting; false when none fits.
bool cpTopBottom(CpSearch& s, const CpBand& l, const CpBand& r, Rect& e1, Rect& e3) {
    // The blurred copy of method 1 is made once per scan, when a pair first gets this far.
    if (!s.wBlurred.valid()) {
        s.wBlurred = q7n::chip::copyChipBuffer(*s.w.get());
        if (s.wBlurred.valid()) vImageBlur(s.wBlurred.get(), 7);
    }
    const OwnedBuffer& blurred = s.wBlurred;
    // The methods are tried in order: W itself (world 3 instead when the object's option asks for
    // it), the blurred W, and with dual lighting W with blue counted as bright. The first that
    // gives two similar heights wins.
    const int methods = s.dual ? 3 : 2;
    double bestR = -1;
    Rect best1{}, best3{};
    for (int m = 0; m < methods; ++m) {
        const vImage_Buffer* img = s.w.get();
        int mode = 0;
        if (m == 0 && s.poleOption) img = s.world(3);
        if (m == 1) img = blurred.valid() ? blurred.get() : nullptr;
        if (m == 2) mode = 1;
        // A missing world 3 or a refused blurred copy only skips its method; the others still run.
        if (!img) continue;
        Rect a{0, short(l.start), short(s.height), short(l.end())};
        Rect b{0, short(r.start), short(s.height), short(r.end())};
        PoleTopBottom(img, &a, mode);
        PoleTopBottom(img, &b, mode);
        const double ratio = cpRatio(cpHeight(a), cpHeight(b));
        // PoleTopBottom works on each electrode separately, so similar heights are the sign that
        // both were measured properly.
        if (ratio >= 0.8) {
            e1 = a;
            e3 = b;
            return true;
        }
        if (ratio > 0.7 && ratio < 0.8) {
            // Each band split at its middle: a tilted or half-lit electrode shows its full height
            // in one of the halves.
            auto halves = [&](const Rect& whole) {
                const short mid = short((whole.left + whole.right) / 2);
                Rect h1{0, whole.left, short(s.height), mid}, h2{0, mid, short(s.height), whole.right};
                PoleTopBottom(img, &h1, mode);
                PoleTopBottom(img, &h2, mode);
                return q7n::chip::chipUnion(h1, h2);
            };
            const Rect ua = halves(a), ub = halves(b);
            const bool firstShorter = cpHeight(a) < cpHeight(b);
            const bool stillFirst = cpHeight(ua) < cpHeight(ub);
            // The same electrode must still be the shorter one, or the halves do not explain the
            // difference. Heights 30 and 40 (ratio 0.75) whose halves give 34 and 40 (0.85) are
            // accepted; only the shorter one takes its new top and bottom, here 34 rows.
            if (firstShorter == stillFirst && cpRatio(cpHeight(ua), cpHeight(ub)) >= 0.8) {
                Rect& shorter = firstShorter ? a : b;
                const Rect& u = firstShorter ? ua : ub;
                shorter.top = u.top;
                shorter.bottom = u.bottom;
                e1 = a;
                e3 = b;
                return true;
            }
        }
        if (ratio > bestR) {
            bestR = ratio;
            best1 = a;
            best3 = b;
        }
    }
    // Only ratios below 0.8 get this far. With dual lighting the best method may still be used
    // from 0.74 up; otherwise the pair is dropped.
    if (bestR >= 0.74 && s.dual) {
        e1 = best1;
        e3 = best3;
        return true;
    }
    return false;
}

// True when the pair cannot be a chip.
bool cpPairFails(const CpSearch& s, const Rect& e1, const Rect& e3) {
    const int l1 = cpWidth(e1), l3 = cpWidth(e3), h1 = cpHeight(e1), h3 = cpHeight(e3);
    int gap = e3.left - e1.right;
    // For very narrow electrodes a single pixel weighs heavily, so the gap is given one more.
    if (l1 + l3 < 8) gap += 1;
    // The gap must reach about one and a half mean electrode widths. Widths 10 and 11 give 21 / 2
    // = 10 in integers, so a gap of 15 passes and 14 fails.
    if (gap < std::rint(double((l1 + l3) / 2) * 1.5)) return true;
    // An electrode must be at least as tall as it is wide, since the chip lies along the
    // horizontal axis.
    if (h1 < l1 || h3 < l3) return true;
    // Both centres must lie in the middle half of the rows: from 10 to 30 for a height of 40.
    const int H = s.height, lo = H / 2 - H / 4, hi = H / 2 + H / 4;
    const int c1 = (e1.top + e1.bottom) / 2, c3 = (e3.top + e3.bottom) / 2;
    if (c1 < lo || c1 > hi || c3 < lo || c3 > hi) return true;
    const Rect u = q7n::chip::chipUnion(e1, e3);
    // The pair as a whole must be wider than tall, yet no longer than three mean electrode
    // heights: with both 20 high, at most 60 columns.
    if (cpHeight(u) > 0.9 * cpWidth(u)) return true;
    if (e3.right - e1.left > 3.0 * (h1 + h3) / 2.0) return true;
    if (cpRatio(double(l1) * h1, double(l3) * h3) < 0.5) return true;
    return false;
}

double cpSlopeAngle(const std::vector<float>& p, int x, int towards) {
    const int n = int(p.size());
    const int y = x + towards;
    // Outside the profile the angle is lower than any real one, so the walk in cpRefineEdge stops
    // at the image border.
    if (x < 0 || x >= n || y < 0 || y >= n) return -1e9;
    // A positive angle means that the profile falls from x in the direction of towards.
    return std::fmod(std::atan(double(p[std::size_t(x)] - p[std::size_t(y)])) * 180.0 / M_PI, 90.0);
}

// Moves an edge outward while the profile's slope keeps steepening.
int cpRefineEdge(const std::vector<float>& p, int inside, int outward) {
    // Outward values 30, 28, 22, 10, 8 fall by 2, 6, 12 and 2: the slope steepens twice, then
    // flattens, so k is 2 and the edge moves by 1. It thus stops one column short of the steepest
    // drop, and a single steepening moves nothing.
    int x = inside, k = 0;
    double prev = cpSlopeAngle(p, x, outward);
    while (true) {
        const double next = cpSlopeAngle(p, x + outward, outward);
        if (!(next > prev)) break;
        prev = next;
        x += outward;
        ++k;
    }
    return k >= 2 ? k - 1 : 0;
}

// The count of pixels of W in the electrode turned a quarter turn that look like the electrode.
bool cpCrossCheckPasses(const CpSearch& s, const Rect& e, const UInt8* colour) {
    Rect t = e;
    turnRect(&t, 90);
    FitRect(&t);
    // Taken before clipping, so the part of the turned rectangle outside the image counts as
    // pixels that do not match.
    const long area = long(cpHeight(t)) * cpWidth(t);
    const Rect c = q7n::chip::chipClip(t, s.width, s.height);
    long n = 0;
    for (int y = c.top; y < c.bottom; ++y) {
        const std::uint8_t* p = q7n::chip::chipPixel(*s.w.get(), c.left, y);
        for (int x = c.left; x < c.right; ++x, p += 4)
            if (std::abs(p[1] - colour[1]) <= 47 && std::abs(p[2] - colour[2]) <= 47 &&
                std::abs(p[3] - colour[3]) <= 47)
                ++n;
    }
    // A real electrode is narrow, so its turned rectangle should also cover other colours. If 82%
    // or more matches the electrode's mean colour, the area is a larger even patch: a 10 x 20
    // electrode needs fewer than 164 matching pixels out of 200.
    return double(n) < 0.82 * double(area);
}

enum class CpScanEnd { Found, Failed };

// The threshold scan of one pass of a profile step; on Found the electrodes are in regions 1, 3.
CpScanEnd cpScan(CpSearch& s, int step, int pass, CpPair& pair) {
    const vImage_Buffer* second = nullptr;
    if (!cpPrepareStep(s, step, &second)) return CpScanEnd::Failed;
    const bool big = s.width >= 25 && s.height >= 25;
    if (big) vImageBlur(s.w.get(), 5);
    // The copy belongs to the previous contents of W; cpTopBottom makes a new one when it needs
    // it.
    s.wBlurred.reset();
    const Rect sr = s.sampling;
    const int n = s.width;
    std::vector<float> p(std::size_t(n), 0.0f);
    bool ok = true;
    if (s.dual) {
        ok = cpAddProfile(p, vImageSampling_X(s.w.get(), 1, sr), 1.0f) &&
             cpAddProfile(p, vImageSampling_X(s.w.get(), sr), 1.0f);
        // Subtracting channel 3 lowers columns where blue is strong. This can make values
        // negative, which is why the peak search below starts at 0.
        if (ok && (step == 3 || pass == 2)) ok = cpAddProfile(p, vImageSampling_X(s.w.get(), 3, sr), -1.0f);
    } else {
        ok = cpAddProfile(p, vImageSampling_X(s.w.get(), sr), 1.0f);
    }
    if (ok && step == 4) ok = cpAddProfile(p, vImageSampling_X(second, sr), 1.0f);
    if (!ok) return CpScanEnd::Failed;
    if (s.dual && big) Sampling_LPF(p.data(), n);
    float mx = 0;
    for (float v : p) mx = std::max(mx, v);
    // Scaling the peak to the image height lets the integer thresholds suit dim and bright images
    // alike, and bounds their number by the height.
    if (mx > 0)
        for (float& v : p) v = v * float(s.height) / mx;
    double mu = 0, var = 0;
    for (float v : p) mu += v;
    mu /= n;
    for (float v : p) var += (v - mu) * (v - mu);
    const double sigma = std::sqrt(var / n);
    s.profile = p;
    s.mean = float(mu);
    s.meanPlusSigma = float(mu + sigma);

    const int stop = int(std::rint(mu));
    // Half a standard deviation above the mean. With mean 20 and deviation 10 the scan runs from
    // 25 down to 21.
    const int first = int(std::rint((mu + (mu + sigma)) * 0.5));
    if (first == stop) return CpScanEnd::Failed; // a flat profile
    // The least band length is 5% of the width, which drops thin streaks; below a width of 20 it
    // is 0 and filters nothing.
    const int m = int(s.width * 0.05);
    const int c = s.width / 2;
    int leftBound = 0, rightLimit = s.width;
    const int rightBound = c;
    bool restarted = false;
    for (int t = first; t > stop; --t) {
        // left and right point into this list, so they are valid for the current threshold only.
        const std::vector<CpBand> bands = cpBands(p, t);
        const CpBand* left = nullptr;
        const CpBand* right = nullptr;
        // The last match wins on the left and the first on the right, so both are the bands
        // nearest the middle.
        for (const CpBand& b : bands)
            if (b.start >= leftBound && b.end() < c && b.length >= m) left = &b;
        for (const CpBand& b : bands)
            if (b.start >= rightBound && b.length >= m && b.end() < rightLimit) {
                right = &b;
                break;
            }
        if (!left || !right) continue;
        // A band must stay half its own length away from the middle: with the middle at 50, a left
        // band 10 long may end at 45 at most. Otherwise bands have probably merged with the body,
        // and the scan restarts once from a higher threshold; a second time it fails.
        if (left->end() > c - left->length / 2 || right->start < c + right->length / 2) {
            if (restarted) return CpScanEnd::Failed;
            restarted = true;
            t = int(std::rint(mu + sigma)); // the loop steps on to rint(mu + sigma) - 1
            continue;
        }
        if (cpRatio(left->length, right->length) < 0.5) continue;
        Rect e1{}, e3{};
        if (!cpTopBottom(s, *left, *right, e1, e3)) continue;
        if (cpPairFails(s, e1, e3)) continue;
        if (s.hasStored) {
            const Rect& s1 = s.stored.parts[kChipLeftElectrode].rect;
            const Rect& s3 = s.stored.parts[kChipRightElectrode].rect;
            const int newW = e3.right - e1.left, oldW = s3.right - s1.left;
            // The overall width may differ from the stored one by the mean stored electrode width.
            // Beyond that, the electrode whose centre moved further is taken as the wrong one.
            if (std::abs(newW - oldW) > (cpWidth(s1) + cpWidth(s3)) / 2) {
                const int d1 = std::abs((e1.left + e1.right) - (s1.left + s1.right));
                const int d3 = std::abs((e3.left + e3.right) - (s3.left + s3.right));
                const bool leftWrong = d1 > d3;
                bool drop = true;
                // Too wide means that a band outside the chip was taken, so later thresholds must
                // search inside it. Stored electrodes at 20-30 and 70-80 with new ones at 5-15 and
                // 70-80 give widths 60 and 75; the difference 15 exceeds 10, and leftBound becomes
                // 15. A pair that is too narrow is dropped with the bounds unchanged.
                if (newW > oldW) {
                    int nl = leftBound, nr = rightLimit;
                    if (leftWrong)
                        nl = e1.right;
                    else
                        nr = e3.left;
                    const bool tooNarrow = (leftWrong ? c - nl : nr - c) < m || (nr - nl) < 0.4 * s.width;
                    if (tooNarrow) {
                        // When the tighter bounds would leave too little room to search, the pair
                        // is kept in spite of the stored width.
                        drop = false;
                    } else {
                        leftBound = nl;
                        rightLimit = nr;
                    }
                }
                if (drop) continue;
            }
        }
        // Edge refinement on the profile.
        e1.left = short(e1.left - cpRefineEdge(p, e1.left, -1));
        // The right edge is exclusive, so the walk starts on the last column inside.
        e1.right = short(e1.right + cpRefineEdge(p, e1.right - 1, 1));
        e3.left = short(e3.left - cpRefineEdge(p, e3.left, -1));
        e3.right = short(e3.right + cpRefineEdge(p, e3.right - 1, 1));
        // The cross check needs the mean colours, so the regions are written before the pair is
        // accepted. On failure cpProfileStep zeroes them again.
        resampling_pole_param(&s.chip->parts[kChipLeftElectrode], s.input, e1);
        resampling_pole_param(&s.chip->parts[kChipRightElectrode], s.input, e3);
        if (!cpCrossCheckPasses(s, e1, s.chip->parts[kChipLeftElectrode].color) ||
            !cpCrossCheckPasses(s, e3, s.chip->parts[kChipRightElectrode].color))
            return CpScanEnd::Failed;
        pair.e1 = e1;
        pair.e3 = e3;
        return CpScanEnd::Found;
    }
    return CpScanEnd::Failed;
}

void cpZeroElectrodes(Chip* chip) {
    chip->parts[kChipLeftElectrode] = ChipPart{};
    chip->parts[kChipRightElectrode] = ChipPart{};
}

// Acceptance 1 to 3 of a pass: margins, gap against the stored one, elongation.
bool cpAcceptable(const CpSearch& s, CpPair& pair) {
    const int margin = int(std::rint(s.width * 0.05));
    // An electrode this close to the side may be cut off by the image.
    if (pair.e1.left < margin || pair.e3.right > s.width - margin) return false;
    if (s.hasStored) {
        const int gap = pair.e3.left - pair.e1.right;
        const int oldGap =
            s.stored.parts[kChipRightElectrode].rect.left - s.stored.parts[kChipLeftElectrode].rect.right;
        // Overlapping electrodes have a negative gap and fail here too when a stored gap exists.
        if (cpRatio(gap, oldGap) < 0.65) return false;
    }
    pair.penalty = 0;
    for (const Rect* e : {&pair.e1, &pair.e3}) {
        // The width may be at most about 65% of the height. A 25 x 40 electrode gives 1 - 0.625 =
        // 0.375, which passes but adds 0.025 to the penalty.
        const double v = std::fabs(1.0 - double(cpWidth(*e)) / std::max(1, cpHeight(*e)));
        if (v < 0.35) return false;
        if (v < 0.4) pair.penalty += 0.4 - v;
    }
    return true;
}

// One profile step with its possible second pass over the electrodes' rows.
bool cpProfileStep(CpSearch& s, int step, CpPair& pair) {
    s.resetSampling();
    for (int pass = 1; pass <= 2; ++pass) {
        if (cpScan(s, step, pass, pair) != CpScanEnd::Found || !cpAcceptable(s, pair)) break;
        if (pass == 2) return true;
        const int l1 = cpWidth(pair.e1), l3 = cpWidth(pair.e3);
        bool same;
        // With a stored chip each width is compared with its own stored width, so electrodes that
        // really differ are not rejected; otherwise they are compared with each other.
        if (s.hasStored)
            same = cpRatio(l1, cpWidth(s.stored.parts[kChipLeftElectrode].rect)) >= 0.75 &&
                   cpRatio(l3, cpWidth(s.stored.parts[kChipRightElectrode].rect)) >= 0.75;
        else
            same = cpRatio(l1, l3) >= 0.75;
        if (same) return true;
        const Rect u = q7n::chip::chipUnion(pair.e1, pair.e3);
        // Rows without electrode dilute the profile, so the second pass samples only the rows both
        // electrodes span. Its result is returned without the width comparison; if it fails, the
        // first pass is given up as well.
        s.sampling = Rect{u.top, 0, u.bottom, short(s.width)};
    }
    cpZeroElectrodes(s.chip);
    s.resetSampling();
    return false;
}

// Step 5: the stored electrodes found again by the integral-image search on world 3.
bool cpStoredStep(CpSearch& s, CpPair& pair) {
    if (!s.hasStored) return false;
    Rect rects[2] = {s.stored.parts[kChipLeftElectrode].rect, s.stored.parts[kChipRightElectrode].rect};
    const Rect u = q7n::chip::chipUnion(rects[0], rects[1]);
    const unsigned char zoomed = ((**s.obj).flags & kObjFlagZoomed) ? 1 : 0;
    // The stored chip must span at least 80 pixels after conversion from the zoomed scale; smaller
    // ones are not searched for this way.
    if (q7n::camera::pixelToRealZoom(long(cpWidth(u)), zoomed) < 80) return false;
    const vImage_Buffer* w3 = s.world(3);
    const vImage_Buffer* w2 = s.world(2);
    if (!w3 || !w2) return false;
    OwnedBuffer eq3 = q7n::chip::copyChipBuffer(*w3), eq2 = q7n::chip::copyChipBuffer(*w2);
    if (!eq3.valid() || !eq2.valid()) return false;
    vImage_Equalization(eq3.get(), 200, 2.0);
    vImage_Equalization(eq2.get(), 200, 1.0);
    // The search range is the free margin around the stored pair, so a shifted pair does not leave
    // the image.
    const int rangeH = std::min<int>(u.left, s.width - u.right);
    const int rangeV = std::min<int>(u.top, s.height - u.bottom);
    const SInt32 found = IntegralImageSearch(eq3.get(), rects, 2, rangeH, rangeV, 4, 1);
    // The result packs two signed halves, horizontal above vertical: 0x0003FFFE means 3 to the
    // right and 2 up. -32768 in either half means that nothing was found.
    const SInt16 dh = SInt16(UInt32(found) >> 16), dv = SInt16(found & 0xFFFF);
    if (dh == -32768 || dv == -32768) return false;
    for (Rect& r : rects) OffsetRect(&r, dh, dv);
    float* red = vImageSampling_X(eq3.get(), 1);
    if (!red) return false;
    bool ok = true;
    // Failures in this loop leave through ok rather than a return, so that the sampled profile is
    // still freed below.
    for (int i = 0; i < 2 && ok; ++i) {
        Rect& e = rects[i];
        const Rect c = q7n::chip::chipClip(e, s.width, s.height);
        if (q7n::chip::chipRectEmpty(c)) {
            ok = false;
            break;
        }
        long bright = 0;
        for (int y = c.top; y < c.bottom; ++y)
            for (int x = c.left; x < c.right; ++x) bright += q7n::chip::chipPixel(*eq3.get(), x, y)[1] >= 129;
        // At least a tenth of the electrode must be bright in red, or the match lies on a dark
        // area.
        if (double(bright) < 0.1 * double(cpWidth(c)) * cpHeight(c)) ok = false;
        const int w = cpWidth(c);
        double own = 0, outside = 0;
        for (int x = c.left; x < c.right; ++x) own += red[x];
        for (int j = 0; j < w; ++j) {
            // The strip of equal width on the outer side: left of the left electrode, right of the
            // right one. At the image border the edge column is repeated, so the sum still has w
            // terms.
            const int x = std::clamp(i == 0 ? c.left - w + j : c.right + j, 0, s.width - 1);
            outside += red[x];
        }
        // The strip's mean must be below half the electrode's own. Written as a negation, the test
        // also rejects an electrode whose columns are all zero.
        if (!(outside / w < 0.5 * (own / w))) ok = false;
        // The search fixed only the columns; the rows are measured anew over the full height on
        // the equalised world 2.
        e = Rect{0, c.left, short(s.height), c.right};
        PoleTopBottom(eq2.get(), &e, 0);
    }
    std::free(red);
    if (!ok) return false;
    pair.e1 = rects[0];
    pair.e3 = rects[1];
    pair.penalty = 0;
    resampling_pole_param(&s.chip->parts[kChipLeftElectrode], s.input, pair.e1);
    resampling_pole_param(&s.chip->parts[kChipRightElectrode], s.input, pair.e3);
    return true;
}

// The colour extent verification: the bright area around each electrode must stay taller than
// wide.
bool cpColourExtentPasses(CpSearch& s, int world, const CpPair& pair) {
    const vImage_Buffer* src = s.world(world);
    if (!src) return false;
    OwnedBuffer b = q7n::chip::copyChipBuffer(*src);
    if (!b.valid()) return false;
    vImageBlur(b.get(), 11);
    double excess = 0;
    const Rect es[2] = {pair.e1, pair.e3};
    for (int i = 0; i < 2; ++i) {
        const Rect& e = es[i];
        // The quarters shrink the rectangle to its middle for the mean colour, away from the
        // edges, and widen it for the search, so that a colour running on beyond the electrode
        // shows up.
        const int qw = cpWidth(e) / 4, qh = cpHeight(e) / 4;
        int mean[3];
        q7n::chip::chipMeanRGB(
            *b.get(), Rect{short(e.top + qh), short(e.left + qw), short(e.bottom - qh), short(e.right - qw)},
            mean);
        // The tolerance is a fifth of the mean brightness: 120, 150, 180 average 150, which allows
        // 30 per channel.
        const int q = int(std::rintf(float(mean[0] + mean[1] + mean[2]) / 3.0f * 0.2f));
        const Rect g = q7n::chip::chipClip(
            Rect{short(e.top - qh), short(e.left - qw), short(e.bottom + qh), short(e.right + qw)}, s.width,
            s.height);
        int x0 = 32767, y0 = 32767, x1 = -1, y1 = -1;
        for (int y = g.top; y < g.bottom; ++y)
            for (int x = g.left; x < g.right; ++x) {
                const std::uint8_t* p = q7n::chip::chipPixel(*b.get(), x, y);
                if (std::abs(p[1] - mean[0]) <= q && std::abs(p[2] - mean[1]) <= q &&
                    std::abs(p[3] - mean[2]) <= q) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
            }
        // No pixel near the mean colour means there is no extent to judge; the electrode is passed
        // over rather than failed.
        if (x1 < 0) continue;
        const double e_ = double(x1 - x0 + 1) / double(y1 - y0 + 1);
        if (e_ > 0.73) return false;
        // The left electrode's excess over 0.7 counts against the right one: 0.72 on the left
        // leaves 0.02, so 0.69 on the right makes 0.71 and fails, though each is under 0.73.
        if (i == 0) {
            if (e_ > 0.7) excess = e_ - 0.7;
        } else if (excess > 0 && e_ + excess > 0.7) {
            return false;
        }
    }
    return true;
}

// Has to match the worlds used by cpPrepareStep and cpStoredStep, so that a pair is verified under
// the lighting it was found in.
int cpStepWorld(int step) {
    switch (step) {
    case 0:
    case 3:
        return 1;
    case 5:
        return 3;
    default:
        return 2;
    }
}

bool cpRunStep(CpSearch& s, int step, CpPair& pair) {
    const bool found = step == 5 ? cpStoredStep(s, pair) : cpProfileStep(s, step, pair);
    if (!found) cpZeroElectrodes(s.chip);
    return found;
}

// The body between the electrodes; paints its pixels white in W when asked.
void cpMeasureBody(CpSearch& s, Rect& e1, Rect& e3, bool paintBody) {
    ChipPart& body = s.chip->parts[kChipBody];
    // Only the rows that both electrodes share, so the body is not mixed with background beside
    // the shorter one.
    Rect r{std::max(e1.top, e3.top), e1.right, std::min(e1.bottom, e3.bottom), e3.left};
    FitRect(&r);
    r.top = short(std::max<int>(r.top, 0));
    r.bottom = short(std::min<int>(r.bottom, s.height));
    body.rect = r;
    // Defaults for the early exits below: a body that cannot be measured has size 1 and a black
    // colour.
    body.size = 1;
    std::memset(body.color, 0, 4);
    if (q7n::chip::chipRectEmpty(r) || r.left < 0 || r.right > s.width) return;
    vImage_Buffer cut{};
    if (!vimage2vimage(s.input, &cut, r)) return;
    OwnedBuffer owned(cut);
    vimageMostRGBisWhite(owned.get());
    long n = 0, sum[3] = {0, 0, 0};
    for (int y = 0; y < owned.height(); ++y)
        for (int x = 0; x < owned.width(); ++x) {
            // The cut-out serves only as a mask, where red 255 marks a body pixel. The colour is
            // summed from the input at the same place, because the mask has lost it.
            if (q7n::chip::chipPixel(*owned.get(), x, y)[1] != 255) continue;
            const std::uint8_t* p = q7n::chip::chipPixel(*s.input, r.left + x, r.top + y);
            ++n;
            for (int c = 0; c < 3; ++c) sum[c] += p[c + 1];
            if (paintBody) std::memset(q7n::chip::chipPixel(*s.w.get(), r.left + x, r.top + y), 255, 4);
        }
    body.size = UInt16(n > 0 ? (n & 0xFFFF) : 1);
    if (n > 0)
        for (int c = 0; c < 3; ++c) body.color[c + 1] = UInt8(sum[c] / n);
    for (int i = 0; i < 2; ++i) {
        Rect& e = i == 0 ? e1 : e3;
        const Rect before = e;
        // The electrodes must cover the body's rows. A changed one is measured again, and the
        // caller's rectangles change with it, so the fillet search gets the extended ones.
        e.top = std::min(e.top, r.top);
        e.bottom = std::max(e.bottom, r.bottom);
        if (std::memcmp(&before, &e, sizeof e) != 0)
            resampling_pole_param(&s.chip->parts[i == 0 ? kChipLeftElectrode : kChipRightElectrode], s.input,
                                  e);
    }
}

} // namespace

void resampling_pole_param(ChipPart* region, const vImage_Buffer* image, Rect rect) {
    if (!region) return;
    region->rect = rect;
    // The centre of the rectangle, not a centroid of its pixels.
    region->gravity = Point{short((rect.top + rect.bottom) / 2), short((rect.left + rect.right) / 2)};
    region->size = UInt16(long(cpHeight(rect)) * cpWidth(rect));
    // Position and size are already set here; with an empty rectangle or an unusable image the
    // colour keeps its former value.
    if (q7n::chip::chipRectEmpty(rect) || !q7n::chip::chipUsable(image)) return;
    int mean[3];
    if (!q7n::chip::chipMeanRGB(*image, rect, mean)) return;
    for (int c = 0; c < 3; ++c) region->color[c + 1] = UInt8(mean[c]);
}

short makeChipParam(OBJ** obj, vImage_Buffer* image, Chip* chip) {
    if (!chip || !obj || !*obj || !q7n::chip::chipUsable(image)) return 0;
    CpSearch s;
    s.obj = obj;
    s.input = image;
    s.chip = chip;
    s.width = int(image->width);
    s.height = int(image->height);
    s.dual = gHasDOAL2 != 0 && gMMCBIs198_RGB != 0;
    UInt16 option = 0;
    std::memcpy(&option, reinterpret_cast<const std::uint8_t*>(*obj) + kCpChipOptionWord, sizeof option);
    s.poleOption = (option & 1) != 0;
    if (const Chip* stored = getChipPartsPtr(obj)) {
        // Copied by value, so that writing into chip during the search cannot change what the
        // results are compared with.
        s.stored = *stored;
        s.hasStored = !q7n::chip::chipRectEmpty(s.stored.parts[kChipLeftElectrode].rect) &&
                      !q7n::chip::chipRectEmpty(s.stored.parts[kChipRightElectrode].rect);
    }
    s.w = q7n::chip::copyChipBuffer(*image);
    if (!s.w.valid()) return 0;
    s.resetSampling();

    auto& hooks = q7n::chip::chipHooks();
    const bool editor = hooks.ShowWindowOfChipParts();
    // In the editor, 0 to 4 selects a single step; other values run the whole list, which ends at
    // a negative entry.
    const long only = editor ? hooks.indexOfFindPole() : 5;
    std::vector<short> list;
    if (editor && only >= 0 && only <= 4)
        list.push_back(short(only));
    else
        for (const short* p = s.dual ? q7n::chip::proc : q7n::chip::proc_FHD; *p >= 0; ++p)
            list.push_back(*p);

    CpPair pair;
    bool found = false;
    int lastStep = -1;
    bool fallbackDone = false;
    for (short step : list) {
        lastStep = step;
        // A step that finds nothing hands over to the next one, unless a world was missing.
        if (!cpRunStep(s, step, pair)) {
            if (s.worldMissing) break;
            continue;
        }
        if (pair.penalty <= 0.1 && (s.dual || cpColourExtentPasses(s, cpStepWorld(step), pair))) {
            found = true;
            break;
        }
        // A pair that was found but refused ends the search. Without dual lighting one fallback
        // step may still replace it, except after step 5 or when the editor chose a single step.
        cpZeroElectrodes(chip);
        if (!s.dual && !fallbackDone && !(editor && only <= 4) && step != 5) {
            fallbackDone = true;
            lastStep = q7n::chip::proc_5[0];
            found = cpRunStep(s, lastStep, pair) && cpColourExtentPasses(s, cpStepWorld(lastStep), pair);
            if (!found) cpZeroElectrodes(chip);
        }
        break;
    }
    if (s.worldMissing && !found) cpZeroElectrodes(chip);
    if (editor) hooks.setResultFindPole(found ? lastStep : -1);

    // The editor shows the electrodes on the world 1 picture.
    if (s.wWorld != 1) s.loadW(1);
    const long paint = paintView();
    if (found) {
        // In a paint mode the picture is blanked first, so that only the painted regions show.
        if (paint != 0) cpFillRect(*s.w.get(), Rect{0, 0, short(s.height), short(s.width)}, 0, 0, 0);
        Rect e1 = chip->parts[kChipLeftElectrode].rect, e3 = chip->parts[kChipRightElectrode].rect;
        // The body comes before the fillets because it may extend e1 and e3. Electrodes and centre
        // marks are painted last, so that they stay on top.
        cpMeasureBody(s, e1, e3, (paint & q7n::chip::kChipPaintBody) != 0);
        fillet_fill(obj, &e1, &e3, s.w.get(), chip);
        if (paint & q7n::chip::kChipPaintElectrodes) {
            cpFillRect(*s.w.get(), e1, 0, 0, 255);
            cpFillRect(*s.w.get(), e3, 0, 0, 255);
        }
        if (paint & q7n::chip::kChipPaintCentres) {
            cpStrokeSquare(*s.w.get(), chip->parts[kChipLeftElectrode].gravity, 0);
            cpStrokeSquare(*s.w.get(), chip->parts[kChipRightElectrode].gravity, 0);
            cpStrokeSquare(*s.w.get(), chip->parts[kChipLeftFillet].gravity, 255);
            cpStrokeSquare(*s.w.get(), chip->parts[kChipRightFillet].gravity, 255);
        }
    }
    if (paint & q7n::chip::kChipPaintSampling) {
        // Done whether or not a chip was found, so the graph also helps with a failed search. It
        // shows the last profile computed, cut to the room in sampleCopy, and none (count 0) if no
        // step got that far.
        const std::size_t n = std::min<std::size_t>(s.profile.size(), std::size(sampleCopy.values));
        sampleCopy.count = SInt32(n);
        sampleCopy.height = s.height;
        std::copy_n(s.profile.begin(), n, sampleCopy.values);
        sampleCopy.mean = s.mean;
        sampleCopy.meanPlusSigma = s.meanPlusSigma;
        sampleCopy.object = obj;
    }
    // The caller's image is overwritten even when nothing was found. The measurements read it
    // through s.input, so they must all come before this line.
    q7n::chip::copyChipPixels(*s.w.get(), *image);
    return found ? 1 : 0;
}
