// Fields of the object record that the per-object judgement reads and writes, by meaning. Several
// share their place with a member of obj_record.h named after another use of the same bytes; the
// measure offset (+184) and the pack offset (+202) are named with the pack judgement
// (model/stamps/pack_judge.h).
#pragma once

#include <cstddef>

#include "platform/base/mac_types.h"

namespace q7n::obj::judge {

enum Offset : std::size_t {
    kReferenceField = 88,       // SInt32: the picture (list index) that decided the last check
    kJudgeCounter = 194,        // UInt8: judgements made, wraps at 256
    kMeasuredAngle = 200,       // SInt16: measured angle, tenths of a degree; kNoMeasuredAngle none
    kAngleMeasureOffset = 202,  // SInt16: the measurement's offset, low byte h, high byte v (signed)
    kCheckOptions = 206,        // UInt8: kCheckHistogram
    kLeadGapExpected = 207,     // UInt8: the IC lead-gap check's expected count
    kLeadGapFound = 209,        // SInt8: the IC lead-gap check's found count
    kRunFlags = 219,            // UInt8: kRunFlag* bits
    kTemplateFound = 220,       // two SInt32: the place found by template matching
    kAngleMeasureSetting = 336, // SInt16: 0 none, kAngleRelative, else the measurement's setting
    kAngleMeasureWords = 338,   // two SInt16: the further words of the angle measurement
    kAidOffset = 394,           // two SInt32: the aid offset (the move-point correction)
};

// Run flags.
constexpr UInt8 kRunFlagNoResultFrame = 0x1;  // the result is not framed in the main window
constexpr UInt8 kRunFlagStoppedAlert = 0x2;   // the out-of-frame error of a stopped machine is shown
constexpr UInt8 kRunFlagFindByTemplate = 0x4; // place the object by template matching first

// Check options.
constexpr UInt8 kCheckHistogram = 0x4;

constexpr SInt16 kNoMeasuredAngle = -3600;
constexpr SInt16 kAngleRelative = 359;

} // namespace q7n::obj::judge
