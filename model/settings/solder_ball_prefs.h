// The machine-wide colour sensitivities of the solder-ball check in the preference record: signed
// bytes in tenths (5 means 0.5). Each check copies them into its object (or stamp); the setting
// panel writes them back from the object on OK.
#pragma once

#include <cstddef>

namespace q7n::model {

enum SolderBallPref : std::size_t {
    kPrefBallRedSense = 2054,   // SInt8
    kPrefBallBlueSense = 2055,  // SInt8
    kPrefBallWhiteSense = 2056, // SInt8
    kPrefBallSenseWord = 2054,  // UInt32: the three with the byte after them, saved around a trial
};

} // namespace q7n::model
