// Fields of the object record that the base-line check of a pack (kind 14) reads and writes, and
// the found offset that finding the object leaves for the angle measurement and the base line.
//
// The base-line words are signed 16-bit and lie in the kind-specific words from +336; the
// converter swaps them with the other 16-bit words there. Distances are board units of 10 µm,
// except the measured distance, which is kept in tenths of a board unit (1 µm) so that a base
// line found between two whole units keeps its fraction.
//
// The found offset (+202) keeps the horizontal shift in its LOW byte and the vertical in its high
// byte (each signed); the deviation a failed base line leaves is the measure offset (+184,
// horizontal in the high byte, measureOffsetOf / setMeasureOffset).
#pragma once

#include <cstddef>

#include "model/objects/obj_judge_fields.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

namespace q7n::obj::baseline {

enum Offset : std::size_t {
    kEnable = 350,           // SInt16: the base-line check is on
    kEnableXY = 352,         // SInt16: measuring is on (must be set as well)
    kFlag = 354,             // SInt16: kFlagEdgeKind, kFlagContrastUp; other bits kept
    kSizeX = 356,            // SInt16: width of the search rectangle, image pixels
    kSizeY = 358,            // SInt16: height of the search rectangle, image pixels
    kDistanceX = 360,        // SInt16: horizontal offset of the search rectangle, board units
    kDistanceY = 362,        // SInt16: vertical offset of the search rectangle, board units
    kLengthX = 364,          // SInt16: taught X length, board units (not judged)
    kLengthY = 366,          // SInt16: taught distance from the centre to the base line, board units
    kLimitX = 368,           // SInt16: X limit, board units (not judged)
    kLimitY = 370,           // SInt16: allowed deviation from kLengthY, board units
    kMinimumLightness = 372, // SInt16: least mean edge strength of the base-line row
    kResultX = 380,          // SInt16: X result, always 0
    kResultY = 382,          // SInt16: measured distance, tenths of a board unit
    kFoundOffset = 202,      // SInt16: found offset, low byte horizontal, high byte vertical
};

// Bits of kFlag.
constexpr SInt16 kFlagEdgeKind = 0x1;   // the polarity of the edge filter
constexpr SInt16 kFlagContrastUp = 0x2; // stretch the contrast before the edge filter

// The defaults a new base-line setting gets.
constexpr SInt16 kDefaultEnableXY = 1;
constexpr SInt16 kDefaultSize = 100;
constexpr SInt16 kDefaultLimitY = 10;
constexpr SInt16 kDefaultMinimumLightness = 128;

static_assert(std::size_t(kEnable) == kObjBaseLineSwitch && std::size_t(kResultX) == kObjBaseLineFoundH &&
              std::size_t(kResultY) == kObjBaseLineFoundV);
static_assert(std::size_t(kFoundOffset) == judge::kAngleMeasureOffset &&
              std::size_t(kFoundOffset) == kObjChipFoundOffset);
static_assert(kEnable >= offsetof(OBJ, params336) && kResultY + 2 <= offsetof(OBJ, originalCentreX));

inline SInt16 word(OBJ** o, Offset at) {
    return get<SInt16>(o, at);
}
inline void setWord(OBJ** o, Offset at, SInt16 v) {
    set<SInt16>(o, at, v);
}

// The found offset as signed pixels; each byte keeps the low 8 bits of its value.
inline MeasureOffset foundOffsetOf(OBJ** o) {
    return chipFoundOffsetOf(o);
}
inline void setFoundOffset(OBJ** o, MeasureOffset m) {
    setChipFoundOffset(o, m);
}

} // namespace q7n::obj::baseline
