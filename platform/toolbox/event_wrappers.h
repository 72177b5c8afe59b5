// The event wrappers: every event wait of the older code (modal dialogs, waits for a mouse
// release, pauses, TCP waits, start-up waits) goes through one of these, which hold the main
// timer's idle step off while they wait (block_timer_idle, events.h).
//
// The idle block is a flag: set to 1 before the wait, set to 0 when the wait returns. A wait
// inside another wait therefore clears it when the inner one returns, as the old program did.
#pragma once

#include "platform/toolbox/events.h"

// The toolbox's wait for the next event inside the idle block; 1 when an event came.
int WaitNextEvent64(EventMask eventMask, EventRecord* theEvent, UInt32 sleep, RgnHandle mouseRgn);
// The toolbox's look at the next event inside the idle block; 1 when an event came.
int my_GetNextEvent(EventMask eventMask, EventRecord* theEvent);
// Runs the event loop for the time given inside the idle block; its status.
OSStatus my_RunCurrentEventLoop(double seconds);
// Runs the run loop in the mode inside the idle block; the run loop's result.
SInt32 my_CFRunLoopRunInMode(CFRunLoopMode mode, double seconds, Boolean returnAfterSourceHandled);

// A wait on the event queue: the time-out is sleep ÷ 60 s in single precision, and a sleep of 0
// waits 0.000001 s instead of for ever. The next event of any kind is taken, dispatched and
// converted into the record; without one the record is a null event and the result 0. The
// mask and the mouse region are not used.
int WaitNextEvent64_(EventMask eventMask, EventRecord* theEvent, UInt32 sleep, RgnHandle mouseRgn);

// A wait on the application's event queue: sleeps 16 ms per tick of sleep (16 ms for 0), then
// takes a waiting left mouse down, left mouse up, mouse moved or key down without waiting.
// The record's kind and message are cleared and its time set to the tick count; with an event
// the result is 1: key down gives kind 3 with the modifiers and the character and key code
// (the arrow keys as 28 to 31, delete as 127), mouse up kind 2, mouse down kind 1, and a moved
// mouse leaves kind 0. The position is not filled; the mask and the region are not used.
// It does not touch the idle block.
int WaitNextEvent_mm(EventMask eventMask, EventRecord* theEvent, UInt32 sleep, RgnHandle mouseRgn);
