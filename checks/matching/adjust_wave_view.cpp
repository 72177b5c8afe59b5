// The operator's view of a measured position-adjustment record: where a quadrant's profiles
// differ most, or the profiles, residuals and fitted spread of a whole record.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "checks/matching/adjust_pos.h"
#include "checks/matching/adjust_pos_impl.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/regions.h"

namespace q7n::adjust {
namespace {

void waveColour(UInt16 r, UInt16 g, UInt16 b) {
    const RGBColor c{r, g, b};
    RGBForeColor(&c);
}

// The inputs both views share: s is the search range, nx and ny are the profile lengths left after
// the margins, and h and v are the shift, already clamped to ±s.
struct WaveMeasured {
    const float* live;
    const float* ref;
    ProfileRegions g;
    long s, nx, ny, h, v;
};

// |live - ref| at compared position j of an axis, after the axis's shift d.
float residualAt(const float* live, const float* ref, long s, long d, long j) {
    // With d within ±s and j below n - 2s both indices stay inside the n samples. For s = 32 and n
    // = 136, j runs 0..71, so live is read at 0..71 for d = 32 and at 64..135 for d = -32.
    return std::fabs(live[s - d + j] - ref[s + j]);
}

// Marks the one worst position of both axes with a thick line across the area. The maxima start at
// -1, so even a zero residual counts, and an axis with no compared positions loses to the other
// one.
void quadrantView(const WaveMeasured& m, Rect area, Rect inset) {
    long bestX = -1, bestY = -1;
    float maxX = -1, maxY = -1;
    for (long j = 0; j < m.nx - 2 * m.s; ++j)
        if (float r = residualAt(m.live + m.g.greyX(), m.ref + m.g.greyX(), m.s, m.h, j); r > maxX)
            maxX = r, bestX = j;
    for (long j = 0; j < m.ny - 2 * m.s; ++j)
        if (float r = residualAt(m.live + m.g.greyY(), m.ref + m.g.greyY(), m.s, m.v, j); r > maxY)
            maxY = r, bestY = j;
    if (bestX < 0 && bestY < 0) return;
    waveColour(0xFFFF, 0, 0);
    PenSize(8, 8);
    if (maxX >= maxY) {
        // Compared position j is profile sample s + j, and sample 0 lies at the inset's edge.
        const short x = short(inset.left + m.s + bestX);
        MoveTo(x, area.top);
        LineTo(x, area.bottom);
    } else {
        const short y = short(inset.top + m.s + bestY);
        MoveTo(area.left, y);
        LineTo(area.right, y);
    }
    // The caller puts back the colour and clip but not the pen size.
    PenNormal();
}

void recordView(const WaveMeasured& m, Rect inset, float residualContrastX) {
    const long height = inset.bottom - inset.top;
    const short base = short(inset.top + height * 3 / 4);
    // A value of 255 rises half the inset's height: at height 400 the base is 300 below the top
    // and the peak 100 below it.
    const float scale = float(height) / 2 / 255;
    auto curve = [&](auto value, long n, auto at) {
        for (long i = 0; i < n; ++i) {
            const Point p = at(i, value(i));
            if (i == 0)
                MoveTo(p.h, p.v);
            else
                LineTo(p.h, p.v);
        }
    };
    auto along = [&](long offsetX) {
        // offsetX is captured by value because the returned function outlives this call; base,
        // scale and inset last as long as recordView.
        return [&, offsetX](long i, float v) {
            return Point{short(base - v * scale), short(inset.left + offsetX + i)};
        };
    };
    const float* liveX = m.live + m.g.greyX();
    const float* refX = m.ref + m.g.greyX();
    const float* liveY = m.live + m.g.greyY();
    const float* refY = m.ref + m.g.greyY();
    waveColour(0, 0, 0xFFFF);
    curve([&](long i) { return liveX[i]; }, m.nx, along(0));
    MoveTo(inset.left, short(base + m.v));
    LineTo(inset.right, short(base + m.v));
    const long lx = m.nx - 2 * m.s, ly = m.ny - 2 * m.s;
    waveColour(0xFFFF, 0x7FFF, 0x7FFF);
    curve([&](long j) { return residualAt(liveX, refX, m.s, m.h, j); }, lx, along(m.s));
    // The Y residuals run down the left edge, growing to the right.
    curve([&](long j) { return residualAt(liveY, refY, m.s, m.v, j); }, ly,
          [&](long j, float v) {
              return Point{short(inset.top + m.s + j), short(inset.left + v * scale)};
          });
    // Also keeps a negative count from becoming a huge vector size.
    if (lx < 1) return;
    std::vector<float> sorted(static_cast<std::size_t>(lx));
    for (long j = 0; j < lx; ++j) sorted[std::size_t(j)] = residualAt(liveX, refX, m.s, m.h, j);
    std::sort(sorted.begin(), sorted.end());
    // Scales residuals so that 255 would rise as far as the plot is wide, the scaling spreadOf
    // uses. With lx = 102, a residual of 20 stands 8 pixels above the bottom.
    const float fit = float(lx) / 255;
    for (long j = 0; j < lx; ++j) {
        if (j < lx * 2 / 3)
            waveColour(0xBDC0, 0x6000, 0);
        else
            waveColour(0xFFFF, 0xFFFF, 0);
        const short x = short(inset.left + m.s + j), y = short(inset.bottom - sorted[std::size_t(j)] * fit);
        MoveTo(x, y);
        LineTo(x, y);
    }
    waveColour(0, 0, 0);
    // The contrast is 100 times a slope. The line starts at the bottom edge without an intercept,
    // so compare its steepness with the dots, not its height.
    const float slope = residualContrastX / 100;
    MoveTo(short(inset.left + m.s), inset.bottom);
    LineTo(short(inset.left + m.s + lx - 1), short(inset.bottom - slope * float(lx - 1)));
    char text[64];
    std::snprintf(text, sizeof text, "a = %0.2f", double(residualContrastX));
    Str255 pascal{};
    // A Pascal string carries its length in byte 0; text holds at most 63 characters, so it fits.
    pascal[0] = UInt8(std::strlen(text));
    std::memcpy(pascal + 1, text, pascal[0]);
    MoveTo(short(inset.left + 2), short(inset.top + 12));
    DrawString(pascal);
}

} // namespace
} // namespace q7n::adjust

void GetAdjustWaveViewRemember(GWorldPtr world, Rect area, AdjustPosRec** record, Boolean quadrantForm) {
    using namespace q7n::adjust;
    Handle rec = asHandle(record);
    if (!world || !sane(rec) || field<SInt32>(rec, kRecTaught) == 0) return;
    // A work buffer that had to be allocated here is zeroed, so the live curve then lies flat.
    const float* live = workOf(rec);
    const float* ref = refOf(rec);
    if (!live || !ref) return;
    const long w = field<SInt32>(rec, kRecWidth), h = field<SInt32>(rec, kRecHeight),
               p = field<SInt32>(rec, kRecPitch);
    const Point off = field<Point>(rec, kRecOffset);
    // A shift measured with an extra range can lie beyond p; the drawing compares within the
    // sampled profiles, so it shows such a shift at the edge of the range.
    const long dh = std::clamp<long>(off.h, -p, p), dv = std::clamp<long>(off.v, -p, p);
    WaveMeasured m{live, ref, ProfileRegions{w, h}, p, w - 2 * p, h - 2 * p, dh, dv};
    const Rect inset{short(area.top + p), short(area.left + p), short(area.bottom - p),
                     short(area.right - p)};
    if (inset.right <= inset.left || inset.bottom <= inset.top) return;
    const q7n::qd::SavedGWorld saved(world);
    RgnHandle savedClip = NewRgn();
    if (savedClip) GetClip(savedClip);
    RGBColor savedColour;
    GetForeColor(&savedColour);
    if (quadrantForm) {
        quadrantView(m, area, inset);
    } else {
        // Only this form is clipped to the inset; the quadrant line runs across the full area.
        ClipRect(&inset);
        recordView(m, inset, field<float>(rec, kRecResidualContrastX));
    }
    RGBForeColor(&savedColour);
    if (savedClip) {
        // SetClip copies the region, so ours can be disposed of afterwards.
        SetClip(savedClip);
        DisposeRgn(savedClip);
    }
}
