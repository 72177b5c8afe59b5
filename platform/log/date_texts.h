// Date-time texts of the toolbox clock (seconds since 1 January 1904, local time).
#pragma once

#include "platform/base/mac_types.h"

// "yy.mm.dd hh:mm:ss" (two-digit year) in a static buffer that the next call overwrites.
char* getDateTime(UInt32 macSeconds);
// Appends " [ yy.mm.dd  hh:mm:ss ]\r" (two blanks between date and time) to dst.
void appendDateTime(char* dst, UInt32 macSeconds);
// Appends the current time as appendDateTime does; returns the seconds used.
UInt32 appendNowDateTime(char* dst);
