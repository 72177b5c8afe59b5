/*
 * Turns two clicks over the live view into a resolution in dots per centimetre, and formats texts
 * for the log and a button. Set1cmClicks gives its distance once done() holds without a cancel,
 * and set1cmDotsPerCm scales that by the measured length. Apart from the click and key handlers,
 * nothing here changes any state.
 */
#include "editor/globalview/scale_dialogs.h"

#include <cstdio>
#include <cstdlib>

namespace q7n::globalview {

namespace {

constexpr short kCursorMeasure = 148, kCursorOutside = 167;
constexpr short kKeyEscape = 53;

// The right and bottom edges lie outside: a view from 20 to 660 takes h from 20 to 659.
bool inside(Rect r, Point p) {
    return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}

} // namespace

short Set1cmClicks::cursorAt(Point where) const {
    return inside(live_, where) ? kCursorMeasure : kCursorOutside;
}

void Set1cmClicks::mouseUp(Point where) {
    // Testing done() first also keeps count_ from passing 2, the size of points_.
    if (done() || cursorAt(where) != kCursorMeasure) return;
    points_[count_++] = where;
}

void Set1cmClicks::keyDown(short keyCode, bool commandAndQ) {
    if (keyCode == kKeyEscape || commandAndQ) cancelled_ = true;
}

long Set1cmClicks::distance() const {
    if (count_ < 2) return 0;
    const long dh = std::labs(long(points_[1].h) - points_[0].h);
    const long dv = std::labs(long(points_[1].v) - points_[0].v);
    return dh > dv ? dh : dv;
}

std::optional<long> set1cmDotsPerCm(long dots, long length, bool zoomed2x) {
    if (dots <= 99 || length == 0) return std::nullopt;
    // A length of 1000 is 10 mm: 200 dots give 200, or 100 with the zoom.
    const double scale = zoomed2x ? 500.0 : 1000.0;
    const double result = scale / double(length) * double(dots);
    // The word keeps 16 bits: a result it cannot hold would wrap the resolution.
    if (!(result >= 1.0 && result < 32768.0)) return std::nullopt;
    return long(result);
}

std::string set1cmLogLine(long length, long dotsPerCm) {
    char line[64];
    std::snprintf(line, sizeof line, "[mm:dot] %.2fmm = %lddot\n", double(length) / 100.0, dotsPerCm);
    return line;
}

std::string set1cmCancelLine(long unchanged) {
    char line[64];
    std::snprintf(line, sizeof line, "[mm:dot] cancel(now:%ld)\n", unchanged);
    return line;
}

long mm2DotAnswer(short endCode, bool ticked, long number) {
    if (endCode == 1) return ticked && number >= 0 && number <= 1000 ? number : 0;
    if (endCode == 2) return 0;
    return endCode;
}

std::string JointSeam::okTitle() const {
    char title[32];
    std::snprintf(title, sizeof title, "( %ld )  OK", adjust_);
    return title;
}

} // namespace q7n::globalview
