#include "checks/matching/shape_profile_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "checks/matching/buffer_bridge.h"
#include "checks/matching/buffer_copies.h"
#include "checks/matching/open_cv_utility.h"
#include "platform/base/not_yet.h"

Boolean WhatShape(PixMapHandle, Rect, long, short, char* name) {
    Q7N_NOT_YET("WhatShape");
    if (name) name[0] = 0;
    return false;
}

OSErr GetAdjustPosSamplingX(GWorldPtr, Rect, void*) {
    Q7N_NOT_YET("GetAdjustPosSamplingX");
    return unimpErr;
}

OSErr GetAdjustPosSamplingY(GWorldPtr, Rect, void*) {
    Q7N_NOT_YET("GetAdjustPosSamplingY");
    return unimpErr;
}

namespace {

// The reduction that brings the pattern's shorter side to about 16 pixels: at least 0.1, and none
// (0) when it would be more than one half.
double spsFindScale(const Rect& pattern) {
    const int h = pattern.bottom - pattern.top, w = pattern.right - pattern.left;
    if (h <= 0 || w <= 0) return 0;
    const double s = std::max(std::max(16.0 / h, 16.0 / w), 0.1);
    return s > 0.5 ? 0 : s;
}

struct SpsBuffer {
    vImage_Buffer b{nullptr, 0, 0, 0};
    SpsBuffer() = default;
    SpsBuffer(const SpsBuffer&) = delete;
    SpsBuffer& operator=(const SpsBuffer&) = delete;
    ~SpsBuffer() { std::free(b.data); }
};

constexpr float kSpsLeastLevel = 0.3f;

// The best place of the template in the image and its level (-1 when no match could be made).
float spsMatch(const vImage_Buffer& templ, const vImage_Buffer& image, CGPoint& place) {
    float level = kSpsLeastLevel, levels[1] = {-1};
    CGPoint hits[1] = {CGPoint{0, 0}};
    if (cvPatternMatching(&templ, &image, &level, 1, hits, levels) < 1) return -1;
    place = hits[0];
    return level;
}

} // namespace

int cvVecFind16(GWorldPtr image, GWorldPtr* templates, Rect* searchRect, Rect* objectRect, Point* offsets,
                short* best) {
    if (!image || !templates || !searchRect || !objectRect || !offsets) return -100;
    const Rect bounds = (**GetGWorldPixMap(image)).bounds;
    Rect area;
    if (!SectRect(searchRect, &bounds, &area)) return -100;
    *searchRect = area;
    const Rect pattern = *objectRect;
    const double scale = spsFindScale(pattern);

    SpsBuffer picture, full;
    if (CopyWorld2Vimage(image, area, &picture.b) != noErr) return -100;
    if (scale > 0) {
        if (scale < 1 && !vImageCopy(&picture.b, &full.b)) return -100;
        if (!vImageScale(&picture.b, scale)) return -100;
    }
    // The pattern's own place inside the area.
    const int expectH = pattern.left - area.left, expectV = pattern.top - area.top;

    float bestLevel = -1;
    int bestIndex = -1;
    for (int i = 0; templates[i]; ++i) {
        offsets[i] = Point{0, 0};
        SpsBuffer templ;
        if (CopyWorld2Vimage(templates[i], pattern, &templ.b) != noErr) continue;
        if (scale > 0 && !vImageScale(&templ.b, scale)) continue;
        CGPoint place{0, 0};
        const float level = spsMatch(templ.b, picture.b, place);
        const double x = scale > 0 ? place.x / scale : place.x, y = scale > 0 ? place.y / scale : place.y;
        if (level >= kSpsLeastLevel) offsets[i] = Point{short(int(y) - expectV), short(int(x) - expectH)};
        if (level > bestLevel) {
            bestLevel = level;
            bestIndex = i;
        }
    }
    if (bestIndex < 0) return -100;
    if (best) *best = short(bestIndex);

    // Refinement at full size, inside the pattern's place at the coarse hit grown by one reduced
    // pixel.
    if (full.b.data && bestLevel >= kSpsLeastLevel) {
        Point& off = offsets[bestIndex];
        const int m = int(std::rint(1.0 / scale));
        const int ph = pattern.right - pattern.left, pv = pattern.bottom - pattern.top;
        const Rect window{short(expectV + off.v - m), short(expectH + off.h - m),
                          short(expectV + off.v + pv + m), short(expectH + off.h + ph + m)};
        const Rect fullBounds{0, 0, short(full.b.height), short(full.b.width)};
        Rect cut;
        SpsBuffer templ;
        if (SectRect(&window, &fullBounds, &cut) && vImaClip(&full.b, cut) &&
            CopyWorld2Vimage(templates[bestIndex], pattern, &templ.b) == noErr) {
            CGPoint place{0, 0};
            const float level = spsMatch(templ.b, full.b, place);
            off = level >= kSpsLeastLevel ? Point{short(cut.top + int(place.y) - expectV),
                                                  short(cut.left + int(place.x) - expectH)}
                                          : Point{0, 0};
        } else {
            off = Point{0, 0};
        }
    }
    return int(bestLevel * 100);
}
