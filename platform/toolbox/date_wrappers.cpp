/*
 * Turns clock time into calendar fields, fixed English texts and a split UTC time. The text calls
 * first convert the seconds to a date record, format that into a local C buffer and then copy it
 * out as a Pascal string. GetUTCDateTime starts from the clock's microseconds instead, because
 * whole seconds would lose the fraction. The x functions forward to their plain namesakes, except
 * xGetDateTime, which reads the clock itself. Nothing is kept between calls.
 */
#include "platform/toolbox/date_wrappers.h"

#include <cstdio>
#include <string>

#include "platform/base/pascal_strings.h"

namespace {

constexpr const char* kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

std::string formatDate(const DateTimeRec& d, DateForm form) {
    char buf[64];
    // Days and months count from 1, the tables from 0. A value out of range falls back to Sunday
    // or January instead of reading outside the table.
    const int wd = (d.dayOfWeek >= 1 && d.dayOfWeek <= 7) ? d.dayOfWeek - 1 : 0;
    const int mo = (d.month >= 1 && d.month <= 12) ? d.month - 1 : 0;
    switch (form) {
    case longDate:
        std::snprintf(buf, sizeof buf, "%s, %s %d, %d", kWeekdays[wd], kMonths[mo], d.day, d.year);
        break;
    case abbrevDate:
        // The precision .3 cuts each name to its first three letters, so "Thursday" prints as
        // "Thu" without a second table.
        std::snprintf(buf, sizeof buf, "%.3s, %.3s %d, %d", kWeekdays[wd], kMonths[mo], d.day, d.year);
        break;
    default:
        // Every form other than long and abbreviated lands here. The month is printed as it
        // stands, without the fallback used for names.
        std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", d.year % 100, d.month, d.day);
        break;
    }
    return buf;
}

} // namespace

void GetDateTime(UInt32* secs) {
    if (secs) *secs = q7n::time::macSecondsNow();
}

void SecondsToDate(UInt32 secs, DateTimeRec* d) {
    if (d) *d = q7n::time::macSecondsToDate(secs);
}

void DateToSeconds(const DateTimeRec* d, UInt32* secs) {
    if (d && secs) *secs = q7n::time::dateToMacSeconds(*d);
}

void GetTime(DateTimeRec* d) {
    // A null record is caught in SecondsToDate.
    SecondsToDate(q7n::time::macSecondsNow(), d);
}

void DateString(UInt32 dateTime, DateForm longFlag, Str255 result, Handle /*intlHandle*/) {
    if (result) q7n::toPascal(formatDate(q7n::time::macSecondsToDate(dateTime), longFlag), result);
}

void TimeString(UInt32 dateTime, Boolean wantSeconds, Str255 result, Handle /*intlHandle*/) {
    if (!result) return;
    const DateTimeRec d = q7n::time::macSecondsToDate(dateTime);
    char buf[32];
    if (wantSeconds) {
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", d.hour, d.minute, d.second);
    } else {
        std::snprintf(buf, sizeof buf, "%02d:%02d", d.hour, d.minute);
    }
    q7n::toPascal(buf, result);
}

OSStatus GetUTCDateTime(UTCDateTime* utc, OptionBits /*options*/) {
    if (!utc) return paramErr;
    const std::int64_t micros = q7n::time::clock().wallMicros();
    std::int64_t secs = micros / 1'000'000;
    std::int64_t rem = micros % 1'000'000;
    // Division truncates toward zero, so a negative time leaves a negative remainder. For -250,000
    // microseconds, 0 s and -250,000 become -1 s and 750,000, which keeps the fraction positive.
    if (rem < 0) {
        rem += 1'000'000;
        --secs;
    }
    const std::uint64_t mac = std::uint64_t(secs + q7n::time::kMacEpochOffset);
    // Bits 32 to 47 go here and the low 32 bits below: 0x100000005 splits into 1 and 5.
    utc->highSeconds = UInt16(mac >> 32);
    utc->lowSeconds = UInt32(mac);
    // Multiplying first keeps the precision: 500,000 gives 32768. As the remainder stays under
    // 1,000,000, the result is at most 65535 and fits 16 bits.
    utc->fraction = UInt16(rem * 65536 / 1'000'000);
    return noErr;
}

void xDateString(UInt32 dateTime, DateForm longFlag, Str255 result, Handle intlHandle) {
    DateString(dateTime, longFlag, result, intlHandle);
}
void xTimeString(UInt32 dateTime, Boolean wantSeconds, Str255 result, Handle intlHandle) {
    TimeString(dateTime, wantSeconds, result, intlHandle);
}
void xGetTime(DateTimeRec* d) {
    GetTime(d);
}
OSStatus xGetUTCDateTime(UTCDateTime* utcDateTime, OptionBits options) {
    return GetUTCDateTime(utcDateTime, options);
}
void xSecondsToDate(UInt32 secs, DateTimeRec* d) {
    SecondsToDate(secs, d);
}

OSStatus xGetDateTime(UInt32* secs) {
    // A null pointer is reported here, whereas GetDateTime just does nothing.
    if (!secs) return paramErr;
    *secs = q7n::time::macSecondsNow();
    return noErr;
}
