// The machine's operator keys (start, stop, pause, origin), its board-check sensor and the
// controller's error reports, as they arrive on the controller line, become commands of the
// button row here. A line is an optional prompt ">", one lead byte (0x14 from the controller,
// "^" for a remote-control key), then an optional unit digit and the letter, or "!" and an error
// report. Letters of a disabled button are dropped: C needs Stop, P needs Pause, every other
// letter Run.
//
// Loader frames go through the machine's one sender, which keeps them 28 ms apart. Main thread
// only; termEvent also runs inside the inspection run's busy waits.
#pragma once

#include "platform/base/mac_types.h"

namespace q7n::app {

// The loader's frames: a stop during a run, and a stop while no run is active.
inline constexpr char kLoaderStopDuringRun[] = "\x02"
                                               "B\r\n";
inline constexpr char kLoaderStopIdle[] = "\x02"
                                          "C\r\n";

// The new active command after a button line (null: the remote-control receiver's key) given
// the active command.
short serialButton(const char* line, short command);
// Polled inside the run's waits: 0 nothing (or a handled key), 'P' a pause, '!' an error its
// report left unresolved. prompt is the caller's prompt state, which may change.
char termEvent(SInt32* prompt);

} // namespace q7n::app
