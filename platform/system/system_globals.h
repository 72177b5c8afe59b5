// Process-wide values that every subsystem reads and the application's start-up sets.
#pragma once

#include "platform/base/mac_types.h"

// The operating-system version value. The system runs on an emulated 10.13 (101300): every
// version gate of the code is decided by this one value.
extern SInt32 gOSVersion;

// The value of a release in the form gOSVersion takes:
//  - up to 10.9 the packed version word: 0x10, then the minor digit, then the patch digit, one
//    digit per 4 bits (10.7.2 is 0x1072; a digit above 9 is held at 9, as the packed word did);
//  - 10.10, 10.11 and 10.12 are 0x10A0, 0x10B0 and 0x10C0, the patch left out;
//  - 10.13 and later the decimal major * 10000 + minor * 100 + patch (10.13.0 is 101300).
// The largest packed value (0x10C0 = 4288) lies below the smallest decimal one, so one ordered
// comparison serves thresholds of either form.
constexpr SInt32 OSVersionValue(int major, int minor, int patch) {
    if (major == 10 && minor <= 9) {
        auto digit = [](int d) { return d < 0 ? 0 : (d > 9 ? 9 : d); };
        return 0x1000 | (digit(minor) << 4) | digit(patch);
    }
    if (major == 10 && minor <= 12) return 0x1000 | (minor << 4);
    return major * 10000 + minor * 100 + patch;
}

constexpr SInt32 kEmulatedOSVersion = OSVersionValue(10, 13, 0);
static_assert(kEmulatedOSVersion == 101300);

// Whether the version value is at least a threshold, packed (0x1080) or decimal (101300) alike.
constexpr bool OSVersionAtLeast(SInt32 value, SInt32 threshold) {
    return value >= threshold;
}
inline bool OSVersionAtLeast(SInt32 threshold) {
    return OSVersionAtLeast(gOSVersion, threshold);
}

// Processor vector features: 1 with SSE2, 3 with SSE2 and SSSE3, 0 otherwise. Every vector path
// has a plain twin giving the same bytes, chosen when this is 0.
extern UInt8 gHasSSE;
UInt8 detectSSE();
// Whether the processor has 256-bit integer vectors (AVX2), asked once.
bool hasAVX2();
