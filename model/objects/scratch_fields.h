// Fields of the object record that a Scratch object (kind 19: scratch, coverage or splash) gives
// its own meaning. The offsets and widths are part of the program file format. The record
// converter swaps the 16-bit words up to +420 (the limits, the picked colour and the pick size);
// the fields from +464 lie in files as they lie in memory, as every kind's parameters there do.
// The lighting (+195), the free angle (+104), the result (+46) and the mask (+80) are the record's
// generic fields; the picked colour and pick position are those every pipette leaves
// (pick_fields.h). The picked colour points are the type-13 attachment
// (checks/color/scratch_points.h).
#pragma once

#include <cstddef>

#include "model/objects/obj_record.h"
#include "model/objects/pick_fields.h"
#include "platform/base/mac_types.h"

namespace q7n::obj::scratch {

enum Offset : std::size_t {
    kMin = 72,               // SInt16: smallest long side of a defect, board units of 10 µm
    kMax = 74,               // SInt16: largest long side, board units
    kAutoDetectHi = 76,      // SInt8: sensitivity −2..2, larger finds weaker defects
    kSearch = 77,            // SInt8: search margin of the multi-point method, pixels; 0 no search
    kLighting = 195,         // UInt8: the object's lighting kind (the generic field)
    kDetectLevel = 207,      // UInt8: manual grey level, base of the hole level and colour tolerance
    kAutoDetect = 208,       // UInt8: non-zero: automatic level / reference colour
    kAutoDetectResult = 209, // UInt8: result, the level the automatic level found
    kNewerFormat = 215,      // UInt8: non-zero: written by a newer scratch format, not judged here
    kPickH = 346,            // SInt16: last colour pick, relative to the view rectangle, horizontal
    kPickV = 348,            // SInt16: and vertical
    kVariant = 378,          // SInt16: 0 scratch, 1 coverage, 2 splashes
    kSpuitRed = 384,         // SInt16: reference colour, 0..255 each
    kSpuitGreen = 386,       //
    kSpuitBlue = 388,        //
    kSpuitP = 390,           // SInt16: pick size of the single colour point; 0 none
    kResultShort = 464,      // SInt32: result, the largest short side found, board units
    kMinShort = 468,         // UInt16: smallest short side of a defect, board units
    kMaxShort = 470,         // UInt16: largest short side, board units
    kResultArea = 472,       // UInt16: result, the area value of area mode, 0.01 %
    kCleared474 = 474,       // UInt16: cleared by every check, read nowhere
    kAreaVal = 476,          // UInt16: smallest area value of area mode, 0.01 %
    kArea = 478,             // UInt8: non-zero: area mode
    kAreaNG = 479,           // UInt8: result, the area mode's NG flag
    kDetectEachArea = 480,   // UInt8: non-zero: area mode measures each connected area apart
};

// Variants (kVariant).
enum Variant : SInt16 {
    kVariantScratch = 0,
    kVariantCoverage = 1,
    kVariantSplashes = 2,
};

// The places shared with the record's other names for them.
static_assert(std::size_t(kMin) == kObjScratchMin && std::size_t(kSearch) == kObjScratchSearch &&
              std::size_t(kVariant) == kObjScratchVariant && std::size_t(kMinShort) == kObjScratchMinShort &&
              std::size_t(kArea) == kObjScratchAreaMode &&
              std::size_t(kDetectEachArea) == kObjScratchEachArea);
static_assert(kMin == offsetof(OBJ, filterParam72) && kMax == offsetof(OBJ, filterFlags) &&
              kAutoDetectHi == offsetof(OBJ, filterByte76) && kSearch == offsetof(OBJ, searchMargin));
static_assert(kLighting == offsetof(OBJ, worldNo) && kDetectLevel == offsetof(OBJ, kindBytes206) + 1 &&
              kNewerFormat == offsetof(OBJ, kindLong214) + 1);
static_assert(kPickH == std::size_t(pick::kPressH) && kPickV == std::size_t(pick::kPressV) &&
              kSpuitRed == std::size_t(pick::kRed) && kSpuitGreen == std::size_t(pick::kGreen) &&
              kSpuitBlue == std::size_t(pick::kBlue) && kSpuitP == std::size_t(pick::kSize));
static_assert(kVariant >= offsetof(OBJ, params336) && kSpuitP < offsetof(OBJ, originalCentreX) &&
              (kVariant - offsetof(OBJ, params336)) % 2 == 0);
static_assert(kResultShort == offsetof(OBJ, params464) && kDetectEachArea < offsetof(OBJ, ngLimit));

} // namespace q7n::obj::scratch
