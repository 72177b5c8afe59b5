// The mark of a left-out object: the stop sign's size rule and what the mark leaves in a world.
#include <gtest/gtest.h>

#include <cstdint>

#include "files/panels/variation_frame.h"
#include "imaging/quartz/quartz.h"
#include "platform/toolbox/tests/qd_test_world.h"

namespace q7n::test {
namespace {

struct SizeCase {
    double imageW, imageH, rectW, rectH;
    double width, height;
};

TEST(VariationFrame, StopSignSizeFollowsTheObjectWithAMinimum) {
    const SizeCase cases[] = {
        {32, 32, 20, 200, 16, 16},  // half the width is 10: raised to the minimum
        {32, 32, 200, 20, 16, 16},  // half the height limits likewise
        {32, 32, 400, 400, 32, 32}, // room enough: the picture's own size
        {32, 32, 48, 100, 24, 24},  // half the width
        {40, 20, 60, 100, 30, 15},  // the height keeps the picture's proportions
    };
    for (const SizeCase& c : cases) {
        const auto s = files::stopMarkSize(c.imageW, c.imageH, c.rectW, c.rectH);
        EXPECT_DOUBLE_EQ(s.width, c.width) << c.rectW << "x" << c.rectH;
        EXPECT_DOUBLE_EQ(s.height, c.height) << c.rectW << "x" << c.rectH;
    }
}

std::uint8_t red(std::uint32_t px) {
    return std::uint8_t(px >> 16);
}
std::uint8_t green(std::uint32_t px) {
    return std::uint8_t(px >> 8);
}

TEST(VariationFrame, DarkensTheObjectAndCentresTheStopSign) {
    q7n::quartz::registerQuartz();
    TestWorld w(32, Rect{0, 0, 100, 120});
    ASSERT_TRUE(w.ok());
    w.forEach([&](int h, int v) { w.setPx(h, v, 0xFFFFFFFFu); });
    const Rect bounds{0, 0, 100, 120};
    const Rect object{20, 20, 80, 100}; // 80 wide, 60 high: enlarged, the sign is 31 points
    drawVariationObjectFrame(w.world(), &bounds, &object, 0, 0, 0);
    // Outside the enlarged rectangle nothing changes.
    EXPECT_EQ(w.px(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(w.px(17, 50), 0xFFFFFFFFu);
    // Inside it, away from the sign, white is darkened to half.
    const std::uint32_t dim = w.px(25, 50);
    EXPECT_NEAR(red(dim), 128, 2);
    EXPECT_EQ(red(dim), green(dim));
    // Left of the sign's bar the octagon is red; the bar across its middle is white again.
    const std::uint32_t sign = w.px(50, 44);
    EXPECT_GT(red(sign), 2 * green(sign) + 40);
    const std::uint32_t bar = w.px(60, 50);
    EXPECT_EQ(red(bar), green(bar));
    EXPECT_GT(green(bar), 200);
}

} // namespace
} // namespace q7n::test
