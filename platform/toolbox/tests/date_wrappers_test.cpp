// Date and time wrappers on the fake clock.
#include <gtest/gtest.h>

#include "platform/base/pascal_strings.h"
#include "platform/toolbox/date_wrappers.h"
#include "tests/support/test_support.h"

namespace {

TEST(DateWrappers, GetDateTimeCountsLocalSecondsFrom1904) {
    const std::int64_t unix = 1'700'000'000;
    struct Case {
        std::int32_t utcOffset;
    };
    for (const Case c : {Case{0}, Case{9 * 3600}, Case{-5 * 3600}}) {
        q7n::test::FakeClock clock(unix, c.utcOffset);
        UInt32 secs = 0;
        EXPECT_EQ(xGetDateTime(&secs), noErr);
        // The constant is the 24,107 days from 1904 to 1970 (66 years with 17 leap days) times
        // 86,400. The sum passes the signed 32-bit range, so the comparison is unsigned.
        EXPECT_EQ(secs, UInt32(unix + 2'082'844'800 + c.utcOffset)) << c.utcOffset;
        // The UTC form ignores the local offset and keeps the fraction.
        clock.advanceMicros(500'000);
        UTCDateTime utc{};
        EXPECT_EQ(xGetUTCDateTime(&utc, 0), noErr);
        // The high part is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined.
        EXPECT_EQ((UInt64(utc.highSeconds) << 32) | utc.lowSeconds, UInt64(unix + 2'082'844'800));
        // The fraction counts 65,536ths of a second, so 500,000 microseconds give 0x8000.
        EXPECT_EQ(utc.fraction, 0x8000);
        DateTimeRec now{};
        xGetTime(&now);
        DateTimeRec direct{};
        xSecondsToDate(secs, &direct);
        // The clock has moved half a second since secs was read; at 13 minutes past the hour that
        // cannot change the hour.
        EXPECT_EQ(now.hour, direct.hour);
    }
    UInt32* none = nullptr;
    EXPECT_EQ(xGetDateTime(none), paramErr);
}

TEST(DateWrappers, SecondsToDateSamples) {
    struct Case {
        UInt32 secs;
        short y, mo, d, h, mi, s, dow;
    };
    // Weekdays count from 1 for Sunday. Day 59 is eight weeks and three days after a Friday, so it
    // is a Monday, 2. The last row is 49,710 whole days plus 23,295 seconds, which is 06:28:15.
    const Case cases[] = {
        {0, 1904, 1, 1, 0, 0, 0, 6},               // day 0 was a Friday
        {86'399, 1904, 1, 1, 23, 59, 59, 6},       //
        {59 * 86'400, 1904, 2, 29, 0, 0, 0, 2},    // the first leap day
        {3'034'627'200u, 2000, 2, 29, 0, 0, 0, 3}, // a leap day of a year divisible by 400
        {3'792'661'509u, 2024, 3, 7, 13, 5, 9, 5}, //
        {0xFFFF'FFFFu, 2040, 2, 6, 6, 28, 15, 2},  // the last second of the clock
    };
    for (const Case& c : cases) {
        DateTimeRec d{};
        xSecondsToDate(c.secs, &d);
        EXPECT_EQ(d.year, c.y) << c.secs;
        EXPECT_EQ(d.month, c.mo) << c.secs;
        EXPECT_EQ(d.day, c.d) << c.secs;
        EXPECT_EQ(d.hour, c.h) << c.secs;
        EXPECT_EQ(d.minute, c.mi) << c.secs;
        EXPECT_EQ(d.second, c.s) << c.secs;
        EXPECT_EQ(d.dayOfWeek, c.dow) << c.secs;
        UInt32 back = 0;
        // Converting back must restore the exact count, including the three samples above
        // 0x7FFFFFFF that a signed 32-bit value could not hold.
        DateToSeconds(&d, &back);
        EXPECT_EQ(back, c.secs);
    }
}

TEST(DateWrappers, DateAndTimeTexts) {
    const UInt32 t = 3'792'661'509u; // Thursday 2024-03-07 13:05:09
    struct Case {
        DateForm form;
        const char* text;
    };
    // Only the short form pads the month and day to two digits.
    for (const Case c : {Case{shortDate, "24/03/07"}, Case{longDate, "Thursday, March 7, 2024"},
                         Case{abbrevDate, "Thu, Mar 7, 2024"}}) {
        Str255 out{};
        xDateString(t, c.form, out, nullptr);
        EXPECT_EQ(q7n::fromPascal(out), c.text);
    }
    Str255 out{};
    // The flag adds the seconds; the hour stays on the 24-hour clock either way.
    xTimeString(t, kFalse, out, nullptr);
    EXPECT_EQ(q7n::fromPascal(out), "13:05");
    xTimeString(t, kTrue, out, nullptr);
    EXPECT_EQ(q7n::fromPascal(out), "13:05:09");
}

} // namespace
