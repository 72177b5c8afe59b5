// The results a judgement pass takes over from the pass before it. Both the basic and the fillet
// judgement try nine positions around a centre, in the same order: the centre, then clockwise from
// up, as (h, v): (0,0) (0,-1) (1,-1) (1,0) (1,1) (0,1) (-1,1) (-1,0) (-1,-1). The next pass is
// centred on the previous pass's best position, so some of its positions are places already
// compared; their results are taken over instead of comparing again.
#pragma once

#include <array>

#include "platform/base/mac_types.h"

namespace q7n::inspection {

// reuseTable[k][p]: the position of the previous pass that position p of the new pass coincides
// with when the previous best was k; -1 for a new position.
inline constexpr std::array<std::array<SInt8, 9>, 9> reuseTable{{
    {0, 1, 2, 3, 4, 5, 6, 7, 8},
    {1, -1, -1, 2, 3, 0, 7, 8, -1},
    {2, -1, -1, -1, -1, 3, 0, 1, -1},
    {3, 2, -1, -1, -1, 4, 5, 0, 1},
    {4, 3, -1, -1, -1, -1, -1, 5, 0},
    {5, 0, 3, 4, -1, -1, -1, 6, 7},
    {6, 7, 0, 5, -1, -1, -1, -1, -1},
    {7, 8, 1, 0, 5, 6, -1, -1, -1},
    {8, -1, -1, 1, 0, 7, -1, -1, -1},
}};

} // namespace q7n::inspection
