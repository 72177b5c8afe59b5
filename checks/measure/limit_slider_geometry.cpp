/*
 * Converts between a pair of tolerances around a standard and pixel places on a slider. The layout
 * depends only on the item rectangle, while thumb places are worked out afresh from the values at
 * each call, so hit tests follow every change. sliderValueX maps an offset to a pixel and
 * sliderValueAt maps back. The drag functions only return a clamped offset for the caller to
 * store, whereas stepButton and SetStdValue change the values in place.
 */
#include "checks/measure/limit_slider_geometry.h"

#include <algorithm>

namespace q7n::measure {

namespace {

constexpr short kButtonSize = 12;
constexpr short kThumbHalfWidth = 6;
constexpr short kThumbHalfHeight = 6;
// Less than kThumbHalfHeight, so the raised and lowered thumbs share two pixel rows around the
// track's middle.
constexpr short kThumbShift = 5;

// Must run after each change of standard, since the scale and the clamps read these offsets:
// standard 30 of maximum 100 gives -30..70.
void setOffsets(LimitSliderValues& v) {
    v.minOffset = short(-v.standard);
    v.maxOffset = short(v.maximum - v.standard);
}

// Right and bottom edges are outside, so rectangles that merely touch never both claim a point.
bool inside(Point p, const Rect& r) {
    return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}

Rect thumbAt(const LimitSliderLayout& l, short x, short shift) {
    const short cy = short((l.dragArea.top + l.dragArea.bottom) / 2 + shift);
    // Inset by 1 horizontally, so that two thumbs at neighbouring values stay apart.
    return Rect{short(cy - kThumbHalfHeight), short(x - kThumbHalfWidth + 1), short(cy + kThumbHalfHeight),
                short(x + kThumbHalfWidth - 1)};
}

} // namespace

LimitSliderValues makeLimitSliderValues(short standard, short upper, short lower) {
    LimitSliderValues v;
    v.standard = standard;
    // With maximum 100 and standard 80, an upper of 30 becomes 20.
    v.upper = standard + upper <= v.maximum ? upper : short(v.maximum - standard);
    v.lower = standard + lower >= 0 ? lower : short(-standard);
    setOffsets(v);
    return v;
}

// Tolerances only shrink here: an upper of 30 cut to 20 at standard 80 stays 20 when the standard
// returns to 50.
void SetStdValue(LimitSliderValues& v, short standard) {
    v.standard = standard;
    if (standard + v.upper > v.maximum) v.upper = short(v.maximum - standard);
    if (standard + v.lower < 0) v.lower = short(-standard);
    setOffsets(v);
}

LimitSliderLayout limitSliderLayout(Rect item) {
    LimitSliderLayout l;
    l.frame = item;
    // The 16 pixels at each side hold a 12 pixel button, 1 from the frame and 3 from the bar.
    l.bar = Rect{item.top, short(item.left + 16), item.bottom, short(item.right - 16)};
    l.dragArea =
        Rect{short(l.bar.top + 1), short(l.bar.left + 5), short(l.bar.bottom - 1), short(l.bar.right - 5)};
    const short leftIn = short(item.left + 1);
    const short rightIn = short(item.right - 13);
    const short topIn = short(item.top + 1);
    const short bottomIn = short(item.bottom - 13);
    auto square = [](short left, short top) {
        return Rect{top, left, short(top + kButtonSize), short(left + kButtonSize)};
    };
    l.buttons[kSliderUpperPlus] = square(rightIn, topIn);
    l.buttons[kSliderUpperMinus] = square(rightIn, bottomIn);
    l.buttons[kSliderLowerMinus] = square(leftIn, topIn);
    l.buttons[kSliderLowerPlus] = square(leftIn, bottomIn);
    return l;
}

short sliderValueX(const LimitSliderLayout& l, const LimitSliderValues& v, short value) {
    // At least 1, as a maximum of 0 would otherwise divide by zero.
    const int span = std::max(1, v.maxOffset - v.minOffset);
    const int width = l.dragArea.right - l.dragArea.left;
    return short(l.dragArea.left + (value - v.minOffset) * width / span);
}

Rect upperThumbRect(const LimitSliderLayout& l, const LimitSliderValues& v) {
    return thumbAt(l, sliderValueX(l, v, v.upper), short(-kThumbShift));
}

Rect lowerThumbRect(const LimitSliderLayout& l, const LimitSliderValues& v) {
    return thumbAt(l, sliderValueX(l, v, v.lower), kThumbShift);
}

Rect zeroThumbRect(const LimitSliderLayout& l, const LimitSliderValues& v) {
    // Offset 0 is the standard itself.
    return thumbAt(l, sliderValueX(l, v, 0), 0);
}

// The track is linear over its whole width, so one scale serves both sides of the standard; it
// holds also when the standard sits at an end of the scale and one side has no width at all.
short sliderValueAt(const LimitSliderLayout& l, const LimitSliderValues& v, short x) {
    const int width = std::max(1, l.dragArea.right - l.dragArea.left);
    const int span = v.maxOffset - v.minOffset;
    const int num = (x - l.dragArea.left) * span;
    // Division truncates towards zero, so each sign is rounded separately, halves away from zero.
    // With width 200 and span 100, 3 pixels right of the track's start gives 2 steps, 3 pixels
    // left gives -2.
    const int rounded = num >= 0 ? (num + width / 2) / width : -((-num + width / 2) / width);
    return short(v.minOffset + rounded);
}

short draggedUpper(const LimitSliderLayout& l, const LimitSliderValues& v, short x) {
    // The inner max keeps the bounds in order for std::clamp when the standard exceeds the
    // maximum.
    return short(std::clamp<int>(sliderValueAt(l, v, x), 0, std::max<int>(0, v.maxOffset)));
}

short draggedLower(const LimitSliderLayout& l, const LimitSliderValues& v, short x) {
    return short(std::clamp<int>(sliderValueAt(l, v, x), std::min<int>(0, v.minOffset), 0));
}

void stepButton(LimitSliderValues& v, LimitSliderButton b) {
    const int upperTop = std::max<int>(0, v.maxOffset);
    const int lowerBottom = std::min<int>(0, v.minOffset);
    switch (b) {
    case kSliderUpperPlus:
        v.upper = short(std::clamp<int>(v.upper + 1, 0, upperTop));
        break;
    case kSliderUpperMinus:
        v.upper = short(std::clamp<int>(v.upper - 1, 0, upperTop));
        break;
    case kSliderLowerMinus:
        v.lower = short(std::clamp<int>(v.lower - 1, lowerBottom, 0));
        break;
    case kSliderLowerPlus:
        v.lower = short(std::clamp<int>(v.lower + 1, lowerBottom, 0));
        break;
    }
}

SliderTarget sliderTargetAt(const LimitSliderLayout& l, const LimitSliderValues& v, Point p) {
    // Where the two thumbs overlap, the upper one wins.
    if (inside(p, upperThumbRect(l, v))) return SliderTarget::upperThumb;
    if (inside(p, l.buttons[kSliderUpperPlus])) return SliderTarget::upperPlus;
    if (inside(p, l.buttons[kSliderUpperMinus])) return SliderTarget::upperMinus;
    if (inside(p, lowerThumbRect(l, v))) return SliderTarget::lowerThumb;
    if (inside(p, l.buttons[kSliderLowerMinus])) return SliderTarget::lowerMinus;
    if (inside(p, l.buttons[kSliderLowerPlus])) return SliderTarget::lowerPlus;
    return SliderTarget::none;
}

bool SliderRepeat::repeatMouseDown(bool buttonDown, std::uint32_t now) {
    if (!buttonDown) {
        held_ = false;
        return false;
    }
    // The signed difference keeps the comparison right when the tick counter wraps.
    if (!held_ || std::int32_t(now - due_) < 0) return false;
    // Counted from now, not from the old due time, so a late poll causes no burst: due at 30 but
    // polled at 45, the next step comes at 51.
    due_ = now + kNextDelay;
    return true;
}

} // namespace q7n::measure
