// The limit slider's values, places and repeat timing: tolerances never leave the scale or cross
// the standard, a dragged thumb lands on the value under the mouse at every standard (also at the
// ends of the scale, where one side of the track has no width), and a held corner button repeats
// after half a second and then every tenth.
#include <gtest/gtest.h>

#include <vector>

#include "checks/measure/limit_slider_geometry.h"

namespace q7n::measure {
namespace {

const Rect kItem{10, 20, 50, 260};

TEST(LimitSliderValues, TolerancesArePulledOntoTheScale) {
    struct Case {
        short standard, upper, lower;
        short wantUpper, wantLower;
    };
    const Case cases[] = {
        {50, 10, -5, 10, -5}, {95, 10, -5, 5, -5}, {3, 10, -5, 10, -3},
        {100, 10, -5, 0, -5}, {0, 10, -5, 10, 0},  {90, 10, -90, 10, -90},
    };
    for (const Case& c : cases) {
        const LimitSliderValues v = makeLimitSliderValues(c.standard, c.upper, c.lower);
        EXPECT_EQ(v.upper, c.wantUpper) << c.standard;
        EXPECT_EQ(v.lower, c.wantLower) << c.standard;
        EXPECT_EQ(v.minOffset, -c.standard);
        EXPECT_EQ(v.maxOffset, 100 - c.standard);
    }
    // A new standard pulls in what would leave the scale and keeps what still fits.
    LimitSliderValues v = makeLimitSliderValues(50, 10, -5);
    SetStdValue(v, 95);
    EXPECT_EQ(v.upper, 5);
    EXPECT_EQ(v.lower, -5);
    SetStdValue(v, 2);
    EXPECT_EQ(v.upper, 5);
    EXPECT_EQ(v.lower, -2);
    EXPECT_EQ(v.minOffset, -2);
    EXPECT_EQ(v.maxOffset, 98);
}

TEST(LimitSliderLayout, ButtonsSitInTheFrameCorners) {
    const LimitSliderLayout l = limitSliderLayout(kItem);
    EXPECT_EQ(l.bar.left, 36);
    EXPECT_EQ(l.bar.right, 244);
    const Rect want[4] = {{11, 247, 23, 259}, {37, 247, 49, 259}, {11, 21, 23, 33}, {37, 21, 49, 33}};
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(l.buttons[b].top, want[b].top) << b;
        EXPECT_EQ(l.buttons[b].left, want[b].left) << b;
        EXPECT_EQ(l.buttons[b].bottom, want[b].bottom) << b;
        EXPECT_EQ(l.buttons[b].right, want[b].right) << b;
    }
}

TEST(LimitSliderDrag, ThumbLandsOnTheValueUnderTheMouseAndStaysOnItsSide) {
    const LimitSliderLayout l = limitSliderLayout(kItem);
    for (short standard : {0, 3, 50, 97, 100}) {
        const LimitSliderValues v = makeLimitSliderValues(standard, 10, -5);
        for (short value = v.minOffset; value <= v.maxOffset; ++value)
            EXPECT_EQ(sliderValueAt(l, v, sliderValueX(l, v, value)), value) << standard;
        for (short x = short(kItem.left - 40); x < kItem.right + 40; ++x) {
            const short up = draggedUpper(l, v, x);
            const short low = draggedLower(l, v, x);
            EXPECT_GE(up, 0);
            EXPECT_LE(up, v.maxOffset);
            EXPECT_LE(low, 0);
            EXPECT_GE(low, v.minOffset);
        }
        EXPECT_EQ(draggedUpper(l, v, kItem.right), v.maxOffset);
        EXPECT_EQ(draggedLower(l, v, kItem.left), v.minOffset);
    }
}

TEST(LimitSliderButtons, StepsStopAtTheStandardAndTheScaleEnds) {
    LimitSliderValues v = makeLimitSliderValues(96, 2, -3);
    const struct {
        LimitSliderButton button;
        short wantUpper, wantLower;
    } holds[] = {
        {kSliderUpperPlus, 4, -3},
        {kSliderUpperMinus, 0, -3},
        {kSliderLowerMinus, 0, -96},
        {kSliderLowerPlus, 0, 0},
    };
    for (const auto& h : holds) {
        for (int i = 0; i < 150; ++i) stepButton(v, h.button);
        EXPECT_EQ(v.upper, h.wantUpper) << h.button;
        EXPECT_EQ(v.lower, h.wantLower) << h.button;
    }
}

TEST(LimitSliderHit, PressTakesHoldOfWhatLiesUnderIt) {
    const LimitSliderLayout l = limitSliderLayout(kItem);
    const LimitSliderValues v = makeLimitSliderValues(50, 10, -5);
    auto centre = [](const Rect& r) {
        return Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
    };
    EXPECT_EQ(sliderTargetAt(l, v, centre(upperThumbRect(l, v))), SliderTarget::upperThumb);
    EXPECT_EQ(sliderTargetAt(l, v, centre(lowerThumbRect(l, v))), SliderTarget::lowerThumb);
    EXPECT_EQ(sliderTargetAt(l, v, centre(l.buttons[kSliderUpperPlus])), SliderTarget::upperPlus);
    EXPECT_EQ(sliderTargetAt(l, v, centre(l.buttons[kSliderUpperMinus])), SliderTarget::upperMinus);
    EXPECT_EQ(sliderTargetAt(l, v, centre(l.buttons[kSliderLowerMinus])), SliderTarget::lowerMinus);
    EXPECT_EQ(sliderTargetAt(l, v, centre(l.buttons[kSliderLowerPlus])), SliderTarget::lowerPlus);
    EXPECT_EQ(sliderTargetAt(l, v, centre(zeroThumbRect(l, v))), SliderTarget::none);
    // The upper thumb sits above the track and the lower one below, so that both stay reachable
    // when the tolerances are 0.
    const LimitSliderValues zero = makeLimitSliderValues(50, 0, 0);
    EXPECT_LE(upperThumbRect(l, zero).bottom, lowerThumbRect(l, zero).top + 2);
}

TEST(LimitSliderRepeat, HeldButtonRepeatsAfterHalfASecondThenEveryTenth) {
    SliderRepeat r;
    const std::uint32_t start = 1000;
    r.press(start);
    std::vector<std::uint32_t> fired;
    for (std::uint32_t t = start; t <= start + 50; ++t)
        if (r.repeatMouseDown(true, t)) fired.push_back(t - start);
    EXPECT_EQ(fired, (std::vector<std::uint32_t>{30, 36, 42, 48}));
    // Released, the press is forgotten: holding again without a new press repeats nothing.
    EXPECT_FALSE(r.repeatMouseDown(false, start + 51));
    EXPECT_FALSE(r.repeatMouseDown(true, start + 200));
    // A new press starts the half second again, also across the tick counter's wrap.
    r.press(0xFFFFFFF0u);
    EXPECT_FALSE(r.repeatMouseDown(true, 0xFFFFFFF0u + 29));
    EXPECT_TRUE(r.repeatMouseDown(true, 0xFFFFFFF0u + 30));
}

} // namespace
} // namespace q7n::measure
