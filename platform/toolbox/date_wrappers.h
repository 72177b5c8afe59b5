// Date and time of the toolbox and their x wrappers, all on the one clock of
// platform/system/clock.h (seconds since 1 January 1904 in local time, ticks of 1/60 s).
//
// Date and time texts are English and fixed (the international resources of the toolbox are not
// consulted; the handle argument is ignored):
//   shortDate   "yy/mm/dd"                   "24/03/07"
//   longDate    "Weekday, Month d, yyyy"     "Thursday, March 7, 2024"
//   abbrevDate  "Wdy, Mon d, yyyy"           "Thu, Mar 7, 2024"
//   time        "HH:MM" or "HH:MM:SS", 24-hour clock, as the log writes times.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/clock.h"

using DateTimeRec = q7n::time::DateTime;

using DateForm = SInt8;
enum : SInt8 {
    shortDate = 0,
    longDate = 1,
    abbrevDate = 2,
};

using OptionBits = UInt32;

// Seconds since 1 January 1904 in UTC (48 bits) and a fraction of 1/65536 s. In memory only.
struct UTCDateTime {
    UInt16 highSeconds;
    UInt32 lowSeconds;
    UInt16 fraction;
};

// --- The toolbox calls ---
void GetDateTime(UInt32* secs);
void GetTime(DateTimeRec* d);
void SecondsToDate(UInt32 secs, DateTimeRec* d);
void DateToSeconds(const DateTimeRec* d, UInt32* secs);
void DateString(UInt32 dateTime, DateForm longFlag, Str255 result, Handle intlHandle);
void TimeString(UInt32 dateTime, Boolean wantSeconds, Str255 result, Handle intlHandle);
OSStatus GetUTCDateTime(UTCDateTime* utcDateTime, OptionBits options);

// --- The wrappers ---
void xDateString(UInt32 dateTime, DateForm longFlag, Str255 result, Handle intlHandle);
void xTimeString(UInt32 dateTime, Boolean wantSeconds, Str255 result, Handle intlHandle);
void xGetTime(DateTimeRec* d);
OSStatus xGetUTCDateTime(UTCDateTime* utcDateTime, OptionBits options);
void xSecondsToDate(UInt32 secs, DateTimeRec* d);
// The current time of the clock as seconds since 1904 (local time); result the conversion's
// status (always noErr here).
OSStatus xGetDateTime(UInt32* secs);
