/*
 * Drives the clock functions with a fake clock, so that seconds since 1904, ticks and microseconds
 * have exact expected values. The calendar tests use no clock: they convert fixed second counts to
 * dates and back.
 */
#include <gtest/gtest.h>

#include "platform/system/clock.h"
#include "tests/support/test_support.h"

namespace {
using namespace q7n::time;

TEST(Clock, EpochOf1904IsOffsetByTheLocalZone) {
    {
        q7n::test::FakeClock fake(0, 0);
        // 1904 to 1970 is 66 years with 17 leap days: 24107 days of 86400 seconds.
        EXPECT_EQ(macSecondsNow(), 2'082'844'800u);
    }
    {
        q7n::test::FakeClock fake(0, 9 * 3600); // Japan
        EXPECT_EQ(macSecondsNow(), 2'082'844'800u + 9 * 3600);
        // The way back to Unix time must take the zone offset off again, giving 0 and not 32400.
        EXPECT_EQ(macSecondsToUnix(macSecondsNow()), 0);
    }
}

TEST(Clock, TicksAndMicrosecondsFollowTheClock) {
    q7n::test::FakeClock fake;
    std::uint32_t t0 = ticks();
    std::uint64_t us0 = microseconds();
    fake.advanceSeconds(2.0);
    // A tick is a sixtieth of a second, so 2 seconds make 120 and the 30 slept below bring it to
    // 150.
    EXPECT_EQ(ticks() - t0, 120u);
    EXPECT_EQ(microseconds() - us0, 2'000'000u);
    sleepTicks(30); // sleeping on a fake clock advances it
    EXPECT_EQ(ticks() - t0, 150u);
}

struct DateCase {
    std::uint32_t mac;
    DateTime date;
};

TEST(Clock, DatesOfTheToolboxCalendar) {
    // The last field is the day of the week, counted from Sunday as 1.
    const DateCase cases[] = {
        {0, {1904, 1, 1, 0, 0, 0, 6}},                  // a Friday
        {2'082'844'800u, {1970, 1, 1, 0, 0, 0, 5}},     // a Thursday
        {3'034'713'599u, {2000, 2, 29, 23, 59, 59, 3}}, // leap day, a Tuesday
        {0xFFFFFFFFu, {2040, 2, 6, 6, 28, 15, 2}},      // the last second of the 32-bit clock
    };
    for (const auto& c : cases) {
        DateTime d = macSecondsToDate(c.mac);
        EXPECT_EQ(d.year, c.date.year) << c.mac;
        EXPECT_EQ(d.month, c.date.month) << c.mac;
        EXPECT_EQ(d.day, c.date.day) << c.mac;
        EXPECT_EQ(d.hour, c.date.hour) << c.mac;
        EXPECT_EQ(d.minute, c.date.minute) << c.mac;
        EXPECT_EQ(d.second, c.date.second) << c.mac;
        EXPECT_EQ(d.dayOfWeek, c.date.dayOfWeek) << c.mac;
        // The same row also proves the inverse, up to the largest 32-bit count.
        EXPECT_EQ(dateToMacSeconds(d), c.mac);
    }
}

TEST(Clock, OutOfRangeDateFieldsCarryOver) {
    DateTime d{1999, 13, 1, 0, 0, 0, 0}; // month 13 is January of the next year
    EXPECT_EQ(dateToMacSeconds(d), dateToMacSeconds(DateTime{2000, 1, 1, 0, 0, 0, 0}));
    DateTime e{2000, 3, 0, 0, 0, 0, 0}; // day 0 is the last day of February
    // 2000 is a leap year, so stepping back from 1 March gives 29.
    EXPECT_EQ(macSecondsToDate(dateToMacSeconds(e)).day, 29);
}

} // namespace
