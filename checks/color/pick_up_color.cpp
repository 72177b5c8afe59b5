// The red-scale colour pick. Each mode reduces a pixel to the level by which its picked channel
// clears the threshold of the row over the other two; pixels that do not clear it become black.
// The loop is instantiated per depth, mode and output, so that the pixel test carries no branch on
// them.
#include "checks/color/pick_up_color.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "checks/color/channel_pick.h"
#include "checks/color/color_pixels_impl.h"
#include "model/settings/prefers.h"

SInt8 gRedScaleTable[kRedScaleSteps][kRedScaleLevels];
SInt8* gRedScaleTablePtr = nullptr;
SInt16 gWhiteCutLevelBase = 16;

namespace {

constexpr int kStepOffset = 16; // row index of gain step 0

SInt8* rowOf(int k) {
    return gRedScaleTable[k + kStepOffset];
}

} // namespace

void initRedScaleTable() {
    if (gRedScaleTablePtr) return;
    for (int k = -kStepOffset; k <= kStepOffset; ++k)
        for (int j = 0; j < kRedScaleLevels; ++j) {
            const double v = double(j) * (1.0 + 0.1 * double(k)) + 0.5;
            // The low byte of the truncated value: the largest entries stay below 128.
            rowOf(k)[j] = SInt8(UInt8(long(v) & 0xFF));
        }
    gRedScaleTablePtr = rowOf(0);
}

SInt8* GetgRedScaleTablePtr(short k) {
    if (k < -kStepOffset || k > kStepOffset) return nullptr;
    initRedScaleTable();
    return rowOf(k);
}

namespace {

// The white cut in 5-bit units: the base, plus the preference's white-cut offset while the live
// channel pick is in use.
int whiteCutLevel() {
    int w = gWhiteCutLevelBase;
    if (GetRorGorB() != 0) w += int(q7n::prefs::read<SInt32>(kPrefWhiteCutOffset));
    return w;
}

// The new levels of one pixel and its single picked value.
struct Picked {
    int r = 0, g = 0, b = 0, p = 0;
};

// Thresholds by level at the pixel's depth, the white cut and the top level.
struct PickScale {
    std::array<int, 256> t{};
    int wt = 0;
    int top = 0;
};

PickScale scaleOf(int bytesPerPixel, const SInt8* row) {
    PickScale s;
    if (bytesPerPixel == 4) {
        for (int v = 0; v < 256; ++v) s.t[std::size_t(v)] = 8 * row[v >> 3];
        s.wt = 8 * whiteCutLevel();
        s.top = 255;
    } else {
        for (int v = 0; v < kRedScaleLevels; ++v) s.t[std::size_t(v)] = row[v];
        s.wt = whiteCutLevel();
        s.top = 31;
    }
    return s;
}

// Twice the margin of threshold t over the larger of the two other levels, clamped.
inline int margin(int t, int o1, int o2, int top) {
    return std::clamp(2 * t - o1 - o2 - std::abs(o1 - o2), 0, top);
}

// The level c less the excess of the two others over the white cut, clamped.
inline int whiteCut(int c, int o1, int o2, const PickScale& s) {
    if (o1 > s.wt) c -= o1 - s.wt;
    if (o2 > s.wt) c -= o2 - s.wt;
    return std::clamp(c, 0, s.top);
}

template <int Mode> inline Picked pick(int R, int G, int B, const PickScale& s) {
    Picked out;
    if constexpr (Mode == 0 || Mode == 3) {
        const int t = s.t[std::size_t(Mode == 0 ? whiteCut(R, G, B, s) : R)];
        if (G < t && B < t) {
            out.r = out.p = margin(t, G, B, s.top);
            return out;
        }
        if constexpr (Mode == 3) {
            if (const int tg = s.t[std::size_t(G)]; R < tg && B < tg)
                out.g = margin(tg, R, B, s.top);
            else if (const int tb = s.t[std::size_t(B)]; R < tb && G < tb)
                out.b = margin(tb, R, G, s.top);
            out.p = std::min(s.top, out.b / 4 + out.g / 2);
        }
    } else if constexpr (Mode == 1) {
        const int t = s.t[std::size_t(whiteCut(B, G, R, s))];
        if (R < t && G < t) out.b = out.p = margin(t, R, G, s.top);
    } else {
        const int t = s.t[std::size_t(G)];
        if (R < t && B < t) out.g = out.p = margin(t, R, B, s.top);
    }
    return out;
}

template <int Bpp, int Mode, bool Gray> void pickLoop(PixMapHandle pm, const Rect& r, const PickScale& s) {
    for (int v = r.top; v < r.bottom; ++v) {
        UInt8* p = pixelAddress(pm, r.left, v);
        for (int h = r.left; h < r.right; ++h, p += Bpp) {
            const q7n::color::Levels c = q7n::color::levelsAt(p, Bpp);
            const Picked k = pick<Mode>(c.r, c.g, c.b, s);
            const q7n::color::Levels o =
                Gray ? q7n::color::Levels{k.p, k.p, k.p} : q7n::color::Levels{k.r, k.g, k.b};
            q7n::color::storeLevels(p, Bpp, o, -1);
        }
    }
}

template <int Bpp, int Mode> void pickLoop(PixMapHandle pm, const Rect& r, const PickScale& s, bool gray) {
    if (gray)
        pickLoop<Bpp, Mode, true>(pm, r, s);
    else
        pickLoop<Bpp, Mode, false>(pm, r, s);
}

template <int Bpp> void pickLoop(PixMapHandle pm, const Rect& r, const PickScale& s, int mode, bool gray) {
    switch (mode) {
    case 0:
        pickLoop<Bpp, 0>(pm, r, s, gray);
        break;
    case 1:
        pickLoop<Bpp, 1>(pm, r, s, gray);
        break;
    case 2:
        pickLoop<Bpp, 2>(pm, r, s, gray);
        break;
    case 3:
        pickLoop<Bpp, 3>(pm, r, s, gray);
        break;
    default:
        break;
    }
}

} // namespace

void PickUpColorEffectCPU(GWorldPtr world, Rect rect, SInt16 mode, SInt16, SInt16 toGray, const SInt8* row) {
    if (!row || mode < 0 || mode > 3) return;
    PixMapHandle pm = q7n::color::directMap(world, rect);
    if (!pm) return;
    const int bpp = GetPixDepth(pm) / 8;
    const PickScale s = scaleOf(bpp, row);
    if (bpp == 4)
        pickLoop<4>(pm, rect, s, mode, toGray != 0);
    else
        pickLoop<2>(pm, rect, s, mode, toGray != 0);
}

void PickUpColorEffect(GWorldPtr world, Rect rect, SInt16 mode, SInt16 k, SInt16 toGray) {
    if (mode < 0 || k < -15 || k > 16) return;
    initRedScaleTable();
    gRedScaleTablePtr = rowOf(k);
    PickUpColorEffectCPU(world, rect, mode, 0, toGray, gRedScaleTablePtr);
}
