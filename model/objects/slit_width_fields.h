// Fields of the object record that a SlitWidth object (kind 18) gives its own meaning. The offsets
// and widths are part of the program file format; the 16-bit ones are swapped by the record
// converter. The lighting (+195) and the free angle (+104) are the record's generic fields.
#pragma once

#include <cstddef>

#include "platform/base/mac_types.h"

namespace q7n::obj::slit {

enum Offset : std::size_t {
    kMin = 72,          // SInt16: smallest good width, board units of 10 µm
    kMax = 74,          // SInt16: largest good width, board units
    kSlitTop = 108,     // SInt16 × 4: result, the slit rectangle (top, left, bottom, right); zeros
    kSlitLeft = 110,    //   when no slit was found
    kSlitBottom = 112,  //
    kSlitRight = 114,   //
    kSpuitP = 208,      // SInt8: pipette tolerance, 1..127; 0 selects the brightness method
    kNewerFormat = 215, // UInt8: non-zero: written by a newer program version
    kSpuitRed = 384,    // SInt16: picked colour, 0..255 each
    kSpuitGreen = 386,  //
    kSpuitBlue = 388,   //
    kAverageW = 390,    // SInt16: result, the measured width in board units
    kOptions = 392,     // UInt16: kLPF, kRCut
};

// Bits of kOptions.
constexpr UInt16 kLPF = 0x1;  // smooth the width profile over three lines
constexpr UInt16 kRCut = 0x2; // leave out half a slit width at both ends of the profile

// The largest tolerance the signed byte kSpuitP holds.
constexpr int kSpuitPMax = 127;

} // namespace q7n::obj::slit
