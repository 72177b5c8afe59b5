// Fields of the object record that the angle check gives its own meaning: the angle object
// (kind 21, "ANGLE") and a pack (kind 14) that holds one among its children. The base-line check
// that the submission runs when +350 is set keeps its own fields (base_line_fields.h). The offsets and widths
// are part of the program file format; the words from +336 are converted as 16-bit words like every kind's
// parameters there.
//
// The pending bit of +338 lives in memory only while an image waits for its angle; the low 15
// bits are the image filter bits that travel with every submission. The measured angle (+200),
// the lighting (+195), the matching offset (+202), the rotation (+104) and the NG fields are the
// record's generic fields, named here again by their meaning for the angle check.
#pragma once

#include <cstddef>

#include "model/objects/obj_judge_fields.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

namespace q7n::obj::angle {

enum Offset : std::size_t {
    kLighting = 195,       // UInt8: the object's lighting kind; kLightingDOAL = DOAL lighting
    kAngle = 200,          // SInt16: measured angle, tenths of a degree; kNoAngle none measured
    kMatchingOffset = 202, // SInt16: found shift, low byte horizontal, high byte vertical (signed)
    kLimit = 336,          // SInt16: angle limit, tenths of a degree; 0 not set; kTracking
    kFilterBits = 338,     // UInt16: kPending and the image filter bits (kFilter*)
    kFind = 340,           // SInt16: search margin around the object, 0.1 mm (10 board units)
    kInsetLong = 342,      // SInt16: angle-area inset along the long side, percent −25..25
    kInsetShort = 344,     // SInt16: angle-area inset along the short side, percent −25..25
    kBaseLineEnable = 350, // SInt16: the base-line check is on
};

// +338: an image was sent and its angle has not come back yet.
constexpr UInt16 kPending = 0x8000;
// +338: the image filter bits passed to the angle-measurement program.
constexpr UInt16 kFilterMask = 0x7FFF;
constexpr UInt16 kFilterCustom = 0x1;          // isCustom
constexpr UInt16 kFilterGray = 0x2;            // isGray
constexpr UInt16 kFilterMoreErodeDilate = 0x4; // isMoreErodeDilate
constexpr UInt16 kFilterContrastAT = 0x8;      // isContrastAT

// +336: a pack judged with its children turned by the measured angle; any turn up to 35.9° is good.
constexpr SInt16 kTracking = 359;
// +200: no angle was measured.
constexpr SInt16 kNoAngle = -3600;
// +195: DOAL lighting.
constexpr UInt8 kLightingDOAL = 3;
// The NG kind (+42) of the angle check.
constexpr SInt16 kNgAngle = 26;

// The places shared with the record's other names for them.
static_assert(kLighting == offsetof(OBJ, worldNo) && std::size_t(kLighting) == kObjWorldNo);
static_assert(kAngle == offsetof(OBJ, kindWords198) + 2 && kAngle == std::size_t(judge::kMeasuredAngle) &&
              std::size_t(kAngle) == kObjCellAidTheta);
static_assert(kMatchingOffset == offsetof(OBJ, kindWords198) + 4 &&
              kMatchingOffset == std::size_t(judge::kAngleMeasureOffset));
static_assert(kLimit == offsetof(OBJ, params336) && kLimit == std::size_t(judge::kAngleMeasureSetting) &&
              kFilterBits == std::size_t(judge::kAngleMeasureWords));
static_assert(std::size_t(kBaseLineEnable) == kObjBaseLineSwitch);
static_assert(kBaseLineEnable + 2 <= offsetof(OBJ, originalCentreX) && (kFind - kLimit) % 2 == 0 &&
              (kBaseLineEnable - kLimit) % 2 == 0);
static_assert(kTracking == judge::kAngleRelative && kNoAngle == judge::kNoMeasuredAngle &&
              kNoAngle == ::kNoMeasuredAngle && UInt16(kNoAngle) == 0xF1F0);

} // namespace q7n::obj::angle
