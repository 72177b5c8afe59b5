// The A/B continuous check's mode as the layers from the machine up read it; the check itself, its
// side button and its gesture, are the camera layer's (camera/ab_continuous_check.h).
//
// The mode is bit 1 of the preference word kPrefABContinuousFlags. It is never in effect with the
// in-line loader: while bit 0 of the in-line type is set the mode is off, whatever the stored bit
// says.
#pragma once

#include "platform/base/mac_types.h"

// The mode's bit of the preference word; the word's other bits keep what other settings stored.
inline constexpr UInt32 kABContinuousBit = 0x2;

// The in-line loader rules the mode out (bit 0 of its type).
bool abInlineLoaderForbids();
// The stored bit of the mode, whatever the loader.
bool abStoredBitSet();
// Whether the mode is on.
Boolean IsABContinuousCheckMode();
// Before the next board is put: no inspection running, the mode on and side B shown, so the
// program goes back to side A.
bool abSwitchBackDue();
