// Process-wide values that every subsystem reads and the application's start-up sets.
#pragma once

#include "platform/toolbox/mac_types.h"

// The operating-system version value. The system runs on an emulated 10.13 (101300): every
// version gate of the code is decided by this one value.
extern SInt32 gOSVersion;
constexpr SInt32 kEmulatedOSVersion = 101300;

// Processor vector features: 1 with SSE2, 3 with SSE2 and SSSE3, 0 otherwise. Every vector path
// has a plain twin giving the same bytes, chosen when this is 0.
extern UInt8 gHasSSE;
UInt8 detectSSE();
