// The DOAL window driven through the same twenty live frames, whether by its face or by its pane:
// the world kind wanted after each frame and the light commands the board receives.
#pragma once

#include <string>
#include <vector>

#include "platform/base/mac_types.h"

namespace q7n::test {

// Leaving separate mode keeps the last kind wanted until the window closes.
inline const std::vector<UInt8> kDOALTwentyFrameKinds = {0, 0, 0, 0, 0, 0, 3, 3, 3, 3,
                                                         3, 3, 1, 1, 1, 1, 1, 1, 1, 1};

inline const std::vector<std::string> kDOALTwentyFrameGolden = {
    "O-11",       "O-12",                       // opening: white light, side lamp off
    "PWM,255,,7", "O19",                        // box 2
    "PWM,180,,7",                               // slider 2
    "O-20",                                     // box 1 off
    "O-19",       "O21",                        // box 12: the DOAL flip-flop
    "O-11",       "O12",                        // box 13: side lamp in flip-flop
    "O-11",       "O-12",                       // box 13 off
    "O-21",       "O19",                        // box 12 off: the steady DOAL again
    "PWM,,200,7", "O20",                        // box 1
    "PWM,,120,7",                               // slider 1
    "PWM,,200,7", "PWM,255,,7",                 // closing: the registered levels,
    "O-13",       "O-14",       "O-15", "O-16", // the side lamp's in 16 steps
    "O-19",                                     // and the steady DOAL off
};

} // namespace q7n::test
