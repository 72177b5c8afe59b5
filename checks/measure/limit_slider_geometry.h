// The two-handle limit slider without its drawing: the values it holds around a standard, the
// places of its frame, track, thumbs and corner buttons, the value a dragged thumb points at, and
// the repeat timing of a held corner button.
//
// Invariants: 0 <= upper <= maxOffset and minOffset <= lower <= 0, with minOffset = -standard and
// maxOffset = maximum - standard, so that standard + lower and standard + upper stay on the
// 0..maximum scale. The track always spans minOffset..maxOffset, maximum values wide.
//
// The Qt widget (panels/upper_lower_slider.h) feeds press, move, release and its timer into these
// functions and draws what they place.
#pragma once

#include <cstdint>

#include "platform/base/mac_types.h"

namespace q7n::measure {

struct LimitSliderValues {
    short standard = 0;
    short upper = 0;
    short lower = 0;
    short minOffset = 0;
    short maxOffset = 100;
    short maximum = 100;
};

// The values a new slider holds: the tolerances pulled in where they would leave the scale.
LimitSliderValues makeLimitSliderValues(short standard, short upper, short lower);
// A new standard: tolerances that would now leave the scale are pulled in, the offsets follow.
void SetStdValue(LimitSliderValues& v, short standard);

// The places of the slider in its item rectangle.
enum LimitSliderButton { kSliderUpperPlus = 0, kSliderUpperMinus, kSliderLowerMinus, kSliderLowerPlus };
struct LimitSliderLayout {
    Rect frame{};
    Rect bar{};        // frame inset by 16 horizontally
    Rect dragArea{};   // bar inset by 5 horizontally and 1 vertically: the values' scale
    Rect buttons[4]{}; // by LimitSliderButton: top-right, bottom-right, top-left, bottom-left
};
LimitSliderLayout limitSliderLayout(Rect item);

// The horizontal position of an offset value on the track.
short sliderValueX(const LimitSliderLayout& l, const LimitSliderValues& v, short value);
// The thumbs at the current values: the upper one above the track, the lower one below it.
Rect upperThumbRect(const LimitSliderLayout& l, const LimitSliderValues& v);
Rect lowerThumbRect(const LimitSliderLayout& l, const LimitSliderValues& v);
Rect zeroThumbRect(const LimitSliderLayout& l, const LimitSliderValues& v);

// The offset a thumb dragged to x points at, on the track's linear scale, not yet clamped.
short sliderValueAt(const LimitSliderLayout& l, const LimitSliderValues& v, short x);
// Value of a dragged thumb, clamped to its side of the standard.
short draggedUpper(const LimitSliderLayout& l, const LimitSliderValues& v, short x);
short draggedLower(const LimitSliderLayout& l, const LimitSliderValues& v, short x);
// One step of a corner button, clamped to the button's side of the standard.
void stepButton(LimitSliderValues& v, LimitSliderButton b);

// What a press at a point takes hold of, in the order the slider tests them: the upper thumb,
// the upper buttons, the lower thumb, the lower buttons. The drawing state of each is the value.
enum class SliderTarget : short {
    none = 0,
    upperThumb = 1,
    lowerThumb = 2,
    upperPlus = 100,
    upperMinus = 101,
    lowerMinus = 102,
    lowerPlus = 103,
};
SliderTarget sliderTargetAt(const LimitSliderLayout& l, const LimitSliderValues& v, Point p);
inline bool isSliderButton(SliderTarget t) {
    return short(t) >= 100;
}
inline LimitSliderButton sliderButtonOf(SliderTarget t) {
    return LimitSliderButton(short(t) - 100);
}

// The repeat of a held button on ticks of 1/60 s: one step at the press, the next after 30 ticks
// held, then one every 6 ticks. The button released forgets the press.
class SliderRepeat {
public:
    static constexpr std::uint32_t kFirstDelay = 30;
    static constexpr std::uint32_t kNextDelay = 6;
    void press(std::uint32_t now) {
        held_ = true;
        due_ = now + kFirstDelay;
    }
    // True when the held button is due for its next step (the step after is then scheduled).
    bool repeatMouseDown(bool buttonDown, std::uint32_t now);
    bool held() const { return held_; }

private:
    bool held_ = false;
    std::uint32_t due_ = 0;
};

} // namespace q7n::measure
