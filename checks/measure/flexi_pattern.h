// The local-mean window proposed from the period of a flexible-PCB object's wiring.
//
// A pattern of parallel conductors repeats along one direction and is nearly flat along the
// other. The profile across the middle row and the one down the middle column go through a
// one-dimensional power spectrum (the three lowest frequencies left out, so the picture's overall
// slope and lighting do not count); the strongest frequency gives the period, and the mean power
// of the two profiles tells which direction the pattern varies in. A window half a period wide
// across the conductors and 64 pixels along them averages the pattern out without swallowing a
// spot; the half period is rounded to the nearest pixel. No clear direction proposes nothing
// (direction 0).
#pragma once

#include <span>
#include <vector>

#include "platform/toolbox/vimage_buffer.h"

namespace q7n::measure {

// The power spectrum of one profile.
struct FlexiFrequency {
    float frequency = 0;     // the strongest bin, refined by a parabola through its neighbours
    float max = 0;           // its power
    float ttl = 0;           // the sum of the powers
    int length = 0;          // M / 2, M the smallest power of two above the profile's length
    std::vector<float> wave; // the M / 2 powers, the first three 0
};

// The proposal: direction -1 (the pattern varies along the rows), 1 (down the columns) or 0.
struct FlexiWindowProposal {
    int direction = 0;
    int integralW = 48;
    int integralH = 48;
};

// The spectrum of a profile: stretched to M points, transformed, powers from bin 3 up to M/2 - 1.
FlexiFrequency pattern_frequency(std::span<const float> profile);
// The proposal for an object image (32-bit, A R G B); direction 0 for an empty image.
FlexiWindowProposal pattern_check(const vImage_Buffer& image);

} // namespace q7n::measure
