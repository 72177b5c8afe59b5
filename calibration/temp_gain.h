// The temporary camera and lighting sets: the standard set the camera calibration produces and the
// eight user sets an object may ask for, applied to the camera, the controller's light outputs and
// the side lamp around every capture, and put back to the standard set after it.
//
// A set is applied only when it differs from the one applied last (the inspection run groups its
// objects by set and relies on it), and a light is switched only when the mirrored state of the
// machine (machine/lighting_state.h) differs. While a set goes out the idle step is held off
// (full_block_timer_idle), so that no frame is grabbed between the light commands and the camera
// values. Main thread only.
#pragma once

#include <cstdint>

#include "model/settings/temp_gain_record.h"
#include "platform/base/mac_types.h"

struct OBJ;

namespace q7n::calibration {

// The set record as model/settings/temp_gain_record.h lays it out, in host order.
struct TempGain {
    SInt32 index = 0;
    SInt32 gain = 0;
    SInt32 sharp = 0;
    SInt32 satu = 0;
    SInt32 sideLamp = 0;
    UInt32 flag = 0;
    SInt16 mygain = 0;
    UInt16 mylightness = 0;
    SInt32 rsv1 = 0;
};
static_assert(sizeof(TempGain) == kTempGainSize);

// The standard set of the preference record, and user set n (1 to 8) of the configuration table;
// a user set outside 1..8 reads as zero and is never written.
TempGain standardTempGain();
void storeStandardTempGain(const TempGain& set);
TempGain userTempGain(int n);
void storeUserTempGain(int n, const TempGain& set);

// Converts a set's gain, sharpness and saturation into the scale of the fitted camera (kind 1 the
// base scale, kind 3 and kind 4 their own scales, marked by kTempGainScaleKind3 and
// kTempGainScaleKind4); true when the caller should put the stored scale back after applying it.
bool Convert500to700or(TempGain* set);
// Equal in gain, sharpness, saturation, side lamp and the lowered-lighting bits.
bool CompareTempGain(const TempGain* a, const TempGain* b);

// Applies one set to the lights and the camera (nothing without an open camera). A set that holds
// no values of its own is first filled in place from the standard set.
void SetTempCalibrate(TempGain* set);
// Applies set n: 0 the standard set, 1..8 a user set. False when n is the set applied last, when
// no camera is open and for a number outside 0..8 (an alert, nothing applied, the set applied last
// kept).
bool SetTempCalibrate(short n);
// The object's lighting world and set before its capture; true when anything was switched, so that
// the grabber lets a few frames settle.
bool SetTempCalibrate(OBJ** obj);
// The standard set back and the side lamp off; true when anything was switched.
bool ResetTempCalibrate();
// With kTempGainOwnValues: the camera's current values into the set; without it: the set filled
// from the standard set. Nothing without an open camera.
void GetTempCalibrate(TempGain* set);

// The set applied last: 0 before any (or the standard set), else 1..8.
long GetUserTempGainNumber();
void SetUserTempGainNumber(short n);

// Objects using each set, added to counts[1..8]: on sides A and B, or on the current side.
void CountFwTempGainObj(long* counts);
void CountFwTempGainObjMySide(long* counts);
// After a program is opened: the measured gains of the user sets cleared. The number of user sets
// with a measured lightness, or when none has one, the number of sets the first object using any
// needs (its own and its pack children's); 0 when nothing uses a set.
long ClearFWTempGainMyGain();

// The standard set zeroed, the side-lamp level 8, colour and spare word 0 (a new settings version).
void InitFWTempCalibrate();
// The camera's gain, sharpness and saturation into the standard set, which then holds its own
// values; the camera caches its ranges. Called when the camera is set up.
void SetRealVDvalueToSyscon2();

// Whether a set editor is open; the editor says so while it runs.
bool isTempCalibEdit();
void setTempCalibEditOpen(bool open);

// The row shutter of a set's flag word (0 the standard set's).
void SetTempShutter(long flag);
// Where the white balance a calibration found would be remembered for the sets: nothing keeps it.
inline void MemorizeCurrentlyWhiteBalance(UInt16 /*white*/, UInt16 /*black*/) {}

// The row shutter the last set found standard (0: none yet).
inline long gShutterSpeedMem = 0;

// Back to the start: no set applied, no editor open (for the tests' fixtures).
void resetTempGainState();

} // namespace q7n::calibration
