// Fields of the object record that a Doughnut object (kind 17) gives its own meaning. The offsets and
// widths are part of the program file format; the 16-bit ones are swapped by the record converter.
#pragma once

#include <cstddef>

#include "platform/base/mac_types.h"

namespace q7n::obj::doughnut {

enum Offset : std::size_t {
    kStartAngle2 = 44,   // SInt16: start of the second excluded sector, degrees
    kArcAngle2 = 66,     // SInt16: its angle, degrees; 0 none
    kStartAngle1 = 72,   // SInt16: start of the first excluded sector, degrees
    kArcAngle1 = 74,     // SInt16: its angle, degrees; 0 none
    kInset = 76,         // SInt8: ring width, percent of the rectangle's smaller side
    kSens = 77,          // SInt8: colour threshold, percent of full scale
    kArea = 102,         // UInt8: allowed percentage of ring pixels over the threshold
    kRgb = 103,          // UInt8: 0 red, 1 green, 2 blue, 3 chosen by the side lighting
    kShape = 207,        // UInt8: 0 oval, 1 rectangle
    kShortNGOnly = 208,  // UInt8: 1 short circuits only, no colour-fraction judgement
    kSwitches = 209,     // UInt8: kInvalidShort, kCheckContent, kRedOfPic
    kNewerFormat = 215,  // UInt8: non-zero: written by a newer program version
    kDetectBridge = 348, // 16-bit field, the check reads its low byte: short circuits by regions
    kRedEyeCheck = 384,  // SInt16: copper-foil detection on
    kRedEyeVolume = 386, // SInt16: minimum foil size, board units of 10 µm
    kRedEyeSense = 388,  // SInt16: copper-foil sensitivity × 100
    kRedEyeDOAL = 390,   // SInt16: flatness offset (blue − red) of the DOAL image
    kFoilResult = 420,   // SInt16: result, copper-foil area percent
};

// Bits of kSwitches.
constexpr UInt8 kInvalidShort = 0x80;
constexpr UInt8 kCheckContent = 0x40;
constexpr UInt8 kRedOfPic = 0x20;

} // namespace q7n::obj::doughnut
