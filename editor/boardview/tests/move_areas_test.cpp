// The move areas follow the TV picture's rectangle; a layout without them leaves them empty.
#include <gtest/gtest.h>

#include <array>

#include "editor/boardview/move_areas.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/copy_bits.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;

std::array<short, 4> box(const Rect& r) {
    return {r.top, r.left, r.bottom, r.right};
}

class MoveAreasTest : public ::testing::Test {
protected:
    void SetUp() override { tv = Rect{20, 20, 500, 660}; }
    // The main window's live view itself: what a test writes here the code under test reads.
    Rect& tv = ::tvRect;
    hooks::Hooks<qd::CopyBitsWindowHooks>::Scoped savedWindow;
    q7n::test::ScopedValue<Rect> savedWindowTv{::tvRect, ::tvRect};
    hooks::Hooks<MoveAreaHooks>::Scoped savedAreas;
};

TEST_F(MoveAreasTest, EightAreasAroundTheTvPicture) {
    calcMoveButtonArea();
    const std::array<std::array<short, 4>, 8> want{{
        {35, 5, 485, 20},     // 130 left
        {35, 660, 485, 675},  // 131 right
        {5, 35, 20, 645},     // 132 top
        {500, 35, 515, 645},  // 133 bottom
        {5, 5, 35, 35},       // 134 top-left
        {5, 645, 35, 675},    // 135 top-right
        {485, 645, 515, 675}, // 136 bottom-right
        {485, 5, 515, 35},    // 137 bottom-left
    }};
    for (std::size_t i = 0; i < walk.size(); ++i) {
        EXPECT_EQ(walk[i].code, SInt16(130 + i)) << i;
        EXPECT_EQ(box(walk[i].rect), want[i]) << walk[i].code;
    }
    // A new layout moves them.
    tv = Rect{0, 0, 480, 640};
    calcMoveButtonArea();
    EXPECT_EQ(box(walk[6].rect), (std::array<short, 4>{465, 625, 495, 655}));
}

TEST_F(MoveAreasTest, ALayoutWithoutMoveAreasLeavesThemEmpty) {
    calcMoveButtonArea();
    moveAreaHooks().hasWalkArea = [] { return false; };
    calcMoveButtonArea();
    for (std::size_t i = 0; i < walk.size(); ++i) {
        EXPECT_EQ(walk[i].code, SInt16(130 + i));
        EXPECT_EQ(box(walk[i].rect), (std::array<short, 4>{0, 0, 0, 0})) << walk[i].code;
    }
}

} // namespace
} // namespace q7n::test
