// Fields of the object record that a solder-ball object (kind 134) gives its own meaning. The
// offsets and widths are part of the program file format; the 16-bit ones are swapped by the
// record converter. Lengths are board units of 10 µm.
#pragma once

#include <cstddef>

#include "platform/base/mac_types.h"

namespace q7n::obj::solderball {

enum Offset : std::size_t {
    kDiameter = 72,      // SInt16: diameter of the largest ball (0 reads as 40)
    kMinDiameter = 74,   // SInt16: smallest ball diameter (0 reads as 10)
    kMaskPlaced = 76,    // UInt8: not 0: the other placed objects of the field are masked
    kRedSense = 207,     // SInt8: copy of the machine's red sensitivity, tenths
    kBlueSense = 208,    // SInt8: copy of the blue sensitivity
    kWhiteSense = 209,   // SInt8: copy of the white sensitivity
    kDetectLevel = 384,  // SInt16: detection level
    kChipSideWidth = 386 // SInt16: widening of chip end zones (0 reads as 30)
};

// The values a field of 0 stands for, written back by the check and the setting panel.
inline constexpr SInt16 kDefaultDiameter = 40;
inline constexpr SInt16 kDefaultMinDiameter = 10;
inline constexpr SInt16 kDefaultChipSideWidth = 30;

} // namespace q7n::obj::solderball
