// The colour matcher shared by the pipette's paint pass and the solder-bridge colour reduction
// (inline: it runs once per pixel and reference).
#pragma once

#include <algorithm>
#include <cmath>

#include "checks/color/spuit_color.h"

namespace q7n::color {

// byte / 255 as a float, for every byte (the same values as the division).
struct UnitLevels {
    float of[256];
    UnitLevels() {
        for (int i = 0; i < 256; ++i) of[i] = float(i) / 255;
    }
};
inline const UnitLevels& unitLevels() {
    static const UnitLevels table;
    return table;
}

// The hexcone hue (degrees) and saturation of r, g, b in 0..1 whose largest channel is mx.
inline void hsvHueSaturation(float r, float g, float b, float mx, float* h, float* s) {
    const float mn = std::min(std::min(r, g), b);
    float hue = 0, sat = 0;
    if (mx != 0 && mx - mn != 0) {
        const float range = mx - mn;
        sat = range / mx;
        if (mx == r)
            hue = (g - b) / range;
        else if (mx == g)
            hue = (b - r) / range + 2;
        else
            hue = (r - g) / range + 4;
        hue *= 60;
        if (hue < 0) hue += 360;
    }
    *h = hue;
    *s = sat;
}

// The hexcone hue, saturation and value (the largest channel) of r, g, b in 0..1 (rgb2hsv).
inline void hsvOf(float r, float g, float b, float* h, float* s, float* v) {
    *v = std::max(std::max(r, g), b);
    hsvHueSaturation(r, g, b, *v, h, s);
}

// Mode 2 compares brightness only (hue and saturation forced to 0); mode 1 leaves brightness out.
inline void applySpuitMode(int mode, float* h, float* s, float* v) {
    if (mode == 2) {
        *h = 0;
        *s = 0;
    } else if (mode == 1) {
        *v = 0;
    }
}

// Whether a pixel's coordinates lie within the tolerances of the reference: the hue distance folded
// to at most 180 degrees and taken in half turns within tH, saturation within tS, value within tV.
inline bool spuitMatches(const SpuitReference& ref, float h, float s, float v, float tH, float tS, float tV) {
    if (!ref.skipHue) {
        float d = std::fabs(ref.h - h);
        if (d > 180) d = 360 - d;
        if (d / 180 > tH) return false;
    }
    return std::fabs(ref.s - s) <= tS && std::fabs(ref.v - v) <= tV;
}
// The same with one tolerance t for all three coordinates.
inline bool spuitMatches(const SpuitReference& ref, float h, float s, float v, float t) {
    return spuitMatches(ref, h, s, v, t, t, t);
}

} // namespace q7n::color
