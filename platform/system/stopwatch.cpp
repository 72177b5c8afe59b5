/*
 * The shared g_start_time links start_timer with stop_timer and getTimeUp, so a new start,
 * including the one in testMyTimer, restarts the measurement for both readers; waitmmSec keeps its
 * own entry time.
 */
#include "platform/system/stopwatch.h"

#include "platform/system/clock.h"

UInt64 g_start_time = 0;

void start_timer() {
    g_start_time = q7n::time::microseconds();
}

UInt32 stop_timer() {
    return UInt32(q7n::time::microseconds() - g_start_time);
}

void waitmmSec(long ms) {
    // The 32-bit product of the old code, taken as a non-negative count.
    UInt64 target = UInt32(UInt32(ms) * 1000u);
    UInt64 entry = q7n::time::microseconds();
    while (q7n::time::microseconds() - entry <= target) __builtin_ia32_pause();
}

short getTimeUp(long us) {
    UInt64 elapsed = q7n::time::microseconds() - g_start_time;
    // A negative limit counts as 0; converted straight to UInt64 it would become huge.
    return elapsed > UInt64(us < 0 ? 0 : us) ? 1 : -1;
}

UInt32 testMyTimer() {
    start_timer();
    q7n::time::sleepTicks(60);
    return stop_timer();
}
