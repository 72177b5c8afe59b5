// Stage moves: where the stage stands and the absolute moves that take it elsewhere.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"

// The stage position in system coordinates.
extern LongPoint realPos;
// Where the stage stands: 4 at the board put position, 9 left the put position, 10 a service
// position; other values are the inspection run's.
extern SInt16 gMyPosition;

// Absolute move with full wait and retry; the smallest 32-bit value for either coordinate keeps
// the current one.
bool Aptp(long x, long y);
// Absolute move with the position aid off; with idle: send without waiting, call idle once, then
// wait 60 ticks for the prompt.
bool AptpNoAid(long x, long y, void (*idle)());
