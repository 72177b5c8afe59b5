// The microsecond stopwatch, busy waits and the time-up test of the camera, controller and
// inspection timing.
//
// The waits spin on the microsecond clock of clock.h, with a processor pause on every turn,
// without sleeping or handling events: they are for waits of a few milliseconds in device
// handshakes, where a sleep would overshoot.
#pragma once

#include "platform/base/mac_types.h"

// The stopwatch start, in microseconds of the clock; set by start_timer and testMyTimer.
extern UInt64 g_start_time;

void start_timer();
// Microseconds since start_timer, the low 32 bits of the difference (wraps after about 71.6
// minutes).
UInt32 stop_timer();
// Spins until more than ms milliseconds have passed since the call.
void waitmmSec(long ms);
// 1 when more than us microseconds have passed since start_timer, else -1.
short getTimeUp(long us);
// Starts the stopwatch, waits 60 ticks and returns stop_timer.
UInt32 testMyTimer();
