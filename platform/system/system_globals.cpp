/*
 * Gives the two globals their start values and probes the processor's vector features, reporting
 * none off x86.
 */
#include "platform/system/system_globals.h"

SInt32 gOSVersion = kEmulatedOSVersion;
UInt8 gHasSSE = detectSSE();

UInt8 detectSSE() {
#if defined(__x86_64__) || defined(__i386__)
    // gHasSSE is filled during static initialisation, so the feature data is set up here first.
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("sse2")) return 0;
    return __builtin_cpu_supports("ssse3") ? 3 : 1;
#else
    return 0;
#endif
}

bool hasAVX2() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}
