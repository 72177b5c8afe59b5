// The one time library of the system.
//
// The toolbox counted wall time in seconds since 1 January 1904 (local time), user-interface
// throttles in ticks of 1/60 s and stopwatches in microseconds. All of them come from one
// replaceable clock, so that time-outs, throttles and pacing can be tested on a fake clock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace q7n::time {

// Seconds from 1 January 1904 00:00 to 1 January 1970 00:00.
constexpr std::int64_t kMacEpochOffset = 2'082'844'800;

class Clock {
public:
    virtual ~Clock() = default;
    // Wall clock, microseconds since the Unix epoch (UTC).
    virtual std::int64_t wallMicros() = 0;
    // Monotonic clock, microseconds since an arbitrary start.
    virtual std::int64_t monotonicMicros() = 0;
    // Offset of local time from UTC, in seconds, at the given Unix time.
    virtual std::int32_t utcOffsetSeconds(std::int64_t unixSeconds) = 0;
    // Blocks the calling thread (a fake clock advances instead).
    virtual void sleepMicros(std::int64_t micros) = 0;
};

// The system clock.
Clock& systemClock();
// The clock in use; the system clock unless a test installed another.
Clock& clock();
// Installs a clock (null restores the system clock). Not thread-safe against running readers:
// install before starting the code under test.
void setClock(Clock* c);

// Seconds since 1904 in local time, as the toolbox's GetDateTime gives them.
std::uint32_t macSecondsNow();
// Local 1904 seconds of a Unix time, and back.
std::uint32_t unixToMacSeconds(std::int64_t unixSeconds);
std::int64_t macSecondsToUnix(std::uint32_t macSeconds);

// Ticks of 1/60 s since the clock's start.
std::uint32_t ticks();
// Microseconds of the monotonic clock.
std::uint64_t microseconds();
// Sleeps on the clock in use.
void sleepMicros(std::int64_t micros);
inline void sleepTicks(std::int64_t n) {
    sleepMicros(n * 1'000'000 / 60);
}

// Broken-down local date of the toolbox (DateTimeRec): dayOfWeek 1 = Sunday.
struct DateTime {
    short year;
    short month;
    short day;
    short hour;
    short minute;
    short second;
    short dayOfWeek;
};

DateTime macSecondsToDate(std::uint32_t macSeconds);
std::uint32_t dateToMacSeconds(const DateTime& d);

// Formats a local 1904 time with a strftime format ("%y.%m.%d %H:%M:%S "); the local time is the
// one the clock in use gives, so that a fake clock governs every date text too. Returns the
// length written (0 when the text does not fit cap, which must include the terminating zero).
std::size_t formatMacSeconds(char* out, std::size_t cap, const char* strftimeFormat,
                             std::uint32_t macSeconds);

} // namespace q7n::time
