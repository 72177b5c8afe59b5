/*
 * Measures and recolours pixels of 16- and 32-bit worlds under a mask. The masked routines share
 * one pattern: PairedWalk clips two rectangles to their maps, then each pixel pair is visited and
 * the mask decides whether it counts. The level-table routines fill a caller's table of four
 * 32-bin histograms, while GetHistogramAutoLevel reads only the global histData, which must be
 * filled beforehand. A walk that cannot open makes a routine return an empty or zero result
 * instead of touching pixels. Some routines write into the world or mask they are given, so the
 * caller has to know which one is consumed.
 */
#include "checks/learndiff/hist_levels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "imaging/filters/hsl.h"
#include "imaging/pixels/pixel_area.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/quickdraw.h"

// Shared global state: HistGraphModel::draw and GetHistogramAutoLevel read histData directly, so
// its contents must match the selected frame before either runs.
SInt32 histData[q7n::hist::kTableSize];
SInt32 histData2[q7n::hist::kTableSize];

namespace {

using q7n::px::PixelArea;

// The null test comes first so that GetGWorldPixMap is never called without a world.
bool worldArea(GWorldPtr world, PixelArea& a) {
    return world && q7n::px::mapOf(GetGWorldPixMap(world), a);
}

// A pixel of a mask world belongs to the frame when any of its colour bytes is set.
inline bool maskOn(const UInt8* m) {
    // Byte 0 of the pixel is left out, so a mask pixel whose other three bytes are zero stays off
    // whatever byte 0 holds.
    return (m[1] | m[2] | m[3]) != 0;
}
// ... and a pixel of a drawn world when all of them are.
inline bool drawnOn(const UInt8* m) {
    return m[1] != 0 && m[2] != 0 && m[3] != 0;
}

// The 5-bit levels of a pixel: the 5-bit fields of a 16-bit pixel, the bytes / 8 of a 32-bit one.
inline q7n::px::Levels levels5(const UInt8* p, int bytesPerPixel) {
    q7n::px::Levels c = q7n::px::levelsAt(p, bytesPerPixel);
    if (bytesPerPixel == 4) c = {c.r >> 3, c.g >> 3, c.b >> 3};
    return c;
}
// The 8-bit levels of a pixel: the 5-bit fields of a 16-bit pixel times 8.
inline q7n::px::Levels levels8(const UInt8* p, int bytesPerPixel) {
    q7n::px::Levels c = q7n::px::levelsAt(p, bytesPerPixel);
    if (bytesPerPixel == 2) c = {c.r << 3, c.g << 3, c.b << 3};
    return c;
}

// Needs 5-bit levels, since a larger value would count in the next channel's block or past the
// table. Each pixel adds one to every block, so the four totals are equal. Levels (31, 10, 4)
// raise grey bin 45 / 3 = 15 and entries 63, 74 and 100.
inline void countLevels(SInt32* table, q7n::px::Levels c) {
    using q7n::hist::kBins;
    ++table[(c.r + c.g + c.b) / 3];
    ++table[kBins + c.r];
    ++table[2 * kBins + c.g];
    ++table[3 * kBins + c.b];
}

// Two rectangles walked together from their top-left corners over their common size, kept to the
// rows and columns at which both lie inside their maps.
struct PairedWalk {
    PixelArea w, m;
    int rows0 = 0, rows1 = 0, cols0 = 0, cols1 = 0;
    Rect wr{}, mr{};

    // Computes the half-open ranges of row and column offsets, relative to both rectangles'
    // corners, that are valid in both maps. The mask must be 32 bits deep; the world may have
    // another depth. With a rectangle top of -5 on a map starting at 0, rows0 becomes 5, so the
    // first five rows are skipped in both worlds and the pairing stays aligned. False means there
    // is nothing to walk.
    bool open(GWorldPtr world, GWorldPtr mask, const Rect& worldRect, const Rect& maskRect) {
        if (!worldArea(world, w) || !worldArea(mask, m) || m.depth() != 32) return false;
        wr = worldRect;
        mr = maskRect;
        const Rect& wb = w.bounds();
        const Rect& mb = m.bounds();
        int rows = std::min(wr.bottom - wr.top, mr.bottom - mr.top);
        int cols = std::min(wr.right - wr.left, mr.right - mr.left);
        rows0 = std::max({0, wb.top - wr.top, mb.top - mr.top});
        rows1 = std::min({rows, wb.bottom - wr.top, mb.bottom - mr.top});
        cols0 = std::max({0, wb.left - wr.left, mb.left - mr.left});
        cols1 = std::min({cols, wb.right - wr.left, mb.right - mr.left});
        return rows1 > rows0 && cols1 > cols0;
    }
    UInt8* worldAt(int i, int j) const { return w.at(wr.left + j, wr.top + i); }
    UInt8* maskAt(int i, int j) const { return m.at(mr.left + j, mr.top + i); }
};

} // namespace

void GetRGBLevelTable32(GWorldPtr world, GWorldPtr mask, const Rect& rect, SInt32* table) {
    // Cleared before the walk is opened, so a failure leaves an empty table rather than the
    // previous frame's counts.
    std::memset(table, 0, sizeof(SInt32) * q7n::hist::kTableSize);
    PairedWalk walk;
    if (!walk.open(world, mask, rect, rect)) return;
    const int bpp = walk.w.bytesPerPixel();
    for (int i = walk.rows0; i < walk.rows1; ++i) {
        // The pointers are fetched anew for each row because a row of a map may be longer than its
        // visible pixels; within a row they advance by the pixel size of their own world.
        UInt8* wp = walk.worldAt(i, walk.cols0);
        const UInt8* mp = walk.maskAt(i, walk.cols0);
        for (int j = walk.cols0; j < walk.cols1; ++j, wp += bpp, mp += 4) {
            if (maskOn(mp))
                countLevels(table, levels5(wp, bpp));
            else
                q7n::px::storeLevels(wp, bpp, {0, 0, 0}, -1);
        }
    }
}

void GetRGBLevelTable16(GWorldPtr world, GWorldPtr mask, const Rect& worldRect, const Rect& maskRect,
                        SInt32* table) {
    // As in GetRGBLevelTable32, the table is cleared before anything can fail.
    std::memset(table, 0, sizeof(SInt32) * q7n::hist::kTableSize);
    PairedWalk walk;
    if (!walk.open(world, mask, worldRect, maskRect)) return;
    const int bpp = walk.w.bytesPerPixel();
    for (int i = walk.rows0; i < walk.rows1; ++i) {
        const UInt8* wp = walk.worldAt(i, walk.cols0);
        const UInt8* mp = walk.maskAt(i, walk.cols0);
        for (int j = walk.cols0; j < walk.cols1; ++j, wp += bpp, mp += 4)
            if (maskOn(mp)) countLevels(table, levels5(wp, bpp));
    }
}

// Here the drawn frame takes the walk's world side and the mask world its mask side, and both must
// be 32 bits deep. Bits already in the mask pixels are kept, so several frames can mark the same
// mask with different bits.
Rect WhiteIsMaskBit(GWorldPtr mask, GWorldPtr drawn, const Rect& rect, UInt32 bit) {
    short left = 32000, top = 32000, right = 0, bottom = 0;
    PairedWalk walk;
    if (walk.open(drawn, mask, rect, rect) && walk.w.depth() == 32) {
        for (int i = walk.rows0; i < walk.rows1; ++i) {
            const UInt8* dp = walk.worldAt(i, walk.cols0);
            UInt8* mp = walk.maskAt(i, walk.cols0);
            for (int j = walk.cols0; j < walk.cols1; ++j, dp += 4, mp += 4) {
                if (!drawnOn(dp)) continue;
                store32(mp, load32(mp) | bit);
                const short h = short(rect.left + j), v = short(rect.top + i);
                left = std::min(left, h);
                right = std::max(right, h);
                top = std::min(top, v);
                bottom = std::max(bottom, v);
            }
        }
    }
    // When no pixel was drawn, the start values (left 32000, right 0) are still in place and give
    // the empty rectangle.
    if (right <= left || bottom <= top) return Rect{0, 0, 0, 0};
    // The extremes are inclusive pixel positions and a Rect ends one past them: columns 10 to 19
    // give left 10 and right 20.
    return Rect{top, left, short(bottom + 1), short(right + 1)};
}

// Starts with a zero-width window at the fullest bin and grows it by 1/32 at a time until
// getInnerGray reports the target percentage. A peak in bin 16 starts at 0.5 and first weighs
// 0.46875..0.5 against 0.5..0.53125.
long GetHistogramAutoLevel(float target, float* lower, float* upper, int channel) {
    using q7n::hist::kBins;
    // Clamped so that an odd channel number cannot index outside histData.
    const SInt32* bins = histData + std::clamp(channel, 0, 3) * kBins;
    long sum = 0;
    int peak = 0; // the first bin of the greatest count
    for (int i = 0; i < kBins; ++i) {
        sum += bins[i];
        if (bins[i] > bins[peak]) peak = i;
    }
    // An empty histogram has no peak, so the window starts in the middle.
    float lo = sum == 0 ? 0.5f : float(peak) / 32.0f;
    float hi = lo;
    const float step = 1.0f / 32.0f;
    // The step limit ends the search when the target cannot be reached, as with an empty histogram
    // and a positive target.
    for (int n = 0; n < 32; ++n) {
        if (float(getInnerGray(bins, lo, hi, nullptr, nullptr)) >= target) break;
        const float g = lo - step, f = hi + step;
        if (f < 1.0f && g > 0.0f) {
            // The side that takes in the larger percentage wins; on a tie the upper edge moves.
            if (getInnerGray(bins, g, hi, nullptr, nullptr) > getInnerGray(bins, lo, f, nullptr, nullptr))
                lo = g;
            else
                hi = f;
        } else {
            // Once either candidate touches an end of the range, both edges move and are clamped.
            // With the peak in bin 0 the lower edge stays at 0 while the upper one climbs.
            lo = std::max(0.0f, g);
            hi = std::min(1.0f, f);
        }
    }
    // Reached when the target was already met at the start. The window must not have zero width,
    // so 0.5 becomes about 0.49..0.51, while an edge near 0 or 1 stays put.
    if (lo == hi) {
        if (lo > 0.01f) lo -= 0.01f;
        if (hi < 0.99f) hi += 0.01f;
    }
    *lower = lo;
    *upper = hi;
    return sum;
}

int GetHueAngle(GWorldPtr world, GWorldPtr mask, const Rect& worldRect, const Rect& maskRect, float* hue,
                float* saturation) {
    PairedWalk walk;
    if (!walk.open(world, mask, worldRect, maskRect)) return q7n::hist::kDominantNone;
    const int bpp = walk.w.bytesPerPixel();
    // 64-bit sums leave room for the multiplication by 2048 below. The greatest mean level, 31,
    // becomes 63488 and still fits a 16-bit component.
    std::uint64_t r = 0, g = 0, b = 0, count = 0;
    for (int i = walk.rows0; i < walk.rows1; ++i) {
        const UInt8* wp = walk.worldAt(i, walk.cols0);
        const UInt8* mp = walk.maskAt(i, walk.cols0);
        for (int j = walk.cols0; j < walk.cols1; ++j, wp += bpp, mp += 4) {
            if (!maskOn(mp)) continue;
            const q7n::px::Levels c = levels5(wp, bpp);
            r += unsigned(c.r);
            g += unsigned(c.g);
            b += unsigned(c.b);
            ++count;
        }
    }
    if (count == 0) return q7n::hist::kDominantNone;
    // Both depths sum 5-bit levels, so one divisor by the pixel count gives 16-bit means for both
    // (dividing a 16-bit world's sums by an eighth of the count overflowed the components).
    RGBColor mean{UInt16(r * 2048 / count), UInt16(g * 2048 / count), UInt16(b * 2048 / count)};
    HSLColor hsl{};
    RGB2HSL(&mean, &hsl);
    *hue = float(hsl.hue) / 32767.0f;
    *saturation = float(hsl.saturation) / 65535.0f;
    const float fr = float(mean.red) / 65536.0f, fg = float(mean.green) / 65536.0f,
                fb = float(mean.blue) / 65536.0f;
    // A colour must lead both others by more than a tenth of full scale. Mean levels 20, 16, 10
    // scale to 0.625, 0.5 and 0.3125, so red dominates; with 17 for green the lead is only about
    // 0.094 and none does.
    auto dominates = [](float x, float y, float z) { return x > y && x > z && x - y > 0.1f && x - z > 0.1f; };
    if (dominates(fr, fg, fb)) return q7n::hist::kDominantRed;
    if (dominates(fg, fr, fb)) return q7n::hist::kDominantGreen;
    if (dominates(fb, fr, fg)) return q7n::hist::kDominantBlue;
    return q7n::hist::kDominantNone;
}

// The mask world is both input and output: each pixel's coverage is read before the result
// overwrites it. The mask must therefore be drawn afresh before another call, or the painted
// colours would be taken for coverage.
long paintInnerGray(GWorldPtr world, GWorldPtr mask, const Rect& worldRect, const Rect& maskRect,
                    const SInt32* /*table*/, float lower, float upper, int channel) {
    PairedWalk walk;
    if (!walk.open(world, mask, worldRect, maskRect)) return 0;
    const int bpp = walk.w.bytesPerPixel();
    long count = 0;
    for (int i = walk.rows0; i < walk.rows1; ++i) {
        for (int j = walk.cols0; j < walk.cols1; ++j) {
            const UInt8* wp = walk.worldAt(i, j);
            UInt8* mp = walk.maskAt(i, j);
            const q7n::px::Levels c = levels8(wp, bpp);
            if (!maskOn(mp)) {
                q7n::px::storeLevels(mp, 4, c, 255);
                continue;
            }
            // Outside the smoothed interior the pixel stands in for all nine neighbours, so the
            // divisions below serve both cases.
            q7n::px::Levels sum{9 * c.r, 9 * c.g, 9 * c.b};
            // Smoothing reads a 3 by 3 block, so it is limited to pixels with all neighbours
            // inside the walk, and to 32-bit worlds. The neighbours come from the world, which is
            // not written, so pixels already painted do not affect the mean.
            const bool interior =
                bpp == 4 && i > walk.rows0 && i + 1 < walk.rows1 && j > walk.cols0 && j + 1 < walk.cols1;
            if (interior) {
                sum = {0, 0, 0};
                for (int di = -1; di <= 1; ++di)
                    for (int dj = -1; dj <= 1; ++dj) {
                        const q7n::px::Levels n = levels8(walk.worldAt(i + di, j + dj), bpp);
                        sum = {sum.r + n.r, sum.g + n.g, sum.b + n.b};
                    }
            }
            int v;
            switch (channel) {
            case 1:
                v = sum.r / 9;
                break;
            case 2:
                v = sum.g / 9;
                break;
            case 3:
                v = sum.b / 9;
                break;
            default:
                // 27 is nine pixels times three components.
                v = (sum.r + sum.g + sum.b) / 27;
                break;
            }
            const float level = float(v) / 255.0f;
            // Both window edges are inclusive. A mean of 128 is level 0.502 and passes a window of
            // 0.4..0.6.
            if (level < lower || level > upper) {
                q7n::px::storeLevels(mp, 4, c, 255);
                continue;
            }
            ++count;
            // Mask red 255 gives pure yellow (255, 255, 0), while partial coverage keeps part of
            // the picture's colour. A pixel with red 0 but another byte set keeps its colour and
            // is still counted.
            const double a = mp[1] / 255.0;
            auto toward = [a](int comp, int goal) { return int(comp * (1.0 - a) + goal * a); };
            q7n::px::storeLevels(mp, 4, {toward(c.r, 255), toward(c.g, 255), toward(c.b, 0)}, 255);
        }
    }
    return count;
}

void Hist_RGBPreView(GWorldPtr world, int channel) {
    PixelArea a;
    if (!worldArea(world, a)) return;
    const int bpp = a.bytesPerPixel();
    const int top = bpp == 4 ? 255 : 31;
    const double k = getHistDeRGBexpValue() / 100.0;
    // Shows how far one component exceeds the other two. At strength 100 the pixel (200, 100, 50)
    // gives 400 - 150 = 250 for red; at 200 it would be 500 and is clamped to 255. A grey pixel
    // gives 0 in every colour channel.
    auto emphasis = [&](int main, int o1, int o2) {
        return std::clamp(int((2 * main - o1 - o2) * k), 0, top);
    };
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        for (int h = a.r.left; h < a.r.right; ++h) {
            UInt8* p = a.at(h, v);
            q7n::px::Levels c = q7n::px::levelsAt(p, bpp);
            switch (channel) {
            case 0: {
                const int m = (c.r + c.g + c.b) / 3;
                c = {m, m, m};
                break;
            }
            case 1:
                c = {emphasis(c.r, c.g, c.b), 0, 0};
                break;
            case 2:
                c = {0, emphasis(c.g, c.r, c.b), 0};
                break;
            case 3:
                c = {0, 0, emphasis(c.b, c.r, c.g)};
                break;
            default:
                break;
            }
            q7n::px::storeLevels(p, bpp, c, 255);
        }
    }
}

int getHistDeRGBexpValue() {
    return q7n::prefs::read<SInt32>(kPrefHistPreviewStrength);
}
