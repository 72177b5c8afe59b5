// How camera dots relate to board distances, without the windows: the 1 cm scale's two clicks and
// its result, the mm-to-dot panel's answer, and the joint screen's seam shift. The panels feed
// these with what the operator does.
#pragma once

#include <optional>
#include <string>

#include "platform/base/mac_types.h"

namespace q7n::globalview {

// The two clicks of the 1 cm scale over the live view. Fed with the mouse and the keys; done once
// two points are recorded or the operator gave up.
class Set1cmClicks {
public:
    explicit Set1cmClicks(Rect liveView) : live_(liveView) {}
    // The cursor the mouse at the point shows: 148 over the live view, 167 elsewhere.
    short cursorAt(Point where) const;
    // A left-mouse release at the point: recorded when it lies over the live view.
    void mouseUp(Point where);
    // The Escape key (53), or Command and Q held together, give up.
    void keyDown(short keyCode, bool commandAndQ = false);
    bool done() const { return cancelled_ || count_ == 2; }
    bool cancelled() const { return cancelled_; }
    // The larger of the horizontal and vertical distance between the two points; 0 before both.
    long distance() const;

private:
    Rect live_;
    Point points_[2]{};
    int count_ = 0;
    bool cancelled_ = false;
};

// The dots per centimetre from a distance of `dots` over `length` in 0.01 mm (the ×2 digital zoom
// halves it); nothing for a distance of 99 dots or less (refused with two beeps), a length of 0
// (cancelled), or a result outside 1 .. 32767 that the 16-bit word could not hold.
std::optional<long> set1cmDotsPerCm(long dots, long length, bool zoomed2x);
// The operation-log lines of the measurement.
std::string set1cmLogLine(long length, long dotsPerCm);
std::string set1cmCancelLine(long unchanged);

// The mm-to-dot panel's answer for its end code: OK (1) gives the number while the box is ticked
// and the number lies in 0 .. 1000, else 0; Cancel (2) 0; any other code itself.
long mm2DotAnswer(short endCode, bool ticked, long number);
constexpr long kMM2DotDefaultNumber = 200;

// The joint screen's seam: the first press after opening only makes the joined picture, every
// later press of +1 or -1 moves the seam a pixel. OK adds the shift to the resolution word.
class JointSeam {
public:
    void open() {
        adjust_ = 0;
        made_ = false;
    }
    // A press of +1 (tag 2) or -1 (tag 3).
    void press(int step) {
        if (made_) adjust_ += step;
        made_ = true;
    }
    long adjust() const { return adjust_; }
    bool pictureMade() const { return made_; }
    // The OK button's title.
    std::string okTitle() const;

private:
    long adjust_ = 0;
    bool made_ = false;
};

} // namespace q7n::globalview
