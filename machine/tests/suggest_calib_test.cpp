// The calibration hint's rules: the square around the mouse where it appeared (right and bottom
// edges outside), its minute, and a hint made without a main window.
#include <gtest/gtest.h>

#include <limits>

#include "machine/suggest_calib.h"

namespace {

using q7n::machine::SuggestCalibHint;
using Verdict = SuggestCalibHint::Verdict;

// The mouse rested at h 300, v 200 in the main window when the hint appeared at tick 1000.
TEST(SuggestCalibHintTest, GoesWhenTheMouseLeavesItsSquareOrAfterAMinute) {
    const SuggestCalibHint hint(1000, Point{200, 300});
    ASSERT_TRUE(hint.hasArea());
    EXPECT_EQ(hint.hoverRect().left, 172);
    EXPECT_EQ(hint.hoverRect().top, 72);
    EXPECT_EQ(hint.hoverRect().right, 428);
    EXPECT_EQ(hint.hoverRect().bottom, 328);
    EXPECT_EQ(hint.createdTick(), 1000u);
    EXPECT_EQ(hint.text(), q7n::machine::suggestCalibText());
    EXPECT_FALSE(hint.text().empty());

    const struct {
        const char* name;
        short v, h;
        std::uint32_t now;
        Verdict verdict;
    } cases[] = {
        {"where it appeared", 200, 300, 1000, Verdict::Stays},
        {"left edge inside", 200, 172, 1000, Verdict::Stays},
        {"top edge inside", 72, 300, 1000, Verdict::Stays},
        {"last column and row inside", 327, 427, 1000, Verdict::Stays},
        {"right edge outside", 200, 428, 1000, Verdict::MouseLeft},
        {"bottom edge outside", 328, 300, 1000, Verdict::MouseLeft},
        {"left of the square", 200, 171, 1000, Verdict::MouseLeft},
        {"3,600 ticks on", 200, 300, 4600, Verdict::Stays},
        {"3,601 ticks on", 200, 300, 4601, Verdict::Expired},
        {"the mouse is judged first", 200, 428, 4601, Verdict::MouseLeft},
    };
    for (const auto& c : cases) EXPECT_EQ(hint.idle(c.now, Point{c.v, c.h}), c.verdict) << c.name;
}

TEST(SuggestCalibHintTest, TheMinuteRunsAcrossTheTickCountersWrap) {
    const std::uint32_t created = std::numeric_limits<std::uint32_t>::max() - 100;
    const SuggestCalibHint hint(created, Point{10, 10});
    EXPECT_EQ(hint.idle(created + 3600, Point{10, 10}), Verdict::Stays);
    EXPECT_EQ(hint.idle(created + 3601, Point{10, 10}), Verdict::Expired);
}

TEST(SuggestCalibHintTest, WithoutAMainWindowOnlyTheMinuteEndsIt) {
    const SuggestCalibHint hint(50, std::nullopt);
    EXPECT_FALSE(hint.hasArea());
    EXPECT_TRUE(hint.text().empty());
    EXPECT_EQ(hint.idle(3650, std::nullopt), Verdict::Stays);
    EXPECT_EQ(hint.idle(3651, std::nullopt), Verdict::Expired);
    // A main window that appeared later sees the mouse outside the empty square.
    EXPECT_EQ(hint.idle(60, Point{0, 0}), Verdict::MouseLeft);
}

} // namespace
