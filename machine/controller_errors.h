// The controller's error reports: what each code means and how the machine answers it.
//
// A report is "!" and the decimal code; boards that drive the axes in micro-steps add a space and
// the axis number. Before anything else the board's own status decides: an emergency stop makes
// any report code 16, a safety stop 17, the safety area sensor 18. Stop codes end the job with an
// error alert; origin codes offer (or, with automatic step-out recovery during a run, carry out)
// an origin return. The shown text is entry code + 1 of string list 142, or the extra-axis unit's
// own text for the unit's codes 100 to 104.
#pragma once

#include <optional>

#include "platform/base/mac_types.h"

inline constexpr short kErrorMessageList = 142;

// What the machine does after an error.
enum class SDXErrorAction : SInt16 { Stop = 0, Origin = 1 };

// One record of the error table (ended by code 65535). The default texts say what the code means;
// they are never shown.
struct SDXErrorRecord {
    UInt16 code;
    SInt16 action;   // SDXErrorAction
    SInt32 extra;    // non-zero: the text comes from the extra-axis unit
    const char* def; // what the code means
};

inline constexpr UInt16 kSDXErrorTableEnd = 65535;
extern const SDXErrorRecord sdxerr[];

// The record of code, or nothing when the table has none.
std::optional<SDXErrorRecord> findSDXError(short code);

// Set by a stop error (the side-camera link reads it).
extern UInt8 gHS_fromEmergency;

// The code the report stands for: the board's emergency and safety status first, then on
// micro-step boards the axis of the report ("5 2": code 5 on axis 2 is Y, so 6), then the X/Y
// reversal. withoutInline (may be null) is set when the origin return must run without the
// in-line loader (a step-out on axis 1 or 3).
short resolveSDXErrorCode(short code, const char* text, bool* withoutInline);

// Whether the error output (machine event 21) runs for a handled code: only when a text was found,
// never for the emergency stop, and not for the safety codes 17 and 18 on the SDX board (controller
// types 0 and 1), which has no such output for them.
bool sdxErrorOutputRuns(short code, bool textFound);

// Handles an error report; text is the report after '!' (the code, then the axis on micro-step
// boards). 1 when the job may go on (automatic recovery), 0 when it must stop; gIsSDXError is
// set whenever 0 is returned.
short doSDXError(short code, const char* text);
