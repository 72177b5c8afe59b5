/*
 * Supplies the current time, ticks and sleeping through a replaceable Clock, and converts between
 * Unix seconds, Mac seconds and calendar dates. Time queries go through clock(), so a clock set
 * with setClock steers them all, including the UTC offset used in conversions. Mac seconds here
 * count local time: the offset is applied only when crossing to or from Unix time, while the date
 * functions are plain calendar arithmetic on the local count.
 */
#include "platform/system/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace q7n::time {
namespace {

class SystemClock final : public Clock {
public:
    std::int64_t wallMicros() override {
        namespace c = std::chrono;
        return c::duration_cast<c::microseconds>(c::system_clock::now().time_since_epoch()).count();
    }
    std::int64_t monotonicMicros() override {
        namespace c = std::chrono;
        return c::duration_cast<c::microseconds>(c::steady_clock::now().time_since_epoch()).count();
    }
    std::int32_t utcOffsetSeconds(std::int64_t unixSeconds) override {
        std::time_t t = std::time_t(unixSeconds);
        std::tm tm{};
        localtime_r(&t, &tm);
        return std::int32_t(tm.tm_gmtoff);
    }
    void sleepMicros(std::int64_t micros) override {
        if (micros > 0) std::this_thread::sleep_for(std::chrono::microseconds(micros));
    }
};

std::atomic<Clock*> gClock{nullptr};

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Day of the March-based year, from 0: 1 March gives 0 and 1 January gives (153 * 10 + 2) / 5
    // = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

// The inverse of daysFromCivil, with the same March-based years and 400-year eras of 146097 days.
void civilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = std::int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March: 0 to 9 are March to December, 10 and 11 are January and
    // February of the next calendar year.
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int(yy + (m <= 2));
}

// Rounds toward minus infinity where C++ division rounds toward zero: -1 by 86400 gives -1, not 0.
// Times before 1970 depend on it.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

Clock& systemClock() {
    static SystemClock c;
    return c;
}

Clock& clock() {
    Clock* c = gClock.load(std::memory_order_acquire);
    return c ? *c : systemClock();
}

void setClock(Clock* c) {
    // Only the pointer is kept, so the clock must outlive its use; null brings the system clock
    // back.
    gClock.store(c, std::memory_order_release);
}

std::uint32_t unixToMacSeconds(std::int64_t unixSeconds) {
    return std::uint32_t(unixSeconds + clock().utcOffsetSeconds(unixSeconds) + kMacEpochOffset);
}

std::int64_t macSecondsToUnix(std::uint32_t macSeconds) {
    std::int64_t localUnix = std::int64_t(macSeconds) - kMacEpochOffset;
    // The offset belongs to the UTC instant; one correction step settles it except within the
    // hour of a daylight-saving change, where either answer names a real instant.
    std::int64_t guess = localUnix - clock().utcOffsetSeconds(localUnix);
    return localUnix - clock().utcOffsetSeconds(guess);
}

std::uint32_t macSecondsNow() {
    return unixToMacSeconds(floorDiv(clock().wallMicros(), 1'000'000));
}

std::uint32_t ticks() {
    // Sixty ticks a second from the monotonic clock, so wall-clock changes do not move it. The
    // 32-bit count wraps after about 828 days.
    return std::uint32_t(clock().monotonicMicros() * 60 / 1'000'000);
}

std::uint64_t microseconds() {
    return std::uint64_t(clock().monotonicMicros());
}

void sleepMicros(std::int64_t micros) {
    clock().sleepMicros(micros);
}

DateTime macSecondsToDate(std::uint32_t macSeconds) {
    std::int64_t s = std::int64_t(macSeconds) - kMacEpochOffset; // local seconds on the Unix scale
    std::int64_t days = floorDiv(s, 86400);
    // Floored days keep rem within 0 to 86399: s = -1 gives day -1 and rem 86399, which is
    // 1969-12-31 23:59:59.
    std::int64_t rem = s - days * 86400;
    int y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    DateTime dt{};
    dt.year = short(y);
    dt.month = short(m);
    dt.day = short(d);
    dt.hour = short(rem / 3600);
    dt.minute = short(rem / 60 % 60);
    dt.second = short(rem % 60);
    // 1970-01-01 was a Thursday (5 with Sunday = 1).
    dt.dayOfWeek = short((days % 7 + 7 + 4) % 7 + 1);
    return dt;
}

std::uint32_t dateToMacSeconds(const DateTime& d) {
    // Out-of-range fields carry over, as the toolbox's DateToSeconds lets them.
    std::int64_t y = d.year;
    // Months are carried into the year from a zero-based count: month 14 of 2023 becomes February
    // 2024, and month 0 becomes December of the year before.
    std::int64_t m0 = std::int64_t(d.month) - 1;
    y += floorDiv(m0, 12);
    m0 -= floorDiv(m0, 12) * 12;
    // Counting from the first of the month lets any day carry over; day 0 is the last day of the
    // previous month.
    std::int64_t days = daysFromCivil(y, unsigned(m0 + 1), 1) + d.day - 1;
    std::int64_t s = days * 86400 + std::int64_t(d.hour) * 3600 + std::int64_t(d.minute) * 60 + d.second;
    return std::uint32_t(s + kMacEpochOffset);
}

std::size_t formatMacSeconds(char* out, std::size_t cap, const char* strftimeFormat,
                             std::uint32_t macSeconds) {
    if (!out || cap == 0) return 0;
    out[0] = 0;
    const DateTime d = macSecondsToDate(macSeconds);
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = d.hour;
    tm.tm_min = d.minute;
    tm.tm_sec = d.second;
    tm.tm_wday = d.dayOfWeek - 1;
    // Zero-based day of the year, as struct tm wants it: 1 March 2024 gives 31 + 29 = 60.
    tm.tm_yday = int(daysFromCivil(d.year, unsigned(d.month), unsigned(d.day)) - daysFromCivil(d.year, 1, 1));
    tm.tm_isdst = -1;
    return std::strftime(out, cap, strftimeFormat, &tm);
}

} // namespace q7n::time
