/*
 * Each text comes from one conversion of the clock value into date fields, formatted as two
 * eight-character halves and joined either in a static buffer or onto the end of the caller's
 * string.
 */
#include "platform/log/date_texts.h"

#include <cstdio>
#include <cstring>

#include "platform/system/clock.h"

namespace {

void formatDate(char* out, std::size_t cap, const q7n::time::DateTime& d) {
    // The fields of a converted date are always in range; the modulo keeps each to two digits.
    std::snprintf(out, cap, "%02u.%02u.%02u", unsigned(d.year) % 100u, unsigned(d.month) % 100u,
                  unsigned(d.day) % 100u);
}

void formatTime(char* out, std::size_t cap, const q7n::time::DateTime& d) {
    std::snprintf(out, cap, "%02u:%02u:%02u", unsigned(d.hour) % 100u, unsigned(d.minute) % 100u,
                  unsigned(d.second) % 100u);
}

} // namespace

char* getDateTime(UInt32 macSeconds) {
    static char text[32];
    const auto d = q7n::time::macSecondsToDate(macSeconds);
    char date[16], time[16];
    formatDate(date, sizeof date, d);
    formatTime(time, sizeof time, d);
    std::snprintf(text, sizeof text, "%s %s", date, time);
    return text;
}

void appendDateTime(char* dst, UInt32 macSeconds) {
    if (!dst) return;
    const auto d = q7n::time::macSecondsToDate(macSeconds);
    char date[16], time[16], text[48];
    formatDate(date, sizeof date, d);
    formatTime(time, sizeof time, d);
    // The piece is 24 characters long (3 + 8 + 2 + 8 + 3), so dst must hold a terminated string
    // with at least 24 free bytes after its terminator.
    std::snprintf(text, sizeof text, " [ %s  %s ]\r", date, time);
    std::strcat(dst, text);
}

UInt32 appendNowDateTime(char* dst) {
    // The clock is read once, so the returned seconds are exactly those in the text.
    const UInt32 now = q7n::time::macSecondsNow();
    appendDateTime(dst, now);
    return now;
}
