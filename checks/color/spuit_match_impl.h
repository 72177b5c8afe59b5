// The colour matcher shared by the pipette's paint pass and the solder-bridge colour reduction
// (inline: it runs once per pixel and reference).
#pragma once

#include <cmath>

#include "checks/color/spuit_color.h"

namespace q7n::color {

// Mode 2 compares brightness only (hue and saturation forced to 0); mode 1 leaves brightness out.
inline void applySpuitMode(int mode, float* h, float* s, float* v) {
    if (mode == 2) {
        *h = 0;
        *s = 0;
    } else if (mode == 1) {
        *v = 0;
    }
}

// Whether a pixel's coordinates lie within tolerance t of the reference (the hue distance folded to
// at most 180 degrees and taken in half turns).
inline bool spuitMatches(const SpuitReference& ref, float h, float s, float v, float t) {
    if (!ref.skipHue) {
        float d = std::fabs(ref.h - h);
        if (d > 180) d = 360 - d;
        if (d / 180 > t) return false;
    }
    return std::fabs(ref.s - s) <= t && std::fabs(ref.v - v) <= t;
}

} // namespace q7n::color
